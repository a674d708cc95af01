/*
 * Drives the real application as a separate process and judges it from outside, by the pixels of
 * its screenshots and the rows of its database. Commands go in through append() or ask(), and
 * shot() waits for the driver's reply, which carries the path of the saved picture. The first test
 * samples single points for white, the color of a page's card; the second polls parent_id in the
 * database. Both are one ordered script on one running app, so a step relies on the state the step
 * before it left.
 */
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A row whose parent_id is NULL and an id with no row both give nullopt. The database is opened
// anew for a call, so a polling caller sees what the app has committed since.
std::optional<QString> parentOf(const QString& database, const QString& id)
{
    SQLite db(database);
    const auto rows = db.query<std::optional<QString>>(QStringLiteral("SELECT parent_id FROM nodes WHERE id = ?"), {id},
                                                       [](SQLite::Statement& s) { return s.text(0); });
    return rows.empty() ? std::nullopt : rows.front();
}

// Takes a screenshot through the driver and reads it back.
QImage shot(test::AppProcess& app, const QString& name)
{
    app.append(QStringLiteral("shot ") + name);
    const std::optional<QString> reply = app.waitForReply(QStringLiteral("^TestDriver: shot "));
    if (!reply) return {};
    QString path = reply->mid(QStringLiteral("TestDriver: shot ").size());
    // The path ends at the last " (", so a path that itself holds " (" stays whole.
    path.truncate(path.lastIndexOf(QStringLiteral(" (")));
    return QImage(path);
}

bool white(const QImage& image, int x, int y)
{
    // A null image, or a point outside it, gives an invalid color, so the answer is then false.
    return image.pixelColor(x, y) == QColor(Qt::white);
}

} // namespace

TEST(PanesEndToEnd, APageOpensBesideResizesExpandsAndCloses)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString page = app.ask(QStringLiteral("lib page top Plan"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(page, QStringLiteral("-")) << app.output().toStdString();

    const QImage before = shot(app, QStringLiteral("panes-none"));
    ASSERT_FALSE(before.isNull()) << app.output().toStdString();
    const int w = before.width(), y = before.height() / 2;
    EXPECT_FALSE(white(before, w - 200, y)) << "no pane yet";

    app.append(QStringLiteral("do beside ") + page);
    const QImage one = shot(app, QStringLiteral("panes-beside"));
    ASSERT_FALSE(one.isNull());
    EXPECT_TRUE(white(one, w - 200, y)) << "the page's card stands on the right";
    // The main view and the pane share the width, a divider between them.
    const double inner = w - 18;
    // The sum comes to w / 2: with w = 1218, inner is 1200, a column is 595.6 wide and the
    // divider's middle is 9 + 595.6 + 4.4 = 609.
    const double divider = 9 + (inner - 8.8) / 2 + 4.4;
    // At 150 left of the divider the point lies in the main view; once the divider has moved 250
    // left, the same point is 100 inside the pane.
    const int left = static_cast<int>(divider) - 150;
    EXPECT_FALSE(white(one, left, y));

    app.append(QStringLiteral("drag ") + QString::number(divider) + u' ' + QString::number(y) + u' ' +
               QString::number(divider - 250) + u' ' + QString::number(y));
    const QImage dragged = shot(app, QStringLiteral("panes-dragged"));
    EXPECT_TRUE(white(dragged, left, y)) << "the divider moved left, the pane grew";

    app.append(QStringLiteral("do pane-full"));
    const QImage full = shot(app, QStringLiteral("panes-full"));
    EXPECT_TRUE(white(full, 60, y)) << "the expanded pane takes the whole area";
    app.append(QStringLiteral("do pane-full"));

    app.append(QStringLiteral("do unbeside"));
    const QImage closed = shot(app, QStringLiteral("panes-closed"));
    EXPECT_FALSE(white(closed, w - 200, y)) << "the pane closed";
}

TEST(PanesEndToEnd, TheMoveDialogMovesAnItemAndUndoTakesItBack)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString archive = app.ask(QStringLiteral("lib folder top Archive"), QStringLiteral("TestDriver lib folder: "));
    const QString page = app.ask(QStringLiteral("lib page top Report"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(page, QStringLiteral("-")) << app.output().toStdString();

    app.append(QStringLiteral("movedialog ") + page);
    app.append(QStringLiteral("wait 0.3"));
    app.append(QStringLiteral("type Arch"));
    app.append(QStringLiteral("key 36"));
    // The app writes from its own process, so the test polls for the new parent instead of reading
    // it once.
    EXPECT_TRUE(test::waitUntil([&] { return parentOf(app.databasePath(), page) == archive; },
                                std::chrono::seconds(20)))
        << app.output().toStdString();
    shot(app, QStringLiteral("panes-moved"));

    EXPECT_EQ(app.ask(QStringLiteral("lib undo x"), QStringLiteral("TestDriver lib undo: ")), u"done");
    EXPECT_TRUE(test::waitUntil([&] { return !parentOf(app.databasePath(), page); }, std::chrono::seconds(20)))
        << app.output().toStdString();
}
