// A tool server that makes one change and ends the moment it has answered,
// as an MCP client's short run does, or is killed by its client the moment
// the answer arrives, beside a running window: the window learns of every
// change through the library-changed notice.
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// One run of `corbelia --mcp` on the window's library: the requests are all
// written and its input closed at once, so it ends right after its last
// reply. Its output, or a text naming what went wrong.
QByteArray shortRun(const AppProcess& app, const QByteArray& requests)
{
    QProcess server;
    if (!app.startToolServer(server)) return "did not start";
    server.write(requests);
    server.closeWriteChannel();
    if (!server.waitForFinished(60000)) {
        server.kill();
        server.waitForFinished();
        return "did not end";
    }
    if (server.exitStatus() != QProcess::NormalExit || server.exitCode() != 0)
        return "ended badly: " + server.readAllStandardError();
    return server.readAllStandardOutput();
}

// One run killed (SIGKILL) the instant its reply to the call (id 2) has
// arrived: nothing of its own runs after that. The reply, or a text naming
// what went wrong.
QByteArray killedAtReply(const AppProcess& app, const QByteArray& requests)
{
    QProcess server;
    if (!app.startToolServer(server)) return "did not start";
    server.write(requests);
    QByteArray out;
    while (!out.contains("\"id\":2")) {
        if (!server.waitForReadyRead(60000)) {
            server.kill();
            server.waitForFinished();
            return "no reply: " + out;
        }
        out += server.readAllStandardOutput();
    }
    server.kill();
    server.waitForFinished();
    return out;
}

// The initialize exchange, then `calls` as tools/call requests from id 2 on.
QByteArray callRequests(const std::vector<std::pair<QString, QJsonObject>>& calls)
{
    QByteArray requests = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
                          R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
    int id = 2;
    for (const auto& [name, arguments] : calls) {
        const QJsonObject call{{"jsonrpc", "2.0"},
                               {"id", id++},
                               {"method", "tools/call"},
                               {"params", QJsonObject{{"name", name}, {"arguments", arguments}}}};
        requests += QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n';
    }
    return requests;
}

// The results of the tools/call replies in `out`, in their order.
std::vector<QJsonObject> callResults(const QByteArray& out)
{
    std::vector<QJsonObject> results;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        if (reply.value("id").toInt() >= 2) results.push_back(reply.value("result").toObject());
    }
    return results;
}

QByteArray renameRequests(const QString& id, const QString& title)
{
    const QJsonObject call{{"jsonrpc", "2.0"},
                           {"id", 2},
                           {"method", "tools/call"},
                           {"params", QJsonObject{{"name", "rename"},
                                                  {"arguments", QJsonObject{{"id", id}, {"title", title}}}}}};
    return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
           R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
           QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n';
}

// Whether the window's model shows `title` for the item before the deadline.
bool windowShows(AppProcess& app, const QString& id, const QString& title)
{
    return waitUntil([&] { return app.ask(QStringLiteral("lib title ") + id, QStringLiteral("TestDriver lib title: ")) == title; },
                     std::chrono::seconds(15));
}

