#pragma once

#include <functional>

namespace corbelia {

// Soon after the window first shows, a sample page with every block kind is
// laid out and drawn off screen in both palettes, so fonts, glyphs, text
// conversion and layout are warm when the person opens the first page.
struct PageWarmUp {
    // Whether a page is open full-window now: the warm-up then yields to it.
    std::function<bool()> pageOpen;
    // Runs half a second after the pages (the coworker panel's own warm-up).
    std::function<void()> after;
};

// Arranges the warm-up 2.5 s from now, once per process; true when this
// call arranged it.
bool schedulePageWarmUp(PageWarmUp warmUp);
// The warm-up itself; answers how many sample pages it drew (0 when a page
// was open).
int warmUpPageRendering(const PageWarmUp& warmUp);
// The sample page's JSON.
const char* pageWarmUpSample();

} // namespace corbelia
