/*
 * Checks how PageText turns HTML into a title, an excerpt and readable text, and how it fetches a
 * page over HTTP. The parsing tests pass literal HTML to read(), decodeEntities() and
 * readableText() and need no network. The fetching test runs against Pages, a small server living
 * in the same thread, so it can answer only while fetched() waits and events are handled. A
 * refused or failed fetch is recognised by an unset finalURL.
 */
#include "websites/PageText.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace corbelia;

TEST(PageText, TitlesComeFromMetaTagsInEitherOrderThenTheTitleElement)
{
    struct Case {
        const char* html;
        const char* title;
    };
    // The order is og:title, twitter:title, then the title element, whichever way round the
    // attributes stand. Only content="" passes the turn on: content of spaces counts as given and
    // then collapses to an empty title. Runs of white space become one space, and a named entity
    // outside the known set, such as &eacute;, stays as written.
    const Case cases[] = {
        {R"(<meta content="Content first" property="og:title"><title>Not this</title>)", "Content first"},
        {R"(<meta property='og:title' content='Single quotes'>)", "Single quotes"},
        {R"(<meta property="og:title" content=""><meta name="twitter:title" content="Bird">)", "Bird"},
        {R"(<meta property="og:title" content=""><title>From the element</title>)", "From the element"},
        {R"(<meta property="og:title" content="   "><title>Not consulted</title>)", ""},
        {"<title>\n  Spread \t over\n   lines </title>", "Spread over lines"},
        {"<title>Caf&eacute; &amp; Bar</title>", "Caf&eacute; & Bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(PageText::read(c.html).title, QString::fromUtf8(c.title));
    }
    // A title is cut to 255 characters, here from 300.
    const PageText longOne = PageText::read("<title>" + QByteArray(300, 'a') + "</title>");
    EXPECT_EQ(longOne.title.size(), 255);
}

TEST(PageText, ExcerptsComeFromDescriptionsElseTheReadableText)
{
    EXPECT_EQ(PageText::read(R"(<meta name="description" content="  Said   here ">)").excerpt, QStringLiteral("Said here"));
    EXPECT_EQ(PageText::read(R"(<meta property="og:description" content="Open graph"><p>Body</p>)").excerpt,
              QStringLiteral("Open graph"));
    // As with titles, a description of one space is taken as present, so the excerpt is empty and
    // the body isn't used instead.
    EXPECT_EQ(PageText::read(R"(<meta name="description" content=" "><p>Body</p>)").excerpt, QString());
    // The readable text here is "One\nTwo"; the excerpt turns its line break into a space.
    EXPECT_EQ(PageText::read("<p>One</p><p>Two</p>").excerpt, QStringLiteral("One Two"));
    // The limit of 400 applies to the excerpt alone, so the readable text keeps its 1000
    // characters.
    const PageText cut = PageText::read("<p>" + QByteArray(1000, 'w') + "</p>");
    EXPECT_EQ(cut.excerpt.size(), 400);
    EXPECT_EQ(cut.readable.size(), 1000);
}

TEST(PageText, EntitiesAndCharacterReferences)
{
    struct Case {
        const char* in;
        QString out;
    };
    // An ampersand that comes out of &amp; can begin another reference: "&amp;#65;" passes through
    // "&#65;" to "A". Numeric references that can't be a character are dropped whole, be it a lone
    // surrogate (D800), a malformed number (12a) or one out of range. An uppercase X is not read
    // as hexadecimal and stays as written. 1F600 needs two UTF-16 units, so it must come out as a
    // surrogate pair.
    const Case cases[] = {
        {"&#8217;", QString(QChar(0x2019))},
        {"&#x2019;", QString(QChar(0x2019))},
        {"&#X41;", QStringLiteral("&#X41;")},
        {"a&#xD800;b", QStringLiteral("ab")},
        {"&amp;#65;", QStringLiteral("A")},
        {"&amp;lt;", QStringLiteral("<")},
        {"x&#12a;y", QStringLiteral("xy")},
        {"&#x1F600;", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"&#99999999999;", QString()},
        {"&nbsp;&hellip;&mdash;", QStringLiteral(" ") + QChar(0x2026) + QChar(0x2014)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PageText::decodeEntities(QString::fromUtf8(c.in)), c.out);
    }
}

TEST(PageText, ReadableTextKeepsTheWordsOfTheBody)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // Paragraphs and list items end a line while a span doesn't, and empty lines between items
    // collapse. Scripts, styles and similar elements go with their contents, so the '<p>' inside
    // the script string opens nothing. The head is dropped but a header is kept, which a match on
    // the bare prefix "<head" would get wrong.
    const Case cases[] = {
        {"<p>One</p><p>Two</p>", "One\nTwo"},
        {"a <span>b</span> c", "a b c"},
        {"<script>var x = '<p>';</script><style>p{}</style><noscript>no</noscript><svg><text>s</text></svg>"
         "<template>t</template>kept",
         "kept"},
        {"<head><title>T</title></head><header>Header text</header>", "Header text"},
        {"<!-- hidden <p>x</p> -->shown", "shown"},
        {"<div>  lots \t of&nbsp;&nbsp; space  </div>", "lots of space"},
        {"<li>a</li>\r\n\r\n<li>b</li>", "a\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(PageText::readableText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }
    // Readable text stops at 20000 characters.
    EXPECT_EQ(PageText::readableText(QString(30000, u'x')).size(), 20000);
    // Bytes that are not UTF-8 still give text.
    EXPECT_EQ(PageText::read("<p>ok \xff\xfe ok</p>").readable, QStringLiteral("ok ") + QChar(0xFFFD) + QChar(0xFFFD) +
                                                                   QStringLiteral(" ok"));
}

namespace {

// Answers every request with `body`, or redirects `/away` to `to`.
class Pages : public QObject {
public:
    // Listens on a free port and answers from event handlers, with no thread of its own. The loop
    // takes all waiting connections, since one signal may stand for several.
    Pages()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // The path is the second word of a request line such as "GET /away HTTP/1.1".
                    // value(1) gives an empty path if there is none, which then gets the ordinary
                    // answer.
                    const QByteArray path = request.split(' ').value(1);
                    if (path == "/endless") {
                        // A page that never ends: words for as long as anyone reads.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                                      "<head><title>Endless</title></head><p>");
                        // The timer belongs to the socket, so the writing ends when the reader
                        // hangs up and the socket is deleted.
                        auto* more = new QTimer(socket);
                        connect(more, &QTimer::timeout, socket, [socket] {
                            // Adds 64 KiB only while less than 1 MiB is waiting, so a slow reader
                            // can't make the buffer grow without end.
                            if (socket->bytesToWrite() < (1 << 20)) socket->write(QByteArray(64 * 1024, 'w'));
                        });
                        more->start(1);
                        // Returns before the disconnect below. Without a Content-Length, closing
                        // the connection would mark the end of the page.
                        return;
                    }
                    if (path == "/away") {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    } else {
                        const QByteArray status = path == "/missing" ? "404 Not Found" : "200 OK";
                        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    }
                    // Closes only after the data already written has been sent.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Uses the numeric address, so no name lookup is involved. The port is read at the call, so
    // the server must still be listening.
    QUrl url(const char* path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QLatin1String(path)));
    }
    QTcpServer server;
    QByteArray body = "<head><title>Served</title></head><p>Served words</p>";
    // Read at each request, so a test can set it after the server has started, once the target's
    // port is known.
    QByteArray to;
};

// Turns the callback of PageText::fetch into a return value, waiting up to 30 s. If nothing
// arrives, the expectation fails; the empty PageText returned then would otherwise look like a
// refusal.
PageText fetched(const QUrl& url, bool typed)
{
    std::optional<PageText> got;
    PageText::fetch(url, typed, [&](const PageText& text) { got = text; });
    EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(30)));
    return got.value_or(PageText{});
}

} // namespace

