/*
 * Runs the real page capture against a small HTTP server on this computer and checks the pixels,
 * titles and failure messages that come out. The first test goes the whole way: a link item is
 * captured through LinkCapture, its JPEG lands in the library's shots folder, and single pixels
 * show which parts of the page were loaded. The second calls WebShot directly through take(),
 * which turns the callback into a return value. The server lives in the test's own thread, so it
 * answers only while waitUntil() lets events run.
 */
#include "SharedLibrary.h"
#include "support/TestSupport.h"

#include "interface/Toasts.h"
#include "library/Library.h"
#include "websites/LinkCapture.h"
#include "websites/WebShot.h"

#include <QDir>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// A small web site on 127.0.0.1: a page with a red band, a picture from the
// site itself and one from a file on this computer, and a download.
class Site : public QObject {
public:
    explicit Site(const QString& localPicture)
        : m_localPicture(localPicture)
    {
        // Port 0 lets the system choose a free port, so test runs do not collide. url() reads the
        // chosen port back, which is why it has to be called after this.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }

    QTcpServer server;
    QStringList asked;

private:
    void read(QTcpSocket* socket)
    {
        // A request may arrive in pieces. The bytes are gathered for each socket until the blank
        // line that ends the headers, and the entry is removed before the reply.
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        // The request line reads like "GET /blue.png HTTP/1.1", so the second word is the path. A
        // line without spaces gives an empty path and ends in the 404 below.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        m_requests.remove(socket);
        asked.append(path);
        if (path == u"/") {
            // The layout fixes where the test looks: the band fills y 0 to 300, the site's picture
            // 300 to 500 and the local file's place 500 to 700, both pictures 400 wide. The untidy
            // title is there to be cleaned.
            const QString page = QStringLiteral(
                "<!doctype html><html><head><title>  The\n\tred   band </title>"
                "<style>body{margin:0;background:#fff;font:20px sans-serif}"
                "#band{height:300px;background:#d02020}img{display:block;width:400px;height:200px}</style></head>"
                "<body><div id=band></div><img src=\"/blue.png\"><img src=\"%1\"><p>Words below.</p></body></html>")
                                     .arg(QUrl::fromLocalFile(m_localPicture).toString());
            reply(socket, "text/html; charset=utf-8", page.toUtf8());
        } else if (path == u"/blue.png") {
            reply(socket, "image/png", test::pngOf(40, 20, 0x1428DC));
        } else if (path == u"/file.bin") {
            reply(socket, "application/octet-stream", QByteArray(2048, 'x'));
        } else {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    }
    static void reply(QTcpSocket* socket, const QByteArray& type, const QByteArray& body)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends what is still in the write buffer before it closes, so the body is not cut
        // short.
        socket->disconnectFromHost();
    }

    QString m_localPicture;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

bool near(QColor seen, QColor wanted)
{
    // JPEG changes colours slightly, so each channel may be off by 12: a wanted red of 208 accepts
    // 196 to 220.
    return std::abs(seen.red() - wanted.red()) <= 12 && std::abs(seen.green() - wanted.green()) <= 12 &&
           std::abs(seen.blue() - wanted.blue()) <= 12;
}

class LinkCaptureEngine : public test::SharedLibrary {
protected:
    void SetUp() override
    {
        SharedLibrary::SetUp();
        // The shared LinkCapture lives across tests, so what an earlier one left is dropped before
        // it is pointed at this test's library.
        LinkCapture::shared().resetForTesting();
        LinkCapture::shared().useLibrary(library());
        library().cardCaches().readNativeShots(library().dataDir() + QStringLiteral("/shots"));
    }
    void TearDown() override
    {
        // Reset while the library still exists; the base class takes it down next.
        LinkCapture::shared().resetForTesting();
        SharedLibrary::TearDown();
    }
};

// Waits for one capture and returns its result. The 60 second wait is longer than the 25 given to
// the capture, so a slow page can still report its own timeout. If nothing arrives the expectation
// fails and a blank failure is returned, so callers have a value to look at.
WebShot::Result take(const QUrl& url)
{
    std::optional<WebShot::Result> result;
    WebShot::capture(url, 25, true, [&](const WebShot::Result& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
    return result.value_or(WebShot::Failure::blank());
}

} // namespace

TEST_F(LinkCaptureEngine, TakingThePictureAgainWritesThePageAsItsPicture)
{
    const QString green = dir.path() + QStringLiteral("/green.png");
    QImage local(40, 20, QImage::Format_RGB32);
    local.fill(QColor(20, 220, 40));
    ASSERT_TRUE(local.save(green));
    Site site(green);
    const Node node = add(NodeKind::link, QStringLiteral("127.0.0.1"));
    library().setLoadedURL(node.id, site.url(QStringLiteral("/")).toString());

    // As pasted by the person: an address on this computer is theirs to ask for.
    LinkCapture::shared().captureTyped(node.id, site.url(QStringLiteral("/")));
    // The typed capture is still pending here, so this request comes in on top of it and its toast
    // tells the result.
    LinkCapture::shared().retake(node.id, site.url(QStringLiteral("/")));
    EXPECT_TRUE(LinkCapture::shared().pending().contains(node.id));
    ASSERT_TRUE(waitUntil([&] { return LinkCapture::shared().pending().isEmpty(); }, std::chrono::seconds(60)));
    const Toasts::Toast* toast = Toasts::shared().latest();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, QStringLiteral("New picture taken")) << toast->description.value_or(QString()).toStdString();

    const QString file = library().dataDir() + QStringLiteral("/shots/") + node.id + QStringLiteral(".jpg");
    EXPECT_EQ(library().shotURL(node.id), file);
    const QImage picture(file);
    ASSERT_FALSE(picture.isNull());
    picture.save(test::shotPath(QStringLiteral("link-capture")));
    EXPECT_EQ(picture.size(), QSize(1440, 900));
    // The band, the site's own picture below it, and nothing from the file.
    EXPECT_TRUE(near(picture.pixelColor(720, 150), QColor(0xd0, 0x20, 0x20))) << picture.pixelColor(720, 150).name().toStdString();
    // The points follow the page's layout: (200, 400) lies in the site's picture, (200, 600) where
    // the local green one would be, and (1000, 600) to the right of both, on the white background.
    EXPECT_TRUE(near(picture.pixelColor(200, 400), QColor(20, 40, 220))) << picture.pixelColor(200, 400).name().toStdString();
    EXPECT_FALSE(near(picture.pixelColor(200, 600), QColor(20, 220, 40))) << "a file is never loaded";
    EXPECT_TRUE(near(picture.pixelColor(1000, 600), Qt::white));
    EXPECT_TRUE(site.asked.contains(QStringLiteral("/blue.png")));
}

TEST_F(LinkCaptureEngine, PagesReportTheirTitleAndFailuresTheirReason)
{
    Site site(QStringLiteral("/nothing.png"));
    const WebShot::Result page = take(site.url(QStringLiteral("/")));
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(page));
    // The page's title has a line break, a tab and runs of spaces; each run becomes one space and
    // the ends are trimmed.
    EXPECT_EQ(std::get<WebShot::Page>(page).title, QStringLiteral("The red band"));
    EXPECT_EQ(std::get<WebShot::Page>(page).finalURL, site.url(QStringLiteral("/")));

    // Listening and closing again gives a port number that was free a moment ago, so a connection
    // to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    struct Case {
        QUrl url;
        QString description;
    };
    // The download is reachable but is not a page, and the file address is not a web address; both
    // give the same words. Only the closed port speaks of the connection.
    const std::vector<Case> cases = {
        {site.url(QStringLiteral("/file.bin")), QStringLiteral("This address isn’t a web page.")},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), QStringLiteral("Could not connect to the server.")},
        {QUrl(QStringLiteral("file:///etc/hostname")), QStringLiteral("This address isn’t a web page.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const WebShot::Result result = take(c.url);
        ASSERT_TRUE(std::holds_alternative<WebShot::Failure>(result));
        EXPECT_EQ(std::get<WebShot::Failure>(result).description(), c.description);
    }
}
