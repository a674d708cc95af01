// The memory in the running window: the panel through the driver's "mem"
// lines and its keys, a fold through the fake Claude Code tool, and the
// tool server's changes reaching a panel on screen.
#include "../FakeClaude.h"
#include "coworker/memory/MemoryFolding.h"
#include "coworker/memory/MemoryStore.h"
#include "library/SQLite.h"
#include "platform/DistributedNotifications.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class CoworkerMemoryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::installFakeClaude(app, test::fakeClaude()));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_MODE"), QStringLiteral("script"));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_SCRIPT"), path(QStringLiteral("script.json")));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_FOLD"), path(QStringLiteral("fold.json")));
        app.setEnvironment(QStringLiteral("FAKE_CLAUDE_FOLD_REPORT"), path(QStringLiteral("folds.jsonl")));
        app.setEnvironment(QStringLiteral("CORBELIA_SHOT_DIR"), scratch.path());
        writeFile(QStringLiteral("fold.json"), "{\"save\":[]}");
    }
    QString path(const QString& name) const { return scratch.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // -1 while the library's database is not there yet, or with no row.
    int count(const QString& sql) const
    {
        try {
            SQLite db(app.databasePath());
            const auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); });
            return rows.empty() ? -1 : int(rows.front());
        } catch (const SQLite::Failure&) {
            return -1;
        }
    }
    // One request answered by the fake tool, after the calls of `steps`.
    void ask(const QString& question, const QJsonArray& steps, const QString& answer)
    {
        QJsonArray script = steps;
        script.append(QJsonObject{{"answer", answer}});
        writeFile(QStringLiteral("script.json"), QJsonDocument(script).toJson());
        const auto before = app.output().count(QStringLiteral("memory: turn counted"));
        app.append(QStringLiteral("do ask ") + question);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return count("SELECT count(*) FROM coworker_threads") > 0 &&
                       app.output().count(QStringLiteral("memory: turn counted")) > before;
            },
            std::chrono::seconds(40)))
            << app.output().right(3000).toStdString();
    }
    // A step of the fake tool's script: one memory_save call.
    static QJsonObject saveCall(const QString& kind, const QString& title, const QString& summary,
                                const QString& body = {})
    {
        QJsonObject arguments{{"kind", kind}, {"title", title}, {"summary", summary}};
        if (!body.isEmpty()) arguments.insert(QStringLiteral("body"), body);
        return QJsonObject{{"call", "memory_save"}, {"arguments", arguments}};
    }
    QString dump()
    {
        QFile::remove(path(QStringLiteral("memory-dump.txt")));
        app.append(QStringLiteral("mem dump"));
        QString text;
        // Generous: the first line of a window just started waits for its
        // start-up, which a loaded machine stretches.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                text = QString::fromUtf8(test::readFile(path(QStringLiteral("memory-dump.txt"))));
                return !text.isEmpty();
            },
            std::chrono::seconds(40)));
        return text;
    }
    void shot(const QString& name) { ASSERT_FALSE(test::keepShot(app, name).isNull()) << name.toStdString(); }
    // A running window whose memory panel holds one project, Thesis, open
    // in its editor.
    void editThesis()
    {
        ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
        app.append(QStringLiteral("mem open"));
        ask(QStringLiteral("Remember my thesis"),
            {saveCall(QStringLiteral("project"), QStringLiteral("Thesis"), QStringLiteral("Due in May"),
                      QStringLiteral("Chapter one is done.")),
             QJsonObject{{"pause", 1500}}},
            QStringLiteral("Noted."));
        ASSERT_TRUE(test::waitUntil([&] {
            return app.output().contains(QStringLiteral("memory: the panel shows 1 note"));
        })) << app.output().right(3000).toStdString();
        app.append(QStringLiteral("mem edit 0"));
        app.append(QStringLiteral("wait 1"));
    }

    QTemporaryDir scratch;
    test::AppProcess app;
};

