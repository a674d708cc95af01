#include "platform/ConverterProcess.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::readFile;
using corbelia::test::waitUntil;

namespace {

// Whether a process id names a live process: gone, or a zombie waiting for
// its reaper, counts as ended.
bool alive(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

qint64 helperOf(const QString& folder)
{
    qint64 pid = 0;
    waitUntil([&] { return (pid = readFile(folder + "/helper").trimmed().toLongLong()) > 0; }, std::chrono::seconds(30));
    return pid;
}

// A Unix socket bound to `path`; -1 when it cannot be.
int boundSocket(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof(address.sun_path) - 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool isSocketFile(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

TEST(ConverterProcessTest, RunsInItsOwnBoundedGroupAndEndsWithItsHelpers)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString temporary = work.filePath("tmp");

    // A converter that starts a helper and stays: ending it ends both, and
    // it saw our temporary folder and the memory limit.
    {
        QProcess process;
        ConverterProcess::prepare(process, temporary);
        process.start("/bin/sh", {"-c", "ulimit -v > \"$TMPDIR/limit\"; sleep 600 & echo $! > \"$TMPDIR/helper\"; wait"});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_EQ(ConverterProcess::running(), 1);
        const qint64 helper = helperOf(temporary);
        ASSERT_GT(helper, 0);
        EXPECT_EQ(::getpgid(pid_t(helper)), pid_t(process.processId()));
        EXPECT_EQ(readFile(temporary + "/limit").trimmed().toLongLong(), ConverterProcess::memoryLimit / 1024);
        ConverterProcess::end(process);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(waitUntil([&] { return !alive(helper); }, std::chrono::seconds(30)));
        EXPECT_EQ(ConverterProcess::running(), 0);
    }

    // A converter that leaves a helper behind when it ends: the helper goes
    // with its group.
    {
        QFile::remove(temporary + "/helper");
        QProcess process;
        ConverterProcess::prepare(process, temporary);
        process.start("/bin/sh", {"-c", "sleep 600 & echo $! > \"$TMPDIR/helper\""});
        ASSERT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0);
        const qint64 helper = helperOf(temporary);
        ASSERT_GT(helper, 0);
        EXPECT_TRUE(waitUntil([&] { return !alive(helper); }, std::chrono::seconds(30)));
        EXPECT_EQ(ConverterProcess::running(), 0);
    }
}

// A converter whose group grows past its resident limit is ended, one
// process or several together; one that stays under it runs to its end.
// The address-space limit stays far above what it reserves.
TEST(ConverterProcessTest, AGroupPastItsResidentLimitIsEnded)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable()) GTEST_SKIP() << "needs python3";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Holds `1` MB written through for `2` seconds, then ends well.
    const QString hold = python + QStringLiteral(" -c 'import sys, time; a = b\"x\" * (int(sys.argv[1]) << 20); "
                                                 "time.sleep(float(sys.argv[2]))' ");
    constexpr qint64 mb = 1 << 20;
    struct Case {
        const char* what;
        QString script;
        qint64 resident;
        bool ended;
    };
    const Case cases[] = {
        {"one process past it", hold + QStringLiteral("300 60"), 100 * mb, true},
        {"two under it that together are past it",
         hold + QStringLiteral("80 60 & ") + hold + QStringLiteral("80 60 & wait"), 120 * mb, true},
        {"under it", hold + QStringLiteral("20 1"), 100 * mb, false},
    };
    for (const Case& c : cases) {
        QProcess process;
        ConverterProcess::prepare(process, work.filePath("tmp"), ConverterProcess::memoryLimit, c.resident);
        process.start("/bin/sh", {"-c", c.script});
        ASSERT_TRUE(process.waitForStarted()) << c.what;
        ASSERT_TRUE(process.waitForFinished(45'000)) << c.what;
        if (c.ended) {
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << c.what;
        } else {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.what;
            EXPECT_EQ(process.exitCode(), 0) << c.what;
        }
        EXPECT_TRUE(waitUntil([] { return ConverterProcess::running() == 0; }, std::chrono::seconds(10))) << c.what;
    }
}

// A converter that grows steadily, as one reading a huge document does, is
// ended before it passes its resident limit, not a look after: what it told
// of itself last, just before its end, is still within the limit.
TEST(ConverterProcessTest, AGrowingGroupIsEndedBeforeItPassesItsLimit)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable()) GTEST_SKIP() << "needs python3";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    constexpr qint64 mb = 1 << 20;
    constexpr qint64 limit = 200 * mb;
    const QString told = work.filePath("resident");
    // Four more megabytes every hundredth of a second, up to three times the
    // limit; after each, its resident size, written through.
    const QString grow = QStringLiteral(
        "import os, sys, time\n"
        "held = []\n"
        "page = os.sysconf('SC_PAGE_SIZE')\n"
        "out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)\n"
        "for _ in range(150):\n"
        "    held.append(b'x' * (4 << 20))\n"
        "    resident = int(open('/proc/self/statm').read().split()[1]) * page\n"
        "    os.pwrite(out, b'%20d\\n' % resident, 0)\n"
        "    time.sleep(0.01)\n");
    QProcess process;
    ConverterProcess::prepare(process, work.filePath("tmp"), ConverterProcess::memoryLimit, limit);
    process.start(python, {QStringLiteral("-c"), grow, told});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(process.waitForFinished(45'000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "it grew to its end";
    const qint64 last = readFile(told).trimmed().toLongLong();
    EXPECT_GT(last, limit / 2);
    EXPECT_LE(last, limit) << "ended at " << (last >> 20) << " MB";
    EXPECT_TRUE(waitUntil([] { return ConverterProcess::running() == 0; }, std::chrono::seconds(10)));
}

// What a look at a group decides, from the watch's own measures: the
// growth a group showed at its fastest counts over the waits asked for, so
// that a reader that grew quickly only as it started runs on far below its
// limit when the looks come late on a busy machine.
TEST(ConverterProcessTest, TheResidentWatchJudgesALookByTheGrowthUnderWay)
{
    using std::chrono::milliseconds;
    using Verdict = ConverterProcess::ResidentVerdict;
    constexpr qint64 mb = 1 << 20;
    constexpr double mbPerMs = double(mb);
    struct Case {
        const char* what;
        ConverterProcess::ResidentLook look;
        Verdict verdict;
    };
    const Case cases[] = {
        {"small and still", {50 * mb, 1024 * mb, 0, 0, milliseconds(100), milliseconds(10)}, Verdict::runsOn},
        {"past its limit", {1100 * mb, 1024 * mb, 0, 0, milliseconds(100), milliseconds(10)}, Verdict::end},
        {"grew fast as it started, now slowly, looks late",
         {617 * mb, 1024 * mb, 0.038 * mbPerMs, 1.478 * mbPerMs, milliseconds(119), milliseconds(119)},
         Verdict::lookClosely},
        {"the same on a quiet machine",
         {617 * mb, 1024 * mb, 0.038 * mbPerMs, 1.478 * mbPerMs, milliseconds(100), milliseconds(10)},
         Verdict::lookClosely},
        {"near its limit and still", {1000 * mb, 1024 * mb, 0, 0.4 * mbPerMs, milliseconds(10), milliseconds(10)},
         Verdict::lookClosely},
        {"growing steadily, far from it", {80 * mb, 200 * mb, 0.4 * mbPerMs, 0.4 * mbPerMs, milliseconds(100),
                                           milliseconds(10)},
         Verdict::lookClosely},
        {"growing steadily, close to it", {185 * mb, 200 * mb, 0.4 * mbPerMs, 0.4 * mbPerMs, milliseconds(10),
                                           milliseconds(10)},
         Verdict::end},
        {"growing steadily while looks come late", {120 * mb, 200 * mb, 0.4 * mbPerMs, 0.4 * mbPerMs,
                                                    milliseconds(119), milliseconds(119)},
         Verdict::end},
        {"kept waiting, then growing near it", {190 * mb, 200 * mb, 0.05 * mbPerMs, 0.4 * mbPerMs, milliseconds(10),
                                                milliseconds(10)},
         Verdict::end},
    };
    for (const Case& c : cases) EXPECT_EQ(ConverterProcess::judgeResident(c.look), c.verdict) << c.what;
}

// A converter ended before its start has been told (the same turn it was
// started in, as when a viewer moves on at once) still ends, and so do the
// helpers it started meanwhile; it never counts as running afterwards.
TEST(ConverterProcessTest, EndingOneWhoseStartIsNotYetToldEndsItAllTheSame)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString temporary = work.filePath("tmp");
    for (const bool helperFirst : {false, true}) {
        SCOPED_TRACE(helperFirst ? "ended once its helper is up" : "ended at once");
        QFile::remove(temporary + "/helper");
        QProcess process;
        ConverterProcess::prepare(process, temporary);
        process.start("/bin/sh", {"-c", "sleep 600 & echo $! > \"$TMPDIR/helper\"; wait"});
        qint64 helper = 0;
        // Waiting on the file alone runs no event loop, so the start stays untold.
        if (helperFirst) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while ((helper = readFile(temporary + "/helper").trimmed().toLongLong()) <= 0 &&
                   std::chrono::steady_clock::now() < until)
                ::usleep(10'000);
            ASSERT_GT(helper, 0);
        }
        ConverterProcess::end(process);
        EXPECT_TRUE(process.waitForFinished(30'000)) << "the converter ran on";
        EXPECT_TRUE(waitUntil([&] { return helper <= 0 || !alive(helper); }, std::chrono::seconds(30)));
        QCoreApplication::processEvents();
        EXPECT_EQ(ConverterProcess::running(), 0);
    }
}

// The office program's one-instance pipe of a run the whole application was
// killed in stays in /tmp, its socket file bound by no one. The next start
// removes such pipes of this user and touches nothing a live process holds,
// nothing that is not a socket and nothing of another user's.
TEST(ConverterProcessTest, AStartRemovesThePipesNoProcessHoldsAnyMore)
{
    const QByteArray tag = QUuid::createUuid().toByteArray(QUuid::Id128).left(12);
    const auto pipe = [&](uid_t user, const char* which) {
        return "/tmp/OSL_PIPE_" + QByteArray::number(user) + "_SingleOfficeIPC_" + tag + which;
    };
    enum class Made { dead, listening, held, plainFile };
    const struct {
        const char* what;
        QByteArray path;
        Made made;
        bool stays;
    } cases[] = {
        {"left by a killed run", pipe(::getuid(), "dead"), Made::dead, false},
        {"listened on by a live office", pipe(::getuid(), "live"), Made::listening, true},
        {"bound by a live process not yet listening", pipe(::getuid(), "held"), Made::held, true},
        {"a plain file of the pipe's name", pipe(::getuid(), "file"), Made::plainFile, true},
        {"another user's name", pipe(::getuid() + 1, "other"), Made::dead, true},
    };
    std::vector<int> open;
    for (const auto& c : cases) {
        if (c.made == Made::plainFile) {
            ASSERT_TRUE(test::writeFile(QFile::decodeName(c.path), "not a socket")) << c.what;
            continue;
        }
        const int fd = boundSocket(c.path);
        ASSERT_GE(fd, 0) << c.what;
        if (c.made == Made::listening) {
            ASSERT_EQ(::listen(fd, 4), 0);
        }
        // Closed without removing its file, as a killed process leaves it.
        if (c.made == Made::dead) ::close(fd);
        else open.push_back(fd);
        ASSERT_TRUE(isSocketFile(c.path)) << c.what;
    }

    QTemporaryDir work;
    QProcess process;
    ConverterProcess::removeDeadPipes();
    ConverterProcess::prepare(process, work.filePath("tmp"));
    for (const auto& c : cases) {
        EXPECT_EQ(QFileInfo::exists(QFile::decodeName(c.path)), c.stays) << c.what;
        if (c.made != Made::plainFile && c.stays) {
            EXPECT_TRUE(isSocketFile(c.path)) << c.what;
        }
    }

    for (int fd : open) ::close(fd);
    for (const auto& c : cases) ::unlink(c.path.constData());
}
