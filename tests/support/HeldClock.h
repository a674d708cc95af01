#pragma once

#include "interface/Animated.h"
#include "interface/AnimationClock.h"

#include <QImage>
#include <QWidget>

namespace corbelia::test {

// Holds the clock every animation reads for the scope, at the second it is
// set to (the running clock's second when made), and lets it run again when
// the scope ends, however the test leaves it: a test steps animations and
// reads what they draw at each step, the same on every run.
class HeldClock {
public:
    HeldClock() { at(Animated::now()); }
    ~HeldClock() { setAnimationClockOverride(std::nullopt); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    void at(double seconds)
    {
        m_now = seconds;
        setAnimationClockOverride(seconds);
    }
    // Moves the held clock on by `seconds`.
    void pass(double seconds) { at(m_now + seconds); }
    double now() const { return m_now; }

    // Whether `widget` is drawn at the held second as it will be once what
    // moves in it has ended, a minute on; the clock stays where it was.
    // Made for a moment (`HeldClock().restsNow(w)`), it asks that of the
    // running clock.
    bool restsNow(QWidget& widget)
    {
        const double held = m_now;
        const QImage shown = widget.grab().toImage();
        at(held + 60);
        const QImage ended = widget.grab().toImage();
        at(held);
        return shown == ended;
    }

private:
    double m_now = 0;
};

} // namespace corbelia::test
