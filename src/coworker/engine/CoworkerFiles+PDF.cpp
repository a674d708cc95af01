/*
 * Reduces each PDF page to lists of integer marks, so that the same logo or line can be recognised
 * from page to page. PdfPages keeps the document open and tally() makes one page's marks, with
 * markKey() supplying those known by position. repeatedMarks() tallies a sample of pages to find
 * what the template repeats, which callers then discount.
 */
#include "coworker/engine/CoworkerFiles.h"

#include "platform/PdfObjects.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace corbelia::CoworkerFiles {

struct PdfPages::Document {
    std::unique_ptr<PdfObjects::PageContents> pages;
};

qint64 markKey(double a, double b, double c, double d)
{
    // Quarter units absorb tiny differences: 10.1 and 10.0 both become 40, while 10.2 becomes 41.
    // Values that are not finite become 0, and the clamp keeps llround within range.
    const auto rounded = [](double v) {
        return std::isfinite(v) ? qint64(std::llround(std::clamp(v * 4, -1e15, 1e15))) : 0;
    };
    size_t seed = 0;
    for (double v : {a, b, c, d}) seed = qHashMulti(seed, rounded(v));
    return qint64(seed);
}

PdfPages::PdfPages(std::unique_ptr<Document> document)
    : m_document(std::move(document))
{
}

// Defined here because Document is complete only in this file, which unique_ptr needs to delete
// it.
PdfPages::~PdfPages() = default;

std::unique_ptr<PdfPages> PdfPages::open(const QString& path)
{
    auto document = std::make_unique<Document>();
    document->pages = PdfObjects::pageContents(path);
    if (!document->pages || document->pages->count() == 0) return nullptr;
    return std::unique_ptr<PdfPages>(new PdfPages(std::move(document)));
}

int PdfPages::count() const
{
    return m_document->pages->count();
}

Drawn PdfPages::tally(int page) const
{
    Drawn drawn;
    if (page < 1 || page > count()) return drawn;
    const PdfObjects::PageContent content = m_document->pages->content(page);
    drawn.pictures = content.pictures;
    // An inline image is known by where it stands and how many were met before it.
    for (const std::variant<qint64, QPointF>& small : content.small) {
        const QPointF* at = std::get_if<QPointF>(&small);
        drawn.small.append(at ? markKey(at->x(), at->y(), -1, double(drawn.small.size())) : std::get<qint64>(small));
    }
    for (const QLineF& line : content.slanted)
        drawn.slanted.append(markKey(line.x1(), line.y1(), line.x2(), line.y2()));
    drawn.paths = content.paths;
    return drawn;
}

QSet<qint64> repeatedMarks(const PdfPages& pdf)
{
    const int n = pdf.count();
    if (n < 4) return {};
    QSet<int> sampled{1};
    // Spreads the sample evenly from first page to last: 100 pages give 1, 15, 29, 43, 57, 71, 85
    // and 100; 4 pages give all four.
    for (int k = 1; k <= 7; ++k) sampled.insert(k * (n - 1) / 7 + 1);
    QHash<qint64, int> held;
    for (int page : sampled) {
        const Drawn drawn = pdf.tally(page);
        // A set, so a mark drawn several times on one page counts once for that page.
        QSet<qint64> marks;
        for (const QList<qint64>* list : {&drawn.pictures, &drawn.small, &drawn.slanted})
            for (qint64 mark : *list) marks.insert(mark);
        for (qint64 mark : marks) ++held[mark];
    }
    QSet<qint64> out;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > 2) out.insert(it.key());
    return out;
}

} // namespace corbelia::CoworkerFiles
