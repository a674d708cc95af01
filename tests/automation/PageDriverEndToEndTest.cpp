// The page driver's commands on a real page: typed text with a mention chip
// and a table, open full-window in the running application.

#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

const QString number = QStringLiteral("-?\\d+(\\.\\d+)?(e-?\\d+)?");
const QString rect = QStringLiteral("\\(%1, %1, %1, %1\\)").arg(number);

std::optional<QJsonObject> storedAttrs(const test::AppProcess& app, const QString& id)
{
    SQLite db(app.databasePath());
    const auto rows = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                        [](SQLite::Statement& s) { return s.text(0).value_or(QString()); });
    if (rows.empty()) return std::nullopt;
    return QJsonDocument::fromJson(rows.front().toUtf8()).object()["attrs"].toObject();
}

// The driver's replies to one page command, up to the mark after it.
QStringList pageLines(test::AppProcess& app, const QString& command)
{
    static int marks = 0;
    // Only what the command writes: what came before has all arrived.
    const QString ready = QStringLiteral("pd%1").arg(++marks);
    app.append(QStringLiteral("mark ") + ready);
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark ") + ready + u' '));
    const QString mark = QStringLiteral("pd%1").arg(++marks);
    const qsizetype before = app.replies().size();
    app.append(command);
    app.append(QStringLiteral("mark ") + mark);
    EXPECT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark ") + mark + u' ')) << command.toStdString();
    QStringList lines;
    const QStringList all = app.replies();
    for (qsizetype i = before; i < all.size(); ++i)
        // The page column logs its outline under the same prefix as it lays out.
        if (all[i].startsWith(u"PageDriver: ") && !all[i].startsWith(u"PageDriver: outline ")) lines << all[i];
    return lines;
}

bool matches(const QString& pattern, const QString& text)
{
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(text).hasMatch();
}

// The four numbers of the first rectangle after `after` in a line.
std::optional<QRectF> rectAfter(const QString& line, const QString& after)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(after) + QStringLiteral("\\((%1), (%1), (%1), (%1)\\)").arg(number))
            .match(line);
    if (!m.hasMatch()) return std::nullopt;
    // Each number holds two groups of its own.
    return QRectF(m.captured(1).toDouble(), m.captured(4).toDouble(), m.captured(7).toDouble(), m.captured(10).toDouble());
}

class PageDriverEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.start());
        target = app.ask(QStringLiteral("lib page top Target"), QStringLiteral("TestDriver lib page: "));
        page = app.ask(QStringLiteral("lib page top Plan"), QStringLiteral("TestDriver lib page: "));
        for (const QString& line : {QStringLiteral("openid ") + page, QStringLiteral("wait 1"), QStringLiteral("focus-page"),
                                    QStringLiteral("type Hello world"), QStringLiteral("key 36"),
                                    QStringLiteral("type see @Targ"), QStringLiteral("wait 0.6"), QStringLiteral("key 36"),
                                    QStringLiteral("key 36"), QStringLiteral("type /table"), QStringLiteral("wait 0.6"),
                                    QStringLiteral("key 36"), QStringLiteral("wait 0.6")})
            app.append(line);
    }
    void TearDown() override { app.stop(); }

    test::AppProcess app;
    QString target, page;
};

