/*
 * Paints one page of a sheet as a scrolling grid with pinned column letters and row numbers, and
 * reports the cell under the pointer to a shared SheetPick. Natural widths are measured in
 * unscaled units, stretched by fitted() and multiplied by drawScale for drawing; relayout()
 * derives the widths, row tops and scroll ranges from them. cellAt() and paintEvent() read that
 * same geometry, so a change to one must be matched in the other. Index 0 of the widths is the row
 * number column, which puts sheet column c at c + 1.
 */
#include "viewers/documents/SheetTable.h"

#include "interface/Fonts.h"
#include "library/NodeText.h"
#include "viewers/documents/SheetPick.h"
#include "office/sheets/Workbook.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

const QColor ground(0xF4, 0xF4, 0xF7);
const QColor cellInk(0x1C, 0x1C, 0x1E);
const QColor letterInk(0x48, 0x48, 0x4A);
const QColor numberInk(0x6E, 0x6E, 0x73);
const QColor pickedFill(0x00, 0x71, 0xE3, 31);
// The same value as the limit in naturalWidths(), since tooltip() takes a width that reaches it as
// a sign that the text may be cut.
constexpr double cappedWidth = 384;
// 11 above the letters, 20.735 for their box and 8.8 below, 40.535 in all. paintEvent() places the
// letters with the same first two numbers.
constexpr double headerHeight = 11 + 20.735 + 8.8;
constexpr double inset = 6.6;

double textWidth(const QString& text, const QFont& font, bool tabular)
{
    // Measured the way drawText() draws it, since tabular digits can be wider or narrower than the
    // font's default ones.
    if (tabular)
        return tabularLine(text, font).width();
    return QFontMetricsF(font).horizontalAdvance(text);
}

void drawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color, const QRectF& box,
              bool right, bool tabular)
{
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.setPen(color);
    painter.setFont(font);
    if (!tabular) {
        painter.drawText(box, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), shown);
        return;
    }
    TabularLine line = tabularLine(shown, font);
    const double x = right ? box.right() - line.width() : box.left();
    // Centres the line by hand, because a text layout is drawn from its top left corner and knows
    // no alignment.
    const double y = box.center().y() - (line.line.ascent() + line.line.descent()) / 2;
    line.layout->draw(&painter, QPointF(x, y));
}

} // namespace

std::pair<qint64, qint64> SheetTable::pageRows(const SheetData& sheet, qint64 page)
{
    const qint64 count = qint64(sheet.rows.size());
    // A negative page counts as the first, and a page past the end gives an empty range rather
    // than one out of bounds. With 100 rows to a page and 250 rows, page 2 is 200 to 250 and page
    // 5 is 250 to 250.
    const qint64 start = std::min(std::max<qint64>(page, 0) * pageRowCount, count);
    return {start, std::min(start + pageRowCount, count)};
}

QString SheetTable::columnLetter(qint64 index)
{
    QString letters;
    // There is no letter for zero, so each step takes off one more after the division: 25 is Z, 26
    // gives A and then 26 / 26 - 1 = 0, another A, so AA; 701 is ZZ and 702 is AAA. A negative
    // index gives an empty string.
    for (qint64 n = index; n >= 0; n = n / 26 - 1)
        letters.prepend(QChar(char16_t(u'A' + n % 26)));
    return letters;
}

bool SheetTable::looksNumeric(const QString& text)
{
    const auto first = std::find_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
    if (first == text.end())
        return false;
    // A cheap test of the first visible character that turns most words away before the text is
    // copied and parsed.
    if (!(first->unicode() < 128 && first->isDigit()) && !QStringLiteral("-+(.$€£¥").contains(*first))
        return false;
    QString bare;
    // Spaces and the euro, pound and yen signs are taken out before parsing, so "€ 1 200" is tried
    // as "1200". The dollar sign is left for numberValue().
    for (QChar c : text)
        if (!c.isSpace() && c != QChar(0x20AC) && c != QChar(0xA3) && c != QChar(0xA5))
            bare += c;
    return Workbook::numberValue(bare).has_value();
}

