/*
 * Picks how many rows an open fan gets by trying each useful count, then places every card from
 * the winning scale. The trial measures unscaled cards against the free width and height, and the
 * second pass repeats the same dealing with the final scale. That scale has a floor, so a row can
 * still be too wide, and its cards then overlap instead of shrinking further. It keeps no state,
 * so equal input gives an equal layout.
 */
#include "canvas/cards/FanSpread.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double sideRoom = 176;
constexpr double leastRoom = 176;
constexpr double gap = 35.2;
constexpr int mostRows = 5;
constexpr double largestScale = 1.54;
constexpr double oneRowBonus = 1.5;
constexpr double smallestScale = 0.66;
constexpr double topOffset = 66;
constexpr double leastTop = 136.4;
constexpr double arc = 3.3;
constexpr double tiltStep = 1.5;

int perRow(int n, int rows)
{
    // Rounds up so that no card is left over: 7 cards in 3 rows gives 3 a row, dealt as 3, 3 and
    // 1.
    return (n + rows - 1) / rows;
}

} // namespace

FanSpread::Layout FanSpread::slots(const QList<QSizeF>& sizes, const QSizeF& viewport)
{
    const double W = viewport.width(), H = viewport.height();
    Layout layout;
    const int n = static_cast<int>(sizes.size());
    if (n == 0) {
        layout.k = 1.1;
        layout.top = H / 2;
        return layout;
    }
    const double A = std::max(W - sideRoom, leastRoom);
    const double B = std::max(H - 70.4 - 66 - 96.8, leastRoom);

    auto rowsOf = [&](int c) {
        QList<QList<int>> rows;
        for (int start = 0; start < n; start += c) {
            QList<int> row;
            for (int i = start; i < std::min(start + c, n); ++i) row.append(i);
            rows.append(row);
        }
        return rows;
    };

    double bestScore = -1, bestScale = 0;
    int bestRows = 1;
    for (int r = 1; r <= std::min(n, mostRows); ++r) {
        const int c = perRow(n, r);
        // The same count per row means the same dealing, already scored. Six cards asked for 4
        // rows still go two a row in 3 rows, so the skip also keeps the r - 1 gaps below true to
        // the real row count.
        if (r >= 2 && perRow(n, r - 1) == c) continue;
        double widest = 0, tallest = 0;
        for (const QList<int>& row : rowsOf(c)) {
            double width = 0, height = 0;
            for (int i : row) {
                width += sizes[i].width();
                height = std::max(height, sizes[i].height());
            }
            widest = std::max(widest, width);
            tallest += height;
        }
        const double kW = (A - (c - 1) * gap) / std::max(widest, 1.0);
        const double D = B - (r - 1) * gap;
        const double kH = tallest >= 1 ? D / tallest : D;
        const double scale = std::min({kW, kH, largestScale});
        const double score = r == 1 ? scale * oneRowBonus : scale;
        // Strictly greater, so a tie keeps the smaller number of rows.
        if (score > bestScore) {
            bestScore = score;
            bestRows = r;
            bestScale = scale;
        }
    }

    const int C = perRow(n, bestRows);
    const double k = std::max(bestScale, smallestScale);
    const QList<QList<int>> rows = rowsOf(C);
    QList<double> heights;
    double T = 0;
    for (const QList<int>& row : rows) {
        double height = 0;
        for (int i : row) height = std::max(height, sizes[i].height());
        heights.append(k * height);
        T += k * height;
    }
    T += (rows.size() - 1) * gap;
    // The floor keeps pillY, 48.4 above this, at 88 or lower down the view.
    const double top = std::max((H - T + topOffset) / 2, leastTop);

    layout.slots.resize(n);
    double y = top;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<int>& row = rows[r];
        const int m = static_cast<int>(row.size());
        double S = (m - 1) * gap;
        for (int i : row) S += k * sizes[i].width();
        double span = S, overlap = 0;
        if (S > A) {
            span = A;
            // The excess is shared among the m - 1 steps, so the last card ends at the span's
            // edge: 90 too wide with 4 cards takes 30 off each step.
            if (m >= 2) overlap = (S - A) / (m - 1);
        }
        double x = W / 2 - span / 2;
        const double middle = (m - 1) / 2.0;
        for (int j = 0; j < m; ++j) {
            const double w = k * sizes[row[j]].width();
            const double d = j - middle;
            // With five cards d runs from -2 to 2, so the end cards drop 13.2 and tilt 3 degrees;
            // the clamp first bites at eight cards, where 5.25 becomes 5.
            layout.slots[row[j]] = Slot{x + w / 2, y + heights[r] / 2 + arc * d * d,
                                        std::clamp(tiltStep * d, -5.0, 5.0)};
            x += w + gap - overlap;
        }
        y += heights[r] + gap;
    }
    layout.k = k;
    layout.top = top;
    layout.rows = static_cast<int>(rows.size());
    return layout;
}

} // namespace corbelia
