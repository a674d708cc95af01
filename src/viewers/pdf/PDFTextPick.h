#pragma once

#include "viewers/pdf/PDFDocument.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <chrono>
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
};

// What listing a page's words may take at a press; past it the page has
// none.
constexpr std::chrono::milliseconds pickBudget{2000};

std::vector<Word> words(Poppler::Page& page);

// The index of the word under the point, else the nearest one; none on a
// page without words.
std::optional<size_t> nearest(const std::vector<Word>& words, const QPointF& point);

// The words from the one nearest `from` to the one nearest `to`, in reading
// order whichever way the drag went: their boxes, and their text with the
// spaces and line ends between them. Nothing when the drag has not left the
// spot it started from and no word lies under it.
PDFSelection between(int page, const std::vector<Word>& words, const QPointF& from, const QPointF& to);

} // namespace PDFTextPick

} // namespace corbelia