TEST_F(PageDriverEndToEnd, ProbesAndDumpsReportThePageItsChipItsTableAndItsFocus)
{
    // A heading and a list with a deeper item after the table, so that the
    // dump shows kinds and depths other than the first paragraph's.
    const QStringList first = pageLines(app, QStringLiteral("page-dump"));
    ASSERT_FALSE(first.isEmpty()) << app.output().toStdString();
    const QRegularExpressionMatch length = QRegularExpression(QStringLiteral(" length (\\d+) ")).match(first.last());
    ASSERT_TRUE(length.hasMatch()) << first.last().toStdString();
    for (const QString& line : {QStringLiteral("page-select ") + length.captured(1), QStringLiteral("type # Goals"),
                                QStringLiteral("key 36"), QStringLiteral("type - one"), QStringLiteral("key 36"),
                                QStringLiteral("key 48"), QStringLiteral("type two"), QStringLiteral("wait 0.6")})
        app.append(line);
    const QStringList dump = pageLines(app, QStringLiteral("page-dump"));
    ASSERT_FALSE(dump.isEmpty()) << app.output().toStdString();
    const QString selection = dump.last();
    EXPECT_TRUE(matches(QStringLiteral("^PageDriver: dump selection \\{\\d+, 0\\} length \\d+ visible %1 frame %1 responder PageTextView "
                                       "handles (none|\\d+)\\n  #0 \\[0,12\\] p d0 'Hello world'\\n  #1 \\[12,\\d+\\] p d0 'see ")
                            .arg(rect),
                        selection))
        << selection.toStdString();
    EXPECT_TRUE(matches(QStringLiteral("\\] h1 d0 'Goals'\\n  #\\d+ \\[\\d+,\\d+\\] ul d0 'one'\\n  #\\d+ \\[\\d+,\\d+\\] ul d1 'two'$"),
                        selection))
        << selection.toStdString();
    // The page is shown whole from its top: all of its width is visible,
    // from its top-left corner down to the window's bottom at most.
    const std::optional<QRectF> visible = rectAfter(selection, QStringLiteral(" visible "));
    const std::optional<QRectF> frame = rectAfter(selection, QStringLiteral(" frame "));
    ASSERT_TRUE(visible && frame) << selection.toStdString();
    EXPECT_EQ(visible->topLeft(), QPointF(0, 0)) << selection.toStdString();
    EXPECT_EQ(visible->width(), frame->width()) << selection.toStdString();
    EXPECT_GT(visible->height(), 100) << selection.toStdString();
    EXPECT_LE(visible->height(), std::min(frame->height(), 900.0)) << selection.toStdString();

    const QStringList probe = pageLines(app, QStringLiteral("page-probe"));
    ASSERT_EQ(probe.size(), 2) << probe.join('\n').toStdString();
    EXPECT_TRUE(matches(QStringLiteral("^PageDriver: chip 16 drawn %1 text keeps %1 bounds %1$").arg(rect), probe[0]))
        << probe[0].toStdString();
    EXPECT_TRUE(matches(QStringLiteral("^PageDriver: selection \\{\\d+, 0\\} blocks 0 context -1 $"), probe[1]))
        << probe[1].toStdString();

    // A selection moves the caret and shows in the probe and, once its
    // short delay has passed, in the coworker's context.
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-select 0 5")).isEmpty());
    app.append(QStringLiteral("wait 0.4"));
    EXPECT_EQ(pageLines(app, QStringLiteral("page-probe")).last(), QStringLiteral("PageDriver: selection {0, 5} blocks 0 context 5 Hello"));
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-select 1 lots")).isEmpty()); // a length not a number places the caret
    EXPECT_EQ(pageLines(app, QStringLiteral("page-wheel")),
              QStringList{QStringLiteral("PageDriver: where page {1, 0} rows 3 cellsInWindow 1 ")});

    // Into a cell of the table, and where the keyboard is then.
    EXPECT_EQ(pageLines(app, QStringLiteral("page-cell 1 2")), QStringList{QStringLiteral("PageDriver: cell 1 2 focused true of 9 cells")});
    const QStringList where = pageLines(app, QStringLiteral("page-wheel"));
    ASSERT_EQ(where.size(), 1);
    EXPECT_TRUE(matches(QStringLiteral("^PageDriver: where cell 1 2 text '' inWindow true rows 3 cellsInWindow 1 frame in page %1 visible %1$")
                            .arg(rect),
                        where[0]))
        << where[0].toStdString();
    EXPECT_EQ(pageLines(app, QStringLiteral("page-cell 7 7")), QStringList{QStringLiteral("PageDriver: no cell")});
    EXPECT_EQ(pageLines(app, QStringLiteral("page-cell x 1")), QStringList{QStringLiteral("PageDriver: no cell")});
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-cell 1")).isEmpty());

    const QStringList hover = pageLines(app, QStringLiteral("page-hover 5 5"));
    ASSERT_EQ(hover.size(), 1);
    EXPECT_TRUE(matches(QStringLiteral("^PageDriver: hover chip none frame %1$").arg(rect), hover[0])) << hover[0].toStdString();
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-hover x 5")).isEmpty());

    const QStringList views = pageLines(app, QStringLiteral("page-views"));
    ASSERT_EQ(views.size(), 2);
    EXPECT_TRUE(views[0].startsWith(u"PageDriver: views ")) << views[0].toStdString();
    EXPECT_TRUE(views[0].contains(u"QWidget")) << views[0].toStdString(); // the text's surface
    EXPECT_EQ(views[1], QStringLiteral("PageDriver: layers "));
    // A command the page driver does not know, and a line for nobody, say nothing.
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-nothing 1 2")).isEmpty());
}

TEST_F(PageDriverEndToEnd, TheCursorTraceNamesTheTextViewThePointerEnters)
{
    app.append(QStringLiteral("tracecursor"));
    for (const QString& line : {QStringLiteral("move 5 5"), QStringLiteral("wait 0.2"), QStringLiteral("move 720 260")})
        app.append(line);
    const QRegularExpression entered(QStringLiteral("CursorTrace entered (\\S+) frame %1 at \\(%2, %2\\)").arg(rect, number));
    QString name;
    ASSERT_TRUE(test::waitUntil([&] {
        const QRegularExpressionMatch m = entered.match(app.output());
        if (m.hasMatch()) name = m.captured(1);
        return m.hasMatch();
    })) << app.output().right(3000).toStdString();
    // The module once, then the type.
    EXPECT_EQ(name, u"corbelia.PageTextView");
}

