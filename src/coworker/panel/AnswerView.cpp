/*
 * Draws an answer as a column of widgets, one for each block. setMarkdown parses the text with
 * answerBlocks, keeps the views whose id and content are unchanged and has make build the others.
 * In the view classes heightAt tells the height needed at a width, and resizeEvent places the
 * children by the same sums, so the two have to be changed together. Lists and tables paint their
 * markers, hairlines and headers themselves, around child text flows.
 */
#include "coworker/panel/AnswerView.h"

#include "coworker/panel/PanelStyles.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <numeric>

namespace corbelia {

namespace {

// A stack of pieces, each the width it is given.
double stackHeight(const QList<AnswerPiece*>& pieces, double width, double spacing)
{
    // Spacing goes between pieces, so three pieces add two gaps and an empty list has height 0.
    double height = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) height += pieces[i]->heightAt(width) + (i ? spacing : 0);
    return height;
}

// The faint rounded well behind code and tables, with its hairline edge.
void paintWell(QPainter& p, const QRect& rect, double radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inward puts the middle of the 1 wide pen on pixel centres, so the hairline
    // stays sharp and inside the rect.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, panelWhite(0.05));
    p.setPen(QPen(panelWhite(0.07), 1));
    p.drawPath(shape);
}

// Adds empty space above another piece and passes the other requests on to it. It makes the inner
// piece its child, so the caller can create that piece without a parent.
class PaddedPiece : public AnswerPiece {
public:
    PaddedPiece(AnswerPiece* inner, double top, QWidget* parent)
        : AnswerPiece(parent)
        , m_inner(inner)
        , m_top(top)
    {
        inner->setParent(this);
    }
    double heightAt(double width) const override { return m_top + m_inner->heightAt(width); }
    double idealWidth() const override { return m_inner->idealWidth(); }
    void setSelectable(bool on) override { m_inner->setSelectable(on); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // With a top of 2.2 the inner piece starts at 2 and gets the height less 2.
        m_inner->setGeometry(0, int(std::round(m_top)), width(), height() - int(m_top));
    }

private:
    AnswerPiece* m_inner;
    double m_top;
};

// A hairline in the middle of its height: 4.4 above, 1 for the line and 4.4 below make 9.8.
class RuleView : public AnswerPiece {
public:
    using AnswerPiece::AnswerPiece;
    double heightAt(double) const override { return 9.8; }
    double idealWidth() const override { return 0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, 4.4, width(), 1), panelWhite(0.12));
    }
};

// Quoted text with a bar at its left edge. The same 15.4 comes off the width in heightAt and in
// resizeEvent; if they differed, the text would wrap at another width than the one it was measured
// for.
class QuoteView : public AnswerPiece {
public:
    QuoteView(const QString& text, QWidget* parent)
        : AnswerPiece(parent)
        , m_flow(new InlineFlow(text, 14.5, 1.6, false, panelWhite(0.62), this))
    {
    }
    double heightAt(double width) const override { return m_flow->heightAt(width - 15.4); }
    double idealWidth() const override { return m_flow->idealWidth() + 15.4; }
    void setSelectable(bool on) override { m_flow->setSelectable(on); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // toAlignedRect rounds outwards, so fractional edges do not cut into the text.
        m_flow->setGeometry(QRectF(15.4, 0, width() - 15.4, height()).toAlignedRect());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, 2.2, height()), 1.1, 1.1);
        p.fillPath(bar, panelWhite(0.62 * 0.6));
    }

private:
    InlineFlow* m_flow;
};

// Code at its ideal width in a well, scrolled sideways when the panel is narrower. Its height does
// not depend on the width, so heightAt passes 0 on. The padding is 13.2 on each side and 11 above
// and below, which makes the 26.4 and 22 in the sums.
class CodeBlockView : public AnswerPiece {
public:
    CodeBlockView(const QString& code, QWidget* parent)
        : AnswerPiece(parent)
        , m_scroll(new QScrollArea(this))
        , m_code(new CodeText(code))
    {
        m_code->setContentsMargins(0, 0, 0, 0);
        // The code widget was created without a parent; from here on the scroll area owns it.
        m_scroll->setWidget(m_code);
        m_scroll->setWidgetResizable(false);
        clearScrollArea(m_scroll);
        // The code is read, not stepped into: no nameless Tab stop.
        m_scroll->setFocusPolicy(Qt::NoFocus);
    }
    double heightAt(double) const override { return std::ceil(m_code->heightAt(0) + 22); }
    double idealWidth() const override { return m_code->idealWidth() + 26.4; }
    void setSelectable(bool on) override { m_code->setSelectable(on); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_scroll->setGeometry(QRectF(13.2, 11, width() - 26.4, height() - 22).toAlignedRect());
        // The scroll area is told not to resize its widget, so the code gets its size here,
        // rounded up so that the last column and line fit.
        m_code->resize(int(std::ceil(m_code->idealWidth())), int(std::ceil(m_code->heightAt(0))));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintWell(p, rect(), 13.2);
    }

private:
    QScrollArea* m_scroll;
    CodeText* m_code;
};

