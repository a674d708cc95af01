#pragma once

#include <functional>

namespace corbelia {

// Calls handlers at the two ends of every pass of the main thread's event
// loop: when it wakes from waiting, and when it is about to wait again. The
// meters that measure stalls and main-thread CPU hang off it. Main thread only.
class RunLoopObserver {
public:
    enum class Activity { beforeWaiting, afterWaiting };
    using Handler = std::function<void(Activity)>;

    // Adds a handler that runs after every handler added before it; returns
    // the token that removes it.
    static int add(Handler handler);
    static void remove(int token);
    static int count();
};

} // namespace corbelia
