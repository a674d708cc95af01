#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/LocalServer.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>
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
                                                            QStringLiteral(":suppressions=") + test::sourcePath(u"tests/ubsan-webengine.supp"));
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

bool near(const QColor& seen, const QColor& wanted, int by)
{
    return std::abs(seen.red() - wanted.red()) <= by && std::abs(seen.green() - wanted.green()) <= by &&
           std::abs(seen.blue() - wanted.blue()) <= by;
}

// The website's card on the canvas shows the green site's picture: the
// band's green where the card is drawn, and not the canvas around it. The
// window is looked at until the card's face has drawn the picture.
testing::AssertionResult cardShowsTheBand(test::AppProcess& app, const QString& id, const QString& name)
{
    QColor drawn, around;
    QRectF card;
    const bool shown = test::waitUntil(
        [&] {
            card = test::rectIn(app.ask(QStringLiteral("card-frame ") + id, QStringLiteral("TestDriver card-frame: ")));
            if (card.isEmpty()) return false;
            const QImage window = test::keepShot(app, name);
            const QPoint inside = QPointF(card.center().x(), card.top() + card.height() * 0.25).toPoint();
            const QPoint beside = QPointF(card.left() - 40, card.center().y()).toPoint();
            if (!window.rect().contains(inside) || !window.rect().contains(beside)) return false;
            drawn = window.pixelColor(inside);
            around = window.pixelColor(beside);
            return near(drawn, QColor(0x10, 0xa0, 0x40), 30) && around.red() > 200;
        },
        60s);
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "card " << card.x() << "," << card.y() << " " << card.width() << "x"
                                       << card.height() << " drew " << drawn.name().toStdString() << ", beside it "
                                       << around.name().toStdString();
}

// The full-window screen of `id` once it has grown and come to rest with
// `shows` in its picture area (the driver's words: "failed again",
// "picture tiles", ...).
bool linkScreenShows(test::AppProcess& app, const QString& id, const QString& shows)
{
    return test::waitUntil(
        [&] {
            return app.ask(QStringLiteral("do link-screen"), QStringLiteral("TestDriver link-screen: ")) ==
                   id + QStringLiteral(" rested ") + shows;
        },
        60s);
}

// The program started with its web engine, its window taking the keys.
testing::AssertionResult startTakingKeys(test::AppProcess& app)
{
    engineEnvironment(app);
    if (!app.start({QStringLiteral("mark opened"), QStringLiteral("caret on")}))
        return testing::AssertionFailure() << "the program did not start";
    if (!app.waitForReply(QStringLiteral("^TestDriver mark opened "), 60s))
        return testing::AssertionFailure() << app.output().toStdString();
    if (!takesKeys(app)) return testing::AssertionFailure() << "the window never took the keys";
    return testing::AssertionSuccess();
}

// An address pasted on the canvas becomes a website card, and the program
// takes its picture, title and text offscreen.
TEST(LinkCaptureEndToEnd, APastedAddressGetsItsPictureAndTitle)
{
    GreenSite site;
    test::AppProcess app;
    // Command-V (the key code of V) once the window takes the keys.
    ASSERT_TRUE(startTakingKeys(app));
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

    EXPECT_TRUE(cardShowsTheBand(app, id, QStringLiteral("website-card-picture")));
    app.stop();
}

namespace {

// What the web-capture service answers: a red picture 1200 rows tall.
QByteArray servicePicture()
{
    const QByteArray png = test::pngOf(1440, 1200, 0xC82828);
    const QJsonObject shot{{QStringLiteral("success"), true},
                           {QStringLiteral("data"),
                            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())}};
    return QJsonDocument(QJsonObject{{QStringLiteral("screenshot"), shot}}).toJson(QJsonDocument::Compact);
}

} // namespace

