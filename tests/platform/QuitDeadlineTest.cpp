#include "platform/QuitDeadline.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>

#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace corbelia;

// Once armed, a process whose teardown waits for background work that
// never ends still ends, with status 0, and nothing of that work is
// waited for.
TEST(QuitDeadline, AnArmedQuitEndsAProcessHeldByWorkThatNeverEnds)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QuitDeadline::arm(std::chrono::milliseconds(100));
        // The join every teardown would make, on work that never ends.
        std::thread work([] {
            for (;;) ::pause();
        });
        work.join();
        ::_exit(3); // never reached
    }
    int status = 0;
    pid_t ended = 0;
    // Generous: the point is that it ends at all, not how soon.
    const QDeadlineTimer deadline(60'000);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the armed process never ended";
    }
    ASSERT_EQ(ended, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
