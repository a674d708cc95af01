/*
 * Serves file facts, thumbnails, card shots and decoded pictures, doing the image work of its
 * requests on thread pools. A request for work that is already running joins that job's waiting
 * list; otherwise it starts a job, which updates the caches under m_mutex and then hands the
 * result to the waiting callbacks through onMain(). m_mutex guards the facts, the decoded
 * pictures, the index of their keys and the waiting lists. facts() takes that lock itself, so it
 * has to be called before locking. Facts are remembered for missing files too, until forget(),
 * recheckFiles() or a finished job drops them.
 */
#include "library/ImageStore.h"

#include "library/CloudFiles.h"
#include "library/Thumbnailer.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <cstdio>

#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// The size as shown: a quarter turn swaps width and height.
QSize oriented(const QImageReader& reader, QSize size)
{
    // The flag is part of the 90 and 270 degree turns, mirrored or not, so one test covers them; a
    // half turn lacks it and keeps the size.
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

bool isSVG(const QImageReader& reader, const QString& path)
{
    // The format comes from the reader, with the file name as a second chance when the reader
    // reports something else.
    const QByteArray format = reader.format().toLower();
    return format == "svg" || format == "svgz" || path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

} // namespace

ImageStore& ImageStore::shared()
{
    static ImageStore* instance = new ImageStore; // lives for the process, with its workers
    return *instance;
}

std::optional<QSizeF> ImageStore::pixelSize(const QString& path) const
{
    // 0 x 0 means that the content is not on this disk, while nullopt means that no size could be
    // read. cutPiece() turns both away.
    if (isDataless(path)) return QSizeF(0, 0);
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    if (isSVG(reader, path)) {
        // A vector picture has no pixels of its own, so a small one is reported with a longer side
        // of 512: 100 x 50 gets the scale 5.12 and becomes 512 x 256. Larger ones keep their size.
        const double longer = std::max(size.width(), size.height());
        const double scale = std::max(1.0, 512.0 / longer);
        return QSizeF(size.width() * scale, size.height() * scale);
    }
    return QSizeF(oriented(reader, size));
}

std::optional<QImage> ImageStore::downsampledImage(const QString& path, int maxPixels) const
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        const QSize shown = oriented(reader, stored);
        const double longer = std::max(shown.width(), shown.height());
        const double limit = std::max(1, maxPixels);
        // Only shrinks: 4000 x 3000 with maxPixels 1000 is decoded at 1000 x 750, while a smaller
        // picture, or one whose size is unknown, is read as it is.
        if (longer > limit) {
            const double scale = limit / longer;
            // The reader scales before it turns the picture.
            const QSize scaled(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                               std::max(1, static_cast<int>(std::lround(stored.height() * scale))));
            reader.setScaledSize(scaled);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

ImageStore::ImageStore()
    : m_pictures(262144) // kilobytes: 256 MiB of decoded pictures
    , m_thumbWorkers(new QThreadPool)
    , m_cloudWorkers(new QThreadPool)
    , m_pictureWorkers(new QThreadPool)
{
    // The store lives for the process; its pools with it.
    m_thumbWorkers->setMaxThreadCount(2);
    // A pool of its own, so that sources whose content is not local do not occupy the two threads
    // for thumbnails of local files.
    m_cloudWorkers->setMaxThreadCount(8);
    m_pictureWorkers->setMaxThreadCount(4);
}

void ImageStore::waitForWork()
{
    // Waits for the pools only; callbacks handed to onMain() may still be due afterwards.
    for (int round = 0; round < 3; ++round) { // work may queue further work
        m_thumbWorkers->waitForDone();
        m_cloudWorkers->waitForDone();
        m_pictureWorkers->waitForDone();
    }
}

// Answers from memory without touching the disk; nullopt means that the path has not been looked
// up, not that the file is missing.
std::optional<ImageStore::Facts> ImageStore::cachedFacts(const QString& path)
{
    std::lock_guard lock(m_mutex);
    auto found = m_facts.constFind(path);
    if (found == m_facts.constEnd()) return std::nullopt;
    return *found;
}

ImageStore::Facts ImageStore::facts(const QString& path)
{
    if (std::optional<Facts> cached = cachedFacts(path)) return *cached;
    Facts read;
    const QFileInfo info(path);
    // The disk is read without the lock, so a slow file does not block other threads; two threads
    // may read the same path, and the later one's result stays. A missing file keeps the default
    // Facts, whose size callers test with >= 0.
    if (info.exists()) {
        read.size = info.size();
        read.modified = info.lastModified().toMSecsSinceEpoch() / 1000.0;
        read.cloud = isDataless(path);
    }
    std::lock_guard lock(m_mutex);
    m_facts.insert(path, read);
    return read;
}

bool ImageStore::exists(const QString& path, bool recheck)
{
    // A remembered file is believed even with `recheck`; only a remembered absence is looked up
    // again.
    if (facts(path).size >= 0) return true;
    if (!recheck) return false;
    forget(path);
    return facts(path).size >= 0;
}

void ImageStore::forget(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_facts.remove(path);
    // One path can have several pictures, one for each box, density and version, which
    // m_keysByPath lists. Keys the cache has evicted meanwhile are removed without effect.
    for (const QString& key : m_keysByPath.values(path)) m_pictures.remove(key);
    m_keysByPath.remove(path);
}

void ImageStore::recheckFiles()
{
    std::lock_guard lock(m_mutex);
    // Decoded pictures stay. Those requested with an original still notice a change, because its
    // newly read date becomes part of their key.
    m_facts.clear();
}

// True also when a marker records that no thumbnail could be made, so the caller does not ask
// again. With a source given, the marker counts only if it is at least as new as the source;
// without one, its presence is enough.
bool ImageStore::hasThumbnail(const QString& thumb, const std::optional<QString>& source)
{
    if (facts(thumb).size >= 0) return true;
    const QFileInfo marker(Thumbnailer::noneMarkerURL(thumb));
    if (!marker.exists()) return false;
    if (!source) return true;
    const Facts original = facts(*source);
    return marker.lastModified().toMSecsSinceEpoch() / 1000.0 >= original.modified;
}

void ImageStore::requestThumbnail(const QString& source, const QString& thumb, const std::optional<QUuid>& token,
                                  std::function<void(bool)> done)
{
    // Read before locking, since facts() locks m_mutex.
    const bool cloud = facts(source).cloud;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_thumbnails.find(thumb);
        if (found != m_thumbnails.end()) {
            found->append(Waiter{token, std::move(done)});
            return;
        }
        m_thumbnails.insert(thumb, {Waiter{token, std::move(done)}});
    }
    (cloud ? m_cloudWorkers : m_thumbWorkers)->start([this, source, thumb] {
        QDir().mkpath(QFileInfo(thumb).absolutePath());
        const bool made = Thumbnailer::thumbnail(source, thumb);
        if (!made) {
            // Remembered so that the next asking does not try again until the
            // source changes.
            QFile marker(Thumbnailer::noneMarkerURL(thumb));
            if (marker.open(QIODevice::WriteOnly)) marker.close();
        }
        finishThumbnail(thumb, made);
    });
}

// Taking the waiters and dropping the old facts and pictures happen under one lock: a request
// coming later starts a new job, and a callback that asks for the thumbnail sees the new file
// instead of the remembered absence.
void ImageStore::finishThumbnail(const QString& thumb, bool made)
{
    QList<Waiter> waiters;
    {
        std::lock_guard lock(m_mutex);
        waiters = m_thumbnails.take(thumb);
        m_facts.remove(thumb);
        for (const QString& key : m_keysByPath.values(thumb)) m_pictures.remove(key);
        m_keysByPath.remove(thumb);
    }
    onMain([waiters, made] {
        for (const Waiter& waiter : waiters)
            if (waiter.done) waiter.done(made);
    });
}

void ImageStore::cancelThumbnail(const QUuid& token)
{
    std::lock_guard lock(m_mutex);
    // Only the waiters go. The job runs on and its entry stays, even with an empty list, so that a
    // new request for the same thumbnail joins it instead of starting a second job on the same
    // file. Waiters without a token never match.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end(); ++it)
        it->removeIf([&](const Waiter& waiter) { return waiter.token == token; });
}

// Rounds a density up to the next of three steps per doubling (1, 1.26, 1.587, 2), so that
// slightly different sizes share one decoded picture. A density of 1.5 gives 3 * log2 = 1.75,
// rounded up to 2, hence 2^(2/3) = 1.587.
double ImageStore::sizeBucket(double density)
{
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(density > 0) || !std::isfinite(density)) return 1;
    // The small subtraction keeps a value that is already a step on it, despite rounding errors;
    // cachedPicture() relies on this when it passes steps in again.
    return std::pow(2.0, std::ceil(3 * std::log2(density) - 1e-9) / 3);
}

