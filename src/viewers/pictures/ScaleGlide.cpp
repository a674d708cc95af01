/*
 * Runs one magnification change at a time, turning the progress of a ZoomGlide into scales for the
 * caller's step.
 */
#include "viewers/pictures/ScaleGlide.h"

#include "interface/Motion.h"
#include "interface/ZoomGlide.h"

#include <cmath>

namespace corbelia {

ScaleGlide::ScaleGlide(QWidget* view)
    : m_view(view)
{
}

ScaleGlide::~ScaleGlide() = default;

double ScaleGlide::blend(double from, double to, double t)
{
    if (t >= 1) return to;
    // A ratio needs both ends above zero; otherwise the blend is linear. From 0.25 to 1, halfway
    // gives 0.5, not 0.625.
    if (!(from > 0) || !(to > 0)) return from + (to - from) * t;
    return from * std::pow(to / from, t);
}

void ScaleGlide::run(double from, double to, bool animated, std::function<void(double)> step)
{
    // Stopping comes before the immediate path too, or an older glide could go on stepping after
    // the target was set.
    stop();
    const Animation ease = motionEase();
    if (!animated || !ease.animates() || std::abs(from - to) <= 0.0005 || !m_view) {
        step(to);
        return;
    }
    m_glide = std::make_unique<ZoomGlide>(ease.seconds, ZoomGlide::Curve{0.22, 1, 0.36, 1},
                                          [from, to, step = std::move(step)](double t) { step(blend(from, to, t)); });
    m_glide->start(m_view);
}

void ScaleGlide::stop()
{
    if (m_glide) m_glide->stop();
}

bool ScaleGlide::running() const
{
    return m_glide && m_glide->running();
}

} // namespace corbelia
