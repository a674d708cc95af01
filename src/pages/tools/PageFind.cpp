#include "pages/tools/PageFind.h"

#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageReveal.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTextDocument>
#include <algorithm>

namespace corbelia {

namespace {

// Find's own marks among a view's extra selections; others (a phrase
// reveal's flash, say) stay where they are.
constexpr int findMark = QTextFormat::UserProperty + 31;

QList<QTextEdit::ExtraSelection> othersOf(const QTextEdit* view)
{
    QList<QTextEdit::ExtraSelection> kept;
    for (const QTextEdit::ExtraSelection& s : view->extraSelections())
        if (!s.format.hasProperty(findMark)) kept.append(s);
    return kept;
}

} // namespace

PageFind& PageFind::shared()
{
    static PageFind* find = new PageFind; // lives for the process
    return *find;
}

PageFind::PageFind()
{
    m_again.setSingleShot(true);
    connect(&m_again, &QTimer::timeout, this, [this] { search(m_againScrolls); });
}

PageTextView* PageFind::view() const
{
    return m_view;
}

void PageFind::setQuery(const QString& query)
{
    if (m_query == query) return;
    m_query = query;
    Q_EMIT changed();
}

void PageFind::setCount(int count, int current)
{
    if (m_count == count && m_current == current) return;
    m_count = count;
    m_current = current;
    Q_EMIT changed();
}

void PageFind::open(PageTextView* view)
{
    if (!view) return;
    if (m_view != view) close(false);
    m_view = view;
    // A short selection in the page becomes the phrase, on one line.
    const QTextCursor selection = view->textCursor();
    const int length = selection.selectionEnd() - selection.selectionStart();
    if (view->hasFocus() && length >= 1 && length <= selectionLimit) {
        QString picked = selection.selectedText();
        picked.replace(QChar::ParagraphSeparator, u' ');
        picked.replace(QChar::LineSeparator, u' ');
        picked.replace(u'\n', u' ');
        setQuery(picked);
    }
    ++m_focusTurn;
    if (!m_open) {
        m_column = view->columnID;
        m_open = true;
    }
    Q_EMIT changed();
    search(true);
}

void PageFind::search(bool scrolls)
{
    m_again.stop();
    m_againScrolls = false;
    if (!m_open || !m_view) return;
    std::optional<qint64> previous;
    if (m_current >= 1 && m_current <= static_cast<int>(m_matches.size()))
        previous = m_matches[static_cast<size_t>(m_current - 1)].order;
    clearHighlights();
    m_matches.clear();
    bool unready = false;
    if (!m_query.isEmpty()) {
        // Tables stand in the text as their attachment characters, so a
        // phrase never runs across one; the cells of a live grid are
        // searched in the grid's order.
        std::vector<PageFindText::Table> tables;
        std::vector<std::pair<LiveTableView*, int>> cells{{nullptr, -1}}; // by cell number from 1
        const QString text = m_view->document()->toPlainText();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != QChar::ObjectReplacementCharacter) continue;
            const std::shared_ptr<PageBlockAttachment> block = m_view->blockAttachment(static_cast<int>(i));
            if (!block || block->kind() != PageBlockAttachment::Kind::table) continue;
            // A table still being read in is looked at again shortly.
            if (!block->live()) {
                unready = true;
                continue;
            }
            PageFindText::Table table{static_cast<int>(i), {}};
            // A table below the window has no grid yet: the find makes it
            // to search its cells.
            TableGrid* made = block->live()->view();
            LiveTableView* grid = made ? qobject_cast<LiveTableView*>(made->widget()) : nullptr;
            if (grid)
                for (const int slot : grid->order()) {
                    const QTextDocument* cell = grid->cells()[static_cast<size_t>(slot)].document.get();
                    // The document keeps the cell's closing line break as its
                    // own end, which its plain text leaves out.
                    table.cells << (cell ? cell->toPlainText() + QChar(u'\n') : QString());
                    cells.emplace_back(grid, slot);
                }
            tables.push_back(std::move(table));
        }
        for (const PageFindText::Hit& hit : PageFindText::collect(text, tables, m_query)) {
            if (hit.cell == 0) {
                m_matches.push_back({m_view.data(), hit.start, hit.length, hit.order, nullptr, -1});
            } else if (hit.cell < static_cast<int>(cells.size())) {
                const auto [grid, slot] = cells[static_cast<size_t>(hit.cell)];
                m_matches.push_back({nullptr, hit.start, hit.length, hit.order, grid, slot});
            }
        }
    }
    if (unready) searchAgain(m_view, scrolls, 500);
    std::vector<PageFindText::Hit> orders;
    for (const Match& m : m_matches) orders.push_back({0, m.start, m.length, m.order});
    setCount(static_cast<int>(m_matches.size()), PageFindText::currentAfter(orders, previous));
    highlightAll();
    if (scrolls) scrollToCurrent();
}

