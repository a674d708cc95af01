/*
 * Callers reach time through one shared accessor, which hands out an installed replacement or else
 * the built-in clock.
 */
#include "platform/Clock.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>

namespace corbelia {

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_started.start(); }
    double now() override { return double(m_started.nsecsElapsed()) / 1e9; }
    void after(double seconds, std::function<void()> work) override
    {
        onMain([seconds, work = std::move(work)]() mutable {
            // Fractions of a millisecond are cut off: 0.0015 seconds waits 1.
            QTimer::singleShot(int(seconds * 1000), QCoreApplication::instance(), std::move(work));
        });
    }

private:
    QElapsedTimer m_started;
};

// Not owned: a clock put here must stay alive until it is replaced.
std::atomic<Clock*> replacement{nullptr};

} // namespace

Clock& Clock::shared()
{
    // Built on the first call, so its seconds count from then.
    static SystemClock system;
    Clock* other = replacement.load();
    return other ? *other : system;
}

void Clock::use(Clock* clock)
{
    replacement.store(clock);
}

} // namespace corbelia
