#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// One page on 127.0.0.1: a green band over white.
class GreenSite : public QObject {
public:
    explicit GreenSite(quint16 port = 0)
    {
        server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }
    QTcpServer server;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        m_requests.remove(socket);
        const QByteArray body = "<!doctype html><title>Green</title><body style=\"margin:0\">"
                                "<div style=\"height:400px;background:#10a040\"></div><p>Below the band.</p>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QHash<QTcpSocket*, QByteArray> m_requests;
};

} // namespace

// The program's web engine, run as root on the offscreen platform.
void engineEnvironment(test::AppProcess& app)
{
    app.setEnvironment(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    app.setEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                           QStringLiteral(":new_delete_type_mismatch=0"));
    app.setEnvironment(QStringLiteral("UBSAN_OPTIONS"), qEnvironmentVariable("UBSAN_OPTIONS") +
                                                            QStringLiteral(":suppressions=" CORBELIA_SOURCE_DIR
                                                                           "/tests/ubsan-webengine.supp"));
}

QString onlyLink(SQLite& db)
{
    const auto ids = db.query<QString>(QStringLiteral("SELECT id FROM nodes WHERE kind = 'link'"), {},
                                       [](SQLite::Statement& s) { return s.string(0); });
    return ids.size() == 1 ? ids.front() : QString();
}

// The link item saved for an address.
QString linkFor(test::AppProcess& app, const QString& address)
{
    QString id;
    test::waitUntil(
        [&] {
            SQLite db(app.databasePath());
            const auto ids = db.query<QString>(QStringLiteral("SELECT node_id FROM links WHERE url = ?"), {address},
                                               [](SQLite::Statement& s) { return s.string(0); });
            id = ids.empty() ? QString() : ids.front();
            return !id.isEmpty();
        },
        30s);
    return id;
}

// A port on this computer where nothing answers, until a test listens there.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether the window takes the keys, as the key one, within a while.
bool takesKeys(test::AppProcess& app)
{
    return test::waitUntil(
        [&] {
            return app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).section(u',', 1, 1) ==
                   QStringLiteral(" key true");
        },
        30s);
}

void pasteOnCanvas(test::AppProcess& app, const QString& address)
{
    app.append(QStringLiteral("pb-url ") + address);
    app.append(QStringLiteral("key 9 cmd"));
}

bool reaches(test::AppProcess& app, const QString& id, const QString& state)
{
    return test::waitUntil(
        [&] {
            return app.ask(QStringLiteral("do link-capture ") + id, QStringLiteral("TestDriver link-capture: ")) == state;
        },
        90s);
}

// An address pasted on the canvas becomes a website card, and the program
// takes its picture, title and text offscreen.
TEST(LinkCaptureEndToEnd, APastedAddressGetsItsPictureAndTitle)
{
    GreenSite site;
    test::AppProcess app;
    engineEnvironment(app);
    ASSERT_TRUE(app.start({QStringLiteral("mark opened"), QStringLiteral("caret on")}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark opened "), 60s)) << app.output().toStdString();
    // Command-V (the key code of V) once the window takes the keys.
    ASSERT_TRUE(takesKeys(app));
    pasteOnCanvas(app, site.url());
    QString id;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            SQLite db(app.databasePath());
            id = onlyLink(db);
            return !id.isEmpty();
        },
        30s))
        << app.output().toStdString();
    const QString picture = app.libraryRoot() + QStringLiteral("/.corbelia/shots/") + id + QStringLiteral(".jpg");
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(picture).size() > 0; }, 90s)) << app.output().toStdString();
    const QImage taken(picture);
    taken.save(test::shotPath(QStringLiteral("link-capture-app")));
    ASSERT_EQ(taken.size(), QSize(1440, 900));
    const QColor band = taken.pixelColor(720, 200);
    EXPECT_NEAR(band.red(), 0x10, 12);
    EXPECT_NEAR(band.green(), 0xa0, 12);
    EXPECT_NEAR(band.blue(), 0x40, 12);
    const QColor below = taken.pixelColor(1200, 700);
    EXPECT_TRUE(below.red() > 245 && below.green() > 245 && below.blue() > 245) << below.name().toStdString();
    EXPECT_TRUE(QDir(app.libraryRoot() + QStringLiteral("/.corbelia/shots"))
                    .entryList({QStringLiteral(".*.jpg")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            SQLite db(app.databasePath());
            const auto rows = db.query<QString>(
                QStringLiteral("SELECT n.title || '|' || coalesce(t.text, '') FROM nodes n LEFT JOIN node_text t ON "
                               "t.node_id = n.id WHERE n.id = ?"),
                {id}, [](SQLite::Statement& s) { return s.string(0); });
            return !rows.empty() && rows.front() == QStringLiteral("Green|Below the band.\nBelow the band.");
        },
        10s));
    app.stop();
}

