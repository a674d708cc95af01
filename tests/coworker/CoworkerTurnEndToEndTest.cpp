#include "FakeClaude.h"
#include "coworker/CoworkerThread.h"
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "support/ToolServerSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

template <typename T>
std::vector<T> rows(const test::AppProcess& app, const QString& sql, const SQLite::Values& args,
                    std::function<T(SQLite::Statement&)> read)
{
    SQLite db(app.databasePath());
    return db.query<T>(sql, args, read);
}

// The last stored turn, once it is done.
std::optional<CoworkerTurn> lastTurn(const test::AppProcess& app, std::function<bool(const CoworkerTurn&)> also = {})
{
    std::optional<CoworkerTurn> found;
    test::waitUntil(
        [&] {
            try {
                for (const QString& turns : rows<QString>(app, QStringLiteral("SELECT turns FROM coworker_threads ORDER BY last_at DESC"), {},
                                                          [](SQLite::Statement& s) { return s.string(0); })) {
                    const std::optional<QList<CoworkerTurn>> list = CoworkerRecords::turns(turns.toUtf8());
                    if (list && !list->isEmpty() && list->last().done && (!also || also(list->last()))) found = list->last();
                    break;
                }
            } catch (const SQLite::Failure&) {
            }
            return found.has_value();
        },
        std::chrono::seconds(40));
    return found;
}

QString pageDoc(const test::AppProcess& app, const QString& id)
{
    const auto docs = rows<QString>(app, QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                    [](SQLite::Statement& s) { return s.string(0); });
    return docs.empty() ? QString() : docs.front();
}

std::optional<QString> parentOf(const test::AppProcess& app, const QString& id)
{
    const auto parents = rows<std::optional<QString>>(app, QStringLiteral("SELECT parent_id FROM nodes WHERE id = ?"), {id},
                                                      [](SQLite::Statement& s) { return s.text(0); });
    return parents.empty() ? std::nullopt : parents.front();
}

int fanCount(const test::AppProcess& app)
{
    return int(rows<int>(app, QStringLiteral("SELECT count(*) FROM fans"), {}, [](SQLite::Statement& s) { return int(s.int_(0)); })
                   .front());
}

std::optional<QString> columnOf(const test::AppProcess& app, const QString& column, const QString& id)
{
    const auto values = rows<QString>(app, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM nodes WHERE id = ?"),
                                      {id}, [](SQLite::Statement& s) { return s.string(0); });
    return values.empty() ? std::nullopt : std::optional<QString>(values.front());
}

bool isTrashed(const test::AppProcess& app, const QString& id)
{
    const auto values = rows<bool>(app, QStringLiteral("SELECT deleted_at IS NOT NULL FROM nodes WHERE id = ?"), {id},
                                   [](SQLite::Statement& s) { return s.int_(0) != 0; });
    return !values.empty() && values.front();
}

// The panel's own line, its ask field's text among it.
QString panelState(test::AppProcess& app)
{
    return app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "));
}

// What the page's open views show now, as the driver describes them.
QString pageView(test::AppProcess& app, const QString& page)
{
    return app.ask(QStringLiteral("pageviews ") + page, QStringLiteral("TestDriver pageviews ") + page);
}

void shot(test::AppProcess& app, const QString& name)
{
    ASSERT_FALSE(test::keepShot(app, name).isNull()) << name.toStdString();
}

// Every toast the window has shown so far, as the driver logs it:
// "title | icon I | action A".
QStringList toastsShown(const test::AppProcess& app)
{
    static const QString mark = QStringLiteral("TestDriver toast shown: ");
    QStringList shown;
    for (const QString& line : app.output().split(u'\n'))
        if (const qsizetype at = line.indexOf(mark); at >= 0) shown << line.mid(at + mark.size());
    return shown;
}

// The application with the fake Claude Code tool replaying a script of tool
// calls through this program's own tool server.
class CoworkerTurnEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::installFakeClaude(app, test::fakeClaude()));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("script"));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_SCRIPT"), scratch.filePath(QStringLiteral("script.json")));
        // Names come at once, unless a test takes the gate away first.
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_NAMING_GATE"), namingGate());
        ASSERT_TRUE(test::writeFile(namingGate(), "open"));
        ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
        work = app.ask(QStringLiteral("lib folder top Work"), QStringLiteral("TestDriver lib folder: "));
        plans = app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Plans"), QStringLiteral("TestDriver lib page: "));
        a = app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Alpha"), QStringLiteral("TestDriver lib page: "));
        b = app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Beta"), QStringLiteral("TestDriver lib page: "));
        c = app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Gamma"), QStringLiteral("TestDriver lib page: "));
        app.append(QStringLiteral("openid ") + plans);
        app.append(QStringLiteral("wait 1"));
        before = pageDoc(app, plans);
    }

    // One turn that writes the open page, moves a card and stacks two.
    void script()
    {
        const QJsonArray steps{
            QJsonObject{{"call", "write_page"},
                        {"arguments", QJsonObject{{"id", plans}, {"text", "## Monday\n\nCall the bank."}, {"mode", "append"}}}},
            QJsonObject{{"pause", 1500}},
            QJsonObject{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}, {"toFolderId", QJsonValue::Null}}}},
            QJsonObject{{"call", "make_fan"}, {"arguments", QJsonObject{{"ids", QJsonArray{b, c}}, {"title", "Stack"}}}},
            QJsonObject{{"answer", "Planned Monday, moved Alpha up and stacked the rest."}},
        };
        QFile file(scratch.filePath(QStringLiteral("script.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(steps).toJson());
    }

    QString namingGate() const { return scratch.filePath(QStringLiteral("naming-gate")); }

    QTemporaryDir scratch;
    test::AppProcess app;
    QString work, plans, a, b, c, before;
};

} // namespace

