#pragma once

#include <QPointF>
#include <QRectF>
#include <functional>

class QWidget;
class QKeyEvent;

namespace corbelia {

// What the window-wide layers need of the application shell: its one main
// window (the widget showing the root view, whose coordinates are the
// "window" space with the origin at the top left) and its key routing. The
// shell registers them; without registration the layers fall back to the
// widget they are mounted in.
namespace WindowServices {
void setMainWindow(QWidget* content);
// The main window's content, or nullptr before it exists and after it went.
QWidget* mainWindow();
// Registered by the key routing; the default answers as the routing does
// when nothing else is known: false under a modal window, else true unless
// the key goes to another window than the main one.
void setKeyRouting(std::function<bool(const QKeyEvent*)> isMainWindowKey);
bool isMainWindowKey(const QKeyEvent* event);
// The test driver's flag: text carets are fitted as if the window were the
// active one.
void setKeyWindowOverride(bool on);
bool keyWindowOverride();
// The window keeps its layers in a fixed order: a layer that must come
// above what was added since asks for it here, and the window restacks
// them all (without a registered order the layer is simply raised).
void setRestack(std::function<void()> restack);
void raiseLayer(QWidget* layer);
// A layer that holds the keyboard, closing, gives it back here while its
// controls still show: the window stops counting the layer over what it
// covers first, so the control the keyboard goes back to is heard there.
// False where no window took it (none registered, or a window of another
// kind): the layer places the keyboard itself.
void setLetGo(std::function<bool(QWidget* layer)> letGo);
bool letGo(QWidget* layer);
// The window's own buttons by kind (close 0, minimise 1, zoom 2), as the
// shell that draws them registers each; none for a kind not registered or
// gone.
void setStandardWindowButton(int kind, QWidget* button);
QWidget* standardWindowButton(int kind);
// Moves a window to the middle of its screen's free area.
void centreOnScreen(QWidget* window);
// A widget's frame in the "window" space of its top-level window.
QRectF windowFrame(const QWidget* widget);
// The pointer now, in the main window's "window" space (or `fallback`'s).
QPointF pointerInWindow(const QWidget* fallback = nullptr);
} // namespace WindowServices

} // namespace corbelia
