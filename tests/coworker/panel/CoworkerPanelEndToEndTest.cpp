#include "../FakeClaude.h"
#include "../StoredConversations.h"
#include "coworker/CoworkerThread.h"
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/MiniPDF.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The stored turns of the newest conversation.
std::optional<CoworkerTurn> lastTurn(const test::AppProcess& app, std::function<bool(const CoworkerTurn&)> want)
{
    std::optional<CoworkerTurn> found;
    test::waitUntil(
        [&] {
            try {
                SQLite db(app.databasePath());
                for (const QString& turns :
                     db.query<QString>(QStringLiteral("SELECT turns FROM coworker_threads ORDER BY last_at DESC"), {},
                                       [](SQLite::Statement& s) { return s.string(0); })) {
                    const auto list = CoworkerRecords::turns(turns.toUtf8());
                    if (list && !list->isEmpty() && want(list->last())) found = list->last();
                    break;
                }
            } catch (const SQLite::Failure&) {
            }
            return found.has_value();
        },
        40s);
    return found;
}

QImage shot(test::AppProcess& app, const QString& name)
{
    const QString path =
        app.ask(QStringLiteral("shot ") + name, QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0);
    QImage image;
    test::waitUntil([&] { return !(image = QImage(path)).isNull(); });
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    const QString kept = test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png");
    QFile::remove(kept);
    image.save(kept);
    return image;
}

// The panel's own line: its body, frame, prompt, chips and turns.
QString panel(test::AppProcess& app)
{
    return app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "));
}

QRect frameOf(const QString& state)
{
    const auto m = QRegularExpression(QStringLiteral("frame (-?\\d+),(-?\\d+) (\\d+)x(\\d+)")).match(state);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

bool waitForPanel(test::AppProcess& app, const std::function<bool(const QString&)>& want, QString* state = nullptr)
{
    QString last;
    const bool ok = test::waitUntil([&] { return want(last = panel(app)); }, 30s);
    if (state) *state = last;
    return ok;
}

// The panel's height rests and every turn shown is revealed whole.
bool isStill(const QString& state)
{
    return state.contains(QStringLiteral("; still;"));
}

// Where the panel's line puts a chip's cross or a button: "NAME@x,y".
std::optional<QPoint> placeOf(const QString& state, const QString& name)
{
    const auto m = QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("@(\\d+),(\\d+)")).match(state);
    if (!m.hasMatch()) return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

void clickAt(test::AppProcess& app, QPoint at)
{
    app.append(QStringLiteral("click %1 %2").arg(at.x()).arg(at.y()));
}

// A page's stored text; none while the library cannot be read.
std::optional<QString> storedPage(const test::AppProcess& app, const QString& id)
{
    try {
        SQLite db(app.databasePath());
        const auto docs = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                            [](SQLite::Statement& s) { return s.string(0); });
        if (!docs.empty()) return docs.front();
    } catch (const SQLite::Failure&) {
    }
    return std::nullopt;
}

// A new page at the top, open in full, the keyboard in it after `words`.
QString typeInNewPage(test::AppProcess& app, const QString& title, const QString& words)
{
    const QString page = app.ask(QStringLiteral("lib page top ") + title, QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("openid ") + page);
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type ") + words);
    return page;
}

class CoworkerPanelEndToEnd : public ::testing::Test {
protected:
    void start(const QString& mode)
    {
        ASSERT_TRUE(test::installFakeClaude(app, test::fakeClaude()));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), mode);
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_SCRIPT"), scratch.filePath(QStringLiteral("script.json")));
        ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    }
    QTemporaryDir scratch;
    test::AppProcess app;
};

} // namespace

