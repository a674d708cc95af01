/*
 * Changes the shape of a table that is stored as rows of spanning cells. Plans lay those cells out
 * on a rectangular grid, and the row and column edits read that grid to decide which cells to
 * stretch, shrink, carry over, add or drop. An edit takes its plan before it touches m_rows, so
 * the plan describes the table as it stood at the start. Span changes go through setCellAttr,
 * cached row output is dropped with forgetWritten, and a finished edit ends in didChangeStructure,
 * which refreshes the grid and reports the change.
 */
#include "pages/document/PageTable.h"

#include <algorithm>
#include <set>

namespace corbelia {

namespace {

const QString rowspanKey = QStringLiteral("rowspan");
const QString colspanKey = QStringLiteral("colspan");
const QString headerType = QStringLiteral("tableHeader");
const QString cellType = QStringLiteral("tableCell");

using Key = std::pair<int, int>; // (row, index)

// The first grid column each own cell of a table row starts at.
std::vector<int> startColumns(const PageTable::Plan& plan, const PageTable::Rows& rows, int row)
{
    // -1 stays for a cell that holds no position in the plan; deleteRow skips such entries when it
    // counts.
    std::vector<int> starts(rows[static_cast<size_t>(row)].size(), -1);
    for (int c = 0; c < plan.columns; ++c) {
        const PageTable::PlanEntry& e = plan.grid[static_cast<size_t>(row)][static_cast<size_t>(c)];
        // A cell two columns wide passes here twice, and the second time its start is already set.
        // A cell reaching down from an earlier row has another e.row and is not one of this row's
        // own.
        if (!e.free && e.row == row && starts[static_cast<size_t>(e.index)] < 0) starts[static_cast<size_t>(e.index)] = c;
    }
    return starts;
}

} // namespace

// Places cells from left to right, stepping over positions that a cell from an earlier row already
// covers. With row 0 holding A (rowspan 2) and B, and row 1 holding C, A takes column 0 of both
// rows, so C starts at column 1 and the plan is 2 by 2.
PageTable::Plan PageTable::plan(const Rows& rows)
{
    Plan out;
    const int n = static_cast<int>(rows.size());
    out.rows = n;
    out.grid.assign(static_cast<size_t>(n), {});
    for (int r = 0; r < n; ++r) {
        int cursor = 0;
        const std::vector<Cell>& cells = rows[static_cast<size_t>(r)];
        for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
            std::vector<PlanEntry>& line = out.grid[static_cast<size_t>(r)];
            int start = cursor;
            while (start < static_cast<int>(line.size()) && !line[static_cast<size_t>(start)].free) ++start;
            // A rowspan is cut to the rows that remain: in a table of 3 rows, a rowspan of 5 on
            // row 1 covers 2 rows. The stored attribute is left as it is.
            const int height = std::max(std::min(cells[static_cast<size_t>(i)].span(rowspanKey), n - r), 1);
            const int width = cells[static_cast<size_t>(i)].span(colspanKey);
            for (int rr = r; rr < r + height; ++rr) {
                std::vector<PlanEntry>& covered = out.grid[static_cast<size_t>(rr)];
                // Positions added by the resize are default entries and therefore free until a
                // cell covers them.
                if (static_cast<int>(covered.size()) < start + width) covered.resize(static_cast<size_t>(start + width));
                for (int c = start; c < start + width; ++c) covered[static_cast<size_t>(c)] = PlanEntry{r, i, false};
            }
            cursor = start + width;
        }
        out.columns = std::max(out.columns, static_cast<int>(out.grid[static_cast<size_t>(r)].size()));
    }
    // Short rows are padded with free entries, so any row and column within the plan's bounds can
    // be indexed directly.
    for (std::vector<PlanEntry>& line : out.grid) line.resize(static_cast<size_t>(out.columns));
    return out;
}

PageTable::PlanEntry PageTable::planEntry(const Plan& plan, int row, int column)
{
    // Outside the plan the answer is a free entry. The insert methods rely on this when they ask
    // for the row or column before the first or after the last.
    if (row < 0 || row >= plan.rows || column < 0 || column >= plan.columns) return {};
    return plan.grid[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

// Looks at the cells that cover the row, including those reaching down from above. Free positions
// don't count against it. The plan has to match the present m_rows, because its entries are used
// as indexes there.
bool PageTable::rowIsHeader(const Plan& plan, int row) const
{
    if (row < 0 || row >= plan.rows) return false;
    for (const PlanEntry& e : plan.grid[static_cast<size_t>(row)])
        if (!e.free && m_rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.index)].type != headerType) return false;
    return true;
}