TEST_F(PageDriverEndToEnd, HoveringTheChipLaysItsOverlayOverItAndHoveringOffTakesItAway)
{
    // Where the chip is drawn in the text view, and where the text view's
    // top is in the window.
    const QStringList probe = pageLines(app, QStringLiteral("page-probe"));
    ASSERT_EQ(probe.size(), 2) << probe.join('\n').toStdString();
    const std::optional<QRectF> drawn = rectAfter(probe[0], QStringLiteral("PageDriver: chip 16 drawn "));
    ASSERT_TRUE(drawn && !drawn->isEmpty()) << probe[0].toStdString();
    app.append(QStringLiteral("page-watch 0.2"));
    const std::optional<QString> sample = app.waitForReply(QStringLiteral("^PageDriver: watch \\d"));
    ASSERT_TRUE(sample);
    const QRegularExpressionMatch top = QRegularExpression(QStringLiteral(" textTop (-?\\d+\\.\\d)")).match(*sample);
    ASSERT_TRUE(top.hasMatch()) << sample->toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^PageDriver: watch end$")));

    // Along the chip's middle row of the window, every 6 points: the hover
    // finds the chip only where it is, and lays the overlay over it.
    const double y = top.captured(1).toDouble() + drawn->center().y();
    constexpr int step = 6;
    QStringList along;
    for (int x = 0; x <= 1800; x += step) along << QStringLiteral("page-hover %1 %2").arg(x).arg(y);
    const QStringList hovers = pageLines(app, along.join(u'\n'));
    ASSERT_EQ(hovers.size(), along.size());
    QList<int> over;
    for (qsizetype i = 0; i < hovers.size(); ++i) {
        if (hovers[i].startsWith(u"PageDriver: hover chip none frame ")) continue;
        ASSERT_TRUE(hovers[i].startsWith(u"PageDriver: hover chip 16 frame ")) << hovers[i].toStdString();
        const std::optional<QRectF> frame = rectAfter(hovers[i], QStringLiteral(" frame "));
        ASSERT_TRUE(frame) << hovers[i].toStdString();
        // Laid over the drawn chip, at whole points.
        EXPECT_LE(std::abs(frame->width() - drawn->width()), 1.0) << hovers[i].toStdString();
        EXPECT_LE(std::abs(frame->height() - drawn->height()), 1.0) << hovers[i].toStdString();
        EXPECT_LE(std::abs(frame->center().y() - drawn->center().y()), 1.0) << hovers[i].toStdString();
        over << int(i) * step;
    }
    ASSERT_FALSE(over.isEmpty()) << hovers.join('\n').toStdString();
    // One run of points, as wide as the chip.
    EXPECT_EQ(over.last() - over.first(), (over.size() - 1) * step);
    EXPECT_LE(std::abs(over.last() - over.first() - drawn->width()), 2.0 * step);
    // The overlay is where a pointer over the chip sees it.
    const int middle = over[over.size() / 2];
    pageLines(app, QStringLiteral("page-hover %1 %2").arg(middle).arg(y));
    test::keepShot(app, QStringLiteral("page-hover-chip"));
    // Moving off the chip, just above it, takes the overlay away (it keeps
    // its frame while hidden).
    const QStringList off = pageLines(app, QStringLiteral("page-hover %1 %2").arg(middle).arg(y - drawn->height()));
    ASSERT_EQ(off.size(), 1);
    EXPECT_TRUE(off[0].startsWith(u"PageDriver: hover chip none frame ")) << off[0].toStdString();
}