TEST_F(CoworkerMemoryWindow, FoldsAConversationThroughTheSmallModel)
{
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    EXPECT_EQ(dump(),
              QStringLiteral("Your memory of them: nothing yet (memory_save keeps what's worth knowing next time)."));
    ask(QStringLiteral("I work at TravelSmart on the [Plan](node:X) launch"), {}, QStringLiteral("Good to know."));
    writeFile(
        QStringLiteral("fold.json"),
        "Here you are:\n```json\n{\"save\":[{\"kind\":\"area\",\"title\":\"TravelSmart\",\"summary\":\"Where they "
        "work.\",\"body\":\"Launching the plan.\"},{\"kind\":\"Area\",\"title\":\"Skipped\"}]}\n```");
    app.append(QStringLiteral("mem fold"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: folded 1 turns of \"")); }))
        << app.output().right(3000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("into 1 entries in"))) << app.output().right(2000).toStdString();

    const QList<QByteArray> runs = test::readFile(path(QStringLiteral("folds.jsonl"))).trimmed().split('\n');
    ASSERT_EQ(runs.size(), 1);
    const QJsonObject run = QJsonDocument::fromJson(runs.first()).object();
    QStringList args;
    for (const QJsonValue& arg : run.value(QStringLiteral("args")).toArray()) args.append(arg.toString());
    EXPECT_EQ(args, MemoryFolding::arguments());
    const QString prompt = run.value(QStringLiteral("prompt")).toString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("Memory so far:\n(empty)\n\nThe conversation (\"")))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("I work at TravelSmart on the [Plan] launch\nAssistant: Good to know.")))
        << prompt.toStdString();
    EXPECT_EQ(count("SELECT turns FROM coworker_memory_folds"), 1);

    // The request's digest now lists it; a fold with nothing new runs nothing.
    const QString digest = dump();
    // The conversation names it: it is listed with its note and day.
    EXPECT_TRUE(digest.contains(QStringLiteral("  - [area] TravelSmart: Where they work. — Launching the plan. (id: ")))
        << digest.toStdString();
    app.append(QStringLiteral("mem fold"));
    dump();
    EXPECT_EQ(app.output().count(QStringLiteral("memory: folded")), 1);
    EXPECT_EQ(test::readFile(path(QStringLiteral("folds.jsonl"))).trimmed().split('\n').size(), 1);
    app.stop();
}

// Nobody asks for these folds: finished requests and closing the coworker
// schedule them.
TEST_F(CoworkerMemoryWindow, FinishedRequestsAndClosingFoldInTheBackground)
{
    writeFile(QStringLiteral("fold.json"),
              "{\"save\":[{\"kind\":\"project\",\"title\":\"Thesis\",\"summary\":\"Due in May.\"}]}");
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    app.append(QStringLiteral("mem open"));
    ask(QStringLiteral("My thesis is due in May"), {}, QStringLiteral("Noted."));
    ask(QStringLiteral("It is on price elasticity"), {}, QStringLiteral("Good topic."));
    ask(QStringLiteral("Nadia is my tutor"), {}, QStringLiteral("Noted."));
    // The third request in a row folds two seconds later. (A fold that the
    // start-up's own schedule ran first leaves the rest to a later one.)
    ASSERT_TRUE(test::waitUntil([&] { return count("SELECT turns FROM coworker_memory_folds") == 3; },
                                std::chrono::seconds(120)))
        << app.output().right(3000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory WHERE title = 'Thesis'"), 1);
    // The memory panel's header showed the fold coming and going.
    EXPECT_TRUE(test::waitUntil([&] {
        return app.output().contains(QStringLiteral("memory: the header fades to “Noting what’s new…”")) &&
               app.output().contains(QStringLiteral("memory: the header fades to “1”"));
    })) << app.output().right(3000).toStdString();

    // One more request waits a minute; closing the coworker brings the
    // fold to four seconds.
    app.append(QStringLiteral("mem close"));
    ask(QStringLiteral("The draft goes to Nadia on Friday"), {}, QStringLiteral("Good luck."));
    app.append(QStringLiteral("key 53"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("coworker: panel closed")); }))
        << app.output().right(3000).toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: next fold in 4 s")); }));
    // Well before the minute is up.
    EXPECT_TRUE(test::waitUntil([&] { return count("SELECT turns FROM coworker_memory_folds") == 4; },
                                std::chrono::seconds(40)))
        << app.output().right(3000).toStdString();
    app.stop();
}

