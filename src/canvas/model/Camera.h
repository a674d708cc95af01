#pragma once

#include <cmath>

namespace corbelia {

// The canvas's view transform: the canvas point (x, y) sits at the centre of
// the canvas view, and one canvas unit is drawn as zoom × 1.1 view points.
struct Camera {
    double x = 0;
    double y = 0;
    double zoom = 1;

    // View points per canvas unit.
    double scale() const { return zoom * 1.1; }
    // Where the canvas point (0, 0) is drawn in a view `width` by `height`
    // points: its middle less the camera's point, to a 65,536th of a
    // point. A pan moves the camera by whole points over the scale, and
    // multiplying back leaves the last bits of a double off; kept to that
    // step, what is drawn moves by exactly the pan's points, so that its
    // pixels move by whole pixels too.
    double originX(double width) const { return step(width / 2 - scale() * x); }
    double originY(double height) const { return step(height / 2 - scale() * y); }
    bool operator==(const Camera&) const = default;

private:
    static double step(double v) { return std::round(v * 65536) / 65536; }
};

} // namespace corbelia
