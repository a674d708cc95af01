/*
 * Makes JPEG thumbnails of pictures and PDFs in two forms. The general one bounds the picture to
 * maxWidth × maxHeight and writes it without a comment; the document one draws a page on a canvas
 * of fixed size and marks the JPEG with the user comment. Both encode in memory before the target
 * file is opened, and a null image stands for failure until the encoder turns it into none.
 */
#include "library/Thumbnailer.h"

#include "library/ImageStore.h"
#include "library/LibraryServices.h"
#include "platform/JPEGComment.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>

namespace corbelia {

namespace {

QString lowerExtension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

// JPEG has no transparency: see-through parts show on white, as on a card.
QImage opaque(const QImage& image)
{
    if (!image.hasAlphaChannel()) return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// Shrinks but never enlarges: 2048 × 1320 becomes 1024 × 660, while 300 × 200 stays as it is.
QSize fitted(QSize size)
{
    if (size.width() <= Thumbnailer::maxWidth && size.height() <= Thumbnailer::maxHeight) return size;
    return size.scaled(Thumbnailer::maxWidth, Thumbnailer::maxHeight, Qt::KeepAspectRatio);
}

std::optional<QByteArray> encodeJPEG(const QImage& image, int quality)
{
    // The makers above hand on a null image when they fail, so this check is where their failure
    // becomes none.
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(opaque(image))) return std::nullopt;
    return bytes;
}

// The caller writes to a temporary name and renames it into place.
bool writeWhole(const QByteArray& bytes, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // Closing flushes what is still buffered, so the error is read after it; a full disk may show
    // only here.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}

QImage pictureThumbnail(const QString& path)
{
    const std::optional<QImage> image = ImageStore::shared().downsampledImage(path, Thumbnailer::maxHeight);
    return image ? *image : QImage();
}

// A PDF's first page with its document, or none when the PDF is locked,
// empty or has a page of no size.
struct FirstPage {
    std::unique_ptr<Poppler::Document> document;
    // Declared after the document so that it is destroyed before it, as members go in reverse
    // order.
    std::unique_ptr<Poppler::Page> page;
    QSizeF points; // as the page is shown, its rotation applied

    static std::optional<FirstPage> open(const QString& path)
    {
        FirstPage first;
        first.document = Poppler::Document::load(path);
        // A file that does not load, needs a password or has no pages stops here, before page 0 is
        // asked for.
        if (!first.document || first.document->isLocked() || first.document->numPages() < 1) return std::nullopt;
        first.page = first.document->page(0);
        if (!first.page) return std::nullopt;
        first.points = first.page->pageSizeF();
        // Callers divide by the width and the height, so neither may be zero.
        if (first.points.width() <= 0 || first.points.height() <= 0) return std::nullopt;
        first.document->setRenderHint(Poppler::Document::Antialiasing);
        first.document->setRenderHint(Poppler::Document::TextAntialiasing);
        return first;
    }
};

QImage pdfFirstPage(const QString& path, int width)
{
    std::optional<FirstPage> first = FirstPage::open(path);
    if (!first) return {};
    // A page is measured in points of 1/72 inch, so this resolution makes it `width` pixels wide.
    // A page of 612 × 792 points at 1024 gets about 120 dpi and is about 1325 pixels high, which
    // thumbnail() then shrinks to fit.
    double resolution = 72.0 * width / first->points.width();
    // A very tall page is capped so that no picture grows without bound.
    const double tallest = 4.0 * width;
    // For a width of 1024 the cap is 4096 pixels. A page of 100 × 1000 points would be 10240 high;
    // it is rendered at about 295 dpi instead and comes out about 410 wide.
    if (first->points.height() * resolution / 72.0 > tallest) resolution = 72.0 * tallest / first->points.height();
    return first->page->renderToImage(resolution, resolution);
}

} // namespace

QString Thumbnailer::noneMarkerURL(const QString& thumb)
{
    const QFileInfo info(thumb);
    const QString suffix = info.suffix();
    // The 1 is the dot: "a/b.jpg" becomes "a/b.none", and "a/b" becomes "a/b.none" as well.
    const QString base = suffix.isEmpty() ? thumb : thumb.left(thumb.size() - suffix.size() - 1);
    return base + QStringLiteral(".none");
}

bool Thumbnailer::thumbnail(const QString& source, const QString& target)
{
    QImage image = lowerExtension(source) == u"pdf" ? pdfFirstPage(source, maxWidth) : pictureThumbnail(source);
    if (!image.isNull() && fitted(image.size()) != image.size())
        image = image.scaled(fitted(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation); // fitted keeps the ratio
    const std::optional<QByteArray> bytes = encodeJPEG(image, 85);
    return bytes && writeWhole(*bytes, target);
}

bool Thumbnailer::isDocumentKind(const QString& extension)
{
    // The comparison is by exact case, so "PDF" is not recognised unless the caller lowers it
    // first.
    return extension == u"docx" || extension == u"xlsx" || extension == u"pptx" || extension == u"pdf";
}

QImage Thumbnailer::documentThumbnail(const QString& path)
{
    // The document readers live above the library and register themselves;
    // without them only PDFs get a page.
    if (const auto& drawer = LibraryServices::shared().documentThumbnail) return drawer(path);
    // Reached only when no drawer is registered; a null image from a drawer is returned as it is,
    // with no second try here.
    if (lowerExtension(path) == u"pdf") return pdfPageThumbnail(path);
    return {};
}

QImage Thumbnailer::pdfPageThumbnail(const QString& path)
{
    std::optional<FirstPage> first = FirstPage::open(path);
    if (!first) return {};
    const double resolution = 72.0 * documentWidth / first->points.width();
    // Only the part that fits the page's 4:5 frame is rendered.
    const int height = std::min(documentHeight, int(std::ceil(first->points.height() * resolution / 72.0)));
    // A page of 612 × 792 points would be about 1346 pixels high at this width, so its lowest 46
    // are left out; a square page fills 1040 and the canvas below it stays white.
    const QImage rendered = first->page->renderToImage(resolution, resolution, 0, 0, documentWidth, height);
    if (rendered.isNull()) return {};
    QImage canvas(documentWidth, documentHeight, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return canvas;
}

std::optional<QByteArray> Thumbnailer::thumbnailJPEG(const QImage& image)
{
    const std::optional<QByteArray> bytes = encodeJPEG(image, 86);
    return bytes ? JPEGComment::withUserComment(*bytes, QStringLiteral("Corbelia")) : std::nullopt;
}

bool Thumbnailer::writeThumbnailJPEG(const QImage& image, const QString& path)
{
    const std::optional<QByteArray> marked = thumbnailJPEG(image);
    return marked && writeWhole(*marked, path);
}

} // namespace corbelia