namespace {

QString& cardShotFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void ImageStore::setCardShotFolder(const QString& folder)
{
    // An empty folder brings back the default place in the cache folder.
    cardShotFolder() = folder;
}

// The name carries the picture's modification time in milliseconds, so a changed picture gets a
// new piece: "a.b.png" modified at 12.5 s becomes "a.b-12500.jpg". The time comes from facts(), so
// a change shows once the remembered facts are dropped.
QString ImageStore::cardShotURL(const QString& picture)
{
    QString folder = cardShotFolder();
    if (folder.isEmpty()) {
        QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (caches.isEmpty()) caches = QDir::tempPath();
        folder = caches + QStringLiteral("/app.corbelia/card-shots");
    }
    const QFileInfo info(picture);
    const qint64 millis = std::llround(facts(picture).modified * 1000);
    return folder + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') + QString::number(millis) +
           QStringLiteral(".jpg");
}

std::optional<QString> ImageStore::cardShot(const QString& picture)
{
    const QString piece = cardShotURL(picture);
    if (facts(piece).size >= 0) return piece;
    return std::nullopt;
}

namespace {

bool cutPiece(const QString& picture, const QString& piece)
{
    const std::optional<QSizeF> pixels = ImageStore::shared().pixelSize(picture);
    if (!pixels || pixels->width() <= 0 || pixels->height() <= 0) return false;
    const double width = pixels->width(), height = pixels->height();
    // Limits the width to 1440, though downsampledImage() wants the longer side: 2880 x 6000 is
    // halved, so 3000 is passed and 1440 x 3000 comes back.
    const int longer = static_cast<int>(std::ceil(std::max(width, height) * std::min(1440.0 / width, 1.0)));
    const std::optional<QImage> decoded = ImageStore::shared().downsampledImage(picture, longer);
    if (!decoded || decoded->isNull()) return false;
    // Keeps the top part, at most 0.8 times as high as wide: 1152 rows of 1440 x 3000, but all 600
    // rows of 800 x 600.
    const int keep = std::min(decoded->height(), static_cast<int>(std::lround(0.8 * decoded->width())));
    const QImage top = decoded->copy(0, 0, decoded->width(), keep);
    if (!QDir().mkpath(QFileInfo(piece).absolutePath())) return false;
    // Written beside its target and then renamed, so that a half-written piece never bears the
    // final name. The format has to be given to save(), as the suffix does not tell it.
    const QString partial = piece + QStringLiteral(".partial");
    if (!top.save(partial, "JPEG", 85)) return false;
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(piece).constData()) != 0) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace

void ImageStore::cutCardShot(const QString& picture, std::function<void(bool)> done)
{
    const QString piece = cardShotURL(picture);
    {
        std::lock_guard lock(m_mutex);
        auto found = m_cuts.find(piece);
        if (found != m_cuts.end()) {
            found->append(std::move(done));
            return;
        }
        m_cuts.insert(piece, {std::move(done)});
    }
    m_pictureWorkers->start([this, picture, piece] {
        const bool made = cutPiece(picture, piece);
        QList<std::function<void(bool)>> waiters;
        {
            std::lock_guard lock(m_mutex);
            // Dropped before the callbacks run, or cardShot() would go on answering with the
            // remembered absence. A failed cut leaves no marker, so the next call tries again.
            m_facts.remove(piece);
            waiters = m_cuts.take(piece);
        }
        onMain([waiters, made] {
            for (const auto& waiter : waiters)
                if (waiter) waiter(made);
        });
    });
}

namespace {

QString decimal(double value)
{
    // 17 digits tell any two different doubles apart, so different boxes never share a key through
    // rounding.
    return QString::number(value, 'g', 17);
}

QString pictureKey(const ImageStore::PictureRequest& request, double density, const QString& version)
{
    return request.path + QLatin1Char('|') + decimal(density) + QLatin1Char('|') +
           (request.fill ? QStringLiteral("fill") : QStringLiteral("fit")) + QLatin1Char('|') +
           decimal(request.box.width()) + QLatin1Char('x') + decimal(request.box.height()) + version;
}

double densityOf(const ImageStore::PictureRequest& request)
{
    const double longer = std::max(request.box.width(), request.box.height());
    // Pixels per unit of the box's longer side, rounded to a step: 300 pixels for a box of 200 x
    // 100 are 1.5, thus 1.587. An empty box counts as 1.
    return ImageStore::sizeBucket(longer > 0 ? request.pixels / longer : 1);
}

QString versionOf(ImageStore::PictureRequest& request)
{
    QString version;
    // A picture drawn from another file gets a new key when that original changes. This calls
    // facts(), so it must run before m_mutex is taken.
    if (request.original)
        version += QLatin1Char('@') + decimal(ImageStore::shared().facts(request.original->path).modified);
    if (request.redrawn != 0) version += QLatin1Char('#') + QString::number(request.redrawn);
    return version;
}

QImage decodeFor(const ImageStore::PictureRequest& request, double density)
{
    QImageReader reader(request.path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (stored.isValid() && !stored.isEmpty() && request.box.width() > 0 && request.box.height() > 0) {
        const QSizeF shown = turned ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
        const double wantW = request.box.width() * density, wantH = request.box.height() * density;
        // Fill covers the box and takes the larger ratio; fit stays inside it and takes the
        // smaller. For 4000 x 3000 in a box of 200 x 100 at density 2, fill takes 0.1 and decodes
        // 400 x 300, while fit takes 1/15 and comes out 267 wide.
        const double scale = request.fill ? std::max(wantW / shown.width(), wantH / shown.height())
                                          : std::min(wantW / shown.width(), wantH / shown.height());
        if (scale < 1) // never decoded larger than the file
            reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::ceil(stored.width() * scale))),
                                       std::max(1, static_cast<int>(std::ceil(stored.height() * scale)))));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Converted here, on the worker, to the formats QPainter draws fastest, so that drawing need
    // not convert.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return image;
}

} // namespace

