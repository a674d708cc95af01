#pragma once

#include <QWidget>
#include <functional>

namespace corbelia {

// A view whose painted part holds the keyboard (the canvas, on the card the
// keys are on) is heard as that part when it takes the focus, not as itself
// first: Qt tells assistive technologies of the view right after the view's
// focus-in, and a reader would speak the view and then the part.
namespace FocusHeardAs {
// Called from `widget`'s focus-in: the focus event Qt raises next for the
// widget reaches no reader, and `tell` (which tells of the part) runs in
// its place. Should none come by the next turn of the event loop, `tell`
// runs then. Main thread only.
void part(QWidget* widget, std::function<void()> tell);
} // namespace FocusHeardAs

} // namespace corbelia
