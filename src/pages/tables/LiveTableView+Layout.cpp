// Measuring the grid: column widths for the page's width, row heights from
// the cells' fitted text, and the geometry queries built on them.
#include "pages/tables/LiveTableView.h"

#include "pages/document/PageDocBlocks.h"
#include "pages/document/PageStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <unordered_map>
#include <cmath>

namespace corbelia {

namespace {

constexpr double padding = 12; // table units each side of a cell's text

} // namespace

// Counts from the cells themselves, spans included: a cell at column 2 that spans 2 makes four
// columns. It can differ from m_widths, which holds the columns of the last layout.
int LiveTableView::columnCount() const
{
    int n = 0;
    for (const Cell& cell : m_cells) n = std::max(n, cell.slot.column + cell.slot.colSpan);
    return n;
}

// Takes a width in pixels and returns the table's height. The order matters: widths decide the
// column starts and how each cell wraps, and the wrapped heights decide the rows. A width within a
// quarter pixel of the last one returns the stored height, so after other changes relayout() is
// the way in.
double LiveTableView::layout(double width)
{
    if (std::abs(width - m_laidWidth) < 0.25) return m_height;
    const int columns = columnCount();
    // From here on widths are in table units. A width of 730 at scale 1 leaves 720, which gives
    // three fixed columns 240 each. Nine would get 80 and are raised to 100, so the table becomes
    // wider than the page and scrolls sideways.
    const double available = std::max(width / scale - 10, 1.0);
    if (m_table.fixed)
        m_widths.assign(static_cast<size_t>(columns), std::max(available / std::max(columns, 1), 100.0));
    else
        m_widths = naturalWidths(available);
    // Holds one entry more than there are columns, the last being the total width, still unscaled.
    m_columnStarts.assign(1, 0);
    for (const double w : m_widths) m_columnStarts.push_back(m_columnStarts.back() + w);
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i) fitSlot(i);
    m_laidWidth = width;
    return layoutRows();
}

void LiveTableView::relayout()
{
    const double w = m_laidWidth > 0 ? m_laidWidth : width();
    // No real width is within a quarter pixel of -1, so layout() cannot take its shortcut. If the
    // view has no width yet, the -1 stays and the next layout() does the full work.
    m_laidWidth = -1;
    if (w > 0) layout(w);
    m_grid->update();
    update();
}

// Does the least work an edit needs and tells whether the table's total height moved by more than
// a quarter pixel. The cell is refitted at the present column widths; if the edit calls for other
// widths, that is left to the scheduled replan.
bool LiveTableView::cellContentChanged(const QUuid& id)
{
    int index = -1;
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i)
        if (m_cells[static_cast<size_t>(i)].id == id) index = i;
    // Without a finished layout or a known cell there is nothing to update in part, so everything
    // is laid out again.
    if (m_laidWidth <= 0 || m_widths.empty() || index < 0) {
        const double before = m_height;
        relayout();
        return std::abs(m_height - before) > 0.25;
    }
    // The available width has to be worked out as in layout(), or the exact comparison would
    // report a change on each edit.
    if (!m_table.fixed && naturalWidths(std::max(m_laidWidth / scale - 10, 1.0)) != m_widths) scheduleReplan();
    Cell& cell = m_cells[static_cast<size_t>(index)];
    const double before = cell.fitted;
    fitSlot(index);
    // The cell kept its height, so no row moves and repainting its own frame is enough. If the
    // live editor sits on it, the editor is attached again instead.
    if (std::abs(cell.fitted - before) <= 0.25) {
        if (m_editor->slot == index) attachEditor(index);
        else if (const auto f = frameOfSlot(index)) m_grid->update(f->adjusted(-4, -4, 4, 4).toAlignedRect());
        return false;
    }
    // A taller cell need not make a taller table. If it grows from 20 to 40 beside a neighbour of
    // 60, the row stays as it was and the answer is false.
    const double height = m_height;
    layoutRows();
    m_grid->update();
    update();
    return std::abs(m_height - height) > 0.25;
}

