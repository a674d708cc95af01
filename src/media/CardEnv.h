#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// What a card face reads around it. A face draws from its card's data, a
// painter, a rectangle and a zoom; anything slow it needs (pictures, heads,
// excerpts) it asks for in the background and then calls `changed`, so that
// whoever hosts it paints again.
struct CardEnv {
    Library* library = nullptr;
    // The canvas model's title zoom when the face stands on a canvas.
    std::optional<double> titleZoom;
    // Asks the host to paint the face again (a load finished).
    std::function<void()> changed;
    // Seconds on the clock that drives the loading look (spinner, shimmer).
    std::function<double()> clock;
    bool reduceMotion = false;
    // Whether a first picture fades in. A host that draws single frames of
    // its own (a gallery of faces, a face compared pixel by pixel) shows
    // pictures at once; so does one that cannot be asked to paint again.
    bool fadeIn = true;

    double titleZoomOr(double zoom) const { return titleZoom.value_or(zoom); }
    double now() const;
    bool fades() const { return fadeIn && changed; }
    void changedNow() const
    {
        if (changed) changed();
    }
};

} // namespace corbelia