// One text flow for each item, with the markers painted to the left by the list itself. m_flows
// and m_list.items share their indexes. resizeEvent places the flows and paintEvent reads their y,
// so marker and text stay together.
class ListView : public AnswerPiece {
public:
    ListView(const AnswerBlock::List& list, QWidget* parent)
        : AnswerPiece(parent)
        , m_list(list)
        , m_markerWidth(AnswerView::markerWidth(list.items))
    {
        for (const AnswerBlock::ListItem& item : list.items)
            m_flows.append(new InlineFlow(item.text, 14.5, 1.6, false, panelWhite(0.96), this));
    }
    double spacing() const { return m_list.loose ? 8.8 : 4.4; }
    // Left edge of an item's text. A bullet at depth 1 gives 22 + 15.4 + 6.6 = 44. A numbered item
    // with a task box shows the box, so it takes the box's width and not that of the numbers.
    double indent(int i) const
    {
        const AnswerBlock::ListItem& item = m_list.items.at(i);
        const double marker = item.number && !item.task ? m_markerWidth : 15.4;
        return item.depth * 22 + marker + 6.6;
    }
    double heightAt(double width) const override
    {
        double height = 0;
        for (int i = 0; i < m_flows.size(); ++i)
            height += m_flows[i]->heightAt(width - indent(i)) + (i ? spacing() : 0);
        return height;
    }
    double idealWidth() const override { return 0; }
    void setSelectable(bool on) override
    {
        for (InlineFlow* flow : m_flows) flow->setSelectable(on);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        double y = 0;
        for (int i = 0; i < m_flows.size(); ++i) {
            // The width has to be the one heightAt used, or the flows would not fill the height
            // that was asked for.
            const double h = m_flows[i]->heightAt(width() - indent(i));
            m_flows[i]->setGeometry(QRectF(indent(i), y, width() - indent(i), h).toAlignedRect());
            y += h + spacing();
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont numberFont = panelFont(15.95, 400);
        const double numberHeight = inkHeight(numberFont);
        for (int i = 0; i < m_flows.size(); ++i) {
            const AnswerBlock::ListItem& item = m_list.items.at(i);
            const double x = item.depth * 22;
            const double y = m_flows[i]->y();
            // The box comes first, so a numbered task shows its box and no number. The markers
            // share a height of 25.52 from the item's top; the bullet is centred in it and then
            // raised by 1.65.
            if (item.task) {
                Symbols::draw(p, QRectF(x, y, 15.4, 25.52),
                              *item.task ? QStringLiteral("checkmark.square") : QStringLiteral("square"),
                              panelWhite(0.62), 13.2);
            } else if (item.number) {
                p.setFont(numberFont);
                p.setPen(panelWhite(0.62));
                // The number's ink sits where the first line's ink does.
                const double lineTop = y + (25.52 - numberHeight) / 2;
                const QFontMetricsF metrics(numberFont);
                const QString text = QString::number(*item.number) + u'.';
                // Aligned to the right, so the dots of "9." and "10." stand under each other.
                // drawText takes the baseline, which is lineTop plus the ink height.
                p.drawText(QPointF(x + m_markerWidth - metrics.horizontalAdvance(text), lineTop + numberHeight), text);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(panelWhite(0.62));
                p.drawEllipse(QRectF(x + (15.4 - 5.5) / 2, y + (25.52 - 5.5) / 2 - 1.65, 5.5, 5.5));
            }
        }
    }

private:
    AnswerBlock::List m_list;
    double m_markerWidth;
    QList<InlineFlow*> m_flows;
};

// A grid whose first row is painted as header words and whose other cells are text flows.
// Measuring, layout and painting take their sizes from widths and rowHeight, which keeps text,
// hairlines and well in agreement. A cell has 13.2 of padding on each side and 8.8 above and
// below.
class TableView : public AnswerPiece {
public:
    TableView(const QList<QStringList>& rows, QWidget* parent)
        : AnswerPiece(parent)
        , m_rows(rows)
    {
        m_columns = 1;
        for (const QStringList& row : rows) m_columns = std::max(m_columns, int(row.size()));
        for (int r = 0; r < rows.size(); ++r) {
            QList<AnswerPiece*> cells;
            for (int c = 0; c < m_columns; ++c) {
                // A row may have fewer cells than the widest one; value then gives an empty
                // string, so the grid has no holes.
                const QString text = rows[r].value(c);
                // The null entries keep m_cells indexed by table row. Code that walks the cells
                // has to start at row 1 or test for null.
                if (r == 0) {
                    cells.append(nullptr); // drawn as plain words
                    m_headers.append(text);
                } else {
                    cells.append(new InlineFlow(text, 13.5, 1.45, false, panelWhite(0.96), this));
                }
            }
            m_cells.append(cells);
        }
    }
    // Column widths at a table width, padding included.
    QList<double> widths(double width) const
    {
        // tableColumns counts the columns as the constructor does, by the longest row, so c is a
        // valid index into its lists.
        const AnswerView::TableColumns columns = AnswerView::tableColumns(m_rows, width);
        QList<double> out(m_columns, 0);
        double fixed = 0;
        int shared = 0;
        for (int c = 0; c < m_columns; ++c) {
            // A narrow column gets the width of its widest cell. When the table overflows, no
            // column counts as narrow and they share the width instead.
            const bool narrow = !columns.wide[c] && !columns.overflows;
            if (narrow) {
                double ideal = headerWidth(c);
                for (int r = 1; r < m_cells.size(); ++r) ideal = std::max(ideal, m_cells[r][c]->idealWidth());
                out[c] = std::ceil(ideal) + 26.4;
                fixed += out[c];
            } else {
                ++shared;
            }
        }
        if (shared) {
            // Narrow columns can take more than the whole width, which would leave a negative
            // rest.
            double rest = std::max(0.0, width - fixed);
            double each = rest / shared;
            // A long first column is held to 40 percent. At width 600, with 80 fixed and two
            // columns sharing, rest is 520 and each 260; the first gets 240 and the other 520 -
            // 240 = 280.
            if (columns.firstWraps && (columns.wide[0] || columns.overflows)) {
                out[0] = std::min(each, 0.4 * width);
                if (shared > 1)
                    each = (rest - out[0]) / (shared - 1);
                else
                    out[0] = std::min(rest, 0.4 * width);
            }
            for (int c = 0; c < m_columns; ++c)
                if ((columns.wide[c] || columns.overflows) && !(c == 0 && columns.firstWraps)) out[c] = each;
        }
        return out;
    }
    double headerWidth(int c) const
    {
        QString text = m_headers.value(c);
        // The bold marks come off before measuring, because the header is painted without them.
        return QFontMetricsF(panelFont(14.85, 500)).horizontalAdvance(text.remove(QStringLiteral("**")));
    }
    double headerHeight(int c, double width) const
    {
        QString text = m_headers.value(c);
        text.remove(QStringLiteral("**"));
        // The height of 1e6 leaves room for any number of lines, so the wrapped words decide the
        // result. Font and wrapping have to match paintEvent, or the header would not fit its row.
        return QFontMetricsF(panelFont(14.85, 500))
            .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text)
            .height();
    }
    double rowHeight(int r, const QList<double>& widths) const
    {
        double h = 0;
        for (int c = 0; c < m_columns; ++c) {
            // A squeezed column can be narrower than its own padding, so the inner width is kept
            // at 1 or more.
            const double inner = std::max(1.0, widths[c] - 26.4);
            const double cell = r == 0 ? headerHeight(c, inner) : m_cells[r][c]->heightAt(inner);
            h = std::max(h, cell + 17.6);
        }
        return std::ceil(h);
    }
    double heightAt(double width) const override
    {
        const QList<double> w = widths(width);
        double h = 0;
        // Each row after the first adds 1 for the hairline above it, which paintEvent draws at y -
        // 1, in that gap.
        for (int r = 0; r < m_cells.size(); ++r) h += rowHeight(r, w) + (r ? 1 : 0);
        return h;
    }
    double idealWidth() const override { return 0; }
    void setSelectable(bool on) override
    {
        // Row 0 is left out because its entries are null.
        for (int r = 1; r < m_cells.size(); ++r)
            for (AnswerPiece* cell : m_cells[r]) cell->setSelectable(on);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QList<double> w = widths(width());
        double y = 0;
        for (int r = 0; r < m_cells.size(); ++r) {
            const double h = rowHeight(r, w);
            double x = 0;
            for (int c = 0; c < m_columns; ++c) {
                if (m_cells[r][c])
                    m_cells[r][c]->setGeometry(
                        QRectF(x + 13.2, y + 8.8, std::max(1.0, w[c] - 26.4), h - 17.6).toAlignedRect());
                x += w[c];
            }
            y += h + 1;
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QList<double> w = widths(width());
        // The well holds the columns: narrow ones alone leave the rest of
        // the width bare.
        const double across = std::min<double>(width(), std::accumulate(w.cbegin(), w.cend(), 0.0));
        paintWell(p, QRect(0, 0, int(std::ceil(across)), height()), 15.4);
        double y = 0;
        const QFont header = panelFont(14.85, 500);
        for (int r = 0; r < m_cells.size(); ++r) {
            const double h = rowHeight(r, w);
            if (r > 0) p.fillRect(QRectF(0, y - 1, across, 1), panelWhite(0.07));
            if (r == 0) {
                double x = 0;
                p.setFont(header);
                p.setPen(panelWhite(0.62));
                for (int c = 0; c < m_columns; ++c) {
                    QString text = m_headers.value(c);
                    text.remove(QStringLiteral("**"));
                    const QRectF cell(x + 13.2, y + 8.8, w[c] - 26.4, h - 17.6);
                    p.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
                    x += w[c];
                }
            }
            y += h + 1;
        }
    }

private:
    QList<QStringList> m_rows;
    int m_columns = 1;
    QStringList m_headers;
    QList<QList<AnswerPiece*>> m_cells;
};

} // namespace

