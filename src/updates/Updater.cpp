#include "updates/Updater.h"

#include "library/AppControl.h"
#include "platform/MainThread.h"
#include "updates/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace corbelia {

namespace {

constexpr qint64 feedCap = 1 << 20;
constexpr qint64 signatureCap = 1 << 10;
constexpr auto firstCheck = std::chrono::minutes(1);
constexpr auto laterChecks = std::chrono::hours(24);

QString reason(QNetworkReply* reply)
{
    return reply->errorString();
}

} // namespace

Updater::Updater(Settings settings, UpdateUserDriver& driver, UpdaterDelegate& delegate, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_driver(driver)
    , m_delegate(delegate)
    , m_network(new QNetworkAccessManager(this))
    , m_schedule(new QTimer(this))
{
    if (!m_settings.quit)
        m_settings.quit = [program = m_settings.target.path](bool relaunch) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) return;
            // The new copy starts once this one has really quit (the person
            // may still keep it open over unsaved work), so that it does not
            // meet this copy's lock.
            if (relaunch)
                QObject::connect(
                    app, &QCoreApplication::aboutToQuit, app,
                    [program] { QProcess::startDetached(program, QCoreApplication::arguments().mid(1)); },
                    Qt::SingleShotConnection);
            if (AppControl* control = AppControl::current())
                control->requestTerminate();
            else
                QCoreApplication::quit();
        };
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    connect(m_schedule, &QTimer::timeout, this, [this] {
        m_schedule->start(laterChecks);
        checkForUpdatesInBackground();
    });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Updater::installAtQuit);
}

Updater::~Updater() = default;

std::optional<QString> Updater::start()
{
    if (m_settings.publicKey.size() != 32) return QStringLiteral("No update key is built into this copy.");
    if (!UpdateFeed::fetchable(feedURL())) return QStringLiteral("The update feed isn’t an HTTPS address.");
    if (m_settings.downloads.isEmpty() || !QDir().mkpath(m_settings.downloads))
        return QStringLiteral("There is no folder to download updates into.");
    // The updater sends nothing about the system with its checks, whatever
    // the answer; it only checks on its own when allowed to.
    m_driver.showUpdatePermissionRequest([this](UpdatePermission permission) {
        if (permission.automaticChecks)
            m_schedule->start(firstCheck);
        else
            m_schedule->stop();
    });
    // The run after an install: the copy it put in is the one running.
    const QString marker = m_settings.downloads + QStringLiteral("/installed");
    QFile installed(marker);
    if (installed.open(QIODevice::ReadOnly)) {
        const QString build = QString::fromUtf8(installed.readAll()).trimmed();
        installed.close();
        QFile::remove(marker);
        if (build == m_settings.build) m_driver.showUpdateInstalledAndRelaunched(true, [] {});
    }
    return std::nullopt;
}

QUrl Updater::feedURL()
{
    if (const std::optional<QString> address = m_delegate.feedAddress())
        return QUrl(*address, QUrl::StrictMode);
    return m_settings.feed;
}

void Updater::checkForUpdates()
{
    check(true);
}

void Updater::checkForUpdatesInBackground()
{
    check(false);
}

bool Updater::tooLarge(const QNetworkReply* reply)
{
    return reply->property("tooLarge").toBool();
}

QNetworkReply* Updater::get(const QUrl& url, qint64 from, qint64 cap)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (from > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-');
    QNetworkReply* reply = m_network->get(request);
    // A redirect may not leave what may be fetched (HTTPS, or 127.0.0.1).
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (!UpdateFeed::fetchable(to)) reply->abort();
    });
    if (cap > 0)
        // Each arrival, not the progress signal, which the network layer
        // holds back between reports.
        connect(reply, &QNetworkReply::readyRead, reply, [reply, cap] {
            if (reply->bytesAvailable() <= cap || tooLarge(reply)) return;
            reply->setProperty("tooLarge", true);
            reply->abort();
        });
    return reply;
}

