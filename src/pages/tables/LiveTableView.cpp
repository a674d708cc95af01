#include "pages/tables/LiveTableView.h"

#include <QAccessible>

#include "pages/tables/CellChips.h"
#include "pages/document/CellMarkers.h"
#include "pages/document/DropPayload.h"
#include "pages/tools/PageFind.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/PreWrapLayout.h"
#include "pages/editor/PageDropTarget.h"
#include "platform/ProbeTotals.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <QAbstractTextDocumentLayout>
#include <QAbstractUndoItem>
#include <QPointer>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// A cell's typing as a step of the page's one history: undoing it in the
// page undoes it in the cell, which takes the focus so that the change is
// written back to the table like any edit of the cell.
class CellUndoStep : public QAbstractUndoItem {
public:
    CellUndoStep(LiveTableView* grid, QUuid cell, QTextDocument* document)
        : m_grid(grid)
        , m_cell(cell)
        , m_document(document)
    {
    }
    void undo() override { step(false); }
    void redo() override { step(true); }

private:
    void step(bool forward)
    {
        // A cell loaded again since has no steps left; its step does nothing.
        if (!m_grid || !m_document || !(forward ? m_document->isRedoAvailable() : m_document->isUndoAvailable())) return;
        m_grid->refocus(TableFocus{m_cell, 0, 0});
        if (forward) m_document->redo();
        else m_document->undo();
    }

    QPointer<LiveTableView> m_grid;
    QUuid m_cell;
    QPointer<QTextDocument> m_document;
};

// The items of the page that holds the table, which its cells' mentions name.
LibraryItems pageItems(const PageTable& table)
{
    return table.page ? table.page->items() : LibraryItems();
}

// The table model's grid: the live view, owned here so the view goes with
// its table even when the page's viewport still holds it.
class LiveTableGrid : public TableGrid {
public:
    explicit LiveTableGrid(PageTable& table) : m_view(new LiveTableView(table)) {}
    ~LiveTableGrid() override { delete m_view.data(); }
    void rebuild() override
    {
        if (m_view) m_view->rebuild();
    }
    void relayout() override
    {
        if (m_view) m_view->relayout();
    }
    bool cellContentChanged(const QUuid& cell) override { return m_view && m_view->cellContentChanged(cell); }
    void restyleCells() override
    {
        if (m_view) m_view->restyleCells();
    }
    void setEditable(bool editable) override
    {
        if (m_view) m_view->setEditable(editable);
    }
    std::optional<TableFocus> focusedCell() const override
    {
        return m_view ? m_view->focusedCell() : std::nullopt;
    }
    void refocus(const TableFocus& focus) override
    {
        if (m_view) m_view->refocus(focus);
    }
    void breakUndoCoalescing() override
    {
        if (m_view) m_view->breakUndoCoalescing();
    }
    void tearDown() override
    {
        if (m_view) m_view->setParent(nullptr);
    }
    double layout(double width) override { return m_view ? m_view->layout(width) : 1; }
    QWidget* widget() override { return m_view; }

private:
    QPointer<LiveTableView> m_view;
};


QString cellHeadType()
{
    return QStringLiteral("tableHeader");
}

} // namespace

// --- The surface and the scroller ---

TableRows::TableRows(LiveTableView* grid)
    : QWidget(nullptr)
    , m_grid(grid)
{
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAcceptDrops(true);
}

void TableRows::mousePressEvent(QMouseEvent* event)
{
    if (!m_grid) return;
    m_grid->surfacePress(event->position());
    event->accept();
}

bool TableRows::toPage(QDropEvent& event)
{
    PageTextView* page = m_grid ? m_grid->table().page.data() : nullptr;
    if (!page || !event.mimeData() || !readDrop(*event.mimeData())) return false;
    const QPointF at = page->viewport()->mapFromGlobal(mapToGlobal(event.position()));
    // Straight to the page's handlers: an event sent to its viewport would
    // come back to the table lying under the same point.
    if (event.type() == QEvent::Drop) {
        QDropEvent drop(at, event.possibleActions(), event.mimeData(), event.buttons(), event.modifiers());
        page->dropEvent(&drop);
        event.setDropAction(drop.dropAction());
        event.setAccepted(drop.isAccepted());
    } else {
        QDragMoveEvent move(at.toPoint(), event.possibleActions(), event.mimeData(), event.buttons(),
                            event.modifiers());
        page->dragMoveEvent(&move);
        event.setDropAction(move.dropAction());
        event.setAccepted(move.isAccepted());
    }
    return true;
}

