#pragma once

#include <QEasingCurve>
#include <optional>

namespace corbelia {

// The slow-motion factor every animation multiplies its durations by, read
// once from CORBELIA_SLOWMO (1.0 when missing or not a number).
double slowMotion();

// The desktop's reduced-motion setting, read at each call. With it on,
// moves, scales and blurs become plain fades or nothing.
bool reduceMotion();
// Tests and the driver pin the setting; std::nullopt gives it back to the
// desktop.
void setReduceMotionOverride(std::optional<bool> on);

// The two usual timing curves: (0.22, 1, 0.36, 1) and (0.2, 0.9, 0.25, 1).
QEasingCurve curveA();
QEasingCurve curveB();
// Any cubic Bezier timing curve through (0,0) and (1,1).
QEasingCurve timingCurve(double x1, double y1, double x2, double y2);

// One animation: a timing curve over a duration, a spring without overshoot,
// or nothing (the change happens at once). Durations here are final: the
// slow-motion factor is already applied where the caller asked for it.
struct Animation {
    enum class Kind { none, curve, spring };
    Kind kind = Kind::none;
    double seconds = 0;  // curve: its duration; spring: its response
    QEasingCurve curve;

    static Animation none() { return {}; }
    static Animation timed(double seconds, const QEasingCurve& curve) { return {Kind::curve, seconds, curve}; }
    // A spring with damping fraction 1 (critically damped).
    static Animation spring(double response) { return {Kind::spring, response, {}}; }

    bool animates() const { return kind != Kind::none && seconds > 0; }
    // Progress 0..1 after `elapsed` seconds.
    double progress(double elapsed) const;
    // How long until the value has settled.
    double total() const { return animates() ? seconds : 0; }
};

// A curve animation of `base` seconds times the slow-motion factor, or none
// when reduced motion is on.
Animation motionCurve(double base, const QEasingCurve& curve);

// How a view arrives and leaves: fades, scales about a point, offsets and
// blurs, each with its animation. A transition with only a fade is what the
// reduced-motion fallback gives.
struct Transition {
    struct Side {
        double scale = 1.0;  // scale at the away end
        double offsetY = 0;  // vertical offset at the away end
        Animation fade;
        Animation move;  // scale and offset
    };
    Side insertion;
    Side removal;
};

// The transition itself, or a plain fade when reduced motion is on.
Transition motionAware(const Transition& transition);
Transition plainFade();
// Floating panels and bubbles: grow from 0.96 and sink to 0.97.
Transition popTransition();

// The shared animations of the zoom control, the canvas and the viewer.
Animation motionSpring();
Animation motionEase();

} // namespace corbelia

#include <QMetaType>
Q_DECLARE_METATYPE(corbelia::Animation)
