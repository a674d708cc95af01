#include "media/DocThumbnail.h"
#include "library/NodeText.h"
#include "office/slides/Deck.h"

#include "media/PDFRender.h"
#include "office/ReadGate.h"
#include "office/word/DocxReader.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>

namespace corbelia::DocThumbnail {

namespace {

constexpr qint64 largestEmbedded = 1'048'576;
constexpr int smallestEmbeddedWidth = 600;

std::optional<QImage> scaledOnto(const QImage& picture, bool fill) {
    if (picture.isNull() || (!fill && picture.width() < 1))
        return std::nullopt;
    QImage canvas(pixelWidth, pixelHeight, QImage::Format_RGB32);
    if (canvas.isNull())
        return std::nullopt;
    // Fill covers every pixel except where a picture with holes shows
    // through; white is what a card shows there.
    canvas.fill(Qt::white);
    const double sx = double(pixelWidth) / picture.width(), sy = double(pixelHeight) / picture.height();
    const double s = fill ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size(picture.width() * s, picture.height() * s);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((pixelWidth - size.width()) / 2, 0), size), picture);
    painter.end();
    return canvas;
}

// The file's bytes over a mapping that lives as long as `file`: only the
// entries read are ever paged in, however large the package.
std::optional<QByteArray> mappedWhole(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() <= 0)
        return QByteArray();
    if (uchar* mapped = file.map(0, file.size()))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return std::nullopt;
    return bytes;
}

QImage embeddedThumbnail(const ZipArchive& zip) {
    for (const char* name : {"docProps/thumbnail.jpeg", "docProps/thumbnail.jpg", "docProps/thumbnail.png"}) {
        const auto entry = zip.entries().constFind(QString::fromLatin1(name));
        if (entry != zip.entries().constEnd() && entry->size > largestEmbedded)
            continue; // never inflated, whatever its compressed size
        const auto bytes = zip.data(QString::fromLatin1(name));
        if (!bytes || bytes->isEmpty() || bytes->size() > largestEmbedded)
            continue;
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

// A PDF's first page on a 1040 x 1300 white page: as wide as the page,
// top-aligned, cut below when it is taller. Null for a locked PDF and for
// one whose page takes past the render budget.
QImage pdfPageThumbnail(const QString& path) {
    constexpr int documentWidth = 1040;
    constexpr int documentHeight = 1300;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const double resolution = 72.0 * documentWidth / points.width();
    // Only the part that fits the page's 4:5 frame is rendered.
    const int height = std::min(documentHeight, int(std::ceil(points.height() * resolution / 72.0)));
    // A page that takes longer than the budget gets no thumbnail rather
    // than the part drawn so far.
    const QImage rendered = PDFRender::draw(*page, resolution, resolution, 0, 0, documentWidth, height);
    if (rendered.isNull())
        return {};
    QImage canvas(documentWidth, documentHeight, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, rendered);
    painter.end();
    return canvas;
}

} // namespace

const QSet<QString>& officeKinds() {
    static const QSet<QString> kinds{QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx")};
    return kinds;
}

const QSet<QString>& documentThumbnailKinds() {
    static const QSet<QString> kinds = officeKinds() + QSet<QString>{QStringLiteral("pdf")};
    return kinds;
}

std::optional<QImage> fitThumbnail(const QImage& picture) {
    return scaledOnto(picture, false);
}

std::optional<QImage> fillThumbnail(const QImage& picture) {
    return scaledOnto(picture, true);
}

std::optional<QImage> documentThumbnail(const QString& path) {
    const QString kind = QFileInfo(path).suffix().toLower();
    if (kind == u"pdf") {
        const QImage page = pdfPageThumbnail(path);
        return page.isNull() ? std::nullopt : std::optional<QImage>(page);
    }
    if (!officeKinds().contains(kind))
        return std::nullopt;
    QFile file(path);
    const auto bytes = mappedWhole(file);
    if (!bytes)
        return std::nullopt;
    const auto zip = ZipArchive::open(*bytes);
    if (!zip)
        return std::nullopt;
    // The drawing reads the package again through its own reader, within
    // this one pass.
    const ReadGate::Pass pass(ReadGate::weightOf(*zip));

    const QImage embedded = embeddedThumbnail(*zip);
    if (!embedded.isNull() && embedded.width() >= smallestEmbeddedWidth)
        return kind == u"pptx" ? fitThumbnail(embedded) : fillThumbnail(embedded);

    if (kind == u"pptx") {
        // The first slide as drawn here; a small embedded picture never
        // stands in for a presentation.
        const auto deck = Deck::open(path);
        const QImage slide = deck ? deck->image(0, 1040) : QImage();
        return slide.isNull() ? std::nullopt : fitThumbnail(slide);
    }
    std::optional<QImage> drawn;
    if (kind == u"docx") {
        // A page shows far less than this, and only the blocks that hold it
        // are read, however long the document.
        constexpr qsizetype mostCharacters = 20'000;
        QString text;
        if (const auto blocks = DocxReader::firstBlocks(path, mostCharacters)) {
            text = firstCharacters(plainText(*blocks).replace(QChar(0x00A0), QLatin1Char(' ')), mostCharacters);
            text = text.trimmed();
        }
        drawn = wordPageThumbnail(text);
    } else {
        drawn = sheetThumbnail(path);
    }
    if (drawn)
        return drawn;
    return embedded.isNull() ? std::nullopt : fillThumbnail(embedded);
}

} // namespace corbelia::DocThumbnail
