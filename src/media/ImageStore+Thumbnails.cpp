// Thumbnails kept on disk beside an empty ".none" marker when none can be
// made, and the card tops cut from pictures into the caches folder.

#include "media/ImageStore.h"

#include "library/ReaderTrials.h"

#include "library/CloudFiles.h"
#include "library/PictureStore.h"
#include "library/ThumbnailJPEG.h"
#include "media/PDFRender.h"
#include "platform/MainThread.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <poppler-qt6.h>

namespace corbelia {

namespace {

// 512 x 660 points at a scale of 2.
constexpr int thumbWidth = 1024;
constexpr int thumbHeight = 1320;
constexpr int jpegQuality = 85;
constexpr int widestTop = 1440;
constexpr double topShare = 0.8; // a top is at most this many times its width tall

QString& topFolderOverride()
{
    static QString folder;
    return folder;
}

bool writeJPEG(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(jpegQuality);
    if (writer.write(opaqueOnWhite(image))) return true;
    QFile::remove(path);
    return false;
}

// The folder of a thumbnail, made again when it went (a cache the person may
// empty), but only inside a folder that is there: with the library's data
// folder removed under the open library, no thumbnail is written and the
// removed folder does not come back in part.
bool thumbnailFolder(const QString& thumb)
{
    const QString folder = QFileInfo(thumb).absolutePath();
    return QFileInfo(folder).isDir() || QDir().mkdir(folder);
}

// Writes a picture beside `path` and renames it into place, so that a card
// or a second reader never finds a thumbnail half written (a crash or a full
// disk leaves the old one or none).
bool writeInPlace(const QString& path, const std::function<bool(const QString&)>& write)
{
    const QString partial = path + QStringLiteral(".partial");
    if (!write(partial)) {
        QFile::remove(partial);
        return false;
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0) return true;
    QFile::remove(partial);
    return false;
}

QImage firstPDFPage(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page) return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0) return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const double fit = std::min(thumbWidth / points.width(), thumbHeight / points.height());
    return PDFRender::draw(*page, 72.0 * fit, 72.0 * fit);
}

} // namespace

QString ImageStore::noneMarkerURL(const QString& thumb)
{
    const int slash = thumb.lastIndexOf(u'/');
    const int dot = thumb.lastIndexOf(u'.');
    const QString base = dot > slash + 1 ? thumb.left(dot) : thumb;
    return base + QStringLiteral(".none");
}

bool ImageStore::hasThumbnail(const QString& thumb, const std::optional<QString>& source)
{
    if (facts(thumb).size >= 0) return true;
    const Facts marker = facts(noneMarkerURL(thumb));
    if (marker.size < 0) return false;
    if (!source) return true;
    return facts(*source).modified <= marker.modified;
}

void ImageStore::requestThumbnail(const QString& source, const QString& thumb, const std::optional<QUuid>& token,
                                  std::function<void(bool)> done)
{
    {
        std::lock_guard lock(m_mutex);
        auto found = m_making.find(thumb);
        if (found != m_making.end()) {
            found->append(Waiter{token, std::move(done)});
            return;
        }
        m_making.insert(thumb, {Waiter{token, std::move(done)}});
    }
    NewestFirst& queue = facts(source).cloud ? m_cloudThumbnailWorkers : m_thumbnailWorkers;
    queue.add([this, source, thumb] { thumbnailJob(source, thumb); });
}

void ImageStore::cancelThumbnail(const QUuid& token)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_making.begin(); it != m_making.end(); ++it)
        it->removeIf([&](const Waiter& waiter) { return waiter.token && *waiter.token == token; });
}

int ImageStore::thumbnailsPending()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_making.size());
}

bool ImageStore::quickLookThumbnail(const QString& source, const QString& thumb)
{
    QImage image = QFileInfo(source).suffix().toLower() == u"pdf"
                       ? firstPDFPage(source)
                       : downsampledImage(source, thumbHeight).value_or(QImage());
    if (image.isNull()) return false;
    const QSize fitted = image.size().scaled(thumbWidth, thumbHeight, Qt::KeepAspectRatio);
    if (fitted.width() < image.width()) image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!thumbnailFolder(thumb)) return false;
    return writeInPlace(thumb, [&](const QString& partial) { return writeJPEG(image, partial); });
}

bool ImageStore::drawThumbnail(const QString& source, const QString& thumb, bool* placeholder)
{
    // A file that ended a reader while it was drawn gets no thumbnail.
    if (ReaderTrials::isSuspect(source)) {
        if (placeholder) *placeholder = false;
        return false;
    }
    const auto draw = [&](bool mayDrawDocuments) {
        if (mayDrawDocuments) {
            // The document drawer lives above the library and declines what
            // is not a document of its kinds. What it says of its own kinds
            // stands: a document it refused, or whose drawer ended on it, is
            // not read here by the general readers instead.
            if (DocumentThumbnails* documents = DocumentThumbnails::current()) {
                if (const std::optional<QImage> page = documents->thumbnail(source)) {
                    if (page->isNull()) return false;
                    if (!thumbnailFolder(thumb)) return false;
                    return writeInPlace(thumb,
                                        [&](const QString& partial) { return writeThumbnailJPEG(*page, partial); });
                }
            }
        }
        // Read here, so marked for the length of the read: should it end the
        // process, the next launch leaves the file alone. The document drawer
        // judges its own reads apart, and marks nothing here that a process
        // killed for another reason would leave behind as a suspect.
        const ReaderTrials::Trial trial = ReaderTrials::mark(source);
        return quickLookThumbnail(source, thumb);
    };
    const bool wasPlaceholder = isDataless(source);
    bool made = draw(!wasPlaceholder);
    bool still = wasPlaceholder;
    if (!made && wasPlaceholder) {
        still = isDataless(source);
        if (!still) made = draw(true);
    }
    if (placeholder) *placeholder = still;
    return made;
}