TEST_F(CoworkerTurnEndToEnd, ATurnWritesTheOpenPageMovesAndStacksAndUndoPutsEverythingBack)
{
    script();
    shot(app, QStringLiteral("coworker-turn-before"));
    app.append(QStringLiteral("do ask plan my week"));
    // While the turn runs, the page open in the editor already shows its words.
    ASSERT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Call the bank.")); },
                                std::chrono::seconds(30)))
        << app.output().right(3000).toStdString();
    shot(app, QStringLiteral("coworker-turn-streaming"));

    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    EXPECT_EQ(turn->error, std::nullopt);
    EXPECT_TRUE(turn->answer.startsWith(QStringLiteral("Planned Monday, moved Alpha up and stacked the rest.\n\n\u2063")))
        << turn->answer.toStdString();
    EXPECT_TRUE(turn->answer.contains(QStringLiteral("[Plans](node:") + plans + u')')) << turn->answer.toStdString();
    EXPECT_EQ(parentOf(app, a), std::nullopt);
    EXPECT_EQ(fanCount(app), 1);
    // The page was written by the editor, not by the tool server, and the
    // log holds both processes' records.
    ASSERT_TRUE(turn->undoLog);
    const QByteArray log = test::readFile(*turn->undoLog);
    for (const char* op : {"\"op\":\"page\"", "\"op\":\"move\"", "\"op\":\"fan\""})
        EXPECT_TRUE(log.contains(op)) << op << log.constData();
    EXPECT_EQ(QFileInfo(*turn->undoLog).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The answer with its footer and its row of actions, at rest.
    QString state;
    ASSERT_TRUE(test::waitUntil([&] { return (state = panelState(app)).contains(QStringLiteral("; still; ")); }))
        << state.toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("actions [Undo,Copy]"))) << state.toStdString();
    shot(app, QStringLiteral("coworker-turn-after"));
    // On the canvas of Work: Beta and Gamma in one fan, Alpha gone up from it.
    app.append(QStringLiteral("do close-coworker"));
    ASSERT_TRUE(test::waitUntil([&] { return panelState(app) == u"none"; }));
    app.append(QStringLiteral("openid ") + work);
    ASSERT_TRUE(test::waitUntil([&] { return pageView(app, plans).contains(QStringLiteral(": 0 ")); }))
        << pageView(app, plans).toStdString();
    app.append(QStringLiteral("wait 0.5"));
    shot(app, QStringLiteral("coworker-turn-canvas"));
    app.append(QStringLiteral("openid ") + plans);

    app.append(QStringLiteral("do undo-turn"));
    EXPECT_TRUE(test::waitUntil([&] { return !pageDoc(app, plans).contains(QStringLiteral("Call the bank.")); }))
        << pageDoc(app, plans).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return parentOf(app, a) == work && fanCount(app) == 0; }));
    const std::optional<CoworkerTurn> undone = lastTurn(app, [](const CoworkerTurn& t) { return t.undone; });
    EXPECT_TRUE(undone) << "the turn is marked undone";
    app.append(QStringLiteral("wait 1"));
    shot(app, QStringLiteral("coworker-turn-undone"));
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, APageEditedByHandSinceIsLeftAloneAndTheUndoSaysSo)
{
    script();
    app.append(QStringLiteral("do ask plan my week"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(3000).toStdString();
    // The person types into the page after the coworker wrote it.
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type Mine."));
    app.append(QStringLiteral("wait 1.5"));
    ASSERT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Mine.")); }))
        << pageDoc(app, plans).toStdString();

    app.append(QStringLiteral("do undo-turn"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^coworker: undo: ")) ||
                test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: undo: ")); }));
    EXPECT_TRUE(app.output().contains(QStringLiteral("coworker: undo: “Plans” was changed since, so it was left as it is")))
        << app.output().right(2000).toStdString();
    EXPECT_TRUE(pageDoc(app, plans).contains(QStringLiteral("Mine.")));
    EXPECT_TRUE(pageDoc(app, plans).contains(QStringLiteral("Call the bank.")));
    // The rest of the turn was taken back.
    EXPECT_TRUE(test::waitUntil([&] { return parentOf(app, a) == work && fanCount(app) == 0; }));
    app.stop();
}

namespace {

// The fake tool's script of calls.
void writeScript(const QTemporaryDir& scratch, const QJsonArray& steps)
{
    ASSERT_TRUE(test::writeFile(scratch.filePath(QStringLiteral("script.json")), QJsonDocument(steps).toJson()));
}

// One write_page call whose input streams a line at a time, its last piece
// held until the test opens the gate.
void draftScript(const QTemporaryDir& scratch, const QString& page, const QString& mode)
{
    const QJsonArray steps{
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", page}, {"mode", mode}, {"text", "## Monday\n\nCall the bank.\n\nPay rent."}}},
                    {"stream", 150},
                    {"gate", scratch.filePath(QStringLiteral("gate"))}},
        QJsonObject{{"answer", "Planned Monday."}},
    };
    writeScript(scratch, steps);
}

} // namespace

TEST_F(CoworkerTurnEndToEnd, AnUndoThatTakesNothingBackAndFindsAChangeKeepsTheTurnUndoable)
{
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", plans}, {"text", "## Monday\n\nCall the bank."}, {"mode", "append"}}}},
        QJsonObject{{"call", "trash"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}}}},
        QJsonObject{{"answer", "Planned Monday and trashed Alpha."}},
    });
    app.append(QStringLiteral("do ask plan my week"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(3000).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return isTrashed(app, a); }));
    // The person types into the page, then puts Alpha back from the Trash:
    // the undo's putting back finds nothing left to do.
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type Mine."));
    app.append(QStringLiteral("wait 1.5"));
    ASSERT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Mine.")); }));
    app.append(QStringLiteral("do trash-screen"));
    app.append(QStringLiteral("do trash-pick Alpha"));
    app.append(QStringLiteral("key 36"));
    ASSERT_TRUE(test::waitUntil([&] { return !isTrashed(app, a); })) << app.output().right(2000).toStdString();

    app.append(QStringLiteral("do undo-turn"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: undo: ")); }))
        << app.output().right(2000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("coworker: undo: “Plans” was changed since, so it was left as it is")));
    // Nothing was taken back, so the turn is still there to undo.
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn);
    EXPECT_FALSE(turn->undone);
    EXPECT_FALSE(isTrashed(app, a));
    EXPECT_TRUE(pageDoc(app, plans).contains(QStringLiteral("Mine.")));
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, ACardMovedTwiceGoesBackLastMoveFirst)
{
    const QString archive = app.ask(QStringLiteral("lib folder top Archive"), QStringLiteral("TestDriver lib folder: "));
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}, {"toFolderId", QJsonValue::Null}}}},
        QJsonObject{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}, {"toFolderId", archive}}}},
        QJsonObject{{"answer", "Moved Alpha twice."}},
    });
    app.append(QStringLiteral("do ask tidy alpha"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(3000).toStdString();
    ASSERT_EQ(parentOf(app, a), archive);

    // Taken back first to last, the first move would find Alpha moved since
    // and leave it in the archive's place.
    app.append(QStringLiteral("do undo-turn"));
    EXPECT_TRUE(test::waitUntil([&] { return parentOf(app, a) == work; })) << parentOf(app, a).value_or("top").toStdString();
    EXPECT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.undone; }));
    EXPECT_FALSE(app.output().contains(QStringLiteral("coworker: undo: "))) << app.output().right(2000).toStdString();
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, CardsAtTheTopLevelAreRefusedAFanAndTheWindowMakesNone)
{
    const QString loose = app.ask(QStringLiteral("lib page top Loose"), QStringLiteral("TestDriver lib page: "));
    const QString notes = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    const QString gone =
        app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Gone"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("lib trash ") + gone);
    // Each call the tool server refuses; the fake tool fails the turn unless
    // it does, and the window must then make no fan of it nor say it failed.
    const struct {
        QJsonArray ids;
        QString refused;
    } calls[] = {
        {{loose, notes},
         "Those cards are at the top level of the space; a fan's cards share one folder (move them into one first)."},
        {{loose, b}, "Those cards are in different folders; a fan's cards share one folder (move them first)."},
        {{b, b}, "A fan needs at least two cards."},
        {{b, c, gone}, "page “Gone” is in the Trash: restore it first (find_in_trash has its id)."},
    };
    QJsonArray steps;
    for (const auto& call : calls)
        steps.append(QJsonObject{
            {"call", "make_fan"}, {"arguments", QJsonObject{{"ids", call.ids}}}, {"refused", call.refused}});
    steps.append(QJsonObject{{"call", "make_fan"}, {"arguments", QJsonObject{{"ids", QJsonArray{b, c}}}}});
    steps.append(QJsonObject{{"answer", "Stacked Beta and Gamma."}});
    writeScript(scratch, steps);
    app.append(QStringLiteral("do ask stack them"));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    EXPECT_EQ(turn->error, std::nullopt) << app.output().right(3000).toStdString();
    EXPECT_EQ(fanCount(app), 1);
    ASSERT_TRUE(turn->undoLog);
    const QByteArray log = test::readFile(*turn->undoLog);
    EXPECT_EQ(log.count("\"op\":\"fan\""), 1) << log.constData();
    EXPECT_FALSE(log.contains(loose.toUtf8())) << log.constData();
    EXPECT_FALSE(log.contains(gone.toUtf8())) << log.constData();
    for (const QString& toast : toastsShown(app))
        EXPECT_FALSE(toast.contains(QStringLiteral("couldn’t be stacked"))) << toast.toStdString();
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, ARenameColourOrMoveRecordWithoutWhereItLeftTheItemIsNotApplied)
{
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "rename"}, {"arguments", QJsonObject{{"id", b}, {"title", "Beta two"}}}},
        QJsonObject{{"call", "set_color"}, {"arguments", QJsonObject{{"ids", QJsonArray{work}}, {"color", "red"}}}},
        QJsonObject{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}, {"toFolderId", QJsonValue::Null}}}},
        QJsonObject{{"answer", "Renamed, coloured and moved."}},
    });
    app.append(QStringLiteral("do ask tidy up"));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn && turn->undoLog) << app.output().right(3000).toStdString();
    ASSERT_EQ(columnOf(app, QStringLiteral("title"), b), QStringLiteral("Beta two"));
    ASSERT_EQ(columnOf(app, QStringLiteral("color"), work), QStringLiteral("red"));
    ASSERT_EQ(parentOf(app, a), std::nullopt);

    // The log as an older writer left it: no after-keys.
    QByteArray stripped;
    for (const QByteArray& line : test::readFile(*turn->undoLog).split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        QJsonObject record = QJsonDocument::fromJson(line).object();
        record.remove(QStringLiteral("after"));
        QJsonArray items;
        for (const QJsonValue& value : record.value(QStringLiteral("items")).toArray()) {
            QJsonObject item = value.toObject();
            item.remove(QStringLiteral("after"));
            item.remove(QStringLiteral("afterParent"));
            item.remove(QStringLiteral("afterX"));
            item.remove(QStringLiteral("afterY"));
            items.append(item);
        }
        if (record.contains(QStringLiteral("items"))) record.insert(QStringLiteral("items"), items);
        stripped += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    }
    ASSERT_FALSE(stripped.contains("\"after"));
    ASSERT_TRUE(test::writeFile(*turn->undoLog, stripped));

    app.append(QStringLiteral("do undo-turn"));
    EXPECT_TRUE(lastTurn(app, [](const CoworkerTurn& t) { return t.undone; }));
    app.append(QStringLiteral("wait 0.5"));
    EXPECT_EQ(columnOf(app, QStringLiteral("title"), b), QStringLiteral("Beta two"));
    EXPECT_EQ(columnOf(app, QStringLiteral("color"), work), QStringLiteral("red"));
    EXPECT_EQ(parentOf(app, a), std::nullopt);
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, TheLinesOfAWriteShowInTheOpenPageAsTheyStreamAndTheWholeWriteLandsAfter)
{
    draftScript(scratch, plans, QStringLiteral("append"));
    app.append(QStringLiteral("do ask plan monday"));
    // The whole lines written so far are on the page, which takes no typing
    // meanwhile; the line still being written is not.
    QString shown;
    ASSERT_TRUE(test::waitUntil([&] { return (shown = pageView(app, plans)).contains(QStringLiteral("Call the bank.")); },
                                std::chrono::seconds(30)))
        << shown.toStdString() << app.output().right(3000).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\"Monday | Call the bank.")) ) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Pay rent."))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("locked true]"))) << shown.toStdString();
    shot(app, QStringLiteral("coworker-draft-streaming"));

    test::writeFile(scratch.filePath(QStringLiteral("gate")), "open");
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Pay rent.")); }))
        << pageDoc(app, plans).toStdString();
    shown = pageView(app, plans);
    EXPECT_TRUE(shown.contains(QStringLiteral("\"Monday | Call the bank. | Pay rent.")) ) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("locked false]"))) << shown.toStdString();
    // Drawn once, written once: the lines are not doubled.
    EXPECT_EQ(pageDoc(app, plans).count(QStringLiteral("Call the bank.")), 1) << pageDoc(app, plans).toStdString();
    shot(app, QStringLiteral("coworker-draft-written"));

    // The undo of the turn goes back to the page from before the draft.
    app.append(QStringLiteral("do undo-turn"));
    EXPECT_TRUE(test::waitUntil([&] { return !pageDoc(app, plans).contains(QStringLiteral("Monday")); }))
        << pageDoc(app, plans).toStdString();
    EXPECT_FALSE(pageView(app, plans).contains(QStringLiteral("Monday")));
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, ARequestStoppedWhileItsDraftShowsGivesThePageBackAsItWas)
{
    draftScript(scratch, plans, QStringLiteral("replace"));
    app.append(QStringLiteral("do ask plan monday"));
    ASSERT_TRUE(test::waitUntil([&] { return pageView(app, plans).contains(QStringLiteral("Call the bank.")); },
                                std::chrono::seconds(30)))
        << app.output().right(3000).toStdString();
    // Escape in the panel stops the request; the call never completes.
    app.append(QStringLiteral("key 53"));
    QString shown;
    EXPECT_TRUE(test::waitUntil([&] {
        shown = pageView(app, plans);
        return !shown.contains(QStringLiteral("Monday")) && shown.endsWith(QStringLiteral("locked false]"));
    })) << shown.toStdString();
    app.append(QStringLiteral("wait 1"));
    EXPECT_FALSE(pageDoc(app, plans).contains(QStringLiteral("Monday"))) << pageDoc(app, plans).toStdString();
    // The stopped turn says so, and its question is back in the field to send again.
    const std::optional<CoworkerTurn> stopped = lastTurn(app);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->error, QStringLiteral("Stopped."));
    QString state;
    EXPECT_TRUE(test::waitUntil([&] { return (state = panelState(app)).contains(QStringLiteral("; draft plan monday")); }))
        << state.toStdString();
    app.stop();
}

