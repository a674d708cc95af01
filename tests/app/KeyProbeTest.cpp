#include "app/KeyProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The probe's lines of the passes run while `work` is scheduled, with the
// probe switched on and its lines caught.
class KeyProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyProbe::setOnForTesting(true);
        KeyProbe::setSink([this](const QString& line) { lines.append(line); });
        keyProbeInstall();
    }
    void TearDown() override
    {
        KeyProbe::setSink({});
        KeyProbe::setOnForTesting(std::nullopt);
    }
    static void busy(double seconds)
    {
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < seconds * 1e9) {
        }
    }
    // Runs the event loop, waiting in it as the application does, until
    // the condition holds or five seconds pass.
    static bool runUntil(const std::function<bool()>& condition)
    {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (condition()) loop.quit();
        });
        check.start(5);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return condition();
    }
    QStringList matching(const QString& prefix) const
    {
        QStringList out;
        for (const QString& line : lines)
            if (line.startsWith(prefix)) out.append(line);
        return out;
    }
    QStringList lines;
};

} // namespace

TEST_F(KeyProbeTest, AQuickKeyGivesOneLineAndASlowPassShowsItsCostsAndMilestones)
{
    EXPECT_TRUE(KeyProbe::installed());
    QTimer::singleShot(0, [] {
        keyProbeBegin();
        KeyProbe::setHandlerEnd(KeyProbe::now());
    });
    ASSERT_TRUE(runUntil([&] { return !matching("keyprobe: handler").isEmpty(); }));
    EXPECT_TRUE(QRegularExpression("^keyprobe: handler \\d+\\.\\d ms, to commit \\d+\\.\\d ms$")
                    .match(matching("keyprobe: handler").first())
                    .hasMatch());

    lines.clear();
    QWidget drawn;
    drawn.resize(50, 50);
    drawn.show();
    // Timed from the loop's next wake, so the loop waits first.
    QTimer::singleShot(20, [&] {
        keyProbeBegin();
        // A second key within the pass restarts the clock: still one line.
        keyProbeBegin();
        KeyProbe::addCost("layout", 0.004);
        KeyProbe::addCost("highlight", 0.009);
        KeyProbe::addCost("layout", 0.001);
        drawn.update();
        busy(0.02);
        KeyProbe::setHandlerEnd(KeyProbe::now());
    });
    // On a loaded machine other passes (showing the widget, say) can run
    // long too and write lines of their own; the one of the key carries its
    // costs.
    const auto keyPasses = [&] { return matching("keyprobe pass:").filter(QStringLiteral("[highlight")); };
    ASSERT_TRUE(runUntil([&] { return !keyPasses().isEmpty(); })) << lines.join(u'\n').toStdString();
    ASSERT_TRUE(runUntil([&] { return !matching("keyprobe: handler").isEmpty(); }));
    EXPECT_EQ(matching("keyprobe: handler").size(), 1);
    const QString pass = keyPasses().first();
    const QRegularExpressionMatch m =
        QRegularExpression("^keyprobe pass: (\\d+\\.\\d) ms \\[highlight 9\\.0, layout 5\\.0\\] \\{(.*)\\}$").match(pass);
    ASSERT_TRUE(m.hasMatch()) << pass.toStdString();
    EXPECT_GE(m.captured(1).toDouble(), 12.0);
    // The milestones in time order, the drawing brackets last.
    const QStringList marks = m.captured(2).split(' ');
    ASSERT_GE(marks.size(), 3) << pass.toStdString();
    EXPECT_TRUE(marks.first().startsWith("timers@")) << pass.toStdString();
    EXPECT_TRUE(marks.last().startsWith("flush<@")) << pass.toStdString();
    EXPECT_EQ(marks.filter(QRegularExpression("^flush>@")).size(), 1) << pass.toStdString();
    double last = -1;
    for (const QString& mark : marks) {
        const double at = mark.section('@', 1).toDouble();
        EXPECT_GE(at, last) << pass.toStdString();
        last = at;
    }
}

TEST_F(KeyProbeTest, ASlowPassWithoutCostsHasEmptyBrackets)
{
    QTimer::singleShot(20, [] { busy(0.015); });
    ASSERT_TRUE(runUntil([&] { return !matching("keyprobe pass:").isEmpty(); }));
    EXPECT_TRUE(matching("keyprobe pass:").first().contains(" ms [] {")) << matching("keyprobe pass:").first().toStdString();
}
