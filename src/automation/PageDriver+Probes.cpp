/*
 * Writes the state of a page text view to the log as lines for scripts to read: chips, selection,
 * paragraphs, scrolling, tables, focus and child widgets. The helpers find one thing each (the
 * first chip, the first live table, the enclosing scroll area) and return null or empty when there
 * is none, which the commands turn into "none", -1 or an empty rectangle. Positions come from the
 * viewport, the window or an ancestor and are mapped before they are printed. Nothing is stored
 * between commands, and hover alone alters the view, through its chip control.
 */
#include "automation/PageDriver.h"

#include "automation/TestDriver.h"
#include "coworker/ScreenContext.h"
#include "library/Block.h"
#include "library/NodeText.h"
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageTable.h"
#include "pages/blocks/BlockGutter.h"
#include "pages/tables/LiveTableView.h"
#include "pages/editor/MentionHover.h"
#include "pages/tables/PageCellTextView.h"
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageTextView.h"
#include "platform/Log.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia::PageDriverCommands {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString integralText(const QRectF& rect)
{
    return TestDriver::rectText(integral(rect));
}

// The first character of the text that is a mention chip, with the chip.
std::optional<PageChipControl::Hit> firstChip(PageTextView& view)
{
    // Leaves out the closing paragraph mark, which also keeps location + 1 valid in characterRect.
    // A text without chips is walked to its end.
    const int end = view.document()->characterCount() - 1;
    for (int at = 0; at < end; ++at)
        if (std::optional<PageChipControl::Hit> hit = view.chips().frame(at)) return hit;
    return std::nullopt;
}

// Where the text system lays the character at `location` out, in the view's
// coordinates: from its caret to the next one, a line high.
QRectF characterRect(PageTextView& view, int location)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(location);
    const QRect before = view.cursorRect(cursor);
    cursor.setPosition(location + 1);
    const QRect after = view.cursorRect(cursor);
    const QPoint offset = view.viewport()->mapTo(&view, QPoint(0, 0));
    // If the next caret falls on the following line its left edge is smaller, and the width is
    // held at 0 instead of going negative. With carets at 40 and 95 the width is 55. Cursor
    // rectangles are relative to the viewport, hence the shift.
    return QRectF(before.left(), before.top(), std::max(0, after.left() - before.left()), before.height())
        .translated(offset);
}

// The size is that of the whole text although at most 60 characters follow. -1 stands for no
// selected text, which keeps it apart from 0 for an empty one.
QString contextText()
{
    const std::optional<QString>& text = ScreenContext::shared().selectedText;
    if (!text) return QStringLiteral("-1 ");
    return QString::number(text->size()) + u' ' + text->left(60);
}

// The scroll area the text scrolls in: an enclosing one, else its own.
QAbstractScrollArea* enclosingScroll(PageTextView& view)
{
    // The window itself is still tested, then the walk ends. Null means no scroll area encloses
    // the view; the view's own is not returned, and dump then leaves its scroll line out.
    for (QWidget* up = view.parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) return area;
    return nullptr;
}

QString responderName(const PageTextView& view)
{
    const QWidget* window = view.window();
    // The window's focus widget, not the application's, so a name can be given while another
    // window is active.
    const QWidget* focus = window && window != &view ? window->focusWidget() : nullptr;
    return TestDriver::unqualifiedTypeName(focus).value_or(QStringLiteral("none"));
}

// The first table of the text whose grid is live, with its grid.
std::pair<PageTable*, LiveTableView*> firstLiveTable(PageTextView& view)
{
    // Tables that are not live are passed over. The grid can be null while the table is not, so
    // callers test the two separately. Both are plain pointers that do not keep their objects
    // alive and are meant for immediate use.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const std::shared_ptr<PageBlockAttachment> attachment = view.blockAttachment(block.position());
        if (!attachment || attachment->kind() != PageBlockAttachment::Kind::table || !attachment->live()) continue;
        PageTable* table = attachment->live().get();
        TableGrid* grid = table->madeView();
        return {table, grid ? qobject_cast<LiveTableView*>(grid->widget()) : nullptr};
    }
    return {nullptr, nullptr};
}

} // namespace

// The second number is a length, not an end: a selection from 12 to 15 reads "{12, 3}".
QString rangeText(int location, int length)
{
    return u'{' + QString::number(location) + QStringLiteral(", ") + QString::number(length) + u'}';
}

// Rounds outwards, so the result contains the whole rectangle: x 10.4, y 5.2, width 20.3, height 8
// becomes x 10, y 5, width 21, height 9.
QRectF integral(const QRectF& rect)
{
    return QRectF(rect.toAlignedRect());
}

