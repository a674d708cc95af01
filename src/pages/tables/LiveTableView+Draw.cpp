// How a live table looks: the rounded card behind it with its outline, the
// body card, the grid lines, the highlights and the text of every cell
// without the live editor, drawn from the cell's own layout.
#include "pages/tables/LiveTableView.h"

#include "pages/document/CellMarkers.h"

#include "platform/ProbeTotals.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <algorithm>

namespace corbelia {

namespace {

// The cast cuts 45.9 down to an alpha of 45. Where two tinted fills overlap the colour deepens, so
// each area should be filled once per layer.
QColor selectionTint()
{
    // The accent blue at 18%.
    return QColor(0, 122, 255, int(0.18 * 255));
}

// Callers shrink the radius together with the rectangle, such as 22 to 21.5 for an inset of half a
// pixel, so that an inner curve runs parallel to the outer one.
QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

// Column widths are in table units and need the scale, while m_rowStarts is already in pixels. The
// top index is capped at the row count, so a table with nothing but head rows yields a height of
// zero. With row starts 0, 30, 70 and one head row, the body starts at 30 and is 40 high.
QRectF LiveTableView::bodyRect() const
{
    double tw = 0;
    for (const double w : m_widths) tw += w * scale;
    const int rows = rowCount();
    const double top = m_rowStarts[static_cast<size_t>(std::min(m_headCount, rows))];
    return QRectF(0, top, tw, m_rowStarts[static_cast<size_t>(rows)] - top);
}

void LiveTableView::paintEvent(QPaintEvent*)
{
    // Until layout() has planned the columns there is no height worth painting a card for.
    if (m_widths.empty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PageStyle::Palette& palette = PageStyle::palette(look());
    const QRectF card(0, 0, width(), m_height);
    p.fillPath(rounded(card, 22), palette.shell);
    // Both washes are translucent and go over the shell colour. A text selection running through
    // the table takes precedence over the picked block's accent.
    if (m_blockPicked || m_inSelection) {
        QColor over = palette.accent;
        over.setAlphaF(0.12f);
        p.fillPath(rounded(card, 22), m_inSelection ? selectionTint() : over);
    }
    p.setPen(QPen(palette.shellEdge, 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen straddles its path, so the half pixel inset keeps the whole outline inside
    // the widget.
    p.drawPath(rounded(card.adjusted(0.5, 0.5, -0.5, -0.5), 21.5));
}

// The lines and highlights must come first, because the text is painted on top of them. Both
// passes get the same dirty rectangle and pick their rows from it.
void TableRows::paintEvent(QPaintEvent* event)
{
    if (!m_grid) return;
    const ProbeTotals::Span span(QStringLiteral("grid.draw"));
    QPainter p(this);
    m_grid->drawGrid(p, event->rect());
    m_grid->drawWords(p, event->rect());
}

// Paints in layers: body card, selection tint, grid lines, picked row or column, and last the
// ring, which would otherwise be covered at its edges by the fills. Coordinates are those of the
// scrolled surface.
void LiveTableView::drawGrid(QPainter& p, const QRectF& dirty) const
{
    if (m_widths.empty() || m_rowHeights.empty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const PageStyle::Palette& palette = PageStyle::palette(look());
    const QRectF body = bodyRect();
    const bool withBody = body.height() > 0;
    if (withBody) {
        p.fillPath(rounded(body, 16.5), palette.card);
        if (m_inSelection) p.fillPath(rounded(body, 16.5), selectionTint());
    }
    const int rows = rowCount();
    const int columns = static_cast<int>(m_widths.size());
    // rowAt() clamps to existing rows, so both ends are valid indices even when the dirty area
    // reaches past the table.
    const int first = rowAt(dirty.top());
    const int last = rowAt(dirty.bottom());
    const std::vector<std::vector<int>> byRow = rowSlots();
    std::vector<int> drawn;
    for (int r = first; r <= last; ++r)
        for (const int i : byRow[static_cast<size_t>(r)]) {
            const Slot& s = m_cells[static_cast<size_t>(i)].slot;
            // A merged cell is listed under each row it covers. It is taken at its own row, or at
            // the first dirty row if it began above that. With rows 2 to 4 dirty, a cell over rows
            // 1 to 3 is taken at row 2 and skipped at row 3, so its tint is not laid twice.
            if (s.row != r && r != first) continue;
            drawn.push_back(i);
        }
    // Without antialiasing the one pixel fills stay crisp at fractional positions instead of
    // smearing over two pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const int i : drawn) {
        const Slot& s = m_cells[static_cast<size_t>(i)].slot;
        const double x0 = m_columnStarts[static_cast<size_t>(std::min(s.column, columns))] * scale;
        const double y0 = m_rowStarts[static_cast<size_t>(s.row)];
        const double spanH = m_rowStarts[static_cast<size_t>(std::min(s.row + s.rowSpan, rows))] - y0;
        const double spanW = spanWidth(s) * scale;
        if (s.column != 0) p.fillRect(QRectF(x0, y0, 1, spanH), palette.grid);
        // The line sits in the cell's last pixel row and is left out under the final row, where
        // the ring closes the table. It stops one pixel short at the outer columns to leave the
        // ring clear: a cell across all columns gets a line two pixels narrower than itself.
        if (!s.head && s.row + s.rowSpan - 1 < rows - 1) {
            const double a = s.column == 0 ? 1 : 0;
            const double b = s.column + s.colSpan >= columns ? 1 : 0;
            p.fillRect(QRectF(x0 + a, y0 + spanH - 1, spanW - a - b, 1), palette.line);
        }
    }
    if (picked) {
        p.setRenderHint(QPainter::Antialiasing);
        const auto [isRow, n] = *picked;
        for (const int i : drawn) {
            const Slot& s = m_cells[static_cast<size_t>(i)].slot;
            // The spans are half open, so a merged cell is highlighted whole as soon as the picked
            // row or column crosses it.
            const bool covered = isRow ? (s.row <= n && n < s.row + s.rowSpan) : (s.column <= n && n < s.column + s.colSpan);
            if (!covered) continue;
            const Insets in = cellInsets(s, columns);
            const double x0 = m_columnStarts[static_cast<size_t>(std::min(s.column, columns))] * scale;
            const double y0 = m_rowStarts[static_cast<size_t>(s.row)];
            const double spanH = m_rowStarts[static_cast<size_t>(std::min(s.row + s.rowSpan, rows))] - y0;
            // These pixels keep the tint off the lines. A first body row starting at 30 and 40
            // high is tinted from 31 to 69, which leaves its bottom line at 69 uncovered.
            const double t = (s.row == m_headCount && !s.head) ? 1 : 0;
            const double u = s.head ? 0 : 1;
            const QRectF r(in.left + x0, y0 + t, spanWidth(s) * scale - in.left - in.right, spanH - u - t);
            if (s.head) {
                p.fillRect(r, selectionTint());
            } else {
                // The clip keeps corner cells inside the body's rounded edge, and the restore
                // drops it again before the next cell. Head cells lie above the body and would
                // vanish under this clip.
                p.save();
                p.setClipPath(rounded(body.adjusted(1, 1, -1, -1), 15.5));
                p.fillRect(r, selectionTint());
                p.restore();
            }
        }
    }
    if (withBody) {
        // Antialiasing is still off here from the grid lines if nothing is picked.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette.ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(body.adjusted(0.5, 0.5, -0.5, -0.5), 16));
    }
    p.restore();
}

void LiveTableView::drawWords(QPainter& p, const QRectF& dirty) const
{
    const int rows = rowCount();
    // rowAt() answers 0 even for an empty table, so going on would index an empty list of rows.
    if (rows == 0) return;
    const int first = rowAt(dirty.top());
    const int last = rowAt(dirty.bottom());
    const std::vector<std::vector<int>> byRow = rowSlots();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int r = first; r <= last; ++r)
        for (const int i : byRow[static_cast<size_t>(r)]) {
            const Cell& cell = m_cells[static_cast<size_t>(i)];
            if (cell.slot.row != r && r != first) continue;
            // The live editor draws its own cell.
            if (i == m_editor->slot && m_editor->isVisible()) continue;
            const std::optional<QRectF> f = frameOfSlot(i);
            // The margin of 4 matches the one cellContentChanged() adds when it asks for a
            // repaint, so marks slightly outside the text frame are redrawn as well.
            if (!f || !f->adjusted(-4, -4, 4, 4).intersects(dirty)) continue;
            if (cell.drawn) {
                cell.drawn->paint(p, f->topLeft());
                continue;
            }
            if (!cell.document) continue;
            // The document paints from its own origin, so the painter moves to the cell and the
            // clip below is given in document coordinates.
            p.save();
            p.translate(f->topLeft());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, CellStyle::baseColour(cell.kind, look()));
            context.clip = QRectF(0, 0, f->width() + 2, f->height());
            context.selections = findSelections(i);
            if (!cell.text) p.setOpacity(0.75);
            cell.document->documentLayout()->draw(&p, context);
            p.restore();
            // Drawn after the restore, so the markers get the cell's origin as an argument and are
            // not dimmed by the opacity above.
            CellMarkers::draw(p, *cell.document, f->topLeft(), cell.kind, look());
        }
    p.restore();
}

// Find marks can reach past the text, so they are fitted to it here. The document's character
// count includes the closing paragraph separator, which is taken off. In a text of 10 characters,
// a mark at 8 with length 5 selects 8 to 10, and one starting at 10 is dropped.
QList<QAbstractTextDocumentLayout::Selection> LiveTableView::findSelections(int slot) const
{
    QList<QAbstractTextDocumentLayout::Selection> out;
    if (slot < 0 || slot >= static_cast<int>(m_cells.size())) return out;
    QTextDocument* doc = m_cells[static_cast<size_t>(slot)].document.get();
    if (!doc) return out;
    const int length = doc->characterCount() - 1;
    for (const FindMark& mark : m_findMarks) {
        if (mark.slot != slot || mark.start >= length) continue;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(doc);
        selection.cursor.setPosition(mark.start);
        selection.cursor.setPosition(std::min(mark.start + mark.length, length), QTextCursor::KeepAnchor);
        selection.format.setBackground(mark.current ? QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.72f)
                                                    : QColor::fromRgbF(1.0f, 0.87f, 0.2f, 0.5f));
        out.append(selection);
    }
    return out;
}

} // namespace corbelia
