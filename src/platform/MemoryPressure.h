#pragma once

#include <functional>

namespace corbelia {

// The kernel's word that memory runs short, from its pressure-stall triggers
// on /proc/pressure/memory: a warning when some tasks wait for memory 150 ms
// within 2 s, critical when all of them wait 100 ms within 2 s (2 s is the
// shortest window an unprivileged process may ask for). One thread of its own
// watches for the life of the process; where the kernel keeps no such file,
// or the test driver runs or CORBELIA_OWN_MEMORY_PRESSURE is set (the test
// programs set it: both post their own), nothing comes from the kernel.
// Handlers run on that thread, or on the poster's, so they only do work that
// is safe on any thread.
class MemoryPressure {
public:
    enum class Level { warning, critical };
    using Handler = std::function<void(Level)>;

    MemoryPressure() = delete;

    // Adds a handler for the life of the process; the first starts the watch.
    static void observe(Handler handler);
    // Hands an event to every handler as the watch does. The kernel's events
    // cannot be asked for, so the test driver reaches the handlers this way.
    static void post(Level level);
};

} // namespace corbelia
