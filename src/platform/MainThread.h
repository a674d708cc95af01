#pragma once

#include <functional>

namespace corbelia {

// Runs `work` on the main (GUI) thread on a later turn of its event loop.
// Background queues hand their results back through it.
void onMain(std::function<void()> work);

// True on the thread that runs the application's event loop.
bool isMainThread();

} // namespace corbelia

#ifndef NDEBUG
#include <cassert>
#define CORBELIA_ASSERT_MAIN() assert(::corbelia::isMainThread())
#else
#define CORBELIA_ASSERT_MAIN() ((void)0)
#endif
