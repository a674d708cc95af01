/*
 * Checks how an HTML file is shown, from the rules for serving and navigation up to Edit and Done
 * in the viewer. The page's text is held in memory and served by HTMLPageServer under an address
 * with a token, and files beside it come from disk by the rules of HTMLPage::serve. Scripts run
 * through the engine answer later, so the tests wait on callbacks or poll for a state. Later tests
 * follow the reading place through reloads, resizes, edits and finds, and check that a closing
 * page passes on no late answers.
 */
#include "support/NamedChild.h"
#include "support/TestSupport.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/TextLibrary.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/text/HTMLPage.h"
#include "viewers/text/HTMLPageServer.h"
#include "interface/WebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

using namespace corbelia;
using test::waitUntil;
using Kind = HTMLPage::Answer::Kind;
using Nav = HTMLPage::NavigationKind;

namespace {

// The engine's page behind the view, to run the test's own scripts in.
QWebEnginePage* enginePage(const HTMLPage& page)
{
    // Relies on page.web() being a QWebEngineView. Scripts run on this page give their result
    // through a callback, so a caller has to keep the event loop turning until it comes.
    return qobject_cast<QWebEngineView*>(page.web())->page();
}

// A folder holding a page, files beside it, a sibling folder and a link out.
struct Site {
    QTemporaryDir dir;
    QString root, page, folder;
    Site()
    {
        // The temporary folder's path may itself run through a link. Resolving it first keeps the
        // paths built here equal to those the code under test gets when it resolves a file.
        root = QDir(dir.path()).canonicalPath();
        folder = root + QStringLiteral("/site");
        page = folder + QStringLiteral("/index.html");
        QDir().mkpath(folder + QStringLiteral("/img"));
        QDir().mkpath(root + QStringLiteral("/site2"));
        QDir().mkpath(root + QStringLiteral("/outside"));
        for (const QString& file :
             {QStringLiteral("site/img/pic.png"), QStringLiteral("site/style.CSS"), QStringLiteral("site/script.MJS"),
              QStringLiteral("site/data.json"), QStringLiteral("site/other.html"), QStringLiteral("site/notes.txt"),
              QStringLiteral("site2/pic.png"), QStringLiteral("outside/secret.png"), QStringLiteral("site/font.woff2")})
            test::writeFile(root + u'/' + file, "x");
        // The link's own path lies inside the page's folder and its target outside, so it tells a
        // check of the name from a check of the real file.
        QFile::link(root + QStringLiteral("/outside/secret.png"), folder + QStringLiteral("/linked.png"));
        // Differs from the text the server test holds in memory, so an answer read from disk would
        // be noticed.
        test::writeFile(page, "<p>on disk</p>");
    }
};

} // namespace

