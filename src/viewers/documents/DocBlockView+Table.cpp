/*
 * Lays out two kinds of table, one for tables in document text and one for page tables. Both take
 * column widths from a table plan, lay each cell out as a view of its own, derive row positions
 * from the cell heights, and only then place the cells and dividing lines. Cell heights depend on
 * the widths, and boxes on the row positions, so these steps cannot change places. Widths from the
 * plan are unscaled points and are multiplied by s when placed; cell heights are already scaled.
 */
#include "viewers/documents/DocBlockView.h"

#include "viewers/documents/DocFlow.h"
#include "viewers/documents/PageTableView.h"
#include "viewers/documents/TableGridLayout.h"
#include "viewers/documents/TableMeasures.h"
#include "viewers/documents/TablePlan.h"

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

using Sized = TableGridLayout::Sized;

} // namespace

// Tells the plan how much of a column's width its cells lose: 12 points on each side, plus one for
// each divider or edge the text has to clear. In a body of three columns, a cell in column 1 gives
// up 25 points and one in column 2, which reaches the table's edge, 26. A span counts to its last
// column.
double pageCellPad(const TablePlan::Slot& slot, qint64 columns)
{
    if (slot.head)
        return slot.column == 0 ? 24 : 25;
    return slot.column + slot.colSpan < columns ? 25 : 26;
}

// Stacks the blocks of a cell from top to bottom and copies each finished view into one, so a cell
// is a single view with one height. Gaps are scaled here, while part.height() already is.
DocBlockView DocBlockView::cellView(const std::vector<DocBlock>& blocks, const Context& inner)
{
    DocBlockView view;
    view.m_context = inner;
    view.m_width = inner.width * inner.s;
    double y = 0;
    for (const DocFlow::Row& row : DocFlow::rows(blocks)) {
        y += row.gap * inner.s;
        const DocBlockView part(row.block, inner);
        view.adopt(part, {0, y});
        y += part.height();
    }
    view.m_height = y;
    return view;
}

