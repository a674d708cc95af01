/*
 * Watches the key presses of a page and moves the focus into a table that lies next to the caret's
 * paragraph. The filter first rules out modifiers, selections and carets that are not at the
 * paragraph's edge, then looks for a live grid in the neighbouring block and gives it the focus.
 * In all other cases the key goes on to the page, so normal caret movement is kept. One filter per
 * page is enough, and it is destroyed with the page.
 */
#include "pages/tables/TableArrows.h"

#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace corbelia {

namespace {

const char* arrowsKey = "corbeliaTableArrows";

LiveTableView* gridAt(PageTextView& page, const QTextBlock& block)
{
    if (!block.isValid()) return nullptr;
    const auto a = page.blockAttachment(block.position());
    // A table whose view has not been made yet cannot take the focus, so it counts as no table and
    // the page keeps the key.
    if (!a || a->kind() != PageBlockAttachment::Kind::table || !a->live() || !a->live()->madeView()) return nullptr;
    return qobject_cast<LiveTableView*>(a->live()->madeView()->widget());
}

} // namespace

void TableArrows::install(PageTextView& page)
{
    // The object name marks the filter, so a second call finds it and adds nothing. Two filters
    // would both act on one key.
    if (page.findChild<TableArrows*>(QString::fromLatin1(arrowsKey), Qt::FindDirectChildrenOnly)) return;
    new TableArrows(page);
}

TableArrows::TableArrows(PageTextView& page)
    : QObject(&page)
    , m_page(page)
{
    setObjectName(QString::fromLatin1(arrowsKey));
    page.installEventFilter(this);
}

bool TableArrows::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_page || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const QTextCursor c = m_page.textCursor();
    if (c.hasSelection()) return false;
    const QTextBlock block = c.block();
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
        // Right at the end of the line above enters the first cell at its
        // start; Left at the start of the line below, the last cell at its end.
        const bool right = key->key() == Qt::Key_Right;
        // A block's length includes its separator: "abc" has length 4, so the end of the line is
        // position 3.
        if (right ? c.positionInBlock() != block.length() - 1 : c.positionInBlock() != 0) return false;
        LiveTableView* grid = gridAt(m_page, right ? block.next() : block.previous());
        if (!grid || grid->order().empty()) return false;
        grid->focusEdge(!right, true);
        return true;
    }
    const bool down = key->key() == Qt::Key_Down;
    if (!down && key->key() != Qt::Key_Up) return false;
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return false;
    // Up and Down go by visual lines, so in a wrapped paragraph the caret first walks through its
    // lines.
    const QTextLine line = layout->lineForTextPosition(c.positionInBlock());
    if (!line.isValid()) return false;
    // Only from the line next to the table.
    if (down && line.lineNumber() != layout->lineCount() - 1) return false;
    if (!down && line.lineNumber() != 0) return false;
    LiveTableView* grid = gridAt(m_page, down ? block.next() : block.previous());
    if (!grid || grid->order().empty()) return false;
    grid->focusEdge(!down, false);
    return true;
}

} // namespace corbelia
