#include "interface/ZoomGlide.h"

#include "interface/Animated.h"
#include "interface/DisplayTicker.h"
#include "interface/TimingCurves.h"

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
    return timingCurveAt(progress, x1, y1, x2, y2, 8);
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