TEST(HTMLPage, ServesThePageFromMemoryAndOnlyFilesInsideItsFolder)
{
    Site site;
    struct Case {
        QString path;
        Kind kind;
        QByteArray type;
    };
    // The first two rows are the same page, once with "/./" in its path. Types go by the extension
    // whatever its case, so "style.CSS" is text/css. other.html, data.json and notes.txt are
    // inside the folder but of kinds that are not served. "site2" begins with the same letters as
    // "site", which a bare prefix comparison of the paths would let through.
    const std::vector<Case> cases = {
        {site.page, Kind::page, "text/html; charset=utf-8"},
        {site.folder + QStringLiteral("/./index.html"), Kind::page, "text/html; charset=utf-8"},
        {site.folder + QStringLiteral("/img/pic.png"), Kind::file, "image/png"},
        {site.folder + QStringLiteral("/style.CSS"), Kind::file, "text/css"},
        {site.folder + QStringLiteral("/script.MJS"), Kind::file, "text/javascript"},
        {site.folder + QStringLiteral("/font.woff2"), Kind::file, "font/woff2"},
        {site.folder + QStringLiteral("/other.html"), Kind::missing, ""},
        {site.folder + QStringLiteral("/data.json"), Kind::missing, ""},
        {site.folder + QStringLiteral("/notes.txt"), Kind::missing, ""},
        {site.folder + QStringLiteral("/../site2/pic.png"), Kind::missing, ""},
        {site.root + QStringLiteral("/site2/pic.png"), Kind::missing, ""},
        {site.folder + QStringLiteral("/linked.png"), Kind::missing, ""},
        {site.root + QStringLiteral("/outside/secret.png"), Kind::missing, ""},
        {QStringLiteral("/etc/passwd"), Kind::missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const HTMLPage::Answer answer = HTMLPage::serve(c.path, site.page, site.folder);
        EXPECT_EQ(answer.kind, c.kind);
        // A missing answer must carry no type at all.
        EXPECT_EQ(answer.type, c.kind == Kind::missing ? QByteArray() : c.type);
    }
}

namespace {

// Status stays 0 when no complete set of headers came back, which no real HTTP answer has, so a
// silent or cut-off connection fails the status checks.
struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// One raw request to the page's server, as the engine or anyone else on
// this computer could make it.
Reply ask(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(10000));
    socket.write(request);
    QByteArray raw;
    // The end of the answer is taken from the server closing the connection, not from
    // Content-Length. A server that kept the connection open would make each request here last the
    // full 20 seconds.
    waitUntil([&] {
        raw += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, std::chrono::seconds(20));
    raw += socket.readAll();
    Reply reply;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return reply;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // In "HTTP/1.1 404 Not Found" the second word is the status. value() gives an empty default
    // where a word is missing, so a malformed line yields 0 instead of reading past the end.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Splitting on the line feed leaves a carriage return at the end of each line, and
        // trimmed() takes it off. The cut is at the first colon, so a value may contain further
        // ones.
        reply.headers.insert(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    // The four bytes skipped are the blank line's "\r\n\r\n".
    reply.body = raw.mid(end + 4);
    return reply;
}

} // namespace

// The page comes from memory with the header that sandboxes it; its folder's
// files by the serving rules; nothing without the token, for another host
// name, or but a read.
TEST(HTMLPage, TheServerAnswersOnlyItsOwnAddressesAndSandboxesThePage)
{
    Site site;
    // The path is given with "/./" on purpose; the address checked below must end with the plain
    // path of the page.
    HTMLPageServer server(site.folder + QStringLiteral("/./index.html"));
    ASSERT_TRUE(server.listening());
    // The text is set after the server is already listening, so it is looked up for the request
    // and not fixed at construction. The accented letter shows that the body is sent as UTF-8.
    server.html = QStringLiteral("<p>in memory \u00E9</p>");
    const QUrl address = server.address();
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(address.path().endsWith(site.page)) << address.toString().toStdString();
    // The path begins with a slash, so its section 0 is empty and section 1 is the token.
    const QByteArray token = address.path().section(u'/', 1, 1).toLatin1();
    EXPECT_EQ(token.size(), 32);
    const quint16 port = quint16(address.port());
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    // A null host line means the right one, while an empty but non-null one sends no Host header
    // at all. In the table below that is the difference between {} and "".
    const auto get = [&](const QByteArray& path, const QByteArray& method = "GET", const QByteArray& hostLine = {}) {
        return ask(port, method + ' ' + path + " HTTP/1.1\r\n" + (hostLine.isNull() ? host : hostLine) + "\r\n");
    };

    // Without scheme and host, what remains is the encoded path as it stands in a request line.
    const Reply page = get(address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers.value("Content-Type"), "text/html; charset=utf-8");
    // The sandbox grants scripts but not the same origin, so the page's scripts run with an opaque
    // origin.
    EXPECT_EQ(page.headers.value("Content-Security-Policy"), "sandbox allow-scripts");
    EXPECT_EQ(page.body, QStringLiteral("<p>in memory \u00E9</p>").toUtf8()) << "not the file on disk";

    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(site.folder + QStringLiteral("/img/pic.png")));
    // Slashes are left unencoded, so the folder's path keeps its segments behind the token.
    const QByteArray folder = "/" + token + QUrl::toPercentEncoding(site.folder, "/");
    // The query is no part of the file name: "pic.png?v=2" must find pic.png.
    const Reply file = get(folder + "/img/pic.png?v=2");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.headers.value("Content-Type"), "image/png");
    EXPECT_EQ(file.headers.value("Content-Security-Policy"), QByteArray());
    EXPECT_EQ(file.body, test::readFile(site.folder + QStringLiteral("/img/pic.png")));

    // Each row spoils one thing. The fourth has a token of the right length but the wrong letters,
    // the fifth none. The POST and Host rows use the page's good address, so their 405 and 400 can
    // come from the method and the host alone.
    const struct {
        QByteArray path, method, host;
        int status;
    } refused[] = {
        {folder + "/notes.txt", "GET", {}, 404},
        {folder + "/../site2/pic.png", "GET", {}, 404},
        {folder + "/linked.png", "GET", {}, 404},
        {"/" + QByteArray(32, 'a') + QUrl::toPercentEncoding(site.page, "/"), "GET", {}, 404},
        {QUrl::toPercentEncoding(site.page, "/"), "GET", {}, 404},
        {folder + "/index.html", "POST", {}, 405},
        {folder + "/index.html", "GET", "Host: attacker.example:80\r\n", 400},
        {folder + "/index.html", "GET", "", 400},
    };
    for (const auto& r : refused) {
        const Reply reply = get(r.path, r.method, r.host);
        EXPECT_EQ(reply.status, r.status) << r.path.toStdString() << " " << r.method.toStdString();
        EXPECT_TRUE(reply.body.isEmpty());
    }
    // The address is the page's own, which does have a body for GET.
    EXPECT_EQ(get(folder + "/index.html", "HEAD").body, QByteArray()) << "a head has no body";
    // Headers that never end are cut off.
    EXPECT_EQ(ask(port, "GET / HTTP/1.1\r\n" + QByteArray(HTMLPageServer::headerLimit + 10, 'x')).status, 400);
}