// A link saved while the program was away at an address on this computer
// (as the tool server saves them) is not fetched: nobody typed it here.
TEST(LinkCaptureEndToEnd, ALocalAddressNobodyTypedIsNotFetched)
{
    GreenSite site;
    test::AppProcess app;
    engineEnvironment(app);
    ASSERT_TRUE(app.start({QStringLiteral("mark opened")}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark opened "), 60s)) << app.output().toStdString();
    app.stop();
    {
        SQLite db(app.databasePath());
        const QString space = db.query<QString>(QStringLiteral("SELECT id FROM spaces LIMIT 1"), {},
                                                [](SQLite::Statement& s) { return s.string(0); })
                                  .at(0);
        db.run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, url, created_at, updated_at) "
                              "VALUES ('site', ?, 'link', '127.0.0.1', 'a0', ?, 0, 0)"),
               {space, site.url()});
        db.run(QStringLiteral("INSERT INTO links (node_id, url) VALUES ('site', ?)"), {site.url()});
    }
    int connections = 0;
    QObject::connect(&site.server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString marker = app.libraryRoot() + QStringLiteral("/.corbelia/shots/site.none");
    ASSERT_TRUE(app.start({QStringLiteral("mark again")}));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(marker); }, 60s)) << app.output().toStdString();
    EXPECT_EQ(connections, 0);
    EXPECT_FALSE(QFileInfo::exists(app.libraryRoot() + QStringLiteral("/.corbelia/shots/site.jpg")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return app.output().contains(QStringLiteral("This page leads to an address on this computer or its network.")); },
        10s))
        << app.output().toStdString();
    app.stop();
}

// With the network away a capture waits for it and runs when it is back;
// a capture that failed while online shows why on the link screen, and Try
// again takes the picture once the site answers.
TEST(LinkCaptureEndToEnd, OfflineCapturesWaitForTheNetworkAndTryAgainTakesAFailedOne)
{
    test::AppProcess app;
    engineEnvironment(app);
    ASSERT_TRUE(app.start({QStringLiteral("mark opened"), QStringLiteral("caret on"), QStringLiteral("do network off")}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark opened "), 60s)) << app.output().toStdString();
    ASSERT_TRUE(takesKeys(app));

    // Two addresses at once, neither answering yet, while the network is away.
    const quint16 first = closedPort(), second = closedPort();
    const QString away = QStringLiteral("http://127.0.0.1:%1/").arg(first);
    const QString stopped = QStringLiteral("http://127.0.0.1:%1/").arg(second);
    app.append(QStringLiteral("pb-text ") + away + QStringLiteral("\\n") + stopped);
    app.append(QStringLiteral("key 9 cmd"));
    const QString waiting = linkFor(app, away), failed = linkFor(app, stopped);
    ASSERT_FALSE(waiting.isEmpty()) << app.output().toStdString();
    ASSERT_FALSE(failed.isEmpty()) << app.output().toStdString();
    ASSERT_TRUE(reaches(app, waiting, QStringLiteral("offline"))) << app.output().toStdString();
    ASSERT_TRUE(reaches(app, failed, QStringLiteral("offline"))) << app.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(app.libraryRoot() + QStringLiteral("/.corbelia/shots/") + waiting + QStringLiteral(".none")));

    // Back online both run again: the one whose site answers gets its
    // picture, the other fails for good, with its marker.
    GreenSite back(first);
    ASSERT_TRUE(back.server.isListening());
    app.append(QStringLiteral("do network on"));
    ASSERT_TRUE(reaches(app, waiting, QStringLiteral("picture"))) << app.output().toStdString();
    ASSERT_TRUE(reaches(app, failed, QStringLiteral("failed"))) << app.output().toStdString();

    GreenSite answering(second);
    ASSERT_TRUE(answering.server.isListening());
    app.append(QStringLiteral("openid ") + failed);
    app.append(QStringLiteral("shot ") + test::shotPath(QStringLiteral("website-failed-screen")));
    EXPECT_EQ(app.ask(QStringLiteral("do press TryAgain"), QStringLiteral("TestDriver press: ")), QStringLiteral("TryAgain"));
    ASSERT_TRUE(reaches(app, failed, QStringLiteral("picture"))) << app.output().toStdString();
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + test::shotPath(QStringLiteral("website-taken-screen")));
    app.append(QStringLiteral("mark shot"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark shot "), 30s));

    // The screen's header opens the website's menu from its pill.
    EXPECT_EQ(app.ask(QStringLiteral("do press websiteOptions"), QStringLiteral("TestDriver press: ")),
              QStringLiteral("websiteOptions"));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + test::shotPath(QStringLiteral("website-menu-screen")));
    app.append(QStringLiteral("mark menu"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark menu "), 30s));
    app.stop();
}
