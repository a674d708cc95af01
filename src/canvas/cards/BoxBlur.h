#pragma once

#include <QImage>
#include <optional>

namespace corbelia {

// The one blur of the card shadows: three box passes that together
// approximate a Gaussian of standard deviation `sigma` pixels, with the edge
// pixels extended past the border. Pure; any thread: a large picture's
// passes are shared with the global pool's threads, all done before it
// returns. None for a sigma of 0 or less, or when the pixels cannot be
// allocated.
std::optional<QImage> boxBlur(const QImage& image, double sigma);

// The three box widths (odd pixels) for a sigma.
struct BlurBoxes {
    int widths[3];
};
BlurBoxes blurBoxes(double sigma);

} // namespace corbelia
