/*
 * Draws one page of a stored link or file as a PNG and passes the picture's path to a callback.
 * pageImage looks up the node on the main thread and copies what the work needs; a pool thread
 * then runs makePageImage, which returns an earlier drawing or picks a renderer, and the result
 * comes back through onMain. A renderer that fails gives nothing, which reaches the callback as an
 * empty optional. Finished pictures stay in the pages folder and serve as a cache.
 */
#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "platform/MainThread.h"
#include "platform/MimeTypes.h"
#include "media/DocumentConverter.h"
#include "media/ImageStore.h"
#include "media/PDFRender.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <poppler-qt6.h>
#include <cmath>

namespace corbelia {

namespace {

constexpr qint64 smallestSize = 64;
constexpr qint64 largestSize = 4096;
constexpr double sliceRatio = 1.4;
constexpr int thumbnailSeconds = 10;

bool isIDShaped(const QString& id)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return uuid.match(id).hasMatch();
}

std::optional<QDateTime> modificationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    return info.lastModified();
}

std::optional<QImage> pdfPageImage(const QString& path, qint64 page, qint64 size)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked()) return std::nullopt;
    // Pages count from 1 here but from 0 in Poppler. Testing the upper end first also keeps the
    // cast to int from cutting off a huge number.
    if (page > document->numPages()) return std::nullopt;
    const std::unique_ptr<Poppler::Page> one = document->page(int(page - 1));
    if (!one) return std::nullopt;
    // The crop box as the page is shown: the renderer already gives a
    // quarter-turned page's width and height swapped, and draws it turned.
    const QSizeF box = one->pageSizeF();
    if (box.width() <= 0 || box.height() <= 0) return std::nullopt;
    const double width = double(size);
    // The height is capped at four times the width. A 100 by 1000 point page at size 200 gets
    // min(2000, 800) = 800, so the scale is min(2, 0.8) = 0.8 and the image about 80 by 800
    // pixels.
    const double height = std::min(box.height() * width / box.width(), 4.0 * width);
    // Points to pixels so that the page fits the box and keeps its shape.
    const double scale = std::min(width / box.width(), height / box.height());
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    QImage image = PDFRender::draw(*one, 72.0 * scale, 72.0 * scale);
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> linkSliceImage(const QString& path, qint64 page, qint64 size)
{
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) return std::nullopt;
    // A 1000 by 3000 picture gives slices 1400 high: page 3 starts at 2800 and holds the last 200
    // rows, while page 4 would start at 4200, past the end, and yields nothing.
    const qint64 sliceHeight = qint64(double(picture.width()) * sliceRatio);
    if (sliceHeight < 1) return std::nullopt;
    const qint64 top = (page - 1) * sliceHeight;
    if (top >= picture.height()) return std::nullopt;
    const QImage slice = picture.copy(0, int(top), picture.width(), int(std::min(sliceHeight, picture.height() - top)));
    // A slice is shrunk to the requested width but never enlarged. The height is kept at 1 or more
    // because the integer division can reach 0 for a very flat slice.
    const int width = int(std::min<qint64>(slice.width(), size));
    const int height = std::max(1, int(qint64(slice.height()) * width / slice.width()));
    QImage out(width, height, QImage::Format_RGB32);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width, height), slice);
    return out;
}

// The first page of another document, drawn by the document converter
// when it is installed, within the thumbnail time limit.
std::optional<QImage> thumbnailImage(const QString& path, qint64 size)
{
    // The folder is deleted when this goes out of scope, so the converted picture must be loaded
    // into memory before returning.
    QTemporaryDir out;
    if (!out.isValid()) return std::nullopt;
    DocumentConverter::Job job;
    job.path = path;
    job.format = QStringLiteral("png");
    job.folder = out.path();
    const std::optional<QString> made = DocumentConverter::convertNow(job, thumbnailSeconds * 1000);
    if (!made) return std::nullopt;
    const QImage picture(*made);
    if (picture.isNull()) return std::nullopt;
    return picture.scaled(int(size), int(size * 4 / 3), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QString> makePageImage(const QString& source, const QString& output, const QString& folder, bool isLink,
                                     qint64 page, qint64 size, const QString& mime)
{
    const std::optional<QDateTime> changed = modificationDate(source);
    if (!changed) return std::nullopt;
    // A drawing at least as new as its source is reused; a source modified later is drawn again
    // over the same name.
    if (const std::optional<QDateTime> drawn = modificationDate(output); drawn && *drawn >= *changed) return output;
    QDir().mkpath(folder);
    std::optional<QImage> picture;
    // Links are tested first, so the suffix and type don't matter for them. Pictures and converted
    // documents have page 1 only; a higher page leaves the result empty.
    if (isLink)
        picture = linkSliceImage(source, page, size);
    else if (QFileInfo(source).suffix().toLower() == u"pdf" || mime == u"application/pdf")
        picture = pdfPageImage(source, page, size);
    else if (mime.startsWith(u"image/"))
        picture = page == 1 ? ImageStore::downsampledImage(source, int(size)) : std::nullopt;
    else if (page == 1)
        picture = thumbnailImage(source, size);
    if (!picture || picture->isNull()) return std::nullopt;
    // Written aside and moved over, so that two requests never interleave.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&file, "png");
    if (!writer.write(*picture) || !file.commit()) return std::nullopt;
    return output;
}

} // namespace

void WorkspaceIndex::pageImage(const QString& id, qint64 page, qint64 size,
                               std::function<void(const std::optional<QString>&)> then)
{
    CORBELIA_ASSERT_MAIN();
    const Library& library = Library::shared();
    // The id becomes part of a file name below, so its shape is checked first, which keeps path
    // separators out.
    const Node* node = page >= 1 && isIDShaped(id) ? library.nodePtr(id) : nullptr;
    std::optional<QString> source;
    bool isLink = false;
    if (node && node->kind == NodeKind::link) {
        source = library.shotURL(node->id);
        isLink = true;
    } else if (node && node->kind == NodeKind::file) {
        source = library.url(*node);
    }
    if (!source) {
        // Here the callback runs before pageImage returns, unlike the path through the pool.
        then(std::nullopt);
        return;
    }
    // Clamping comes before the name is built, so requests for 10 and 64 share one file.
    size = std::clamp(size, smallestSize, largestSize);
    const QString folder = library.dataDir() + QStringLiteral("/pages");
    const QString output = folder + u'/' + id + u'-' + QString::number(page) + u'-' + QString::number(size) +
                           QStringLiteral(".png");
    const QString mime = mimeType(node->title, node->mime);
    QThreadPool::globalInstance()->start([=, then = std::move(then)] {
        std::optional<QString> made = makePageImage(*source, output, folder, isLink, page, size, mime);
        onMain([made = std::move(made), then] { then(made); });
    });
}

} // namespace corbelia