void LiveTableView::scheduleReplan()
{
    m_replan.start();
}

// Lets the renderer plan the columns from the table's rows, while caching each cell's minimum and
// maximum width in m_measured. Only cells edited since their last measurement are converted and
// measured again, which keeps typing in a large table cheap.
std::vector<double> LiveTableView::plannedWidths(const ReadOnlyBlocks& renderer, double available)
{
    m_measured.resize(m_cells.size());
    // Two lookups are needed because spans shift cells: after a first cell spanning two columns,
    // the next one has index 1 in its row's content but stands in column 2. The keys stay distinct
    // while an index is below 10000; row 2, column 3 becomes 20003.
    std::unordered_map<qint64, int> byPosition;
    std::unordered_map<qint64, int> byPlace;
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i) {
        const Slot& s = m_cells[static_cast<size_t>(i)].slot;
        byPosition[qint64(s.row) * 10000 + s.column] = i;
        byPlace[qint64(s.jsonRow) * 10000 + s.jsonIndex] = i;
    }
    // The document's revision serves as the stamp of a measurement. Cells without editable text
    // always give -1, so one measurement lasts as long as its entry is kept.
    const auto edits = [this](int i) {
        const Cell& cell = m_cells[static_cast<size_t>(i)];
        return cell.text && cell.document ? cell.document->revision() : -1;
    };
    const auto current = [&](int i) {
        return m_measured[static_cast<size_t>(i)] && m_measured[static_cast<size_t>(i)]->edits == edits(i);
    };
    const PageTable::Rows& rows = m_table.rows();
    std::vector<DocRow> docRows;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        DocRow row;
        // The check for an empty row is needed because all_of is true for no elements, which would
        // turn an empty first row into a header.
        row.header = r == 0 && !rows[0].empty() &&
                     std::all_of(rows[0].begin(), rows[0].end(),
                                 [](const PageTable::Cell& c) { return c.type == QStringLiteral("tableHeader"); });
        for (int j = 0; j < static_cast<int>(rows[static_cast<size_t>(r)].size()); ++j) {
            const PageTable::Cell& source = rows[static_cast<size_t>(r)][static_cast<size_t>(j)];
            DocCell cell;
            cell.colSpan = source.span(QStringLiteral("colspan"));
            cell.rowSpan = source.span(QStringLiteral("rowspan"));
            const auto placed = byPlace.find(qint64(r) * 10000 + j);
            // A cell measured since its last edit needs no blocks.
            if (placed == byPlace.end() || !current(placed->second)) {
                cell.blocks = PageDocBlocks::docBlocks(source.content, 0);
                // An empty cell gets one paragraph with a zero-width space, so it still has a line
                // to measure.
                if (cell.blocks.empty())
                    cell.blocks = {DocBlock::paragraph(0, {DocInline::textInline(QString(QChar(0x200B)))})};
            }
            row.cells.push_back(std::move(cell));
        }
        docRows.push_back(std::move(row));
    }
    // Answers nothing for a position where no cell starts, such as one covered by a merged
    // neighbour.
    const auto measure = [&](qint64 row, qint64 column, bool head) -> std::optional<std::pair<double, double>> {
        const auto found = byPosition.find(row * 10000 + column);
        if (found == byPosition.end()) return std::nullopt;
        const int i = found->second;
        if (!current(i)) {
            const Slot& s = m_cells[static_cast<size_t>(i)].slot;
            // The content comes from the table's rows but the stamp from the cell's document, so
            // the rows must already carry an edit when this runs. Otherwise the old width would be
            // kept as current.
            const QJsonArray& content =
                rows[static_cast<size_t>(s.jsonRow)][static_cast<size_t>(s.jsonIndex)].content;
            const auto [min, max] = renderer.measure(PageDocBlocks::docBlocks(content, 0), head);
            m_measured[static_cast<size_t>(i)] = Measured{edits(i), min, max};
        }
        return std::pair(m_measured[static_cast<size_t>(i)]->min, m_measured[static_cast<size_t>(i)]->max);
    };
    std::vector<double> widths = renderer.columnWidths(docRows, available, measure);
    // Guarantees one width per column, with 100 units for any the renderer did not return.
    widths.resize(static_cast<size_t>(columnCount()), 100);
    return widths;
}