TEST_F(CoworkerPanelEndToEnd, ThePanelOpensOverTheCanvasAPageAndAPdfAndClosesOnAClickOutside)
{
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    QDir().mkpath(space);
    ASSERT_TRUE(QFile::copy(test::sourcePath(u"tests/viewers/fixtures/text.pdf"),
                            space + QStringLiteral("text.pdf")));
    start(QStringLiteral("replay"));

    app.append(QStringLiteral("doublecmd"));
    QString state;
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.startsWith(QStringLiteral("body")); }, &state))
        << state.toStdString() << app.output().right(3000).toStdString();
    // A 1440 x 900 window: 726 wide, centred, the bar alone 63.8 tall,
    // its centre 0.03 x 900 above the window's.
    const QRect frame = frameOf(state);
    EXPECT_EQ(frame.width(), 726);
    EXPECT_EQ(frame.x(), (1440 - 726) / 2);
    EXPECT_NEAR(frame.height(), 64, 1);
    EXPECT_NEAR(frame.center().y(), 450 - 27, 2);
    EXPECT_TRUE(state.contains(QStringLiteral("prompt Ask or tell…"))) << state.toStdString();
    app.append(QStringLiteral("wait 0.5")); // the pop has arrived
    shot(app, QStringLiteral("coworker-canvas"));

    // A click outside the panel closes the coworker.
    app.append(QStringLiteral("click 100 850"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel closed")); }));
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s == u"none"; }, &state))
        << state.toStdString();

    ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("text.pdf")));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("doublecmd"));
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.startsWith(QStringLiteral("body")); }, &state));
    // The PDF on screen goes with the request as a chip.
    EXPECT_TRUE(state.contains(QStringLiteral("chips 1"))) << state.toStdString();
    app.append(QStringLiteral("wait 0.5")); // the pop has arrived
    shot(app, QStringLiteral("coworker-pdf"));
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return s == u"none"; }));
    app.append(QStringLiteral("key 53"));
    const QString work = app.ask(QStringLiteral("lib folder top Work"), QStringLiteral("TestDriver lib folder: "));
    const QString page =
        app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Plans"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("openid ") + page);
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("doublecmd"));
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.startsWith(QStringLiteral("body")); }, &state));
    app.append(QStringLiteral("wait 0.5")); // the pop has arrived
    shot(app, QStringLiteral("coworker-page"));

    app.stop();
}

TEST_F(CoworkerPanelEndToEnd, ATableAndALongAnswerRenderAsBlocksWithTheirActions)
{
    start(QStringLiteral("replay"));
    app.append(QStringLiteral("cw fake table"));
    ASSERT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.done; }));
    QString state;
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.contains(QStringLiteral("actions [Copy]")); }, &state))
        << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("body thread"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("prompt Follow up…"))) << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-table"));

    app.append(QStringLiteral("cw fake long"));
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            return s.contains(QStringLiteral("Explain how to answer 2b")) &&
                   s.contains(QStringLiteral("actions [Copy]"));
        },
        &state))
        << state.toStdString();
    // The earlier turn folds under its button; the thread stays within the
    // window's room (0.52 x 900 and the bar).
    EXPECT_FALSE(state.contains(QStringLiteral("Find me past paper"))) << state.toStdString();
    EXPECT_LE(frameOf(state).height(), 468 + 64 + 1);
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-long"));

    // Down opens the earlier conversations in place of the thread.
    app.append(QStringLiteral("key 125"));
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.startsWith(QStringLiteral("body history")); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-history"));
    app.stop();
}

TEST_F(CoworkerPanelEndToEnd, AStreamedAnswerWithSourcesRevealsThenShowsItsChips)
{
    start(QStringLiteral("web"));
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_SLOW"), QStringLiteral("80"));
    app.append(QStringLiteral("do ask what is elasticity"));
    QString state;
    // Mid-stream: some of the answer is on screen and no actions yet.
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            const auto m = QRegularExpression(QStringLiteral("shown (\\d+) actions \\[\\]")).match(s);
            return m.hasMatch() && m.captured(1).toInt() > 10;
        },
        &state))
        << state.toStdString();
    shot(app, QStringLiteral("coworker-mid-stream"));
    const std::optional<CoworkerTurn> turn = lastTurn(app, [](const CoworkerTurn& t) { return t.done; });
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    ASSERT_EQ(turn->sources.size(), 6);
    // Six sources on five sites: four chips, "+1", then Copy.
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            return s.contains(QStringLiteral("actions [bbc.co.uk,python.org,wikipedia.org,economicshelp.org,+1,Copy]"));
        },
        &state))
        << state.toStdString();
    // The answer's code stands as a block of its own between its paragraphs.
    EXPECT_TRUE(state.contains(QStringLiteral("blocks [paragraph,code,paragraph]"))) << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-finished"));
    app.stop();
}

