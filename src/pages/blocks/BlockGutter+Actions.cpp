/*
 * Carries out the commands behind the two gutter handles: the plus inserts an empty line, the grip
 * opens a menu, and its rows turn, move, duplicate or delete a block. Commands name a block by its
 * index in blockItems(), and that index holds only until the text changes, so the range is read
 * out before any edit. Moving, duplicating and deleting ask shouldChangeText(), edit inside one
 * undo step, restyle, then put the caret back. While the menu is open m_menuIndex is set, which
 * keeps the handles still; menuClosed() clears it on both ways out, by a chosen row or by
 * dismissal.
 */
#include "pages/blocks/BlockGutter.h"

#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "pages/blocks/GutterHandle.h"
#include "pages/tools/MenuAnchor.h"
#include "pages/tools/PageMenuItems.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageDepths.h"

#include <QJsonDocument>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace corbelia {

namespace {

// The kind the menu shows as current: done is a to-do, small headings are text.
Block menuKind(Block kind)
{
    // Only the tick in the menu uses this mapping. turn() compares the real kind, so turning an h4
    // block into p still converts it although p is already shown as current.
    switch (kind) {
    case Block::done: return Block::todo;
    case Block::h4:
    case Block::h5:
    case Block::h6: return Block::p;
    default: return kind;
    }
}

} // namespace

// Adds a plain paragraph below the hovered block, or above it when the plus reports option(), then
// opens the slash menu there. The hovered range and option() are read first, because
// placeHandles(std::nullopt) clears m_hover.
void BlockGutter::addBlock()
{
    if (!m_hover || m_hover->first >= int(blockItems().size())) return;
    const BlockItems::Range r = blockItems()[size_t(m_hover->first)];
    const bool above = m_plus->option();
    placeHandles(std::nullopt);
    m_page.setFocus(Qt::OtherFocusReason);
    QTextDocument* text = m_page.document();
    const QTextBlock first = text->findBlock(r.location);
    int at = r.location;
    // A single empty plain line is used as it is.
    const bool reuse = !above && r.length == 1 && text->characterAt(r.location) == QChar::ParagraphSeparator &&
                       PageStyle::block(first) == Block::p &&
                       !first.blockFormat().hasProperty(PageTextBridge::property(PageKey::inQuote));
    if (!reuse) {
        // For a block at 10 with length 5, above gives 10 and below gives 15, the first position
        // after its line break. A line put above takes the block's depth, one put below starts at
        // depth 0.
        at = above ? r.location : r.end();
        const qint64 depth = above ? BlockItems::depthAt(paragraphs(), r.location) : 0;
        if (m_page.shouldChangeText()) {
            m_page.ensureTrailingNewline();
            QTextCursor c(text);
            c.beginEditBlock();
            // A new empty paragraph at `at`; what followed keeps its keys.
            if (at >= text->characterCount()) {
                // The last cursor position is characterCount() - 1. With 15 characters and `at`
                // 15, the break goes in at 14 and the new last paragraph starts at 15, so `at`
                // points to it.
                c.setPosition(text->characterCount() - 1);
                c.insertBlock(text->lastBlock().blockFormat(), QTextCharFormat());
            } else {
                // A break at the start of a paragraph leaves the empty line at `at` and pushes the
                // text into the new block. That block must be given the old format, or the pushed
                // text would lose it.
                const QTextBlock there = text->findBlock(at);
                c.setPosition(at);
                c.insertBlock(there.blockFormat(), QTextCharFormat());
            }
            // The empty line may still carry its neighbour's format, so it is made plain here. The
            // range of length 1 covers just its line break and leaves the next paragraph alone.
            m_page.setBlock(Block::p, std::pair(at, 1), false, depth, false);
            PageStyle::restyleAround(text, at, 1);
            m_page.didChangeText();
            c.endEditBlock();
        }
    }
    // If the edit was refused, `at` can be one past the last cursor position; the minimum keeps
    // the caret valid.
    QTextCursor caret(text);
    caret.setPosition(std::min(at, textLength() - 1));
    m_page.setTextCursor(caret);
    if (!m_page.keeper().scrollToShow(at, 0, 26.4)) m_page.ensureCursorVisible();
    if (m_page.onChange) m_page.onChange();
    const QPointer<BlockGutter> self(this);
    // The zero timer waits until control is back in the event loop, so the press and the edit are
    // finished when the menu opens. showHandles() then places the handles directly, without the
    // checks that make hover() and refresh() hold off.
    QTimer::singleShot(0, this, [self, at] {
        if (!self) return;
        self->m_page.slash().open();
        self->showHandles(at);
    });
}

