/*
 * Turns the measured heights of cells into row heights, then adds those up into row tops. Slots
 * must be set and start inside the run, because their rows index the heights directly.
 */
#include "viewers/documents/TableGridLayout.h"

#include <algorithm>

namespace corbelia::TableGridLayout {

std::vector<double> rowHeights(qint64 first, qint64 rows, const std::vector<Sized>& cells)
{
    std::vector<double> heights(size_t(std::max<qint64>(rows, 0)), 0);
    for (const Sized& cell : cells)
        if (cell.slot->rowSpan == 1) {
            double& row = heights[size_t(cell.slot->row - first)];
            row = std::max(row, cell.height);
        }
    // Spanning cells after every single one, in order: an earlier span may
    // already have made room for a later one.
    for (const Sized& cell : cells) {
        if (cell.slot->rowSpan < 2) continue;
        const qint64 from = cell.slot->row - first;
        const qint64 last = std::min(rows, from + cell.slot->rowSpan) - 1;
        double sum = 0;
        for (qint64 r = from; r <= last; ++r) sum += heights[size_t(r)];
        // Only the shortfall is added, and only to the last row: rows of 20 and 30 under a
        // spanning cell of 70 become 20 and 50.
        if (cell.height > sum) heights[size_t(last)] += cell.height - sum;
    }
    return heights;
}

std::vector<double> tops(qint64 first, qint64 rows, const std::vector<Sized>& cells)
{
    const std::vector<double> heights = rowHeights(first, rows, cells);
    // Heights 20 and 50 give tops 0, 20 and 70.
    std::vector<double> top(heights.size() + 1, 0);
    for (size_t r = 0; r < heights.size(); ++r) top[r + 1] = top[r] + heights[r];
    return top;
}

} // namespace corbelia::TableGridLayout
