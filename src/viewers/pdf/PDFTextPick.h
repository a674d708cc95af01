#pragma once

#include "viewers/pdf/PDFDocument.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace Poppler {
class Page;
}

namespace corbelia {

// Picking text on a PDF page with the pointer: the page's words in reading
// order, and the run of them between where a drag started and where it is
// now. Picking is pure, so it is tested on made-up words. Any thread for
// the picking; the words are read where the page's document lives.
namespace PDFTextPick {

struct Word {
    QRectF box; // points, top-left origin
    QString text;
    bool spaceAfter = false;
    // The next word in the list goes on with this one's line, in poppler's
    // layout of the page: it keeps the columns of a page apart, and a
    // justified line's wider spaces within the line.
    bool lineGoesOn = false;
};

// What listing a page's words may take at a press; past it the page has
// none.
constexpr std::chrono::milliseconds pickBudget{2000};

std::vector<Word> words(Poppler::Page& page);

// Each page's words, listed once per read of a document: later presses and
// highlighter sweeps on the page pick from that list, and a page that ran
// past the budget stays without words instead of holding the window again
// at every press. A new read of the file lists afresh; each listing is
// marked on the file (see ReaderTrials). Main thread, where the document's
// pages are read.
class PageWords {
public:
    // Never null; empty without a document or a page.
    std::shared_ptr<const std::vector<Word>> of(const std::shared_ptr<PDFDocument>& document, int page);

private:
    // Pages of a long document read one after another are not all kept.
    static constexpr size_t kept = 32;
    std::weak_ptr<PDFDocument> m_read;
    std::map<int, std::shared_ptr<const std::vector<Word>>> m_pages;
    std::deque<int> m_order; // first listed first
};

// The index of the word under the point, else the nearest one; none on a
// page without words.
std::optional<size_t> nearest(const std::vector<Word>& words, const QPointF& point);

// The words from the one nearest `from` to the one nearest `to`, in reading
// order whichever way the drag went: their boxes, and their text with the
// spaces and line ends between them. Nothing when the drag has not left the
// spot it started from and no word lies under it.
PDFSelection between(int page, const std::vector<Word>& words, const QPointF& from, const QPointF& to);

// The text of the words from `from` to `to` (both in): lines apart, words
// by their spaces.
QString joined(const std::vector<Word>& words, size_t from, size_t to);

} // namespace PDFTextPick

} // namespace corbelia
