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
    GreenSite()
    {
        server.listen(QHostAddress::LocalHost, 0);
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

// A link saved while the program was away (as the tool server saves them)
// has no picture: the program takes it when it opens the library.
TEST(LinkCaptureEndToEnd, TheProgramTakesTheMissingPictureOfALinkWhenItOpens)
{
    GreenSite site;
    test::AppProcess app;
    // The web engine of the program, run as root on the offscreen platform.
    app.setEnvironment(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    app.setEnvironment(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                           QStringLiteral(":new_delete_type_mismatch=0"));
    app.setEnvironment(QStringLiteral("UBSAN_OPTIONS"), qEnvironmentVariable("UBSAN_OPTIONS") +
                                                            QStringLiteral(":suppressions=" CORBELIA_SOURCE_DIR
                                                                           "/tests/ubsan-webengine.supp"));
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
    const QString picture = app.libraryRoot() + QStringLiteral("/.corbelia/shots/site.jpg");
    ASSERT_TRUE(app.start({QStringLiteral("mark again")}));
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
    app.stop();
}