std::vector<double> SheetTable::naturalWidths(const SheetData& sheet, qint64 page)
{
    // paintEvent() uses 15.4, 13.2 and 14.3, which are these sizes times 1.1. Change one set
    // without the other and the measured widths no longer fit the drawn text.
    const QFont cell = interFont(14, 400);
    const QFont numbers = interFont(12, 400);
    const QFont letters = interFont(13, 500);
    const auto [start, end] = pageRows(sheet, page);
    std::vector<double> widths;
    // Measures the last row number of the page, its highest: page 2 with rows 200 to 250 gives
    // 250.
    widths.push_back(textWidth(QString::number(page * pageRowCount + (end - start)), numbers, true) + 24);
    for (qint64 c = 0; c < sheet.columnCount; ++c) {
        double w = std::max(std::ceil(QFontMetricsF(letters).horizontalAdvance(columnLetter(c))) + 24, 96.0);
        // Stops at the first text that reaches the limit, since no later row can widen the column
        // further. The result lies between 96 and 384.
        for (qint64 r = start; r < end && w < 384; ++r) {
            const QStringList& row = sheet.rows[size_t(r)];
            // Rows may hold fewer cells than the sheet has columns.
            if (c >= row.size())
                continue;
            const QString& text = row[int(c)];
            const bool numeric = looksNumeric(text);
            w = std::max(w, textWidth(text, cell, numeric) + 24);
        }
        widths.push_back(std::min(w, 384.0));
    }
    return widths;
}

std::vector<double> SheetTable::fitted(std::vector<double> widths, double available)
{
    double total = 0;
    for (double w : widths)
        total += w;
    // Columns are only widened, all by the same factor: 50, 100 and 150 in a room of 600 become
    // 100, 200 and 300. When they exceed the room they stay as they are and the grid scrolls.
    if (total > 0 && total < available)
        for (double& w : widths)
            w *= available / total;
    return widths;
}

std::optional<qint64> SheetTable::column(double x, double scale, const std::vector<double>& widths, double scrollX)
{
    if (widths.empty())
        return std::nullopt;
    // x counts from the left edge of the content, where the pinned numbers start at scrollX -
    // inset once the grid has scrolled that far. They are tested first because they cover the
    // cells below: at scale 1 with widths 50, 100 and 100, x = 120 is column 0 unscrolled, but at
    // scrollX 106.6 the numbers span 100 to 150 and the answer is none.
    const double numbers = std::max(0.0, scrollX - inset);
    if (x >= numbers && x < numbers + scale * widths[0])
        return std::nullopt;
    double edge = scale * widths[0];
    for (size_t c = 1; c < widths.size(); ++c) {
        edge += scale * widths[c];
        if (x < edge)
            return qint64(c - 1);
    }
    return std::nullopt;
}

std::optional<QString> SheetTable::tooltip(const QString& text, double natural)
{
    // Takes the natural width, not the stretched one, so a column below the limit gets no tooltip.
    // Texts of up to 24 characters get none either, and longer ones are cut at 140 with an
    // ellipsis.
    if (natural < cappedWidth)
        return std::nullopt;
    if (firstCharacters(text, 24).size() == text.size())
        return std::nullopt;
    const QString shown = firstCharacters(text, 140);
    return shown.size() < text.size() ? shown + QStringLiteral("…") : shown;
}

SheetTable::SheetTable(const SheetData& sheet, qint64 page, std::vector<double> natural, SheetPick* pick,
                       QWidget* parent)
    : QAbstractScrollArea(parent), m_sheet(sheet), m_page(page), m_natural(std::move(natural)), m_pick(pick)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setMouseTracking(true);
    if (m_pick)
        connect(m_pick, &SheetPick::pickedChanged, viewport(), qOverload<>(&QWidget::update));
    // Widths measured earlier are accepted when there is one for each column plus the row numbers;
    // otherwise they are measured here. This has to precede relayout(), which indexes by that
    // count.
    if (m_natural.size() != size_t(m_sheet.columnCount) + 1)
        m_natural = naturalWidths(m_sheet, m_page);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    relayout();
}

void SheetTable::relayout()
{
    // Back to unscaled units, as the widths are, with 12 kept for the margins.
    const double available = viewport()->width() / drawScale - 12;
    m_widths = fitted(m_natural, available);
    double total = 0;
    for (double w : m_widths)
        total += w;
    m_contentWidth = total * drawScale + 2 * inset;
    const auto [start, end] = pageRows(m_sheet, m_page);
    // Holds one entry more than the page has rows, the last being the total height, so that a
    // row's height is the difference of two neighbours and back() is valid on an empty page. A
    // filled, an empty and a filled row give 0, 46.1, 87.58 and 132.68; each row but the last
    // includes 1 for its rule.
    m_rowTops.clear();
    double y = 0;
    for (qint64 r = start; r < end; ++r) {
        m_rowTops.push_back(y);
        const QStringList& row = m_sheet.rows[size_t(r)];
        const bool any = std::any_of(row.begin(), row.end(), [](const QString& t) { return !t.isEmpty(); });
        y += (any ? 45.1 : 40.48) + (r + 1 < end ? 1 : 0);
    }
    m_rowTops.push_back(y);
    m_contentHeight = headerHeight + y + inset;
    // Rounded up so that the last fraction of a point can still be scrolled into view.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentWidth - viewport()->width()))));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight - viewport()->height()))));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    // A wheel notch moves whole rows (the system's lines per notch, each a
    // row and its rule), not the scroll bar's default of a pixel a line.
    verticalScrollBar()->setSingleStep(46);
    horizontalScrollBar()->setSingleStep(24);
    viewport()->update();
}