QRectF visibleRect(const PageTextView& view)
{
    // What of the view its ancestors leave shown, moved by its own scrolling.
    // visibleRegion() would take the view's own viewport, which covers it
    // whole, out of it as well.
    if (!view.isVisible()) return QRectF();
    QRect shown = view.rect();
    // Each ancestor's rectangle is brought into the view's coordinates and intersected, up to and
    // including the window. For a view 2000 high, scrolled by 300 inside an ancestor 600 high, the
    // ancestor's top maps to 300, so 300 to 900 remains.
    for (const QWidget* up = view.parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget())
        shown &= QRect(view.mapFrom(up, QPoint(0, 0)), up->size());
    // Tested before the shift, so a view with nothing showing gives a null rectangle and not an
    // empty one at some scroll position.
    if (shown.isEmpty()) return QRectF();
    return QRectF(shown).translated(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
}

void probe(PageTextView& view)
{
    if (const std::optional<PageChipControl::Hit> chip = firstChip(view)) {
        const QPoint offset = view.viewport()->mapTo(&view, QPoint(0, 0));
        // The chip's frame gets the same viewport shift as characterRect applies, so the drawn
        // place and the place kept in the text can be compared directly.
        const QRectF drawn = chip->frame.translated(offset);
        const QRectF keeps = view.window() ? characterRect(view, chip->index) : QRectF();
        log(QStringLiteral("PageDriver: chip ") + QString::number(chip->index) + QStringLiteral(" drawn ") +
            TestDriver::rectText(drawn) + QStringLiteral(" text keeps ") + TestDriver::rectText(keeps) +
            QStringLiteral(" bounds ") + TestDriver::rectText(chip->chip ? chip->chip->bounds() : QRectF()));
    }
    const QTextCursor cursor = view.textCursor();
    log(QStringLiteral("PageDriver: selection ") +
        rangeText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()) +
        QStringLiteral(" blocks ") + QString::number(view.markedBlocks.size()) + QStringLiteral(" context ") +
        contextText());
}

void dump(PageTextView& view)
{
    QTextDocument* document = view.document();
    QStringList paragraphs;
    int index = 0;
    // Positions and lengths count the paragraph separator: "ab" and "cd" on two paragraphs give
    // [0,3] and [3,2].
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++index) {
        // The last paragraph ends the text without a terminator of its own.
        const int length = block.next().isValid() ? block.length() : block.length() - 1;
        // An empty last paragraph, as after a closing line break, gets no line. An empty document
        // gets none either, since its character count is 1.
        if (!block.next().isValid() && length == 0 && index > 0) break;
        if (document->characterCount() <= 1) break;
        QString text = block.text();
        text.remove(u'\n');
        // Line breaks inside a paragraph become a visible sign, so that every paragraph stays on
        // one line of the log.
        text.replace(QChar::LineSeparator, QChar(0x23CE));
        paragraphs << QStringLiteral("  #") + QString::number(index) + QStringLiteral(" [") +
                          QString::number(block.position()) + u',' + QString::number(length) + QStringLiteral("] ") +
                          toText(view.block(block.position())) + QStringLiteral(" d") +
                          QString::number(view.depth(block.position())) + QStringLiteral(" '") + firstCharacters(text, 80) + u'\'';
    }
    if (QAbstractScrollArea* area = enclosingScroll(view)) {
        // Only a QScrollArea has a widget to describe; for another kind of scroll area this stays
        // null and the rectangle is empty. The "auto false" in the line is fixed text, not a
        // measurement.
        const QWidget* documentView = nullptr;
        if (auto* scroll = qobject_cast<QScrollArea*>(area)) documentView = scroll->widget();
        log(QStringLiteral("PageDriver: dump scroll ") + TestDriver::decimal(area->verticalScrollBar()->value()) +
            QStringLiteral(" insets ") +
            TestDriver::decimal(area->viewport()->geometry().top() - area->contentsRect().top()) +
            QStringLiteral(" auto false constrainedTop ") + TestDriver::decimal(area->verticalScrollBar()->minimum()) +
            QStringLiteral(" doc ") + TestDriver::unqualifiedTypeName(documentView).value_or(QStringLiteral("-")) +
            u' ' + integralText(documentView ? QRectF(documentView->geometry()) : QRectF()));
    }
    const QTextCursor cursor = view.textCursor();
    const std::optional<int> hovered = view.blockGutter().hoveredBlockStart();
    // The paragraphs gathered above go out in this same log call, one per line below the summary.
    log(QStringLiteral("PageDriver: dump selection ") +
        rangeText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()) +
        QStringLiteral(" length ") + QString::number(document->characterCount() - 1) + QStringLiteral(" visible ") +
        integralText(visibleRect(view)) + QStringLiteral(" frame ") + integralText(view.geometry()) +
        QStringLiteral(" responder ") + responderName(view) + QStringLiteral(" handles ") +
        (hovered ? QString::number(*hovered) : QStringLiteral("none")) + u'\n' + paragraphs.join(u'\n'));
}

