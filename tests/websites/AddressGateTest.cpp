#include "support/CapturePages.h"
#include "support/TestSupport.h"

#include "websites/AddressGate.h"
#include "websites/PublicAddress.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// What the gate answers a raw request with, as the web engine or the page
// fetch would speak to it: everything it sent until it closed, or until
// `enough` says the answer is whole.
QByteArray ask(const QByteArray& request, const std::function<bool(const QByteArray&)>& enough = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, AddressGate::port());
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    EXPECT_TRUE(waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || (enough && enough(answer));
        },
        std::chrono::seconds(20)));
    return answer + socket.readAll();
}

QByteArray firstLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

} // namespace

// The gate speaks HTTP as a browser's proxy: tunnels and plain requests to
// names whose addresses are public, or to the host and port the person
// typed, and to nothing else, whatever the name; each exchange closes.
TEST(AddressGate, PassesWhatLeadsToTheWebAndRefusesTheRest)
{
    ASSERT_TRUE(AddressGate::start());
    test::CapturePages site;
    const QByteArray port = QByteArray::number(site.url("/").port());
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), quint16(port.toInt())));
    int reached = 0;
    QObject::connect(&other, &QTcpServer::newConnection, [&] { ++reached; });
    const QHostAddress web(QStringLiteral("93.184.216.34"));
    standInHosts({{QStringLiteral("pages.example"), {web}},
                  {QStringLiteral("inside.example"), {QHostAddress(QStringLiteral("127.0.0.2"))}},
                  {QStringLiteral("mixed.example"), {web, QHostAddress(QStringLiteral("127.0.0.2"))}},
                  {QStringLiteral("printer"), {web}}});
    standInRoutes({{web, QHostAddress(QHostAddress::LocalHost)}});

    struct Case {
        QByteArray request;
        QByteArray status; // empty: closed without an answer
    };
    const Case cases[] = {
        {"GET http://pages.example:" + port + "/plain HTTP/1.1\r\nHost: pages.example:" + port +
             "\r\nProxy-Connection: keep-alive\r\n\r\n",
         "HTTP/1.1 200 OK"},
        {"GET http://inside.example:" + port + "/plain HTTP/1.1\r\nHost: inside.example\r\n\r\n", ""},
        {"GET http://mixed.example:" + port + "/plain HTTP/1.1\r\nHost: mixed.example\r\n\r\n", ""},
        {"GET http://printer:" + port + "/plain HTTP/1.1\r\nHost: printer\r\n\r\n", ""},
        {"GET http://127.0.0.1:" + port + "/plain HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", ""},
        {"CONNECT inside.example:" + port + " HTTP/1.1\r\nHost: inside.example\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"CONNECT 127.0.0.2:" + port + " HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"CONNECT [::ffff:127.0.0.2]:" + port + " HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"GET /plain HTTP/1.1\r\nHost: pages.example\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"CONNECT pages.example HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET ftp://pages.example/plain HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"hello\r\n\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(firstLine(c.request).toStdString());
        const QByteArray answer = ask(c.request);
        EXPECT_EQ(firstLine(answer), c.status) << answer.left(200).toStdString();
    }
    EXPECT_EQ(reached, 0) << "nothing reached this computer's other address";

    // The plain request went on in the server's own form, its answer closing
    // the exchange.
    const QList<test::LocalServer::Request> served = site.requestsFor("/plain");
    ASSERT_EQ(served.size(), 1);
    EXPECT_EQ(served[0].headers.value("host"), "pages.example:" + port);
    EXPECT_FALSE(served[0].headers.contains("proxy-connection"));
    EXPECT_EQ(served[0].headers.value("connection"), "close");

    // A tunnel carries whatever goes through it, here a request of its own.
    const auto tunnelled = [&](const QByteArray& target) {
        return ask("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n" +
                       "GET /plain HTTP/1.1\r\nHost: " + target + "\r\n\r\n",
                   [](const QByteArray& got) { return got.contains("</html>"); });
    };
    const QByteArray through = tunnelled("pages.example:" + port);
    EXPECT_TRUE(through.startsWith("HTTP/1.1 200 Connection Established\r\n\r\nHTTP/1.1 200 OK")) << through.left(200).toStdString();
    EXPECT_TRUE(through.contains("<title>A plain page</title>"));

    // The host and port the person typed may be on this computer while the
    // allowance is held, and only then.
    {
        const AddressGate::Allowance typed = AddressGate::allow(site.url("/plain"));
        EXPECT_TRUE(tunnelled("127.0.0.1:" + port).contains("<title>A plain page</title>"));
        EXPECT_EQ(firstLine(ask("CONNECT 127.0.0.1:1 HTTP/1.1\r\n\r\n")), "HTTP/1.1 403 Forbidden");
    }
    EXPECT_EQ(firstLine(tunnelled("127.0.0.1:" + port)), "HTTP/1.1 403 Forbidden");
    standInHosts({});
    standInRoutes({});
}
