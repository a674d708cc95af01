#pragma once

#include <functional>

namespace corbelia {

// Runs `work` on the main (GUI) thread on a later turn of its event loop.
// Background queues hand their results back through it. Without an
// application object there is no main loop to run it: the work is logged
// and dropped rather than run on the calling thread.
void onMain(std::function<void()> work);

// True on the thread that runs the application's event loop (and before an
// application object exists).
bool isMainThread();

// Ends the process with a line naming `where` when called off the main
// thread, in builds made with the main-thread checks; does nothing otherwise.
void assertMainThread(const char* where);

// Whether this build runs the main-thread checks.
bool mainThreadChecks();

} // namespace corbelia

// Work the application does on its main thread only says so with this. The
// check has its own build switch (CORBELIA_MAIN_THREAD_CHECKS, on in the
// sanitizer tree), independent of NDEBUG.
#define CORBELIA_ASSERT_MAIN() ::corbelia::assertMainThread(static_cast<const char*>(__func__))
