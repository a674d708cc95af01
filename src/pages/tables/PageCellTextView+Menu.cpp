// The cell's own menu: clipboard commands, "Turn into" for the paragraph's
// kind and, in an editable table, the row, column and table edits.
#include "pages/tables/LiveTableView.h"

#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "pages/document/Misspelling.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageMenuItems.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/tables/TableControls.h"

#include <QContextMenuEvent>
#include <QTextBlock>

namespace corbelia {

namespace {

// Builds the cell's context menu afresh at each opening, from the caret, the selection, the
// paragraph's kind and the table's plan. The context menu event first settles the caret, then asks
// for the entries, which act later through guarded pointers to the editor and the grid. Entries
// are added in stages, and the list is returned early when the cell is read-only, has no grid or
// stands in a table that cannot be edited.
MenuEntry entry(const QString& title, const QString& icon, std::function<void()> action)
{
    MenuItem item;
    item.id = freshMenuID();
    item.title = title;
    item.icon = icon;
    item.action = std::move(action);
    return MenuEntry::makeItem(std::move(item));
}

} // namespace

const std::vector<PageCellTextView::Command>& PageCellTextView::commands()
{
    // A cell's lines are never quotes or code.
    static const std::vector<Command> list = [] {
        // The list is built at the first call and kept, so callers may hold the reference.
        std::vector<Command> rows;
        for (const BlockKindRow& k : turnIntoRows())
            if (k.kind != Block::quote && k.kind != Block::code) rows.push_back({k.title, k.icon, k.kind});
        return rows;
    }();
    return list;
}

// Changes the kind and keeps what still applies. A bullet at depth 2 turned into a to-do stays at
// depth 2, while turned into a heading it goes back to 0. An empty document is left as it is.
void PageCellTextView::setBlock(Block kind)
{
    if (isReadOnly() || document()->isEmpty()) return;
    QTextCursor c = textCursor();
    QTextBlockFormat format = c.blockFormat();
    const bool list = kind == Block::ul || kind == Block::ol || kind == Block::todo || kind == Block::done;
    format.setProperty(PageTextBridge::property(PageKey::block), toText(kind));
    if (!list) format.setProperty(PageTextBridge::property(PageKey::depth), qint64(0));
    if (kind != Block::ol) format.clearProperty(PageTextBridge::property(PageKey::listStart));
    c.setBlockFormat(format);
}

std::optional<std::pair<std::pair<int, int>, QStringList>> PageCellTextView::spellingGuesses(int index) const
{
    const auto found = misspellingAt(*document(), index);
    if (!found) return std::nullopt;
    // Code is never checked.
    QTextCursor inside(document());
    // Position start + 1 reads the format of the word's first character, and that one character
    // decides for the whole word.
    inside.setPosition(found->first.first + 1);
    if (inside.charFormat().property(PageTextBridge::property(PageKey::code)).toBool()) return std::nullopt;
    return found;
}

std::vector<MenuEntry> PageCellTextView::menuEntries()
{
    // The actions run when an entry is chosen, by which time the editor may have been destroyed.
    // The QPointer then reads as null and the action does nothing.
    QPointer<PageCellTextView> self(this);
    const bool editable = !isReadOnly();
    const bool selected = textCursor().hasSelection();
    std::vector<MenuEntry> entries;
    // Guesses are offered for the word at the caret, three at most, with a separator that is added
    // just when there are guesses. With a selection they are left out, as the commands then
    // concern the selected text.
    if (editable && !selected)
        if (const auto guesses = spellingGuesses(textCursor().position()); guesses && !guesses->second.isEmpty()) {
            const auto [start, length] = guesses->first;
            for (const QString& guess : guesses->second.mid(0, 3))
                entries.push_back(entry(guess, QStringLiteral("textformat.abc"), [self, start, length, guess] {
                    // The cell may have become read-only while the menu was open, so this is asked
                    // again here.
                    if (!self || self->isReadOnly()) return;
                    QTextCursor word(self->document());
                    word.setPosition(start);
                    word.setPosition(start + length, QTextCursor::KeepAnchor);
                    word.insertText(guess);
                }));
            entries.push_back(MenuEntry::separator(freshMenuID()));
        }
    MenuEntry cut = entry(QStringLiteral("Cut"), QStringLiteral("scissors"), [self] {
        if (self) self->cut();
    });
    cut.item.hint = QStringLiteral("Ctrl+X");
    // Commands that cannot run are shown disabled instead of being left out, so the clipboard part
    // has the same shape in every cell.
    cut.item.disabled = !selected || !editable;
    entries.push_back(cut);
    MenuEntry copy = entry(QStringLiteral("Copy"), QStringLiteral("document.on.document"), [self] {
        if (self) self->copy();
    });
    copy.item.hint = QStringLiteral("Ctrl+C");
    copy.item.disabled = !selected;
    entries.push_back(copy);
    MenuEntry paste = entry(QStringLiteral("Paste"), QStringLiteral("document.on.clipboard"), [self] {
        if (self) self->paste();
    });
    paste.item.hint = QStringLiteral("Ctrl+V");
    paste.item.disabled = !editable;
    entries.push_back(paste);
    entries.push_back(MenuEntry::separator(freshMenuID()));
    MenuEntry all = entry(QStringLiteral("Select all"), QStringLiteral("selection.pin.in.out"), [self] {
        if (!self) return;
        // Everything but the final line feed.
        QTextCursor c(self->document());
        c.setPosition(self->document()->characterCount() - 1, QTextCursor::KeepAnchor);
        self->setTextCursor(c);
    });
    all.item.hint = QStringLiteral("Ctrl+A");
    entries.push_back(all);
    if (!editable || !m_grid) return entries;

    // A missing or unknown kind counts as a paragraph. The folding below serves the check mark
    // alone: a finished to-do ticks the to-do row and headings 4 to 6 tick the paragraph row,
    // without any change to the text.
    Block here = blockFromText(textCursor().blockFormat().property(PageTextBridge::property(PageKey::block)).toString())
                     .value_or(Block::p);
    if (here == Block::done) here = Block::todo;
    if (here == Block::h4 || here == Block::h5 || here == Block::h6) here = Block::p;
    std::vector<MenuEntry> turn;
    for (const Command& command : commands()) {
        const Block kind = command.kind;
        MenuEntry e = entry(command.title, command.icon, [self, kind] {
            if (self) self->setBlock(kind);
        });
        e.item.checked = kind == here;
        turn.push_back(e);
    }
    entries.push_back(MenuEntry::separator(freshMenuID()));
    MenuEntry into = entry(QStringLiteral("Turn into"), QStringLiteral("arrow.triangle.2.circlepath"), nullptr);
    into.item.submenu = turn;
    entries.push_back(into);

    PageTable& table = m_grid->table();
    // A negative slot means the editor stands on no cell, and it would be no valid index into the
    // cells on the next line.
    if (!table.editable() || slot < 0) return entries;
    const LiveTableView::Slot s = m_grid->cells()[static_cast<size_t>(slot)].slot;
    const PageTable::Plan plan = table.plan();
    const std::vector<TableEdit> edits = TableEdit::cellMenu(s.row, s.column, s.rowSpan, s.colSpan, plan.rows, plan.columns);
    QPointer<LiveTableView> grid(m_grid);
    // Wraps an edit as a menu action. Deleting the table returns at once, with no checkpoint or
    // focus move here. For other edits that have an undo name, the checkpoint must come before
    // apply, since it records the state to go back to. The grid is tested again after apply,
    // before the focus moves to the cell the edit names.
    const auto run = [grid](const TableEdit& edit) {
        return [grid, edit] {
            if (!grid) return;
            PageTable& t = grid->table();
            if (edit.op == TableEdit::Op::deleteTable) return t.remove();
            if (edit.undoName) t.checkpoint(*edit.undoName, t.undo ? t.undo() : nullptr);
            edit.apply(t);
            if (grid && edit.focus) grid->focusCell(edit.focus->first, edit.focus->second);
        };
    };
    std::vector<MenuEntry> insert;
    // The first four edits must be the inserts, and cellMenu must give at least four, because they
    // are picked by index. What follows them goes straight into the menu, marked as dangerous.
    for (size_t k = 0; k < 4; ++k) insert.push_back(entry(edits[k].title, edits[k].icon, run(edits[k])));
    entries.push_back(MenuEntry::separator(freshMenuID()));
    MenuEntry add = entry(QStringLiteral("Insert"), QStringLiteral("plus.square"), nullptr);
    add.item.submenu = insert;
    entries.push_back(add);
    entries.push_back(MenuEntry::separator(freshMenuID()));
    for (size_t k = 4; k < edits.size(); ++k) {
        MenuEntry e = entry(edits[k].title, edits[k].icon, run(edits[k]));
        e.item.danger = true;
        e.item.disabled = edits[k].disabled;
        entries.push_back(e);
    }
    return entries;
}

void PageCellTextView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QWidget* top = window();
    // An empty document has one character, its closing separator, and gets no menu. From here on
    // there is at least one real character, so the limit below is never negative.
    if (!top || document()->characterCount() < 2) return;
    // A click outside the selection moves the caret there (never past the
    // final line feed).
    const QPoint at = viewport()->mapFrom(this, event->pos());
    const int i = std::min(cursorForPosition(at).position(), document()->characterCount() - 2);
    const QTextCursor s = textCursor();
    // A click within the selection, its edges included, keeps it, so that Cut and Copy act on it.
    // The caret has to be placed before menuEntries runs, which reads it for the spelling guesses
    // and the disabled states.
    if (!s.hasSelection() || i < s.selectionStart() || i > s.selectionEnd()) {
        QTextCursor c(document());
        c.setPosition(std::max(i, 0));
        setTextCursor(c);
    }
    setFocus(Qt::MouseFocusReason);
    // The menu is placed in window coordinates, so the global point is mapped to the top-level
    // window. The rectangle has no size and sits a little below the pointer.
    const QPoint inWindow = top->mapFromGlobal(event->globalPos());
    MenuCenter::shared().open(QStringLiteral("cell-text"), QRectF(inWindow.x(), inWindow.y() + 6.6, 0, 0),
                              MenuPlacement::at, 220, menuEntries());
}

} // namespace corbelia
