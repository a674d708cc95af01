#pragma once

#include <QPointer>
#include <QString>
#include <QtCore/qnamespace.h>

class QAbstractButton;
class QWidget;

namespace corbelia {

class CanvasModel;

// A key as the canvas's key monitor hands it over: codes are the key codes
// of the interface's one key table (KeyCodes), modifiers Qt's, with
// Command as Control and the Control key as Meta.
struct KeyPress {
    bool down = true;
    int code = -1;
    Qt::KeyboardModifiers modifiers;
    bool repeat = false;
    QPointer<QWidget> window; // the window the key went to; none: no window

    // The four modifiers the canvas reads (Shift, Control, Option, Command).
    Qt::KeyboardModifiers held() const;
};

// The canvas's keyboard: which keys belong to it, the Escape gate, and
// what the keys do: the Escape chain, the keys of an open fan spread,
// Space for panning, the changeable commands and the editing, arrow and
// zoom keys. The gates ask the window's surfaces, panes and keyboard about
// what is in front of the canvas. Main thread only.
namespace CanvasKeys {

// Nothing covers the canvas that takes keys: no menu, viewer (nor one
// that closed this turn), palette, sheet, update panel, move dialog or
// coworker panel; the main pane focused and shown with no divider moved by
// keys; no page, website or trash screen; no fan spread.
bool canvasOwnsKeys(const CanvasModel& model);
// The button of the canvas's screen that holds the keyboard, if any: Space
// and Return press it, and neither pans nor opens a card meanwhile.
QAbstractButton* buttonWithKeys();
// The window counts as the key window (a background run's main window does).
bool isKeyWindow(QWidget* window);
// Escape belongs to the canvas: a plain Escape key down in the canvas's key
// window, no text view holding the keyboard, no mouse button down, none of
// the surfaces that close with Escape themselves open. A divider being
// moved by keys is let go instead.
bool isCanvasEscape(const CanvasModel& model, const KeyPress& key);
// Handles one key; true when the canvas used it.
bool handle(CanvasModel& model, const KeyPress& key);

} // namespace CanvasKeys

} // namespace corbelia
