#include "automation/PerfMeter.h"
#include "automation/StallMeter.h"
#include "automation/TestDriver.h"
#include "support/TestSupport.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

using Activity = RunLoopObserver::Activity;

TEST(RunLoopMeters, PercentilesPickOneElementOfTheSortedList)
{
    struct Case {
        std::vector<double> sorted;
        double fraction;
        double expected;
    };
    const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const Case& c : {Case{{}, 0.5, 0}, Case{{7}, 0.5, 7}, Case{{7}, 0.9, 7}, Case{ten, 0.9, 10},
                          Case{ten, 0.5, 6}, Case{{2, 3, 10}, 0.5, 3}, Case{{2, 3, 10}, 0.9, 10}})
        EXPECT_EQ(percentile(c.sorted, c.fraction), c.expected) << c.sorted.size() << " at " << c.fraction;
}

TEST(RunLoopMeters, ThePerfLineCountsOnlyPassesLongerThanOneMillisecond)
{
    EXPECT_EQ(PerfMeter::reportLine(QStringLiteral("scroll"), 25.4, 100.2, {0.2, 1.0, 10, 2, 3}),
              QStringLiteral("scroll main CPU 25 ms over 100 ms wall (25%); busy passes 3: p50 3.0 p90 10.0 max 10.0 ms\n"));
    EXPECT_EQ(PerfMeter::reportLine(QString(), 1, 50, {0.5}),
              QStringLiteral(" main CPU 1 ms over 50 ms wall (2%); busy passes 0: p50 0.0 p90 0.0 max 0.0 ms\n"));
}

TEST(RunLoopMeters, APassOfFortyMillisecondsIsAStallAndOneJustUnderIsNot)
{
    StallMeter& meter = StallMeter::shared();
    meter.start();
    meter.stop(QString());
    for (const auto& [from, to] : {std::pair{10.0, 10.04}, {20.0, 20.0399}, {30.0, 30.25}}) {
        meter.observe(Activity::afterWaiting, from);
        meter.observe(Activity::beforeWaiting, to);
    }
    ASSERT_EQ(meter.stalls().size(), 2u);
    EXPECT_NEAR(meter.stalls()[0], 40, 1e-6);
    EXPECT_EQ(StallMeter::reportLine(QStringLiteral("open"), 1234.9, {40, 250.7}),
              QStringLiteral("TestDriver stalls open: 2 passes of 40 ms or more over 1234 ms; longest 250 ms; all [40, 250]"));
    EXPECT_EQ(StallMeter::reportLine(QStringLiteral("idle"), 10, {}),
              QStringLiteral("TestDriver stalls idle: 0 passes of 40 ms or more over 10 ms; longest 0 ms; all []"));
}

// Runs the real event loop: after `ms` idle, `busy` ms of work on the main
// thread, then another `ms` idle, so that the loop sleeps before and after the
// busy pass however slowly a loaded machine runs it.
void runLoop(int ms, int busy)
{
    QEventLoop loop;
    QTimer::singleShot(ms, [&loop, ms, busy] {
        // CPU time, not wall time: on a loaded machine the thread may wait for a core.
        const double until = PerfMeter::threadCPU() + busy;
        while (PerfMeter::threadCPU() < until) {
        }
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

TEST(RunLoopMeters, TheMetersSeeABlockedPassOfTheRealLoop)
{
    StallMeter& stalls = StallMeter::shared();
    PerfMeter& perf = PerfMeter::shared();
    const int before = RunLoopObserver::count();
    stalls.start();
    perf.start();
    stalls.start(); // a second start restarts without a second observer
    EXPECT_EQ(RunLoopObserver::count(), before + 2);
    runLoop(100, 80);
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("run.txt.perf"));
    perf.stop(QStringLiteral("busy"), report);
    stalls.stop(QStringLiteral("busy"));
    EXPECT_EQ(RunLoopObserver::count(), before);
    ASSERT_FALSE(stalls.stalls().empty());
    EXPECT_GE(*std::max_element(stalls.stalls().begin(), stalls.stalls().end()), 75);
    ASSERT_FALSE(perf.passes().empty());
    EXPECT_GE(*std::max_element(perf.passes().begin(), perf.passes().end()), 75);

    // Stopping again appends a second line; the gathered values stay until the next start.
    perf.stop(QString(), report);
    const QList<QByteArray> lines = test::readFile(report).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty piece after the last line feed
    EXPECT_TRUE(lines[0].startsWith("busy main CPU ")) << lines[0].constData();
    EXPECT_FALSE(lines[0].contains("busy passes 0: ")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith(" main CPU ")) << lines[1].constData();
    EXPECT_FALSE(stalls.stalls().empty());
}

TEST(RunLoopMeters, AStopWithoutAStartInstallsNothing)
{
    const int before = RunLoopObserver::count();
    StallMeter::shared().stop(QStringLiteral("never"));
    QTemporaryDir dir;
    PerfMeter::shared().stop(QStringLiteral("never"), dir.filePath(QStringLiteral("x.perf")));
    EXPECT_EQ(RunLoopObserver::count(), before);
    EXPECT_FALSE(StallMeter::shared().running());
    EXPECT_FALSE(PerfMeter::shared().running());
}

TEST(RunLoopMeters, TheDriverWritesItsReportBesideTheCommandFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.txt"));
    TestDriver driver(file);
    driver.run(QStringLiteral("perf begin"));
    EXPECT_TRUE(PerfMeter::shared().running());
    driver.run(QStringLiteral("perf")); // too short: not a perf line
    EXPECT_TRUE(PerfMeter::shared().running());
    driver.run(QStringLiteral("perf end label ignored"));
    EXPECT_FALSE(PerfMeter::shared().running());
    EXPECT_TRUE(test::readFile(file + QStringLiteral(".perf")).startsWith("label main CPU "));
    // A report that is a symbolic link is not followed: what it leads to stays as it was.
    const QString target = dir.filePath(QStringLiteral("elsewhere.txt"));
    ASSERT_TRUE(test::writeFile(target, "mine\n"));
    ASSERT_TRUE(QFile::remove(file + QStringLiteral(".perf")));
    ASSERT_TRUE(QFile::link(target, file + QStringLiteral(".perf")));
    driver.run(QStringLiteral("perf begin"));
    driver.run(QStringLiteral("perf end linked"));
    EXPECT_EQ(test::readFile(target), QByteArray("mine\n"));
    driver.run(QStringLiteral("stalls begin"));
    EXPECT_TRUE(StallMeter::shared().running());
    driver.run(QStringLiteral("stalls end"));
    EXPECT_FALSE(StallMeter::shared().running());
}

} // namespace
