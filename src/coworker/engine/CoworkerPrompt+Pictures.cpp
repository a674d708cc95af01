/*
 * Turns shots into captioned JPEGs and PDF pages into marked text. pictures() takes its list to a
 * pool thread, where render() picks a route by page number and extension, asks for an image
 * bounded by longestSide and encodes it with jpeg(); the results return through onMain().
 * pagePicture(), crop() and pictureSlice() each produce a single image under the same bound. The
 * two public pdfText() calls differ in their source, a path or a document already open, and both
 * end in markedPages(). Failure shows as an empty optional, which callers must check.
 */
#include "coworker/engine/CoworkerPrompt+Pictures.h"

#include "coworker/engine/CoworkerFiles.h"
#include "library/CloudFiles.h"
#include "library/ReaderTrials.h"
#include "media/ImageStore.h"
#include "media/PDFPageText.h"
#include "media/PDFRender.h"
#include "office/slides/Deck.h"
#include "platform/MainThread.h"
#include "search/PdfText.h"
#include "viewers/pdf/PDFDocument.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>

namespace corbelia::CoworkerPrompt {

namespace {

// Refusing a document without pages here lets pagePicture() clamp to 1 through count without
// meeting an empty range.
std::unique_ptr<Poppler::Document> openPDF(const QString& path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return nullptr;
    return document;
}

// Drawn white first into a picture whose sides are the picture's times
// 1568 / its longer side, truncated; the picture itself when it fits.
std::optional<QImage> fitted(const QImage& picture)
{
    // A picture of 3136 by 1000 has scale 0.5 and comes out 1568 by 500. Smaller pictures are not
    // enlarged.
    const int longer = std::max(picture.width(), picture.height());
    if (longer <= longestSide) return picture;
    const double scale = double(longestSide) / longer;
    const int width = int(picture.width() * scale), height = int(picture.height() * scale);
    // A very thin picture can lose a side to truncation: 4000 by 2 has scale 0.392, so its height
    // becomes 0 and there is nothing to draw.
    if (width < 1 || height < 1) return std::nullopt;
    QImage out(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and transparent parts of the source would let them
    // show through.
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), picture);
    return out;
}

QString quoted(const QString& name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

} // namespace

// JPEG has no alpha channel, hence the conversion to RGB32 before saving. The empty-bytes check
// keeps a caller from sending a picture without data.
std::optional<QByteArray> jpeg(const QImage& picture)
{
    if (picture.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 82) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

namespace {

// `textOf` gives the text of the page of that index.
template <typename TextOf>
std::pair<QString, int> markedPages(int count, int from, int to, const TextOf& textOf)
{
    // Requests beyond either end are narrowed: 0 through 99 of a 10-page file reads 1 through 10.
    // A start past the last page leaves the loop empty, which gives empty text with the page
    // count, not a failure.
    from = std::max(from, 1);
    to = std::min(to, count);
    QStringList pages;
    for (int number = from; number <= to; ++number) {
        // Page numbers count from 1 in the markers and from 0 in `textOf`.
        const QString words = tidy(textOf(number - 1));
        if (!words.isEmpty())
            pages << QStringLiteral("[page ") + QString::number(number) + QStringLiteral("]\n") + words;
    }
    return std::make_pair(pages.join(QStringLiteral("\n\n")), count);
}

// A page that poppler cannot load gives an empty string, so it is left out like a page without
// words.
std::pair<QString, int> markedPages(Poppler::Document& document, int from, int to)
{
    return markedPages(document.numPages(), from, to, [&](int index) {
        const std::unique_ptr<Poppler::Page> page = document.page(index);
        return page ? PdfText::pageText(*page) : QString();
    });
}

} // namespace

std::optional<std::pair<QString, int>> pdfText(const QString& path, int from, int to)
{
    // A file still in the cloud is not opened: reading it would wait for it.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf") || isDataless(path)) return std::nullopt;
    // A file that ended the process while it was read is read as one that
    // does not open.
    const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(path);
    // The trial is a local that lives until the function returns, so it spans both the opening and
    // the reading of the pages.
    if (!trial) return std::nullopt;
    // One layout a page, through poppler's own document.
    const PDFPageText layer(path);
    if (!layer.isOpen() || layer.pageCount() < 1) return std::nullopt;
    return markedPages(layer.pageCount(), from, to, [&](int index) { return layer.text(index); });
}

std::optional<std::pair<QString, int>> pdfText(const QString& path, int from, int to,
                                               const std::shared_ptr<PDFDocument>& open)
{
    // A wrapper whose inner document is null counts as not open and falls back to the path, with
    // the suffix and cloud checks that go with it.
    if (open && open->document) return markedPages(*open->document, from, to);
    return pdfText(path, from, to);
}

std::pair<std::optional<QImage>, int> pagePicture(const QString& path, int page, const std::optional<QRectF>& crop)
{
    // Begun before openPDF(), since opening the file is already part of the read.
    const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(path);
    if (!trial) return {std::nullopt, 0};
    const std::unique_ptr<Poppler::Document> document = openPDF(path);
    if (!document) return {std::nullopt, 0};
    const int count = document->numPages();
    // Page 0 shows the first page, and page 99 of 12 shows the last. A caller that needs the exact
    // page must check the range first, as render() does.
    const std::unique_ptr<Poppler::Page> shown = document->page(std::clamp(page, 1, count) - 1);
    if (!shown) return {std::nullopt, count};
    // The crop box's size, turned with the page.
    const QSizeF size = shown->pageSizeF();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(size.width() > 0) || !(size.height() > 0)) return {std::nullopt, count};
    QRectF region(QPointF(0, 0), size);
    if (crop)
        region = QRectF(crop->x() * size.width(), crop->y() * size.height(), crop->width() * size.width(),
                        crop->height() * size.height());
    const double longer = std::max(region.width(), region.height());
    if (!(longer > 0)) return {std::nullopt, count};
    // Unlike fitted(), this enlarges as well as reduces. A page of 612 by 792 points has scale
    // 1.98 and is drawn 1212 by 1568; its lower right quarter has scale 3.96 and fills the same
    // 1212 by 1568 with twice the detail.
    const double scale = longestSide / longer;
    const auto pixels = [scale](double v) { return int(std::lround(v * scale)); };
    const int width = pixels(region.width()), height = pixels(region.height());
    if (width < 1 || height < 1) return {std::nullopt, count};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    // A PDF point is 1/72 inch, so 72 dpi draws one pixel a point and the scale multiplies that.
    // The region's offset passes through the same scale, because it is given in pixels of the
    // enlarged page.
    const double dpi = 72.0 * scale;
    // A page that takes past the budget gives no picture.
    const QImage picture = PDFRender::draw(*shown, dpi, dpi, pixels(region.x()), pixels(region.y()), width, height);
    if (picture.isNull()) return {std::nullopt, count};
    return {picture.convertToFormat(QImage::Format_RGB32), count};
}

std::optional<QImage> crop(const QImage& picture, const QRectF& rect)
{
    if (picture.isNull()) return std::nullopt;
    // Rounded outward to whole pixels, then held within the picture: on a width of 100, the
    // fractions from 0.333 to 0.666 take columns 33 through 66. A rectangle wholly outside leaves
    // an empty part and gives none.
    const QRect part = QRectF(rect.x() * picture.width(), rect.y() * picture.height(), rect.width() * picture.width(),
                              rect.height() * picture.height())
                           .toAlignedRect()
                           .intersected(picture.rect());
    if (part.isEmpty()) return std::nullopt;
    return fitted(picture.copy(part));
}

std::optional<Slice> pictureSlice(const QString& path, int part)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is asked for before decoding, and a format that can't tell it in advance gives no
    // slice.
    if (!size.isValid() || size.width() < 1) return std::nullopt;
    // At 1000 by 3000 a slice is 1250 high, which makes 3 parts. Part 3 starts at 2500 and holds
    // the remaining 500 rows; part 0 is read as 1 and part 9 as 3.
    const int sliceHeight = std::max(int(std::floor(1.25 * size.width())), 1);
    const int parts = std::max(int(std::ceil(double(size.height()) / sliceHeight)), 1);
    const int shown = std::clamp(part, 1, parts);
    const int start = (shown - 1) * sliceHeight;
    // Only the slice is decoded where the format allows it.
    reader.setClipRect(QRect(0, start, size.width(), std::min(size.height() - start, sliceHeight)));
    const QImage slice = reader.read();
    if (slice.isNull()) return std::nullopt;
    const std::optional<QImage> out = fitted(slice);
    if (!out) return std::nullopt;
    return Slice{*out, shown, parts};
}