TEST_F(CoworkerPanelEndToEnd, AFailedTurnShowsItsErrorAndTryAgain)
{
    start(QStringLiteral("error"));
    app.append(QStringLiteral("do ask summarise my notes"));
    const std::optional<CoworkerTurn> turn = lastTurn(app, [](const CoworkerTurn& t) { return t.done && t.error; });
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    QString state;
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.contains(QStringLiteral("actions [Try again]")); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("wait 0.3"));
    const QImage image = shot(app, QStringLiteral("coworker-error"));
    // Somewhere on the panel the error's red is drawn.
    int red = 0;
    const QRect frame = frameOf(state);
    for (int y = frame.top(); y < frame.bottom(); y += 2)
        for (int x = frame.left(); x < frame.right(); x += 2) {
            const QColor c = image.pixelColor(x * image.width() / 1440, y * image.height() / 900);
            if (c.red() > 180 && c.green() < 110 && c.blue() < 110) ++red;
        }
    EXPECT_GT(red, 10);
    app.stop();
}

TEST_F(CoworkerPanelEndToEnd, ATurnThatChangedAPageOffersUndo)
{
    start(QStringLiteral("script"));
    const QString work = app.ask(QStringLiteral("lib folder top Work"), QStringLiteral("TestDriver lib folder: "));
    const QString plans =
        app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Plans"), QStringLiteral("TestDriver lib page: "));
    const QJsonArray steps{
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", plans}, {"text", "Call the bank."}, {"mode", "append"}}}},
        // An answer of more than one line keeps the panel open; a short one
        // would go to a toast and close it.
        QJsonObject{{"answer", "Added a line to Plans.\n\nIt asks you to call the bank."}},
    };
    QFile file(scratch.filePath(QStringLiteral("script.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(steps).toJson());
    file.close();
    app.append(QStringLiteral("do ask plan my week"));
    ASSERT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.done; }));
    QString state;
    // The row rises in while the panel's height springs open to take it.
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            // Clicked only once the spring rests: a place read mid-rise is
            // somewhere else by the time the click lands.
            const std::optional<QPoint> undo = placeOf(s, QStringLiteral("Undo"));
            return s.contains(QStringLiteral("actions [Undo,Copy]")) && undo && frameOf(s).contains(*undo) &&
                   isStill(s);
        },
        &state))
        << state.toStdString();
    ASSERT_TRUE(storedPage(app, plans).value_or(QString()).contains(QStringLiteral("Call the bank.")));

    // A click on Undo takes the line back out, and the button turns into a
    // disabled "Undone".
    const std::optional<QPoint> undo = placeOf(state, QStringLiteral("Undo"));
    ASSERT_TRUE(undo) << state.toStdString();
    clickAt(app, *undo);
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            return s.contains(QStringLiteral("actions [Undone,Copy]")) &&
                   QRegularExpression(QStringLiteral("Undone@\\d+,\\d+ dimmed")).match(s).hasMatch();
        },
        &state))
        << state.toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        const std::optional<QString> doc = storedPage(app, plans);
        return doc && !doc->contains(QStringLiteral("Call the bank."));
    }));
    EXPECT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.undone; }));
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-undone"));
    app.stop();
}

TEST_F(CoworkerPanelEndToEnd, TheMemoryPanelTakesThePanelsPlaceAndGivesItBack)
{
    start(QStringLiteral("replay"));
    app.append(QStringLiteral("mem open"));
    QString state;
    // The memory shows inside the coworker's own glass, as wide as it.
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.startsWith(QStringLiteral("body memory")); }, &state))
        << state.toStdString() << app.output().right(3000).toStdString();
    EXPECT_EQ(frameOf(state).width(), 726);
    EXPECT_EQ(frameOf(state).x(), (1440 - 726) / 2);
    EXPECT_TRUE(state.contains(QStringLiteral("keys elsewhere"))) << "the field gives up the keys";
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-memory"));

    // Closed, the bar comes back and its field takes the keys again.
    app.append(QStringLiteral("mem close"));
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            return s.startsWith(QStringLiteral("body none")) && s.contains(QStringLiteral("keys field"));
        },
        &state))
        << state.toStdString();
    // Back to the bar alone, its height sprung to it.
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return std::abs(frameOf(s).height() - 64) <= 1; }, &state))
        << state.toStdString();
    app.stop();
}

