#pragma once

namespace corbelia {

// One coordinate of a cubic Bézier curve from 0 to 1 whose control points
// have the coordinates a and b: 3(1-t)^2 t a + 3(1-t) t^2 b + t^3.
double cubicBezier(double t, double a, double b);
// The timing curve through (x1, y1) and (x2, y2) at the time x: the curve's
// parameter found by Newton's steps (at most `steps`), then its y.
double timingCurveAt(double x, double x1, double y1, double x2, double y2, int steps);

} // namespace corbelia