void SheetTable::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void SheetTable::scrollContentsBy(int, int)
{
    if (m_pick)
        m_pick->scrollX = horizontalScrollBar()->value();
    // Repaints everything instead of shifting pixels, because the header and the row numbers must
    // stay in place.
    viewport()->update();
}

std::optional<std::pair<qint64, std::optional<qint64>>> SheetTable::cellAt(QPointF point) const
{
    // Two kinds of none: an empty result means no row at all, while a row without a column means
    // its number was hit. The header is tested in viewport coordinates because scrolled rows lie
    // beneath it.
    const double y = point.y() + verticalScrollBar()->value() - headerHeight;
    if (point.y() < headerHeight || y < 0 || y >= m_rowTops.back())
        return std::nullopt;
    // Finds the first top beyond y, so the row is the one before it. With tops 0, 46.1 and 87.58,
    // y = 46.1 falls in row 1, and the rule under a row belongs to that row.
    const auto below = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), y);
    const qint64 index = qint64(below - m_rowTops.begin()) - 1;
    const double sx = horizontalScrollBar()->value();
    const double x = point.x() - inset + sx;
    double total = 0;
    for (double w : m_widths)
        total += w * drawScale;
    if (x < 0 || x >= total)
        return std::nullopt; // the panel's margin, outside every row
    // The index within the page becomes an index into the whole sheet, which is what SheetPick
    // stores.
    return std::pair{pageRows(m_sheet, m_page).first + index, column(x, drawScale, m_widths, sx)};
}

void SheetTable::hover(QPointF point)
{
    if (!m_pick)
        return;
    if (const auto cell = cellAt(point))
        m_pick->hovered = SheetPick::Cell{cell->first, cell->second};
    else
        m_pick->hovered.reset();
}

