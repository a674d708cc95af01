#pragma once

#include <QByteArray>

class QObject;

namespace corbelia {

// Where the Edit menu's Cut, Copy, Paste and Select All go: the focus
// widget, or the first of its parents that has the command's slot; when
// none has it, the responder at the end of the window's chain (the canvas's
// paste responder), which takes only Paste and Copy. Main thread only.
namespace EditChain {
// The object that takes the command named by `slot` ("cut", "copy",
// "paste", "selectAll") now, or none.
QObject* target(const QByteArray& slot);
// Runs the command on its target; false when nothing took it.
bool perform(const QByteArray& slot);
// Whether the menu item of the command is enabled now.
bool enabled(const QByteArray& slot);
} // namespace EditChain

} // namespace corbelia
