#pragma once

#include "websites/WebShot.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class Library;

// The one process-wide taker of website pictures for link items: requests
// wait in order and at most two captures run at a time; each writes the
// page's picture into the library's "shots" folder, or a marker that holds
// back automatic retries for a day when it failed. Cards, embeds and the
// link screen watch `pending` and `capturing`. Nothing is ever captured in
// the tool-server process. Main thread only.
class LinkCapture : public QObject {
    Q_OBJECT
public:
    // (true, none) when the picture was stored; (false, why) when the
    // capture failed; (false, none) when the item was gone or in the Trash
    // at its turn, and at once in the tool-server process.
    using Completion = std::function<void(bool ok, const std::optional<QString>& message)>;
    // How a page is taken; the offscreen page capture unless a test sets another.
    using Shooter = std::function<void(const QUrl& url, double timeout, bool typed, WebShot::Done done)>;

    static constexpr int slots = 2;
    static constexpr double timeLimit = 25;
    static constexpr double quality = 0.82;
    static constexpr qint64 markerHoldsSeconds = 86400;

    static LinkCapture& shared();

    // Observed: ids whose capture was asked for and has not ended (queued
    // or running), those running now, and those that failed offline.
    const QSet<QString>& pending() const { return m_pending; }
    const QSet<QString>& capturing() const { return m_capturing; }
    const QHash<QString, QUrl>& offline() const { return m_offline; }

    // Queues the capture of one link item; a request for an id already
    // pending only adds its completion.
    void capture(const QString& id, const QUrl& url, Completion then = nullptr);
    // The capture of a link the person just pasted, dropped or typed: its
    // address may be on their own network (that host and port only). The
    // mark is kept with the link, so later captures of it keep that leave.
    void captureTyped(const QString& id, const QUrl& url);
    // Whether the person gave the link an address with the host and port of `url`.
    bool isTyped(const QString& id, const QUrl& url) const;
    // The user's request for a new picture, with its progress and result as toasts.
    void retake(const QString& id, const QUrl& url);
    // A capture unless one was tried in this process, is pending, or the
    // item has its picture.
    void captureIfNeeded(const QString& id, const QUrl& url);
    // When the library has opened: every link item outside the Trash whose
    // picture files call for a capture.
    void captureAllMissing();
    // After a put back: the link items among `ids` and inside put-back
    // folders that have no picture.
    void captureMissing(const QStringList& ids);
    // The network's state changed; coming back online asks again for what
    // failed offline.
    void networkChanged(bool online);
    // The network's state as a stand-in reports it from now on, instead of
    // the system's (the test driver): the report is sent through the
    // system monitor's own signal, as a change would come. False when this
    // computer has no network monitor to send it through.
    bool standInNetwork(bool online);
    // Where an item is: "pending", "offline", "failed" (a marker), "picture" or "none".
    QString stateOf(const QString& id) const;

    // Whether an item has a picture: its id among the library's JPEG
    // pictures, or its ".webp" file there.
    static bool hasShot(const Library& library, const QString& id);
    // Whether the files of `folder` call for a capture of `id`: no picture
    // and no failure marker younger than a day. Any thread.
    static bool needsShot(const QString& id, const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Writes `image` as a JPEG under a new hidden name in `folder` and gives
    // that name, or none (nothing left behind). Any thread.
    static std::optional<QString> writeHiddenJPEG(const QImage& image, const QString& folder, double quality);

    // Hands the library, the canvas's embeds and the put back their ways to
    // this capture; once, at start-up of the application.
    static void registerWithLibrary();
    // The library whose link items are captured, handed over by the window
    // before it opens the library; without one a request ends as for an
    // item that has gone. The library outlives its captures.
    void useLibrary(Library& library);
    // Hands the canvas this capture and the add-website field, and makes its
    // website cards follow the captures; once, at start-up.
    static void registerWithCanvas();

    void setShooterForTesting(Shooter shooter) { m_shooter = std::move(shooter); }
    // Back to a new capture's state (tests; nothing may be running).
    void resetForTesting();
    int running() const { return m_running; }

Q_SIGNALS:
    void pendingChanged();
    void capturingChanged();
    void offlineChanged();

private:
    LinkCapture() = default;
    struct Request {
        QString id;
        QUrl url;
    };

    void watchNetwork();
    void pump();
    void run(const Request& request);
    void shot(const Request& request, const WebShot::Result& result);
    void taken(const Request& request, const WebShot::Page& page);
    void written(const Request& request, const WebShot::Page& page, const std::optional<QString>& picture);
    void failed(const Request& request, const WebShot::Failure& failure);
    void markFailed(const Request& request, const QString& message);
    void finish(const QString& id, bool ok, const std::optional<QString>& message);
    void checkShots(std::vector<Request> requests);
    QString shotsFolder() const;

    QSet<QString> m_pending;
    QSet<QString> m_capturing;
    QList<Request> m_queue;
    int m_running = 0;
    QSet<QString> m_tried;
    QHash<QString, QUrl> m_typed; // marks of this run, also where the library has no database
    QHash<QString, std::vector<Completion>> m_waiters;
    QHash<QString, QUrl> m_offline;
    bool m_watching = false;
    bool m_standIn = false;
    bool m_standInSpeaking = false; // while the stand-in's report goes through the monitor
    QMetaObject::Connection m_system;
    bool m_online = true;
    Shooter m_shooter;
    QNetworkAccessManager m_network;
    QPointer<Library> m_library;
};

} // namespace corbelia
