#pragma once

#include "interface/Motion.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace corbelia {

// The process-wide stack of toasts, the application's transient notices:
// it shows and refreshes them, times how long each stays, pauses the timers
// while the pointer rests on the stack, keeps at most three and announces
// each new message. The toast layer of the window draws it. Main thread only.
class Toasts : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> run;
    };
    struct Toast {
        QString id;
        QString title;
        std::optional<QString> description;
        std::optional<QString> icon;
        std::optional<Action> action;
        bool arrived = false;
    };

    static Toasts& shared();

    // Shows a new toast, or refreshes the one with `id`; returns its id.
    QString show(const QString& title, const std::optional<QString>& description = std::nullopt,
                 const std::optional<QString>& icon = std::nullopt, std::optional<Action> action = std::nullopt,
                 const std::optional<QString>& id = std::nullopt);
    // Removes the toast with `id`, or the newest one without an id.
    void dismiss(const std::optional<QString>& id = std::nullopt);
    // Spreads or collapses the stack; pauses or resumes every timer.
    void setExpanded(bool expanded);

    const std::vector<Toast>& items() const { return m_items; }
    bool expanded() const { return m_expanded; }
    const Toast* latest() const { return m_items.empty() ? nullptr : &m_items.back(); }

    // Bookkeeping, read by tests.
    std::optional<double> remaining(const QString& id) const;
    // The clock (seconds, monotonic) that pauses are measured with.
    void setClockForTesting(std::function<double()> clock);
    // Back to an empty model (tests).
    void resetForTesting();

    static constexpr int cap = 3;

Q_SIGNALS:
    // `animation` is how the views animate this change.
    void itemsChanged(const corbelia::Animation& animation);
    void expandedChanged(const corbelia::Animation& animation);

private:
    Toasts();
    ~Toasts() override;
    void startTimer(const QString& id);
    void forget(const QString& id);
    void announce(const QString& title, const std::optional<QString>& description);
    void arrive(const QString& id, const Animation& animation);
    double now() const;

    std::vector<Toast> m_items;
    bool m_expanded = false;
    QHash<QString, QTimer*> m_timers;
    QHash<QString, double> m_remaining;
    QHash<QString, double> m_startedAt;
    std::function<double()> m_clock;
};

} // namespace corbelia