TEST_F(CoworkerMemoryWindow, AFoldThatPrintsNothingIsAFailure)
{
    writeFile(QStringLiteral("fold.json"), "");
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    ask(QStringLiteral("My thesis is due in May"), {}, QStringLiteral("Noted."));
    app.append(QStringLiteral("mem fold"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("into 0 entries in")); }))
        << app.output().right(3000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory_folds"), 0) << "the turns are offered again";
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory"), 0);
    app.stop();
}

// The most memory the process has held at once, in bytes (0 when it is gone).
static qint64 peakMemory(qint64 pid)
{
    const QByteArray status = test::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// A fold's answer that runs on for 200 MB before its entries is ended at the
// one-shot limit: a failure, as an empty answer is, and the window never
// holds it whole.
TEST_F(CoworkerMemoryWindow, AFoldAnswerPastTheOneShotLimitIsAFailureAndIsNeverHeld)
{
    writeFile(QStringLiteral("fold.json"), "{\"save\":[{\"kind\":\"topic\",\"title\":\"Thesis\",\"summary\":\"Due in May\"}]}");
    app.setEnvironment(QStringLiteral("FAKE_CLAUDE_ONE_SHOT_PAD"), QString::number(200LL * 1024 * 1024));
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    ask(QStringLiteral("My thesis is due in May"), {}, QStringLiteral("Noted."));
    const qint64 before = peakMemory(app.processId());
    ASSERT_GT(before, 0);
    app.append(QStringLiteral("mem fold"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: folded 1 turns of \"")); },
                                std::chrono::seconds(60)))
        << app.output().right(3000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("into 0 entries in"))) << app.output().right(2000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory_folds"), 0) << "the turns are offered again";
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory"), 0);
    EXPECT_LT(peakMemory(app.processId()) - before, 300LL * 1024 * 1024);
    app.stop();
}

// The fake small model answers eight items: the fold keeps the first six.
TEST_F(CoworkerMemoryWindow, AFoldKeepsTheFirstSixItems)
{
    QStringList eight;
    for (int i = 0; i < 8; ++i)
        eight.append(QStringLiteral("{\"kind\":\"topic\",\"title\":\"Item %1\",\"summary\":\"s\"}").arg(i));
    writeFile(QStringLiteral("fold.json"), (QStringLiteral("{\"save\":[") + eight.join(u',') + QStringLiteral("]}")).toUtf8());
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    ask(QStringLiteral("My thesis is due in May"), {}, QStringLiteral("Noted."));
    app.append(QStringLiteral("mem fold"));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: folded 1 turns of \"")); }))
        << app.output().right(3000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("into 6 entries in"))) << app.output().right(2000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory WHERE title IN ('Item 0', 'Item 5')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory WHERE title IN ('Item 6', 'Item 7')"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory"), 6);
    EXPECT_EQ(count("SELECT turns FROM coworker_memory_folds"), 1);
    app.stop();
}

