#include "viewers/DocBlockView.h"

#include "viewers/DocFlow.h"
#include "viewers/TablePlan.h"

#include <algorithm>

namespace corbelia {

namespace {

const QColor panel(244, 244, 247);
const QColor outline(221, 221, 221);

QColor black(double opacity)
{
    QColor c(0, 0, 0);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

// A table is a grey panel holding the header rows on the panel itself and
// the body rows as one white card, every cell laid out to its column's
// width from the table plan and every row as tall as its tallest cell.
void DocBlockView::layTable(const DocBlock& block)
{
    const double s = m_context.s;
    const bool boxed = !m_context.style.markdown;
    if (block.rows.empty()) {
        m_height = 12 * s;
        m_fills.push_back({QRectF(0, 0, 12 * s, 12 * s), panel, 20 * s, black(0.06), 1});
        return;
    }
    // Cells are measured in the fonts they are drawn in, so that text set
    // at the zoom's size never wraps where it measured as fitting.
    TablePlan plan(block.rows, boxed, m_context.width - 12, std::nullopt, {}, [s](const TablePlan::Slot& slot) {
        const DocStyle& style = slot.head ? DocStyle::tableHead() : DocStyle::tableCell();
        DocStyle drawn = style;
        drawn.size *= s;
        const TablePlan::Measured unit = TablePlan::measureBlocks(slot.cell.blocks, style);
        const TablePlan::Measured zoomed = TablePlan::measureBlocks(slot.cell.blocks, drawn);
        return std::optional(TablePlan::Measured{std::max(unit.min, zoomed.min / s), std::max(unit.max, zoomed.max / s)});
    });
    const std::vector<double>& widths = plan.widths();
    std::vector<double> left(widths.size() + 1, 0);
    for (size_t i = 0; i < widths.size(); ++i)
        left[i + 1] = left[i] + widths[i];
    const double natural = left.back();
    const qint64 rowCount = plan.rowCount();
    const qint64 headCount = plan.headCount();

    struct Laid {
        const TablePlan::Slot* slot;
        DocBlockView view;
        double padTop, padBottom, height;
    };
    std::vector<Laid> cells;
    std::vector<double> heights(size_t(rowCount), 0);
    for (const TablePlan::Slot& slot : plan.slots()) {
        const bool head = slot.row < headCount;
        const qint64 lastOfGrid = head ? headCount - 1 : rowCount - 1;
        const bool bottom = !head && slot.row + slot.rowSpan - 1 < lastOfGrid;
        Context inner = m_context;
        inner.style = head ? DocStyle::tableHead() : DocStyle::tableCell();
        // The plan pads header cells by 24 whether boxed or not; a point of
        // slack covers rounding in the text's own layout.
        inner.width = plan.width(slot) - (boxed && !head ? 26 : 24) + 1;
        inner.afterSection = false;
        DocBlockView view;
        view.m_context = inner;
        view.m_width = inner.width * s;
        double y = 0;
        for (const DocFlow::Row& row : DocFlow::rows(slot.cell.blocks)) {
            y += row.gap * s;
            const DocBlockView part(row.block, inner);
            view.adopt(part, {0, y});
            y += part.height();
        }
        view.m_height = y;
        const double top = head ? 4 * s : (boxed ? 11 : 10) * s;
        const double under = head ? 8 * s : (bottom ? 11 : 10) * s;
        cells.push_back({&slot, std::move(view), top, under, top + y + under});
        if (slot.rowSpan == 1)
            heights[size_t(slot.row)] = std::max(heights[size_t(slot.row)], top + y + under);
    }
    // Cells that span rows grow the last of their rows when they need more.
    for (const Laid& cell : cells) {
        if (cell.slot->rowSpan == 1)
            continue;
        const qint64 first = cell.slot->row;
        const qint64 last = std::min(rowCount, first + cell.slot->rowSpan) - 1;
        double sum = 0;
        for (qint64 r = first; r <= last; ++r)
            sum += heights[size_t(r)];
        if (cell.height > sum)
            heights[size_t(last)] += cell.height - sum;
    }
    std::vector<double> top(size_t(rowCount) + 1, 0);
    for (qint64 r = 0; r < rowCount; ++r)
        top[size_t(r) + 1] = top[size_t(r)] + heights[size_t(r)];

    const double pad = 6 * s;
    const QPointF origin(pad, pad);
    m_height = top.back() + 2 * pad;
    m_fills.push_back({QRectF(-1, -1, natural * s + 2 * pad + 2, m_height + 2), Qt::transparent, 20 * s + 1,
                       black(0.06), 1});
    m_fills.push_back({QRectF(0, 0, natural * s + 2 * pad, m_height), panel, 20 * s});
    if (headCount < rowCount) {
        const QRectF body(origin.x(), origin.y() + top[size_t(headCount)], natural * s,
                          top.back() - top[size_t(headCount)]);
        m_fills.push_back({body, Qt::white, 14 * s});
        if (boxed)
            m_overlays.push_back({body.adjusted(s / 2, s / 2, -s / 2, -s / 2), Qt::transparent, 14 * s, outline, s});
    }
    for (const Laid& cell : cells) {
        const TablePlan::Slot& slot = *cell.slot;
        const qint64 lastRow = std::min(rowCount, slot.row + slot.rowSpan) - 1;
        const QRectF box(origin.x() + left[size_t(slot.column)] * s, origin.y() + top[size_t(slot.row)],
                         plan.width(slot) * s, top[size_t(lastRow) + 1] - top[size_t(slot.row)]);
        const bool head = slot.row < headCount;
        if (!head) {
            if (boxed && slot.column > 0)
                m_overlays.push_back({QRectF(box.left() - s / 2, box.top(), s, box.height()), outline});
            if (lastRow < rowCount - 1)
                m_overlays.push_back({QRectF(box.left(), box.bottom() - s / 2, box.width(), s), black(0.07)});
        }
        adopt(cell.view, {box.left() + (boxed ? 13 : 12) * s, box.top() + cell.padTop});
    }
}

} // namespace corbelia
