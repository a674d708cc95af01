#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace corbelia::test {

// A small HTTP/1.1 server on 127.0.0.1 for the tests and benchmarks that
// need one (the update feed and its archives, the analytics endpoint, the
// pages a capture takes): each path answers with its body (honouring a byte
// Range, as download hosts do) or sends the client on to another address,
// and every request is kept for the test to read. A path may be held (no
// answer ever), cut short after some bytes, or stall part way.
class LocalServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Route {
        QByteArray body;
        QByteArray type = "application/octet-stream";
        int status = 200;
        bool hold = false;  // never answer
        qint64 cutAt = -1;  // close the connection after this many body bytes
        qint64 stallAt = -1; // send this many body bytes, then nothing more
        QByteArray location = {}; // with a 3xx status, where the client is sent
    };

    LocalServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void route(const QByteArray& path, Route route) { m_routes.insert(path, std::move(route)); }
    Route& routeAt(const QByteArray& path) { return m_routes[path]; }
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsFor(const QByteArray& path) const
    {
        QList<Request> out;
        for (const Request& request : m_requests)
            if (request.path == path) out.append(request);
        return out;
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() - headEnd - 4 < length) return;
        request.body = buffer.mid(headEnd + 4, length);
        m_buffers.remove(socket);
        m_requests.append(request);
        answer(socket, request);
    }

    void answer(QTcpSocket* socket, const Request& request)
    {
        const auto found = m_routes.constFind(request.path);
        if (found == m_routes.constEnd()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const Route& route = *found;
        if (route.hold) return;
        QByteArray body = route.body;
        QByteArray status = QByteArray::number(route.status) + (route.status == 200 ? " OK" : " Status");
        QByteArray extra;
        if (!route.location.isEmpty()) extra = "Location: " + route.location + "\r\n";
        const QByteArray range = request.headers.value("range");
        if (route.status == 200 && range.startsWith("bytes=") && range.endsWith('-')) {
            const qint64 from = range.mid(6, range.size() - 7).toLongLong();
            if (from > 0 && from < body.size()) {
                extra = "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(body.size() - 1) +
                        '/' + QByteArray::number(body.size()) + "\r\n";
                body = body.mid(from);
                status = "206 Partial Content";
            }
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + route.type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra +
                      "Connection: close\r\n\r\n");
        if (route.stallAt >= 0) {
            socket->write(body.left(route.stallAt));
            return;
        }
        socket->write(route.cutAt >= 0 ? body.left(route.cutAt) : body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};

} // namespace corbelia::test
