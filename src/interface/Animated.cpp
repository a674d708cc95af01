/*
 * Computes an animated value from the clock at each read, so nothing ticks or is stored between
 * reads.
 */
#include "interface/Animated.h"
#include "interface/AnimationClock.h"

#include <QElapsedTimer>

namespace corbelia {

namespace {
std::optional<double> heldClock;
} // namespace

void setAnimationClockOverride(std::optional<double> seconds)
{
    heldClock = seconds;
}

double Animated::now()
{
    if (heldClock) return *heldClock;
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.nsecsElapsed() / 1e9;
}

void Animated::set(double target, const Animation& animation)
{
    set(target, animation, 0);
}

void Animated::set(double target, const Animation& animation, double delay)
{
    // A running move to the same target goes on; a jump always lands.
    if (target == m_to && running() && animation.animates()) return;
    // Must come before the other fields change, as value() reads them. Turned at 4 on its way from
    // 0 to 10, a move to 20 starts from 4.
    m_from = value();
    m_to = target;
    m_start = now() + (animation.animates() ? delay : 0);
    m_animation = animation;
}

double Animated::value() const
{
    if (!m_animation.animates()) return m_to;
    const double p = m_animation.progress(now() - m_start);
    return m_from + (m_to - m_from) * p;
}

bool Animated::running() const
{
    // During a delay the elapsed time is negative, hence below the total.
    return m_animation.animates() && now() - m_start < m_animation.total();
}

} // namespace corbelia
