#include "platform/ConverterProcess.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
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