void TableRows::dragEnterEvent(QDragEnterEvent* event)
{
    m_pageDrag = toPage(*event);
    if (m_pageDrag) {
        // Later moves keep coming here while the page takes the drag.
        event->accept();
        return;
    }
    // Taken here with no action, so that the page around does not take it:
    // the editor now under the pointer gets the drag at its next move.
    if (m_grid) m_grid->attachUnderDrag(event->position());
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void TableRows::dragMoveEvent(QDragMoveEvent* event)
{
    if (toPage(*event)) return;
    if (m_grid) m_grid->attachUnderDrag(event->position());
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void TableRows::dragLeaveEvent(QDragLeaveEvent* event)
{
    PageTextView* page = m_grid ? m_grid->table().page.data() : nullptr;
    if (m_pageDrag && page) page->drops().hideDropLine();
    m_pageDrag = false;
    event->accept();
}

void TableRows::dropEvent(QDropEvent* event)
{
    m_pageDrag = false;
    if (!toPage(*event)) event->ignore();
}

TableScroller::TableScroller(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    // It scrolls under sideways gestures and the cells' caret: no Tab stop.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

void TableScroller::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    const Qt::ScrollPhase phase = event->phase();
    if (phase == Qt::ScrollBegin || phase == Qt::NoScrollPhase) sideways = std::abs(d.y()) < std::abs(d.x());
    const bool wide = widget() && viewport()->width() + 0.5 < widget()->width();
    if (sideways && wide) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Vertical gestures, and any gesture over a table that fits, go on to
    // the page.
    event->ignore();
}

// --- The grid ---

void LiveTableView::install()
{
    if (PageTable::gridMaker()) return;
    offerAccess();
    PageTable::gridMaker() = [](PageTable& table) -> std::unique_ptr<TableGrid> {
        return std::make_unique<LiveTableGrid>(table);
    };
}

LiveTableView::LiveTableView(PageTable& table)
    : QWidget(nullptr)
    , m_table(table)
    , m_scroller(new TableScroller(this))
    , m_grid(new TableRows(this))
    , m_editor(new PageCellTextView(this, m_grid))
    , m_idle(new QTextDocument(this))
    , m_chips(new CellChips(this))
    , m_bar(new QScrollBar(Qt::Horizontal, this))
{
    m_bar->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: transparent; height: 7px; border: none; margin: 0; }"
        "QScrollBar::handle:horizontal { background: rgba(0, 0, 0, 70); border-radius: 3px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    m_bar->setCursor(Qt::ArrowCursor);
    m_bar->hide();
    QScrollBar* own = m_scroller->horizontalScrollBar();
    connect(own, &QScrollBar::rangeChanged, m_bar, &QScrollBar::setRange);
    connect(own, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    m_bar->setRange(own->minimum(), own->maximum());
    m_scroller->setWidget(m_grid);
    // Taking the surface in turns its background filling on: the header row
    // would sit on the window's colour instead of the outer card.
    m_grid->setAutoFillBackground(false);
    m_editor->setParent(m_grid);
    // The editor stays on the cell last edited after its editing ends: out
    // of the Tab order, Tab and Shift+Tab pass the table by and reach the
    // cells only through Return or the arrows. While editing, the editor
    // answers Tab and Shift+Tab itself.
    m_editor->setFocusPolicy(Qt::ClickFocus);
    m_editor->hide();
    m_replan.setSingleShot(true);
    m_replan.setInterval(400);
    connect(&m_replan, &QTimer::timeout, this, [this] {
        const double before = m_height;
        relayout();
        m_table.changed(std::abs(m_height - before) > 0.25);
    });
    connect(m_scroller->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        m_table.scrolled();
        update();
    });
    // Typing and arrows inside one cell move its caret as well as moves
    // between cells do: a cell taller than the window keeps it on screen.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_placing || !m_editor->hasFocus() || !m_editor->isVisible()) return;
        revealCaretInPage();
        // Again once the cell has grown to hold a new line.
        revealCaretNextTurn();
    });
    rebuild();
}

