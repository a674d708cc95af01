#include "websites/AddressGate.h"

#include "platform/HandOvers.h"
#include "platform/Log.h"
#include "websites/PublicAddress.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace corbelia {

namespace {

// A request head longer than this is no browser's.
constexpr qsizetype longestHead = 64 * 1024;
// From the first byte to the connection made: the lookup and the connect.
constexpr int setUpMs = 20000;
// What one side may read ahead while the other side has not taken it.
constexpr qint64 readAhead = 256 * 1024;

struct Allowed {
    QMutex lock;
    QHash<QString, int> held;
};

Allowed& allowed()
{
    static Allowed shared;
    return shared;
}

QString allowanceKey(const QString& host, int port)
{
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
    return name + u' ' + QString::number(port);
}

bool isAllowed(const QString& host, int port)
{
    const QMutexLocker locked(&allowed().lock);
    return allowed().held.value(allowanceKey(host, port)) > 0;
}

bool allPublic(const QList<QHostAddress>& addresses)
{
    return !addresses.isEmpty() &&
           std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress& a) { return isPublicIP(a); });
}

// A header line's name, in lower case.
QByteArray headerName(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    return colon < 0 ? QByteArray() : line.left(colon).trimmed().toLower();
}

// The head's lines after the first, without those that speak of this hop's
// connection, and with one that closes it: each passage carries one
// exchange, so that a kept-alive connection cannot carry a later request
// past the check to the host of an earlier one.
QByteArray closingHead(const QByteArray& first, const QByteArray& head)
{
    QByteArray out = first + "\r\n";
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.isEmpty()) continue;
        const QByteArray name = headerName(line);
        if (name == "connection" || name == "proxy-connection" || name == "keep-alive" || name == "proxy-authorization")
            continue;
        out += line + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

// One connection of the web engine to the gate, and the connection the gate
// makes for it: the request's head is read, its host looked up and checked,
// and then the bytes pass both ways unchanged (a tunnel for HTTPS) or with
// the heads made to close after one exchange (plain HTTP).
class Passage : public QObject {
public:
    Passage(QTcpSocket* client, QObject* parent)
        : QObject(parent)
        , m_client(client)
    {
        client->setParent(this);
        client->setReadBufferSize(readAhead);
        connect(client, &QTcpSocket::readyRead, this, &Passage::fromClient);
        connect(client, &QTcpSocket::bytesWritten, this, [this] { pump(m_upstream, m_client); });
        connect(client, &QTcpSocket::disconnected, this, &Passage::clientGone);
        m_setUp.setSingleShot(true);
        connect(&m_setUp, &QTimer::timeout, this, [this] {
            if (m_state != State::relaying) refuse("504 Gateway Timeout");
        });
        m_setUp.start(setUpMs);
        fromClient();
    }

private:
    enum class State { head, checking, connecting, relaying, done };