void PageFind::searchAgain(PageTextView* view, bool scrolls, int afterMs)
{
    if (!m_open || !view || view != m_view) return;
    m_againScrolls = m_againScrolls || scrolls;
    m_again.start(afterMs);
}

void PageFind::step(int delta)
{
    if (m_again.isActive()) search(true);
    if (!m_open || m_count == 0) return;
    const int next = ((m_current - 1 + delta) % m_count + m_count) % m_count + 1;
    setCount(m_count, next);
    highlightAll();
    scrollToCurrent();
}

void PageFind::close(bool restoringFocus)
{
    if (!m_open && !m_view) return;
    PageTextView* view = m_view;
    const bool back = restoringFocus && view && !view->hasFocus();
    if (back && m_again.isActive()) search(false);
    m_again.stop();
    m_againScrolls = false;
    clearHighlights();
    std::optional<Match> kept;
    if (back && m_current >= 1 && m_current <= static_cast<int>(m_matches.size()))
        kept = m_matches[static_cast<size_t>(m_current - 1)];
    m_matches.clear();
    m_count = 0;
    m_current = 0;
    m_open = false;
    m_column.reset();
    m_view = nullptr;
    Q_EMIT changed();
    if (kept && kept->grid && kept->grid->window()->isVisible()) {
        // The match found in a cell: that cell takes the keyboard with it selected.
        kept->grid->focusSlot(kept->slot, false, false, true);
        if (QTextEdit* editor = kept->grid->editor(); editor && kept->grid->editor()->slot == kept->slot) {
            QTextCursor c = editor->textCursor();
            c.setPosition(kept->start);
            c.setPosition(kept->start + kept->length, QTextCursor::KeepAnchor);
            editor->setTextCursor(c);
        }
    } else if (kept && kept->text && kept->text->window()->isVisible()) {
        kept->text->setFocus(Qt::OtherFocusReason);
        QTextCursor c = kept->text->textCursor();
        c.setPosition(kept->start);
        c.setPosition(kept->start + kept->length, QTextCursor::KeepAnchor);
        kept->text->setTextCursor(c);
    } else if (back && view && view->window()->isVisible()) {
        view->setFocus(Qt::OtherFocusReason);
    }
}

void PageFind::clearHighlights()
{
    for (const QPointer<QTextEdit>& view : m_lit)
        if (view) {
            view->setExtraSelections(othersOf(view));
            refresh(view);
        }
    m_lit.clear();
    for (const QPointer<LiveTableView>& grid : m_litGrids)
        if (grid) grid->setFindMarks({});
    m_litGrids.clear();
}