LiveTableView::~LiveTableView()
{
    // The editor must not point into a cell document that goes first.
    m_editor->blockSignals(true);
    m_editor->setDocument(m_idle);
}

void LiveTableView::rebuild()
{
    // The focused cell keeps the focus when a text cell still starts at its
    // row and column.
    std::optional<std::pair<int, int>> focusAt;
    int focusLocation = 0;
    if (m_editor->slot >= 0 && m_editor->hasFocus()) {
        const Slot& s = m_cells[static_cast<size_t>(m_editor->slot)].slot;
        focusAt = {s.row, s.column};
        focusLocation = m_editor->textCursor().position();
    }
    std::vector<Cell> old = std::move(m_cells);
    m_cells.clear();
    m_measured.clear();
    m_rowSlots.reset();
    const int editing = m_editor->slot;
    QUuid editingID = editing >= 0 && editing < static_cast<int>(old.size()) ? old[static_cast<size_t>(editing)].id : QUuid();
    m_editor->closeQueries();
    m_editor->blockSignals(true);
    m_editor->setDocument(m_idle);
    m_editor->blockSignals(false);
    m_editor->slot = -1;
    m_editor->hide();

    const PageTable::Rows& rows = m_table.rows();
    const PageTable::Plan plan = PageTable::plan(rows);
    m_headCount = 0;
    if (!rows.empty() && !rows[0].empty() &&
        std::all_of(rows[0].begin(), rows[0].end(), [](const PageTable::Cell& c) { return c.type == cellHeadType(); }))
        m_headCount = 1;
    std::vector<bool> seen;
    for (int r = 0; r < plan.rows; ++r) {
        for (int c = 0; c < plan.columns; ++c) {
            const PageTable::PlanEntry& e = plan.grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (e.free || e.row != r) continue;
            const PageTable::Cell& source = rows[static_cast<size_t>(r)][static_cast<size_t>(e.index)];
            bool already = false;
            for (const Cell& made : m_cells)
                if (made.slot.jsonRow == r && made.slot.jsonIndex == e.index) already = true;
            if (already) continue;
            Cell cell;
            cell.id = source.id;
            cell.slot = Slot{r, c, std::max(std::min(plan.rows - r, source.span(QStringLiteral("rowspan"))), 1),
                             source.span(QStringLiteral("colspan")), r < m_headCount, r, e.index};
            cell.text = std::all_of(source.content.begin(), source.content.end(),
                                    [](const QJsonValue& b) { return PageTable::isTextBlock(b.toObject()); });
            if (!cell.text) cell.content = source.content;
            cell.kind = r < m_headCount ? CellStyle::Kind::head
                        : source.type == cellHeadType() ? CellStyle::Kind::label
                                                         : CellStyle::Kind::body;
            // A cell that survives keeps its document (and its undo), and
            // one that an undo brings back gets its own again.
            for (std::vector<Cell>* from : {&old, &m_departed})
                for (Cell& before : *from)
                    if (!cell.document && before.id == cell.id && before.document && before.kind == cell.kind &&
                        cell.text) {
                        cell.document = std::move(before.document);
                        if (CellStyle::content(*cell.document, pageItems(m_table)) != source.content)
                            CellStyle::load(*cell.document, source.content, cell.kind, look(), pageItems(m_table));
                    }
            if (!cell.document) {
                cell.document = std::make_unique<QTextDocument>();
                cell.document->setDocumentMargin(0);
                // Cell lines end where the breaks chosen ahead say.
                cell.document->setDocumentLayout(new PreWrapLayout(cell.document.get()));
                m_chips->attach(*cell.document);
                cell.document->setUndoRedoEnabled(cell.text);
                CellStyle::load(*cell.document, source.content, cell.kind, look(), pageItems(m_table));
                if (cell.text) {
                    const QUuid id = cell.id;
                    QTextDocument* document = cell.document.get();
                    connect(document, &QTextDocument::undoCommandAdded, this, [this, id, document] {
                        if (PageTextView* page = m_table.page) page->document()->appendUndoItem(new CellUndoStep(this, id, document));
                    });
                }
            }
            m_cells.push_back(std::move(cell));
        }
    }
    // Cells that went keep their documents awhile: the page's history may
    // still hold their typing, for when a step brings them back.
    std::erase_if(m_departed, [](const Cell& c) { return !c.document; });
    for (Cell& gone : old)
        if (gone.document && gone.text) m_departed.push_back(std::move(gone));
    if (m_departed.size() > departedKept)
        m_departed.erase(m_departed.begin(), m_departed.end() - static_cast<std::ptrdiff_t>(departedKept));
    m_order.clear();
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i)
        if (m_cells[static_cast<size_t>(i)].text) m_order.push_back(i);
    std::sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const Slot& x = m_cells[static_cast<size_t>(a)].slot;
        const Slot& y = m_cells[static_cast<size_t>(b)].slot;
        return std::pair(x.jsonRow, x.jsonIndex) < std::pair(y.jsonRow, y.jsonIndex);
    });
    m_laidWidth = -1;
    if (width() > 0) layout(width());
    // The editor stays on its cell when the cell survived.
    int again = -1;
    for (int i = 0; i < static_cast<int>(m_cells.size()); ++i)
        if (m_cells[static_cast<size_t>(i)].id == editingID && m_cells[static_cast<size_t>(i)].text) again = i;
    if (focusAt) {
        int target = -1;
        for (const int i : m_order) {
            const Slot& s = m_cells[static_cast<size_t>(i)].slot;
            if (s.row == focusAt->first && s.column == focusAt->second) target = i;
        }
        if (target < 0 && !m_order.empty()) target = m_order.front();
        if (target >= 0) {
            focusSlot(target, false, false, false);
            QTextCursor c = m_editor->textCursor();
            c.setPosition(std::clamp(focusLocation, 0, m_editor->document()->characterCount() - 1));
            m_editor->setTextCursor(c);
        }
    } else if (again >= 0) {
        attachEditor(again);
    }
    m_grid->update();
    update();
}

