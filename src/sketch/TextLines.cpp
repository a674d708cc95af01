/*
 * Numbers a page's words by text line and turns a highlighter stroke into rectangles over whole
 * words. snap relies on the numbers groupLines gives: it gathers the words under the stroke line
 * by line, weighs the stroke's extent against the tallest of those lines, and treats it as a
 * swipe, a loop or a sweep, or gives none. Its rectangles all come from snapped, which widens
 * their ends to whole words. displayToPage stands apart and maps points of the shown page to the
 * unturned one.
 */
#include "sketch/TextLines.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace corbelia::TextLines {

namespace {

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The word at (x, the band's middle) that overlaps the band.
std::optional<QRectF> wordAt(const QList<Word>& words, double x, const QRectF& band)
{
    const QPointF at(x, band.center().y());
    for (const Word& word : words) {
        // Blank words are passed over, so an end that falls on a space stays where it is.
        if (!word.box.contains(at) || word.box.width() <= 0.5 || blank(word.text)) continue;
        if (word.box.top() < band.bottom() && band.top() < word.box.bottom()) return word.box;
    }
    return std::nullopt;
}

// The span a..b on line `row`, widened to the whole words at its ends.
std::optional<QRectF> snapped(const QList<Word>& words, double a, double b, const QRectF& row)
{
    if (b - a <= 0.5) return std::nullopt;
    // Looks half a unit inside each end, so an end just on a word's edge doesn't pull in its
    // neighbour. A span 12 to 48 over words at 10 to 30 and 40 to 60 becomes 10 to 60.
    if (const std::optional<QRectF> word = wordAt(words, a + 0.5, row)) a = std::min(a, word->left());
    if (const std::optional<QRectF> word = wordAt(words, b - 0.5, row)) b = std::max(b, word->right());
    const double height = 1.1 * row.height();
    return QRectF(a, row.center().y() - height / 2, b - a, height);
}

} // namespace

void groupLines(QList<Word>& words)
{
    int line = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        Word& word = words[i];
        if (i > 0 && words[i - 1].lineGoesOn) {
            if (!*words[i - 1].lineGoesOn) ++line;
        } else if (i > 0) {
            const QRectF& before = words[i - 1].box;
            const QRectF& box = word.box;
            // Negative when the rows lie apart, which fails the test below.
            const double shared = std::min(before.bottom(), box.bottom()) - std::max(before.top(), box.top());
            const bool sameRow = shared >= 0.5 * std::min(before.height(), box.height());
            const double gap = box.left() - before.right();
            // With heights 10 and 12 a gap of 12 still follows, while 13 starts a new line.
            // Overlapping boxes give a negative gap and pass.
            const bool follows = box.left() >= before.left() && gap <= std::max(before.height(), box.height());
            if (!sameRow || !follows) ++line;
        }
        word.line = line;
    }
}

std::optional<QRectF> insideLoop(const QList<Word>& words, const QRectF& line, const QList<QPointF>& points)
{
    const double y = line.center().y();
    std::optional<double> first, last;
    for (double x = line.left(); x <= line.right(); x += 1.5) {
        bool inside = false;
        // Starting j at the last point closes the loop, even where the stroke's ends don't meet.
        for (qsizetype i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const QPointF& pi = points[i];
            const QPointF& pj = points[j];
            // An edge counts only if its ends lie on different sides of y, so a level edge never
            // reaches the division.
            if ((y < pi.y()) != (y < pj.y()) && x < pi.x() + (y - pi.y()) * (pj.x() - pi.x()) / (pj.y() - pi.y()))
                inside = !inside;
        }
        if (!inside) continue;
        if (!first) first = x;
        // Keeps the outermost hits, so a gap inside a dented loop is covered as well.
        last = x;
    }
    if (!first) return std::nullopt;
    return snapped(words, std::max(line.left(), *first), std::min(line.right(), *last + 1.5), line);
}