    void fromClient()
    {
        if (m_state == State::relaying) return pump(m_client, m_upstream);
        if (m_state != State::head) return; // waits in the socket until the check is over
        m_head += m_client->readAll();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > longestHead) refuse("431 Request Header Fields Too Large");
            return;
        }
        m_rest = m_head.mid(end + 4);
        m_head.truncate(end + 2);
        read();
    }

    void read()
    {
        const QByteArray first = m_head.left(m_head.indexOf("\r\n"));
        const QList<QByteArray> parts = first.split(' ');
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) return refuse("400 Bad Request");
        const QByteArray method = parts[0], target = parts[1];
        if (method == "CONNECT") {
            m_tunnel = true;
            const qsizetype colon = target.lastIndexOf(':');
            bool ok = false;
            m_port = colon > 0 ? target.mid(colon + 1).toInt(&ok) : 0;
            m_host = QString::fromLatin1(colon > 0 ? target.left(colon) : QByteArray());
            if (!ok || m_port < 1 || m_port > 65535 || m_host.isEmpty()) return refuse("400 Bad Request");
        } else {
            const QUrl url(QString::fromLatin1(target), QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != u"http" || url.host().isEmpty()) return refuse("400 Bad Request");
            m_host = url.host(QUrl::FullyEncoded);
            m_port = url.port(80);
            QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
            if (path.isEmpty()) path = "/";
            if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
            m_forward = closingHead(method + ' ' + path + ' ' + parts[2], m_head);
        }
        if (m_host.startsWith(u'[') && m_host.endsWith(u']')) m_host = m_host.mid(1, m_host.size() - 2);
        m_state = State::checking;
        QPointer<Passage> self(this);
        lookUp(m_host, this, [self](const QList<QHostAddress>& addresses) {
            if (self) self->decide(addresses);
        });
    }

    void decide(const QList<QHostAddress>& addresses)
    {
        if (m_state != State::checking) return;
        // The person's own address may lead to their network; nothing else
        // may, whatever its name says.
        const bool typed = isAllowed(m_host, m_port);
        if (!typed && (!isPublicHost(m_host) || !allPublic(addresses))) {
            log(QStringLiteral("Capture gate: refused ") + m_host + u':' + QString::number(m_port) +
                QStringLiteral(", which leads to this computer or its network"));
            return refuse("403 Forbidden");
        }
        m_addresses = addresses;
        m_state = State::connecting;
        connectNext();
    }

    // To the checked addresses in turn, and to no other.
    void connectNext()
    {
        if (m_upstream) {
            m_upstream->disconnect(this);
            m_upstream->deleteLater();
            m_upstream = nullptr;
        }
        while (!m_addresses.isEmpty()) {
            const std::optional<QHostAddress> to = wireTo(m_addresses.takeFirst());
            if (!to) continue;
            m_upstream = new QTcpSocket(this);
            m_upstream->setReadBufferSize(readAhead);
            connect(m_upstream, &QTcpSocket::connected, this, &Passage::connected);
            connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
                if (m_state == State::connecting) connectNext();
            });
            m_upstream->connectToHost(*to, quint16(m_port));
            return;
        }
        refuse("502 Bad Gateway");
    }

    void connected()
    {
        m_state = State::relaying;
        m_setUp.stop();
        connect(m_upstream, &QTcpSocket::readyRead, this, &Passage::fromUpstream);
        connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] { pump(m_client, m_upstream); });
        connect(m_upstream, &QTcpSocket::disconnected, this, &Passage::upstreamGone);
        if (m_tunnel) {
            m_client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
            m_answered = true;
            m_upstream->write(m_rest);
        } else {
            m_upstream->write(m_forward + m_rest);
        }
        m_rest.clear();
        pump(m_client, m_upstream);
        if (m_client->state() != QAbstractSocket::ConnectedState) clientGone();
    }

    void fromUpstream()
    {
        if (m_answered) return pump(m_upstream, m_client);
        m_answer += m_upstream->readAll();
        const qsizetype end = m_answer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_answer.size() > longestHead) refuse("502 Bad Gateway");
            return;
        }
        const QByteArray head = m_answer.left(end + 2);
        m_client->write(closingHead(head.left(head.indexOf("\r\n")), head) + m_answer.mid(end + 4));
        m_answer.clear();
        m_answered = true;
    }

    // Moves what `from` has read to `to`, unless `to` still holds enough.
    void pump(QTcpSocket* from, QTcpSocket* to)
    {
        if (m_state != State::relaying || !from || !to) return;
        if (from == m_upstream && !m_answered) return fromUpstream();
        if (to->bytesToWrite() >= readAhead) return;
        const QByteArray bytes = from->read(readAhead);
        if (!bytes.isEmpty()) to->write(bytes);
    }

    void clientGone()
    {
        if (m_upstream && m_state == State::relaying) {
            pump(m_client, m_upstream);
            m_upstream->write(m_client->readAll());
            m_upstream->disconnectFromHost();
        } else if (m_upstream) {
            m_upstream->abort();
        }
        m_state = State::done;
        endIfClosed();
    }

    void upstreamGone()
    {
        if (!m_answered && !m_answer.isEmpty()) m_client->write(m_answer);
        m_client->write(m_upstream->readAll());
        m_client->disconnectFromHost();
        m_state = State::done;
        endIfClosed();
    }

    // A tunnel is refused with a status; a plain request by closing without
    // an answer, so that the browser and the page-text fetch take it as the
    // connection that failed, not as a page the server sent.
    void refuse(const QByteArray& status)
    {
        const bool answer = m_tunnel || m_state == State::head;
        m_state = State::done;
        m_setUp.stop();
        if (m_upstream) m_upstream->abort();
        if (answer) {
            m_client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            m_client->disconnectFromHost();
        } else {
            m_client->abort();
        }
        endIfClosed();
    }

    void endIfClosed()
    {
        const auto closed = [](QTcpSocket* socket) { return !socket || socket->state() == QAbstractSocket::UnconnectedState; };
        if (closed(m_client) && closed(m_upstream)) {
            deleteLater();
            return;
        }
        if (m_upstream) connect(m_upstream, &QTcpSocket::disconnected, this, &Passage::endIfClosed, Qt::UniqueConnection);
        connect(m_client, &QTcpSocket::disconnected, this, &Passage::endIfClosed, Qt::UniqueConnection);
    }

    QTcpSocket* m_client;
    QTcpSocket* m_upstream = nullptr;
    State m_state = State::head;
    QTimer m_setUp;
    QByteArray m_head, m_rest, m_forward, m_answer;
    QString m_host;
    int m_port = 0;
    bool m_tunnel = false;
    bool m_answered = false;
    QList<QHostAddress> m_addresses;
};