namespace {

// Holds the window's next write, before it takes the database's lock, until
// `other` has stored `line` at the end of the page: whatever the window read
// of the page before it, it read before that line was there. False, with
// what was seen, when it did not go so.
::testing::AssertionResult storeWhileTheWindowsWriteWaits(test::AppProcess& app, test::ToolServerSession& other,
                                                          const QString& page, const QString& line,
                                                          const std::function<void()>& write)
{
    const qsizetype from = app.output().size();
    app.append(QStringLiteral("hold-next-write ") + page);
    if (!test::waitUntil([&] { return app.output().mid(from).contains(QStringLiteral("TestDriver hold-next-write: armed")); }))
        return ::testing::AssertionFailure() << "not armed";
    write();
    if (!test::waitUntil([&] { return app.output().mid(from).contains(QStringLiteral("TestDriver hold-next-write: holding")); },
                         std::chrono::seconds(30)))
        return ::testing::AssertionFailure() << "the window wrote nothing " << app.output().right(3000).toStdString();
    const QString answer =
        other.call(QStringLiteral("write_page"), QJsonObject{{"id", page}, {"mode", "append"}, {"text", line}});
    if (answer != QStringLiteral("Added to “Plans”."))
        return ::testing::AssertionFailure() << "the other server said " << answer.toStdString();
    if (!test::waitUntil([&] {
            return app.output().mid(from).contains(QStringLiteral("TestDriver hold-next-write: let go, written"));
        }))
        return ::testing::AssertionFailure() << "the window's write was not let go";
    return ::testing::AssertionSuccess();
}

// Whether the stored page comes to hold all of `texts` and none of `gone`.
::testing::AssertionResult pageComesToHold(const test::AppProcess& app, const QString& page, const QStringList& texts,
                                           const QStringList& gone = {})
{
    QString doc;
    const bool held = test::waitUntil([&] {
        doc = pageDoc(app, page);
        return std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return doc.contains(t); }) &&
               std::none_of(gone.begin(), gone.end(), [&](const QString& t) { return doc.contains(t); });
    }, std::chrono::seconds(15));
    if (held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << doc.toStdString();
}

} // namespace

