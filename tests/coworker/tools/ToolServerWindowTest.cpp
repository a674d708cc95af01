#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

} // namespace
} // namespace corbelia::test