// Two rules are tested apart: allows() decides where a frame may go, and mayLoad() which addresses
// may be fetched at all. Both compare with the page's present address.
TEST(HTMLPage, NavigationStaysOnThePage)
{
    const QUrl address(QStringLiteral("http://127.0.0.1:4000/tok/s/index.html"));
    struct Case {
        Nav kind;
        bool main;
        const char* url;
        bool allowed;
    };
    // A link within the page is allowed when it carries a fragment, while a link or reload to the
    // bare address is not. Port 4001 makes an otherwise equal address foreign. A frame inside the
    // page may load an address by itself, but a link clicked in such a frame is refused, even one
    // to the page's own fragment.
    const std::vector<Case> cases = {
        {Nav::other, true, "http://127.0.0.1:4000/tok/s/index.html", true},
        {Nav::link, true, "http://127.0.0.1:4000/tok/s/index.html#part", true},
        {Nav::link, true, "http://127.0.0.1:4000/tok/s/index.html", false},
        {Nav::reload, true, "http://127.0.0.1:4000/tok/s/index.html", false},
        {Nav::link, true, "http://127.0.0.1:4000/tok/s/other.html", false},
        {Nav::other, true, "http://127.0.0.1:4001/tok/s/index.html", false},
        {Nav::link, true, "https://example.com/", false},
        {Nav::other, true, "https://example.com/", false},
        {Nav::link, true, "file:///usr/bin/xterm", false},
        {Nav::link, true, "file:///usr/share/applications/x.desktop", false},
        {Nav::other, true, "about:blank", true},
        {Nav::other, true, "data:text/html,hi", true},
        {Nav::other, false, "http://127.0.0.1:4000/tok/s/frame.html", true},
        {Nav::link, false, "http://127.0.0.1:4000/tok/s/index.html#x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTMLPage::allows(c.kind, c.main, QUrl(QString::fromLatin1(c.url)), address), c.allowed) << c.url;
    // Scheme, host, port and user part must match exactly, and the token must match as a whole
    // segment: "tokx" starts with "tok" and is still refused. "localhost" is refused too, although
    // it usually names the same machine.
    const struct {
        const char* url;
        bool allowed;
    } loads[] = {
        {"http://127.0.0.1:4000/tok/s/img/a.png", true},
        {"http://127.0.0.1:4000/tok/elsewhere/a.png", true}, // the server itself applies the folder rules
        {"http://127.0.0.1:4000/other/s/img/a.png", false},
        {"http://127.0.0.1:4000/tokx/s/a.png", false},
        {"http://127.0.0.1:4001/tok/s/a.png", false},
        {"http://127.0.0.1/tok/s/a.png", false},
        {"http://localhost:4000/tok/s/a.png", false},
        {"https://127.0.0.1:4000/tok/s/a.png", false},
        {"http://user@127.0.0.1:4000/tok/s/a.png", false},
        {"file:///etc/passwd", false},
        {"data:image/png;base64,AA==", true},
        {"about:blank", true},
    };
    for (const auto& l : loads)
        EXPECT_EQ(HTMLPage::mayLoad(QUrl(QString::fromLatin1(l.url)), address), l.allowed) << l.url;
    // While the page has no address there is nothing to compare with, so even a well-formed local
    // address is refused.
    EXPECT_FALSE(HTMLPage::mayLoad(QUrl(QStringLiteral("http://127.0.0.1:4000/tok/s/a.png")), std::nullopt));
}

// A page whose pictures, scripts and styles point at a server on this
// machine shows without a single request reaching it, while a picture of its
// own folder loads.
TEST(HTMLPage, APageMakesNoRequestToTheNetwork)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One newConnection signal can stand for several waiting sockets, so the queue is emptied
        // each time. A request that got through would be answered and closed, and the test would
        // fail on the count instead of hanging.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    // The host is the same as that of the page's own server and the port differs, so a rule that
    // looked at the host alone would let these requests out.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    Site site;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(site.folder + QStringLiteral("/img/pic.png")));
    // Covers the ways a page can ask for something: stylesheet, script, picture, frame, fetch and
    // XMLHttpRequest, the last for a local file. The catch handlers keep a refusal from turning
    // into an uncaught error in the page.
    const QString html =
        QStringLiteral("<html><head><link rel=stylesheet href='%1/style.css'><script src='%1/s.js'></script></head>"
                       "<body><img id=remote src='%1/a.png'><img id=local src='img/pic.png'>"
                       "<iframe src='%1/frame.html'></iframe>"
                       "<script>fetch('%1/fetch').catch(function(){});"
                       "var x = new XMLHttpRequest(); try { x.open('GET', 'file:///etc/passwd'); x.send(); } catch(e) {}"
                       "</script></body></html>")
            .arg(base);
    HTMLPage page(html, site.page);
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.ready(); }, std::chrono::seconds(60)));
    std::optional<int> width;
    ASSERT_TRUE(waitUntil(
        [&] {
            // naturalWidth is 0 until the picture has loaded, and then 8, the width painted above.
            // The script is sent anew on each poll, since one early answer would stay 0.
            enginePage(page)->runJavaScript(QStringLiteral("document.getElementById('local').naturalWidth"),
                                            [&](const QVariant& v) { width = v.toInt(); });
            return width.has_value() && *width == 8;
        },
        std::chrono::seconds(30)));
    // Give every blocked request the time to have reached the server.
    std::optional<bool> settled;
    // Whatever the answer is, it ends the wait; the round trip through the engine is the point
    // here.
    enginePage(page)->runJavaScript(QStringLiteral("document.readyState"),
                                    [&](const QVariant& v) { settled = v.toString() == u"complete"; });
    ASSERT_TRUE(waitUntil([&] { return settled.has_value(); }, std::chrono::seconds(30)));
    // Delivers connections the listener has accepted but not yet announced, so that they are in
    // the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);
}