// A page open when the request went out but closed since is written by the
// window from the page as stored, read and written in one transaction: what
// another tool server stores between the coworker's look at the page and its
// write stays, for a whole write and for a word edit alike.
TEST_F(CoworkerTurnEndToEnd, WhatAnotherServerStoresWhileTheCoworkerWritesAClosedPageStays)
{
    const QString write = scratch.filePath(QStringLiteral("write"));
    const QString edit = scratch.filePath(QStringLiteral("edit"));
    writeScript(scratch, QJsonArray{
        QJsonObject{{"wait", write}},
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", plans}, {"mode", "append"}, {"text", "Call the bank."}}}},
        QJsonObject{{"wait", edit}},
        QJsonObject{{"call", "edit_page"},
                    {"arguments", QJsonObject{{"id", plans}, {"edits", QJsonArray{QJsonObject{{"old", "Call the bank."},
                                                                                              {"new", "Call the bank at nine."}}}}}}},
        QJsonObject{{"answer", "Planned Monday."}},
    });
    test::ToolServerSession other(app);
    ASSERT_TRUE(other.ready());
    app.append(QStringLiteral("do ask plan monday"));
    app.append(QStringLiteral("openid ") + work);
    ASSERT_TRUE(test::waitUntil([&] { return pageView(app, plans).contains(QStringLiteral(": 0 ")); }))
        << pageView(app, plans).toStdString();

    ASSERT_TRUE(storeWhileTheWindowsWriteWaits(app, other, plans, QStringLiteral("Another server's line."),
                                               [&] { ASSERT_TRUE(test::writeFile(write, "open")); }));
    EXPECT_TRUE(pageComesToHold(app, plans, {QStringLiteral("Call the bank."), QStringLiteral("Another server's line.")}));

    ASSERT_TRUE(storeWhileTheWindowsWriteWaits(app, other, plans, QStringLiteral("A third line."),
                                               [&] { ASSERT_TRUE(test::writeFile(edit, "open")); }));
    EXPECT_TRUE(pageComesToHold(app, plans, {QStringLiteral("Call the bank at nine."), QStringLiteral("Another server's line."),
                                             QStringLiteral("A third line.")}));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    EXPECT_EQ(turn->error, std::nullopt);
    app.stop();
}

// A request stopped while its draft shows in a page that has closed since
// takes the draft's lines out of the stored page in one transaction with
// its read of it: a line another tool server stores meanwhile stays.
TEST_F(CoworkerTurnEndToEnd, ADraftTakenOutOfAClosedPageKeepsWhatAnotherServerStoredMeanwhile)
{
    draftScript(scratch, plans, QStringLiteral("append"));
    test::ToolServerSession other(app);
    ASSERT_TRUE(other.ready());
    app.append(QStringLiteral("do ask plan monday"));
    ASSERT_TRUE(test::waitUntil([&] { return pageView(app, plans).contains(QStringLiteral("Call the bank.")); },
                                std::chrono::seconds(30)))
        << app.output().right(3000).toStdString();
    app.append(QStringLiteral("openid ") + work);
    ASSERT_TRUE(test::waitUntil([&] { return pageView(app, plans).contains(QStringLiteral(": 0 ")); }))
        << pageView(app, plans).toStdString();

    ASSERT_TRUE(storeWhileTheWindowsWriteWaits(app, other, plans, QStringLiteral("Another server's line."),
                                               [&] { app.append(QStringLiteral("do stop")); }));
    EXPECT_TRUE(pageComesToHold(app, plans, {QStringLiteral("Another server's line.")},
                                {QStringLiteral("Monday"), QStringLiteral("Call the bank.")}));
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, SummonedAtAnEmptyLineTheCoworkerWritesThereAndUndoTakesItBack)
{
    const QJsonArray steps{
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", plans}, {"mode", "at_caret"}, {"text", "- Call the bank.\n- Pay rent."}}},
                    {"stream", 100}},
        QJsonObject{{"answer", "Added two things to do."}},
    };
    writeScript(scratch, steps);
    // An empty line between two, the caret on it.
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type Top"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("type Bottom"));
    app.append(QStringLiteral("key 126"));
    app.append(QStringLiteral("wait 1"));
    ASSERT_TRUE(test::waitUntil([&] { return pageView(app, plans).contains(QStringLiteral("\"Top |  | Bottom")); }))
        << pageView(app, plans).toStdString();
    app.append(QStringLiteral("doublecmd"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: at the caret of ") + plans); }))
        << app.output().right(2000).toStdString();
    app.append(QStringLiteral("do ask two things to do"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(3000).toStdString();
    QString shown;
    // The list takes the empty line's place, and no live draft showed first.
    EXPECT_TRUE(test::waitUntil([&] {
        return (shown = pageView(app, plans)).contains(QStringLiteral("\"Top | Call the bank. | Pay rent. | Bottom"));
    })) << shown.toStdString();
    EXPECT_EQ(pageView(app, plans).count(QStringLiteral("Call the bank.")), 1);
    EXPECT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("bulletList")); }))
        << pageDoc(app, plans).toStdString();
    shot(app, QStringLiteral("coworker-at-caret"));

    app.append(QStringLiteral("do undo-turn"));
    EXPECT_TRUE(test::waitUntil([&] { return !pageDoc(app, plans).contains(QStringLiteral("Call the bank.")); }))
        << pageDoc(app, plans).toStdString();
    EXPECT_TRUE(pageDoc(app, plans).contains(QStringLiteral("Bottom")));
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, AWordEditOfTheOpenPageChangesOnlyItsWordsAndTheCaretStaysInTheText)
{
    const QJsonArray steps{
        QJsonObject{{"call", "edit_page"},
                    {"arguments", QJsonObject{{"id", plans},
                                              {"edits", QJsonArray{QJsonObject{{"old", "Top"}, {"new", "First"}}}}}}},
        QJsonObject{{"answer", "Renamed the first line."}},
    };
    writeScript(scratch, steps);
    // Two lines, the caret at the end of the first.
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type Top line"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("type Bottom line"));
    app.append(QStringLiteral("key 126"));
    app.append(QStringLiteral("key 119"));
    app.append(QStringLiteral("wait 1"));
    ASSERT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Bottom line")); }))
        << pageDoc(app, plans).toStdString();
    app.append(QStringLiteral("do ask rename the first line"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(3000).toStdString();
    QString shown;
    EXPECT_TRUE(test::waitUntil([&] {
        return (shown = pageView(app, plans)).contains(QStringLiteral("\"First line | Bottom line"));
    })) << shown.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("First line")); }))
        << pageDoc(app, plans).toStdString();
    // The person goes on typing where they were: after the words of their
    // line, which the edit made longer.
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type !"));
    EXPECT_TRUE(test::waitUntil([&] {
        return (shown = pageView(app, plans)).contains(QStringLiteral("\"First line! | Bottom line"));
    })) << shown.toStdString();
    app.stop();
}

