/*
 * Filters the events of a widget and its ancestors up to the window, and calls back when one may
 * have shifted the widget.
 */
#include "interface/AncestorWatch.h"

#include <QEvent>
#include <QWidget>

namespace corbelia {

AncestorWatch::AncestorWatch(QWidget* widget, std::function<void()> moved)
    : QObject(widget)
    , m_widget(widget)
    , m_moved(std::move(moved))
{
    widget->installEventFilter(this);
    follow();
}

void AncestorWatch::follow()
{
    // Filters come off the old chain first, or former ancestors would still report. Ancestors
    // already destroyed are null here.
    for (const QPointer<QWidget>& w : m_chain)
        if (w) w->removeEventFilter(this);
    m_chain.clear();
    if (!m_widget) return;
    for (QWidget* p = m_widget->parentWidget(); p; p = p->parentWidget()) {
        p->installEventFilter(this);
        m_chain.emplace_back(p);
        if (p->isWindow()) break;
    }
}

bool AncestorWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        follow();
        if (m_moved) m_moved();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The widget's own moves and resizes are not reported.
        if (watched != m_widget && m_moved) m_moved();
        break;
    default: break;
    }
    return false;
}

} // namespace corbelia