void LiveTableView::restyleCells()
{
    for (Cell& cell : m_cells) {
        if (cell.document) CellStyle::restyle(*cell.document, cell.kind, look());
        // A static cell's ink follows the look: laid out again.
        cell.drawn.reset();
    }
    relayout();
}

void LiveTableView::attachEditor(int i)
{
    if (i < 0 || i >= static_cast<int>(m_cells.size()) || !m_cells[static_cast<size_t>(i)].text) return;
    Cell& cell = m_cells[static_cast<size_t>(i)];
    if (m_editor->slot != i) {
        // A query belongs to the text it was typed in.
        m_editor->closeQueries();
        if (const auto was = frameOfSlot(m_editor->slot)) m_grid->update(was->adjusted(-4, -4, 4, 4).toAlignedRect());
        m_editor->blockSignals(true);
        m_editor->setDocument(cell.document.get());
        m_editor->blockSignals(false);
        // setDocument makes a new connection target: watch this document.
        connect(cell.document.get(), &QTextDocument::contentsChanged, this, &LiveTableView::editorChanged,
                Qt::UniqueConnection);
        m_editor->slot = i;
        nameEditor();
        m_editor->setReadOnly(!m_table.editable());
        m_editor->setCursorWidth(1);
        QPalette pal = m_editor->palette();
        pal.setColor(QPalette::Text, CellStyle::baseColour(cell.kind, look()));
        m_editor->setPalette(pal);
    }
    if (const auto f = frameOfSlot(i)) {
        const QRect frame(int(std::floor(f->x())), int(std::floor(f->y())), int(std::ceil(f->width())) + 1,
                          int(std::ceil(f->height())));
        if (m_editor->geometry() != frame) m_editor->setGeometry(frame);
        // The document keeps the width the grid measured it at.
        if (std::abs(cell.document->textWidth() - f->width()) > 0.01) cell.document->setTextWidth(f->width());
        m_grid->update(f->adjusted(-4, -4, 4, 4).toAlignedRect());
    }
    markEditor();
    m_editor->show();
}

void LiveTableView::setFindMarks(std::vector<FindMark> marks)
{
    if (marks.empty() && m_findMarks.empty()) return;
    m_findMarks = std::move(marks);
    markEditor();
    m_grid->update();
}