namespace {

const QString tableQuestion = QStringLiteral("Find me past paper questions on elasticity");
const QString longQuestion = QStringLiteral("Explain how to answer 2b step by step");

// The id of the conversation the panel holds.
QString heldConversation(test::AppProcess& app)
{
    const auto m = QRegularExpression(QStringLiteral("; conversation ([0-9A-F-]+);")).match(panel(app));
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(no panel)");
}

// The id of the stored conversation that begins with the question.
QString storedConversation(const test::AppProcess& app, const QString& question)
{
    SQLite db(app.databasePath());
    for (const auto& [id, turns] : db.query<std::pair<QString, QString>>(
             QStringLiteral("SELECT id, turns FROM coworker_threads"), {},
             [](SQLite::Statement& s) { return std::pair(s.string(0), s.string(1)); })) {
        const auto list = CoworkerRecords::turns(turns.toUtf8());
        if (list && !list->isEmpty() && list->first().question == question) return id;
    }
    return QString();
}

} // namespace

// A conversation picked from the list holds through a close and a reopen
// within two minutes of the close, not of the pick; after that, or over
// another item, the usual rules choose again. The coworker's clock is moved
// on by the driver in place of waiting.
TEST_F(CoworkerPanelEndToEnd, AConversationPickedByHandHoldsForTwoMinutesFromTheClose)
{
    start(QStringLiteral("replay"));
    const QString page = app.ask(QStringLiteral("lib page top Diary"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("cw fake table"));
    ASSERT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.done && t.question == tableQuestion; }));
    app.append(QStringLiteral("do new-conversation"));
    app.append(QStringLiteral("cw fake long"));
    ASSERT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.done && t.question == longQuestion; }))
        << app.output().right(2000).toStdString();
    app.append(QStringLiteral("do close-coworker"));
    const QString table = storedConversation(app, tableQuestion);
    const QString newest = storedConversation(app, longQuestion);
    ASSERT_FALSE(table.isEmpty());
    ASSERT_FALSE(newest.isEmpty());

    // Else than the one picked, the usual rules give a fresh conversation:
    // the newest, 2 minutes old by then and ending on a full stop, is not
    // taken up either.
    const struct {
        const char* name;
        QStringList beforeClose, afterClose;
        bool held;
    } cases[] = {
        {"reopened at once", {}, {}, true},
        {"100 s open, then 100 s closed", {QStringLiteral("do coworker-later 100")},
         {QStringLiteral("do coworker-later 100")}, true},
        {"121 s closed", {}, {QStringLiteral("do coworker-later 121")}, false},
        {"over another item", {}, {QStringLiteral("openid ") + page, QStringLiteral("wait 1")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.append(QStringLiteral("do coworker"));
        // The list's rows: the long conversation, then the table one.
        app.append(QStringLiteral("do pick 1"));
        ASSERT_TRUE(test::waitUntil([&] { return heldConversation(app) == table; })) << heldConversation(app).toStdString();
        for (const QString& line : c.beforeClose) app.append(line);
        app.append(QStringLiteral("do close-coworker"));
        for (const QString& line : c.afterClose) app.append(line);
        app.append(QStringLiteral("do coworker"));
        const QString shown = heldConversation(app);
        if (c.held) {
            EXPECT_EQ(shown, table);
        } else {
            EXPECT_NE(shown, table);
            EXPECT_NE(shown, newest);
            EXPECT_NE(shown, QStringLiteral("(no panel)"));
        }
        app.append(QStringLiteral("do close-coworker"));
    }
    app.stop();
}

// The conversations of an earlier run are read a moment after start-up,
// without the panel, their turns decoded away from the main thread; the
// panel opened afterwards lists them, newest first, without reading again.
TEST(CoworkerHistoryEndToEnd, TheEarlierConversationsAreReadInTheBackgroundAfterStartUp)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    // The first run makes the library and its tables.
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: read ")); }, 60s))
        << app.output().right(3000).toStdString();
    app.stop();
    {
        SQLite db(app.databasePath());
        test::storeEarlierConversations(db);
    }
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    const QString read = QStringLiteral("coworker: read 4 conversations in the background, decoded off the main thread");
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(read); }, 60s))
        << app.output().right(3000).toStdString();

    app.append(QStringLiteral("do coworker"));
    app.append(QStringLiteral("do history"));
    QString state;
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return s.startsWith(QStringLiteral("body history")); }, &state))
        << state.toStdString();
    // The one with no time counts as active now; the one whose turns do not
    // read is not listed.
    const qsizetype undated = state.indexOf(QStringLiteral("row [Undated]"));
    const qsizetype halfWay = state.indexOf(QStringLiteral("row [Half way]"));
    const qsizetype yesterday = state.indexOf(QStringLiteral("row [Yesterday]"));
    EXPECT_TRUE(undated >= 0 && undated < halfWay && halfWay < yesterday) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("row [Broken]"))) << state.toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("conversations at once"))) << "the panel found them read";
    app.stop();
}

