#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace corbelia {

// Serves one HTML page of the library to its web view over HTTP on this
// computer's loopback address, because only a real response can carry the
// header that sandboxes the page ("Content-Security-Policy: sandbox
// allow-scripts"). The page's text comes from memory; the files beside it
// are served by HTMLPage::serve's rules, read off the main thread. Every
// address starts with a random token and must name this server as its host,
// so no other page or program learns or reaches the files through it.
// One request per connection. Main thread.
class HTMLPageServer : public QObject {
    Q_OBJECT
public:
    HTMLPageServer(const QString& file, QObject* parent = nullptr);
    ~HTMLPageServer() override;

    // Whether it listens; an address exists only then.
    bool listening() const { return m_server.isListening(); }
    // The page's address: the server, the token and the file's clean path.
    QUrl address() const;
    // Whether an address is one of this server's.
    bool serves(const QUrl& url) const;
    // The text served for the page.
    QString html;

    // The bytes of a response: status line, the headers given plus the
    // length, and the body.
    static QByteArray response(int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                               const QByteArray& body, bool head);
    static constexpr qint64 headerLimit = 16384;

private:
    void take();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& target);
    QString host() const;

    QTcpServer m_server;
    QString m_token;
    QString m_file;
    QString m_page;
    QString m_folder;
};

} // namespace corbelia
