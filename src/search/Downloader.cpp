/*
 * Brings two files into place one after the other on a low-priority thread. next() looks on disk
 * for what is still missing, fetch() streams it into a ".part" file, and finished() has it checked
 * and installed and then calls next() again. begin() only claims the run and queues the work;
 * progress goes back to the main thread. A run that completes or gives up passes through ended(),
 * while one waiting in retryLater() keeps m_running set.
 */
#include "search/Downloader.h"

#include "search/SmartSearch.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStorageInfo>
#include <QUuid>

namespace corbelia {

namespace {

// Compared with <=, so exactly 1 GiB free (1,073,741,824 bytes) is enough and one byte less is
// not.
constexpr qint64 leastFreeBytes = (qint64(1) << 30) - 1;
constexpr double retrySeconds = 300;
constexpr qint64 digestPiece = 4194304;

QString partialPath(const QString& name)
{
    return modelsFolder() + u'/' + name + QStringLiteral(".part");
}

} // namespace

Downloader& Downloader::shared()
{
    // Never deleted, so the QThread member is not destroyed while its thread runs; the post
    // routine set in the constructor stops the thread when the application object goes.
    static Downloader* made = new Downloader;
    return *made;
}

Downloader::Downloader()
{
    m_thread.setObjectName(QStringLiteral("corbelia.smart-download"));
    // From here on, calls queued to this object and slots connected to it run on the downloader's
    // thread, which is why the transfer's fields need no lock.
    moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);
    qAddPostRoutine([] {
        shared().m_thread.quit();
        shared().m_thread.wait();
    });
}

void Downloader::begin(std::function<void()> onArrival)
{
    CORBELIA_ASSERT_MAIN();
    // Test and claim are one atomic step, so two calls cannot both start. A call that comes too
    // late returns here and its callback is not kept.
    if (m_running.exchange(true)) return;
    makeModelsFolder();
    SmartStatus::shared().setState({SmartStatus::Kind::downloading, 0.0});
    // The network manager is made inside the queued call because it must belong to the thread that
    // uses it.
    QMetaObject::invokeMethod(this, [this, arrived = std::move(onArrival)]() mutable {
        m_arrived = std::move(arrived);
        m_stopped = false;
        m_manager = std::make_unique<QNetworkAccessManager>();
        next();
    });
}

void Downloader::next()
{
    // The choice rests on the disk alone, so the same call serves a first start, the step after an
    // install and a retry. The two steps share one progress scale: the runtime covers 0 to 0.07
    // and the model the rest, so half a model shows as 0.07 + 0.93 * 0.5 = 0.535.
    if (!QFileInfo(serverProgramPath()).isExecutable()) {
        m_from = 0.0;
        m_size = 0.07;
        fetch(QUrl(runtimeDownload().url));
    } else if (!QFileInfo::exists(modelFilePath())) {
        m_from = 0.07;
        m_size = 0.93;
        fetch(QUrl(modelDownload().url));
    } else {
        log(QStringLiteral("smart search: EmbeddingGemma 2 is ready"));
        postSmartState({embeddingServerAllowed() ? SmartStatus::Kind::ready : SmartStatus::Kind::failed});
        // The exchange empties m_arrived, so the callback is handed over once. It runs even when
        // the state just posted is failed because the server isn't allowed.
        if (m_arrived) onMain(std::exchange(m_arrived, nullptr));
        ended();
    }
}