// Opening the panel puts away a menu and a tooltip that were up, so that
// neither floats over it.
TEST_F(CoworkerPanelEndToEnd, OpeningThePanelPutsAwayAnOpenMenuAndATooltip)
{
    start(QStringLiteral("replay"));
    const QString page = app.ask(QStringLiteral("lib page top Diary"), QStringLiteral("TestDriver lib page: "));
    const auto menu = [&] { return app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame ")); };
    const auto tip = [&] { return app.ask(QStringLiteral("tooltip"), QStringLiteral("TestDriver tooltip: ")); };

    ASSERT_TRUE(test::waitUntil([&] {
        app.append(QStringLiteral("card-menu ") + page);
        return !menu().startsWith(u"none ");
    })) << menu().toStdString();
    app.append(QStringLiteral("do coworker"));
    EXPECT_TRUE(test::waitUntil([&] { return menu().startsWith(u"none "); })) << menu().toStdString();
    app.append(QStringLiteral("do close-coworker"));

    // The pointer rests on the dock's upload button until its tip shows.
    const QRectF upload =
        test::rectIn(app.ask(QStringLiteral("chrome-frame upload"), QStringLiteral("TestDriver chrome-frame: ")));
    ASSERT_FALSE(upload.isEmpty());
    app.append(QStringLiteral("move %1 %2").arg(upload.center().x()).arg(upload.center().y()));
    ASSERT_TRUE(test::waitUntil([&] { return tip() == u"Upload"; })) << tip().toStdString();
    app.append(QStringLiteral("do coworker"));
    EXPECT_TRUE(test::waitUntil([&] { return tip() == u"none"; })) << tip().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return panel(app).startsWith(u"body "); }));
    app.stop();
}

// Both Ctrl keys twice quickly: the panel comes back while its close still
// plays, and the keyboard goes to its field as at any opening.
TEST(CoworkerPanelReopenEndToEnd, ReopenedWhileItClosesTheFieldTakesTheKeys)
{
    test::AppProcess app;
    // Slowed so that the close is surely still playing at the reopen.
    app.setEnvironment(QStringLiteral("CORBELIA_SLOWMO"), QStringLiteral("20"));
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    // The keyboard starts in a page, where each close gives it back.
    typeInNewPage(app, QStringLiteral("Diary"), QStringLiteral("Dear diary"));
    app.append(QStringLiteral("doublecmd"));
    QString state;
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return s.contains(QStringLiteral("keys field")); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("doublecmd"));
    app.append(QStringLiteral("doublecmd"));
    ASSERT_TRUE(test::waitUntil([&] {
        return app.output().contains(QStringLiteral("coworker: panel closed")) &&
               app.output().count(QStringLiteral("coworker: panel open")) == 2;
    }))
        << app.output().right(2000).toStdString();
    EXPECT_TRUE(waitForPanel(app, [](const QString& s) { return s.contains(QStringLiteral("keys field")); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("type hello"));
    EXPECT_TRUE(waitForPanel(app, [](const QString& s) { return s.contains(QStringLiteral("; draft hello")); }, &state))
        << state.toStdString();
    app.stop();
}

// Summoned on an empty line of a page, the field offers to write there; the
// page goes along as a chip, and once it is left out the last conversation
// can be taken up again.
TEST_F(CoworkerPanelEndToEnd, AtAPagesCaretItOffersToWriteHereAndOnceThePageIsLeftOutToContinue)
{
    start(QStringLiteral("replay"));
    app.append(QStringLiteral("cw fake table"));
    ASSERT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.done; }));
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return s == u"none"; }));

    typeInNewPage(app, QStringLiteral("Diary"), QStringLiteral("Dear diary"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("doublecmd"));
    QString state;
    // The bar alone, at rest: its height is that of one line.
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            // Its chip's cross is clicked from this reading: only once at rest.
            return s.contains(QStringLiteral("prompt Write here…")) && s.contains(QStringLiteral(" 726x64;")) &&
                   isStill(s);
        },
        &state))
        << state.toStdString() << app.output().right(3000).toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("body none"))) << "no recent list under a caret: " << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("chips 1 [Diary@"))) << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("Continue"))) << "the page goes along: " << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-write-here"));

    // Its cross leaves the page out; with nothing else going along, the
    // pill offers the conversation of a moment ago.
    const std::optional<QPoint> cross = placeOf(state, QStringLiteral("Diary"));
    ASSERT_TRUE(cross) << state.toStdString();
    clickAt(app, *cross);
    const QString pill = QStringLiteral("Continue Find me past paper questions on elasticity");
    ASSERT_TRUE(waitForPanel(
        app, [&](const QString& s) { return s.contains(QStringLiteral("chips 0")) && s.contains(pill + u'@'); },
        &state))
        << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("prompt Write here…"))) << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-continue"));

    // A typed letter hides it; an empty field shows it again.
    app.append(QStringLiteral("type x"));
    ASSERT_TRUE(waitForPanel(
        app, [&](const QString& s) { return s.endsWith(QStringLiteral("draft x")) && !s.contains(pill); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("key 51"));
    ASSERT_TRUE(waitForPanel(app, [&](const QString& s) { return s.contains(pill + u'@') && isStill(s); }, &state))
        << state.toStdString();

    // A click takes that conversation up again.
    const std::optional<QPoint> at = placeOf(state, pill);
    ASSERT_TRUE(at) << state.toStdString();
    clickAt(app, *at);
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            return s.contains(QStringLiteral("body thread")) &&
                   s.contains(QStringLiteral("turn [Find me past paper questions on elasticity]"));
        },
        &state))
        << state.toStdString();
    EXPECT_FALSE(state.contains(QStringLiteral("Continue"))) << state.toStdString();
    app.stop();
}