// Builds the rows for one block; an index out of range gives an empty list. The actions keep the
// index, not the range, and each command looks the range up again when it runs.
std::vector<MenuEntry> BlockGutter::menuEntries(int item)
{
    std::vector<MenuEntry> entries;
    if (item < 0 || item >= int(blockItems().size())) return entries;
    const BlockItems::Range r = blockItems()[size_t(item)];
    const Block kind = PageStyle::block(r.location, m_page.document());
    const std::vector<int> sibs = siblings(item);
    const auto at = std::find(sibs.begin(), sibs.end(), item);
    // An item not found among its siblings counts as position 0, which turns Move up off.
    // moveBlock() searches again and does nothing for such an item.
    const int position = at == sibs.end() ? 0 : int(at - sibs.begin());
    const QPointer<BlockGutter> self(this);
    auto row = [&](const QString& title, const QString& icon, std::function<void(BlockGutter&)> effect) {
        MenuItem it;
        it.id = freshMenuID();
        it.title = title;
        it.icon = icon;
        // The menu state is cleared before the effect runs, because hover() and refresh() do
        // nothing while m_menuIndex is set. The weak pointer covers a gutter destroyed while the
        // menu is open.
        it.action = [self, effect] {
            if (!self) return;
            self->menuClosed();
            effect(*self);
        };
        return it;
    };
    // Attachments have to be kept out here, since turn() itself refuses only hr and raw.
    const bool textBlock = !m_page.blockAttachment(r.location) && kind != Block::hr && kind != Block::raw;
    if (textBlock) {
        entries.push_back(MenuEntry::label(QStringLiteral("Turn into")));
        for (const BlockKindRow& k : turnIntoRows()) {
            const Block target = k.kind;
            MenuItem it = row(k.title, k.icon,
                              [item, target](BlockGutter& g) { g.turn(item, target); });
            it.checked = menuKind(kind) == target;
            entries.push_back(MenuEntry::makeItem(std::move(it)));
        }
        entries.push_back(MenuEntry::separator(freshMenuID()));
    }
    MenuItem up = row(QStringLiteral("Move up"), QStringLiteral("arrow.up"), [item](BlockGutter& g) { g.moveBlock(item, -1); });
    up.disabled = position == 0;
    entries.push_back(MenuEntry::makeItem(std::move(up)));
    MenuItem down =
        row(QStringLiteral("Move down"), QStringLiteral("arrow.down"), [item](BlockGutter& g) { g.moveBlock(item, 1); });
    // With three siblings the last has position 2, and 2 >= 3 - 1 disables the row. An only block
    // has both moves disabled.
    down.disabled = position >= int(sibs.size()) - 1;
    entries.push_back(MenuEntry::makeItem(std::move(down)));
    entries.push_back(MenuEntry::makeItem(row(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
                                              [item](BlockGutter& g) { g.duplicateBlock(item); })));
    MenuItem del = row(QStringLiteral("Delete"), QStringLiteral("trash"), [item](BlockGutter& g) { g.deleteBlock(item); });
    del.danger = true;
    entries.push_back(MenuEntry::makeItem(std::move(del)));
    return entries;
}