QString ImageStore::PictureRequest::key()
{
    return pictureKey(*this, densityOf(*this), versionOf(*this));
}

std::optional<QImage> ImageStore::cachedPicture(PictureRequest request)
{
    const double density = densityOf(request);
    const QString version = versionOf(request);
    const double step = std::pow(2.0, 1.0 / 3);
    std::lock_guard lock(m_mutex);
    // Takes the exact step first, then the next smaller and the next larger, so a picture decoded
    // for a nearby size can be shown at once: for 1.587 it tries 1.26 and then 2.
    for (const double d : {density, density / step, density * step})
        if (QImage* image = m_pictures.object(pictureKey(request, ImageStore::sizeBucket(d), version))) return *image;
    return std::nullopt;
}

void ImageStore::loadPicture(PictureRequest request, std::function<void(const QImage&)> done)
{
    const double density = densityOf(request);
    const QString key = pictureKey(request, density, versionOf(request));
    {
        std::lock_guard lock(m_mutex);
        if (QImage* image = m_pictures.object(key)) {
            // Copied under the lock, because the cache may delete its own object as soon as
            // another picture is inserted.
            const QImage found = *image;
            onMain([done, found] { done(found); });
            return;
        }
        auto waiting = m_decoding.find(key);
        if (waiting != m_decoding.end()) {
            waiting->append(std::move(done));
            return;
        }
        m_decoding.insert(key, {std::move(done)});
    }
    m_pictureWorkers->start([this, request, density, key] {
        // A picture that cannot be read comes back null; the waiters receive it so, and nothing is
        // cached, so a later request decodes again.
        const QImage image = decodeFor(request, density);
        QList<std::function<void(const QImage&)>> waiters;
        {
            std::lock_guard lock(m_mutex);
            waiters = m_decoding.take(key);
            if (!image.isNull()) {
                // The cost is in kilobytes, like the limit set in the constructor, and at least 1:
                // 1000 x 1000 pixels of 4 bytes cost 3906. The cache drops a picture larger than
                // its whole limit at once, which is why the waiters get `image` and not the cached
                // object.
                m_pictures.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
                m_keysByPath.insert(request.path, key);
            }
        }
        onMain([waiters, image] {
            for (const auto& waiter : waiters)
                if (waiter) waiter(image);
        });
    });
}

} // namespace corbelia