std::vector<double> LiveTableView::naturalWidths(double available)
{
    if (const ReadOnlyBlocks* renderer = ReadOnlyBlocks::installed()) return plannedWidths(*renderer, available);
    // Each column takes the widest single-line width of the cells that start
    // in it and span it alone, at least 100 units; when the columns together
    // are wider than the page, the wide ones give way down to 100.
    const int columns = columnCount();
    std::vector<double> natural(static_cast<size_t>(columns), 100);
    for (const Cell& cell : m_cells) {
        // A merged cell says nothing about how to share its width among its columns, so it has no
        // vote here.
        if (!cell.text || cell.slot.colSpan != 1 || !cell.document) continue;
        double line = 0;
        for (QTextBlock b = cell.document->begin(); b.isValid(); b = b.next()) {
            // The whole paragraph is measured in the font of its first fragment. An empty
            // paragraph has no fragment to read, so its block format supplies the font.
            const QTextCharFormat format = b.begin().atEnd() ? b.charFormat() : b.begin().fragment().charFormat();
            line = std::max(line, QFontMetricsF(format.font()).horizontalAdvance(b.text()) + b.blockFormat().leftMargin());
        }
        // Text is measured in pixels and brought back to table units before the padding is added.
        // A line of 150 pixels at scale 1 asks for 150 + 24 + 2 = 176 units, and no cell can ask
        // for more than 400.
        const double ideal = line / scale + 2 * padding + 2;
        natural[static_cast<size_t>(cell.slot.column)] =
            std::max(natural[static_cast<size_t>(cell.slot.column)], std::min(ideal, 400.0));
    }
    double total = 0;
    for (const double w : natural) total += w;
    if (total > available) {
        double flexible = 0;
        for (const double w : natural) flexible += w - 100;
        const double over = total - available;
        // Each column gives up the same share of what it has above 100. Widths 100, 300 and 200 in
        // a space of 450 are 150 over with 300 to spare, so they become 100, 200 and 150. The
        // share is capped at 1, so when that is not enough all end at 100 and the table scrolls.
        // The test also avoids dividing by zero.
        if (flexible > 0)
            for (double& w : natural) w -= (w - 100) * std::min(over / flexible, 1.0);
    }
    return natural;
}

// These are pixels, not table units, and make room for the lines drawGrid() paints: the column
// line at a cell's left, the ring at the outer edges and one more pixel above the first body row.
// Changing a line there means changing its inset here.
LiveTableView::Insets LiveTableView::cellInsets(const Slot& s, int columns) const
{
    if (s.head) return {s.column == 0 ? 0.0 : 1.0, 0, 4.4, 7.7};
    return {1, s.column + s.colSpan >= columns ? 1.0 : 0.0, s.row == m_headCount ? 10.9 : 9.9, 10.9};
}

// The result is in table units. A span that runs past the last column counts only the columns that
// exist.
double LiveTableView::spanWidth(const Slot& s) const
{
    const int n = static_cast<int>(m_widths.size());
    double w = 0;
    for (int c = s.column; c < std::min(s.column + s.colSpan, n); ++c) w += m_widths[static_cast<size_t>(c)];
    return w;
}

// Gives the text area of a cell in surface pixels, inside insets and padding. For a body cell in a
// middle column that starts at 100 and is 200 wide, at scale 1, the left edge is 1 + 100 + 12 =
// 113 and the width 200 - 1 - 24 = 175. Indices past the last row or column start are pulled back
// to the last one.
std::optional<QRectF> LiveTableView::frameOfSlot(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_cells.size())) return std::nullopt;
    const Cell& cell = m_cells[static_cast<size_t>(i)];
    const Slot& s = cell.slot;
    const Insets in = cellInsets(s, static_cast<int>(m_widths.size()));
    const auto clamp = [](const std::vector<double>& v, int k) {
        return v[static_cast<size_t>(std::clamp(k, 0, static_cast<int>(v.size()) - 1))];
    };
    const double w = std::max(spanWidth(s) * scale - in.left - in.right - 2 * padding * scale, 1.0);
    return QRectF(in.left + (clamp(m_columnStarts, s.column) + padding) * scale, clamp(m_rowStarts, s.row) + in.top,
                  w, cell.contentHeight);
}

