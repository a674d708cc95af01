#include "platform/MainThread.h"
#include "platform/QuitSignals.h"
#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace corbelia;

// A request to end the process reaches the main thread as one call, so that
// the application can quit through its own steps; a second request would
// end the process at once, as if nothing had been installed.
TEST(QuitSignals, ARequestToEndComesToTheMainThreadOnce)
{
    int calls = 0;
    bool onMain = false;
    // The deadline the request arms is QuitDeadlineTest's matter: far
    // enough here that the test binary ends first.
    QuitSignals::install(
        [&] {
            ++calls;
            onMain = isMainThread();
        },
        std::chrono::hours(1));
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);
    struct sigaction interrupt {};
    struct sigaction terminate {};
    ::sigaction(SIGINT, nullptr, &interrupt);
    ::sigaction(SIGTERM, nullptr, &terminate);
    EXPECT_EQ(interrupt.sa_handler, SIG_DFL);
    EXPECT_NE(terminate.sa_handler, SIG_DFL);
    // Nothing of the test is left waiting for a signal.
    QuitSignals::install({});
    ::signal(SIGTERM, SIG_DFL);
}
