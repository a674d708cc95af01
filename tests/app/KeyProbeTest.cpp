#include "app/KeyProbe.h"
#include "automation/RunLoopObserver.h"

#include "pages/PageEditorSupport.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tables/PageCellTextView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A page of a line of text over a table of one cell, shown as a page
// shows it: the two places that clock their keys.
struct ProbedPage {
    test::EditorFixture page{test::pageOf(
        {test::para(QStringLiteral("Text")),
         QStringLiteral(R"({"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","content":[)"
                        R"({"type":"paragraph","content":[{"type":"text","text":"Cell"}]}]}]}]})")})};
    ProbedPage()
    {
        page.view->resize(640, 500);
        page.view->show();
        page.view->blockViews()->place();
        QApplication::processEvents();
    }
    PageCellTextView* cell()
    {
        auto* grid = page.view->findChild<LiveTableView*>();
        if (!grid) return nullptr;
        grid->focusCell(0, 0);
        return grid->editor();
    }
};

// The probe's lines, with the probe switched on as CORBELIA_KEYPROBE=1
// does and installed as the application's launch installs it.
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

// Each key the page's text or a table's cell handles writes one line, with
// the time its handling took and the time to the end of its pass.
TEST_F(KeyProbeTest, EachKeyOfAPageOrATableCellGivesOneLine)
{
    EXPECT_TRUE(KeyProbe::installed());
    ProbedPage probed;
    PageCellTextView* cell = probed.cell();
    ASSERT_TRUE(cell);
    const struct {
        const char* where;
        QWidget* target;
    } places[] = {{"page", probed.page.view.get()}, {"cell", cell}};
    const QRegularExpression line("^keyprobe: handler (\\d+\\.\\d) ms, to commit (\\d+\\.\\d) ms$");
    for (const auto& place : places) {
        lines.clear();
        // Each key in a pass of its own, as typing comes.
        for (int i = 1; i <= 3; ++i) {
            QTimer::singleShot(0, place.target, [target = place.target] { QTest::keyClick(target, Qt::Key_A); });
            ASSERT_TRUE(runUntil([&] { return matching("keyprobe: handler").size() >= i; }))
                << place.where << "\n" << lines.join(u'\n').toStdString();
        }
        // No more lines come of them.
        QElapsedTimer settle;
        settle.start();
        runUntil([&] { return settle.elapsed() > 100; });
        const QStringList keys = matching("keyprobe: handler");
        EXPECT_EQ(keys.size(), 3) << place.where;
        for (const QString& l : keys) {
            const QRegularExpressionMatch m = line.match(l);
            ASSERT_TRUE(m.hasMatch()) << l.toStdString();
            EXPECT_LE(m.captured(1).toDouble(), m.captured(2).toDouble()) << l.toStdString();
        }
    }
    EXPECT_TRUE(probed.page.view->toPlainText().contains(QStringLiteral("aaa"))) << "the page took its keys";
    EXPECT_TRUE(cell->toPlainText().contains(QStringLiteral("aaa"))) << "the cell took its keys";
}

TEST_F(KeyProbeTest, ASlowPassShowsItsCostsAndMilestones)
{
    ProbedPage probed;
    QWidget* text = probed.page.view.get();
    lines.clear();
    QWidget drawn;
    drawn.resize(50, 50);
    drawn.show();
    // Once the work the showing posted is done and the loop has waited: a
    // slower build can take longer than the timer below to get there, and
    // the key's pass then has no wake to be timed from.
    bool waited = false;
    const int watch = RunLoopObserver::add([&](RunLoopObserver::Activity activity) {
        if (activity == RunLoopObserver::Activity::afterWaiting) waited = true;
    });
    ASSERT_TRUE(runUntil([&] { return waited; }));
    RunLoopObserver::remove(watch);
    lines.clear();
    // Timed from the loop's next wake, so the loop waits first.
    QTimer::singleShot(20, [&] {
        QTest::keyClick(text, Qt::Key_B);
        // A second key within the pass restarts the clock: still one line.
        QTest::keyClick(text, Qt::Key_B);
        KeyProbe::addCost("layout", 0.004);
        KeyProbe::addCost("highlight", 0.009);
        KeyProbe::addCost("layout", 0.001);
        drawn.update();
        busy(0.02);
    });
    // On a loaded machine other passes (showing the widget, say) can run
    // long too and write lines of their own; the one of the key carries its
    // costs, after the page's own where those took longer.
    const auto keyPasses = [&] { return matching("keyprobe pass:").filter(QStringLiteral("highlight 9.0")); };
    ASSERT_TRUE(runUntil([&] { return !keyPasses().isEmpty(); })) << lines.join(u'\n').toStdString();
    ASSERT_TRUE(runUntil([&] { return !matching("keyprobe: handler").isEmpty(); }));
    EXPECT_EQ(matching("keyprobe: handler").size(), 1);
    const QString pass = keyPasses().first();
    const QRegularExpressionMatch m = QRegularExpression("^keyprobe pass: (\\d+\\.\\d) ms \\[(.*)\\] \\{(.*)\\}$").match(pass);
    ASSERT_TRUE(m.hasMatch()) << pass.toStdString();
    EXPECT_GE(m.captured(1).toDouble(), 12.0);
    // The costs, largest first: the page's own steps of the keys beside the
    // ones added here.
    QHash<QString, double> costs;
    double before = 1e9;
    for (const QString& cost : m.captured(2).split(QStringLiteral(", "))) {
        const double ms = cost.section(u' ', -1).toDouble();
        EXPECT_LE(ms, before) << pass.toStdString();
        before = ms;
        costs.insert(cost.section(u' ', 0, -2), ms);
    }
    EXPECT_EQ(costs.value("highlight"), 9.0) << pass.toStdString();
    EXPECT_EQ(costs.value("layout"), 5.0) << pass.toStdString();
    // The milestones in time order, the drawing brackets last.
    const QStringList marks = m.captured(3).split(' ');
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