// The listening socket prepare() took for the gate, until its thread takes it.
int& reservedSocket()
{
    static int descriptor = -1;
    return descriptor;
}

// A socket listening on 127.0.0.1 at a port of the system's choosing, and
// that port; none when the system gives none.
std::optional<std::pair<int, quint16>> listenOnLoopback()
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, SOMAXCONN) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return std::make_pair(descriptor, quint16(ntohs(address.sin_port)));
}

// The gate's own thread, so that a busy window never holds a page's bytes up.
class GateThread : public QThread {
public:
    QSemaphore ready;
    std::atomic<quint16> port{0};

    // Once wait() has returned: what the thread did, up to its end, comes
    // before what the caller does next (QThread's wait is Qt's own futex).
    void waited() const { HandOvers::taken(this); }

protected:
    void run() override
    {
        serve();
        HandOvers::given(this);
    }

private:
    void serve()
    {
        QObject passages;
        QTcpServer server;
        const int taken = std::exchange(reservedSocket(), -1);
        if (taken >= 0 ? server.setSocketDescriptor(taken) : server.listen(QHostAddress::LocalHost, 0))
            port = server.serverPort();
        else if (taken >= 0)
            ::close(taken);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &passages] {
            while (QTcpSocket* socket = server.nextPendingConnection()) new Passage(socket, &passages);
        });
        ready.release();
        if (port) exec();
    }
};

QString couldNotListen()
{
    return QStringLiteral("Capture gate: could not listen on 127.0.0.1; captures check the addresses they are led to only "
                          "before they connect");
}

GateThread*& gate()
{
    static GateThread* running = nullptr;
    return running;
}

} // namespace

bool AddressGate::start()
{
    static const bool started = [] {
        auto* thread = new GateThread;
        thread->setObjectName(QStringLiteral("Capture gate"));
        thread->start();
        thread->ready.acquire();
        if (!thread->port) {
            thread->wait();
            thread->waited();
            delete thread;
            log(couldNotListen());
            return false;
        }
        gate() = thread;
        // Stopped with the application, on its way out.
        qAddPostRoutine([] {
            if (GateThread* running = std::exchange(gate(), nullptr)) {
                running->quit();
                running->wait();
                running->waited();
                delete running;
            }
        });
        return true;
    }();
    return started;
}

bool AddressGate::prepare()
{
    static const bool prepared = [] {
        // A gate started before (a test's) keeps its port.
        quint16 taken = port();
        if (!taken) {
            const std::optional<std::pair<int, quint16>> listening = listenOnLoopback();
            if (!listening) return false;
            reservedSocket() = listening->first;
            taken = listening->second;
        }
        // A gate of the copy that started this one (the variable is handed
        // down) is not this copy's.
        QList<QByteArray> flags;
        for (const QByteArray& flag : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' '))
            if (!flag.isEmpty() && !flag.startsWith("--proxy-server=")) flags.append(flag);
        flags.append("--proxy-server=http://127.0.0.1:" + QByteArray::number(taken));
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
        return true;
    }();
    return prepared;
}

bool AddressGate::guardWebEngine()
{
    static const bool guarded = [] {
        if (prepare()) return start();
        log(couldNotListen());
        return false;
    }();
    return guarded;
}

quint16 AddressGate::port()
{
    const GateThread* running = gate();
    return running ? running->port.load() : 0;
}

AddressGate::Allowance AddressGate::allow(const QUrl& url)
{
    const QString key = allowanceKey(url.host(QUrl::FullyEncoded), url.port(url.scheme().toLower() == u"https" ? 443 : 80));
    {
        const QMutexLocker locked(&allowed().lock);
        ++allowed().held[key];
    }
    return Allowance(new int(0), [key](int* token) {
        delete token;
        const QMutexLocker locked(&allowed().lock);
        if (--allowed().held[key] <= 0) allowed().held.remove(key);
    });
}

} // namespace corbelia