TEST_F(CoworkerMemoryWindow, ThePanelShowsEditsAndForgetsWithUndo)
{
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    // The tool server's saves, made while the panel shows, reach it.
    app.append(QStringLiteral("mem open"));
    ask(QStringLiteral("Remember me"),
        {QJsonObject{
             {"call", "memory_save"},
             {"arguments",
              QJsonObject{{"kind", "profile"}, {"title", "Profile"}, {"summary", "Dana, an economics student"}}}},
         QJsonObject{
             {"call", "memory_save"},
             {"arguments",
              QJsonObject{{"kind", "topic"}, {"title", "Elasticity"}, {"summary", "Price elasticity of demand"}}}},
         QJsonObject{
             {"call", "memory_save"},
             {"arguments", QJsonObject{{"kind", "area"}, {"title", "TravelSmart"}, {"summary", "Part-time job"}}}},
         QJsonObject{{"call", "memory_save"},
                     {"arguments", QJsonObject{{"kind", "person"}, {"title", "Nadia"}, {"summary", "Their tutor"}}}},
         QJsonObject{{"call", "memory_save"},
                     {"arguments", QJsonObject{{"kind", "project"},
                                               {"title", "Thesis"},
                                               {"summary", "Due in May"},
                                               {"body", "Chapter one is done."}}}},
         // The tool server stays while the agent works: the window asks
         // the bus who sent a change, which a server gone can't answer.
         QJsonObject{{"pause", 1500}}},
        QStringLiteral("Noted."));
    ASSERT_TRUE(test::waitUntil([&] {
        return app.output().contains(QStringLiteral("memory: the panel shows 5 notes"));
    })) << app.output().right(3000).toStdString();
    app.append(QStringLiteral("mem open"));
    app.append(QStringLiteral("wait 1"));
    shot(QStringLiteral("memory-panel"));

    // The editor of the newest entry, written after its pause.
    app.append(QStringLiteral("mem edit 0"));
    app.append(QStringLiteral("wait 1"));
    shot(QStringLiteral("memory-editor"));
    app.append(QStringLiteral("type and chapter two"));
    EXPECT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory WHERE body LIKE '%two'") == 1;
    })) << app.output().right(2000).toStdString();
    // Escape puts the edit away, a second Escape leaves the panel.
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: Esc puts the edit away")); }));

    // Down highlights the first entry in panel order (the profile); Delete
    // forgets it with a toast whose Undo brings it back.
    app.append(QStringLiteral("key 125"));
    app.append(QStringLiteral("key 51"));
    EXPECT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory_forgotten WHERE title = 'Profile'") == 1;
    })) << app.output().right(2000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory"), 4);
    app.append(QStringLiteral("wait 1"));
    shot(QStringLiteral("memory-forgot"));
    app.append(QStringLiteral("do toast-click Undo"));
    EXPECT_TRUE(test::waitUntil([&] { return count("SELECT count(*) FROM coworker_memory") == 5; }))
        << app.output().right(2000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory_forgotten"), 0);

    // A new note, closed untouched, is thrown away.
    app.append(QStringLiteral("mem add"));
    EXPECT_TRUE(
        test::waitUntil([&] { return count("SELECT count(*) FROM coworker_memory WHERE title = 'New note'") == 1; }));
    app.append(QStringLiteral("wait 1"));
    shot(QStringLiteral("memory-new-note"));
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return count("SELECT count(*) FROM coworker_memory WHERE title = 'New note'") == 0; }));
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: Esc goes back to the bar")); }));
    app.stop();
}

