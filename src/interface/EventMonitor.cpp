#include "interface/EventMonitor.h"

#include <QCoreApplication>
#include <QWindow>

namespace corbelia {

EventMonitor::EventMonitor(QSet<QEvent::Type> types, std::function<bool(QEvent*)> handler, QObject* parent)
    : QObject(parent ? parent : QCoreApplication::instance())
    , m_types(std::move(types))
    , m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

EventMonitor::~EventMonitor()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void EventMonitor::remove()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    m_types.clear();
    deleteLater();
}

bool EventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The window gets each input event first and then hands it to its
    // widgets; watching only the window sees every event exactly once.
    if (!m_types.contains(event->type())) return false;
    if (event->type() != QEvent::ShortcutOverride && !watched->isWindowType()) return false;
    return m_handler(event);
}

} // namespace corbelia
