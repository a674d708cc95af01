/*
 * Routes application-wide key and mouse presses to the strip: keys that move a picked divider, the
 * shortcut that opens a pane, and clicks that activate the column under the pointer. The
 * installers create event monitors whose callbacks hold a guarded pointer to Panes and pass on the
 * handler's answer, true when the key was used. Both key handlers stand back for other windows,
 * sheets, the palette and text being edited. The divider and hit tests rely on the widths and
 * frames of the last layout.
 */
#include "panes/Panes.h"

#include "chrome/CanvasSurfaces.h"
#include "interface/EventMonitor.h"
#include "interface/KeyCodes.h"
#include "interface/MenuCenter.h"
#include "panes/MoveDialog.h"
#include "panes/PaneServices.h"
#include "palette/Palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace corbelia {

namespace {

// A null widget gives false, so the result of focusWidget() can be passed in unchecked.
bool isTextView(const QWidget* widget)
{
    return qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool belongsToMainWindow(const QKeyEvent* event)
{
    const auto& rule = PaneServices::shared().isMainWindowEvent;
    return !rule || rule(event);
}

bool sheetShown()
{
    const auto& shown = PaneServices::shared().sheetShown;
    return shown && shown();
}

// The virtual key code of the key an event carries.
std::optional<int> keyCode(const QKeyEvent* event)
{
    return KeyCodes::keyCode(event->key());
}

// Masking leaves out flags such as the keypad's, which would otherwise spoil an exact comparison
// with one modifier.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

void Panes::beginDividerKeys(const QString& before, const QString& after)
{
    // Picking a divider only marks it; the keyed flag stays off until a key has moved the
    // boundary.
    setKeyDivider(Divider{before, after});
    setDividerKeyed(false);
    // handleDividerKey() refuses keys while a text view has the focus, so without this the picked
    // divider would not respond.
    if (QWidget* focused = QApplication::focusWidget(); focused && isTextView(focused)) focused->clearFocus();
}

bool Panes::cancelDividerKeys()
{
    if (!m_keyDivider) return false;
    setKeyDivider(std::nullopt);
    return true;
}

bool Panes::handleDividerKey(const QKeyEvent* event)
{
    if (!m_keyDivider || !belongsToMainWindow(event)) return false;
    if (isTextView(QApplication::focusWidget())) return false;
    // Anything lying over the columns keeps its own arrows, Return and Escape.
    if (MenuCenter::shared().current() || Palette::shared().isOpen() || sheetShown() || MoveDialog::shared().isOpen() ||
        askProvider(&CanvasCoworker::isOpen))
        return false;
    // Shift is not in this mask, so Shift with an arrow still moves the divider.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const std::optional<int> code = keyCode(event);
    if (!code) return false;
    const double before = m_lastLayout.widths.value(m_keyDivider->before, 0);
    const double after = m_lastLayout.widths.value(m_keyDivider->after, 0);
    // Widths of 300 and 500 give a share of 0.375 for the left column. If neither column was laid
    // out, the share starts from the middle.
    const double s = before + after > 0 ? before / (before + after) : 0.5;
    std::optional<double> share;
    switch (*code) {
    // Home and End ask for the extremes, and setShare() limits them to the smallest column
    // allowed.
    case KeyCodes::home: share = 0.0; break;
    case KeyCodes::end: share = 1.0; break;
    case KeyCodes::left: share = s - shareStep; break;
    case KeyCodes::right: share = s + shareStep; break;
    case KeyCodes::returnKey:
    case KeyCodes::keypadEnter: share = 0.5; break;
    // Escape only drops the pick; the widths reached so far stay.
    case KeyCodes::escape: setKeyDivider(std::nullopt); return true;
    default: return false;
    }
    // Copied because setShare() emits signals, and a listener may clear the divider meanwhile; the
    // next step checks it again for the same reason.
    const Divider divider = *m_keyDivider;
    setShare(divider.before, divider.after, *share);
    if (m_keyDivider && !m_dividerKeyed) setDividerKeyed(true);
    return true;
}

bool Panes::handlePaneShortcut(const QKeyEvent* event)
{
    // Alt must be the only modifier held, and auto-repeat is ignored so that holding the key acts
    // once.
    if (heldModifiers(event) != Qt::AltModifier || keyCode(event) != 11 || event->isAutoRepeat()) return false;
    if (!belongsToMainWindow(event)) return false;
    QWidget* focused = QApplication::focusWidget();
    // Only editable fields keep the key; a read-only one lets the shortcut through.
    if (auto* line = qobject_cast<QLineEdit*>(focused); line && !line->isReadOnly()) return false;
    if (auto* text = qobject_cast<QTextEdit*>(focused); text && !text->isReadOnly()) return false;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focused); plain && !plain->isReadOnly()) return false;
    if (Palette::shared().isOpen() || sheetShown()) return false;
    // Without a node the pane stands for the space itself. open() matches that too, so a second
    // press activates the existing pane.
    open(std::nullopt, NodeKind::folder, std::nullopt);
    return true;
}

void Panes::activateAt(QPointF point, bool hasWindow)
{
    // Any left press ends keyboard resizing, even one that the checks below then ignore.
    if (m_keyDivider) setKeyDivider(std::nullopt);
    if (!hasWindow) return;
    if (MenuCenter::shared().current() || Palette::shared().isOpen() || sheetShown() || MoveDialog::shared().isOpen() ||
        askProvider(&CanvasCoworker::isOpen))
        return;
    std::optional<QString> hit;
    for (const Pane& p : m_panes)
        if (const auto it = m_frames.constFind(p.id); it != m_frames.constEnd() && it->contains(point)) {
            hit = p.id;
            break;
        }
    // The main view is tested last and only while shown, so a frame recorded earlier cannot catch
    // the click.
    if (!hit && m_mainShown)
        if (const auto it = m_frames.constFind(mainID); it != m_frames.constEnd() && it->contains(point)) hit = mainID;
    if (!hit) return;
    // The focus moves before activate(), which therefore finds it already on the main view and
    // does not ask the viewer to take the keys back.
    setFocusID(*hit);
    if (*hit != m_activeID) activate(*hit);
}

bool Panes::monitorsInstalled() const
{
    return m_activation != nullptr;
}

void Panes::installMonitors()
{
    if (m_activation) return;
    QPointer<Panes> self(this);
    m_activation = new EventMonitor({QEvent::MouseButtonPress}, [self](QEvent* event) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!self || mouse->button() != Qt::LeftButton) return false;
        // The monitor watches windows: the event's position is the window's.
        self->activateAt(mouse->position(), true);
        // The press is only observed, so it still reaches the widget under the pointer.
        return false;
    });
    m_dividerKeys = new EventMonitor({QEvent::KeyPress}, [self](QEvent* event) {
        return self && self->handleDividerKey(static_cast<QKeyEvent*>(event));
    });
}

void Panes::installPaneShortcut()
{
    if (m_paneShortcut) return;
    QPointer<Panes> self(this);
    m_paneShortcut = new EventMonitor({QEvent::KeyPress}, [self](QEvent* event) {
        return self && self->handlePaneShortcut(static_cast<QKeyEvent*>(event));
    });
}

} // namespace corbelia
