#pragma once

namespace corbelia {

// The canvas's view transform: the canvas point (x, y) sits at the centre of
// the canvas view, and one canvas unit is drawn as zoom × 1.1 view points.
struct Camera {
    double x = 0;
    double y = 0;
    double zoom = 1;

    // View points per canvas unit.
    double scale() const { return zoom * 1.1; }
    bool operator==(const Camera&) const = default;
};

} // namespace corbelia
