#include "interface/ZoomGlide.h"

#include "interface/Animated.h"
#include "interface/DisplayTicker.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

ZoomGlide::ZoomGlide(double duration, Curve curve, std::function<void(double)> step)
    : m_duration(duration)
    , m_curve(curve)
    , m_step(std::move(step))
{
}

ZoomGlide::~ZoomGlide() = default;

void ZoomGlide::start(QWidget* view)
{
    m_link = std::make_unique<DisplayTicker>([this](double) { tick(Animated::now()); });
    m_start = Animated::now();
    m_link->start(view);
}

bool ZoomGlide::running() const
{
    return m_link && m_link->running();
}

void ZoomGlide::stop()
{
    if (m_link) m_link->stop();
}

double ZoomGlide::eased(double progress, const Curve& curve)
{
    const auto [x1, y1, x2, y2] = curve;
    const auto bezier = [](double u, double p1, double p2) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    const auto slope = [](double u, double p1, double p2) {
        const double v = 1 - u;
        return 3 * v * v * p1 + 6 * v * u * (p2 - p1) + 3 * u * u * (1 - p2);
    };
    double u = progress;
    for (int i = 0; i < 8; ++i) {
        const double d = slope(u, x1, x2);
        if (std::fabs(d) <= 1e-6) break;
        u = std::clamp(u - (bezier(u, x1, x2) - progress) / d, 0.0, 1.0);
    }
    return bezier(u, y1, y2);
}

void ZoomGlide::tick(double targetTimestamp)
{
    const double progress = (targetTimestamp - m_start) / std::max(m_duration, 0.001);
    if (progress < 1) {
        m_step(eased(std::max(progress, 0.0), m_curve));
        return;
    }
    // The step may end this glide's life (the canvas drops it on landing),
    // so nothing of it is touched after the last step.
    stop();
    const auto step = m_step;
    step(1);
}

} // namespace corbelia