std::optional<QList<QRectF>> snap(const QList<Word>& words, const QList<QPointF>& points, double size)
{
    if (points.size() < 2) return std::nullopt;
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
    }
    const double W = maxX - minX, S = maxY - minY, half = std::max(size / 2, 0.5);
    const QRectF band(minX, minY - half, W, S + 2 * half);
    if (band.width() <= 1) return std::nullopt;

    // The selected part of each line the band touches, and each line whole.
    QList<int> order;
    QHash<int, QRectF> selected, whole;
    QHash<int, QString> text;
    for (const Word& word : words) {
        // Done before the band test, so that a sweep can cover words of the line the stroke never
        // touched.
        whole[word.line] = whole.value(word.line).isNull() ? word.box : whole[word.line].united(word.box);
        if (!word.box.intersects(band)) continue;
        if (!selected.contains(word.line)) order.append(word.line);
        selected[word.line] = selected.value(word.line).isNull() ? word.box : selected[word.line].united(word.box);
        text[word.line] += word.text;
    }
    QList<int> lines;
    double H = 0;
    for (int line : std::as_const(order)) {
        const QRectF& r = selected[line];
        const double overlap = std::min(r.bottom(), band.bottom()) - std::max(r.top(), band.top());
        if (blank(text[line]) || r.height() <= 0.5 || r.width() <= 0.5 || overlap < 0.4 * r.height()) continue;
        lines.append(line);
        H = std::max(H, r.height());
    }
    if (lines.isEmpty()) return std::nullopt;

    QList<QRectF> out;
    auto clipped = [&](const QRectF& r) {
        if (const std::optional<QRectF> snappedLine = snapped(words, std::max(r.left(), minX), std::min(r.right(), maxX), r))
            out.append(*snappedLine);
    };
    // With H 12 and W 100, an S of 10 is a swipe, as 10 < 18 and 20 < 100. An S of 40 goes on to
    // the loop and sweep tests, as 30 < 100 and 40 >= 12.
    if (S < 1.5 * H && std::max(2 * S, H) < W) {
        for (int line : std::as_const(lines)) clipped(selected[line]);
    } else if (2.5 * H < W && S >= H) {
        const double ends = std::hypot(points.constLast().x() - points[0].x(), points.constLast().y() - points[0].y());
        // For W 100, S 40 and H 12 the limit is the larger of about 19.4 and 24, so ends less than
        // 24 apart make a loop.
        if (points.size() >= 8 && ends < std::max(0.18 * std::hypot(W, S), 2 * H)) {
            for (int line : std::as_const(lines))
                if (const std::optional<QRectF> part = insideLoop(words, selected[line], points)) out.append(*part);
        } else {
            double widest = 0;
            for (int line : std::as_const(lines)) widest = std::max(widest, whole[line].width());
            // With a widest line of 400, a stroke at least 220 wide takes whole lines; a narrower
            // one takes just the words in its own span.
            if (widest > 0 && W >= 0.55 * widest) {
                for (int line : std::as_const(lines))
                    if (const std::optional<QRectF> r = snapped(words, whole[line].left(), whole[line].right(), whole[line]))
                        out.append(*r);
            } else {
                for (int line : std::as_const(lines)) clipped(selected[line]);
            }
        }
    } else {
        return std::nullopt;
    }
    if (out.isEmpty()) return std::nullopt;
    std::stable_sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    return out;
}

QTransform displayToPage(const QSizeF& shown, int quarterTurns)
{
    // The crop box's own width and height, unturned.
    const int q = (quarterTurns % 4 + 4) % 4;
    // The sides swap back on odd turns, and q is 0 to 3 even for negative turns: -1 gives 3.
    const double w = q % 2 ? shown.height() : shown.width(), h = q % 2 ? shown.width() : shown.height();
    switch (q) {
    case 1:
        // A 600 by 800 page turned once is shown as 800 by 600: the shown corner (0, 0) maps to
        // (0, 800), the unturned page's bottom left.
        return QTransform(0, -1, 1, 0, 0, h);
    case 2:
        return QTransform(-1, 0, 0, -1, w, h);
    case 3:
        return QTransform(0, 1, -1, 0, w, 0);
    default:
        return {};
    }
}

} // namespace corbelia::TextLines