// New text reloads the page in place and takes the reader back where they
// were.
TEST(HTMLPage, ANewTextReloadsAtTheSamePlace)
{
    Site site;
    QString body;
    // Two hundred paragraphs make the page far taller than its 400 pixel view, so a scroll to 600
    // is not cut short.
    for (int i = 0; i < 200; ++i) body += QStringLiteral("<p>Paragraph %1</p>").arg(i);
    HTMLPage page(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"), site.page);
    // The spy is in place before the page is shown, so the ready message cannot slip by unseen.
    QSignalSpy posted(&page, &HTMLPage::readyPosted);
    page.resize(600, 400);
    page.show();
    // The page fades in under a veil of the ground, the one widget over it.
    const auto veiled = [&] {
        // Any visible direct child other than the web view counts as the veil, so another widget
        // laid straight over the page would trip these checks.
        for (QWidget* child : page.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child != page.web() && child->isVisible()) return true;
        return false;
    };
    EXPECT_FALSE(page.web()->isVisible()) << "nothing shows before the page is there";
    ASSERT_TRUE(waitUntil([&] { return page.ready(); }, std::chrono::seconds(60)));
    // The ready script's message reaches the view through the page's channel.
    EXPECT_TRUE(waitUntil([&] { return posted.count() >= 1; }, std::chrono::seconds(30)));
    // It fades in over the ground, once.
    EXPECT_TRUE(page.web()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !veiled(); }, std::chrono::seconds(10)));
    page.grab().save(test::shotPath(QStringLiteral("html-view")));
    // The response's header sandboxes the page: its origin is opaque.
    ASSERT_TRUE(page.address());
    auto origin = std::make_shared<std::optional<QString>>();
    enginePage(page)->runJavaScript(QStringLiteral("window.origin"),
                                    [origin](const QVariant& v) { *origin = v.toString(); });
    ASSERT_TRUE(waitUntil([&] { return origin->has_value(); }, std::chrono::seconds(30)));
    // An opaque origin is written as the string "null", not as JavaScript's null. The two stars go
    // through the shared pointer and then the optional.
    EXPECT_EQ(**origin, QStringLiteral("null"));
    // Answers may come after a wait gave up: they land in what they share.
    const auto scrollY = [&]() -> std::optional<double> {
        auto y = std::make_shared<std::optional<double>>();
        enginePage(page)->runJavaScript(QStringLiteral("window.scrollY"),
                                        [y](const QVariant& v) { *y = v.toDouble(); });
        if (!waitUntil([&] { return y->has_value(); }, std::chrono::seconds(30))) return std::nullopt;
        return *y;
    };
    enginePage(page)->runJavaScript(QStringLiteral("scrollTo(0, 600)"));
    ASSERT_TRUE(waitUntil([&] { return scrollY() == 600.0; }, std::chrono::seconds(30)));
    std::optional<bool> reloaded;
    // Connected before the text is set, because the load could otherwise finish without being
    // seen.
    QObject::connect(enginePage(page), &QWebEnginePage::loadFinished, &page, [&](bool) { reloaded = true; });
    page.setHTML(QStringLiteral("<html><body>") + body + QStringLiteral("<p id=fresh>New</p></body></html>"));
    EXPECT_FALSE(veiled()) << "a reload does not fade again";
    ASSERT_TRUE(waitUntil([&] { return reloaded.has_value(); }, std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(veiled());
    EXPECT_TRUE(page.web()->isVisible());
    // The old page also stood at 600, so the scroll place alone would prove nothing. The new
    // paragraph has to be there as well.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto fresh = std::make_shared<std::optional<bool>>();
            enginePage(page)->runJavaScript(QStringLiteral("!!document.getElementById('fresh')"),
                                            [fresh](const QVariant& v) { *fresh = v.toBool(); });
            return waitUntil([&] { return fresh->has_value(); }, std::chrono::seconds(30)) && **fresh &&
                   scrollY() == 600.0;
        },
        std::chrono::seconds(30)));
    // In the script, y is the place to keep, at is where the last scroll really ended and seen is
    // the layout at that time. A scroll with an unchanged layout came from the reader and ends the
    // keeping. If width, height or page size changed, the place is taken again. Input also ends
    // it, as does 5000 ms without a resize, load or visibility change while the page is visible.
    EXPECT_EQ(
        HTMLPage::readyScript(240.0),
        QStringLiteral("(function () { var y = 240, at = null, seen = '', ends = 0; function laid() { var d = "
                       "document.documentElement; return [innerWidth, innerHeight, d.scrollWidth, "
                       "d.scrollHeight].join(' '); } function stop() { y = null; clearTimeout(ends); } function take() "
                       "{ if (y === null) return; scrollTo(0, y); at = scrollY; seen = laid(); } function settle() { "
                       "if (y === null) return; take(); clearTimeout(ends); if (!document.hidden) ends = setTimeout(stop, "
                       "5000); } window.stopKeeping = stop; document.addEventListener('visibilitychange', settle); "
                       "settle(); ['keydown', 'wheel', 'pointerdown', "
                       "'touchstart'].forEach(function (e) { addEventListener(e, stop, {capture: true, passive: "
                       "true}); }); addEventListener('scroll', function () { if (y === null || scrollY === at) return; "
                       "if (laid() === seen) stop(); else take(); }); addEventListener('resize', settle); "
                       "addEventListener('load', settle); webkit.messageHandlers.ready.postMessage(0); })();"));
    // With no place to keep, the script does no more than report that the page is ready.
    EXPECT_EQ(HTMLPage::readyScript(std::nullopt),
              QStringLiteral("(function () {  webkit.messageHandlers.ready.postMessage(0); })();"));
}