bool PageTable::columnIsHeader(const Plan& plan, int column) const
{
    if (column < 0 || column >= plan.columns) return false;
    for (int r = 0; r < plan.rows; ++r) {
        const PlanEntry& e = plan.grid[static_cast<size_t>(r)][static_cast<size_t>(column)];
        if (!e.free && m_rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.index)].type != headerType) return false;
    }
    return true;
}

// Changes one cell's attribute and the cached output, but doesn't announce it; the calling edit
// does that with didChangeStructure. An index out of range throws through at().
void PageTable::setCellAttr(int row, int index, const QString& key, int value)
{
    Cell& cell = m_rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(index));
    if (!cell.attrs) cell.attrs = Cell::blank(cell.type).attrs;
    cell.attrs->insert(key, value);
    forgetWritten();
}

// Adds a row so that it ends up at index r; a negative r counts as 0 and one past the end appends.
void PageTable::insertRow(int r)
{
    const Plan p = plan();
    const int n = p.rows;
    r = std::max(r, 0);
    const int reference = r > 0 ? r - 1 : 0;
    const bool header = rowIsHeader(p, reference);
    // New cells copy their type from the row above, except below a header, where they copy from
    // the row now at r. Inserting at 1 under a header row thus gives the types of the old row 1,
    // not a second header.
    const int templ = (header || r == 0) ? r : r - 1;
    // With a header as reference and no body row to copy from, at the top or past the end, the new
    // cells are ordinary ones.
    const bool edge = header && (r == 0 || r >= n);
    std::vector<Cell> row;
    std::set<Key> raised;
    for (int c = 0; c < p.columns;) {
        const PlanEntry above = planEntry(p, r - 1, c);
        const PlanEntry here = planEntry(p, r, c);
        // The same cell above and below the insertion line means that it spans the line. It grows
        // by one row and the new row gets no cell there: a rowspan of 2 from row 0 becomes 3 on
        // insertRow(1).
        if (r > 0 && r < n && !above.free && above == here) {
            const Cell& cell = m_rows[static_cast<size_t>(here.row)][static_cast<size_t>(here.index)];
            const int width = cell.span(colspanKey);
            // The set keeps a cell from being raised twice in one insertion.
            if (raised.insert({here.row, here.index}).second)
                setCellAttr(here.row, here.index, rowspanKey, cell.span(rowspanKey) + 1);
            c += width;
            continue;
        }
        const PlanEntry model = planEntry(p, templ, c);
        const QString type = (model.free || edge)
            ? cellType
            : m_rows[static_cast<size_t>(model.row)][static_cast<size_t>(model.index)].type;
        // New cells are one column wide, so a model cell with colspan 2 yields two of them.
        row.push_back(Cell::blank(type));
        ++c;
    }
    m_rows.insert(m_rows.begin() + std::min<size_t>(static_cast<size_t>(r), m_rows.size()), std::move(row));
    forgetWritten();
    didChangeStructure();
}

void PageTable::insertColumn(int c)
{
    const Plan p = plan();
    c = std::max(c, 0);
    const int reference = c > 0 ? c - 1 : 0;
    const bool header = columnIsHeader(p, reference);
    const int templ = (header || c == 0) ? c : c - 1;
    const bool edge = header && (c == 0 || c >= p.columns);
    for (int r = 0; r < p.rows;) {
        const PlanEntry left = planEntry(p, r, c - 1);
        const PlanEntry here = planEntry(p, r, c);
        if (c > 0 && c < p.columns && !left.free && left == here) {
            const Cell& cell = m_rows[static_cast<size_t>(here.row)][static_cast<size_t>(here.index)];
            // The rows this cell still covers from r downwards are skipped, so it is widened once.
            // At least 1, or the loop would not advance.
            const int down = std::max(here.row + cell.span(rowspanKey) - r, 1);
            setCellAttr(here.row, here.index, colspanKey, cell.span(colspanKey) + 1);
            r += down;
            continue;
        }
        const PlanEntry model = planEntry(p, r, templ);
        const QString type = (model.free || edge)
            ? cellType
            : m_rows[static_cast<size_t>(model.row)][static_cast<size_t>(model.index)].type;
        // A cell's positions in a row are contiguous: count its runs.
        size_t leftOwn = 0;
        int last = -1;
        for (int k = 0; k < std::min(c, p.columns); ++k) {
            const PlanEntry& e = p.grid[static_cast<size_t>(r)][static_cast<size_t>(k)];
            // Cells from rows above take up grid columns but are not in this row's vector, so they
            // must not shift the insertion index. For own cells A (colspan 2) and B, inserting at
            // column 2 counts A once and lands between them.
            if (e.free || e.row != r || e.index == last) continue;
            last = e.index;
            ++leftOwn;
        }
        std::vector<Cell>& cells = m_rows[static_cast<size_t>(r)];
        const size_t at = std::min(leftOwn, cells.size());
        cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), Cell::blank(type));
        forgetWritten();
        ++r;
    }
    didChangeStructure();
}

