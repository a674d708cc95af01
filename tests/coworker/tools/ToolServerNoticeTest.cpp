// A tool server that makes one change and ends the moment it has answered,
// as an MCP client's short run does, beside a running window: the window
// learns of every change through the library-changed notice.
#include "support/AppProcess.h"
#include "support/TestSupport.h"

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

} // namespace
} // namespace corbelia::test
