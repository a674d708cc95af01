#include "app/TabStart.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace corbelia {

TabStart::TabStart(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { m_clicked = nullptr; });
}

TabStart::~TabStart()
{
    qApp->removeEventFilter(this);
}

QWidget* TabStart::take()
{
    QWidget* clicked = m_clicked;
    m_clicked = nullptr;
    if (!clicked || clicked->hasFocus() || !(clicked->focusPolicy() & Qt::TabFocus) || !clicked->isVisible() ||
        !clicked->isEnabled())
        return nullptr;
    return clicked;
}

bool TabStart::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The press reaches the control under the pointer first, then its
        // parents: the first one of this window counts.
        if (!widget || !m_window || widget->window() != m_window) break;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
        if (m_clicked && m_clicked->isAncestorOf(widget)) break;
        if (m_clicked && widget->isAncestorOf(m_clicked)) break;
        m_clicked = (widget->focusPolicy() & Qt::TabFocus) && !(widget->focusPolicy() & Qt::ClickFocus) ? widget : nullptr;
        // Heard first from now on: the keys the canvas's monitor takes for
        // itself (an arrow) must still forget the click.
        if (m_clicked) {
            qApp->removeEventFilter(this);
            qApp->installEventFilter(this);
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab) m_clicked = nullptr;
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corbelia
