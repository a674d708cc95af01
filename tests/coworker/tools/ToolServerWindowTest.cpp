#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"
#include "support/ToolServerSession.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// The window and a tool server share one library: a page the tool server
// writes shows in the running window's model through the library-changed
// notice, without a restart.
TEST(ToolServerWindow, TheWindowSeesWhatTheToolServerWrote)
{
    AppProcess app;
    ASSERT_TRUE(app.start());
    ASSERT_NE(app.ask(QStringLiteral("lib folder top Inbox"), QStringLiteral("TestDriver lib folder: ")), QStringLiteral("-"))
        << app.output().toStdString();

    QProcess server;
    ASSERT_TRUE(app.startToolServer(server));
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
                 R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                 R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"create_page","arguments":)"
                 R"({"title":"From the coworker","markdown":"Hello","parentId":null}}})" "\n");
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += server.readAllStandardOutput();
        return out.count('\n') >= 2;
    }, std::chrono::seconds(30))) << out.constData();
    QElapsedTimer clock;
    clock.start();
    const QJsonObject reply = QJsonDocument::fromJson(out.split('\n').at(1)).object();
    const QString text = reply[QStringLiteral("result")][QStringLiteral("content")][0][QStringLiteral("text")].toString();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Created page “From the coworker” (id: "))) << text.toStdString();
    const QString id = text.section(QStringLiteral("(id: "), 1).section(u')', 0, 0);

    QString seen;
    for (int attempt = 0; attempt < 200 && seen != QStringLiteral("From the coworker"); ++attempt)
        seen = app.ask(QStringLiteral("lib title ") + id, QStringLiteral("TestDriver lib title: "));
    EXPECT_EQ(seen, QStringLiteral("From the coworker"));
    // The window reloaded because the tool server's change notice reached it
    // (nothing else in the window reloads the library for a page row).
    EXPECT_TRUE(app.output().contains(QStringLiteral("library: changed by another process; reloading")))
        << app.output().toStdString();
    RecordProperty("shownAfterMs", int(clock.elapsed()));

    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().constData();
    app.stop();
}


QString storedPage(const AppProcess& app, const QString& id)
{
    try {
        SQLite db(app.databasePath());
        const auto docs = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                            [](SQLite::Statement& s) { return s.string(0); });
        return docs.empty() ? QString() : docs.front();
    } catch (const SQLite::Failure&) {
        return QString();
    }
}

QString pageViews(AppProcess& app, const QString& id)
{
    return app.ask(QStringLiteral("pageviews ") + id, QStringLiteral("TestDriver pageviews ") + id);
}

// Types `words` into the focused page and holds the whole window still (as
// a busy machine may) while the save the typing started waits, until
// another process stores the page. False when the save was not waiting.
bool typeAndHold(AppProcess& app, const QString& id, const QString& words, qsizetype& from)
{
    from = app.output().size();
    app.append(QStringLiteral("type-and-hold ") + id + u' ' + words);
    QString said;
    waitUntil([&] {
        said = app.output().mid(from);
        return said.contains(QStringLiteral("TestDriver type-and-hold: held dirty "));
    }, std::chrono::seconds(20));
    return said.contains(QStringLiteral("TestDriver type-and-hold: held dirty true"));
}

// Whether the window went on after another process stored the page.
bool wentOn(AppProcess& app, qsizetype from)
{
    return waitUntil([&] {
        return app.output().mid(from).contains(QStringLiteral("TestDriver type-and-hold: let go, written"));
    }, std::chrono::seconds(20));
}