void Downloader::fetch(const QUrl& url)
{
    const QStorageInfo volume(modelsFolder());
    // Zero free bytes is a full disk, not an unknown figure.
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() >= 0 &&
        volume.bytesAvailable() <= leastFreeBytes) {
        log(QStringLiteral("smart search: only ") + QString::number(volume.bytesAvailable() / 1000000) +
            QStringLiteral(" MB free, not downloading until the next launch"));
        postSmartState({SmartStatus::Kind::failed});
        ended();
        return;
    }
    if (!m_manager || !url.isValid() || url.isEmpty()) {
        postSmartState({SmartStatus::Kind::failed});
        ended();
        return;
    }
    // A QFile must be closed before it is given another name; after an interrupted transfer it is
    // still open here.
    if (m_partial.isOpen()) m_partial.close();
    m_fetching = url;
    m_partial.setFileName(partialPath(url.fileName().isEmpty() ? QStringLiteral("download") : url.fileName()));
    // ReadWrite does not truncate, so bytes from an earlier attempt survive. With 1000 of them the
    // request asks for "bytes=1000-" and writing goes on at the end.
    if (!m_partial.open(QIODevice::ReadWrite)) {
        log(QStringLiteral("smart search: download failed: ") + m_partial.errorString());
        postSmartState({SmartStatus::Kind::failed});
        ended();
        return;
    }
    m_resumedAt = m_partial.size();
    m_partial.seek(m_resumedAt);
    QNetworkRequest request(url);
    request.setPriority(QNetworkRequest::LowPriority);
    if (m_resumedAt > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(m_resumedAt) + '-');
    m_diskFailed = false;
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::received);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 written, qint64 expected) { setProgress(written, expected); });
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::finished);
}

void Downloader::received()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body of any other status stays unread, so that an error page never gets into the partial
    // file.
    if (status != 200 && status != 206) return;
    // The position still equals m_resumedAt only before the first write of this reply. Setting
    // m_resumedAt to 0 keeps later pieces from emptying the file again.
    if (status == 200 && m_partial.pos() == m_resumedAt && m_resumedAt > 0) {
        // The server sent the whole file again, not the rest of it.
        m_partial.resize(0);
        m_partial.seek(0);
        m_resumedAt = 0;
    }
    const QByteArray bytes = m_reply->readAll();
    if (m_partial.write(bytes) != bytes.size()) {
        // Set before abort(), which makes the reply emit finished(): that handler reads the flag
        // to tell a full or failing disk from a network error.
        m_diskFailed = true;
        m_reply->abort();
    }
}

void Downloader::setProgress(qint64 written, qint64 expected)
{
    // An unknown length is reported as -1, and a length of 0 would give nothing to divide by.
    if (expected < 1) return;
    // The reply counts only its own bytes, so those already on disk are added to both sides.
    // Resumed at 300 of 900 with 300 more received, the model stands at 0.07 + 0.93 * 600 / 900 =
    // 0.69.
    const double p = m_from + m_size * double(m_resumedAt + written) / double(m_resumedAt + expected);
    onMain([p] {
        SmartStatus& status = SmartStatus::shared();
        const SmartStatus::State now = status.state();
        // Listeners hear only of a new whole percent: 0.531 and 0.538 both count as 53. A state
        // other than downloading is always replaced.
        if (now.kind == SmartStatus::Kind::downloading && qint64(now.fraction * 100) == qint64(p * 100)) return;
        status.setState({SmartStatus::Kind::downloading, p});
    });
}

