// A press on a PDF page of endless drawing, in the real program: the page's
// words are what a press lists on the main thread, and poppler would list
// this page's for hours. The window still answers, and a request to quit
// that comes while the press holds the main thread still ends the run.
#include "support/AppQueries.h"
#include "support/ProcessTree.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <utility>

using namespace corbelia;

namespace {

const QString gaveUp = QStringLiteral("pdf: the words of page 1 take longer than");
// A point on the shown page, below the viewer's header.
const QString onThePage = QStringLiteral("720 460");

// The main thread's processor time so far, in clock ticks.
qint64 mainThreadTicks(qint64 pid)
{
    const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return -1;
    // After the name: state is field 3, user and system time fields 14, 15.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

class HostilePdfPress : public ::testing::Test {
protected:
    // The program with the hostile PDF open full-window, its page shown.
    void SetUp() override
    {
        const QString space = m_app.libraryRoot() + QStringLiteral("/My Space/");
        const QString stage = QDir::cleanPath(m_app.libraryRoot() + QStringLiteral("/../stage")) + u'/';
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                    {test::sourcePath(u"tests/hostile/make_fixtures.py"), stage}),
                  0);
        ASSERT_TRUE(QDir().mkpath(space));
        ASSERT_TRUE(QFile::rename(stage + QStringLiteral("bomb-drawing.pdf"), space + QStringLiteral("bomb-drawing.pdf")));
        ASSERT_TRUE(m_app.start());
        ASSERT_TRUE(test::openFullWindow(m_app, QStringLiteral("bomb-drawing.pdf")));
        ASSERT_TRUE(test::waitUntil(
            [&] { return m_app.ask(QStringLiteral("viewer page"), QStringLiteral("TestDriver viewer page: ")) == u"1"; },
            std::chrono::seconds(30)));
    }

    bool answers() { return m_app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"); }

    test::AppProcess m_app;
};

} // namespace

// The press gives up on the page's words instead of listing them all, the
// next command is answered, and a second press picks from what the first
// found rather than holding the window again.
TEST_F(HostilePdfPress, APressOnAPageOfEndlessDrawingLeavesTheWindowAnswering)
{
    m_app.append(QStringLiteral("click ") + onThePage);
    EXPECT_TRUE(answers());
    EXPECT_EQ(m_app.output().count(gaveUp), 1) << m_app.output().toStdString();
    m_app.append(QStringLiteral("click ") + onThePage);
    EXPECT_TRUE(answers());
    EXPECT_EQ(m_app.output().count(gaveUp), 1);
    EXPECT_TRUE(m_app.running());
    m_app.stop();
}

// SIGTERM while the press holds the main thread: the run ends by itself,
// with status 0 and through its own quit (the press gives the main thread
// back within its budget), and nothing it started is left behind.
TEST_F(HostilePdfPress, ARequestToQuitDuringThePressEndsTheRunAndAllItStarted)
{
    const qint64 pid = m_app.processId();
    ASSERT_GT(pid, 0);
    // The main thread idles before the press, so that the time it then
    // spends is the press's.
    qint64 idle = mainThreadTicks(pid);
    QElapsedTimer sample;
    sample.start();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (sample.elapsed() < 500) return false;
            const qint64 before = std::exchange(idle, mainThreadTicks(pid));
            sample.restart();
            return before >= 0 && idle - before <= 5;
        },
        std::chrono::seconds(60)));
    m_app.append(QStringLiteral("click ") + onThePage);
    ASSERT_TRUE(test::waitUntil([&] { return mainThreadTicks(pid) - idle >= 20; }, std::chrono::seconds(60)))
        << "the press never held the main thread";
    const std::set<qint64> helpers = test::descendants(pid);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !m_app.running(); }, std::chrono::seconds(60)));
    m_app.stop();
    EXPECT_FALSE(m_app.output().contains(QStringLiteral("quit: the quit's steps did not finish"))) << m_app.output().toStdString();
    for (const qint64 helper : helpers) EXPECT_FALSE(test::alive(helper)) << "left behind: " << helper;
}