// What the person types into an open page and what a tool server writes to
// it while the typing waits for its save both end up stored; where both
// changed the same line, the tool server's words show, a toast says which
// way the window learnt of them, and one Ctrl+Z brings the person's back,
// which is then saved. The window learns of the write either from its own
// save, which finds the tool server's version stored (the tool server's
// notices reach no window, as when one is lost or late), or from the
// notice, which comes while the typing still waits for its save.
TEST(ToolServerWindow, TypingAndTheToolServersWritesOfTheOpenPageBothStay)
{
    const QString added = QStringLiteral("Added by the tool.");
    const QString reloading = QStringLiteral("library: changed by another process; reloading");
    const struct {
        const char* name;
        bool noticed; // else the notices are lost
        QString told;
    } routes[] = {
        {"the save finds it", false,
         QStringLiteral("This page’s other view changed the lines you were writing — Ctrl+Z brings yours back")},
        {"the notice comes before the save", true,
         QStringLiteral("The coworker changed the lines you were writing — Ctrl+Z brings yours back")},
    };
    // Each route on a window of its own, which a failed step of another
    // leaves alone.
    const auto clash = [&](const auto& route) {
        AppProcess app;
        ASSERT_TRUE(app.start());
        const QString folder =
            app.ask(QStringLiteral("lib folder top Inbox"), QStringLiteral("TestDriver lib folder: "));
        const QString page = app.ask(QStringLiteral("lib page ") + folder + QStringLiteral(" Notes"),
                                     QStringLiteral("TestDriver lib page: "));
        app.append(QStringLiteral("openid ") + page);
        ASSERT_TRUE(waitUntil([&] { return pageViews(app, page).startsWith(QStringLiteral(": 1 ")); },
                              std::chrono::seconds(20)))
            << pageViews(app, page).toStdString();
        ToolServerSession server(app, route.noticed);
        ASSERT_TRUE(server.ready());
        app.append(QStringLiteral("focus-page"));

        // A word typed, a line added by the tool server before the word's
        // save, and a second word after it.
        qsizetype from = 0;
        ASSERT_TRUE(typeAndHold(app, page, QStringLiteral("First"), from)) << app.output().mid(from).toStdString();
        EXPECT_EQ(
            server.call(QStringLiteral("write_page"), QJsonObject{{"id", page}, {"mode", "append"}, {"text", added}}),
            QStringLiteral("Added to “Notes”."));
        ASSERT_TRUE(wentOn(app, from)) << app.output().mid(from).toStdString();
        ASSERT_TRUE(app.output().mid(from).contains(QStringLiteral("the other version holds the words false")))
            << "the word was saved before the tool server wrote";
        ASSERT_TRUE(
            waitUntil([&] { return pageViews(app, page).contains(QStringLiteral("\"First | Added by the tool.")); },
                      std::chrono::seconds(10)))
            << pageViews(app, page).toStdString();
        app.append(QStringLiteral("type  Second"));
        // Whether the stored page comes to hold `words` beside the tool
        // server's line.
        QString stored;
        const auto storedBeside = [&](const QString& words) {
            return waitUntil(
                [&] {
                    stored = storedPage(app, page);
                    return stored.contains(words) && stored.contains(added);
                },
                std::chrono::seconds(10));
        };
        EXPECT_TRUE(storedBeside(QStringLiteral("First Second")))
            << stored.toStdString() << pageViews(app, page).toStdString();

        // The person adds to the line while the tool server rewrites its words.
        const auto rewrite = [&] {
            return server.call(
                QStringLiteral("edit_page"),
                QJsonObject{{"id", page},
                            {"edits", QJsonArray{QJsonObject{{"old", "First Second"}, {"new", "Both changed"}}}}});
        };
        const QString edited = QStringLiteral("Edited “Notes” (1 change).");
        if (route.noticed) {
            // The typing's save waits until the window has taken the tool
            // server's version in from its notice.
            from = app.output().size();
            ASSERT_EQ(app.ask(QStringLiteral("hold-typing-saves ") + page + QStringLiteral(" on"),
                              QStringLiteral("TestDriver hold-typing-saves: ")),
                      QStringLiteral("held"));
            app.append(QStringLiteral("type  Third"));
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QString views = pageViews(app, page);
                    return views.contains(QStringLiteral("dirty true \"First Second Third"));
                },
                std::chrono::seconds(10)))
                << pageViews(app, page).toStdString();
            EXPECT_EQ(rewrite(), edited);
        } else {
            ASSERT_TRUE(typeAndHold(app, page, QStringLiteral(" Third"), from)) << app.output().mid(from).toStdString();
            EXPECT_EQ(rewrite(), edited);
            ASSERT_TRUE(wentOn(app, from)) << app.output().mid(from).toStdString();
            ASSERT_TRUE(app.output().mid(from).contains(QStringLiteral("the other version holds the words false")))
                << "the words were saved before the tool server wrote";
        }
        EXPECT_TRUE(waitUntil([&] {
            return app.output().mid(from).contains(QStringLiteral("TestDriver toast shown: ") + route.told);
        })) << app.output().right(2000).toStdString();
        QString shown;
        EXPECT_TRUE(waitUntil(
            [&] {
                return (shown = pageViews(app, page)).contains(QStringLiteral("\"Both changed | Added by the tool."));
            },
            std::chrono::seconds(10)))
            << shown.toStdString();
        EXPECT_TRUE(storedBeside(QStringLiteral("Both changed"))) << stored.toStdString();
        // Told once, in this route's words only.
        const QString said = app.output().mid(from);
        EXPECT_EQ(said.count(QStringLiteral("TestDriver toast shown: ")), 1) << said.toStdString();
        EXPECT_EQ(said.contains(reloading), route.noticed) << said.toStdString();
        if (route.noticed) {
            ASSERT_EQ(app.ask(QStringLiteral("hold-typing-saves ") + page + QStringLiteral(" off"),
                              QStringLiteral("TestDriver hold-typing-saves: ")),
                      QStringLiteral("let go"));
        }

        // The person's words come back, stay beside the tool server's line,
        // and are saved.
        app.append(QStringLiteral("key 6 cmd"));
        EXPECT_TRUE(waitUntil([&] {
            return (shown = pageViews(app, page)).contains(QStringLiteral("\"First Second Third | Added by the tool."));
        })) << shown.toStdString();
        EXPECT_TRUE(storedBeside(QStringLiteral("First Second Third"))) << stored.toStdString();

        // The undo leaves the caret at the end of the words it brought back,
        // and after a second clash the caret stays in the line the person was
        // typing, now the tool server's, so the next keys go on there and not
        // at the start of the line after.
        ASSERT_TRUE(typeAndHold(app, page, QStringLiteral(" Fourth"), from)) << app.output().mid(from).toStdString();
        EXPECT_EQ(server.call(QStringLiteral("edit_page"),
                              QJsonObject{{"id", page},
                                          {"edits", QJsonArray{QJsonObject{{"old", "First Second Third"},
                                                                           {"new", "Tool again"}}}}}),
                  edited);
        ASSERT_TRUE(wentOn(app, from)) << app.output().mid(from).toStdString();
        ASSERT_TRUE(waitUntil(
            [&] { return (shown = pageViews(app, page)).contains(QStringLiteral("\"Tool again | Added by the tool.")); },
            std::chrono::seconds(10)))
            << shown.toStdString();
        app.append(QStringLiteral("type xxx"));
        EXPECT_TRUE(waitUntil([&] {
            return (shown = pageViews(app, page)).contains(QStringLiteral("\"Tool againxxx | Added by the tool."));
        })) << shown.toStdString();
        EXPECT_TRUE(storedBeside(QStringLiteral("Tool againxxx"))) << stored.toStdString();
        app.stop();
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        clash(route);
    }
}