void LiveTableView::markEditor()
{
    // The live editor paints its cell's marks over its own text.
    QList<QTextEdit::ExtraSelection> marks;
    for (const QAbstractTextDocumentLayout::Selection& s : findSelections(m_editor->slot))
        marks.append({s.cursor, s.format});
    m_editor->setExtraSelections(marks);
}

std::optional<QRectF> LiveTableView::revealMatch(int slot, int start, int length)
{
    const std::optional<QRectF> frame = frameOfSlot(slot);
    if (!frame || !m_cells[static_cast<size_t>(slot)].document) return std::nullopt;
    QTextDocument* doc = m_cells[static_cast<size_t>(slot)].document.get();
    QRectF words = *frame;
    const QTextBlock b = doc->findBlock(start);
    if (const QTextLayout* lines = b.layout(); lines && lines->lineCount() > 0) {
        const int from = start - b.position();
        const QTextLine line = lines->lineForTextPosition(from);
        if (line.isValid()) {
            const double x0 = line.cursorToX(from);
            const double x1 = line.cursorToX(std::min(from + length, b.length() - 1));
            words = QRectF(frame->x() + lines->position().x() + std::min(x0, x1),
                           frame->y() + lines->position().y() + line.y(), std::max(std::abs(x1 - x0), 1.0),
                           line.height());
        }
    }
    revealInScroller(words);
    return words;
}

void LiveTableView::editorChanged()
{
    const int i = m_editor->slot;
    if (m_writing || i < 0 || i >= static_cast<int>(m_cells.size())) return;
    Cell& cell = m_cells[static_cast<size_t>(i)];
    // Only the live editor's document writes back; loads and restyles don't.
    if (sender() != cell.document.get() || cell.document.get() != m_editor->document()) return;
    m_writing = true;
    // The styles an edit brings belong to that edit's undo step.
    QTextCursor joined(cell.document.get());
    joined.joinPreviousEditBlock();
    CellStyle::restyle(*cell.document, cell.kind, look());
    joined.endEditBlock();
    const QJsonArray blocks = CellStyle::content(*cell.document, pageItems(m_table));
    m_writing = false;
    m_table.setCell(cell.slot.jsonRow, cell.slot.jsonIndex, blocks, true);
    // An open find looks again shortly, without scrolling.
    if (m_table.page) PageFind::shared().searchAgain(m_table.page, false, 150);
}

// --- Focus and moves ---

void LiveTableView::focusSlot(int i, bool selectAll, bool atEnd, bool scroll)
{
    if (i < 0 || i >= static_cast<int>(m_cells.size()) || !m_cells[static_cast<size_t>(i)].text) return;
    ++m_focusTurn;
    // The move reveals the caret itself, and only when asked to.
    const QScopedValueRollback placing(m_placing, true);
    const bool moved = m_editor->hasFocus() && m_editor->slot != i;
    attachEditor(i);
    m_editor->setFocus(Qt::OtherFocusReason);
    // The one editor goes from cell to cell keeping the keyboard: a reader
    // hears each cell it comes to as a focus of its own.
    if (moved && QAccessible::isActive()) {
        QAccessibleEvent focus(m_editor, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    QTextCursor c(m_editor->document());
    const int n = m_editor->document()->characterCount() - 1;
    if (selectAll) {
        c.setPosition(0);
        c.setPosition(n, QTextCursor::KeepAnchor);
    } else {
        c.setPosition(atEnd ? n : 0);
    }
    m_editor->setTextCursor(c);
    if (const auto f = frameOfSlot(i); f && scroll) revealInScroller(f->adjusted(-13.2, 0, 13.2, 0));
    else if (f) revealInScroller(*f);
    if (!scroll) return;
    revealCaretInPage();
    revealCaretNextTurn();
}

void LiveTableView::revealCaretNextTurn()
{
    // Once more on the next turn, when the layout the move or the typing
    // caused has settled, unless another focus request came in between.
    const QPointer<LiveTableView> self(this);
    const int turn = m_focusTurn;
    QMetaObject::invokeMethod(this, [self, turn] {
        if (self && self->m_focusTurn == turn && self->m_editor->window()) self->revealCaretInPage();
    }, Qt::QueuedConnection);
}

PageCellTextView* LiveTableView::attachCell(int slot)
{
    if (slot >= 0 && slot < static_cast<int>(m_cells.size()) && m_cells[static_cast<size_t>(slot)].text) attachEditor(slot);
    return m_editor;
}

void LiveTableView::revealCaretInPage()
{
    PageTextView* page = m_table.page;
    if (!page || !m_editor->isVisible()) return;
    const QRect caret = m_editor->cursorRect();
    const QPoint top = m_editor->viewport()->mapTo(page->viewport(), caret.topLeft());
    const QRect wanted(top.x(), top.y() - 26, std::max(caret.width(), 1), caret.height() + 53);
    for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(page)) continue;
        // The page column scrolls the page, whose own bar is off.
        const QPoint at = page->viewport()->mapTo(area->widget(), wanted.center());
        area->ensureVisible(at.x(), at.y(), 0, wanted.height() / 2);
        return;
    }
    QScrollBar* bar = page->verticalScrollBar();
    const int shown = page->viewport()->height();
    if (wanted.top() < 0) bar->setValue(bar->value() + wanted.top());
    else if (wanted.bottom() > shown) bar->setValue(bar->value() + wanted.bottom() - shown);
}