AnswerView::AnswerView(QWidget* parent)
    : AnswerPiece(parent)
{
}

// Width of the number column. One digit gives 15.4, the same as a bullet, and each further digit
// adds 9.35: a list that reaches 10 gets 24.75, one that reaches 100 gets 34.1. The longest number
// decides for the whole list, so the texts line up.
double AnswerView::markerWidth(const QList<AnswerBlock::ListItem>& items)
{
    int digits = 1;
    for (const AnswerBlock::ListItem& item : items)
        if (item.number) digits = std::max(digits, int(QString::number(*item.number).size()));
    return std::max(digits - 1, 0) * 9.35 + 15.4;
}

// Judges by character counts, not by fonts, which columns are wide and whether the table fits.
// Column 0 is wide when a body cell has more than 32 characters, another column from 11, header
// included. Lengths of 10, 20 and 5 give a natural width of 108.9 + 114.4 + 67.65 = 290.95, so a
// width of 290 overflows. A width of 0 turns off both wrapping of the first column and overflow.
AnswerView::TableColumns AnswerView::tableColumns(const QList<QStringList>& rows, double width)
{
    // Matches the "](target)" of a link, allowing one level of parentheses in the target, so
    // "[a](node:b)" counts as the three characters "[a]".
    static const QRegularExpression target(QStringLiteral("\\]\\((?:[^()\\n]|\\([^()\\n]*\\))*\\)"));
    const auto length = [](QString text) { return int(text.replace(target, QStringLiteral("]")).size()); };
    TableColumns columns;
    int count = 1;
    for (const QStringList& row : rows) count = std::max(count, int(row.size()));
    for (int c = 0; c < count; ++c) {
        int longest = 0;
        for (const QStringList& row : rows) longest = std::max(longest, c < row.size() ? length(row[c]) : 0);
        columns.lengths.append(longest);
    }
    int firstBody = 0;
    for (qsizetype r = 1; r < rows.size(); ++r)
        firstBody = std::max(firstBody, rows[r].isEmpty() ? 0 : length(rows[r][0]));
    columns.firstWraps = firstBody > 32 && width > 0;
    for (int c = 0; c < count; ++c) {
        const bool wide = c == 0 ? columns.firstWraps : columns.lengths[c] >= 11;
        columns.wide.append(wide);
        columns.natural += wide ? 26.4 + 88 : 26.4 + columns.lengths[c] * 8.25;
    }
    columns.overflows = width > 0 && width < columns.natural;
    return columns;
}

