#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <optional>

namespace corbelia {

// The local embedding server's life: started on demand through a shell
// watchdog that ends it with the application, found again through the port
// file "server.port" by every process of this user, stopped after 180 s
// unused and at quit. Only a live process of this user started from our own
// models folder counts as the server. Any thread; requests block.

struct HTTPAnswer {
    int status = 0;
    QByteArray body;
};
// Sends `request` (a POST when `body` is given) and waits for the answer,
// with `timeoutSeconds`; none when no HTTP answer came.
std::optional<HTTPAnswer> performRequest(const QNetworkRequest& request, const std::optional<QByteArray>& body,
                                         double timeoutSeconds);

bool serverAnswers(int port);
std::optional<int> runningServerPort();
std::optional<int> embeddingServerPort();
void touchEmbeddingServer();
// Ends the server, and a start under way, which gives up without counting
// as a failed start; the next request may start it again.
void stopEmbeddingServer();
// At quit: stops the server, and none starts again in this process.
void quitEmbeddingServer();
// Gets the server going ahead of a search; returns at once.
void warmUpEmbeddingServer();
QString serverPortFile();
// The watchdog line for the application's process id.
QString watchdogScript(qint64 applicationPid);

} // namespace corbelia