void LiveTableView::focusCell(int row, int column)
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows == 0 || columns == 0) return;
    row = std::clamp(row, 0, rows - 1);
    column = std::clamp(column, 0, columns - 1);
    for (const int i : m_order) {
        const Slot& s = m_cells[static_cast<size_t>(i)].slot;
        if (s.row <= row && row < s.row + s.rowSpan && s.column <= column && column < s.column + s.colSpan) {
            focusSlot(i, false, false, false);
            return;
        }
    }
}

void LiveTableView::focusEdge(bool fromBelow, bool last)
{
    if (m_order.empty()) return;
    if (!fromBelow) return focusSlot(m_order.front(), false, false, true);
    if (last) return focusSlot(m_order.back(), false, true, true);
    const int lastRow = rowCount() - 1;
    for (const int i : m_order)
        if (m_cells[static_cast<size_t>(i)].slot.row == lastRow) return focusSlot(i, false, true, true);
    focusSlot(m_order.back(), false, true, true);
}

void LiveTableView::tab(bool backwards)
{
    const auto at = std::find(m_order.begin(), m_order.end(), m_editor->slot);
    if (at == m_order.end()) return;
    if (backwards) {
        if (at != m_order.begin()) focusSlot(*(at - 1), true, false, true);
        return;
    }
    if (at + 1 != m_order.end()) return focusSlot(*(at + 1), true, false, true);
    if (!m_table.editable()) return;
    m_table.checkpoint(QStringLiteral("Add Row"), m_table.undo ? m_table.undo() : nullptr);
    m_table.insertRow(static_cast<int>(m_table.rows().size()));
    const int lastRow = static_cast<int>(m_table.rows().size()) - 1;
    for (const int i : m_order)
        if (m_cells[static_cast<size_t>(i)].slot.row == lastRow) return focusSlot(i, true, false, true);
}

void LiveTableView::moveVertically(bool up)
{
    if (m_editor->slot < 0) return;
    const Slot s = m_cells[static_cast<size_t>(m_editor->slot)].slot;
    const int row = up ? s.row - 1 : s.row + s.rowSpan;
    for (const int i : m_order) {
        const Slot& t = m_cells[static_cast<size_t>(i)].slot;
        if (t.row <= row && row < t.row + t.rowSpan && t.column <= s.column && s.column < t.column + t.colSpan)
            return focusSlot(i, false, up, true);
    }
    m_table.leave(!up);
}

void LiveTableView::moveSideways(bool backwards)
{
    const auto at = std::find(m_order.begin(), m_order.end(), m_editor->slot);
    if (at == m_order.end()) return;
    if (backwards && at != m_order.begin()) return focusSlot(*(at - 1), false, true, true);
    if (!backwards && at + 1 != m_order.end()) return focusSlot(*(at + 1), false, false, true);
    m_table.leave(!backwards);
}

std::optional<TableFocus> LiveTableView::focusedCell() const
{
    if (m_editor->slot < 0 || !m_editor->hasFocus()) return std::nullopt;
    const QTextCursor c = m_editor->textCursor();
    return TableFocus{m_cells[static_cast<size_t>(m_editor->slot)].id, c.selectionStart(),
                      c.selectionEnd() - c.selectionStart()};
}

