#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The real program: items made through the driver's library verbs show up
// as cards on the window's canvas, and a new window greets an empty
// library with the canvas's message over the dotted paper.
TEST(CanvasEndToEnd, TheWindowShowsTheLibraryAsCards)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString shots = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    app.append(QStringLiteral("shot ") + shots + QStringLiteral("/e2e-window-empty"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*e2e-window-empty.png \\(0\\)$"))) << app.output().toStdString();
    const QImage empty(shots + QStringLiteral("/e2e-window-empty.png"));
    ASSERT_FALSE(empty.isNull());

    const QString folder = app.ask(QStringLiteral("lib folder top Projects"), QStringLiteral("TestDriver lib folder: "));
    const QString page = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(folder, QStringLiteral("-"));
    ASSERT_NE(page, QStringLiteral("-"));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + shots + QStringLiteral("/e2e-window-cards"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*e2e-window-cards.png \\(0\\)$")));
    const QImage cards(shots + QStringLiteral("/e2e-window-cards.png"));
    ASSERT_FALSE(cards.isNull());
    // The cards cover paper that was bare before: many pixels changed.
    ASSERT_EQ(cards.size(), empty.size());
    qsizetype changed = 0;
    for (int y = 0; y < cards.height(); y += 4)
        for (int x = 0; x < cards.width(); x += 4)
            if (cards.pixel(x, y) != empty.pixel(x, y)) ++changed;
    EXPECT_GT(changed, 1000) << changed;
}

// The probe says once, as the driver starts it, how much the launch cost;
// the driver's fan verbs make, create, spread, close and log fans on the
// shown canvas, and do nothing with too few ids.
TEST(CanvasEndToEnd, TheProbeLineAndTheFanVerbs)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    QStringList pages;
    for (const char* title : {"One", "Two", "Three", "Four", "Five"}) {
        pages.append(app.ask(QStringLiteral("lib page top ") + title, QStringLiteral("TestDriver lib page: ")));
        ASSERT_NE(pages.back(), QStringLiteral("-"));
    }
    app.append(QStringLiteral("nudge ") + pages[0]); // the made fan stands where its first item stood
    app.append(QStringLiteral("fan make ") + pages[0] + u' ' + pages[1]);
    app.append(QStringLiteral("fan create ") + pages[2] + u' ' + pages[3]);
    app.append(QStringLiteral("fan make ") + pages[4]);   // one id: nothing
    app.append(QStringLiteral("fan create ") + pages[4]); // one id: nothing
    app.append(QStringLiteral("fan make nobody ") + pages[4]);
    app.append(QStringLiteral("fan log"));
    app.append(QStringLiteral("mark logged"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark logged ")));

    const QString shots = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    const auto shot = [&](const QString& name) {
        app.append(QStringLiteral("shot ") + shots + u'/' + name);
        EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*%1.png \\(0\\)$").arg(name)));
        return QImage(shots + u'/' + name + QStringLiteral(".png"));
    };
    const auto differing = [](const QImage& a, const QImage& b) {
        qsizetype changed = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); y += 4)
            for (int x = 0; x < std::min(a.width(), b.width()); x += 4)
                if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
        return changed;
    };
    app.append(QStringLiteral("wait 1"));
    const QImage folded = shot(QStringLiteral("e2e-fan-verbs-folded"));
    app.append(QStringLiteral("fan spread"));
    app.append(QStringLiteral("wait 1.5"));
    const QImage spread = shot(QStringLiteral("e2e-fan-verbs-spread"));
    app.append(QStringLiteral("fan close"));
    app.append(QStringLiteral("wait 1.5"));
    const QImage closed = shot(QStringLiteral("e2e-fan-verbs-closed"));
    app.append(QStringLiteral("fan close")); // nothing open: nothing happens
    app.append(QStringLiteral("fan bogus ") + pages[4]);
    app.append(QStringLiteral("mark done"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark done ")));
    app.stop();

    const QString out = app.output();
    const QRegularExpression probe(QStringLiteral(
        "canvas probe on: main thread \\d+ ms CPU since launch \\(menus, library, window\\), not in the passes below\\n"));
    EXPECT_EQ(out.count(probe), 1) << out.toStdString();
    // Oldest first; the made fan at its first page's place (nudged 1 right).
    const QRegularExpression line(QStringLiteral("fan (\\S+) at (-?\\d+),(-?\\d+) \"([^\"]*)\": (\\S+)\\n"));
    QStringList members;
    QStringList places;
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        members.append(m.captured(5));
        places.append(m.captured(2) + u',' + m.captured(3));
        EXPECT_EQ(m.captured(4), QString());
    }
    ASSERT_EQ(members, (QStringList{pages[0] + u',' + pages[1], pages[2] + u',' + pages[3]}));
    EXPECT_EQ(places.front(), QStringLiteral("1,0"));
    // The spread veils the canvas and spreads the cards; folding it brings
    // the canvas back.
    ASSERT_FALSE(folded.isNull());
    ASSERT_FALSE(spread.isNull());
    ASSERT_FALSE(closed.isNull());
    EXPECT_GT(differing(folded, spread), 1000);
    EXPECT_LT(differing(folded, closed), differing(folded, spread) / 10);
}

// The rows of a window shot whose middle holds the empty message's dark
// ink, as runs of rows: one run per text line.
struct InkRuns {
    std::vector<std::pair<int, int>> runs;
    static bool dark(QRgb pixel) { return qGray(pixel) < 150; }
    static int inkIn(const QImage& image, int top, int bottom)
    {
        int ink = 0;
        for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
            for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) ink += dark(image.pixel(x, y)) ? 1 : 0;
        return ink;
    }
    explicit InkRuns(const QImage& image)
    {
        for (int y = image.height() * 3 / 10; y < image.height() * 7 / 10; ++y) {
            if (inkIn(image, y, y) == 0) continue;
            if (!runs.empty() && y - runs.back().second <= 3) runs.back().second = y;
            else runs.emplace_back(y, y);
        }
    }
};

// Slowed down 25 times, the empty canvas's three lines arrive one after
// another, seconds apart: when the title first shows, the hints below it are
// not drawn at all; in the end every line stands still in its place.
TEST(CanvasEndToEnd, TheEmptyMessageArrivesLineByLine)
{
    test::AppProcess app;
    app.setEnvironment(QStringLiteral("CORBELIA_SLOWMO"), QStringLiteral("25"));
    ASSERT_TRUE(app.start());
    const QString shots = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    int taken = 0;
    const auto shot = [&] {
        const QString name = QStringLiteral("e2e-empty-arrival-%1").arg(taken++);
        app.append(QStringLiteral("shot ") + shots + u'/' + name);
        EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*%1.png \\(0\\)$").arg(name)));
        return QImage(shots + u'/' + name + QStringLiteral(".png"));
    };
    // Shots until the first ink of the message shows, then until it settles.
    std::vector<QImage> early;
    for (int i = 0; i < 40; ++i) {
        early.push_back(shot());
        ASSERT_FALSE(early.back().isNull());
        if (!InkRuns(early.back()).runs.empty()) break;
    }
    app.append(QStringLiteral("wait 13"));
    QImage settled = shot();
    for (int i = 0; i < 10; ++i) {
        app.append(QStringLiteral("wait 1"));
        const QImage next = shot();
        if (next == settled) break;
        settled = next;
    }
    settled.save(shots + QStringLiteral("/e2e-empty-arrived.png"));
    const InkRuns final(settled);
    ASSERT_GE(final.runs.size(), 3u) << "a title, a line and the hints";
    const auto [titleTop, titleBottom] = final.runs.front();
    const auto [hintsTop, hintsBottom] = final.runs.back();
    EXPECT_GT(InkRuns::inkIn(settled, hintsTop, hintsBottom), 200);

    const QImage& first = early.back();
    ASSERT_FALSE(InkRuns(first).runs.empty()) << "the message never showed";
    // On its way a line is 13.2 points low and blurred by up to 4.
    EXPECT_GT(InkRuns::inkIn(first, titleTop - 8, titleBottom + 24), 0);
    // Where the hints will stand nothing has changed since the first shot
    // (taken as the lines set out, unless the machine stalled): they come
    // 5 s after the title, not even faintly with it.
    int changed = 0;
    for (int y = std::max(hintsTop - 4, 0); y <= std::min(hintsBottom + 24, first.height() - 1); ++y)
        for (int x = first.width() / 4; x < first.width() * 3 / 4; ++x)
            changed += first.pixel(x, y) != early.front().pixel(x, y) ? 1 : 0;
    EXPECT_EQ(changed, 0) << "the hints come 5 s after the title";
    app.stop();
}

} // namespace