// Edit, then Done, in the viewer: the rendered page comes back where the
// reader left it, as Markdown and plain text do.
TEST(HTMLPage, DoneAfterEditingShowsThePageWhereItWasLeft)
{
    QString body;
    for (int i = 0; i < 200; ++i) body += QStringLiteral("<p>Paragraph %1</p>").arg(i);
    const Node node =
        test::addTextFile(QStringLiteral("Long page.html"),
                          (QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>")).toUtf8());
    // The session and the sketch are declared before the window, so they outlive the screen, which
    // the window owns as its child and which holds pointers to both.
    FileEdit edit;
    FileSketch sketch;
    QWidget window;
    window.resize(900, 600);
    auto* screen = new ViewerScreen(test::textLibrary(), {node, false, false, std::nullopt}, &edit, &sketch, &window);
    screen->setGeometry(window.rect());
    window.show();
    const auto shownPage = [&]() -> HTMLPage* {
        // Looked up afresh on each call, since the viewer replaces its page. A page that is not
        // ready yet counts as none.
        auto* page = screen->findChild<HTMLPage*>();
        return page && page->ready() ? page : nullptr;
    };
    const auto scrollY = [&](HTMLPage& page) -> std::optional<double> {
        auto y = std::make_shared<std::optional<double>>();
        enginePage(page)->runJavaScript(QStringLiteral("window.scrollY"),
                                        [y](const QVariant& v) { *y = v.toDouble(); });
        if (!waitUntil([&] { return y->has_value(); }, std::chrono::seconds(30))) return std::nullopt;
        return *y;
    };
    ASSERT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, std::chrono::seconds(60)));
    HTMLPage* page = shownPage();
    enginePage(*page)->runJavaScript(QStringLiteral("scrollTo(0, 600)"));
    // The widget's scrollTop() is checked besides the engine's scrollY, so that Edit is not
    // pressed while the widget still holds an older place.
    ASSERT_TRUE(
        waitUntil([&] { return scrollY(*page) == 600.0 && page->scrollTop() == 600.0; }, std::chrono::seconds(30)));

    auto* editButton = test::shownNamed<QAbstractButton>(*screen, QStringLiteral("Edit"));
    ASSERT_TRUE(editButton);
    editButton->click();
    ASSERT_TRUE(
        waitUntil([&] { return test::shownNamed<QAbstractButton>(*screen, QStringLiteral("Done")) != nullptr; }));
    // Turns null when the page is destroyed, which the bare pointer cannot show. From then on page
    // dangles until it is set again after Done.
    const QPointer<HTMLPage> read(page);
    ASSERT_TRUE(waitUntil([&] { return read.isNull(); })) << "the editor stands in the page's place";
    test::shownNamed<QAbstractButton>(*screen, QStringLiteral("Done"))->click();
    ASSERT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, std::chrono::seconds(60)));
    page = shownPage();
    EXPECT_TRUE(waitUntil([&] { return scrollY(*page) == 600.0; }, std::chrono::seconds(30)))
        << "at " << scrollY(*page).value_or(-1);
}