// With the service's key in the key file, a pasted address's picture comes
// from the service; when the service fails, the offscreen capture takes it
// and its picture alone counts.
TEST(LinkCaptureEndToEnd, WithAServiceKeyTheServiceTakesThePictureAndItsFailureLeavesItToTheOffscreenCapture)
{
    GreenSite site;
    test::LocalServer service;
    test::AppProcess app;
    engineEnvironment(app);
    app.setEnvironment(QStringLiteral("CORBELIA_WEB_CAPTURE_ENDPOINT"), service.url(QString()).toString());
    const QString keys = app.home() + QStringLiteral("/.local/share/Corbelia/keys.env");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keys).path()));
    ASSERT_TRUE(test::writeFile(keys, "CORBELIA_WEB_CAPTURE_KEY=\"from-the-file\"\n"));
    ASSERT_TRUE(app.start({QStringLiteral("mark opened"), QStringLiteral("caret on")}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark opened "), 60s)) << app.output().toStdString();
    ASSERT_TRUE(takesKeys(app));
    struct Case {
        int status;
        QColor colour;
        QSize size;
    };
    const Case cases[] = {
        {200, QColor(200, 40, 40), QSize(1440, 1200)},
        {500, QColor(0x10, 0xa0, 0x40), QSize(1440, 900)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        service.route("/v1/web/scrape", {c.status == 200 ? servicePicture() : QByteArray("{}"), "application/json",
                                         c.status});
        const QString address = site.url() + QStringLiteral("?n=%1").arg(n++);
        pasteOnCanvas(app, address);
        const QString id = linkFor(app, address);
        ASSERT_FALSE(id.isEmpty()) << app.output().toStdString();
        const QString picture = app.libraryRoot() + QStringLiteral("/.corbelia/shots/") + id + QStringLiteral(".jpg");
        ASSERT_TRUE(reaches(app, id, QStringLiteral("picture"))) << app.output().toStdString();
        const QImage taken(picture);
        EXPECT_EQ(taken.size(), c.size);
        const QColor at = taken.pixelColor(720, 200);
        EXPECT_NEAR(at.red(), c.colour.red(), 12) << at.name().toStdString();
        EXPECT_NEAR(at.green(), c.colour.green(), 12) << at.name().toStdString();
        EXPECT_NEAR(at.blue(), c.colour.blue(), 12) << at.name().toStdString();
        const QList<test::LocalServer::Request> asked = service.requestsFor("/v1/web/scrape");
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.back().headers.value("authorization"), QByteArray("Bearer from-the-file"));
        EXPECT_TRUE(asked.back().body.contains(address.toUtf8())) << "the service is asked for the address";
    }
    EXPECT_FALSE(app.output().contains(QStringLiteral("from-the-file"))) << "the key is never logged";
    // The launch moves the key into the keychain only where there is one: a
    // driven run has none, so the file keeps it.
    EXPECT_EQ(test::readFile(keys), QByteArray("CORBELIA_WEB_CAPTURE_KEY=\"from-the-file\"\n"));
    app.stop();
}

// An address typed into the palette or pasted as text is kept as it was
// written, its scheme and path in their case, and its picture is taken from
// the address it means (one the person gave, so on this computer is theirs).
TEST(LinkCaptureEndToEnd, TypedAndPastedAddressesKeepTheirCaseAndGetTheirPicture)
{
    GreenSite site;
    test::AppProcess app;
    ASSERT_TRUE(startTakingKeys(app));
    const QString base = QStringLiteral("HTTP://127.0.0.1:%1/").arg(site.server.serverPort());
    struct Case {
        QString address;
        bool palette;
    };
    const Case cases[] = {{base + QStringLiteral("Typed/Page"), true}, {base + QStringLiteral("Pasted/Page"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        if (c.palette) {
            app.append(QStringLiteral("palette-open"));
            ASSERT_TRUE(test::waitUntil([&] {
                return app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: ")).startsWith(u"open=1");
            }));
            app.append(QStringLiteral("type ") + c.address);
            // Return saves the query as a website once the palette found nothing for it.
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    const QString state =
                        app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: "));
                    return state.contains(QStringLiteral("searching=0")) &&
                           state.endsWith(QStringLiteral("query=") + c.address);
                },
                30s))
                << app.output().right(2000).toStdString();
            app.append(QStringLiteral("key 36"));
        } else {
            app.append(QStringLiteral("pb-text ") + c.address);
            app.append(QStringLiteral("key 9 cmd"));
        }
        const QString id = linkFor(app, c.address);
        ASSERT_FALSE(id.isEmpty()) << app.output().right(3000).toStdString();
        const QString picture = app.libraryRoot() + QStringLiteral("/.corbelia/shots/") + id + QStringLiteral(".jpg");
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(picture).size() > 0; }, 90s)) << app.output().toStdString();
        EXPECT_NEAR(QImage(picture).pixelColor(720, 200).green(), 0xa0, 12);
        // The page ended where it was asked: the item keeps the words too.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                SQLite db(app.databasePath());
                const auto rows = db.query<QString>(
                    QStringLiteral("SELECT n.url || '|' || coalesce(l.final_url, '') || '|' || n.title FROM nodes n "
                                   "JOIN links l ON l.node_id = n.id WHERE n.id = ?"),
                    {id}, [](SQLite::Statement& s) { return s.string(0); });
                return !rows.empty() && rows.front() == c.address + u'|' + c.address + QStringLiteral("|Green");
            },
            30s));
    }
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
    ASSERT_TRUE(app.start({QStringLiteral("mark opened"), QStringLiteral("caret on")}));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark opened "), 60s)) << app.output().toStdString();
    ASSERT_TRUE(takesKeys(app));
    // The system's network monitor says the network went away.
    ASSERT_EQ(app.ask(QStringLiteral("do network off"), QStringLiteral("TestDriver network: ")), QStringLiteral("off"));

    // Two addresses at once, neither answering yet, while the network is away.
    // The system may hand the same free port out twice in a row.
    const quint16 first = closedPort();
    quint16 second = closedPort();
    while (second == first) second = closedPort();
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
    ASSERT_EQ(app.ask(QStringLiteral("do network on"), QStringLiteral("TestDriver network: ")), QStringLiteral("on"));
    ASSERT_TRUE(reaches(app, waiting, QStringLiteral("picture"))) << app.output().toStdString();
    EXPECT_TRUE(cardShowsTheBand(app, waiting, QStringLiteral("website-card-back-online")));
    ASSERT_TRUE(reaches(app, failed, QStringLiteral("failed"))) << app.output().toStdString();

    // Its screen says the page could not be shown, with Try again on the
    // status card, once it has grown.
    GreenSite answering(second);
    ASSERT_TRUE(answering.server.isListening());
    app.append(QStringLiteral("openid ") + failed);
    ASSERT_TRUE(linkScreenShows(app, failed, QStringLiteral("failed again"))) << app.output().right(3000).toStdString();
    const QImage failedScreen = test::keepShot(app, QStringLiteral("website-failed-screen"));
    ASSERT_FALSE(failedScreen.isNull());
    // Near the top left of the picture area, which starts about 240 across
    // and 90 down in a window of 1440 by 900.
    const QPoint nearTopLeft(300, 150);
    const QColor card = failedScreen.pixelColor(nearTopLeft);
    EXPECT_TRUE(near(card, QColor(242, 242, 247), 3)) << card.name().toStdString();
    EXPECT_EQ(app.ask(QStringLiteral("do press TryAgain"), QStringLiteral("TestDriver press: ")), QStringLiteral("TryAgain"));
    ASSERT_TRUE(reaches(app, failed, QStringLiteral("picture"))) << app.output().toStdString();
    ASSERT_TRUE(linkScreenShows(app, failed, QStringLiteral("picture tiles"))) << app.output().right(3000).toStdString();
    const QImage takenScreen = test::keepShot(app, QStringLiteral("website-taken-screen"));
    ASSERT_FALSE(takenScreen.isNull());
    const QColor band = takenScreen.pixelColor(nearTopLeft);
    EXPECT_TRUE(near(band, QColor(0x10, 0xa0, 0x40), 30)) << band.name().toStdString();

    // The screen's header opens the website's menu from its pill.
    EXPECT_EQ(app.ask(QStringLiteral("do press websiteOptions"), QStringLiteral("TestDriver press: ")),
              QStringLiteral("websiteOptions"));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("shot ") + test::shotPath(QStringLiteral("website-menu-screen")));
    app.append(QStringLiteral("mark menu"));
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark menu "), 30s));
    app.stop();
}