// Builds the view for a block as a child of this widget; showing and placing it is left to
// setMarkdown. A kind without a branch of its own ends up as a RuleView, so an addition to
// AnswerBlock::Kind needs its branch before the last else.
AnswerPiece* AnswerView::make(const AnswerBlock& block)
{
    const QColor bright = panelWhite(0.96);
    return std::visit(
        [&](const auto& kind) -> AnswerPiece* {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, AnswerBlock::Paragraph>)
                return new InlineFlow(kind.text, 14.5, 1.6, false, bright, this);
            else if constexpr (std::is_same_v<K, AnswerBlock::Heading>)
                return new InlineFlow(kind.text, 14.5, 1.6, true, bright, this);
            else if constexpr (std::is_same_v<K, AnswerBlock::List>)
                return new ListView(kind, this);
            else if constexpr (std::is_same_v<K, AnswerBlock::Quote>)
                return new QuoteView(kind.text, this);
            else if constexpr (std::is_same_v<K, AnswerBlock::Code>)
                return new CodeBlockView(kind.text, this);
            else if constexpr (std::is_same_v<K, AnswerBlock::Table>)
                return new TableView(kind.rows, this);
            else if constexpr (std::is_same_v<K, AnswerBlock::Work>)
                return new PaddedPiece(new InlineFlow(kind.text, 12.5, 1.7, false, panelWhite(0.62), nullptr), 2.2,
                                       this);
            else
                return new RuleView(this);
        },
        block.kind);
}