void LiveTableView::fitSlot(int i)
{
    Cell& cell = m_cells[static_cast<size_t>(i)];
    const Insets in = cellInsets(cell.slot, static_cast<int>(m_widths.size()));
    // Must equal the width in frameOfSlot(), or the text would be wrapped for a different width
    // than the one it is drawn in.
    const double w = std::max(spanWidth(cell.slot) * scale - in.left - in.right - 2 * padding * scale, 1.0);
    fitCell(cell, w);
}

// Finds a cell's height in one of three ways: from the renderer's picture for cells without
// editable text, as a single line when there is no document, or by wrapping the document to the
// width. Insets are not included; layoutRows() adds them.
double LiveTableView::fitCell(Cell& cell, double width)
{
    if (!cell.text)
        if (const ReadOnlyBlocks* renderer = ReadOnlyBlocks::installed()) {
            // A finished picture is only checked against the width, so a change of content or look
            // has to clear cell.drawn before fitting.
            if (!cell.drawn || std::abs(cell.drawnWidth - width) > 0.01) {
                const std::optional<QColor> ink =
                    look().glass ? std::optional<QColor>(PageStyle::palette(look()).fg) : std::nullopt;
                cell.drawn = renderer->cell(PageDocBlocks::docBlocks(cell.content, 0), cell.slot.head, ink,
                                            width / scale, scale);
                cell.drawnWidth = width;
            }
            cell.contentHeight = cell.fitted = cell.drawn->height();
            return cell.fitted;
        }
    if (!cell.document) {
        cell.contentHeight = cell.fitted = CellStyle::lineHeight(cell.kind, look());
        return cell.fitted;
    }
    // Setting the text width lays the document out again, so it is skipped when the width is
    // unchanged.
    if (std::abs(cell.document->textWidth() - width) > 0.01) cell.document->setTextWidth(width);
    // The last paragraph's space below (a to-do's room for its box) counts
    // even where the layout leaves it out of the document's size.
    QAbstractTextDocumentLayout* layout = cell.document->documentLayout();
    double height = layout->documentSize().height();
    const QTextBlock last = cell.document->lastBlock();
    if (const QTextLayout* lines = last.layout(); lines && lines->lineCount() > 0) {
        const QTextLine line = lines->lineAt(lines->lineCount() - 1);
        // If the last block starts at 40 and its last line at 20 within it, 18 high with a margin
        // of 6, the text ends at 84, and a document size of 78 is raised to that.
        height = std::max(height, lines->position().y() + line.y() + line.height() + last.blockFormat().bottomMargin());
    }
    cell.contentHeight = height;
    cell.fitted = cell.contentHeight;
    cell.edits = cell.document->revision();
    return cell.fitted;
}