// A page's no-break spaces and line endings are no edit: Edit then Done
// asks nothing and shows the page made again, and one letter saved is the
// only change to its bytes.
TEST(HTMLPage, EditingAPageChangesOnlyWhatIsTyped)
{
    // Holds a no-break space as an entity and as raw UTF-8, and CRLF line endings, all of which a
    // text editor may normalise. The literal is split before "five" because the f would otherwise
    // be read as a further digit of the \xA0 escape.
    const QByteArray bytes = "<html><body><p>Debian&nbsp;policy:\xC2\xA0" "five\xC2\xA0spaces</p>\r\n</body></html>\r\n";
    const Node node = test::addTextFile(QStringLiteral("Policy.html"), bytes);
    const QString path = test::textLibrary().root() + u'/' + *node.path;
    FileEdit edit;
    edit.useLibrary(test::textLibrary());
    FileSketch sketch;
    QWidget window;
    window.resize(900, 600);
    auto* screen = new ViewerScreen(test::textLibrary(), {node, false, false, std::nullopt}, &edit, &sketch, &window);
    screen->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    // Focus is needed below: editing() asks for the application's focus widget, and the key is
    // sent to the window, not to a named editor.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto shownPage = [&]() -> HTMLPage* {
        auto* page = screen->findChild<HTMLPage*>();
        return page && page->ready() ? page : nullptr;
    };
    const auto press = [&](const QString& name) {
        QAbstractButton* button = nullptr;
        // A button can be on screen before it is enabled, and a click would then do nothing, so
        // both are waited for. False means it never came to that.
        if (!waitUntil([&] { return (button = test::shownNamed<QAbstractButton>(*screen, name)) && button->isEnabled(); }))
            return false;
        button->click();
        return true;
    };
    const auto editing = [&] {
        // Being in edit mode is recognised by a writable text field of this screen having the
        // focus, which is also what makes the following key land in the text.
        return press(QStringLiteral("Edit")) && waitUntil([&] {
                   auto* text = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
                   return text && !text->isReadOnly() && screen->isAncestorOf(text);
               });
    };
    ASSERT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, std::chrono::seconds(60)));
    ASSERT_TRUE(editing());
    EXPECT_FALSE(edit.dirty());
    ASSERT_TRUE(press(QStringLiteral("Done")));
    // confirm() holds a value while the session has a question open for the user. Done without an
    // edit must raise none.
    EXPECT_FALSE(edit.confirm().has_value()) << "Done asked about edits nobody made";
    ASSERT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(test::readFile(path), bytes);

    ASSERT_TRUE(editing());
    // Editing starts with the caret at the start of the text, so the x comes before the first byte
    // and the file must become "x" followed by the old bytes, entity and line endings included.
    QTest::keyClick(window.windowHandle(), 'x');
    ASSERT_TRUE(waitUntil([&] { return edit.dirty(); }));
    ASSERT_TRUE(press(QStringLiteral("Save")));
    // Both are awaited together: the session must have settled and the bytes must be on disk.
    EXPECT_TRUE(waitUntil([&] { return !edit.dirty() && test::readFile(path) == "x" + bytes; }))
        << test::readFile(path).toStdString();
    ASSERT_TRUE(press(QStringLiteral("Done")));
    EXPECT_FALSE(edit.confirm().has_value());
    EXPECT_TRUE(waitUntil([&] { return shownPage() != nullptr; }, std::chrono::seconds(60)));
    edit.end();
    FileEdit::flushDrafts();
}

