/*
 * Runs the smart search set-up from end to end against a small HTTP server in the same process,
 * with a runtime archive and a model made for each test. The fixture writes the server's addresses
 * and both digests into a settings file of its own; a test then calls setUpSmartSearch and watches
 * SmartStatus, the installed files and the server's list of requests. Server and tests share one
 * thread, so requests are answered only while waitFor or processEvents runs the event loop. A
 * ManualClock stands in for the long wait before a retry.
 */
#include "ManualClock.h"
#include "support/SourcePlaces.h"

#include "search/Downloader.h"
#include "search/SmartSearch.h"

#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Files over HTTP on 127.0.0.1, with byte ranges, and a first answer for a
// chosen path that breaks off half-way.
class FileServer : public QObject {
public:
    FileServer()
    {
        // No port is given, so the system picks a free one. url() reads it back, so addresses can
        // be built only after this call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // A later socket may be made at the same address: it starts
                // with nothing of this one's request.
                connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    QHash<QString, QByteArray> files;
    // The path whose next answer is cut short. answer() clears it as it cuts, so the following
    // request for that path gets a whole reply.
    QString cutFirst;
    QStringList asked; // path and range of each request

private:
    void answer(QTcpSocket* socket)
    {
        // A request may arrive in several pieces; they are gathered per socket until the blank
        // line that ends the headers.
        m_pending[socket] += socket->readAll();
        const QByteArray head = m_pending[socket];
        if (!head.contains("\r\n\r\n")) return;
        m_pending.remove(socket);
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        const QString path = QString::fromLatin1(lines[0].split(' ').value(1));
        qint64 from = 0;
        // Reads an open-ended range only: "Range: bytes=500-" leaves "500-" after 13 characters,
        // and dropping the dash gives 500. Without such a header the answer starts at 0.
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("range: bytes=")) from = line.mid(13).trimmed().chopped(1).toLongLong();
        asked << path + u' ' + QString::number(from);
        if (!files.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray& body = files[path];
        QByteArray reply = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        const QByteArray rest = body.mid(from);
        reply += "Content-Length: " + QByteArray::number(rest.size()) + "\r\nConnection: close\r\n\r\n";
        if (path == cutFirst) {
            cutFirst.clear();
            // The header has promised the whole rest, so the client can tell that half of it is
            // missing. The flush must come before abort(), which discards whatever is still in the
            // write buffer.
            socket->write(reply + rest.left(rest.size() / 2));
            socket->flush();
            socket->abort();
            return;
        }
        socket->write(reply + rest);
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// Gives the digest as 64 lower-case hex digits, the form in which the settings hold it.
QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Keeps the event loop turning between looks at the condition, so that server and download can go
// on. The condition is looked at once more after the last wait, before time is called.
bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder and the settings file both lie in the temporary folder, so a test finds
        // nothing installed or set by an earlier one.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qunsetenv("CORBELIA_NO_SMART_DOWNLOAD");
        Defaults::shared().useFile(dir.filePath(QStringLiteral("defaults.ini")));
        // A runtime archive with the server, a library, its licence and a tool to leave out.
        const QString build = dir.filePath(QStringLiteral("make/llama-b11552"));
        QDir().mkpath(build);
        QFile::copy(test::fakeEmbeddingServer(), build + QStringLiteral("/llama-server"));
        // Each file holds its own name as content. It is closed at the end of its round, so the
        // bytes are on disk before tar reads them.
        for (const char* name : {"libllama.so", "LICENSE", "llama-bench"}) {
            QFile f(build + u'/' + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write(name);
        }
        QProcess tar;
        // With -C the entries begin at the build folder's own name, not at the temporary path
        // above it.
        tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), dir.filePath(QStringLiteral("runtime.tar.gz")),
                                          QStringLiteral("-C"), dir.filePath(QStringLiteral("make")),
                                          QStringLiteral("llama-b11552")});
        ASSERT_TRUE(tar.waitForFinished());
        QFile archive(dir.filePath(QStringLiteral("runtime.tar.gz")));
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        server.files[QStringLiteral("/runtime.tar.gz")] = archive.readAll();
        QByteArray model;
        // Counting up makes 288890 bytes that differ from place to place, so a resume at the wrong
        // offset would show in the content and the digest.
        for (int i = 0; i < 50000; ++i) model += QByteArray::number(i) + ' ';
        server.files[QStringLiteral("/model.gguf")] = model;
        setDownloads(sha(server.files[QStringLiteral("/runtime.tar.gz")]), sha(model));
    }
    // Has to run before setUpSmartSearch. Tests call it again to swap a digest while the addresses
    // stay the same.
    void setDownloads(const QByteArray& runtimeDigest, const QByteArray& modelDigest)
    {
        Defaults& d = Defaults::shared();
        d.set(QStringLiteral("smartSearchRuntimeURL"), server.url(QStringLiteral("/runtime.tar.gz")));
        d.set(QStringLiteral("smartSearchRuntimeSHA256"), QString::fromLatin1(runtimeDigest));
        d.set(QStringLiteral("smartSearchModelURL"), server.url(QStringLiteral("/model.gguf")));
        d.set(QStringLiteral("smartSearchModelSHA256"), QString::fromLatin1(modelDigest));
    }

    QTemporaryDir dir;
    FileServer server;
    ManualClock clock;
};

