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

} // namespace
