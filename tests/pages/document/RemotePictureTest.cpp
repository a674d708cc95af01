/*
 * Runs picture downloads against a loopback HTTP server and checks what page blocks and waiting
 * callbacks see afterwards. The request path picks the server's behaviour, so a test chooses
 * success, failure or a redirect by the source it gives its block. Tests then wait for the block's
 * download to be done before reading its picture, image or byte count. Server and tests share one
 * thread, so replies are sent only while a wait lets events run. The fixture builds a new server
 * for each test, whose counters therefore start at zero, whereas the network manager and the
 * time-out are reached through static functions and outlast a test.
 */
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/RemotePicture.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "pages/PageTestSupport.h"

namespace corbelia::test {
namespace {

// The buffer writes straight into `bytes` and has to be open before the image is saved, since the
// PNG writer needs a writable device.
QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small HTTP server on 127.0.0.1 for the picture downloads: a picture,
// a missing one, an endless body, a server that never answers and a
// redirect to another scheme.
class PictureServer : public QObject {
public:
    PictureServer() {
        // Port 0 lets the system pick a free port, so parallel runs don't collide; url() reads the
        // chosen port back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    QTcpServer server;
    qint64 endlessSent = 0;
    bool endlessStopped = false;
    static constexpr qint64 endlessLimit = 90'000'000;

private:
    void answer(QTcpSocket* socket) {
        const QByteArray request = socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        // The request line reads "GET /picture.png HTTP/1.1", so the second piece is the path with
        // its query. value() gives an empty array when there is no such piece, and no branch
        // matches that.
        const QByteArray path = request.split(' ').value(1);
        // A prefix match, unlike the exact ones below: "/picture.png?moved" and
        // "/picture.png?capital" get the same picture while remaining distinct sources.
        if (path.startsWith("/picture.png")) {
            const QByteArray body = png(40, 20, Qt::red);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closing this way first sends what is still queued, so the body isn't cut short.
            socket->disconnectFromHost();
        } else if (path == "/missing.png") {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            socket->disconnectFromHost();
        } else if (path == "/endless.png") {
            // No length: the body ends only when the reader stops it.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            const QByteArray chunk(1 << 20, 'x');
            // Each call queues at most one chunk of 1 MiB, and bytesWritten calls it again as the
            // socket drains. It holds back while more than 4 MiB wait, so the queue stays at 5 MiB
            // or less however slowly the reader takes the data.
            const auto more = [this, socket, chunk] {
                if (socket->state() != QAbstractSocket::ConnectedState) return;
                if (socket->bytesToWrite() > 4 * chunk.size()) return;
                // Ends the body if the reader never hangs up. The total is checked before a whole
                // chunk is added, so it can pass the limit by less than 1 MiB: 86 full chunks make
                // 90,177,536 bytes.
                if (endlessSent >= endlessLimit) {
                    socket->disconnectFromHost();
                    return;
                }
                endlessSent += socket->write(chunk);
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            // A total below the limit means the reader closed the connection; when the server
            // itself gives up, the total has reached the limit and the flag stays false.
            connect(socket, &QTcpSocket::disconnected, this, [this] {
                if (endlessSent < endlessLimit) endlessStopped = true;
            });
            more();
        } else if (path == "/slow.png") {
            // Never answers.
        } else if (path == "/elsewhere.png") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/picture.png\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else if (path == "/moved.png") {
            // The relative location resolves against the server's own address, so the second
            // request comes back here and gets the picture.
            socket->write("HTTP/1.1 302 Found\r\nLocation: /picture.png?moved\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    }
};

class RemotePictureTest : public ::testing::Test {
protected:
    void SetUp() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    // Qt lets go of a request's objects, and of the connections it keeps for
    // reuse, on its network thread through queued calls. Posted as the
    // process ends, those calls race the thread's shutdown, and what they
    // would have freed stays behind; so each test lets its requests go and
    // empties the connection cache while the thread still has time.
    void TearDown() override {
        QNetworkAccessManager& network = RemotePicture::network();
        // Replies are children of the manager that made them, so an empty list means they have all
        // been deleted.
        EXPECT_TRUE(waitUntil([&] { return network.findChildren<QNetworkReply*>().isEmpty(); }));
        network.clearConnectionCache();
    }
    // A picture block of the source, waiting for its picture.
    static std::shared_ptr<PageBlockAttachment> block(const QString& source) {
        QJsonObject attrs{{QStringLiteral("src"), source}};
        auto a = PageBlockAttachment::make(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                                        {QStringLiteral("attrs"), attrs}});
        return a;
    }
    static bool finished(const std::shared_ptr<RemotePicture>& download) {
        return waitUntil([&] { return download->done(); }, std::chrono::seconds(20));
    }
    PictureServer server;
    // Holds the time-out from before the test, because the failure cases overwrite it through the
    // reference timeoutMs() returns.
    Restore<int> timeout{RemotePicture::timeoutMs()};
};

TEST_F(RemotePictureTest, APictureArrivesOnceForEveryBlockThatShowsIt) {
    const QString source = server.url(QStringLiteral("/picture.png"));
    auto first = block(source);
    auto second = block(source);
    ASSERT_TRUE(first->remote());
    EXPECT_EQ(first->remote(), second->remote()); // one download for both
    EXPECT_FALSE(first->picture());
    int ready = 0;
    // Both callbacks are registered on the same download, so a count of 2 shows that a second
    // waiter doesn't replace the first.
    first->remote()->whenReady([&] { ++ready; });
    second->remote()->whenReady([&] { ++ready; });
    ASSERT_TRUE(finished(first->remote()));
    EXPECT_EQ(ready, 2);
    ASSERT_TRUE(first->picture());
    EXPECT_EQ(first->picture()->size, QSizeF(40, 20));
    EXPECT_TRUE(second->picture());
    // Done already: a waiter runs at once, and a later block shares it.
    bool now = false;
    first->remote()->whenReady([&] { now = true; });
    EXPECT_TRUE(now);
    EXPECT_EQ(block(source)->remote(), first->remote());
}

TEST_F(RemotePictureTest, FailedDownloadsLeaveThePlaceholderAndAreTriedAgainLater) {
    struct Case {
        const char* path;
        const char* why;
    };
    // Set before any block is made, so the path that never answers fails in under a second, well
    // inside the 20 seconds finished() allows.
    RemotePicture::timeoutMs() = 400;
    for (const Case& c : {Case{"/missing.png", "status 404"}, Case{"/slow.png", "no answer within the time-out"},
                          Case{"/elsewhere.png", "a redirect to ftp"}}) {
        SCOPED_TRACE(c.why);
        const QString source = server.url(QString::fromLatin1(c.path));
        auto a = block(source);
        ASSERT_TRUE(a->remote());
        ASSERT_TRUE(finished(a->remote()));
        EXPECT_FALSE(a->picture());
        EXPECT_FALSE(a->remote()->image());
        // Forgotten: a block made later downloads again.
        auto later = block(source);
        ASSERT_TRUE(later->remote());
        // `a` still holds the first download, so its address can't have been reused: a different
        // pointer really is a new download.
        EXPECT_NE(later->remote(), a->remote());
        ASSERT_TRUE(finished(later->remote()));
    }
}

TEST_F(RemotePictureTest, ARedirectWithinTheWebIsFollowed) {
    auto a = block(server.url(QStringLiteral("/moved.png")));
    ASSERT_TRUE(a->remote());
    ASSERT_TRUE(finished(a->remote()));
    ASSERT_TRUE(a->picture());
    // 40 by 20 is the size the server draws, which shows the picture came from the redirect's
    // target.
    EXPECT_EQ(a->picture()->size, QSizeF(40, 20));
}

TEST_F(RemotePictureTest, ABodyIsStoppedAtTheSizeCapWhileItIsRead) {
    auto a = block(server.url(QStringLiteral("/endless.png")));
    ASSERT_TRUE(a->remote());
    ASSERT_TRUE(finished(a->remote()));
    EXPECT_FALSE(a->picture());
    EXPECT_LE(a->remote()->bytesRead(), RemotePicture::maxBytes);
    // The lower bound, 2 MiB under the cap, shows that reading went on almost to the cap and
    // didn't fail early for another reason.
    EXPECT_GE(a->remote()->bytesRead(), RemotePicture::maxBytes - (1 << 21));
    // The reader hung up long before the server would have stopped.
    EXPECT_TRUE(waitUntil([&] { return server.endlessStopped; }));
    // The server counts bytes once they are handed to the socket, so its total may run ahead of
    // bytesRead(); it is compared with the server's limit, not with the cap.
    EXPECT_LT(server.endlessSent, PictureServer::endlessLimit);
}

TEST_F(RemotePictureTest, OnlyWebAddressesAreFetched) {
    EXPECT_FALSE(RemotePicture::shared(QStringLiteral("ftp://127.0.0.1/picture.png")));
    EXPECT_FALSE(RemotePicture::shared(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(RemotePicture::shared(QStringLiteral("picture.png")));
    EXPECT_FALSE(RemotePicture::shared(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(block(QStringLiteral("data:image/png;base64,AAAA"))->remote());
    // The scheme is compared lower-cased.
    QString capital = server.url(QStringLiteral("/picture.png?capital"));
    // Only the four letters of "http" change. The query makes this a source no other test uses, so
    // the download can't be one shared from an earlier test.
    capital.replace(0, 4, QStringLiteral("HTTP"));
    const auto download = RemotePicture::shared(capital);
    ASSERT_TRUE(download);
    ASSERT_TRUE(finished(download));
    EXPECT_TRUE(download->image());
}

} // namespace
} // namespace corbelia::test
