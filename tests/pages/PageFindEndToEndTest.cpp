// The real program opened on a page with a passage to find: it shows the
// page full-window, scrolls the passage into view and lights it.

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/Date.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

QString paragraph(const QString& text)
{
    return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":")") + text + QStringLiteral(R"("}]})");
}

TEST(PageFindEndToEnd, OpensThePageWithThePassageShownAndLit)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString id = app.ask(QStringLiteral("lib page top Field notes"), QStringLiteral("TestDriver lib page: "));
    ASSERT_FALSE(id.isEmpty());
    app.stop();

    // A long page whose passage lies far below the first screen.
    QStringList blocks;
    for (int i = 0; i < 80; ++i)
        blocks << paragraph(QStringLiteral("Line %1 of the notes, kept short so the page runs long.").arg(i + 1));
    blocks << paragraph(QStringLiteral("At the far end the Copper   Bridge crossed the river."));
    for (int i = 0; i < 10; ++i) blocks << paragraph(QStringLiteral("Afterword %1.").arg(i + 1));
    const QString doc = QStringLiteral(R"({"type":"doc","content":[)") + blocks.join(u',') + QStringLiteral("]}");
    {
        SQLite db(app.databasePath());
        PageSaving::writePageRow(id, doc, Date::now(), db);
    }

    app.setArguments({QStringLiteral("--page"), id, QStringLiteral("--find"), QStringLiteral("copper bridge")});
    ASSERT_TRUE(app.start());
    // The column reports its scroll: the reveal moved it far down the page.
    const QRegularExpression outline(QStringLiteral("PageDriver: outline \\S+ offset (\\d+) content (\\d+)"));
    int offset = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            auto lines = outline.globalMatch(app.output());
            while (lines.hasNext()) offset = std::max(offset, lines.next().captured(1).toInt());
            return offset > 1000;
        },
        std::chrono::seconds(30)))
        << app.output().toStdString();
    const QString shot = test::buildDir() + QStringLiteral("/shots/page-find-end-to-end");
    EXPECT_EQ(app.ask(QStringLiteral("shot ") + shot, QStringLiteral("TestDriver: shot ")),
              shot + QStringLiteral(".png (0)"));
    const QImage picture(shot + QStringLiteral(".png"));
    ASSERT_FALSE(picture.isNull());
    // The amber light is on the screen.
    bool amber = false;
    for (int y = 0; y < picture.height() && !amber; y += 2)
        for (int x = 0; x < picture.width() && !amber; x += 2) {
            const QColor c = picture.pixelColor(x, y);
            amber = c.red() > 240 && c.green() > 200 && c.green() < 235 && c.blue() < 190;
        }
    EXPECT_TRUE(amber);
    app.stop();
}

} // namespace
} // namespace corbelia