// The turn's end says what it did in a toast when the panel is closed, and
// with the panel open only for a short answer to a request that opened
// something or changed something without reading first, while the person
// has not started the next question: otherwise the answer stays in the panel.
TEST_F(CoworkerTurnEndToEnd, ATurnEndsInAToastOnlyWhereThePanelDoesNotShowItsAnswer)
{
    const QString longLine = QStringLiteral("Long ") + QString(195, u'x');
    const QJsonObject moveA{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}, {"toFolderId", QJsonValue::Null}}}};
    const QJsonObject moveB{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{b}}, {"toFolderId", QJsonValue::Null}}}};
    const QJsonObject moveC{{"call", "move"}, {"arguments", QJsonObject{{"ids", QJsonArray{c}}, {"toFolderId", QJsonValue::Null}}}};
    const QJsonObject readA{{"call", "read"}, {"arguments", QJsonObject{{"ids", QJsonArray{a}}}}};
    const QJsonObject openA{{"call", "open"}, {"arguments", QJsonObject{{"id", a}}}};
    struct Case {
        QString name;
        QJsonArray calls;
        QString answer;
        bool closed;   // the person closes the panel while the turn runs
        QString typed; // what the person types into the field meanwhile
        std::optional<QString> toast;
        bool reopened = false; // opening an item closed the panel; the person opens it again
    };
    const Case cases[] = {
        {"closed, short", {}, "All set.", true, {}, QStringLiteral("All set. | icon none | action none")},
        {"closed, lines", {}, "First line.\n\n  Second line.", true, {},
         QStringLiteral("First line. Second line. | icon none | action Show")},
        {"closed, long", {}, longLine, true, {}, longLine.left(157) + QStringLiteral("… | icon none | action Show")},
        {"open, nothing done", {}, "Nothing to do.", false, {}, std::nullopt},
        {"open, changed", {moveA}, "Moved **Alpha**.", false, {},
         QStringLiteral("Moved Alpha. | icon checkmark | action Undo")},
        {"open, changed, typing", {moveB}, "Moved Beta.", false, "and then", std::nullopt},
        {"open, read then changed", {readA, moveC}, "Moved Gamma.", false, {}, std::nullopt},
        {"open, opened", {readA, openA}, "Opened Alpha.", false, {}, QStringLiteral("Opened Alpha. | icon none | action none"),
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString gate = scratch.filePath(QStringLiteral("end-%1").arg(++n));
        QJsonArray steps = c.calls;
        steps.append(QJsonObject{{"wait", gate}});
        steps.append(QJsonObject{{"answer", c.answer}});
        writeScript(scratch, steps);
        const qsizetype before = toastsShown(app).size();
        const QString question = QStringLiteral("request number %1").arg(n);
        app.append(QStringLiteral("do ask ") + question);
        QString state;
        if (!c.reopened) {
            ASSERT_TRUE(test::waitUntil([&] { return (state = panelState(app)).contains(QStringLiteral("body thread")); }))
                << state.toStdString();
        }
        if (c.closed) {
            app.append(QStringLiteral("do close-coworker"));
            ASSERT_TRUE(test::waitUntil([&] { return panelState(app) == u"none"; }));
        }
        if (c.reopened) {
            ASSERT_TRUE(test::waitUntil([&] { return panelState(app) == u"none"; }));
            app.append(QStringLiteral("do coworker"));
            ASSERT_TRUE(test::waitUntil([&] { return (state = panelState(app)).contains(QStringLiteral("body thread")); }))
                << state.toStdString();
        }
        if (!c.typed.isEmpty()) {
            // Typed as soon as the panel shows, before its field has taken
            // the keyboard: the keys wait for the field.
            app.append(QStringLiteral("type ") + c.typed);
            ASSERT_TRUE(test::waitUntil(
                [&] { return (state = panelState(app)).contains(QStringLiteral("; draft ") + c.typed + u';'); }))
                << state.toStdString();
        }
        static const QString closing = QStringLiteral("coworker: panel closed");
        const qsizetype closes = app.output().count(closing);
        ASSERT_TRUE(test::writeFile(gate, "open"));
        ASSERT_TRUE(lastTurn(app, [&](const CoworkerTurn& t) { return t.question == question; }))
            << app.output().right(3000).toStdString();
        // The turn is stored just before its toast is shown: one more round
        // through the window's loop has both behind it.
        state = panelState(app);
        const QStringList shown = toastsShown(app).mid(before);
        if (c.toast) {
            EXPECT_EQ(shown, QStringList{*c.toast});
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
        }
        // A toast closes the panel; without one the answer stays in it.
        if (!c.closed) {
            EXPECT_EQ(app.output().count(closing) > closes, c.toast.has_value()) << state.toStdString();
        }
        if (!c.typed.isEmpty()) {
            EXPECT_TRUE(state.contains(QStringLiteral("; draft ") + c.typed + u';')) << state.toStdString();
        }
    }
    app.stop();
}