// As an answer grows, finished blocks keep their ids and so their views; a block that is new or
// changed gets a new view. This relies on unique ids: two blocks with one id would overwrite each
// other in kept.
void AnswerView::setMarkdown(const QString& markdown)
{
    if (markdown == m_markdown && !m_blocks.isEmpty()) return;
    m_markdown = markdown;
    m_blocks = answerBlocks(markdown);
    QHash<int, std::pair<AnswerBlock, AnswerPiece*>> kept;
    for (const AnswerBlock& block : m_blocks) {
        auto it = m_views.find(block.id);
        if (it != m_views.end() && it->first == block) {
            kept.insert(block.id, *it);
            // Taking the entry out of m_views saves the view from the deletion after the loop.
            // What remains there, including the old view of a block whose content changed, belongs
            // to no current block.
            m_views.erase(it);
            continue;
        }
        AnswerPiece* view = make(block);
        view->setSelectable(m_selectable);
        // Qt leaves a child hidden when it is added to a parent already on screen, so it has to be
        // shown explicitly.
        view->show();
        kept.insert(block.id, {block, view});
    }
    for (auto& [block, view] : m_views) delete view;
    m_views = kept;
    updateGeometry();
    // The widget's own size may stay the same, and then Qt sends no resize event and the new views
    // would not be placed. The handler does not read its argument, so null will do.
    resizeEvent(nullptr);
}

// The views in reading order, which comes from m_blocks because the hash has none. setMarkdown
// leaves a view for each block, so the lookups find one.
QList<AnswerPiece*> AnswerView::blockViews() const
{
    QList<AnswerPiece*> views;
    for (const AnswerBlock& block : m_blocks) views.append(m_views.value(block.id).second);
    return views;
}

double AnswerView::heightAt(double width) const
{
    // The spacing of 11 has to equal the one in resizeEvent, or the last view would end above or
    // below the reported height.
    return std::ceil(stackHeight(blockViews(), width, 11));
}

double AnswerView::idealWidth() const
{
    return 0;
}

void AnswerView::setSelectable(bool on)
{
    if (on == m_selectable) return;
    // Remembered as well as passed on, so setMarkdown can give the same state to views it makes
    // later.
    m_selectable = on;
    for (AnswerPiece* view : blockViews()) view->setSelectable(on);
}

void AnswerView::resizeEvent(QResizeEvent*)
{
    // y adds up the unrounded heights, so rounding errors do not pile up down the column.
    double y = 0;
    for (AnswerPiece* view : blockViews()) {
        const double h = view->heightAt(width());
        view->setGeometry(QRectF(0, y, width(), h).toAlignedRect());
        y += h + 11;
    }
}

} // namespace corbelia