bool SheetTable::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave && m_pick)
        m_pick->hovered.reset();
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto cell = cellAt(help->pos());
        std::optional<QString> tip;
        if (cell && cell->second) {
            const QStringList& row = m_sheet.rows[size_t(cell->first)];
            const qint64 c = *cell->second;
            // Short rows have no text here, and the natural width sits one further on, after that
            // of the row numbers.
            if (c < row.size() && size_t(c) + 1 < m_natural.size())
                tip = tooltip(row[int(c)], m_natural[size_t(c) + 1]);
        }
        if (tip)
            QToolTip::showText(help->globalPos(), *tip, viewport());
        else
            QToolTip::hideText();
        // Handled even without a tip, so the base class does not act on it, and a tip left from
        // another cell is hidden.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void SheetTable::mouseMoveEvent(QMouseEvent* event)
{
    hover(event->position());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void SheetTable::mousePressEvent(QMouseEvent* event)
{
    // Taking the focus is what brings the copy shortcut to keyPressEvent() afterwards.
    setFocus(Qt::MouseFocusReason);
    hover(event->position());
    if (m_pick && event->button() == Qt::LeftButton)
        if (const auto cell = cellAt(event->position()))
            m_pick->setPicked(SheetPick::Cell{cell->first, cell->second});
    QAbstractScrollArea::mousePressEvent(event);
}

void SheetTable::keyPressEvent(QKeyEvent* event)
{
    // When nothing is picked copyPicked() returns false and the key goes on to the base class.
    if (event->matches(QKeySequence::Copy) && m_pick && m_pick->copyPicked())
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

void SheetTable::contextMenuEvent(QContextMenuEvent* event)
{
    // The cell under the pointer becomes the hovered one; the viewer's menu,
    // which the event goes on to, leads with its rows.
    if (m_pick) hover(event->pos());
    event->ignore();
}

void SheetTable::paintEvent(QPaintEvent*)
{
    // The order of painting does the pinning: the rows come first, then the row numbers over them,
    // then the header band over both, then the letters, and the corner last.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(viewport()->rect());
    QPainterPath clip;
    clip.addRoundedRect(panel, 22, 22);
    painter.setClipPath(clip);
    painter.fillRect(panel, ground);
    const double sx = horizontalScrollBar()->value();
    const double sy = verticalScrollBar()->value();
    const double w0 = m_widths.empty() ? 0 : m_widths[0] * drawScale;
    double total = 0;
    for (double w : m_widths)
        total += w * drawScale;
    const auto [start, end] = pageRows(m_sheet, m_page);
    const QFont cellFont = interFont(15.4, 400);
    const QFont numberFont = interFont(13.2, 400);
    const QFont letterFont = interFont(14.3, 500);

    // The white card of the rows, under the pinned header.
    const double left = inset - sx;
    const double top = headerHeight - sy;
    const QRectF card(left, top, total, m_rowTops.back());
    if (end > start) {
        QPainterPath rows;
        rows.addRoundedRect(card, 15.4, 15.4);
        painter.fillPath(rows, Qt::white);
    }
    for (qint64 r = start; r < end; ++r) {
        const qint64 i = r - start;
        const double y = top + m_rowTops[size_t(i)];
        // The height without the rule, which is filled in separately below the row.
        const double h = m_rowTops[size_t(i) + 1] - m_rowTops[size_t(i)] - (r + 1 < end ? 1 : 0);
        if (y + h < headerHeight - 12 || y > panel.height())
            continue;
        const QStringList& row = m_sheet.rows[size_t(r)];
        // The picked cell of this row as a plain column number (-1: none),
        // read once rather than through an optional in the loop.
        qint64 pickedColumn = -1;
        // A pick of a whole row has no column and leaves -1, so no cell is tinted.
        if (m_pick)
            if (const std::optional<SheetPick::Cell> picked = m_pick->picked(); picked && picked->row == r && picked->column)
                pickedColumn = *picked->column;
        double x = left + w0;
        for (qint64 c = 0; c < m_sheet.columnCount; ++c) {
            const double w = m_widths[size_t(c) + 1] * drawScale;
            if (c == pickedColumn) painter.fillRect(QRectF(x, y, w, h), pickedFill);
            // Cells outside the panel are not drawn, but x still advances past them to keep the
            // later columns in place.
            if (c < row.size() && x + w > 0 && x < panel.width()) {
                const QString& text = row[int(c)];
                const bool numeric = looksNumeric(text);
                drawText(painter, text, cellFont, cellInk, QRectF(x + 13.2, y, w - 26.4, h), numeric, numeric);
            }
            x += w;
        }
        if (r + 1 < end)
            painter.fillRect(QRectF(left, y + h, total, 1), QColor(0, 0, 0, 18));
    }
    // Row numbers stay at the visible left edge while the grid scrolls.
    const double numberLeft = std::max(left, 0.0);
    for (qint64 r = start; r < end; ++r) {
        const qint64 i = r - start;
        const double y = top + m_rowTops[size_t(i)];
        const double h = m_rowTops[size_t(i) + 1] - m_rowTops[size_t(i)] - (r + 1 < end ? 1 : 0);
        if (y + h < headerHeight - 12 || y > panel.height())
            continue;
        const QRectF box(numberLeft, y, w0, h);
        // Once scrolled, the numbers need a white ground to hide the cells passing under them. At
        // rest the card already supplies it, and a fill would square off its rounded corners.
        if (sx > 0)
            painter.fillRect(box, Qt::white);
        // Counts from 1 across the whole sheet, not from the top of the page.
        drawText(painter, QString::number(r + 1), numberFont, numberInk, box.adjusted(8.8, 0, -8.8, 0), true, true);
    }
    // The pinned header band hides rows that scroll under it.
    painter.fillRect(QRectF(0, 0, panel.width(), headerHeight), ground);
    double x = left + w0;
    for (qint64 c = 0; c < m_sheet.columnCount; ++c) {
        const double w = m_widths[size_t(c) + 1] * drawScale;
        drawText(painter, columnLetter(c), letterFont, letterInk, QRectF(x + 13.2, 11, w - 26.4, 20.735), false,
                 false);
        x += w;
    }
    // Covers the letters that have scrolled over the row number column, so it must come after
    // them.
    painter.fillRect(QRectF(0, 0, numberLeft + w0, headerHeight), ground);
    // The clip follows the same edge as the outline and would cut into its antialiased stroke. The
    // half point inset keeps the pen of width 1 inside the panel.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 15), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
}

} // namespace corbelia
