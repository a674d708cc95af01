/*
 * Solves the curve's x polynomial for its parameter by Newton's steps, starting at x itself, then
 * reads the y polynomial there.
 */
#include "interface/TimingCurves.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

double cubicBezier(double t, double a, double b)
{
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double timingCurveAt(double x, double x1, double y1, double x2, double y2, int steps)
{
    double u = x;
    for (int i = 0; i < steps; ++i) {
        const double v = 1 - u;
        const double slope = 3 * v * v * x1 + 6 * v * u * (x2 - x1) + 3 * u * u * (1 - x2);
        // A nearly flat x would make the division overshoot wildly, so the u reached so far
        // stands.
        if (std::fabs(slope) < 1e-6) break;
        u = std::clamp(u - (cubicBezier(u, x1, x2) - x) / slope, 0.0, 1.0);
    }
    return cubicBezier(u, y1, y2);
}

} // namespace corbelia
