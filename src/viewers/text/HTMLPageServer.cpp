/*
 * Accepts connections on a loopback port, gathers a request up to its blank line and answers it
 * once. Control runs from take to read, which checks the request line and the Host header, and on
 * to answer, which picks between the page, a 404 and a file. The page is written at once from
 * html; a file is read on the global thread pool and its bytes are posted back, so sockets are
 * touched on the main thread alone. What is known about a connection lives in two dynamic
 * properties of its socket, "request" and "answered", so there is no table of connections to
 * maintain.
 */
#include "viewers/text/HTMLPageServer.h"

#include "viewers/text/HTMLPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThreadPool>

namespace corbelia {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Error";
    }
}

} // namespace

HTMLPageServer::HTMLPageServer(const QString& file, QObject* parent)
    : QObject(parent)
    , m_file(QDir::cleanPath(file))
    , m_page(HTMLPage::resolved(file))
    , m_folder(HTMLPage::resolved(QFileInfo(QDir::cleanPath(file)).path()))
{
    // Four 32-bit words from the system's generator make 128 bits, written as 32 hex digits, which
    // need no escaping in a URL path.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    connect(&m_server, &QTcpServer::newConnection, this, &HTMLPageServer::take);
    // Port 0 lets the system pick a free port. If listening fails, address() stays empty and
    // serves() returns false.
    m_server.listen(QHostAddress::LocalHost, 0);
}

HTMLPageServer::~HTMLPageServer() = default;

QString HTMLPageServer::host() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort());
}

QUrl HTMLPageServer::address() const
{
    if (!listening()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server.serverPort());
    // No separator is added after the token: with m_file "/a/b.html" the path is "/", the token,
    // then "/a/b.html".
    url.setPath(u'/' + m_token + m_file);
    return url;
}

bool HTMLPageServer::serves(const QUrl& url) const
{
    return listening() && url.scheme() == u"http" && url.host() == u"127.0.0.1" &&
           url.port() == int(m_server.serverPort()) && url.path().startsWith(u'/' + m_token + u'/');
}

QByteArray HTMLPageServer::response(int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                                    const QByteArray& body, bool head)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    // A HEAD answer still states the length of the body it leaves out, as HTTP expects.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (!head) out += body;
    return out;
}

void HTMLPageServer::take()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void HTMLPageServer::read(QTcpSocket* socket)
{
    if (socket->property("answered").toBool()) return;
    // A request may come in several pieces. Joining the earlier ones first also finds a blank line
    // that was split between two reads.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (request.size() > headerLimit) {
            socket->setProperty("answered", true);
            socket->write(response(400, {}, {}, false));
            socket->disconnectFromHost();
            return;
        }
        socket->setProperty("request", request);
        return;
    }
    // Set before answering, because a file is answered later and more input may arrive meanwhile;
    // the check at the top then ignores it.
    socket->setProperty("answered", true);
    const QList<QByteArray> lines = request.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // Another host name could be a page of the network that resolves to
    // this computer: only the loopback address with our port is answered.
    bool ours = false;
    // Starts at 1 to skip the request line. The header name is matched in any case, the value must
    // equal host() with its port, and a request without a Host line is refused with 400.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host")
            ours = line.mid(colon + 1).trimmed() == host().toLatin1();
    }
    if (first.size() != 3 || !first[2].startsWith("HTTP/") || !ours) {
        socket->write(response(400, {}, {}, false));
        socket->disconnectFromHost();
        return;
    }
    answer(socket, first[0], first[1]);
}

void HTMLPageServer::answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target)
{
    const bool head = method == "HEAD";
    if (method != "GET" && !head) {
        socket->write(response(405, {}, {}, false));
        socket->disconnectFromHost();
        return;
    }
    // Only the path chooses the file: the query and fragment play no part.
    QByteArray path = target;
    if (const qsizetype query = path.indexOf('?'); query >= 0) path.truncate(query);
    const QString prefix = u'/' + m_token + u'/';
    // Decoded after the query was cut, so an escaped "%3F" stays part of the file's name.
    const QString decoded = QUrl::fromPercentEncoding(path);
    // The prefix's last slash is kept for serve: with token "ab" the prefix has 4 characters, and
    // "/ab/x.css" is passed on from index 3 as "/x.css".
    const HTMLPage::Answer found = decoded.startsWith(prefix)
                                       ? HTMLPage::serve(decoded.mid(prefix.size() - 1), m_page, m_folder)
                                       : HTMLPage::Answer{};
    switch (found.kind) {
    case HTMLPage::Answer::Kind::page:
        socket->write(response(200,
                               {{"Content-Type", "text/html; charset=utf-8"},
                                {"Content-Security-Policy", "sandbox allow-scripts"}},
                               html.toUtf8(), head));
        socket->disconnectFromHost();
        return;
    case HTMLPage::Answer::Kind::missing:
        socket->write(response(404, {}, {}, head));
        socket->disconnectFromHost();
        return;
    case HTMLPage::Answer::Kind::file:
        break;
    }
    // The socket may be deleted while the pool reads, so the task carries a guarded pointer and
    // looks at it only back on the main thread.
    QPointer<QTcpSocket> guard(socket);
    QThreadPool::globalInstance()->start([guard, found, head] {
        std::optional<QByteArray> data;
        QFile file(found.file);
        const QFileInfo facts(found.file);
        // A path that is no regular file, is too large or can't be opened leaves data empty, which
        // becomes a 404.
        if (facts.isFile() && facts.size() <= HTMLPage::largestFile && file.open(QIODevice::ReadOnly))
            data = file.readAll();
        // Neither lambda captures the server, so it may be destroyed before the read ends; its
        // sockets are its children and go with it, which clears the guard.
        QMetaObject::invokeMethod(
            qApp,
            [guard, found, head, data] {
                // A connection the engine dropped meanwhile gets nothing.
                if (!guard || guard->state() != QAbstractSocket::ConnectedState) return;
                guard->write(data ? response(200, {{"Content-Type", found.type}}, *data, head)
                                  : response(404, {}, {}, head));
                guard->disconnectFromHost();
            },
            Qt::QueuedConnection);
    });
}

} // namespace corbelia
