#pragma once

#include "app/ShortcutKeys.h"

#include <QRectF>
#include <QKeySequence>
#include <functional>
#include <optional>

class QWidget;

namespace corbelia {

class CanvasModel;

// Window-level actions shared by the menus, the history, the chrome and
// the palette. Main thread only.

// A line edit or text view: a widget whose own undo history and editing
// keys come before the window's.
bool isTextWidget(const QWidget* widget);
// The application's focused widget when it is such a text widget, else none.
QWidget* focusedText();
// Closes the open menu, the palette, the coworker panel, a sheet, the move
// dialog and the link dialog.
void closeTransientLayers();
// A sheet, the palette, the coworker panel, the move or link dialog is up.
bool transientLayerShown();
// Holds `then` back while the viewer's file has unsaved edits: asks first
// and replays it once the question is answered. True when held back.
bool confirmLeavingEdit(const std::function<void()>& then);
// The steps every File item that makes or brings something in takes first:
// back to the main canvas, with no viewer, page, link, trash or spread fan.
void leaveForCanvas(CanvasModel& canvas);
void openTrash();
void openUploadPanel(bool folders);
void openWebsiteField(CanvasModel& canvas);
void openShortcutsSheet();
void closeLayersThen(const std::function<void()>& operation);
// The menu key of a rebindable command; none when it cannot be one, or when
// `menuOnlyWithCommandOrControl` and the keys hold neither.
std::optional<QKeySequence> menuShortcut(ShortcutKeys::Command command, bool menuOnlyWithCommandOrControl);

} // namespace corbelia
