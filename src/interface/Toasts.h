#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace corbelia {

// The process-wide stack of toasts, the application's transient notices.
// This is the model; the toast layer of the window draws it.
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
    void dismiss(const QString& id);

    const std::vector<Toast>& items() const { return m_items; }

Q_SIGNALS:
    void itemsChanged();

private:
    Toasts() = default;
    std::vector<Toast> m_items;
};

} // namespace corbelia