// Works as a toggle: with the menu already open, a second press closes it. Otherwise it marks the
// hovered block as picked, works out on which side the menu fits and opens it with the selection
// saved for menuDismissed().
void BlockGutter::openBlockMenu()
{
    if (m_menuIndex) {
        MenuCenter::shared().close();
        return;
    }
    if (!m_hover || m_hover->first >= int(blockItems().size())) return;
    const int k = m_hover->first;
    // Saved as start and length, so the direction of the selection is not kept. Plain numbers are
    // enough because only a dismissal uses them, and that makes no edit itself.
    const QTextCursor kept = m_page.textCursor();
    const std::pair<int, int> selection(kept.selectionStart(), kept.selectionEnd() - kept.selectionStart());
    // Set before anything else changes, so that hover() and refresh() leave the grip in place
    // under the menu.
    m_menuIndex = k;
    watchScroll();
    setPicked(blockItems()[size_t(k)]);
    m_grip->setOpen(true);
    std::vector<MenuEntry> entries = menuEntries(k);
    // Room above and below the grip in the window decides the direction.
    const QRectF anchor = menuAnchor(m_grip);
    const double windowHeight = m_page.window() ? m_page.window()->height() : 0;
    const double below = windowHeight - 8 - (anchor.bottom() + 8.8);
    const double above = anchor.top() - 8.8 - (m_page.inMain ? 63.8 : 22.0);
    double needed = 13.2;
    for (const MenuEntry& e : entries)
        needed += e.kind == MenuEntry::Kind::item ? 35.2 : e.kind == MenuEntry::Kind::label ? 30.8 : 14.3;
    // The menu goes up only if it does not fit below and there is more room above. Four item rows
    // need 13.2 + 4 * 35.2 = 154. In a window 800 high with the grip from 676 to 700, below is
    // 83.2 and above, outside the main window, is 645.2, so it opens upwards.
    const bool upwards = below < needed && below < above;
    const double room = upwards ? above : below;
    std::optional<double> maxHeight;
    // A limit is passed only when the rows do not fit. A room of 220 gives 220 / 1.1 = 200; a room
    // of 110 is first raised to 132 and gives 120, so the menu never shrinks to nothing.
    if (room < needed) maxHeight = std::max(room, 132.0) / 1.1;
    // The ticked row is highlighted if it is enabled, otherwise the first enabled one. The id is
    // copied out now because the entries are moved into the menu below.
    std::optional<QString> highlight;
    for (const MenuEntry& e : entries)
        if (e.kind == MenuEntry::Kind::item && !e.item.disabled && e.item.checked.value_or(false)) {
            highlight = e.item.id;
            break;
        }
    if (!highlight)
        for (const MenuEntry& e : entries)
            if (e.kind == MenuEntry::Kind::item && !e.item.disabled) {
                highlight = e.item.id;
                break;
            }
    const QPointer<BlockGutter> self(this);
    MenuCenter::shared().open(QStringLiteral("block"), anchor, upwards ? MenuPlacement::topStart : MenuPlacement::bottomStart,
                              232, std::move(entries), maxHeight, false, false, std::nullopt, [self, selection] {
                                  if (self) self->menuDismissed(selection);
                              });
    MenuCenter::shared().setHighlighted(highlight);
}

// Shared end of the menu for a chosen row and for a dismissal. With m_menuScroll empty,
// scrolledUnderMenu() does nothing until watchScroll() sets it again, so its signal connections
// can stay.
void BlockGutter::menuClosed()
{
    m_menuIndex.reset();
    m_menuScroll.reset();
    if (m_grip) m_grip->setOpen(false);
    setPicked(std::nullopt);
    placeHandles(std::nullopt);
}

void BlockGutter::menuDismissed(std::pair<int, int> selection)
{
    menuClosed();
    m_page.setFocus(Qt::OtherFocusReason);
    // The end must be a valid cursor position, so the test is strict. With a text length of 20, a
    // selection of 4 from 15 ends at 19 and is restored; one of 5 ends at 20 and is not.
    if (selection.first + selection.second < textLength()) {
        QTextCursor c(m_page.document());
        c.setPosition(selection.first);
        c.setPosition(selection.first + selection.second, QTextCursor::KeepAnchor);
        m_page.setTextCursor(c);
    }
}