TEST_F(Download, ResumesAfterACutAndInstallsBothChecked)
{
    server.cutFirst = QStringLiteral("/model.gguf");
    int arrivals = 0;
    setUpSmartSearch([&] { ++arrivals; });
    // The request is noted before the cut is noticed, so the count alone would be met too early;
    // the failed state shows that the download has seen it.
    ASSERT_TRUE(waitFor([&] { return server.asked.size() == 2 && SmartStatus::shared().state().kind == SmartStatus::Kind::failed; }))
        << server.asked.join(u',').toStdString();
    EXPECT_TRUE(QFileInfo(serverProgramPath()).isExecutable());
    EXPECT_TRUE(QFile::exists(serverBuildFolder() + QStringLiteral("/LICENSE")));
    EXPECT_TRUE(QFile::exists(serverBuildFolder() + QStringLiteral("/libllama.so")));
    EXPECT_FALSE(QFile::exists(serverBuildFolder() + QStringLiteral("/llama-bench")));
    // The runtime is already in place although the model failed, but half a model must not appear
    // under its final name.
    EXPECT_FALSE(QFile::exists(modelFilePath()));
    // Brackets the retry: at 299 nothing new has been asked, and by 301 the third request is on
    // its way.
    clock.advance(299, 50);
    EXPECT_EQ(server.asked.size(), 2);
    clock.advance(2);
    ASSERT_TRUE(waitFor([&] { return SmartStatus::shared().state().kind == SmartStatus::Kind::ready; }))
        << server.asked.join(u',').toStdString();
    const qint64 half = server.files[QStringLiteral("/model.gguf")].size() / 2;
    // The first half was kept: with 288890 bytes the cut came after 144445, and the third request
    // starts at exactly that byte.
    EXPECT_EQ(server.asked, (QStringList{QStringLiteral("/runtime.tar.gz 0"), QStringLiteral("/model.gguf 0"),
                                         QStringLiteral("/model.gguf %1").arg(half)}));
    QFile model(modelFilePath());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    EXPECT_EQ(model.readAll(), server.files[QStringLiteral("/model.gguf")]);
    // The callback may come after the state has turned ready, so it is waited for; the count then
    // shows that it came once.
    ASSERT_TRUE(waitFor([&] { return arrivals > 0; }));
    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(smartSearchInstalled());
}

TEST_F(Download, AWrongDigestIsThrownAwayAndNothingRuns)
{
    // The right length but not the archive's digest. The model's digest stays correct, so only the
    // runtime can be the cause of the failure.
    setDownloads(QByteArray(64, 'a'), sha(server.files[QStringLiteral("/model.gguf")]));
    setUpSmartSearch([] {});
    ASSERT_TRUE(waitFor([&] { return SmartStatus::shared().state().kind == SmartStatus::Kind::failed; }));
    // The failed unpacking is cleared away before anything else could follow.
    EXPECT_TRUE(waitFor([] { return QDir(modelsFolder()).entryList({QStringLiteral("unpack-*")}, QDir::Dirs).isEmpty(); }));
    // The model is not even asked for once the runtime has been refused.
    EXPECT_EQ(server.asked, QStringList{QStringLiteral("/runtime.tar.gz 0")});
    EXPECT_FALSE(QFile::exists(serverProgramPath()));
    EXPECT_FALSE(smartSearchInstalled());
    // Well past the wait after which a cut download tries again: a wrong digest brings no retry.
    clock.advance(400, 100);
    EXPECT_EQ(server.asked.size(), 1);

    // That download has ended: a library opened again asks afresh, and
    // with the published digest right now, both files install.
    setDownloads(sha(server.files[QStringLiteral("/runtime.tar.gz")]), sha(server.files[QStringLiteral("/model.gguf")]));
    setUpSmartSearch([] {});
    ASSERT_TRUE(waitFor([&] { return SmartStatus::shared().state().kind == SmartStatus::Kind::ready; }))
        << server.asked.join(u',').toStdString();
    // The second runtime request starts at 0 again, so nothing of the refused archive was reused.
    EXPECT_EQ(server.asked, (QStringList{QStringLiteral("/runtime.tar.gz 0"), QStringLiteral("/runtime.tar.gz 0"),
                                         QStringLiteral("/model.gguf 0")}));
    EXPECT_TRUE(smartSearchInstalled());
}

TEST_F(Download, NoSettingMeansNoDownloadAndSmartSearchIsOff)
{
    // Only the runtime's settings go. The model's address and digest remain, and they alone must
    // not start a download.
    Defaults::shared().remove(QStringLiteral("smartSearchRuntimeURL"));
    Defaults::shared().remove(QStringLiteral("smartSearchRuntimeSHA256"));
    setUpSmartSearch([] {});
    // A download would have said so at once (downloading) and asked the
    // server only later: off now is the end of it.
    EXPECT_EQ(SmartStatus::shared().state().kind, SmartStatus::Kind::off);
    // The server notes requests on this thread, so without a turn of the event loop its list would
    // be empty whatever had been sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.asked.isEmpty());
    EXPECT_EQ(SmartStatus::shared().statusLine(), QStringLiteral("Search by meaning isn’t available on this computer"));
}

} // namespace
} // namespace corbelia::test