// A table is a grey panel holding two grids: the header rows on the panel
// itself and the body rows as one white card, every cell laid out to its
// column's width from the table plan and every row as tall as its tallest
// cell. A cell reaching from the header into the body ends with the header.
void DocBlockView::layTable(const DocBlock& block)
{
    const double s = m_context.s;
    const bool markdown = m_context.style.markdown;
    if (block.rows.empty()) {
        m_height = 12 * s;
        // With no rows, just the panel's padding is left: 6 points on each side make a square of
        // 12.
        m_fills.push_back({QRectF(0, 0, 12 * s, 12 * s), panel, 20 * s, black(0.06), 1});
        return;
    }
    // Nested tables measure for their own layout; the row's own table keeps
    // what it measured across layouts.
    TableMeasures ownMeasures;
    TableMeasures& measures = m_context.measures ? *m_context.measures : ownMeasures;
    measures.reset(block.rows);
    TablePlan plan(block.rows, !markdown, m_context.width - 12, std::nullopt, {},
                   [&measures, s](const TablePlan::Slot& slot) {
                       return std::optional(
                           measures.measure(slot, slot.head ? DocStyle::tableHead() : DocStyle::tableCell(), s));
                   });
    const std::vector<double>& widths = plan.widths();
    // left[i] is where column i starts and the last entry is the full width: widths of 100 and 80
    // give 0, 100 and 180.
    std::vector<double> left(widths.size() + 1, 0);
    for (size_t i = 0; i < widths.size(); ++i)
        left[i + 1] = left[i] + widths[i];
    const double natural = left.back();
    const qint64 rowCount = plan.rowCount();
    const qint64 headCount = std::min(plan.headCount(), rowCount);

    // Each laid cell points at its slot in the plan, which therefore has to live until the cells
    // are placed.
    struct Laid {
        const TablePlan::Slot* slot;
        DocBlockView view;
        double padTop;
    };
    struct Grid {
        qint64 first, rows;
        bool head;
        std::vector<Laid> cells;
        std::vector<Sized> sized;
        std::vector<double> tops;
    };
    Grid grids[2] = {{0, headCount, true, {}, {}, {}}, {headCount, rowCount - headCount, false, {}, {}, {}}};
    for (const TablePlan::Slot& slot : plan.slots()) {
        Grid& grid = grids[slot.row < headCount ? 0 : 1];
        const bool head = grid.head;
        const bool boxed = !markdown && !head;
        const qint64 lastOfGrid = grid.first + grid.rows - 1;
        // A body cell that ends above the last row gets 11 points below instead of 10, as a line
        // is drawn under it. If the body is rows 1 to 3, a cell in row 2 spanning one row gets 11,
        // and one spanning two gets 10.
        const bool bottom = !head && slot.row + slot.rowSpan - 1 < lastOfGrid;
        Context inner = m_context;
        // A table inside a cell would otherwise reset the measurements this table is using.
        inner.measures = nullptr;
        inner.style = head ? DocStyle::tableHead() : DocStyle::tableCell();
        inner.style.markdown = markdown;
        // A point of slack covers rounding in the text's own layout.
        inner.width = plan.width(slot) - (boxed ? 26 : 24) + 1;
        inner.afterSection = false;
        DocBlockView view = cellView(slot.cell.blocks, inner);
        const double top = head ? 4 * s : (boxed ? 11 : 10) * s;
        const double under = head ? 8 * s : (bottom ? 11 : 10) * s;
        grid.sized.push_back({&slot, top + view.m_height + under});
        grid.cells.push_back({&slot, std::move(view), top});
    }
    for (Grid& grid : grids)
        grid.tops = TableGridLayout::tops(grid.first, grid.rows, grid.sized);

    const double pad = 6 * s;
    // tops holds one entry more than the grid has rows, the last being the grid's full height.
    const double headHeight = grids[0].tops.back();
    const double bodyTop = pad + headHeight;
    m_height = headHeight + grids[1].tops.back() + 2 * pad;
    // The rim is a stroke without a fill, set one pixel outside the panel and given a radius one
    // larger so that the two curves stay parallel.
    m_fills.push_back({QRectF(-1, -1, natural * s + 2 * pad + 2, m_height + 2), Qt::transparent, 20 * s + 1,
                       black(0.06), 1});
    m_fills.push_back({QRectF(0, 0, natural * s + 2 * pad, m_height), panel, 20 * s});
    m_drawnWidth = natural * s + 2 * pad + 1; // with the rim
    if (grids[1].rows > 0) {
        const QRectF body(pad, bodyTop, natural * s, grids[1].tops.back());
        m_fills.push_back({body, Qt::white, 14 * s});
        // The outline is moved in by half its width so that it stays inside the card, and it is an
        // overlay because paint() draws those after the cells' own backgrounds and text.
        if (!markdown)
            m_overlays.push_back({body.adjusted(s / 2, s / 2, -s / 2, -s / 2), Qt::transparent, 14 * s, outline, s});
    }
    for (const Grid& grid : grids) {
        const double gridTop = grid.head ? pad : bodyTop;
        const qint64 lastOfGrid = grid.first + grid.rows - 1;
        for (const Laid& cell : grid.cells) {
            const TablePlan::Slot& slot = *cell.slot;
            // A cell reaching past its grid is cut at the grid's last row, which keeps lastRow + 1
            // within tops.
            const qint64 lastRow = std::min(lastOfGrid, slot.row + slot.rowSpan - 1);
            const auto at = [&](qint64 row) { return grid.tops[size_t(row - grid.first)]; };
            const QRectF box(pad + left[size_t(slot.column)] * s, gridTop + at(slot.row), plan.width(slot) * s,
                             at(lastRow + 1) - at(slot.row));
            if (!grid.head) {
                if (!markdown && slot.column > 0)
                    m_overlays.push_back({QRectF(box.left() - s / 2, box.top(), s, box.height()), outline});
                if (lastRow < lastOfGrid)
                    m_overlays.push_back({QRectF(box.left(), box.bottom() - s / 2, box.width(), s), black(0.07)});
            }
            adopt(cell.view, {box.left() + (!markdown && !grid.head ? 13 : 12) * s, box.top() + cell.padTop});
        }
    }
}

DocBlockView DocBlockView::pageTable(const std::vector<DocRow>& rows, double width, double s)
{
    DocBlockView view;
    view.m_context.s = s;
    view.m_width = width * s;
    view.layPageTable(rows, width);
    return view;
}