void BlockGutter::turn(int item, Block kind)
{
    if (item < 0 || item >= int(blockItems().size())) return;
    m_page.setFocus(Qt::OtherFocusReason);
    const BlockItems::Range r = blockItems()[size_t(item)];
    QTextDocument* text = m_page.document();
    const QTextBlock paragraph = text->findBlock(r.location);
    const Block current = PageStyle::block(paragraph);
    // A done block counts as a to-do, so choosing to-do for it changes nothing and it stays done.
    if ((current == Block::done ? Block::todo : current) == kind || current == Block::hr || current == Block::raw)
        return;
    const QTextCursor kept = m_page.textCursor();
    QTextCursor group(text);
    // The outer edit block joins the new kind, the cleared quote mark and the depth changes, so
    // one undo takes them all back.
    group.beginEditBlock();
    m_page.setBlock(kind, std::pair(paragraph.position(), paragraph.length()), false, 0, true);
    // Leaving a quote also removes inQuote from the paragraph's format. addBlock() tests that
    // property before it reuses an empty line.
    if (current == Block::quote && kind != Block::quote) {
        QTextCursor c(text);
        c.setPosition(paragraph.position());
        QTextBlockFormat f = c.blockFormat();
        f.clearProperty(PageTextBridge::property(PageKey::inQuote));
        c.setBlockFormat(f);
    }
    if (!isList(kind) && kind != Block::p) {
        // The lines nested under the block come one level out.
        const auto [start, length] = PageDepths::groupRange(text, paragraph.position(), paragraph.length());
        // What remains of the group after the first paragraph. For a paragraph at 10 with length 6
        // in a group from 10 to 30, rest is 30 - 16 = 14, and the lines from 16 to 30 move out by
        // one level. With nothing nested it is 0 and the step is skipped.
        const int rest = start + length - (paragraph.position() + paragraph.length());
        if (rest > 0)
            m_page.applyDepthChanges(
                PageDepths::changes(text, paragraph.position() + paragraph.length(), rest, -1));
    }
    group.endEditBlock();
    if (kept.selectionEnd() < textLength()) m_page.setTextCursor(kept);
    m_page.resetTypingAttributes();
    if (m_page.onChange) m_page.onChange();
}

// Translates an index in blockItems() into a position among the siblings, which is what
// moveBlocks() expects. The target may fall outside the list, such as -1 for the first block moved
// up; whether there is a move is left to BlockItems::plan().
void BlockGutter::moveBlock(int item, int delta)
{
    const std::vector<int> sibs = siblings(item);
    const auto at = std::find(sibs.begin(), sibs.end(), item);
    if (at == sibs.end()) return;
    const int p = int(at - sibs.begin());
    moveBlocks(p, p + delta, sibs);
}

