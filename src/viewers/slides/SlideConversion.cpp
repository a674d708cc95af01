#include "viewers/slides/SlideConversion.h"

#include "viewers/documents/QuickLookConversion.h"

#include "office/word/PackageCheck.h"
#include "platform/ConverterProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QPointer>
#include <QUrl>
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

std::optional<QString> convertedDocument(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        if (entry.size() > 0)
            return entry.absoluteFilePath();
    return std::nullopt;
}

void prune()
{
    const QDir dir(cacheFolder());
    if (!dir.exists())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<QFileInfo> finished;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.fileName().contains(QLatin1Char('.'))) {
            if (entry.lastModified().secsTo(now) > 600)
                QDir(entry.absoluteFilePath()).removeRecursively();
        } else {
            finished.push_back(entry);
        }
    }
    std::sort(finished.begin(), finished.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    for (size_t i = 24; i < finished.size(); ++i)
        QDir(finished[i].absoluteFilePath()).removeRecursively();
}

std::shared_ptr<Waiting> convert(const QString& path, std::function<void(const QString& page)> done)
{
    auto waiting = std::make_shared<Waiting>();
    auto resumed = std::make_shared<bool>(false);
    auto deliver = [resumed, done](const QString& result) {
        if (*resumed)
            return;
        *resumed = true;
        done(result);
    };
    waiting->end = [deliver] { deliver(QString()); };
    const QString id = stamp(path);
    const QString entry = cacheFolder() + QLatin1Char('/') + id;
    if (const auto page = previewPage(entry)) {
        // The entry's time is its last use, which pruning reads.
        ::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), nullptr, 0);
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
    // The converter is started only for a file our own readers do not
    // refuse as hostile (measured on a worker first). A wait that ends in
    // the meantime still lets it fill the cache, as a wait that ends while
    // it runs does.
    auto launch = [=] {
        const QString work = entry + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(work);
        QString program = Settings::shared().program;
        if (program.isEmpty())
            program = QuickLookConversion::converter();
        auto* process = new QProcess(qApp);
        ConverterProcess::prepare(*process, work + QStringLiteral("/.tmp"));
        process->setProgram(program);
        process->setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work + QStringLiteral("/.profile")).toString(),
                               QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                               QStringLiteral("--outdir"), work, path});
        // The converter's end: its document becomes the page of slides on a
        // pool thread (every slide is drawn into a picture), then the finished
        // folder moves into place.
        auto settle = [=](bool ok) {
            QString result;
            if (ok) {
                if (const auto page = previewPage(entry)) {
                    result = *page;
                } else {
                    if (QDir().rename(work, entry))
                        prune();
                    result = previewPage(entry).value_or(QString());
                }
            } else {
                QMutexLocker lock(&failedLock);
                failedStamps().insert(id);
            }
            QDir(work).removeRecursively();
            deliver(result);
        };
        QObject::connect(process, &QProcess::finished, qApp, [=](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            const std::optional<QString> document =
                status == QProcess::NormalExit && code == 0 ? convertedDocument(work) : std::nullopt;
            if (!document) {
                settle(false);
                return;
            }
            QDir(work + QStringLiteral("/.profile")).removeRecursively();
            QDir(work + QStringLiteral("/.tmp")).removeRecursively();
            QThreadPool::globalInstance()->start([=] {
                const bool written = writePreview(*document, work);
                if (written)
                    QFile::remove(*document);
                QMetaObject::invokeMethod(qApp, [=] { settle(written); }, Qt::QueuedConnection);
            });
        });
        QObject::connect(process, &QProcess::errorOccurred, qApp, [=](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            QDir(work).removeRecursively();
            process->deleteLater();
            deliver(QString());
        });
        if (program.isEmpty()) {
            QDir(work).removeRecursively();
            process->deleteLater();
            QTimer::singleShot(0, qApp, [deliver] { deliver(QString()); });
            return;
        }
        process->start();
        QTimer::singleShot(Settings::shared().waitMs, qApp, [deliver] { deliver(QString()); });
        QPointer<QProcess> guard(process);
        QTimer::singleShot(Settings::shared().killMs, qApp, [guard] {
            if (guard && guard->state() != QProcess::NotRunning)
                ConverterProcess::end(*guard);
        });
    };
    QThreadPool::globalInstance()->start([=] {
        const bool hostile = PackageCheck::refuses(path);
        QMetaObject::invokeMethod(qApp, [=] {
            if (!hostile)
                return launch();
            {
                QMutexLocker lock(&failedLock);
                failedStamps().insert(id);
            }
            deliver(QString());
        }, Qt::QueuedConnection);
    });
    return waiting;
}

} // namespace corbelia::SlideConversion