// Stacks the rows from the fitted cells, so each cell must have been through fitSlot() first.
// Cells within one row set the heights, and merged cells are considered afterwards, since they
// only need what those rows fail to provide.
double LiveTableView::layoutRows()
{
    int n = 0;
    for (const Cell& cell : m_cells) n = std::max(n, cell.slot.row + cell.slot.rowSpan);
    std::vector<double> h(static_cast<size_t>(n), 0);
    const int columns = static_cast<int>(m_widths.size());
    for (const Cell& cell : m_cells) {
        if (cell.slot.rowSpan != 1) continue;
        const Insets in = cellInsets(cell.slot, columns);
        h[static_cast<size_t>(cell.slot.row)] = std::max(h[static_cast<size_t>(cell.slot.row)], in.top + cell.fitted + in.bottom);
    }
    for (const Cell& cell : m_cells) {
        if (cell.slot.rowSpan == 1) continue;
        const Insets in = cellInsets(cell.slot, columns);
        const double need = in.top + cell.fitted + in.bottom;
        const int r1 = std::min(cell.slot.row + cell.slot.rowSpan, n);
        double sum = 0;
        for (int r = cell.slot.row; r < r1; ++r) sum += h[static_cast<size_t>(r)];
        // The shortage goes to the last row covered. Rows of 30 and 40 under a merged cell needing
        // 100 become 30 and 70.
        if (r1 > cell.slot.row && sum < need) h[static_cast<size_t>(r1 - 1)] += need - sum;
    }
    m_rowHeights = h;
    // Like the column starts, this has a closing entry, the total height of the rows. bodyRect()
    // and slotAt() read it at index rowCount().
    m_rowStarts.assign(1, 0);
    for (const double v : h) m_rowStarts.push_back(m_rowStarts.back() + v);
    // The extra 12.1 is the 6.6 above the scroller and 5.5 below it. layoutScroller() subtracts
    // the same amount, so the two must change together.
    m_height = m_rowStarts.back() + 12.1;
    layoutScroller();
    // The editor is placed again only now, when the row starts under it are final.
    if (m_editor->slot >= 0) attachEditor(m_editor->slot);
    return m_height;
}

void LiveTableView::layoutScroller()
{
    const double vw = std::max(width() - 11.0, 0.0);
    const double vh = std::max(m_height - 12.1, 0.0);
    const QRect frame(QPointF(5.5, 6.6).toPoint(), QSize(int(std::lround(vw)), int(std::ceil(vh))));
    if (m_scroller->geometry() != frame) m_scroller->setGeometry(frame);
    double tw = 0;
    for (const double w : m_widths) tw += w * scale;
    // The surface is at least as wide as the scroller, so a narrow table still fills it.
    const double cw = std::max(tw, vw);
    const QSize surface(int(std::ceil(cw)), int(std::ceil(vh)));
    if (m_grid->size() != surface) m_grid->resize(surface);
    // Half a pixel of tolerance keeps rounding from bringing up the bar for a table that fits.
    const bool sideways = vw + 0.5 < cw;
    // The scroller's own bar would take room from the last row: a thin bar
    // over the table's bottom edge shows and moves the sideways scroll.
    m_sideways = sideways;
    m_bar->setVisible(sideways);
    if (sideways) {
        // The rows end 5.5 above the view's bottom and this bar starts 9.5 above it, so the two
        // overlap and the bar has to be raised over the scroller.
        const QRect bar(frame.left() + 16, int(std::lround(m_height - 9.5)), std::max(frame.width() - 32, 0), 7);
        if (m_bar->geometry() != bar) m_bar->setGeometry(bar);
        m_bar->setPageStep(m_scroller->horizontalScrollBar()->pageStep());
        m_bar->raise();
    }
    // Once the table fits again, a leftover offset would hide its left edge with no bar to bring
    // it back.
    if (!sideways && m_scroller->horizontalScrollBar()->value() != 0) m_scroller->horizontalScrollBar()->setValue(0);
}

// With three rows starting at 0, 30 and 70, a y of 30 gives row 1, -5 gives row 0 and 500 gives
// row 2. The closing entry is kept out of the search. An empty table also gives 0, so callers
// check the row count first.
int LiveTableView::rowAt(double y) const
{
    const int rows = rowCount();
    if (rows < 2) return 0;
    // The last row whose start is at or above y.
    const auto it = std::upper_bound(m_rowStarts.begin(), m_rowStarts.begin() + rows, y);
    return std::clamp(static_cast<int>(it - m_rowStarts.begin()) - 1, 0, rows - 1);
}

// Lists for each row the cells that cover it, so a cell over rows 1 and 2 appears in both. The
// kept result is only checked against the row count; moving cells or changing spans without
// changing that count requires clearing m_rowSlots.
std::vector<std::vector<int>> LiveTableView::rowSlots() const
{
    if (m_rowSlots && static_cast<int>(m_rowSlots->size()) == rowCount()) return *m_rowSlots;
    std::vector<std::vector<int>> out(static_cast<size_t>(rowCount()));
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i) {
        const Slot& s = m_cells[static_cast<size_t>(i)].slot;
        for (int r = s.row; r < std::min(s.row + s.rowSpan, rowCount()); ++r) out[static_cast<size_t>(r)].push_back(i);
    }
    m_rowSlots = out;
    return out;
}