// The coworker's word edit of a page open in the editor is made on the
// editor's text; when the person has changed that text since, their words
// stay, a toast says why the edit was not made, and the turn does not count
// the page as changed.
TEST_F(CoworkerTurnEndToEnd, AWordEditOfAPageChangedMeanwhileIsNotMadeAndAToastSaysSo)
{
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("type Top line"));
    ASSERT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Top line")); }))
        << pageDoc(app, plans).toStdString();
    const QString held = scratch.filePath(QStringLiteral("held"));
    const QString end = scratch.filePath(QStringLiteral("end"));
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "edit_page"},
                    {"arguments", QJsonObject{{"id", plans}, {"edits", QJsonArray{QJsonObject{{"old", "Top"}, {"new", "First"}}}}}},
                    {"hold", held}},
        QJsonObject{{"wait", end}},
        QJsonObject{{"answer", "Renamed the first line."}},
    });
    const qsizetype before = toastsShown(app).size();
    app.append(QStringLiteral("do ask rename the first line"));
    // The tool has found the words in the page; before the app hears of it,
    // the person writes the page anew in the editor.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(held + QStringLiteral(".reached")); }, std::chrono::seconds(30)))
        << app.output().right(3000).toStdString();
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("key 0 cmd"));
    app.append(QStringLiteral("type Mine only."));
    QString shown;
    ASSERT_TRUE(test::waitUntil([&] { return (shown = pageView(app, plans)).contains(QStringLiteral("\"Mine only.")); }))
        << shown.toStdString();
    ASSERT_TRUE(test::writeFile(held, "open"));
    const QString toast = QStringLiteral("“Plans” was changed meanwhile, so the coworker’s edit wasn’t made. Ask again to "
                                         "edit the page as it is now. | icon exclamationmark.circle | action none");
    EXPECT_TRUE(test::waitUntil([&] { return toastsShown(app).mid(before).contains(toast); }))
        << toastsShown(app).mid(before).join(u'\n').toStdString();
    ASSERT_TRUE(test::writeFile(end, "open"));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    EXPECT_FALSE(turn->changed && turn->changed->contains(plans));
    // The person's words are what the page keeps.
    EXPECT_TRUE(test::waitUntil([&] { return pageDoc(app, plans).contains(QStringLiteral("Mine only.")); }))
        << pageDoc(app, plans).toStdString();
    shown = pageView(app, plans);
    EXPECT_TRUE(shown.contains(QStringLiteral("\"Mine only.")) && !shown.contains(QStringLiteral("First"))) << shown.toStdString();
    app.append(QStringLiteral("wait 0.3"));
    shot(app, QStringLiteral("coworker-edit-changed-meanwhile"));
    app.stop();
}

// A page whose stored text does not read shows read-only and empty in its
// editor: the coworker's writes, drawn or whole, and its word edits (even
// one its tool reports done) leave the stored text as it was, and the turn
// logs no change of it.
TEST_F(CoworkerTurnEndToEnd, APageWhoseStoredTextDoesNotReadTakesNoneOfTheCoworkersWrites)
{
    const QString broken =
        app.ask(QStringLiteral("lib page ") + work + QStringLiteral(" Broken"), QStringLiteral("TestDriver lib page: "));
    const QString stored = QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Keep)");
    {
        SQLite db(app.databasePath());
        db.run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, 1) ON CONFLICT(node_id) "
                              "DO UPDATE SET doc = excluded.doc"),
               {broken, stored});
    }
    app.append(QStringLiteral("openid ") + broken);
    QString shown;
    ASSERT_TRUE(test::waitUntil([&] { return (shown = pageView(app, broken)).endsWith(QStringLiteral("locked true]")); }))
        << shown.toStdString();
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", broken}, {"mode", "replace"}, {"text", "## Monday\n\nCall the bank."}}},
                    {"stream", 100}},
        QJsonObject{{"call", "write_page"},
                    {"arguments", QJsonObject{{"id", broken}, {"mode", "append"}, {"text", "Pay rent."}}}},
        QJsonObject{{"call", "edit_page"},
                    {"arguments", QJsonObject{{"id", broken}, {"edits", QJsonArray{QJsonObject{{"old", "Keep"}, {"new", "Gone"}}}}}}},
        QJsonObject{{"answer", "Tried the page."}},
    });
    app.append(QStringLiteral("do ask plan monday"));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(3000).toStdString();
    // Anything written would be saved within this.
    app.append(QStringLiteral("wait 1.5"));
    ASSERT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"));
    EXPECT_EQ(pageDoc(app, broken), stored) << "the stored text is kept byte for byte";
    shown = pageView(app, broken);
    EXPECT_FALSE(shown.contains(QStringLiteral("Monday")) || shown.contains(QStringLiteral("Pay rent.")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("locked true]"))) << shown.toStdString();
    EXPECT_FALSE(turn->changed && turn->changed->contains(broken));
    if (turn->undoLog) {
        const QByteArray log = test::readFile(*turn->undoLog);
        EXPECT_FALSE(log.contains("\"op\":\"page\"")) << log.constData();
    }
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, BothCtrlKeysOpenAndCloseThePanelAndASimulatedTurnIsStored)
{
    app.append(QStringLiteral("doublecmd"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel open")); }));
    app.append(QStringLiteral("doublecmd"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel closed")); }));

    app.append(QStringLiteral("cw fake table"));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn) << app.output().right(2000).toStdString();
    EXPECT_EQ(turn->question, QStringLiteral("Find me past paper questions on elasticity"));
    EXPECT_EQ(turn->simulated, true);
    EXPECT_TRUE(turn->answer.contains(QStringLiteral("| Paper | Question | Marks |")));
    const auto stored = rows<QString>(app, QStringLiteral("SELECT turns FROM coworker_threads"), {},
                                      [](SQLite::Statement& s) { return s.string(0); });
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.front().contains(QStringLiteral("\"simulated\":true")));
    EXPECT_TRUE(stored.front().contains(QStringLiteral("\"done\":true")));
    app.stop();
}

namespace {

// A stored turn by its id, once its conversation is stored with it.
std::optional<CoworkerTurn> storedTurn(const test::AppProcess& app, const QString& id)
{
    for (const QString& turns : rows<QString>(app, QStringLiteral("SELECT turns FROM coworker_threads"), {},
                                              [](SQLite::Statement& s) { return s.string(0); }))
        if (const std::optional<QList<CoworkerTurn>> list = CoworkerRecords::turns(turns.toUtf8()))
            for (const CoworkerTurn& turn : *list)
                if (turn.id == id) return turn;
    return std::nullopt;
}

// Where the driver's panel line says the row, chip or button named `name`
// is, as "name@x,y".
std::optional<QPoint> placeIn(const QString& state, const QString& name)
{
    const qsizetype at = state.indexOf(name + u'@');
    if (at < 0) return std::nullopt;
    const QStringList xy = state.mid(at + name.size() + 1).section(u';', 0, 0).section(u' ', 0, 0).split(u',');
    if (xy.size() != 2) return std::nullopt;
    return QPoint(xy[0].toInt(), xy[1].toInt());
}

// Takes a turn back by its id, as the Edit menu's step of it does.
void undoTurn(test::AppProcess& app, const QString& id)
{
    app.append(QStringLiteral("lib cw-chip ") + id);
}

} // namespace

TEST_F(CoworkerTurnEndToEnd, ATitleTypedWhileTheConversationIsBeingNamedStays)
{
    // The name is held back until the person has renamed the conversation.
    ASSERT_TRUE(QFile::remove(namingGate()));
    writeScript(scratch, QJsonArray{QJsonObject{{"answer", "Monday is for the bank."}}});
    app.append(QStringLiteral("do ask plan my week"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(3000).toStdString();

    // The list of conversations, as the Earlier button shows it; the row's
    // menu renames it.
    QString state;
    ASSERT_TRUE(test::waitUntil([&] { return (state = panelState(app)).contains(QStringLiteral("Earlier@")); }))
        << state.toStdString();
    app.append(QStringLiteral("do history"));
    // The row is clicked where this reading puts it: only once the panel's
    // height rests, or the row is elsewhere by the time the click lands.
    ASSERT_TRUE(test::waitUntil([&] {
        state = panelState(app);
        return state.contains(QStringLiteral("row [Plan my week]@")) && state.contains(QStringLiteral("; still;"));
    })) << state.toStdString();
    const std::optional<QPoint> row = placeIn(state, QStringLiteral("row [Plan my week]"));
    ASSERT_TRUE(row) << state.toStdString();
    app.append(QStringLiteral("rclick %1 %2").arg(row->x()).arg(row->y()));
    app.append(QStringLiteral("wait 0.3"));
    app.append(QStringLiteral("key 125"));
    app.append(QStringLiteral("key 36"));
    app.append(QStringLiteral("wait 0.3"));
    app.append(QStringLiteral("type  (mine)"));
    app.append(QStringLiteral("key 36"));
    const auto title = [&] {
        const auto titles = rows<QString>(app, QStringLiteral("SELECT title FROM coworker_threads"), {},
                                          [](SQLite::Statement& s) { return s.string(0); });
        return titles.size() == 1 ? titles.front() : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return title() == u"Plan my week (mine)"; }))
        << title().toStdString() << panelState(app).toStdString();

    // Then the name comes: the person's title stays.
    ASSERT_TRUE(test::writeFile(namingGate(), "open"));
    ASSERT_TRUE(test::waitUntil([&] {
        return app.output().contains(QStringLiteral("coworker: naming of ")) || title() != u"Plan my week (mine)";
    })) << app.output().right(2000).toStdString();
    app.append(QStringLiteral("wait 0.5"));
    EXPECT_EQ(title(), QStringLiteral("Plan my week (mine)"));
    EXPECT_TRUE(test::waitUntil([&] { return panelState(app).contains(QStringLiteral("row [Plan my week (mine)]")); }));
    app.stop();
}

// What the library did not take back does not count: a note already
// forgotten, or the notes of a picture deleted for good. With something
// changed since as well, the turn stays to be undone.
TEST_F(CoworkerTurnEndToEnd, AnUndoCountsOnlyWhatTheLibraryTookBack)
{
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "remember"}, {"arguments", QJsonObject{{"note", "Mondays are for the bank."}}}},
        QJsonObject{{"call", "rename"}, {"arguments", QJsonObject{{"id", b}, {"title", "Beta two"}}}},
        QJsonObject{{"answer", "Noted, and renamed Beta."}},
    });
    app.append(QStringLiteral("do ask note mondays"));
    const std::optional<CoworkerTurn> first = lastTurn(app);
    ASSERT_TRUE(first) << app.output().right(3000).toStdString();
    const auto notes = rows<QString>(app, QStringLiteral("SELECT id FROM coworker_notes"), {},
                                     [](SQLite::Statement& s) { return s.string(0); });
    ASSERT_EQ(notes.size(), 1u);

    // The coworker is told to forget it again, and the person renames Beta.
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "forget"}, {"arguments", QJsonObject{{"noteId", notes.front()}}}},
        QJsonObject{{"answer", "Forgotten."}},
    });
    app.append(QStringLiteral("do ask forget that"));
    ASSERT_TRUE(lastTurn(app, [&](const CoworkerTurn& t) { return t.id != first->id; }));
    ASSERT_TRUE(rows<QString>(app, QStringLiteral("SELECT id FROM coworker_notes"), {},
                              [](SQLite::Statement& s) { return s.string(0); }).empty());
    app.append(QStringLiteral("lib rename ") + b + QStringLiteral(" Beta three"));

    undoTurn(app, first->id);
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: undo: ")); }))
        << app.output().right(2000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("coworker: undo: “Beta three” was changed since, so it was left as it is")));
    app.append(QStringLiteral("wait 0.5"));
    const std::optional<CoworkerTurn> after = storedTurn(app, first->id);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->undone) << "nothing was taken back";
    EXPECT_EQ(columnOf(app, QStringLiteral("title"), b), QStringLiteral("Beta three"));
    app.stop();
}

