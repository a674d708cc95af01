#pragma once

#include <QString>

class QWidget;

namespace corbelia {

// Which of the window-wide surfaces that veil the window or cover the canvas
// have a view mounted in the window. Opening one of these models raises the
// veil or hides the canvas's chrome; with no view behind it the person sees
// nothing and every key and click goes nowhere, so the window closes such a
// surface again. A view mounts itself when it is built and is held weakly.
// Main thread only.
namespace SurfaceViews {
enum class Surface { palette, coworker };

void mount(Surface surface, QWidget* view);
bool mounted(Surface surface);
// "search palette", "coworker".
QString name(Surface surface);
} // namespace SurfaceViews

} // namespace corbelia