// An open page in the window, and a tool server on the same library.
struct OpenPageWithToolServer {
    AppProcess app;
    QString page;
    std::unique_ptr<ToolServerSession> server;

    bool open()
    {
        if (!app.start()) return false;
        const QString folder = app.ask(QStringLiteral("lib folder top Inbox"), QStringLiteral("TestDriver lib folder: "));
        page = app.ask(QStringLiteral("lib page ") + folder + QStringLiteral(" Notes"), QStringLiteral("TestDriver lib page: "));
        app.append(QStringLiteral("openid ") + page);
        if (!waitUntil([&] { return pageViews(app, page).startsWith(QStringLiteral(": 1 ")); }, std::chrono::seconds(20)))
            return false;
        server = std::make_unique<ToolServerSession>(app);
        app.append(QStringLiteral("focus-page"));
        return server->ready();
    }

    // Types `words` while the library's page writes are held, until the
    // save has looked at the stored page and sent its write, which then
    // waits for the next writer of the page. False when it did not get there.
    bool typeAndSendTheSave(const QString& words)
    {
        if (app.ask(QStringLiteral("hold-page-writes ") + page, QStringLiteral("TestDriver hold-page-writes: ")) != u"held")
            return false;
        app.append(QStringLiteral("type ") + words);
        return waitUntil([&] {
            const QString views = pageViews(app, page);
            return views.contains(words) && views.contains(QStringLiteral("dirty false"));
        }, std::chrono::seconds(10)) && !storedPage(app, page).contains(words);
    }

