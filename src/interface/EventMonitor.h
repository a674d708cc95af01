#pragma once

#include <QEvent>
#include <QObject>
#include <QSet>
#include <functional>

namespace corbelia {

// An application-wide local monitor: sees every event of the given types
// once, as the window receives it from the system, before any widget does,
// and may swallow it. Main thread only.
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
