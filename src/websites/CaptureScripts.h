#pragma once

#include <QString>

namespace corbelia {

// The small programs the offscreen capture runs inside a loaded page to
// prepare, measure, scroll and read it. Each is the body of an asynchronous
// function whose named arguments are in scope and whose value the capture
// reads; they run in a world of their own, out of reach of the page's scripts.
namespace CaptureScripts {
// Stops transitions and animations, hides consent banners, loads lazy
// pictures eagerly and waits for the fonts (at most 2 s); true.
const QString& prepare();
// Clicks a visible "Skip intro"-like control; true when it clicked.
const QString& skipIntro();
// Back to the top; 0.
const QString& toTop();
// "wait" (ms): lets the page draw its frames and its pictures in view load; true.
const QString& frames();
// "full": fixed bars hidden, sticky ones let go, over the page or under a grid of points; true.
const QString& sticky();
// {top, height, total} of the page's scrolling area in the viewport.
const QString& measure();
// "y": scrolls the scrolling area there; the offset reached.
const QString& scroll();
// {title, excerpt, readable}.
const QString& read();
// The 34 selectors of consent banners the preparation hides.
const QString& consentSelectors();
} // namespace CaptureScripts

} // namespace corbelia