// `from` and `to` are positions in `list`, not item indexes; an empty list stands for all blocks.
// The affected span is rebuilt in its new order and replaced in one go, with the caret carried
// along. Returns false only when there is no move to make.
bool BlockGutter::moveBlocks(int from, int to, const std::vector<int>& list)
{
    // A copy, not a reference: the replacement makes the cached ranges out of date, and the old
    // ones are still needed afterwards to place the caret.
    const std::vector<BlockItems::Range> items = blockItems();
    std::vector<int> all = list;
    if (all.empty())
        for (int i = 0; i < int(items.size()); ++i) all.push_back(i);
    const std::optional<BlockItems::Move> move = BlockItems::plan(items, all, from, to);
    if (!move) return false;
    QTextDocument* text = m_page.document();
    const int moved = all[size_t(from)];
    const QTextCursor kept = m_page.textCursor();
    const int caret = kept.selectionStart();
    const int selected = kept.selectionEnd() - caret;
    AttributedText rebuilt;
    int movedStart = move->span.location;
    std::optional<int> caretAt;
    for (int index : move->order) {
        const BlockItems::Range r = items[size_t(index)];
        // The new start is the span's start plus what has been collected so far. If A at 10 to 15
        // and B at 15 to 23 swap, B starts at 10 and A at 18, so a caret at 12 in A ends up at 18
        // + 12 - 10 = 20.
        const int newStart = move->span.location + int(rebuilt.length());
        if (index == moved) movedStart = newStart;
        // The moved block has the last word if more than one range holds the caret.
        if (caret >= r.location && caret < r.end() && (index == moved || !caretAt)) caretAt = newStart + caret - r.location;
        rebuilt.append(PageTextBridge::text(*text, r.location, r.length));
    }
    m_page.setFocus(Qt::OtherFocusReason);
    if (m_page.shouldChangeText()) {
        QTextCursor c(text);
        c.beginEditBlock();
        c.setPosition(move->span.location);
        // At the end of the text the last line break is the document's own.
        const bool atEnd = move->span.end() >= text->characterCount();
        c.setPosition(atEnd ? text->characterCount() - 1 : move->span.end(), QTextCursor::KeepAnchor);
        // With 30 characters and a span from 10 to 30, only 10 to 29 can be selected, so 19 of the
        // 20 rebuilt characters go in. Inserting the last break too would leave an extra empty
        // paragraph.
        PageTextBridge::insert(c, atEnd ? rebuilt.mid(0, rebuilt.length() - 1) : rebuilt);
        PageStyle::restyleAround(text, move->span.location, move->span.length);
        // The editor's own change step and the top inset (the first block may
        // have changed) belong to the same step of undo.
        m_page.updateTopInset();
        m_page.didChangeText();
        c.endEditBlock();
        const BlockItems::Range old = items[size_t(moved)];
        const bool inMoved = caret >= old.location && caret < old.end();
        // A caret in the moved block always follows it, cut to the text's end if need be, and is
        // scrolled into view. One in another moved piece is restored only if its whole selection
        // fits. Outside the span caretAt is empty and the page's cursor is left to follow the edit
        // by itself.
        if (inMoved || (caretAt && *caretAt + selected < textLength())) {
            const int start = inMoved ? movedStart + caret - old.location : *caretAt;
            QTextCursor again(text);
            again.setPosition(std::min(start, textLength() - 1));
            again.setPosition(std::min(start + selected, textLength() - 1), QTextCursor::KeepAnchor);
            m_page.setTextCursor(again);
            if (inMoved && !m_page.keeper().scrollToShow(start, selected, 26.4)) m_page.ensureCursorVisible();
        }
    }
    if (m_page.onChange) m_page.onChange();
    return true;
}

