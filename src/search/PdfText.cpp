#include "search/PdfText.h"

#include "library/ReaderChildren.h"

#include "media/PDFPageText.h"
#include "media/PDFRender.h"
#include "search/TextRecognition.h"

#include <poppler/qt6/poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace corbelia {

namespace {

std::unique_ptr<Poppler::Document> openDocument(const QString& path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked()) return nullptr;
    return document;
}

const TextExtraction::Result noText{QStringLiteral("none"), std::nullopt};

} // namespace

void PdfText::appendPageText(const QString& text, int page, QStringList& parts, int pageCount, qsizetype& total)
{
    const QString bare = text.trimmed();
    if (bare.isEmpty()) return;
    parts << (pageCount >= 2 ? QStringLiteral("[page ") + QString::number(page + 1) + QStringLiteral("]\n") + bare : bare);
    total += bare.size();
}

std::optional<QImage> PdfText::renderPage(const QString& path, int index)
{
    const std::unique_ptr<Poppler::Document> document = openDocument(path);
    if (!document) return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = document->page(index);
    if (!page) return std::nullopt;
    // The page's size as shown: a quarter turn exchanges its sides.
    const QSizeF size = page->pageSizeF();
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double scale = std::min(longestSide / std::max(w, h), largestScale);
    const int pixelWidth = int(w * scale);
    const int pixelHeight = int(h * scale);
    if (pixelWidth < 1 || pixelHeight < 1) return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setPaperColor(Qt::white);
    // A page that draws past the budget is read as having no text.
    const QImage drawn = PDFRender::draw(*page, 72.0 * scale, 72.0 * scale, 0, 0, pixelWidth, pixelHeight);
    if (drawn.isNull()) return std::nullopt;
    return drawn.convertToFormat(QImage::Format_Grayscale8);
}

QString PdfText::pageText(const Poppler::Page& page)
{
    // poppler lays the words out as the page is shown, turned by its
    // rotation, but an empty rectangle asks for them within the unturned
    // crop box, which misses a quarter-turned page's words; the shown size
    // covers every page. The layout cannot be cut short, so a page whose
    // words poppler cannot even list within the budget (endless drawing
    // commands) is read as having none.
    if (!PDFRender::wordsWithin(page)) return {};
    return page.text(QRectF(QPointF(0, 0), page.pageSizeF()));
}

TextExtraction::Result PdfText::pdfText(const QString& path, bool wasScan)
{
    // One reading for every page: poppler keeps nothing of a page's drawing
    // once its text is read, and a document opened afresh would walk its
    // page tree from the start again to find the next page.
    std::optional<PDFPageText> layer(std::in_place, path);
    if (!layer->isOpen()) return noText;
    const int count = layer->pageCount();
    QStringList parts;
    qsizetype total = 0;
    for (int i = 0; i < count; ++i) {
        if (total >= textBudget) break;
        appendPageText(layer->text(i), i, parts, count, total);
    }
    if (!parts.isEmpty())
        return {QStringLiteral("pdf"), TextExtraction::cleanText(parts.join(QStringLiteral("\n\n")))};
    if (!wasScan) return count >= 1 ? TextExtraction::Result{QStringLiteral("scan"), std::nullopt} : noText;
    layer.reset();
    for (int i = 0; i < std::min(count, recognisedPages) && total < textBudget; ++i) {
        QString text;
        if (const std::optional<QImage> picture = renderPage(path, i))
            text = TextRecognition::recognizeText(*picture, false).text.value_or(QString());
        appendPageText(text, i, parts, count, total);
        // A page takes seconds: the read goes on as long as its pages do.
        ReaderChildren::stepTaken();
    }
    if (parts.isEmpty()) return noText;
    return {QStringLiteral("ocr"), TextExtraction::cleanText(parts.join(QStringLiteral("\n\n")))};
}

} // namespace corbelia
