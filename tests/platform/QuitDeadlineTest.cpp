#include "platform/QuitDeadline.h"
#include "platform/QuitSignals.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// How a forked child that should end by itself ended: its wait status, or
// none when it was still there past a generous deadline (then it is
// killed). The point is that it ends at all, not how soon.
std::optional<int> endOf(pid_t child)
{
    int status = 0;
    pid_t ended = 0;
    const QDeadlineTimer deadline(60'000);
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == child) return status;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

} // namespace

// Once armed, a process whose teardown waits for background work that
// never ends still ends, with status 0, and nothing of that work is
// waited for.
TEST(QuitDeadline, AnArmedQuitEndsAProcessHeldByWorkThatNeverEnds)
{
    const QString last = QDir::tempPath() + QStringLiteral("/quit-deadline-last-%1").arg(::getpid());
    QFile::remove(last);
    static QByteArray lastPath;
    lastPath = QFile::encodeName(last);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The last step runs before the end, however the end comes.
        QuitDeadline::atEnd([] { ::close(::open(lastPath.constData(), O_CREAT | O_WRONLY, 0600)); });
        QuitDeadline::arm(std::chrono::milliseconds(100));
        // The join every teardown would make, on work that never ends.
        std::thread work([] {
            for (;;) ::pause();
        });
        work.join();
        ::_exit(3); // never reached
    }
    const std::optional<int> status = endOf(child);
    ASSERT_TRUE(status) << "the armed process never ended";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(QFile::exists(last)) << "the last step ran";
    QFile::remove(last);
}

// The system's request to quit (SIGTERM), or a terminal's (SIGINT), comes
// while the main thread is held by one call that does not return: the quit
// it would run never starts, and still the process ends, with status 0
// rather than by the signal. Each request comes to a process of its own.
TEST(QuitDeadline, ARequestToQuitEndsAProcessWhoseMainThreadIsHeld)
{
    for (const int request : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(request);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QuitSignals::install([] { ::_exit(4); }, std::chrono::milliseconds(200));
            ::raise(request);
            // The main thread never comes back to its event loop.
            for (;;) ::pause();
        }
        const std::optional<int> status = endOf(child);
        ASSERT_TRUE(status) << "the held process never ended";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
}
