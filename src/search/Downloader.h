#pragma once

#include <QByteArray>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>


namespace corbelia {

// Fetches the server build, then the model, each checked against its
// SHA-256 digest before it is put in place; an interrupted transfer goes on
// from where it stopped 300 s later. Nothing downloaded runs before its
// digest matched. Lives on a thread of its own; begin() on the main thread.
class Downloader : public QObject {
    Q_OBJECT
public:
    static Downloader& shared();
    // Starts a download unless one is under way (waiting to resume counts);
    // `onArrival` runs when both files are in place. Once a download has
    // ended, with the files or without them, the next begin() (a library
    // opened again) tries afresh, as the next launch would.
    void begin(std::function<void()> onArrival);
    static std::optional<QString> sha256Hex(const QString& path);

private:
    Downloader();
    void next();
    void fetch(const QUrl& url);
    void received();
    void finished();
    bool install(const QString& file);
    bool installRuntime(const QString& archive);
    void retryLater();
    void ended();
    void setProgress(qint64 written, qint64 expected);

    QThread m_thread;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    std::function<void()> m_arrived;
    std::atomic<bool> m_running{false}; // from begin() until ended()
    bool m_stopped = false;
    double m_from = 0;
    double m_size = 0.07;
    QUrl m_fetching;
    QFile m_partial; // the bytes of m_fetching so far
    qint64 m_resumedAt = 0;
    bool m_diskFailed = false;
};

} // namespace corbelia
