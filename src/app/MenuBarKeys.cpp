#include "app/MenuBarKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

namespace corbelia {

MenuBarKeys::MenuBarKeys(QMenuBar* bar)
    : QObject(bar)
    , m_bar(bar)
{
    bar->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == m_bar && old && old != m_bar) m_before = old;
    });
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bar || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = !(key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier));
    const bool leaves = key->key() == Qt::Key_Escape || key->key() == Qt::Key_Alt || key->key() == Qt::Key_F10;
    // An open menu takes Escape itself, closing back to the bar.
    if (!plain || !leaves || key->isAutoRepeat() || QApplication::activePopupWidget() || !m_bar->hasFocus())
        return false;
    leave();
    return true;
}

void MenuBarKeys::leave()
{
    // The bar's own Escape ends its keyboard mode; sent straight to it, past
    // the window's key monitors that would take Escape for the canvas.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    static_cast<QObject*>(m_bar)->event(&escape);
    if (!m_bar->hasFocus()) return;
    m_bar->setActiveAction(nullptr);
    // The bar lets its highlight go as it loses the keyboard.
    if (m_before && m_before->isVisible() && m_before->isEnabled())
        m_before->setFocus(Qt::MenuBarFocusReason);
    else if (QWidget* window = m_bar->window())
        window->setFocus(Qt::MenuBarFocusReason);
}

} // namespace corbelia
