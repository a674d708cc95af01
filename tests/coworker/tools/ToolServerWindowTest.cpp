#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>
#include <signal.h>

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


// A `corbelia --mcp` server on the window's library, one call at a time.
class ToolServer {
public:
    explicit ToolServer(const AppProcess& app)
    {
        if (!app.startToolServer(m_process)) return;
        send(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                         {"params", QJsonObject{{"protocolVersion", "2025-06-18"}}}});
        m_ready = reply(1).has_value();
        send(QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }
    ~ToolServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) m_process.kill();
    }
    bool ready() const { return m_ready; }
    // The text of the tool's answer, or a line saying that none came.
    QString call(const QString& tool, const QJsonObject& arguments)
    {
        const int id = ++m_last;
        send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                         {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}});
        const std::optional<QJsonObject> answer = reply(id);
        if (!answer) return QStringLiteral("(no answer) ") + QString::fromUtf8(m_read);
        const QJsonObject& message = *answer;
        return message[QStringLiteral("result")][QStringLiteral("content")][0][QStringLiteral("text")].toString();
    }

private:
    void send(const QJsonObject& message)
    {
        m_process.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    std::optional<QJsonObject> reply(int id)
    {
        std::optional<QJsonObject> found;
        waitUntil([&] {
            m_read += m_process.readAllStandardOutput();
            for (const QByteArray& line : m_read.split('\n')) {
                const QJsonObject message = QJsonDocument::fromJson(line).object();
                if (message.value(QStringLiteral("id")).toInt() == id) found = message;
            }
            return found.has_value();
        }, std::chrono::seconds(30));
        return found;
    }

    QProcess m_process;
    QByteArray m_read;
    int m_last = 1;
    bool m_ready = false;
};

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

// Types into the focused page, then holds the whole window still (as a
// busy machine may) while the save the typing started still waits, so that
// what another process writes meanwhile lands between the typing and its
// save. False when the save was no longer waiting.
bool typeAndHold(AppProcess& app, const QString& id, const QString& words, QElapsedTimer& held)
{
    app.append(QStringLiteral("type ") + words);
    held.start();
    return pageViews(app, id).contains(QStringLiteral("dirty true")) && ::kill(pid_t(app.processId()), SIGSTOP) == 0;
}

// Lets the window go on once its save is overdue (the page saves 0.6 s
// after the last key): the save and the tool server's notice then meet,
// and whichever runs first must take the tool server's words in.
void goOn(AppProcess& app, const QElapsedTimer& held)
{
    waitUntil([&] { return held.elapsed() > 1000; });
    ::kill(pid_t(app.processId()), SIGCONT);
}

// What the person types into an open page and what a tool server writes to
// it while the typing waits for its save both end up stored; where both
// changed the same line, the tool server's words show, a toast says so, and
// one Ctrl+Z brings the person's back.
TEST(ToolServerWindow, TypingAndTheToolServersWritesOfTheOpenPageBothStay)
{
    AppProcess app;
    ASSERT_TRUE(app.start());
    const QString folder = app.ask(QStringLiteral("lib folder top Inbox"), QStringLiteral("TestDriver lib folder: "));
    const QString page = app.ask(QStringLiteral("lib page ") + folder + QStringLiteral(" Notes"), QStringLiteral("TestDriver lib page: "));
    app.append(QStringLiteral("openid ") + page);
    ASSERT_TRUE(waitUntil([&] { return pageViews(app, page).startsWith(QStringLiteral(": 1 ")); }, std::chrono::seconds(20)))
        << pageViews(app, page).toStdString();
    ToolServer server(app);
    ASSERT_TRUE(server.ready());
    app.append(QStringLiteral("focus-page"));

    // A word typed, a line added by the tool server before the word's save,
    // and a second word after it.
    QElapsedTimer held;
    ASSERT_TRUE(typeAndHold(app, page, QStringLiteral("First"), held));
    EXPECT_EQ(server.call(QStringLiteral("write_page"), QJsonObject{{"id", page}, {"mode", "append"}, {"text", "Added by the tool."}}),
              QStringLiteral("Added to “Notes”."));
    const QString between = storedPage(app, page);
    goOn(app, held);
    ASSERT_FALSE(between.contains(QStringLiteral("First"))) << "the word was saved before the tool server wrote";
    ASSERT_TRUE(waitUntil([&] { return pageViews(app, page).contains(QStringLiteral("Added by the tool.")); }, std::chrono::seconds(10)))
        << pageViews(app, page).toStdString();
    app.append(QStringLiteral("type  Second"));
    QString stored;
    EXPECT_TRUE(waitUntil([&] {
        stored = storedPage(app, page);
        return stored.contains(QStringLiteral("First Second")) && stored.contains(QStringLiteral("Added by the tool."));
    }, std::chrono::seconds(10))) << stored.toStdString() << pageViews(app, page).toStdString();

    // The person rewrites the line's second word while the tool server
    // changes the same words: the tool server's stand, told, and one Ctrl+Z
    // brings the person's back, which is then saved.
    for (int i = 0; i < 6; ++i) app.append(QStringLiteral("key 51"));
    ASSERT_TRUE(typeAndHold(app, page, QStringLiteral("Third"), held));
    EXPECT_EQ(server.call(QStringLiteral("edit_page"),
                          QJsonObject{{"id", page}, {"edits", QJsonArray{QJsonObject{{"old", "First Second"}, {"new", "Both changed"}}}}}),
              QStringLiteral("Edited “Notes” (1 change)."));
    goOn(app, held);
    QString shown;
    EXPECT_TRUE(waitUntil([&] { return (shown = pageViews(app, page)).contains(QStringLiteral("\"Both changed | Added by the tool.")); },
                          std::chrono::seconds(10))) << shown.toStdString();
    // Which of the two finds the change first, the tool server's notice or
    // the save's own look at the stored page, decides the words.
    const QString coworker = QStringLiteral("The coworker changed the lines you were writing — Ctrl+Z brings yours back");
    const QString save = QStringLiteral("This page’s other view changed the lines you were writing — Ctrl+Z brings yours back");
    EXPECT_TRUE(waitUntil([&] {
        return app.output().contains(QStringLiteral("TestDriver toast shown: ") + coworker) ||
               app.output().contains(QStringLiteral("TestDriver toast shown: ") + save);
    })) << app.output().right(2000).toStdString();
    app.append(QStringLiteral("key 6 cmd"));
    EXPECT_TRUE(waitUntil([&] { return (shown = pageViews(app, page)).contains(QStringLiteral("\"First Third | Added by the tool.")); }))
        << shown.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        stored = storedPage(app, page);
        return stored.contains(QStringLiteral("First Third")) && stored.contains(QStringLiteral("Added by the tool."));
    }, std::chrono::seconds(10))) << stored.toStdString();
    app.stop();
}

// An open page in the window, and a tool server on the same library.
struct OpenPageWithToolServer {
    AppProcess app;
    QString page;
    std::unique_ptr<ToolServer> server;

    bool open()
    {
        if (!app.start()) return false;
        const QString folder = app.ask(QStringLiteral("lib folder top Inbox"), QStringLiteral("TestDriver lib folder: "));
        page = app.ask(QStringLiteral("lib page ") + folder + QStringLiteral(" Notes"), QStringLiteral("TestDriver lib page: "));
        app.append(QStringLiteral("openid ") + page);
        if (!waitUntil([&] { return pageViews(app, page).startsWith(QStringLiteral(": 1 ")); }, std::chrono::seconds(20)))
            return false;
        server = std::make_unique<ToolServer>(app);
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