void ImageStore::thumbnailJob(const QString& source, const QString& thumb)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_making.constFind(thumb);
        if (found == m_making.constEnd() || found->isEmpty()) {
            m_making.remove(thumb);
            return;
        }
    }
    bool placeholder = false;
    const bool made = drawThumbnail(source, thumb, &placeholder);
    const QString marker = noneMarkerURL(thumb);
    if (made) {
        QFile::remove(marker);
    } else if (!placeholder && !m_stopping.load(std::memory_order_acquire) && QFileInfo::exists(source)) {
        // Renewed on every failed attempt, so its time says when it was last tried.
        QFile::remove(marker);
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly)) file.close();
    }
    forget(thumb);
    forget(marker);
    QList<Waiter> waiters;
    {
        std::lock_guard lock(m_mutex);
        waiters = m_making.take(thumb);
    }
    onMain([waiters, made] {
        for (const Waiter& waiter : waiters)
            if (waiter.done) waiter.done(made);
    });
}

QString ImageStore::topFolder()
{
    if (!topFolderOverride().isEmpty()) return topFolderOverride();
    static const QString folder = [] {
        QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (caches.isEmpty()) caches = QDir::tempPath();
        return caches + QStringLiteral("/app.corbelia/card-shots");
    }();
    return folder;
}

void ImageStore::setTopFolder(const QString& folder)
{
    topFolderOverride() = folder;
    shared().m_factsRevision.fetch_add(1, std::memory_order_release); // card tops are read from another place
}

QString ImageStore::topURL(const QString& picture)
{
    // The whole path's hash keeps two files of one name and one time apart.
    const QByteArray hash = QCryptographicHash::hash(picture.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    const QString name = picture.section(u'/', -1);
    const int dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const qint64 millis = std::llround(facts(picture).modified * 1000);
    return topFolder() + u'/' + stem + u'-' + QString::fromLatin1(hash) + u'-' + QString::number(millis) +
           QStringLiteral(".jpg");
}

std::optional<QString> ImageStore::existingTop(const QString& picture)
{
    const QString top = topURL(picture);
    if (facts(top).size >= 0) return top;
    return std::nullopt;
}

bool ImageStore::writeTop(const QString& picture, const QString& top)
{
    const std::optional<QSizeF> pixels = pixelSize(picture);
    if (!pixels || pixels->width() <= 0 || pixels->height() <= 0) return false;
    const double longer = std::max(pixels->width(), pixels->height());
    const int decodeAt = static_cast<int>(longer * std::min(widestTop / pixels->width(), 1.0));
    const std::optional<QImage> decoded = downsampledImage(picture, decodeAt);
    if (!decoded) return false;
    const int keep = std::min(decoded->height(), static_cast<int>(topShare * decoded->width()));
    const QImage cropped = decoded->copy(0, 0, decoded->width(), keep);
    if (cropped.isNull()) return false;
    QDir().mkpath(QFileInfo(top).absolutePath());
    return writeInPlace(top, [&](const QString& partial) { return writeJPEG(cropped, partial); });
}

void ImageStore::cutTop(const QString& picture, std::function<void(bool)> done)
{
    const QString top = topURL(picture);
    {
        std::lock_guard lock(m_mutex);
        auto found = m_cutting.find(top);
        if (found != m_cutting.end()) {
            found->append(std::move(done));
            return;
        }
        m_cutting.insert(top, {std::move(done)});
    }
    m_workers.add([this, picture, top] {
        const bool made = writeTop(picture, top);
        forget(top);
        QList<std::function<void(bool)>> waiters;
        {
            std::lock_guard lock(m_mutex);
            waiters = m_cutting.take(top);
        }
        onMain([waiters, made] {
            for (const auto& waiter : waiters)
                if (waiter) waiter(made);
        });
    });
}

namespace {

// The store as the library asks for it.
class LibraryPictures final : public PictureStore {
public:
    void forget(const QString& filePath) override { ImageStore::shared().forget(filePath); }
    bool inCloud(const QString& filePath) override { return ImageStore::shared().facts(filePath).cloud; }
    void refreshFacts() override { ImageStore::shared().refreshFacts(); }
    std::optional<QSizeF> pixelSize(const QString& filePath) override { return ImageStore::pixelSize(filePath); }
    bool drawThumbnail(const QString& source, const QString& thumb) override
    {
        return ImageStore::drawThumbnail(source, thumb);
    }
    void forgetThumbnail(const QString& thumb) override
    {
        ImageStore::shared().forget(thumb);
        ImageStore::shared().forget(ImageStore::noneMarkerURL(thumb));
    }
    QString noneMarker(const QString& thumb) override { return ImageStore::noneMarkerURL(thumb); }
};

} // namespace

void ImageStore::registerServices()
{
    static LibraryPictures pictures;
    Provided<PictureStore>::set(&pictures);
}

} // namespace corbelia