// A cell that reaches in from above loses one row of span, and one that starts here and reaches
// further down moves to the next row. The last remaining row is not deleted.
void PageTable::deleteRow(int r)
{
    const Plan p = plan();
    if (p.rows <= 1 || r < 0 || r >= p.rows) return;
    struct Carried {
        int column;
        Cell cell;
    };
    std::vector<Carried> carried;
    for (int c = 0; c < p.columns;) {
        const PlanEntry& e = p.grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
        if (e.free) {
            ++c;
            continue;
        }
        Cell& cell = m_rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.index)];
        const int h = cell.span(rowspanKey);
        const int width = cell.span(colspanKey);
        if (e.row < r) {
            setCellAttr(e.row, e.index, rowspanKey, h - 1);
        } else if (h > 1) {
            // The copy keeps the cell's id and content; the original goes with the erased row.
            Cell copy = cell;
            if (!copy.attrs) copy.attrs = Cell::blank(copy.type).attrs;
            copy.attrs->insert(rowspanKey, h - 1);
            carried.push_back({c, std::move(copy)});
        }
        c += width;
    }
    // The next row's own cells, by the column each started at before.
    std::vector<int> nextStarts;
    // Read before the erase, while row numbers in m_rows still agree with the plan.
    if (r + 1 < p.rows) nextStarts = startColumns(p, m_rows, r + 1);
    m_rows.erase(m_rows.begin() + r);
    forgetWritten();
    if (!carried.empty() && r < static_cast<int>(m_rows.size())) {
        // Every cell of the row, own and carried, stands in order of the
        // column it stood at, so each keeps its column.
        std::vector<Cell>& next = m_rows[static_cast<size_t>(r)];
        int placed = 0;
        for (Carried& keep : carried) {
            int own = 0;
            for (const int start : nextStarts)
                if (start >= 0 && start < keep.column) ++own;
            // For a carried cell from column 1 and next-row starts 0 and 2, own is 1, so it goes
            // between the two. Carried cells come in rising column order, and placed allows for
            // those already inserted.
            const size_t at = std::min(static_cast<size_t>(own + placed), next.size());
            next.insert(next.begin() + static_cast<std::ptrdiff_t>(at), std::move(keep.cell));
            ++placed;
            forgetWritten();
        }
    }
    didChangeStructure();
}

void PageTable::deleteColumn(int c)
{
    const Plan p = plan();
    if (p.columns <= 1 || c < 0 || c >= p.columns) return;
    std::set<Key> gone;
    for (int r = 0; r < p.rows;) {
        const PlanEntry& e = p.grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
        if (e.free) {
            ++r;
            continue;
        }
        const Cell& cell = m_rows[static_cast<size_t>(e.row)][static_cast<size_t>(e.index)];
        const int w = cell.span(colspanKey);
        const int down = std::max(e.row + cell.span(rowspanKey) - r, 1);
        // A cell wider than one column stays and narrows, say from 3 to 2. Others are noted and
        // erased after the loop, since erasing now would shift indexes the plan still uses.
        if (w < 2) gone.insert({e.row, e.index});
        else setCellAttr(e.row, e.index, colspanKey, w - 1);
        r += down;
    }
    // Back to front, so an erase doesn't move an entry of the same row that is still waiting.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        std::vector<Cell>& cells = m_rows[static_cast<size_t>(it->first)];
        cells.erase(cells.begin() + it->second);
        forgetWritten();
    }
    std::erase_if(m_rows, [](const std::vector<Cell>& row) { return row.empty(); });
    forgetWritten();
    didChangeStructure();
}

} // namespace corbelia
