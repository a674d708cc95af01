/*
 * Turns chosen pictures into JPEG covers and reads them back for drawing through a cache in
 * memory. writeCover returns a bare file name, which coverImage later takes with the same folder.
 * Every cover gets a fresh name, so a cached picture is not outdated by a later write. The cache
 * has no lock; writeCover can run on a worker because it leaves the cache alone.
 */
#include "pages/document/CoverStore.h"

#include "pages/document/PageCover.h"
#include "platform/PictureRead.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>
#include <cmath>
#include <cstdio>

namespace corbelia {

namespace {

constexpr double widest = 2400;

// Writes through a temporary file in the same folder and renames it onto
// the target, so a reader never sees half a picture.
bool writeJPEG(const QImage& image, const QString& target, int quality)
{
    const QString dir = QFileInfo(target).absolutePath();
    const QString temporary =
        dir + u'/' + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
    {
        // The inner scope ends the writer, and with it the open file, before the rename below.
        QImageWriter writer(temporary, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
            QFile::remove(temporary);
            return false;
        }
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Costs are bytes of decoded pixels: a cover of 2,400 by 1,600 costs 15,360,000, so four fit and a
// fifth pushes out the least recently used.
QCache<QString, QImage>& cache()
{
    static QCache<QString, QImage> pictures(67108864);
    return pictures;
}

} // namespace

QString CoverStore::folder(const QString& dataDir)
{
    return dataDir + QStringLiteral("/covers");
}

std::optional<QString> CoverStore::writeCover(const QString& source, const QString& folder)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
    const bool svg = reader.format().toLower().startsWith("svg") || QFileInfo(source).suffix().toLower() == u"svg";
    QSize scaled;
    if (svg) {
        // A drawing of 300 by 150 is scaled by 8 to 2,400 by 1,200. The lower bound of 1 keeps
        // very thin pictures from rounding to nothing.
        const double longer = std::max(stored.width(), stored.height());
        const double scale = widest / longer;
        scaled = QSize(std::max(1, int(std::lround(stored.width() * scale))),
                       std::max(1, int(std::lround(stored.height() * scale))));
    } else {
        // The size is the stored one, before turning, and the flag is also set for 270 degrees. A
        // stored 4,000 by 3,000 with a quarter turn shows 3,000 wide, so it is scaled by 0.8 to
        // 3,200 by 2,400 and ends up 2,400 wide.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const double width = turned ? stored.height() : stored.width();
        const double scale = std::min(widest / width, 1.0);
        // The reader scales the stored picture before it turns it.
        if (scale < 1)
            scaled = QSize(std::max(1, int(std::lround(stored.width() * scale))),
                           std::max(1, int(std::lround(stored.height() * scale))));
    }
    QImage image = PictureRead::scaled(reader, scaled);
    if (image.isNull()) return std::nullopt;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: clear parts go white, as on a page.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary painter ends with this statement, before `flat` is assigned.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    const QString name =
        QStringLiteral("cover-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".jpg");
    QDir().mkpath(folder);
    if (!writeJPEG(image, folder + u'/' + name, 85)) return std::nullopt;
    return name;
}

void CoverStore::storeCover(const QString& source, const QString& folder, QObject* context,
                            std::function<void(std::optional<QString>)> done)
{
    // As the watcher's parent and the receiver, `context` takes the callback with it when it goes;
    // the worker still finishes and its file stays.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(context);
    QObject::connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, context, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    // Set after connecting, so a quick finish is not missed. The strings are captured by value
    // because the worker outlives this call.
    watcher->setFuture(QtConcurrent::run([source, folder] { return writeCover(source, folder); }));
}

std::optional<QImage> CoverStore::coverImage(const QString& name, const QString& folder)
{
    if (!isBareCoverName(name)) return std::nullopt;
    const QString key = folder + u'/' + name;
    // The returned copy shares its pixels and stays valid after the cache drops its own.
    if (const QImage* hit = cache().object(key)) return *hit;
    // The canonical path must still lie in the covers folder: a link that
    // points elsewhere is not followed.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonical = QFileInfo(key).canonicalFilePath();
    // A canonical path is empty when the file does not exist, so a missing cover ends here too.
    if (canonicalFolder.isEmpty() || canonical.isEmpty() ||
        QFileInfo(canonical).absolutePath() != canonicalFolder)
        return std::nullopt;
    QImageReader reader(canonical);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Widened before multiplying, so the product cannot overflow an int.
    const qint64 cost = qint64(image.width()) * image.height() * 4;
    // The cache owns the new image and deletes it at once if it costs more than the limit, hence
    // the local copy is returned.
    cache().insert(key, new QImage(image), cost);
    return image;
}

} // namespace corbelia