void LiveTableView::refocus(const TableFocus& focus)
{
    for (const int i : m_order) {
        if (m_cells[static_cast<size_t>(i)].id != focus.cellID) continue;
        focusSlot(i, false, false, true);
        const int n = m_editor->document()->characterCount() - 1;
        const int location = std::min(focus.location, n);
        QTextCursor c(m_editor->document());
        c.setPosition(location);
        c.setPosition(location + std::min(n - location, focus.length), QTextCursor::KeepAnchor);
        m_editor->setTextCursor(c);
        return;
    }
}

void LiveTableView::breakUndoCoalescing()
{
    for (Cell& cell : m_cells)
        if (cell.document) cell.document->setModified(false);
}

void LiveTableView::setEditable(bool editable)
{
    m_editor->setReadOnly(!editable);
}

bool LiveTableView::isBlank() const
{
    for (const Cell& cell : m_cells)
        if (cell.text && cell.document && !cell.document->toPlainText().trimmed().isEmpty()) return false;
    return true;
}

bool LiveTableView::pasteGrid(const QString& text)
{
    if (m_editor->slot < 0 || !text.contains(u'\t')) return false;
    const std::vector<QStringList> grid = PageTable::parseGrid(text);
    if (grid.size() < 2 && (grid.empty() || grid.front().size() < 2)) return false;
    const Slot s = m_cells[static_cast<size_t>(m_editor->slot)].slot;
    const auto target = m_table.pasteGrid(grid, s.row, s.column, m_table.undo ? m_table.undo() : nullptr);
    if (!target) return true;
    for (const int i : m_order) {
        const Slot& t = m_cells[static_cast<size_t>(i)].slot;
        if (t.row <= target->first && target->first < t.row + t.rowSpan && t.column <= target->second &&
            target->second < t.column + t.colSpan)
            return focusSlot(i, false, true, true), true;
    }
    return true;
}

void LiveTableView::attachUnderDrag(const QPointF& at)
{
    const std::optional<int> s = slotAt(at);
    if (s && m_cells[static_cast<size_t>(*s)].text && m_table.editable() && m_editor->slot != *s) attachEditor(*s);
}

void LiveTableView::surfacePress(const QPointF& p)
{
    const std::optional<int> s = slotAt(p);
    if (s && m_cells[static_cast<size_t>(*s)].text) {
        ++m_focusTurn;
        attachEditor(*s);
        m_editor->setFocus(Qt::MouseFocusReason);
        const QRectF f = *frameOfSlot(*s);
        if (m_table.editable())
            if (const auto box = CellMarkers::checkBoxAt(*m_editor->document(), p - f.topLeft())) {
                CellMarkers::toggle(*m_editor->document(), *box);
                return;
            }
        const QPointF q(std::clamp(p.x() - f.x(), 0.0, std::max(f.width() - 1, 0.0)),
                        std::clamp(p.y() - f.y(), 0.0, std::max(f.height() - 1, 0.0)));
        QTextCursor c = m_editor->cursorForPosition(q.toPoint());
        m_editor->setTextCursor(c);
        return;
    }
    // A static cell or a hole: the nearest text cell.
    int best = -1;
    double bestDistance = 0;
    for (const int i : m_order) {
        const auto f = frameOfSlot(i);
        if (!f) continue;
        const double dx = std::max({f->left() - p.x(), 0.0, p.x() - f->right()});
        const double dy = std::max({f->top() - p.y(), 0.0, p.y() - f->bottom()});
        const double d = dx * dx + dy * dy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (best >= 0) focusSlot(best, false, p.y() > frameOfSlot(best)->bottom(), false);
}

void LiveTableView::setPicked(std::optional<std::pair<bool, int>> pick)
{
    picked = pick;
    m_grid->update();
}

void LiveTableView::setBlockPicked(bool pickedBlock)
{
    m_blockPicked = pickedBlock;
    update();
}

void LiveTableView::setInSelection(bool in)
{
    if (in == m_inSelection) return;
    m_inSelection = in;
    update();
    m_grid->update();
}

void LiveTableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const ProbeTotals::Span span(QStringLiteral("table.layout"));
    if (std::abs(width() - m_laidWidth) >= 0.25 && width() > 0) layout(width());
    else layoutScroller();
}

} // namespace corbelia