// The official MCP client from npm calls the three memory tools of a tool
// server on the library a window shows: the replies are the tools' own, and
// each save and forget reaches the memory panel on screen; a notice about
// another library is let go.
TEST_F(CoworkerMemoryWindow, TheToolServersMemoryToolsReachThePanel)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty() || !QFileInfo::exists(test::sourcePath(u"tests/node_modules/@modelcontextprotocol/sdk")))
        GTEST_SKIP() << "node or the npm MCP client is not installed (scripts/test installs them)";
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    app.append(QStringLiteral("mem open"));
    // The library's tables come with the start-up, which a loaded machine draws out.
    ASSERT_TRUE(test::waitUntil([&] { return count("SELECT count(*) FROM coworker_memory") == 0; }, std::chrono::seconds(60)));

    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), app.home());
    client.setProcessEnvironment(environment);
    client.start(node, {test::sourcePath(u"tests/coworker/tools/mcp-memory.mjs"),
                        test::buildDir() + QStringLiteral("/src/app/corbelia"), app.libraryRoot()});
    ASSERT_TRUE(client.waitForStarted());
    QByteArray errors;
    // The next step the script reports, once it has checked its replies.
    const auto step = [&](const QString& name) {
        QJsonObject line;
        const bool reported = test::waitUntil(
            [&] {
                errors += client.readAllStandardError();
                if (!client.canReadLine()) return client.state() == QProcess::NotRunning;
                line = QJsonDocument::fromJson(client.readLine()).object();
                return true;
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(reported) << errors.constData();
        EXPECT_EQ(line.value(QStringLiteral("step")).toString(), name) << errors.constData();
        return line;
    };
    const auto panelShows = [&](int notes) {
        return test::waitUntil([&] {
            return app.output().contains(QStringLiteral("memory: the panel shows %1 notes").arg(notes));
        });
    };

    const QJsonObject saved = step(QStringLiteral("saved"));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(panelShows(2)) << app.output().right(3000).toStdString();
    app.append(QStringLiteral("wait 1"));
    shot(QStringLiteral("memory-panel-from-tools"));
    const QString listed = dump();
    EXPECT_TRUE(listed.contains(QStringLiteral("  - [person] NADIA: Their tutor, in economics (id: ") +
                                saved.value(QStringLiteral("nadia")).toString()))
        << listed.toStdString();
    client.write("next\n");

    ASSERT_FALSE(step(QStringLiteral("forgot")).isEmpty());
    EXPECT_TRUE(panelShows(1)) << app.output().right(3000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory_forgotten WHERE title = 'NADIA'"), 1);
    // The notices of all four changes (three saves, a forget) are in before
    // any is counted below: the first few signals of the tool server's
    // fresh bus connection may come after later ones.
    EXPECT_TRUE(test::waitUntil(
        [&] { return app.output().count(QStringLiteral("memory: the panel shows ")) >= 4; }, std::chrono::seconds(30)))
        << app.output().right(3000).toStdString();

    // A notice naming another library leaves the panel as it is; the next,
    // naming this one, reloads it (one sender's notices come in order).
    {
        SQLite db(app.databasePath());
        db.exec(QStringLiteral("DELETE FROM coworker_memory"));
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON coworker_memory BEGIN SELECT "
                               "RAISE(ABORT, 'disk full'); END"));
    }
    const QString name = QString::fromUtf8(MemoryStore::changedNotification);
    ASSERT_TRUE(DistributedNotifications::shared().post(name, scratch.path() + QStringLiteral("/Another library")));
    ASSERT_TRUE(DistributedNotifications::shared().post(name, app.libraryRoot()));
    EXPECT_TRUE(panelShows(0)) << app.output().right(3000).toStdString();
    EXPECT_EQ(app.output().count(QStringLiteral("memory: the panel shows 0 notes")), 1)
        << "the other library's notice reloaded the panel";
    client.write("next\n");

    // The database refuses the save: the reply is an error, and nothing is
    // announced to the panel.
    const QJsonObject refused = step(QStringLiteral("refused"));
    EXPECT_TRUE(refused.value(QStringLiteral("refused")).toString().contains(QStringLiteral("disk full")))
        << errors.constData();
    client.write("next\n");
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(30000));
    errors += client.readAllStandardError();
    EXPECT_EQ(client.exitCode(), 0) << errors.constData();
    EXPECT_EQ(app.output().count(QStringLiteral("memory: the panel shows 0 notes")), 1);
    app.stop();
}