namespace {

// What a script of the page's main world gives; none if no answer came.
// The answer may come after the wait gave up: it lands in what it shares.
std::optional<QVariant> evaluated(const HTMLPage& page, const QString& script)
{
    // The callback keeps its own share of the value, so a late answer writes to memory that still
    // exists. The outer optional tells no answer from an answer that is itself an empty QVariant.
    auto value = std::make_shared<std::optional<QVariant>>();
    enginePage(page)->runJavaScript(script, [value](const QVariant& v) { *value = v; });
    if (!waitUntil([&] { return value->has_value(); }, std::chrono::seconds(30))) return std::nullopt;
    return *value;
}

} // namespace

// The page can be laid out at its view's first size and only then get its
// own, as a hidden view does when the engine is slow: it still shows at the
// reader's place, and once the reader has scrolled it stays where they went.
TEST(HTMLPage, AReloadedPageKeepsThePlaceUntilTheReaderScrolls)
{
    Site site;
    QString body;
    for (int i = 0; i < 200; ++i) body += QStringLiteral("<p>Paragraph %1</p>").arg(i);
    QWidget window;
    window.resize(900, 600);
    window.show();
    // The last argument is the reading place the page is to open at, here 600. The window owns the
    // page.
    auto* page = new HTMLPage(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"), site.page,
                              &window, 600.0);
    page->show();
    const QSize first = page->size();
    ASSERT_TRUE(waitUntil([&] { return page->ready(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil(
        [&] { return evaluated(*page, QStringLiteral("document.readyState")) == QVariant(QStringLiteral("complete")); },
        std::chrono::seconds(30)));
    // Makes sure the page really was laid out at its first width; otherwise the resize below would
    // not test a change of layout.
    ASSERT_EQ(evaluated(*page, QStringLiteral("innerWidth")), QVariant(first.width()));
    const auto scrollY = [&] { return evaluated(*page, QStringLiteral("scrollY")).value_or(-1).toDouble(); };
    const auto at = [&](QSize size, double y) {
        // All three numbers are read by one script, so they belong to the same moment. Separate
        // reads could pair the new size with a scroll place from before it.
        return evaluated(*page, QStringLiteral("[innerWidth, innerHeight, scrollY]")) ==
               QVariant(QVariantList{size.width(), size.height(), y});
    };

    // A change of layout before the reader has touched anything: the page must come back to 600 at
    // the new size.
    page->resize(900, 486);
    EXPECT_TRUE(waitUntil([&] { return at(page->size(), 600); }, std::chrono::seconds(30))) << "at " << scrollY();

    page->web()->setFocus();
    // The web view passes its input to an inner widget, its focus proxy, so the key has to be sent
    // there. The key press also ends the keeping of the place.
    QTest::keyClick(page->web()->focusProxy(), Qt::Key_PageDown);
    double left = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Scrolling may be animated, so a single reading could catch it halfway. Two equal
            // readings above 600 are taken as its end, and that value is compared later.
            const double before = scrollY();
            left = scrollY();
            return left > 600 && left == before;
        },
        std::chrono::seconds(30)))
        << "the key scrolled to " << scrollY();
    // A listener of the page's own runs after the ready script's: once it
    // has, the new size has been dealt with.
    evaluated(*page, QStringLiteral("addEventListener('resize', function () { window.resized = true; }); 0"));
    // The same kind of change as before, but now it has to leave the page alone, neither returning
    // to 600 nor moving from where the key took it.
    page->resize(900, 300);
    ASSERT_TRUE(waitUntil([&] { return evaluated(*page, QStringLiteral("'resized' in window")) == QVariant(true); },
                          std::chrono::seconds(30)));
    EXPECT_TRUE(at(page->size(), left)) << "at " << scrollY();
}

