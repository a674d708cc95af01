#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace corbelia {

// Whether a window is being resized live, by its user dragging an edge.
// X11 and Wayland tell a client nothing about such a resize beginning or
// ending: the window only gets one resize event after another. So a shown
// window counts as resizing live from a change of its size until the size
// has rested for `restSeconds`; what would redo work at every step (a page
// refitted to the width) waits for that end.
//
// Main thread only. The watch starts with the first call of any of these
// and sees every top-level widget from then on.
namespace LiveResize {

inline constexpr double restSeconds = 0.15;

// Starts watching the application's windows.
void watch();
// Whether the window of `widget` is in a live resize now.
bool active(const QWidget* widget);
// Calls `ended` once when the live resize of the window of `widget` ends,
// unless `context` goes first. Returns at once, calling nothing, when that
// window is not resizing.
void whenEnded(const QWidget* widget, QObject* context, std::function<void()> ended);
// Holds a window in a live resize (as while its edge is dragged) until it
// is let go; the rest counts from then. For tests, which cannot drag a
// window manager's edges.
void hold(QWidget* window, bool on);

} // namespace LiveResize

} // namespace corbelia
