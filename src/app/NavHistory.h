#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class QEvent;

namespace corbelia {

class CanvasModel;
class EventMonitor;

// The window's one back-and-forward history of the places it has shown:
// a folder on the canvas, a page or website full-window, a file in the
// viewer, the trash. It learns of each change of place by watching the
// canvas model and the viewer. Main thread only.
class NavHistory : public QObject {
    Q_OBJECT
public:
    struct Place {
        enum class Kind { folder, page, link, file, trash };
        Kind kind = Kind::folder;
        std::optional<QString> id;
        bool routed = false;
        bool operator==(const Place&) const = default;

        static Place folder(const std::optional<QString>& id) { return {Kind::folder, id, false}; }
        static Place page(const QString& id) { return {Kind::page, id, false}; }
        static Place link(const QString& id) { return {Kind::link, id, false}; }
        static Place file(const QString& id, bool routed) { return {Kind::file, id, routed}; }
        static Place trash() { return {Kind::trash, std::nullopt, false}; }
        QString description() const;
    };

    static NavHistory& shared();

    void attach(CanvasModel* model);
    CanvasModel* model() const;
    bool back();
    bool forward();
    bool isBlocked() const;
    QString summary() const;

    const std::vector<Place>& backStack() const { return m_backStack; }
    const std::vector<Place>& forwardStack() const { return m_forwardStack; }
    const std::optional<Place>& current() const { return m_current; }

    static Place currentPlace(const CanvasModel& model);
    static bool isLive(const Place& place);
    // The monitor's handler; true when it acted (the event is consumed).
    bool handle(QEvent* event);

    static constexpr int limit = 100;

Q_SIGNALS:
    void stacksChanged();

private:
    NavHistory() = default;
    void watch();
    void noteChange();
    void installMonitor();
    bool move(bool backwards);
    bool step(std::vector<Place>& from, std::vector<Place>& to);
    static bool hasLive(const std::vector<Place>& stack);
    void restore(const Place& place, CanvasModel& model);

    QPointer<CanvasModel> m_model;
    std::vector<Place> m_backStack;
    std::vector<Place> m_forwardStack;
    std::optional<Place> m_current;
    bool m_restoring = false;
    bool m_pending = false;
    EventMonitor* m_monitor = nullptr;
    std::vector<QMetaObject::Connection> m_watches;
};

} // namespace corbelia