// A page whose own script keeps changing its layout, made again at the
// reader's place: a find moves it to the match, and the place is not taken
// back over the find's.
TEST(HTMLPage, AFindEndsTheKeepingOfAPageThatKeepsChanging)
{
    Site site;
    QString body;
    for (int i = 0; i < 200; ++i) body += QStringLiteral("<p>Paragraph %1</p>").arg(i);
    // A paragraph is added every 30 ms, so the page's height differs at nearly every look and the
    // ready script sees a moved layout again and again. The counter lets the test measure time by
    // the page's own growth.
    const QString grows = QStringLiteral("<script>window.grown = 0; setInterval(function () { "
                                         "var p = document.createElement('p'); p.textContent = 'More'; "
                                         "document.body.appendChild(p); ++window.grown; }, 30);</script>");
    QWidget window;
    window.resize(900, 600);
    window.show();
    auto* page = new HTMLPage(QStringLiteral("<html><body>") + body + grows + QStringLiteral("</body></html>"),
                              site.page, &window, 600.0);
    page->setGeometry(0, 0, 900, 486);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->ready(); }, std::chrono::seconds(60)));
    const auto scrollY = [&] { return evaluated(*page, QStringLiteral("scrollY")).value_or(-1).toDouble(); };
    const auto grown = [&] { return evaluated(*page, QStringLiteral("window.grown")).value_or(0).toInt(); };
    // Waits until the page has grown several times and still stands at 600, so the find starts
    // while the place is being kept.
    ASSERT_TRUE(waitUntil([&] { return grown() > 3 && scrollY() == 600.0; }, std::chrono::seconds(30)))
        << "at " << scrollY();

    std::optional<int> matches;
    // The paragraphs run from 0 to 199, so "Paragraph 150" occurs once. It lies far below the kept
    // place, and a scroll beyond 3000 can only be the find's doing.
    page->find(QStringLiteral("Paragraph 150"), false, [&](int n) { matches = n; });
    ASSERT_TRUE(waitUntil([&] { return matches.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*matches, 1);
    ASSERT_TRUE(waitUntil([&] { return scrollY() > 3000; }, std::chrono::seconds(30))) << "at " << scrollY();
    // The page's own clock: ten more paragraphs, each a move of its layout.
    const int then = grown();
    ASSERT_TRUE(waitUntil([&] { return grown() >= then + 10; }, std::chrono::seconds(30)));
    EXPECT_GT(scrollY(), 3000) << "the kept place came back over the find's";
}

// A page closed while a find waits for its script's answer (a reader who
// types in the find field and leaves at once): the engine answers what is
// pending as the page goes, and nothing of the closing page runs then.
TEST(HTMLPage, APageClosedWithAFindPendingRunsNothingOfIt)
{
    Site site;
    QWidget window;
    window.resize(900, 600);
    window.show();
    // Repeated, since the moment at which an answer arrives during the teardown can differ from
    // one run to the next.
    for (int round = 0; round < 3; ++round) {
        auto* page = new HTMLPage(QStringLiteral("<html><body><p>Paragraph</p></body></html>"), site.page, &window);
        page->setGeometry(0, 0, 900, 486);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->ready(); }, std::chrono::seconds(60)));
        bool told = false;
        page->find(QStringLiteral("Paragraph"), false, [&](int) { told = true; });
        // No event loop runs between the find and this line, so its answer is still pending. The
        // flag outlives the page, so a call made during destruction would be seen.
        delete page;
        EXPECT_FALSE(told) << "round " << round;
    }
    // The engine answers a script still pending with an empty result as the
    // view goes, from inside its host's destruction: that answer is never
    // passed on, nor a find's.
    WebView::Setup setup;
    setup.parent = &window;
    // The view has the window as parent but is owned by the pointer, and it is destroyed by
    // reset() while the window still lives.
    std::unique_ptr<WebView> web = WebView::make(setup);
    ASSERT_NE(web, nullptr);
    bool loaded = false;
    web->loadFinished = [&](bool) { loaded = true; };
    web->setHtml(QStringLiteral("<p>Paragraph</p>"));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, std::chrono::seconds(60)));
    int answered = 0;
    // The script and the find are both started with no turn of the event loop before reset(), so
    // both are unanswered when the view goes. Any count above 0 therefore comes from the
    // destruction itself.
    web->run(QStringLiteral("1 + 1"), [&](const QVariant&) { ++answered; });
    web->find(QStringLiteral("Paragraph"), false, [&](int) { ++answered; });
    web.reset();
    EXPECT_EQ(answered, 0);
}