void wheel(PageTextView& view)
{
    const QWidget* window = view.window() != &view ? view.window() : nullptr;
    // The focus decides the form of the line: a focused cell editor is reported by its cell, text
    // and frame, anything else by the page's selection.
    auto* cell = window ? qobject_cast<PageCellTextView*>(window->focusWidget()) : nullptr;
    const auto [table, grid] = firstLiveTable(view);
    // Taken from the first live table, which need not be the one the focused cell is in; -1 means
    // there is no live table.
    const int rows = table ? table->plan().rows : -1;
    // The grid edits one cell at a time in its one cell editor.
    const int shown = grid && grid->editor() && grid->editor()->window() ? 1 : 0;
    QString place, frame;
    if (cell) {
        const LiveTableView* cellGrid = nullptr;
        // Finds the grid the focused editor sits in by walking up its parents, independently of
        // the first live table.
        for (QWidget* up = cell->parentWidget(); up && !cellGrid; up = up->parentWidget())
            cellGrid = qobject_cast<const LiveTableView*>(up);
        // The slot is an index into the grid's cells and is checked against both ends before use;
        // out of range, a default slot is printed.
        const bool known = cellGrid && cell->slot >= 0 && size_t(cell->slot) < cellGrid->cells().size();
        const LiveTableView::Slot slot = known ? cellGrid->cells()[size_t(cell->slot)].slot : LiveTableView::Slot{};
        QString text = firstCharacters(cell->toPlainText(), 20);
        text.replace(u'\n', QChar(0x23CE));
        place = QStringLiteral("cell ") + QString::number(slot.row) + u' ' + QString::number(slot.column) +
                QStringLiteral(" text '") + text + QStringLiteral("' inWindow ") + yesNo(cell->window() != cell);
        frame = QStringLiteral("frame in page ") +
                integralText(QRectF(cell->mapTo(&view, QPoint(0, 0)), QSizeF(cell->size()))) +
                QStringLiteral(" visible ") + integralText(visibleRect(view));
    } else {
        const QTextCursor cursor = view.textCursor();
        place = QStringLiteral("page ") +
                rangeText(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    }
    log(QStringLiteral("PageDriver: where ") + place + QStringLiteral(" rows ") + QString::number(rows) +
        QStringLiteral(" cellsInWindow ") + QString::number(shown) + u' ' + frame);
}

void hover(PageTextView& view, const QStringList& words)
{
    bool okX = false, okY = false;
    const double x = words[1].toDouble(&okX), y = words[2].toDouble(&okY);
    if (!okX || !okY) return;
    QWidget* window = view.window();
    // Calls the chip control directly instead of sending a mouse event, and reads the hovered chip
    // only afterwards, so the line shows the result of this point. Without an overlay the frame is
    // empty.
    if (!window || window == &view) return;
    // Window points are from the top left here, as the view's own are.
    view.chips().updateHover(view.viewport()->mapFrom(window, QPointF(x, y)));
    const std::optional<int> hovered = view.chips().hovered;
    const MentionHover* overlay = view.chips().hover();
    log(QStringLiteral("PageDriver: hover chip ") + (hovered ? QString::number(*hovered) : QStringLiteral("none")) +
        QStringLiteral(" frame ") + TestDriver::rectText(overlay ? QRectF(overlay->geometry()) : QRectF()));
}

void views(PageTextView& view)
{
    QStringList children;
    // Direct children only. "(hidden)" reflects the child's own hidden state; a child unseen
    // merely because a parent is hidden is not marked.
    for (QObject* child : view.children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            children << TestDriver::unqualifiedTypeName(widget).value_or(QString()) +
                            (widget->isHidden() ? QStringLiteral("(hidden)") : QString()) + u' ' +
                            integralText(widget->geometry());
    log(QStringLiteral("PageDriver: views ") + children.join(QStringLiteral(" | ")));
    // Widgets here draw without layers of their own: the list is empty.
    log(QStringLiteral("PageDriver: layers "));
}

} // namespace corbelia::PageDriverCommands