void Updater::check(bool asked)
{
    CORBELIA_ASSERT_MAIN();
    if (m_busy) {
        // Asked again while a check runs: the one under way is what shows.
        if (asked) m_driver.showUpdateInFocus();
        return;
    }
    m_busy = true;
    if (asked) m_driver.showUserInitiatedUpdateCheck();
    const QUrl feed = feedURL();
    if (!UpdateFeed::fetchable(feed)) {
        fail(QStringLiteral("The update feed isn’t an HTTPS address."));
        return;
    }
    QNetworkReply* feedReply = get(feed, 0, feedCap);
    connect(feedReply, &QNetworkReply::finished, this, [this, feedReply, feed, asked] {
        feedReply->deleteLater();
        const QByteArray body = feedReply->read(feedCap + 1);
        if (tooLarge(feedReply) || body.size() > feedCap) {
            fail(QStringLiteral("The update feed is larger than a feed can be."));
            return;
        }
        if (feedReply->error() != QNetworkReply::NoError) {
            fail(QStringLiteral("The update feed couldn’t be read: ") + reason(feedReply));
            return;
        }
        QNetworkReply* signatureReply = get(UpdateFeed::signatureURL(feed), 0, signatureCap);
        connect(signatureReply, &QNetworkReply::finished, this, [this, signatureReply, body, asked] {
            signatureReply->deleteLater();
            const QByteArray signature = signatureReply->read(signatureCap + 1);
            if (tooLarge(signatureReply) || signature.size() > signatureCap) {
                fail(QStringLiteral("The update feed’s signature doesn’t check."));
                return;
            }
            if (signatureReply->error() != QNetworkReply::NoError) {
                fail(QStringLiteral("The update feed’s signature couldn’t be read: ") + reason(signatureReply));
                return;
            }
            feedArrived(body, QByteArray::fromBase64(signature.trimmed()), asked);
        });
    });
}

void Updater::feedArrived(const QByteArray& feed, const QByteArray& signature, bool asked)
{
    if (!UpdateSignature::check(feed, signature, m_settings.publicKey)) {
        fail(QStringLiteral("The update feed’s signature doesn’t check."));
        return;
    }
    const std::optional<QList<UpdateItem>> items = UpdateFeed::parse(feed);
    if (!items) {
        fail(QStringLiteral("The update feed isn’t readable."));
        return;
    }
    const std::optional<UpdateItem> item = UpdateFeed::newest(*items, m_settings.build, m_delegate.allowedChannels());
    if (!item) {
        m_driver.showUpdateNotFound(QStringLiteral("You’re up to date."), [this] { finish(); });
        return;
    }
    // Downloaded before (in this run, or in one that quit without putting
    // it in) and still as signed: no need to fetch it again.
    if (!m_held || m_held->build != item->build) {
        m_held.reset();
        if (UpdateSignature::checkFile(archivePath(*item), item->signature, m_settings.publicKey)) m_held = item;
    }
    const UpdateState state{m_held ? 1 : 0, asked};
    const UpdateItem found = *item;
    m_driver.showUpdateFound(found, state, [this, found, stage = state.stage](UpdateChoice choice) {
        if (choice == UpdateChoice::dismiss) {
            finish();
            if (stage == 0) m_driver.dismissUpdateInstallation();
        } else if (stage == 0) {
            download(found);
        } else {
            install(true);
        }
    });
}

QString Updater::partPath(const UpdateItem& item) const
{
    // Named after the build alone: nothing of the feed's addresses reaches
    // a path.
    return m_settings.downloads + QStringLiteral("/Corbelia-") + QString::number(UpdateFeed::buildValue(item.build)) +
           QStringLiteral(".part");
}

QString Updater::archivePath(const UpdateItem& item) const
{
    if (m_settings.target.kind == UpdateInstaller::Target::Kind::package)
        if (const std::optional<QString> file = UpdateInstaller::packageFile(item.displayVersion))
            return m_settings.downloads + u'/' + *file;
    return m_settings.downloads + QStringLiteral("/Corbelia-") + QString::number(UpdateFeed::buildValue(item.build)) +
           QStringLiteral(".update");
}

