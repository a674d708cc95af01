#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <optional>

namespace corbelia {

// Snapping a highlighter stroke to the text lines it covers. Pure functions
// over the page's words in display space (points, y down); any thread.
namespace TextLines {

struct Word {
    QRectF box;
    QString text;
    int line = 0; // words of one text line share it
    // Whether the next word goes on with this one's line, where the page's
    // own layout says; none where it does not.
    std::optional<bool> lineGoesOn = std::nullopt;
};

// Numbers the page's words (in the order the page reads) by text line. Where
// the word before says whether its line goes on, that decides. Otherwise a
// word goes on with the line of the word before it when the two share a
// row and it follows close to the right: a word that starts a row again to
// the left, lies on another row, or sits past a gap wider than the line is
// high, as between the columns of a page set in two, starts a new line.
void groupLines(QList<Word>& words);

// One tidy rectangle per line under the stroke, top first, each starting and
// ending on whole words and 1.1 times the line's height; none when the
// stroke is no swipe along a line, loop around text or sweep over lines, or
// covers no text (the stroke then stays as drawn).
std::optional<QList<QRectF>> snap(const QList<Word>& words, const QList<QPointF>& points, double size);

// From a page as it is shown (turned `quarterTurns` clockwise, `shown` its
// size so turned, y down) to the page's own space, where drawings are kept:
// the crop box unturned, from its top-left corner, y down. Invert it for
// the way back.
QTransform displayToPage(const QSizeF& shown, int quarterTurns);

// The part of a line that the stroke's loop encloses (even-odd rule).
std::optional<QRectF> insideLoop(const QList<Word>& words, const QRectF& line, const QList<QPointF>& points);

} // namespace TextLines

} // namespace corbelia
