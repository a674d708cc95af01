#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace Poppler {
class Document;
}

namespace corbelia {

class SavedMarks;

// One read of a PDF file as the page view shows it: the poppler document
// (used on the main thread only once handed over), the path it came from,
// and every page's size in points as shown (sides swapped for a quarter
// turn). Readers that work on other threads open their own copy.
struct PDFDocument {
    QString path;
    std::unique_ptr<Poppler::Document> document;
    std::vector<QSizeF> sizes;
    // How far each page is turned clockwise as shown, in quarter turns.
    std::vector<int> turns;
    // The program's own stamps, taken out of the shown pages; none without.
    std::shared_ptr<SavedMarks> saved;
    int pageCount() const { return static_cast<int>(sizes.size()); }
    int turnsOf(int page) const
    {
        return page >= 0 && page < static_cast<int>(turns.size()) ? turns[static_cast<size_t>(page)] : 0;
    }

    PDFDocument();
    ~PDFDocument();
    PDFDocument(PDFDocument&&) noexcept;
    PDFDocument& operator=(PDFDocument&&) noexcept;
};

// One match or picked piece of text: its page, its boxes on that page in
// points (top-left origin), its text, and the colour it is painted in
// (none: the selection colour).
struct PDFSelection {
    int page = -1;
    std::vector<QRectF> boxes;
    QString text;
    std::optional<QColor> color;
    bool hasPage() const { return page >= 0; }
    QRectF bounds() const;
};

} // namespace corbelia