void PageFind::highlightAll()
{
    clearHighlights();
    for (const Match& m : m_matches)
        if (m.text && std::find(m_lit.begin(), m_lit.end(), m.text) == m_lit.end()) m_lit.push_back(m.text);
    for (const QPointer<QTextEdit>& view : m_lit)
        if (view) paint(view);
    for (const Match& m : m_matches)
        if (m.grid && std::find(m_litGrids.begin(), m_litGrids.end(), m.grid) == m_litGrids.end())
            m_litGrids.push_back(m.grid);
    for (const QPointer<LiveTableView>& grid : m_litGrids) {
        if (!grid) continue;
        std::vector<LiveTableView::FindMark> marks;
        for (size_t i = 0; i < m_matches.size(); ++i)
            if (m_matches[i].grid == grid)
                marks.push_back({m_matches[i].slot, m_matches[i].start, m_matches[i].length,
                                 static_cast<int>(i) == m_current - 1});
        grid->setFindMarks(std::move(marks));
    }
}

void PageFind::paint(QTextEdit* view)
{
    // Extra selections are drawn over the text by the view; the document,
    // its undo and its saving never see them.
    QList<QTextEdit::ExtraSelection> marks = othersOf(view);
    for (size_t i = 0; i < m_matches.size(); ++i) {
        const Match& m = m_matches[i];
        if (m.text != view) continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view->document());
        mark.cursor.setPosition(m.start);
        mark.cursor.setPosition(m.start + m.length, QTextCursor::KeepAnchor);
        mark.format.setBackground(static_cast<int>(i) == m_current - 1 ? currentColour() : matchColour());
        mark.format.setProperty(findMark, true);
        marks.append(mark);
    }
    view->setExtraSelections(marks);
    refresh(view);
}

void PageFind::refresh(QTextEdit* view)
{
    if (view) view->viewport()->update();
}

void PageFind::scrollToCurrent()
{
    if (!m_view || m_current < 1 || m_current > static_cast<int>(m_matches.size())) return;
    const Match& m = m_matches[static_cast<size_t>(m_current - 1)];
    QRect r; // the match in the page's viewport
    if (m.grid && !m_view->viewport()->isAncestorOf(m.grid)) {
        // A grid made for the find and not placed yet: the page comes to the
        // table first, and once the grid stands there, to the match in it.
        QTextCursor at(m_view->document());
        at.setPosition(static_cast<int>(std::min<qint64>(m.order / 4096, m_view->document()->characterCount() - 1)));
        r = m_view->cursorRect(at);
        QPointer<LiveTableView> grid(m.grid);
        const int current = m_current;
        QTimer::singleShot(0, this, [this, grid, current] {
            if (grid && m_current == current && m_view && m_view->viewport()->isAncestorOf(grid)) scrollToCurrent();
        });
    } else if (m.grid) {
        // Sideways inside the table, then the page.
        const std::optional<QRectF> cell = m.grid->revealMatch(m.slot, m.start, m.length);
        if (!cell) return;
        r = QRect(m.grid->surface()->mapTo(m_view->viewport(), cell->topLeft().toPoint()), cell->size().toSize());
    } else {
        if (!m.text) return;
        QTextCursor s(m.text->document());
        s.setPosition(m.start);
        QTextCursor e(m.text->document());
        e.setPosition(m.start + m.length);
        r = m.text->cursorRect(s).united(m.text->cursorRect(e));
        if (m.text != m_view) r.moveTopLeft(m.text->viewport()->mapTo(m_view->viewport(), r.topLeft()));
    }
    // A page column scrolls the whole page from outside; a bare view scrolls
    // itself. Either way the match keeps 121 points below the top of what is
    // visible and 44 above its bottom, or comes to a third of the way down.
    QScrollBar* bar = m_view->verticalScrollBar();
    int height = m_view->viewport()->height();
    int shownTop = r.top();
    int top = bar->value() + r.top(); // in what the bar scrolls
    if (QScrollArea* column = enclosingScrollArea(m_view)) {
        bar = column->verticalScrollBar();
        height = column->viewport()->height();
        top = m_view->viewport()->mapTo(column->widget(), r.topLeft()).y();
        shownTop = top - bar->value();
    }
    if (shownTop >= 121 && shownTop + r.height() <= height - 44) return;
    bar->setValue(std::clamp(top - height / 3, bar->minimum(), bar->maximum()));
}

} // namespace corbelia
