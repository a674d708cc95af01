/*
 * Runs ContextShot from its text parsers up to a whole capture over loopback sockets. The early
 * tests call its functions on literal inputs: a key file's text, an endpoint's two sources, a
 * status code, a picture's size and an answer's JSON. Two tests share the real key file and the
 * key's environment variable, so they write it, read it back and remove it. The last test runs
 * Service, a small HTTP server that plays both the capture service and the captured website, and
 * pictureAnswer and dataURL build the same JSON for it as for the answer-reading test.
 */
#include "websites/ContextShot.h"

#include "library/Provided.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(CaptureService, KeyFileLines)
{
    const QString name = ContextShot::keyVariable;
    struct Case {
        QString text;
        std::optional<QString> key;
    };
    // The value is what follows the first equals sign, so "=a=b" gives "a=b", with surrounding
    // blanks and one pair of quotes taken off. A line counts when it starts with the exact name:
    // "export", "#", a leading "=" or lower case rules it out. The two empty cases differ: a
    // quoted empty value settles the search with no key, while a bare "=" is passed over and the
    // next line's "later" is found.
    const std::vector<Case> cases = {
        {name + QStringLiteral(" = \"abc\""), QStringLiteral("abc")},
        {name + QStringLiteral("='abc'"), QStringLiteral("abc")},
        {name + QStringLiteral("=a=b"), QStringLiteral("a=b")},
        {QStringLiteral("export ") + name + QStringLiteral("=abc"), std::nullopt},
        {QStringLiteral("#") + name + QStringLiteral("=abc"), std::nullopt},
        {name + QStringLiteral("=\"\"\n") + name + QStringLiteral("=later"), std::nullopt},
        {name + QStringLiteral("=\n") + name + QStringLiteral("=later"), QStringLiteral("later")},
        {QStringLiteral("OTHER=1\r\n\r\n") + name + QStringLiteral("=\tx y\t"), QStringLiteral("x y")},
        {QStringLiteral("=") + name + QStringLiteral("=abc"), std::nullopt},
        {name.toLower() + QStringLiteral("=abc"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ContextShot::keyIn(c.text), c.key);
    }
}

TEST(CaptureService, TheKeyComesFromTheEnvironmentThenTheKeyFile)
{
    const QByteArray variable = ContextShot::keyVariable.toLatin1();
    QDir().mkpath(QFileInfo(ContextShot::keysFile()).path());
    QFile file(ContextShot::keysFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(variable + "=from-file\n");
    file.close();
    // The variable is set but empty, which must count as no key, so that the file is still read.
    // The next step gives it a value while the file stays in place, which shows that the
    // environment wins.
    qputenv(variable.constData(), "");
    EXPECT_EQ(ContextShot::apiKey(), QStringLiteral("from-file"));
    qputenv(variable.constData(), "from-env");
    EXPECT_EQ(ContextShot::apiKey(), QStringLiteral("from-env"));
    // Both sources have to go before the last check. This also keeps the variable from leaking
    // into later tests, where it would hide a key from the file or the keychain.
    qunsetenv(variable.constData());
    QFile::remove(ContextShot::keysFile());
    EXPECT_EQ(ContextShot::apiKey(), std::nullopt);
}

namespace {

// A keychain in memory.
struct MemoryKeys : ServiceKeys {
    QHash<QString, QString> kept;
    bool available() override { return true; }
    std::optional<QString> value(const QString& account) override
    {
        // A missing account has to give nullopt: value() on a QHash would return an empty string,
        // which looks like a saved empty key.
        if (!kept.contains(account)) return std::nullopt;
        return kept.value(account);
    }
    bool save(const QString& text, const QString& account) override
    {
        kept.insert(account, text);
        return true;
    }
};

} // namespace

TEST(CaptureService, AtLaunchTheKeyMovesFromTheKeyFileIntoTheKeychain)
{
    MemoryKeys keys;
    // Declared after the keychain it points to, so it is destroyed first and the provider never
    // outlives its object.
    ScopedProvider<ServiceKeys> provided(&keys);
    QDir().mkpath(QFileInfo(ContextShot::keysFile()).path());
    QFile file(ContextShot::keysFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("OTHER=kept\n" + ContextShot::keyVariable.toLatin1() + "=\"moved\"\n");
    file.close();
    ContextShot::migrateKey();
    // The quotes belong to the file's syntax, so the keychain gets the bare word, stored under the
    // variable's name as its account.
    EXPECT_EQ(keys.kept.value(ContextShot::keyVariable), QStringLiteral("moved"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Just the key's line is taken out; the neighbouring line stays byte for byte, its line break
    // included.
    EXPECT_EQ(file.readAll(), QByteArray("OTHER=kept\n"));
    file.close();
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so the rewritten
    // file must give neither any access.
    EXPECT_EQ(QFile::permissions(ContextShot::keysFile()) & 0x0077, 0);
    // The file has lost its key line by now, so this value can only have come through the
    // keychain.
    EXPECT_EQ(ContextShot::apiKey(), QStringLiteral("moved"));
    QFile::remove(ContextShot::keysFile());
}

// Where the service is: the variable's address (plain HTTP only to this
// computer), else the host the setting names over HTTPS, else nowhere, so
// that a key alone sends nothing anywhere.
TEST(CaptureService, TheEndpointComesFromTheVariableOrTheSetting)
{
    struct Case {
        const char* environment;
        const char* host;
        std::optional<QUrl> endpoint;
    };
    const auto at = [](const char* address) { return std::optional<QUrl>(QUrl(QString::fromUtf8(address))); };
    // A host setting is trimmed and may carry a port, but a scheme, a path, a user name or an
    // inner space makes it unusable. From the variable, scheme, host and port are kept while its
    // path and query give way to the fixed one, so "/ignored?q=1" disappears. A variable that is
    // refused counts as unset, and the setting is then tried.
    const Case cases[] = {
        {"", "", std::nullopt},
        {"", "shots.example.net", at("https://shots.example.net/v1/web/scrape")},
        {"", "  shots.example.net:8443 ", at("https://shots.example.net:8443/v1/web/scrape")},
        {"", "https://shots.example.net", std::nullopt},
        {"", "shots.example.net/v2", std::nullopt},
        {"", "me@shots.example.net", std::nullopt},
        {"", "shots example", std::nullopt},
        {"https://capture.example.org/ignored?q=1", "shots.example.net", at("https://capture.example.org/v1/web/scrape")},
        {"http://127.0.0.1:5123", "", at("http://127.0.0.1:5123/v1/web/scrape")},
        {"http://localhost:5123", "", at("http://localhost:5123/v1/web/scrape")},
        // The key would travel in the clear: the variable is passed over.
        {"http://capture.example.org", "", std::nullopt},
        {"http://capture.example.org", "shots.example.net", at("https://shots.example.net/v1/web/scrape")},
        {"https://user:pw@capture.example.org", "", std::nullopt},
        {"ftp://capture.example.org", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " | " + c.host);
        EXPECT_EQ(ContextShot::endpointFrom(QString::fromUtf8(c.environment), QString::fromUtf8(c.host)), c.endpoint);
    }
}

// Any 2xx tried here means no complaint, and a status without a sentence of its own, 0 included,
// gets the general one with its number in it.
TEST(CaptureService, StatusSentencesAndTheHeightCap)
{
    EXPECT_EQ(ContextShot::statusSentence(200), std::nullopt);
    EXPECT_EQ(ContextShot::statusSentence(204), std::nullopt);
    for (int status : {401, 403})
        EXPECT_EQ(ContextShot::statusSentence(status), QStringLiteral("The screenshot service rejected the API key."));
    for (int status : {402, 429})
        EXPECT_EQ(ContextShot::statusSentence(status), QStringLiteral("The screenshot service’s limit has been reached."));
    EXPECT_EQ(ContextShot::statusSentence(500),
              QStringLiteral("The screenshot service couldn’t capture this page (500)."));
    EXPECT_EQ(ContextShot::statusSentence(0), QStringLiteral("The screenshot service couldn’t capture this page (0)."));

    struct Case {
        QSize in, out;
    };
    // The expected heights are the width times 100/9, rounded down: 1440 gives 16000, 2880 gives
    // 32000, and 1000 gives 11111.1, so 11111 rows stay as they are and 11112 lose one. The width
    // never changes.
    const Case cases[] = {
        {{1440, 20000}, {1440, 16000}},
        {{2880, 40000}, {2880, 32000}},
        {{1000, 11111}, {1000, 11111}},
        {{1000, 11112}, {1000, 11111}},
        {{1440, 900}, {1440, 900}},
    };
    for (const Case& c : cases) {
        QImage picture(c.in, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // A single red pixel marks the first row, so that cutting from the top instead of the
        // bottom would be noticed.
        picture.setPixelColor(0, 0, Qt::red);
        const QImage capped = ContextShot::capHeight(picture);
        EXPECT_EQ(capped.size(), c.out);
        EXPECT_EQ(capped.pixelColor(0, 0), QColor(Qt::red)) << "the top is kept";
    }
}

namespace {

// The nesting the reader expects: a "screenshot" object with a success flag beside its data URL.
// The flag is a parameter so that a good picture can be sent with a refusal.
QByteArray pictureAnswer(bool success, const QString& data)
{
    const QJsonObject shot{{QStringLiteral("success"), success}, {QStringLiteral("data"), data}};
    return QJsonDocument(QJsonObject{{QStringLiteral("screenshot"), shot}}).toJson();
}

// The media type "image/x" names no real format, so a picture read from this URL has to be
// recognised by its bytes.
QString dataURL(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return QStringLiteral("data:image/x;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

TEST(CaptureService, AnswersGiveThePictureOrThePageCouldNotBeCaptured)
{
    QImage tall(1440, 20000, QImage::Format_RGB32);
    tall.fill(QColor(30, 90, 200));
    const auto read = ContextShot::readAnswer(pictureAnswer(true, dataURL(tall, "PNG")));
    ASSERT_TRUE(std::holds_alternative<QImage>(read));
    // The answer held 20000 rows, so reading it also applies the height cap.
    EXPECT_EQ(std::get<QImage>(read).size(), QSize(1440, 16000));

    const ContextShot::Failure couldnt{QStringLiteral("The page couldn’t be captured.")};
    // These fail at different steps: the flag is false beside a good picture, the data URL has no
    // comma, its base64 is malformed, the decoded bytes are no picture, the "screenshot" object is
    // absent, and the JSON is an array. The outcome must be the same sentence for all of them.
    const QByteArray bad[] = {
        pictureAnswer(false, dataURL(tall, "PNG")),
        pictureAnswer(true, QStringLiteral("no comma here")),
        pictureAnswer(true, QStringLiteral("data:,@@@@")),
        pictureAnswer(true, QStringLiteral("data:,") + QString::fromLatin1(QByteArray("not a picture").toBase64())),
        QJsonDocument(QJsonObject{{QStringLiteral("other"), 1}}).toJson(),
        "[1, 2]",
    };
    for (const QByteArray& body : bad) {
        SCOPED_TRACE(body.left(80).toStdString());
        const auto failed = ContextShot::readAnswer(body);
        ASSERT_TRUE(std::holds_alternative<ContextShot::Failure>(failed));
        EXPECT_EQ(std::get<ContextShot::Failure>(failed), couldnt);
    }
    // For a body that does not parse, only the kind of result is checked, not its sentence.
    EXPECT_TRUE(std::holds_alternative<ContextShot::Failure>(ContextShot::readAnswer("not json")));
}

namespace {

// The service and the site on 127.0.0.1: the service answers with `status`
// and, on success, a picture; the site with a page.
class Service : public QObject {
public:
    Service()
    {
        // Port 0 lets the system pick a free one, which base() then reads from the server.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be pending by the time the signal is handled, so the queue
            // is emptied.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QTcpServer server;
    // Read when a capture is answered, so a test can change it between captures.
    int status = 200;
    // Set for captures alone, so a page fetch arriving later does not overwrite it.
    QByteArray lastRequest;
    int holding = 0; // page fetches held open

private:
    void read(QTcpSocket* socket)
    {
        // A request can arrive in pieces, so its bytes gather here per socket until it is whole.
        // The reference points into the hash and is dead once take() removes the entry, which is
        // why the path is read before that.
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        const qsizetype head = request.indexOf("\r\n\r\n");
        if (head < 0) return;
        const qsizetype lengthAt = request.toLower().indexOf("content-length:");
        // The 15 skips "content-length:" itself; without the header the length is 0, as for a GET.
        // With the blank line at 100 and a length of 42, the request is whole at 100 + 4 + 42 =
        // 146 bytes.
        const int length = lengthAt < 0 ? 0 : request.mid(lengthAt + 15, request.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toInt();
        if (request.size() < head + 4 + length) return;
        const QByteArray path = request.split(' ').value(1);
        const QByteArray whole = m_requests.take(socket);
        if (path == "/hold") { // a page that never answers, until its asker goes
            ++holding;
            connect(socket, &QTcpSocket::disconnected, this, [this] { --holding; });
            // The service answers a capture of it once the page is being fetched.
            if (m_waiting) answer(std::exchange(m_waiting, nullptr), m_waitingRequest, "/v1/web/scrape");
            // Returning without an answer leaves the socket open, so the count falls only when the
            // other end lets go.
            return;
        }
        // The capture and the page fetch come over separate connections in either order. A capture
        // that comes first is parked here until the fetch is open; otherwise the failure could be
        // sent before there was any fetch to let go. The closing quote in the match is the end of
        // the URL in the JSON body.
        if (path == "/v1/web/scrape" && whole.contains("/hold\"") && holding == 0) {
            m_waiting = socket;
            m_waitingRequest = whole;
            return;
        }
        answer(socket, whole, path);
    }
    void answer(QTcpSocket* socket, const QByteArray& request, const QByteArray& path)
    {
        QByteArray body, type = "text/html";
        int code = 200;
        if (path == "/v1/web/scrape") {
            lastRequest = request;
            code = status;
            QImage picture(1440, 1200, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 40));
            body = code == 200 ? pictureAnswer(true, dataURL(picture, "PNG")) : QByteArray("{}");
            type = "application/json";
        } else {
            body = "<head><title>Service page</title><meta name=\"description\" content='x'></head><p>Its words</p>";
        }
        socket->write("HTTP/1.1 " + QByteArray::number(code) + " X\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends what is still buffered before it closes, so the body is not cut short.
        socket->disconnectFromHost();
    }
    QHash<QTcpSocket*, QByteArray> m_requests;
    // Becomes null if the socket is deleted while parked, so a capture whose asker has gone is not
    // answered. There is room for one parked capture at a time.
    QPointer<QTcpSocket> m_waiting;
    QByteArray m_waitingRequest;
};

} // namespace

TEST(CaptureService, ACaptureTakesTheServicePictureAndThePagesOwnText)
{
    Service service;
    // Plain HTTP is accepted here because the address is on this computer.
    qputenv("CORBELIA_WEB_CAPTURE_ENDPOINT", service.base().toUtf8());
    ASSERT_EQ(ContextShot::endpoint(), QUrl(service.base() + QStringLiteral("/v1/web/scrape")));
    QNetworkAccessManager network;
    const QUrl page(service.base() + QStringLiteral("/article"));
    const auto take = [&] {
        std::optional<std::variant<WebShot::Page, ContextShot::Failure>> got;
        ContextShot::capture(network, page, QStringLiteral("sekret"), true, [&](const auto& result) { got = result; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(30)));
        // After a timeout this gives a Failure with an empty sentence, so the caller's own checks
        // fail instead of reading an empty optional.
        return got.value_or(ContextShot::Failure{});
    };
    const auto taken = take();
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(taken));
    const WebShot::Page& shot = std::get<WebShot::Page>(taken);
    // The service's picture is 1200 rows tall, more than the 900 of the viewport asked for, and is
    // kept whole.
    EXPECT_EQ(shot.image.size(), QSize(1440, 1200));
    EXPECT_EQ(shot.title, QStringLiteral("Service page"));
    // The excerpt comes from the page's description tag and the readable text from its paragraph,
    // both fetched from the site and not from the service.
    EXPECT_EQ(shot.excerpt, QStringLiteral("x"));
    EXPECT_EQ(shot.readable, QStringLiteral("Its words"));
    EXPECT_EQ(shot.finalURL, page);
    EXPECT_TRUE(service.lastRequest.contains("Authorization: Bearer sekret\r\n"));
    const QByteArray body = service.lastRequest.mid(service.lastRequest.indexOf("\r\n\r\n") + 4);
    const QJsonObject sent = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(sent.value(QStringLiteral("url")).toString(), page.toString());
    EXPECT_EQ(sent.value(QStringLiteral("sharedParams")).toObject().value(QStringLiteral("viewport")).toObject(),
              (QJsonObject{{QStringLiteral("width"), 1440}, {QStringLiteral("height"), 900}}));
    // Pins the number of top-level fields, so a field added to the request shows up here.
    EXPECT_EQ(sent.keys().size(), 5);

    service.status = 429;
    const auto limited = take();
    ASSERT_TRUE(std::holds_alternative<ContextShot::Failure>(limited));
    EXPECT_EQ(std::get<ContextShot::Failure>(limited).sentence,
              QStringLiteral("The screenshot service’s limit has been reached."));

    // Without a picture the page's text is not waited for: its fetch is let go.
    service.status = 500;
    std::optional<std::variant<WebShot::Page, ContextShot::Failure>> got;
    ContextShot::capture(network, QUrl(service.base() + QStringLiteral("/hold")), QStringLiteral("sekret"), true,
                         [&](const auto& result) { got = result; });
    // The held page is never answered, so a result can arrive only if the failed picture ends the
    // capture by itself.
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(std::holds_alternative<ContextShot::Failure>(*got));
    EXPECT_EQ(std::get<ContextShot::Failure>(*got).sentence,
              QStringLiteral("The screenshot service couldn’t capture this page (500)."));
    // The count was at least one when the service answered, and the service never closes a held
    // socket, so reaching zero means the capture dropped its own fetch.
    EXPECT_TRUE(test::waitUntil([&] { return service.holding == 0; }, std::chrono::seconds(10)))
        << "the page fetch is still open";
}