void Downloader::finished()
{
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    // Takes in what arrived after the last readyRead. received() works on m_reply, so the reply is
    // lent back for that call.
    if (reply->bytesAvailable() > 0) {
        m_reply = reply;
        received();
        m_reply = nullptr;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came at all; reply->error() covers that case.
    const bool badStatus = status != 0 && status != 200 && status != 206;
    const bool failed = reply->error() != QNetworkReply::NoError || m_diskFailed;
    m_partial.flush();
    if (!failed && !badStatus) {
        m_partial.close();
        // A failed install ends the run at once instead of waiting for a retry.
        if (!install(m_partial.fileName())) m_stopped = true;
        if (m_stopped) {
            postSmartState({SmartStatus::Kind::failed});
            ended();
            return;
        }
        if (m_fetching == QUrl(modelDownload().url)) postSmartState({SmartStatus::Kind::installing});
        next();
        return;
    }
    log(QStringLiteral("smart search: download failed: ") +
        (m_diskFailed ? m_partial.errorString()
                      : (reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                  : QStringLiteral("HTTP ") + QString::number(status))));
    postSmartState({SmartStatus::Kind::failed});
    // The bytes written so far stay on disk, and no timer is set: only a later begin() goes on
    // from them.
    if (m_diskFailed) {
        m_partial.close();
        ended();
        return;
    }
    if (badStatus) {
        // What was kept may not belong to what the server now serves.
        const bool resumed = m_resumedAt > 0;
        // With the partial file gone the retry starts at byte 0. If that request gets a bad status
        // too, nothing was resumed and the run ends.
        m_partial.close();
        m_partial.remove();
        if (!resumed) {
            ended();
            return;
        }
    }
    retryLater();
}

// Downloader thread: nothing is under way or waiting to resume.
void Downloader::ended()
{
    m_running = false;
}

void Downloader::retryLater()
{
    // The clock's callback only queues next() to the downloader's thread, where the transfer's
    // fields may be touched. Files and partial bytes are looked at afresh then.
    Clock::shared().after(retrySeconds, [] { QMetaObject::invokeMethod(&shared(), [] { shared().next(); }); });
}

std::optional<QString> Downloader::sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (true) {
        // Reading in 4 MiB pieces keeps memory flat however large the model is.
        const QByteArray piece = file.read(digestPiece);
        if (piece.isEmpty()) break;
        hash.addData(piece);
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool Downloader::install(const QString& file)
{
    const bool runtime = m_fetching == QUrl(runtimeDownload().url);
    const QString expected = runtime ? runtimeDownload().sha256 : modelDownload().sha256;
    const std::optional<QString> digest = sha256Hex(file);
    // A missing expected digest counts as a mismatch, so nothing is installed unchecked. The
    // comparison is exact and toHex() writes lower case, so the expected digests must be lower
    // case too.
    if (!digest || expected.isEmpty() || *digest != expected) {
        log(QStringLiteral("smart search: %@ didn't match its published checksum, thrown away"),
            runtime ? QStringLiteral("the runtime") : QStringLiteral("the model"));
        QFile::remove(file);
        return false;
    }
    if (runtime) return installRuntime(file);
    // QFile::rename() refuses to replace an existing file, so an old model has to go first.
    QFile::remove(modelFilePath());
    QFile moved(file);
    if (!moved.rename(modelFilePath())) {
        log(QStringLiteral("smart search: the model couldn't be put in place: ") + moved.errorString());
        return false;
    }
    return true;
}

bool Downloader::installRuntime(const QString& archive)
{
    // A fresh name for each attempt keeps leftovers of an earlier unpacking out of this one.
    const QString unpack = modelsFolder() + QStringLiteral("/unpack-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(unpack);
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), unpack,
                                      QStringLiteral("--no-same-owner")});
    const bool unpacked = tar.waitForFinished(-1) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
    // Removed whether or not tar succeeded, so a later attempt fetches the archive from its
    // beginning.
    QFile::remove(archive);
    const QString built = unpack + QStringLiteral("/llama-b11552");
    const QStringList names = QDir(built).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QFileInfo program(built + QStringLiteral("/llama-server"));
    // Whole means that tar ended well, the program is a real file and not a link, and at least one
    // name beside it ends in ".so".
    const bool whole = unpacked && program.isFile() && !program.isSymLink() &&
                       std::any_of(names.begin(), names.end(), [](const QString& n) { return n.endsWith(u".so"); });
    if (!whole) {
        log(QStringLiteral("smart search: the runtime didn't unpack whole, not installed"));
        QDir(unpack).removeRecursively();
        return false;
    }
    for (const QString& name : names) {
        if (name == u"llama-server" || name == u"LICENSE" || name.endsWith(u".so")) continue;
        const QFileInfo entry(built + u'/' + name);
        // isDir() follows links, so without the second test a link to a folder would have the
        // contents of its target deleted. Links are removed as files instead.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    QFile::setPermissions(program.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The rename needs its target gone, so the old build is deleted only now, after the new one
    // has passed every check.
    QDir(serverBuildFolder()).removeRecursively();
    if (!QDir().rename(built, serverBuildFolder())) {
        log(QStringLiteral("smart search: the runtime couldn't be put in place: could not move ") + built);
        QDir(unpack).removeRecursively();
        return false;
    }
    QDir(unpack).removeRecursively();
    return true;
}

} // namespace corbelia