TEST_F(CoworkerTurnEndToEnd, NotesOfAPictureDeletedForGoodSinceAreNotCountedAsTakenBack)
{
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = scratch.filePath(QStringLiteral("Red square.png"));
    ASSERT_TRUE(red.save(file));
    app.append(QStringLiteral("lib link top ") + file);
    std::optional<QString> picture;
    ASSERT_TRUE(test::waitUntil([&] { return (picture = test::idOf(app, QStringLiteral("Red square.png"))).has_value(); },
                                std::chrono::seconds(30)))
        << rows<QString>(app, QStringLiteral("SELECT group_concat(title, '|') FROM nodes"), {},
                         [](SQLite::Statement& s) { return s.string(0); }).front().toStdString()
        << app.output().right(3000).toStdString();
    app.append(QStringLiteral("lib notes ") + *picture + QStringLiteral(" A red square."));
    // The coworker clears the picture's notes.
    writeScript(scratch, QJsonArray{
        QJsonObject{{"call", "set_link_notes"},
                    {"arguments", QJsonObject{{"id", *picture}, {"notes", ""}, {"mode", "replace"}}}},
        QJsonObject{{"answer", "Cleared the notes."}},
    });
    app.append(QStringLiteral("do ask clear the notes of the red square"));
    const std::optional<CoworkerTurn> turn = lastTurn(app);
    ASSERT_TRUE(turn && turn->undoLog) << app.output().right(3000).toStdString();
    ASSERT_TRUE(test::readFile(*turn->undoLog).contains("\"op\":\"link-notes\"")) << test::readFile(*turn->undoLog).constData();

    // The person deletes the picture for good.
    app.append(QStringLiteral("lib trash ") + *picture);
    app.append(QStringLiteral("lib forget ") + *picture);
    ASSERT_TRUE(test::waitUntil([&] { return !columnOf(app, QStringLiteral("id"), *picture); }));

    app.append(QStringLiteral("do undo-turn"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: undo: ")); }))
        << app.output().right(2000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("coworker: undo: One item was changed since, so it was left as it is")))
        << app.output().right(2000).toStdString();
    app.append(QStringLiteral("wait 0.5"));
    const std::optional<CoworkerTurn> after = storedTurn(app, turn->id);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->undone);
    app.stop();
}

namespace {

// The application with the fake tool answering from its recording, which
// reports the request it was given.
class CoworkerRequestEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::installFakeClaude(app, test::fakeClaude()));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("replay"));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_REPORT"), scratch.filePath(QStringLiteral("report.json")));
        ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    }
    QString requestText() const
    {
        const QJsonObject report = QJsonDocument::fromJson(test::readFile(scratch.filePath(QStringLiteral("report.json")))).object();
        const QJsonObject message = QJsonDocument::fromJson(report.value(QStringLiteral("input")).toString().toUtf8()).object();
        return message.value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toArray().last()
            .toObject().value(QStringLiteral("text")).toString();
    }

    QTemporaryDir scratch;
    test::AppProcess app;
};

