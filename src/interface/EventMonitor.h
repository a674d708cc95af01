#pragma once

#include <QEvent>
#include <QObject>
#include <QSet>
#include <functional>

namespace corbelia {

// An application-wide local monitor: sees every event of the given types
// once, as the window receives it from the system, before any widget does,
// and may swallow it. A shortcut override, the offer of a key to the
// focused widget before the window's shortcuts look for it, never passes
// the window: it is seen at the focused widget, and again at each parent it
// goes on to until one accepts it. Main thread only.
class EventMonitor : public QObject {
    Q_OBJECT
public:
    // The handler returns true to swallow the event.
    EventMonitor(QSet<QEvent::Type> types, std::function<bool(QEvent*)> handler, QObject* parent = nullptr);
    ~EventMonitor() override;
    // Stops watching at once and goes away later (safe inside the handler).
    void remove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QEvent::Type> m_types;
    std::function<bool(QEvent*)> m_handler;
};

} // namespace corbelia