    QString append(const QString& line)
    {
        return server->call(QStringLiteral("write_page"), QJsonObject{{"id", page}, {"mode", "append"}, {"text", line}});
    }

    // Whether the stored page comes to hold every one of `texts`.
    bool storedHolds(const QStringList& texts, QString& stored)
    {
        return waitUntil([&] {
            stored = storedPage(app, page);
            return std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return stored.contains(t); });
        }, std::chrono::seconds(15));
    }
};

// A tool server stores the open page after the window's save looked at the
// stored page and before its write lands: the write stores nothing over the
// tool server's line; the save merges it in and stores both. The same when
// the page closes, or the window quits, before the write's outcome is back.
TEST(ToolServerWindow, AWriteBetweenTheSavesLookAndItsWriteIsMergedIn)
{
    const QString line = QStringLiteral("Added by the tool.");
    {
        OpenPageWithToolServer window;
        ASSERT_TRUE(window.open()) << window.app.output().toStdString();
        ASSERT_TRUE(window.typeAndSendTheSave(QStringLiteral("Open words"))) << pageViews(window.app, window.page).toStdString();
        EXPECT_EQ(window.append(line), QStringLiteral("Added to “Notes”."));
        QString stored;
        EXPECT_TRUE(window.storedHolds({QStringLiteral("Open words"), line}, stored)) << stored.toStdString();
        QString shown;
        EXPECT_TRUE(waitUntil([&] {
            shown = pageViews(window.app, window.page);
            return shown.contains(QStringLiteral("Open words")) && shown.contains(line);
        })) << shown.toStdString();
        window.app.stop();
    }
    {
        // The page closes while the write waits.
        OpenPageWithToolServer window;
        ASSERT_TRUE(window.open()) << window.app.output().toStdString();
        ASSERT_TRUE(window.typeAndSendTheSave(QStringLiteral("Closing words"))) << pageViews(window.app, window.page).toStdString();
        window.app.append(QStringLiteral("key 33 cmd")); // Back
        ASSERT_TRUE(waitUntil([&] { return pageViews(window.app, window.page).startsWith(QStringLiteral(": 0 ")); }))
            << pageViews(window.app, window.page).toStdString();
        EXPECT_EQ(window.append(line), QStringLiteral("Added to “Notes”."));
        QString stored;
        EXPECT_TRUE(window.storedHolds({QStringLiteral("Closing words"), line}, stored)) << stored.toStdString();
        window.app.stop();
    }
    {
        // The window quits while the write waits.
        OpenPageWithToolServer window;
        ASSERT_TRUE(window.open()) << window.app.output().toStdString();
        ASSERT_TRUE(window.typeAndSendTheSave(QStringLiteral("Parting words"))) << pageViews(window.app, window.page).toStdString();
        window.app.append(QStringLiteral("key 12 cmd"));
        ASSERT_TRUE(waitUntil([&] { return window.app.output().contains(QStringLiteral("quit: asked to quit")); }))
            << window.app.output().right(2000).toStdString();
        EXPECT_EQ(window.append(line), QStringLiteral("Added to “Notes”."));
        EXPECT_TRUE(waitUntil([&] { return !window.app.running(); }, std::chrono::seconds(30)));
        window.app.stop();
        QString stored;
        EXPECT_TRUE(window.storedHolds({QStringLiteral("Parting words"), line}, stored)) << stored.toStdString();
    }
}

} // namespace
} // namespace corbelia::test
