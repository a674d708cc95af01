#include "app/MenuBarKeys.h"

#include "app/FrontScreenFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

namespace corbelia {

MenuBarKeys::MenuBarKeys(QMenuBar* bar)
    : QObject(bar)
    , m_bar(bar)
{
    bar->installEventFilter(this);
    for (QAction* title : bar->actions())
        if (QMenu* menu = title->menu()) menu->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == m_bar && old && old != m_bar && !qobject_cast<QMenu*>(old)) m_before = old;
    });
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* menu = qobject_cast<QMenu*>(watched)) return menuEvent(menu, event);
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

bool MenuBarKeys::menuEvent(QMenu* menu, QEvent* event)
{
    QAction* row = nullptr;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool chooses = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!chooses || key->isAutoRepeat() || key->modifiers() & ~Qt::KeypadModifier) return false;
        row = menu->activeAction();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !menu->rect().contains(mouse->position().toPoint())) return false;
        row = menu->actionAt(mouse->position().toPoint());
    }
    if (!row || row->menu() || row->isSeparator() || !row->isEnabled() || !row->isVisible()) return false;
    choose(row);
    return true;
}

void MenuBarKeys::choose(QAction* row)
{
    const QPointer<QAction> chosen(row);
    // The bar holds the keyboard while the menus close, which gives it back
    // to the window's control of it; a control below would be heard taking
    // it. A menu opened by the pointer left it with that control, which
    // has it back if the command places it nowhere.
    if (QWidget* held = m_bar->window()->focusWidget(); held && held != m_bar) {
        m_before = held;
        m_bar->setFocus(Qt::MenuBarFocusReason);
    }
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!qobject_cast<QMenu*>(popup)) break;
        popup->close();
    }
    if (chosen) chosen->activate(QAction::Trigger);
    if (!m_bar->hasFocus()) return;
    // A screen the command brought to the front takes the keyboard as it
    // shows: the control it covers is not given it on the way.
    const auto* front = m_bar->window()->findChild<FrontScreenFocus*>();
    if (front && m_before && front->covered(m_before)) return;
    leave();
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