// The panel's and the editor's buttons under the pointer: Forget in an
// editor whose note was just edited, then the toast's Undo, brings the
// entry back with the edit; Done puts the editor away; the kind menu
// changes the entry's kind; the add button
// makes a new note and the back button leaves the panel.
TEST_F(CoworkerMemoryWindow, ThePanelsButtonsWorkUnderThePointer)
{
    ASSERT_TRUE(app.start({QStringLiteral("wait 1")}));
    app.append(QStringLiteral("mem open"));
    ask(QStringLiteral("Remember me"),
        {saveCall(QStringLiteral("person"), QStringLiteral("Nadia"), QStringLiteral("Their tutor")),
         saveCall(QStringLiteral("project"), QStringLiteral("Thesis"), QStringLiteral("Due in May"),
                  QStringLiteral("Chapter one is done.")),
         QJsonObject{{"pause", 1500}}},
        QStringLiteral("Noted."));
    ASSERT_TRUE(test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: the panel shows 2 notes")); }))
        << app.output().right(3000).toStdString();
    // Where the panel lies once its height rests: its buttons are found
    // from its corners, and a corner read while it springs is elsewhere by
    // the time the click lands.
    const auto frame = [&] {
        QString line;
        EXPECT_TRUE(test::waitUntil([&] {
            line = app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "));
            return line.contains(QStringLiteral("; still;"));
        })) << line.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("frame (-?\\d+),(-?\\d+) (\\d+)x(\\d+)")).match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    };
    const auto click = [&](int x, int y) { app.append(QStringLiteral("click %1 %2").arg(x).arg(y)); };

    app.append(QStringLiteral("mem edit 0"));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("type and chapter two"));
    ASSERT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory WHERE body LIKE '%chapter two'") == 1;
    })) << app.output().right(2000).toStdString();
    app.append(QStringLiteral("wait 1"));
    QRect panel = frame();
    shot(QStringLiteral("memory-editor-buttons"));
    // Forget sits left of Done at the editor's foot.
    click(panel.right() - 127, panel.bottom() - 23);
    ASSERT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory_forgotten WHERE title = 'Thesis'") == 1;
    })) << app.output().right(2000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory"), 1);
    app.append(QStringLiteral("do toast-click Undo"));
    EXPECT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory WHERE title = 'Thesis' AND body LIKE "
                     "'Chapter one is done.%chapter two'") == 1;
    })) << "the edit made before Forget is lost";
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory_forgotten"), 0);

    // Done closes the editor: Escape then leaves the panel itself.
    app.append(QStringLiteral("mem edit 0"));
    app.append(QStringLiteral("wait 1"));
    panel = frame();
    click(panel.right() - 55, panel.bottom() - 23);
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: Esc goes back to the bar")); }))
        << app.output().right(2000).toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("memory: Esc puts the edit away")))
        << "Done left the editor open";

    // A right-click on Nadia's row opens its menu; its Edit opens the editor.
    app.append(QStringLiteral("mem open"));
    app.append(QStringLiteral("wait 1"));
    panel = frame();
    app.append(QStringLiteral("rclick %1 %2").arg(panel.left() + 100).arg(panel.top() + 113));
    app.append(QStringLiteral("wait 0.5"));
    shot(QStringLiteral("memory-row-menu"));
    // Edit, the menu's first row, beside the pointer.
    app.append(QStringLiteral("click %1 %2").arg(panel.left() + 161).arg(panel.top() + 135));
    app.append(QStringLiteral("wait 1"));
    shot(QStringLiteral("memory-row-edit"));
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: Esc puts the edit away")); }))
        << "the row menu's Edit opened no editor";

    // The kind button's menu moves the entry to Topics.
    app.append(QStringLiteral("mem edit 0"));
    app.append(QStringLiteral("wait 1"));
    panel = frame();
    click(panel.left() + 67, panel.bottom() - 23);
    app.append(QStringLiteral("wait 0.5"));
    shot(QStringLiteral("memory-kind-menu"));
    // Topic, the menu's second row, under the button.
    click(panel.left() + 94, panel.bottom() + 50);
    EXPECT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory WHERE title = 'Thesis' AND kind = 'topic'") == 1;
    })) << app.output().right(2000).toStdString();
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return app.output().count(QStringLiteral("memory: Esc puts the edit away")) == 2; }));

    // The header's add button makes a new note; its back button leaves.
    app.append(QStringLiteral("wait 1"));
    panel = frame();
    click(panel.right() - 32, panel.top() + 31);
    EXPECT_TRUE(
        test::waitUntil([&] { return count("SELECT count(*) FROM coworker_memory WHERE title = 'New note'") == 1; }))
        << app.output().right(2000).toStdString();
    app.append(QStringLiteral("wait 1"));
    panel = frame();
    click(panel.left() + 32, panel.top() + 31);
    EXPECT_TRUE(test::waitUntil([&] {
        return !app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "))
                    .contains(QStringLiteral("body memory"));
    })) << app.output().right(2000).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory WHERE title = 'New note'"), 0)
        << "a new note left untouched is thrown away";
    app.stop();
}