// A page, so that nothing on disk changes with it: only the notice can
// make the window reload.
TEST(ToolServerNotice, EachOfThirtyShortRunsIsSeenByTheWindow)
{
    AppProcess app;
    ASSERT_TRUE(app.start());
    const QString id = app.ask(QStringLiteral("lib page top Draft"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(id, QStringLiteral("-")) << app.output().toStdString();
    ASSERT_FALSE(id.contains(u' ')) << id.toStdString();

    for (int run = 1; run <= 30; ++run) {
        const QString title = QStringLiteral("Title %1").arg(run);
        const QByteArray out = shortRun(app, renameRequests(id, title));
        ASSERT_TRUE(out.contains("Renamed page")) << "run " << run << ": " << out.constData();
        ASSERT_TRUE(windowShows(app, id, title)) << "run " << run << " of 30 never reached the window";
    }
    app.stop();
}

TEST(ToolServerNotice, EachOfThirtyRunsKilledAtItsReplyIsSeenByTheWindow)
{
    AppProcess app;
    ASSERT_TRUE(app.start());
    const QString id = app.ask(QStringLiteral("lib page top Draft"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(id, QStringLiteral("-")) << app.output().toStdString();

    for (int run = 1; run <= 30; ++run) {
        const QString title = QStringLiteral("Killed %1").arg(run);
        const QByteArray out = killedAtReply(app, renameRequests(id, title));
        ASSERT_TRUE(out.contains("Renamed page")) << "run " << run << ": " << out.constData();
        ASSERT_TRUE(windowShows(app, id, title)) << "run " << run << " of 30 never reached the window";
    }
    app.stop();
}

// A library whose data folder was removed: the tool server started on it
// (the library a window has open, the one last chosen, named to it or found
// bare from the settings as a person's own start finds it, or one whose
// space folder is still there, with or without the session bus the window
// would answer on) makes no empty library in its place, and says on every
// call what happened. A root with no data folder and no space folder is no
// library: the server makes none there either, and finds nothing in it.
TEST(ToolServerNotice, ARemovedDataFolderIsNeverMadeAgain)
{
    struct Case {
        const char* what;
        bool windowOpen;
        bool lastChosen;
        bool bare;  // started without CORBELIA_LIBRARY
        bool alone; // started without the session bus
        bool spaceFolder;
        bool refused;
    };
    const Case cases[] = {
        {"open in a window", true, false, false, false, true, true},
        {"the library last chosen", false, true, false, false, true, true},
        {"the library last chosen, a bare start", false, true, true, false, true, true},
        {"open in a window, the server without the session bus", true, false, false, true, true, true},
        {"its space folder there", false, false, false, false, true, true},
        {"its space folder there, the server without the session bus", false, false, false, true, true, true},
        {"no space folder either", false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        AppProcess app;
        ASSERT_TRUE(app.start()) << c.what;
        ASSERT_NE(app.ask(QStringLiteral("lib page top Draft"), QStringLiteral("TestDriver lib page: ")),
                  QStringLiteral("-"))
            << c.what;
        if (!c.windowOpen) app.stop();
        const QString data = app.libraryRoot() + QStringLiteral("/.corbelia");
        // The window's own background work may still write there while it
        // is being removed; the removal is done once a pass finds it whole.
        ASSERT_TRUE(waitUntil([&] { return QDir(data).removeRecursively(); }, std::chrono::seconds(20))) << c.what;
        if (!c.spaceFolder) {
            ASSERT_TRUE(QDir(app.libraryRoot() + QStringLiteral("/My Space")).removeRecursively()) << c.what;
        }
        const QString config = app.home() + QStringLiteral("/.config");
        if (c.lastChosen) {
            ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Corbelia")));
            ASSERT_TRUE(writeFile(config + QStringLiteral("/Corbelia/Corbelia.ini"),
                                  "[General]\nlibraryPath=" + app.libraryRoot().toUtf8() + '\n'));
        }

        QProcess server;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        if (c.alone)
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        ASSERT_TRUE(app.startToolServer(server, environment,
                                        c.bare ? QStringList{QStringLiteral("CORBELIA_LIBRARY")} : QStringList{}))
            << c.what;
        server.write(callRequests({{"list", {}}, {"create_page", {{"title", "Lost"}}}}));
        server.closeWriteChannel();
        ASSERT_TRUE(server.waitForFinished(60000)) << c.what;
        const std::vector<QJsonObject> results = callResults(server.readAllStandardOutput());
        ASSERT_EQ(results.size(), 2u) << c.what;
        const QString sentence = QStringLiteral("Corbelia’s data folder in “") + QDir(app.libraryRoot()).dirName() +
                                 QStringLiteral("” was removed, so nothing more can be saved. Quit, put the folder "
                                                "back, and open the library again.");
        const auto textOf = [](const QJsonObject& result) {
            return result.value("content").toArray().at(0).toObject().value("text").toString();
        };
        if (c.refused) {
            for (const QJsonObject& result : results) {
                EXPECT_TRUE(result.value("isError").toBool()) << c.what;
                EXPECT_EQ(textOf(result), sentence) << c.what;
            }
        } else {
            EXPECT_FALSE(results[0].value("isError").toBool()) << c.what;
            EXPECT_EQ(textOf(results[0]), QStringLiteral("(empty)")) << c.what;
            EXPECT_TRUE(results[1].value("isError").toBool()) << c.what;
            EXPECT_EQ(textOf(results[1]),
                      QStringLiteral("This library has no space yet: open it in Corbelia once, then try again."))
                << c.what;
        }
        EXPECT_FALSE(QFileInfo::exists(data)) << c.what;
        app.kill();
    }
}

} // namespace
} // namespace corbelia::test