// The header row sits on the grey panel; the other rows share one white
// box whose cells are divided by thin lines of their own.
void DocBlockView::layPageTable(const std::vector<DocRow>& rows, double width)
{
    const double s = m_context.s;
    const QPointF origin(5 * s, 6 * s);
    if (rows.empty()) {
        m_height = 11 * s;
        m_fills.push_back({QRectF(-1, -1, 10 * s + 2, m_height + 2), Qt::transparent, 20 * s + 1, black(0.06), 1});
        m_fills.push_back({QRectF(0, 0, 10 * s, m_height), panel, 20 * s});
        return;
    }
    const double available = std::max(1.0, width - 10);
    TableMeasures measures;
    TablePlan plan(rows, true, available, std::pair(DocStyle::pageHead(), DocStyle::pageCell()), pageCellPad,
                   [&measures, s](const TablePlan::Slot& slot) {
                       return std::optional(
                           measures.measure(slot, slot.head ? DocStyle::pageHead() : DocStyle::pageCell(), s));
                   });
    // The plan is asked to fill the space, since the panel and the white box are drawn at the
    // available width whatever the columns add up to.
    plan.stretch(available);
    const std::vector<double>& widths = plan.widths();
    const qint64 columns = qint64(widths.size());
    std::vector<double> left(widths.size() + 1, 0);
    for (size_t i = 0; i < widths.size(); ++i)
        left[i + 1] = left[i] + widths[i];
    const qint64 rowCount = plan.rowCount();
    // Just the first row can stand on the grey panel; later header rows lie in the white box.
    const qint64 headRows = rows.front().header ? 1 : 0;

    struct Laid {
        const TablePlan::Slot* slot;
        bool headGrid;
        DocBlockView view;
        double padTop, height;
    };
    std::vector<Laid> cells;
    for (const TablePlan::Slot& slot : plan.slots()) {
        const bool headGrid = slot.row < headRows;
        const qint64 end = slot.column + slot.colSpan;
        // lead and trail keep a point clear for the vertical line at a cell's left edge and for
        // the box's edge on the right; the 24 taken off below is the padding of 12 on both sides.
        const double lead = headGrid ? (slot.column != 0 ? 1 : 0) : 1;
        const double trail = !headGrid && end >= columns ? 1 : 0;
        const double top = headGrid ? 4 : (slot.row == headRows ? 10 : 9);
        Context inner = m_context;
        inner.style = headGrid ? DocStyle::pageHead() : DocStyle::pageCell();
        if (!headGrid && slot.head)
            inner.style.color = QColor(72, 72, 74); // a later header row reads as grey body text
        inner.width = plan.width(slot) - 24 - lead - trail;
        inner.afterSection = false;
        DocBlockView view = cellView(slot.cell.blocks, inner);
        const double height = (top + (headGrid ? 7 : 10)) * s + view.m_height;
        cells.push_back({&slot, headGrid, std::move(view), top * s, height});
    }
    std::vector<Sized> headCells, bodyCells;
    for (const Laid& cell : cells)
        (cell.headGrid ? headCells : bodyCells).push_back({cell.slot, cell.height});
    const std::vector<double> headTops = TableGridLayout::tops(0, headRows, headCells);
    const std::vector<double> bodyTops = TableGridLayout::tops(headRows, rowCount - headRows, bodyCells);
    const double bodyTop = headTops.back();
    const double tableWidth = available * s;
    m_height = origin.y() + bodyTop + bodyTops.back() + 5 * s;
    const double panelWidth = tableWidth + 10 * s;
    m_fills.push_back({QRectF(-1, -1, panelWidth + 2, m_height + 2), Qt::transparent, 20 * s + 1, black(0.06), 1});
    m_fills.push_back({QRectF(0, 0, panelWidth, m_height), panel, 20 * s});
    if (rowCount > headRows) {
        const QRectF body(origin.x(), origin.y() + bodyTop, tableWidth, bodyTops.back());
        m_fills.push_back({body, Qt::white, 15 * s});
        m_overlays.push_back({body.adjusted(s / 2, s / 2, -s / 2, -s / 2), Qt::transparent, 15 * s - s / 2, black(0.08), s});
    }
    for (const Laid& cell : cells) {
        const TablePlan::Slot& slot = *cell.slot;
        const std::vector<double>& tops = cell.headGrid ? headTops : bodyTops;
        const qint64 first = cell.headGrid ? 0 : headRows;
        const qint64 gridLast = cell.headGrid ? headRows - 1 : rowCount - 1;
        const qint64 lastRow = std::min(gridLast, slot.row + slot.rowSpan - 1);
        const double y = origin.y() + (cell.headGrid ? 0 : bodyTop);
        // Row tops are counted from the grid's first row: under one header row, a cell in row 3
        // spanning two rows lies between bodyTops[2] and bodyTops[4].
        const QRectF box(origin.x() + left[size_t(slot.column)] * s, y + tops[size_t(slot.row - first)],
                         plan.width(slot) * s, tops[size_t(lastRow - first) + 1] - tops[size_t(slot.row - first)]);
        const qint64 end = slot.column + slot.colSpan;
        if (slot.column != 0)
            m_overlays.push_back({QRectF(box.left(), box.top(), s, box.height()), black(0.07)});
        // The row line stops a point short of the box's outer edges, where the outline already
        // runs, so the two translucent strokes do not darken each other.
        if (!cell.headGrid && lastRow < gridLast)
            m_overlays.push_back({QRectF(box.left() + (slot.column == 0 ? s : 0), box.bottom() - s,
                                         box.width() - (slot.column == 0 ? s : 0) - (end >= columns ? s : 0), s),
                                  black(0.07)});
        const double lead = cell.headGrid ? (slot.column != 0 ? 1 : 0) : 1;
        adopt(cell.view, {box.left() + (12 + lead) * s, box.top() + cell.padTop});
    }
}

} // namespace corbelia