std::optional<Rendered> render(const Shot& shot)
{
    const QString extension = QFileInfo(shot.url).suffix().toLower();
    // Drawn on a worker without the person asking: a file that ended the
    // process while it was read gives no picture.
    const std::optional<ReaderTrials::Trial> trial = ReaderTrials::begin(shot.url);
    if (!trial) return std::nullopt;
    std::optional<QImage> picture;
    QString caption;
    // A shot with a page but neither of these two extensions takes the last branch and is read as
    // a picture file.
    if (shot.page && extension == QLatin1String("pdf")) {
        const std::unique_ptr<CoworkerFiles::PdfPages> pdf = CoworkerFiles::PdfPages::open(shot.url);
        // The range is checked here because pagePicture() would clamp a wrong number and draw
        // another page than the caption names.
        if (!pdf || *shot.page < 1 || *shot.page > pdf->count()) return std::nullopt;
        if (!CoworkerFiles::pageIsDrawn(*pdf, *shot.page, shot.words, CoworkerFiles::repeatedMarks(*pdf)))
            return std::nullopt;
        picture = pagePicture(shot.url, *shot.page, std::nullopt).first;
        caption = QStringLiteral("Page ") + QString::number(*shot.page) + QStringLiteral(" of ") + quoted(shot.title) +
                  QStringLiteral(", as it looks on screen, is attached: what's on it isn't all in words.");
    } else if (shot.page && extension == QLatin1String("pptx")) {
        const std::shared_ptr<Deck> deck = Deck::open(shot.url);
        if (!deck || !CoworkerFiles::slideIsDrawn(*shot.page, *deck, shot.words)) return std::nullopt;
        // The deck counts its slides from 0, the shot from 1.
        picture = deck->image(*shot.page - 1, longestSide);
        caption = QStringLiteral("Slide ") + QString::number(*shot.page) + QStringLiteral(" of ") + quoted(shot.title) +
                  QStringLiteral(", as it looks on screen, is attached.");
    } else {
        picture = ImageStore::downsampledImage(shot.url, longestSide);
        caption = quoted(shot.title) + QStringLiteral(", the picture on screen, is attached.");
    }
    // The three routes meet here, so a drawing that failed in one of them needs no check of its
    // own above.
    if (!picture || picture->isNull()) return std::nullopt;
    const std::optional<QByteArray> bytes = jpeg(*picture);
    if (!bytes) return std::nullopt;
    return Rendered{*bytes, caption};
}

void pictures(const QList<Shot>& shots, std::function<void(const QList<Rendered>&)> done)
{
    // This call runs `done` before pictures() returns, on the caller's thread; with shots it runs
    // later. Callers must be ready for both.
    if (shots.isEmpty()) {
        done({});
        return;
    }
    // The list is captured by value, so the caller's own may go away while the worker runs.
    QThreadPool::globalInstance()->start([shots, done = std::move(done)]() mutable {
        // Shots that give nothing leave no gap, so `done` can't match results to shots by index;
        // the caption says which one it is.
        QList<Rendered> out;
        for (const Shot& shot : shots)
            if (std::optional<Rendered> rendered = render(shot)) out.append(std::move(*rendered));
        onMain([out = std::move(out), done = std::move(done)] { done(out); });
    });
}

} // namespace corbelia::CoworkerPrompt