void BlockGutter::duplicateBlock(int item)
{
    if (item < 0 || item >= int(blockItems().size())) return;
    const BlockItems::Range r = blockItems()[size_t(item)];
    QTextDocument* text = m_page.document();
    AttributedText copy = PageTextBridge::text(*text, r.location, r.length);
    // Each block of the copy gets an attachment of its own: the two share no
    // live table.
    for (qsizetype i = 0; i < copy.length(); ++i) {
        if (copy.string().at(i) != objectReplacement) continue;
        const Attributes& attributes = copy.attributes(i);
        const auto held = attributes.constFind(PageKey::attachment);
        if (held == attributes.constEnd()) continue;
        const auto* object = std::get_if<std::shared_ptr<TextAttachment>>(&*held);
        const auto attachment = object ? std::dynamic_pointer_cast<PageBlockAttachment>(*object) : nullptr;
        if (!attachment) continue;
        // The sources are tried from newest to oldest: the table as edited, then the stored raw
        // text, then the attachment's own node.
        std::optional<QString> json = attachment->editedTableJSON();
        if (!json) json = stringAttribute(copy.attributes(i), PageKey::raw);
        QJsonObject node = attachment->node();
        if (json) {
            // Text that does not parse to a JSON object leaves the attachment's node in use.
            const QJsonDocument parsed = QJsonDocument::fromJson(json->toUtf8());
            if (parsed.isObject()) node = parsed.object();
        }
        if (const auto fresh = PageBlockAttachment::make(node)) {
            copy.addAttribute(PageKey::attachment, AttributeValue(std::static_pointer_cast<TextAttachment>(fresh)), i, 1);
            if (json) copy.addAttribute(PageKey::raw, AttributeValue(*json), i, copy.length() - i);
        }
    }
    m_page.setFocus(Qt::OtherFocusReason);
    if (m_page.shouldChangeText()) {
        const QTextCursor kept = m_page.textCursor();
        QTextCursor c(text);
        c.beginEditBlock();
        if (r.end() >= text->characterCount()) {
            // After the last paragraph: a line break of its own first.
            AttributedText after;
            // The added break now ends the old last paragraph, so it carries that paragraph's
            // format. The copy gives up its own final break in exchange.
            after.append(QStringLiteral("\n"), PageTextBridge::attributes(text->lastBlock().blockFormat()));
            after.append(copy.mid(0, copy.length() - 1));
            // For a block from 20 to 30 at the end, ten characters go in at 29: the break and nine
            // of the copy. The copy therefore starts at 30, which is r.end() as in the other
            // branch, and the restyling below fits both.
            c.setPosition(text->characterCount() - 1);
            PageTextBridge::insert(c, after);
        } else {
            c.setPosition(r.end());
            PageTextBridge::insert(c, copy);
        }
        PageStyle::restyleAround(text, r.end(), int(copy.length()));
        // The editor's own change step and the top inset (the first block may
        // have changed) belong to the same step of undo.
        m_page.updateTopInset();
        m_page.didChangeText();
        c.endEditBlock();
        // Qt moves a QTextCursor along with edits, so this one needs no correction by hand.
        m_page.setTextCursor(kept);
    }
    if (m_page.onChange) m_page.onChange();
}

void BlockGutter::deleteBlock(int item)
{
    if (item < 0 || item >= int(blockItems().size())) return;
    const BlockItems::Range r = blockItems()[size_t(item)];
    QTextDocument* text = m_page.document();
    const QTextCursor kept = m_page.textCursor();
    const int s = kept.selectionStart();
    const int sl = kept.selectionEnd() - s;
    m_page.setFocus(Qt::OtherFocusReason);
    if (m_page.shouldChangeText()) {
        QTextCursor c(text);
        c.beginEditBlock();
        if (r.end() >= text->characterCount()) {
            // The last paragraph goes with the line break before it.
            c.setPosition(std::max(r.location - 1, 0));
            // For a last block from 20 to 30 this removes 19 to 29, still ten characters, because
            // the document's final break cannot be selected. For a block at 0 the start stays 0
            // and an empty paragraph remains.
            c.setPosition(text->characterCount() - 1, QTextCursor::KeepAnchor);
        } else {
            c.setPosition(r.location);
            c.setPosition(r.end(), QTextCursor::KeepAnchor);
        }
        c.removeSelectedText();
        m_page.ensureTrailingNewline();
        const int length = textLength();
        PageStyle::restyleAround(text, std::min(std::max(length - 1, 0), r.location), 0);
        // The editor's own change step and the top inset (the first block may
        // have changed) belong to the same step of undo.
        m_page.updateTopInset();
        m_page.didChangeText();
        c.endEditBlock();
        // Reads the length at each call, so it clamps to the text as it is after the removal.
        auto clampTo = [&](int x) { return std::clamp(x, 0, std::max(textLength() - 1, 0)); };
        QTextCursor again(text);
        // A selection after the block shifts back by its length: with 10 to 15 deleted, one from
        // 20 to 23 becomes 15 to 18. One that reaches into the block shrinks to a caret where the
        // block began. One wholly before it needs no change.
        if (s >= r.end()) {
            again.setPosition(clampTo(s - r.length));
            again.setPosition(clampTo(s - r.length + sl), QTextCursor::KeepAnchor);
            m_page.setTextCursor(again);
        } else if (s + sl > r.location) {
            again.setPosition(clampTo(r.location));
            m_page.setTextCursor(again);
        }
    }
    if (m_page.onChange) m_page.onChange();
}

} // namespace corbelia