void Updater::download(const UpdateItem& item)
{
    m_driver.showDownloadInitiated();
    m_part = std::make_unique<QFile>(partPath(item));
    qint64 from = QFileInfo(m_part->fileName()).size();
    if (from >= item.length) from = 0; // nothing left to resume: start again
    // Unbuffered: what arrived is on disk even if the application ends
    // before the download does, so the next try carries on from there.
    const QIODevice::OpenMode mode = (from > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate);
    if (!m_part->open(mode | QIODevice::Unbuffered)) {
        downloaded(item, QStringLiteral("The update couldn’t be saved: ") + m_part->errorString());
        return;
    }
    QNetworkReply* reply = get(item.url, from);
    auto resumed = std::make_shared<std::optional<bool>>();
    const auto takeHead = [this, reply, item, from, resumed] {
        if (*resumed) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // 206 carries on from where the file ends; anything else is the whole
        // archive again.
        *resumed = from > 0 && status == 206 &&
                   reply->rawHeader("Content-Range").startsWith("bytes " + QByteArray::number(from) + '-');
        if (!**resumed && from > 0) m_part->resize(0);
        m_driver.showDownloadDidReceiveExpectedContentLength(static_cast<quint64>(item.length));
        if (**resumed) m_driver.showDownloadDidReceiveData(static_cast<quint64>(from));
    };
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, item, takeHead] {
        takeHead();
        const QByteArray data = reply->readAll();
        if (m_part->size() + data.size() > item.length) {
            reply->abort();
            return;
        }
        if (m_part->write(data) != data.size()) {
            reply->abort();
            return;
        }
        m_driver.showDownloadDidReceiveData(static_cast<quint64>(data.size()));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, item, takeHead] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) takeHead();
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && m_part->size() + rest.size() <= item.length) {
            m_part->write(rest);
            m_driver.showDownloadDidReceiveData(static_cast<quint64>(rest.size()));
        }
        QString error;
        if (reply->error() == QNetworkReply::OperationCanceledError && m_part->size() >= item.length)
            error = QStringLiteral("The update is larger than the feed says.");
        else if (reply->error() != QNetworkReply::NoError)
            error = QStringLiteral("The update couldn’t be downloaded: ") + reason(reply);
        downloaded(item, error);
    });
}

void Updater::downloaded(const UpdateItem& item, const QString& error)
{
    const QString part = m_part ? m_part->fileName() : partPath(item);
    if (m_part) m_part->close();
    m_part.reset();
    if (!error.isEmpty()) {
        // What did arrive stays, so the next try carries on from there.
        fail(error);
        return;
    }
    if (QFileInfo(part).size() != item.length ||
        !UpdateSignature::checkFile(part, item.signature, m_settings.publicKey)) {
        QFile::remove(part);
        fail(QStringLiteral("The update’s signature doesn’t check, so it wasn’t installed."));
        return;
    }
    const QString archive = archivePath(item);
    QFile::remove(archive);
    if (!QFile::rename(part, archive)) {
        fail(QStringLiteral("The update couldn’t be kept for installing."));
        return;
    }
    m_held = item;
    m_installed = false;
    if (m_delegate.holdForQuit(item, [this] { install(true); })) {
        finish();
        return;
    }
    m_driver.showReadyToInstallAndRelaunch([this](UpdateChoice choice) {
        if (choice == UpdateChoice::install)
            install(true);
        else
            finish();
    });
}

void Updater::install(bool relaunch)
{
    if (!m_held) return;
    const QString archive = archivePath(*m_held);
    // Checked again: the file sat on disk since it was downloaded.
    if (!UpdateSignature::checkFile(archive, m_held->signature, m_settings.publicKey)) {
        QFile::remove(archive);
        m_held.reset();
        fail(QStringLiteral("The update’s signature doesn’t check, so it wasn’t installed."));
        return;
    }
    if (m_settings.target.kind == UpdateInstaller::Target::Kind::package) {
        m_delegate.installByHand(UpdateInstaller::packageCommand(archive));
        finish();
        return;
    }
    m_driver.showInstallingUpdate(false);
    if (const std::optional<QString> error = UpdateInstaller::swap(archive, m_settings.target.path)) {
        fail(*error);
        return;
    }
    m_installed = true;
    noteInstalled(*m_held);
    QFile::remove(archive);
    m_held.reset();
    finish();
    m_settings.quit(relaunch && m_delegate.shouldRelaunch());
}

void Updater::installAtQuit()
{
    // A package manager's copy is its own to replace; the downloaded
    // update waits for the command it was shown with.
    if (!m_held || m_installed || m_settings.target.kind != UpdateInstaller::Target::Kind::swap) return;
    const QString archive = archivePath(*m_held);
    if (!UpdateSignature::checkFile(archive, m_held->signature, m_settings.publicKey)) return;
    if (!UpdateInstaller::swap(archive, m_settings.target.path)) {
        m_installed = true;
        noteInstalled(*m_held);
        QFile::remove(archive);
    }
}

void Updater::noteInstalled(const UpdateItem& item)
{
    QFile marker(m_settings.downloads + QStringLiteral("/installed"));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) marker.write(item.build.toUtf8());
}

void Updater::fail(const QString& reason)
{
    m_driver.showUpdaterError(reason, [this] { finish(); });
}

void Updater::finish()
{
    m_busy = false;
}

} // namespace corbelia