TEST(PageText, FetchesReadAnyAnswerAndRefuseWhatNobodyAskedFor)
{
    Pages pages;
    const PageText page = fetched(pages.url("/"), true);
    EXPECT_EQ(page.title, QStringLiteral("Served"));
    EXPECT_EQ(page.readable, QStringLiteral("Served words"));
    EXPECT_EQ(page.finalURL, pages.url("/"));
    // The body of a 404 answer is read like any other.
    EXPECT_EQ(fetched(pages.url("/missing"), true).title, QStringLiteral("Served"));

    // A local address nobody typed is never fetched.
    int connections = 0;
    // Connected after the fetches above, so it starts from zero, and it runs beside the server's
    // own handler. It has to be checked before the next typed fetch, which would raise it.
    QObject::connect(&pages.server, &QTcpServer::newConnection, [&] { ++connections; });
    const PageText refused = fetched(pages.url("/"), false);
    EXPECT_EQ(refused.title, QString());
    EXPECT_FALSE(refused.finalURL);
    EXPECT_EQ(connections, 0);

    // A redirect to another host on this computer is refused before connecting.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    int otherConnections = 0;
    QObject::connect(&other, &QTcpServer::newConnection, [&] { ++otherConnections; });
    pages.to = "http://127.0.0.2:" + QByteArray::number(other.serverPort()) + "/";
    const PageText away = fetched(pages.url("/away"), true);
    EXPECT_FALSE(away.finalURL);
    EXPECT_EQ(otherConnections, 0);

    // A page that never ends is read as far as its first bytes and let go.
    const PageText endless = fetched(pages.url("/endless"), true);
    // The title is sent ahead of the endless words, so it is known although the page never
    // completes.
    EXPECT_EQ(endless.title, QStringLiteral("Endless"));
    EXPECT_EQ(endless.finalURL, pages.url("/endless"));

    // A stopped server gives empty texts and no address.
    const QUrl gone = pages.url("/");
    pages.server.close();
    EXPECT_FALSE(fetched(gone, true).finalURL);
}