// The kind menu over the editor is worked with the keys a person presses,
// through the window as the keyboard delivers them: the coworker panel
// under the memory must leave the arrows, Return and Escape to the menu
// (its Down would open the list of earlier conversations behind it, its
// Escape close the coworker). Each row: the keys pressed after the menu
// opens, then Return, and the kind the entry ends as.
TEST_F(CoworkerMemoryWindow, TheKindMenuAnswersTheKeys)
{
    editThesis();
    if (HasFatalFailure()) return;
    const QString line = app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("frame (-?\\d+),(-?\\d+) (\\d+)x(\\d+)")).match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const QRect panel(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QString kindButton = QStringLiteral("click %1 %2").arg(panel.left() + 67).arg(panel.bottom() - 23);
    const auto menuOpen = [&] {
        return app.ask(QStringLiteral("menu-frame"), QStringLiteral("TestDriver menu-frame "))
            .startsWith(QStringLiteral("memory-kind:"));
    };
    const auto kindIs = [&](const char* kind) {
        return count(QStringLiteral("SELECT count(*) FROM coworker_memory WHERE title = 'Thesis' AND kind = '%1'")
                         .arg(QLatin1String(kind))) == 1;
    };

    struct Case {
        QStringList keys;
        const char* kind;
    };
    const Case cases[] = {
        {{QStringLiteral("126")}, "person"},                                             // Up from the checked kind
        {{QStringLiteral("115"), QStringLiteral("125"), QStringLiteral("125")}, "area"}, // Home, Down, Down
        {{QStringLiteral("125"), QStringLiteral("125")}, "project"},                     // on from the checked area
        {{QStringLiteral("115"), QStringLiteral("126")}, "project"},                     // Up from the first wraps
        {{QStringLiteral("119"), QStringLiteral("126"), QStringLiteral("126"), QStringLiteral("126")}, "topic"},
    };
    for (const Case& c : cases) {
        app.append(kindButton);
        ASSERT_TRUE(test::waitUntil(menuOpen)) << c.kind;
        for (const QString& key : c.keys) app.append(QStringLiteral("key ") + key);
        if (&c == &cases[1]) shot(QStringLiteral("memory-kind-menu-keys"));
        app.append(QStringLiteral("key 36"));
        EXPECT_TRUE(test::waitUntil([&] { return kindIs(c.kind); }))
            << "keys " << c.keys.join(u' ').toStdString() << " should choose " << c.kind << "\n"
            << app.output().right(2000).toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return !menuOpen(); })) << "Return left the menu open";
    }

    // Escape closes the menu alone: the kind stays, the editor and the
    // memory stay on screen, and the coworker stays open.
    app.append(kindButton);
    ASSERT_TRUE(test::waitUntil(menuOpen));
    app.append(QStringLiteral("key 125"));
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(test::waitUntil([&] { return !menuOpen(); })) << "Escape left the menu open";
    EXPECT_TRUE(kindIs("topic"));
    const QString after = app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "));
    EXPECT_TRUE(after.contains(QStringLiteral("body memory"))) << after.toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("memory: Esc"))) << "the menu's Escape reached the memory";
    // The next Escape is the memory's own: it puts the edit away.
    app.append(QStringLiteral("key 53"));
    EXPECT_TRUE(
        test::waitUntil([&] { return app.output().contains(QStringLiteral("memory: Esc puts the edit away")); }))
        << app.output().right(2000).toStdString();
    app.stop();
}

// Quitting with an entry open in the editor writes what was typed in it,
// and the panel going away with its window rebuilds nothing on the way
// out (the reload its write causes had rebuilt rows under a window being
// torn down, and the application crashed as it quit).
TEST_F(CoworkerMemoryWindow, QuittingWithTheEditorOpenWritesItAndEndsCleanly)
{
    editThesis();
    if (HasFatalFailure()) return;
    app.append(QStringLiteral("type  Two begun."));
    ASSERT_TRUE(test::waitUntil([&] {
        return count("SELECT count(*) FROM coworker_memory WHERE body = 'Chapter one is done. Two begun.'") == 1;
    })) << app.output().right(2000).toStdString();
    // Typed and quit at once, before its delayed write is due.
    app.append(QStringLiteral("type  Three."));
    app.ask(QStringLiteral("cwpanel"), QStringLiteral("TestDriver coworker panel: "));
    app.stop();
    EXPECT_EQ(count("SELECT count(*) FROM coworker_memory WHERE body = 'Chapter one is done. Two begun. Three.'"), 1);
}

} // namespace