std::optional<int> LiveTableView::slotAt(const QPointF& p) const
{
    const int rows = rowCount();
    // Points above or below must be turned away here, because rowAt() would clamp them to the
    // first or last row.
    if (rows == 0 || p.y() < 0 || p.y() >= m_rowStarts[static_cast<size_t>(rows)]) return std::nullopt;
    // The rows' slots are a copy: kept whole while the loop reads one row.
    const std::vector<std::vector<int>> byRow = rowSlots();
    for (const int i : byRow[static_cast<size_t>(rowAt(p.y()))]) {
        const Slot& s = m_cells[static_cast<size_t>(i)].slot;
        const double x0 = m_columnStarts[static_cast<size_t>(std::min<int>(s.column, static_cast<int>(m_columnStarts.size()) - 1))];
        // The right edge is exclusive, so a point on the border between two cells belongs to the
        // right one alone.
        if (x0 * scale <= p.x() && p.x() < (x0 + spanWidth(s)) * scale) return i;
    }
    return std::nullopt;
}

// Gives each row's top and height, with the top moved from the surface to the view by the
// scroller's 6.6 offset.
std::vector<std::pair<double, double>> LiveTableView::rowFrames() const
{
    std::vector<std::pair<double, double>> out;
    for (int r = 0; r < rowCount(); ++r)
        out.emplace_back(m_rowStarts[static_cast<size_t>(r)] + 6.6, m_rowHeights[static_cast<size_t>(r)]);
    return out;
}

// Reads the columns from the cells covering the first row, so a merged cell there yields one frame
// for all its columns. They are sorted because the cell list's order is not relied on.
std::vector<LiveTableView::ColumnFrame> LiveTableView::columnFrames() const
{
    std::vector<ColumnFrame> out;
    if (rowCount() == 0) return out;
    std::vector<int> first = rowSlots()[0];
    std::sort(first.begin(), first.end(), [&](int a, int b) {
        return m_cells[static_cast<size_t>(a)].slot.column < m_cells[static_cast<size_t>(b)].slot.column;
    });
    for (const int i : first) {
        const Slot& s = m_cells[static_cast<size_t>(i)].slot;
        const double x0 = m_columnStarts[static_cast<size_t>(std::min<int>(s.column, static_cast<int>(m_columnStarts.size()) - 1))];
        // Converts from surface to view: a start of 200 at scale 1, scrolled by 50, lies at 155.5.
        out.push_back({s.column, 5.5 + x0 * scale - scrollOffset(), spanWidth(s) * scale});
    }
    return out;
}

std::pair<double, double> LiveTableView::visibleXRange() const
{
    // The maximum keeps the range from turning inside out in a view narrower than both margins.
    return {5.5, std::max(width() - 5.5, 5.5)};
}

double LiveTableView::scrollOffset() const
{
    return m_scroller->horizontalScrollBar()->value();
}

void LiveTableView::scrollTo(double x)
{
    // The scroll bar limits the value to its range, so callers may ask for a place beyond either
    // end.
    m_scroller->horizontalScrollBar()->setValue(int(std::lround(x)));
}

void LiveTableView::revealInScroller(const QRectF& rect)
{
    // Widened by 26.4 each side, and only when it sticks out by more than
    // half a point.
    const double left = scrollOffset();
    const double right = left + m_scroller->viewport()->width();
    // The left edge is tested first, so a rectangle sticking out on both sides shows its
    // beginning. In a viewport 400 wide at offset 0, a right edge at 450 scrolls to 76.4, rounded
    // to 76.
    if (rect.left() < left - 0.5) scrollTo(rect.left() - 26.4);
    else if (rect.right() > right + 0.5) scrollTo(rect.right() + 26.4 - m_scroller->viewport()->width());
}

} // namespace corbelia
