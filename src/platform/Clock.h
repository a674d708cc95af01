#pragma once

#include <functional>

namespace corbelia {

// The time that slow background schedules (idle stops, download retries)
// run on: seconds on a monotonic clock, and work run after a delay on the
// main thread. Tests put a clock they move by hand in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    virtual void after(double seconds, std::function<void()> work) = 0;

    static Clock& shared();
    // Puts `clock` in place of the system's; null gives the system's back.
    static void use(Clock* clock);
};

} // namespace corbelia