TEST_F(PageDriverEndToEnd, ActionsChangeSettingsMoveThePointerWatchTheLayoutAndDropFiles)
{
    // Serif twice is the standard font again; a cover is set and taken off.
    const QStringList serif = pageLines(app, QStringLiteral("page-setting serif"));
    ASSERT_EQ(serif.size(), 1) << serif.join('\n').toStdString();
    EXPECT_TRUE(matches(QStringLiteral("^PageDriver: setting serif anchor before (none|\\d+ %1) top %1$").arg(number), serif[0]))
        << serif[0].toStdString();
    const auto after = app.waitForReply(QStringLiteral("^PageDriver: setting serif anchor after "));
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::waitUntil([&] { return storedAttrs(app, page).value_or(QJsonObject())["font"] == "serif"; }, 10s));
    pageLines(app, QStringLiteral("page-setting serif"));
    pageLines(app, QStringLiteral("page-setting cover blue"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QJsonObject attrs = storedAttrs(app, page).value_or(QJsonObject());
            return attrs["cover"] == "tone:blue" && (attrs["font"].isNull() || attrs["font"] == "standard");
        },
        10s));
    pageLines(app, QStringLiteral("page-setting cover"));                // no value: no change, both lines still
    pageLines(app, QStringLiteral("page-setting cover none"));
    EXPECT_TRUE(test::waitUntil([&] { return storedAttrs(app, page).value_or(QJsonObject())["cover"].isNull(); }, 10s));
    EXPECT_EQ(pageLines(app, QStringLiteral("page-setting bogus")).size(), 1);

    EXPECT_EQ(pageLines(app, QStringLiteral("page-pointer 300 200.5")),
              QStringList{QStringLiteral("PageDriver: pointer at 300.0 200.5")});
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-pointer 300 y")).isEmpty());

    // The watch logs its first sample, one more when the caret moves, and its end.
    app.append(QStringLiteral("page-watch 0.8"));
    app.append(QStringLiteral("wait 0.3"));
    app.append(QStringLiteral("page-select 3"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^PageDriver: watch end$")));
    const QStringList samples = app.replies().filter(QRegularExpression(QStringLiteral("^PageDriver: watch \\d")));
    ASSERT_GE(samples.size(), 2);
    const QString sample = QStringLiteral("^PageDriver: watch \\d+\\.\\d ms scroll -?\\d+\\.\\d textTop -?\\d+\\.\\d height \\d+\\.\\d "
                                          "inset \\d+\\.\\d sel ");
    EXPECT_TRUE(matches(sample, samples.first())) << samples.first().toStdString();
    EXPECT_TRUE(samples.last().endsWith(u" sel 3")) << samples.last().toStdString();
    app.append(QStringLiteral("page-watch 0"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^PageDriver: watch end$")));
    EXPECT_EQ(app.replies().filter(QRegularExpression(QStringLiteral("^PageDriver: watch \\d"))).size(), samples.size());

    // A picture dropped at the caret becomes a picture block of the page.
    QTemporaryDir dir;
    ASSERT_TRUE(test::writeFile(dir.filePath("Dot.PNG"), test::pngOf(40, 30, 0x3366cc)));
    const auto paragraphs = [&] { return pageLines(app, QStringLiteral("page-dump")).last().count(u'\n'); };
    const qsizetype before = paragraphs();
    const QStringList dropped = pageLines(app, QStringLiteral("page-drop ") + dir.filePath("Dot.PNG"));
    EXPECT_TRUE(dropped.isEmpty()) << dropped.join(u'\n').toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return paragraphs() > before; }, 10s));

    // The gutter's grip of the first block opens its block menu.
    app.append(QStringLiteral("page-gutter x grip"));
    EXPECT_TRUE(app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")).startsWith(u"none "));
    app.append(QStringLiteral("page-gutter 0 grip"));
    const QString menu = app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame "));
    EXPECT_FALSE(menu.startsWith(u"none ")) << menu.toStdString();

    // Its plus handle adds a block to the page.
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")).startsWith(u"none "); }));
    const qsizetype beforePlus = paragraphs();
    app.append(QStringLiteral("page-gutter 0 plus"));
    EXPECT_TRUE(test::waitUntil([&] { return paragraphs() > beforePlus; }, 10s)) << beforePlus;
}

TEST_F(PageDriverEndToEnd, ThePageMenuOpensAndItsRowsAreChosenByID)
{
    EXPECT_EQ(pageLines(app, QStringLiteral("page-menu-pick small")), QStringList()); // no menu open
    EXPECT_TRUE(pageLines(app, QStringLiteral("page-menu nobody")).isEmpty());
    pageLines(app, QStringLiteral("page-menu ") + page);
    EXPECT_TRUE(app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")).startsWith(QStringLiteral("page:") + page + u' '));
    EXPECT_EQ(pageLines(app, QStringLiteral("page-menu-pick nothing-here")),
              QStringList{QStringLiteral("PageDriver: no menu row nothing-here")});
    pageLines(app, QStringLiteral("page-menu-pick small"));
    EXPECT_TRUE(test::waitUntil([&] { return storedAttrs(app, page).value_or(QJsonObject())["smallText"] == true; }, 10s));
    // A row that closes the menu: Duplicate makes a copy of the page.
    pageLines(app, QStringLiteral("page-menu-pick duplicate"));
    EXPECT_TRUE(app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")).startsWith(u"none "));

    pageLines(app, QStringLiteral("page-icon-picker ") + page);
    const QString picker = app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame "));
    EXPECT_FALSE(picker.startsWith(u"none ")) << picker.toStdString();
}

} // namespace