int threadCount(const test::AppProcess& app)
{
    return int(rows<int>(app, QStringLiteral("SELECT count(*) FROM coworker_threads"), {},
                         [](SQLite::Statement& s) { return int(s.int_(0)); })
                   .front());
}

} // namespace

TEST_F(CoworkerRequestEndToEnd, AFindRequestGoesOutWithWhatTheLibraryHasAndAnOpenOrderOpensAtOnce)
{
    const QString budget = app.ask(QStringLiteral("lib page top Budget notes"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("do ask Can you find me all the budget notes?"));
    ASSERT_TRUE(lastTurn(app)) << app.output().right(2000).toStdString();
    const QString text = requestText();
    EXPECT_TRUE(text.contains(QStringLiteral("<found>\nThe space searched for “budget notes” as this request went out")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(budget)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("</found>\n\nCan you find me all the budget notes?"))) << text.right(200).toStdString();

    // A first request that names one item opens it without the agent.
    app.append(QStringLiteral("do close-coworker"));
    app.append(QStringLiteral("do new-conversation"));
    const int before = threadCount(app);
    app.append(QStringLiteral("do ask Open budget notes."));
    EXPECT_TRUE(test::waitUntil([&] {
        return app.ask(QStringLiteral("pageviews ") + budget, QStringLiteral("TestDriver pageviews ")).startsWith(budget + QStringLiteral(": 1"));
    })) << app.output().right(2000).toStdString();
    EXPECT_EQ(threadCount(app), before);
    EXPECT_EQ(app.ask(QStringLiteral("toast-latest"), QStringLiteral("TestDriver toast-latest: ")),
              QStringLiteral("Opened “Budget notes”"));
    app.stop();
}

TEST_F(CoworkerRequestEndToEnd, TheOpenPanelBrowsesAndPrunesItsHistoryFromTheKeyboard)
{
    app.append(QStringLiteral("cw fake long"));
    ASSERT_TRUE(lastTurn(app));
    ASSERT_EQ(threadCount(app), 1);
    // Down in an empty field shows the list on its new-conversation row; the
    // next Down highlights the conversation, Delete deletes it.
    app.append(QStringLiteral("key 125"));
    app.append(QStringLiteral("key 125"));
    app.append(QStringLiteral("key 51"));
    EXPECT_TRUE(test::waitUntil([&] { return threadCount(app) == 0; })) << app.output().right(2000).toStdString();
    // Escape closes the list, then the panel.
    app.append(QStringLiteral("key 53"));
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel closed")); }));
    app.stop();
}

TEST_F(CoworkerRequestEndToEnd, BothCtrlKeysCloseThePaletteAndOpenThePanelInItsPlace)
{
    app.append(QStringLiteral("palette-open"));
    ASSERT_TRUE(test::waitUntil([&] {
        return app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: ")).startsWith(u"open=1");
    }));
    app.append(QStringLiteral("doublecmd"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel open")); }))
        << app.output().right(2000).toStdString();
    EXPECT_TRUE(app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: ")).startsWith(u"open=0"));
    app.stop();
}

TEST_F(CoworkerRequestEndToEnd, BothCtrlKeysOnAnEmptyPageLineOpenAtTheCaret)
{
    const QString page = app.ask(QStringLiteral("lib page top Diary"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("openid ") + page);
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("focus-page"));
    app.append(QStringLiteral("doublecmd"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: at the caret of ") + page); }))
        << app.replies().join(u'\n').toStdString();
    app.stop();
}

// The driver's diagnostics of a PDF's drawn pages and of what the coworker
// sees, on a letterhead report of 40 pages whose page 17 adds a chart.
TEST(CoworkerVerbsEndToEnd, DrawnLogsEachPagesTallyAndDumpWritesTheCoworkersViewOfTheScreen)
{
    QTemporaryDir made, shots;
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {test::sourcePath(u"tests/coworker/engine/make-drawn-pdfs.py"), made.path()}), 0);
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    ASSERT_TRUE(QFile::copy(made.filePath(QStringLiteral("template.pdf")), space + QStringLiteral("report.pdf")));
    app.setEnvironment(QStringLiteral("CORBELIA_SHOT_DIR"), shots.path());
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    std::optional<QString> id;
    ASSERT_TRUE(test::waitUntil([&] { return (id = test::idOf(app, QStringLiteral("report.pdf"))).has_value(); },
                                std::chrono::seconds(20)));

    // A last page past the end stops at the document's last.
    app.append(QStringLiteral("cw drawn ") + *id + QStringLiteral(" 16 300"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral(" p40: ")); }))
        << app.output().right(2000).toStdString();
    const QString out = app.output();
    EXPECT_TRUE(out.contains(QStringLiteral("drawn on many pages alike: ")));
    EXPECT_FALSE(out.contains(QStringLiteral(" p15: ")));
    EXPECT_FALSE(out.contains(QStringLiteral(" p41: ")));
    const auto pageLine = [&out](int page) {
        const qsizetype at = out.indexOf(QStringLiteral(" p%1: ").arg(page));
        return at < 0 ? QString() : out.mid(at, out.indexOf(u'\n', at) - at);
    };
    // The logo every page repeats is not counted; the chart is, and its page
    // goes as a picture.
    EXPECT_TRUE(pageLine(17).contains(QStringLiteral("pictures 1/2")) && pageLine(17).endsWith(QStringLiteral("-> SEEN")))
        << pageLine(17).toStdString();
    EXPECT_TRUE(pageLine(16).contains(QStringLiteral("pictures 0/1")) && pageLine(16).endsWith(QStringLiteral("-> read")))
        << pageLine(16).toStdString();
    // A first page that is no number starts at page 1.
    app.append(QStringLiteral("cw drawn ") + *id + QStringLiteral(" first 2"));
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral(" p1: ")); }));

    app.append(QStringLiteral("openid ") + *id);
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("doublecmd"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel open")); }));
    app.append(QStringLiteral("cw dump"));
    const QString dump = shots.filePath(QStringLiteral("coworker-dump.txt"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(dump) && QFile::exists(shots.filePath(QStringLiteral("coworker-screen.png"))); }))
        << app.output().right(2000).toStdString();
    const QString text = QString::fromUtf8(test::readFile(dump));
    // The viewer tells the page on screen and the document's length.
    EXPECT_TRUE(text.startsWith(QStringLiteral("chips: [\"report.pdf\"]\nscreen: item ") + *id + QStringLiteral(", page 1 of 40")))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\ngrab: 1440x900 in "))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nroute for \"help me answer 1a\": claude-"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("report.pdf"))) << text.toStdString();
    EXPECT_FALSE(QImage(shots.filePath(QStringLiteral("coworker-screen.png"))).isNull());
    app.stop();
}
