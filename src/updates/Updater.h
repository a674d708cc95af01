#pragma once

#include "updates/UpdateFeed.h"
#include "updates/UpdateInstaller.h"
#include "updates/UpdaterReports.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace corbelia {

// The application's own software updater: it reads the signed feed, offers
// the newest update of the allowed channels, downloads it (resuming a
// download cut off earlier), checks its signature against the key built into
// the application, and puts it in when the application quits or when asked,
// the way this copy was installed. It reports every step to its user driver
// and asks its delegate what the application wants. Main thread.
class Updater : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QUrl feed;                     // the built-in feed
        QByteArray publicKey;          // 32 raw bytes
        QString build;                 // the running build number
        QString downloads;             // where archives are kept
        UpdateInstaller::Target target; // what an install replaces
        // Ends the application after an install, starting the new copy once
        // it has quit when `relaunch` says so; the application's own quit
        // by default.
        std::function<void(bool relaunch)> quit;
    };

    // Neither driver nor delegate is owned; both outlive the updater.
    Updater(Settings settings, UpdateUserDriver& driver, UpdaterDelegate& delegate, QObject* parent = nullptr);
    ~Updater() override;

    // Checks the settings; the reason it cannot run otherwise. Once started,
    // it checks in the background a while after launch and then daily.
    std::optional<QString> start();
    void checkForUpdates();
    void checkForUpdatesInBackground();
    bool busy() const { return m_busy; }

    static QString name() { return QStringLiteral("Updater"); }

private:
    void check(bool asked);
    QUrl feedURL();
    void feedArrived(const QByteArray& feed, const QByteArray& signature, bool asked);
    void download(const UpdateItem& item);
    void downloaded(const UpdateItem& item, const QString& error);
    void install(bool relaunch);
    void installAtQuit();
    // Leaves word of the build put in, for the run it starts.
    void noteInstalled(const UpdateItem& item);
    void fail(const QString& reason);
    void finish();
    QString partPath(const UpdateItem& item) const;
    QString archivePath(const UpdateItem& item) const;
    // A GET of `url`, which must be fetchable, with redirects that stay so.
    // With a `cap`, the reply is cut off as soon as more than that arrives
    // (see tooLarge), so that no server can fill the memory.
    QNetworkReply* get(const QUrl& url, qint64 from = 0, qint64 cap = 0);
    static bool tooLarge(const QNetworkReply* reply);

    Settings m_settings;
    UpdateUserDriver& m_driver;
    UpdaterDelegate& m_delegate;
    QNetworkAccessManager* m_network;
    QTimer* m_schedule;
    bool m_busy = false;
    // The downloaded, checked update that waits to go in.
    std::optional<UpdateItem> m_held;
    bool m_installed = false;
    std::unique_ptr<QFile> m_part;
};

} // namespace corbelia
