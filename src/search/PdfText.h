#pragma once

#include "search/TextExtraction.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace Poppler {
class Page;
}

namespace corbelia {

// The text of PDF files: the text layer page by page, each page marked when
// there are two or more; a PDF without one reports "scan" first and is
// recognised from pictures of its first 80 pages when read again. Reads
// through poppler. Synchronous; any thread.
class PdfText {
public:
    PdfText() = delete;

    static TextExtraction::Result pdfText(const QString& path, bool wasScan);
    // The words of one page in reading order, turned pages too.
    static QString pageText(const Poppler::Page& page);
    static void appendPageText(const QString& text, int page, QStringList& parts, int pageCount, qsizetype& total);
    // A grey picture of the page at most 2,200 pixels on its longer side and
    // 2.5 pixels a point; none when it cannot be drawn.
    static std::optional<QImage> renderPage(const QString& path, int index);

    static constexpr qsizetype textBudget = 200'000;
    static constexpr int recognisedPages = 80;
    static constexpr double longestSide = 2200;
    static constexpr double largestScale = 2.5;
};

} // namespace corbelia
