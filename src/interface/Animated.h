#pragma once

#include "interface/Motion.h"

namespace corbelia {

// A number that moves to its target with an animation, read at the time of
// drawing. Views keep one per animated property and redraw while any runs.
class Animated {
public:
    explicit Animated(double value = 0)
        : m_from(value)
        , m_to(value)
    {
    }
    // Moves to `target` from where the value is now; no animation jumps.
    void set(double target, const Animation& animation);
    // The same, starting `delay` seconds from now; the value holds still
    // until then (and counts as running).
    void set(double target, const Animation& animation, double delay);
    void jump(double value) { set(value, Animation::none()); }
    double value() const;
    double target() const { return m_to; }
    bool running() const;

    // The clock every animation reads, in seconds.
    static double now();

private:
    double m_from;
    double m_to;
    double m_start = 0;
    Animation m_animation;
};

} // namespace corbelia
