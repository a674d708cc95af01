/*
 * Turns a presentation into a cached page of slides and reports its path through a callback.
 * convert() names the file version with stamp(), looks for a finished folder of that name, then
 * for an earlier failure, and only then starts a converter job. A pool thread writes the page in a
 * work folder beside the entry; the main thread then renames that folder to the bare stamp and
 * prunes the cache.
 */
#include "viewers/slides/SlideConversion.h"

#include "media/DocumentConverter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace corbelia::SlideConversion {

namespace {

QMutex failedLock;
std::set<QString>& failedStamps()
{
    static std::set<QString> stamps;
    return stamps;
}

// Gives whole seconds a decimal part: 12 becomes "12.0", 12.5 stays as it is. The text is hashed
// into the stamp, so a change of format would orphan cached folders.
QString shortestSeconds(double v)
{
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

Settings& Settings::shared()
{
    static Settings settings;
    return settings;
}

void forgetFailures()
{
    QMutexLocker lock(&failedLock);
    failedStamps().clear();
}

QString stamp(const QString& path)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    QString identity = path;
    struct stat st {};
    // When stat fails the path stays as the identity, so a missing file still gets a steady stamp,
    // from its path, size 0 and "0.0".
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        identity = QString::number(static_cast<quint64>(st.st_dev)) + QLatin1Char('/') +
                   QString::number(static_cast<quint64>(st.st_ino));
    const qint64 size = exists ? info.size() : 0;
    const QString modified =
        exists ? shortestSeconds(static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0) : QStringLiteral("0.0");
    const QByteArray text = (identity + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + modified).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(12).toHex());
}

QString cacheFolder()
{
    const QString set = Settings::shared().cacheFolder;
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/app.corbelia/slides");
}

void prune()
{
    const QDir dir(cacheFolder());
    if (!dir.exists())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<QFileInfo> finished;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Stamps are plain hex digits, so a dot marks a work folder. A recent one may belong to a
        // running conversion and is left alone for 600 seconds.
        if (entry.fileName().contains(QLatin1Char('.'))) {
            if (entry.lastModified().secsTo(now) > 600)
                QDir(entry.absoluteFilePath()).removeRecursively();
        } else {
            finished.push_back(entry);
        }
    }
    std::sort(finished.begin(), finished.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    // The newest come first: of 30 finished folders, indexes 24 to 29 are removed.
    for (size_t i = 24; i < finished.size(); ++i)
        QDir(finished[i].absoluteFilePath()).removeRecursively();
}

std::shared_ptr<Waiting> convert(const QString& path, std::function<void(const QString& page)> done)
{
    auto waiting = std::make_shared<Waiting>();
    // Result, time limit and cancel all go through deliver, and the first wins. The flag has no
    // lock, so deliver must stay on the main thread.
    auto resumed = std::make_shared<bool>(false);
    auto deliver = [resumed, done](const QString& result) {
        if (*resumed)
            return;
        *resumed = true;
        done(result);
    };
    // Cancelling a wait that is still open calls done with an empty path before cancel() returns.
    waiting->end = [deliver] { deliver(QString()); };
    const QString id = stamp(path);
    const QString entry = cacheFolder() + QLatin1Char('/') + id;
    if (const auto page = previewPage(entry)) {
        // The entry's time is its last use, which pruning reads.
        ::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), nullptr, 0);
        // Even a cached page is delivered from the event loop, so the caller holds the returned
        // object before done runs.
        QTimer::singleShot(0, qApp, [deliver, document = *page] { deliver(document); });
        return waiting;
    }
    {
        QMutexLocker lock(&failedLock);
        if (failedStamps().count(id)) {
            QTimer::singleShot(0, qApp, [deliver] { deliver(QString()); });
            return waiting;
        }
    }
    // The converter refuses what our own readers refuse as hostile. A wait
    // that ends while it runs still lets it fill the cache.
    const QString work = entry + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    DocumentConverter::Job job;
    job.path = path;
    job.format = QStringLiteral("pdf");
    job.folder = work;
    job.program = Settings::shared().program;
    job.endMs = Settings::shared().killMs;
    auto* conversion = new DocumentConverter(job, qApp);
    // The converter's end: its document becomes the page of slides on a pool
    // thread (every slide is drawn into a picture), then the finished folder
    // moves into place.
    auto settle = [=](bool ok) {
        QString result;
        if (ok) {
            // Another conversion of the same version may have finished first; its folder is kept
            // and this work is dropped.
            if (const auto page = previewPage(entry)) {
                result = *page;
            } else {
                if (QDir().rename(work, entry))
                    prune();
                // Looked up under the entry, because the path inside the work folder ended with
                // the rename.
                result = previewPage(entry).value_or(QString());
            }
        } else {
            QMutexLocker lock(&failedLock);
            failedStamps().insert(id);
        }
        QDir(work).removeRecursively();
        deliver(result);
    };
    QObject::connect(conversion, &DocumentConverter::finished, qApp, [=](DocumentConverter::Outcome outcome) {
        conversion->deleteLater();
        // A converter that did not start says nothing about the file, so the stamp is not recorded
        // as failed and a later call may try again.
        if (outcome == DocumentConverter::Outcome::notStarted) {
            QDir(work).removeRecursively();
            deliver(QString());
            return;
        }
        if (outcome != DocumentConverter::Outcome::made) {
            settle(false);
            return;
        }
        const QString document = conversion->made();
        QThreadPool::globalInstance()->start([=] {
            const bool written = writePreview(document, work);
            if (written)
                QFile::remove(document);
            QMetaObject::invokeMethod(qApp, [=] { settle(written); }, Qt::QueuedConnection);
        });
    });
    conversion->start();
    // After this the job still runs on; its own deliver then does nothing, but its folder can
    // serve the next call.
    QTimer::singleShot(Settings::shared().waitMs, qApp, [deliver] { deliver(QString()); });
    return waiting;
}

} // namespace corbelia::SlideConversion