// Items chosen on the canvas go as one group chip; a PDF read at its
// twelfth page goes as a chip that names the page.
TEST_F(CoworkerPanelEndToEnd, ChosenItemsGoAsOneGroupChipAndAPdfAsAChipWithItsPage)
{
    test::MiniPDF pdf;
    for (int i = 1; i <= 12; ++i) pdf.pages.push_back({.lines = {QStringLiteral("Page %1 of the paper").arg(i)}});
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("Twelve.pdf"), pdf.bytes()));
    start(QStringLiteral("replay"));

    QStringList ids;
    for (const char* title : {"Alpha", "Beta", "Gamma", "Delta"})
        ids << app.ask(QStringLiteral("lib page top ") + QString::fromUtf8(title),
                       QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("cw select ") + ids.join(u' '));
    app.append(QStringLiteral("wait 0.5"));
    app.append(QStringLiteral("doublecmd"));
    QString state;
    ASSERT_TRUE(waitForPanel(
        app,
        [](const QString& s) {
            // The panel rises as it opens: the chip's cross, clicked from
            // this reading, is read once it rests.
            return s.contains(QStringLiteral("chips 1 [4 items@")) && isStill(s);
        },
        &state))
        << state.toStdString() << app.output().right(3000).toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-group-chip"));
    const std::optional<QPoint> cross = placeOf(state, QStringLiteral("4 items"));
    ASSERT_TRUE(cross);
    clickAt(app, *cross);
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return s.contains(QStringLiteral("chips 0 []")); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(waitForPanel(app, [](const QString& s) { return s == u"none"; }));

    ASSERT_TRUE(test::openFullWindow(app, QStringLiteral("Twelve.pdf")));
    app.append(QStringLiteral("wait 1"));
    // Eleven pages on.
    for (int i = 0; i < 11; ++i) app.append(QStringLiteral("key 124"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            app.append(QStringLiteral("viewer page"));
            const std::optional<QString> page =
                app.waitForReply(QStringLiteral("^TestDriver viewer page: "), std::chrono::seconds(2));
            return page && page->endsWith(QStringLiteral(": 12"));
        },
        60s))
        << app.output().right(3000).toStdString();
    app.append(QStringLiteral("doublecmd"));
    ASSERT_TRUE(waitForPanel(
        app, [](const QString& s) { return s.contains(QStringLiteral("chips 1 [Twelve.pdf p. 12@")); }, &state))
        << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-pdf-page-chip"));
    app.stop();
}
