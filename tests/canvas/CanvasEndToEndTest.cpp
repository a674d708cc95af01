#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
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

} // namespace
