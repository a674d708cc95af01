/*
 * Builds and opens the right-click menu of a page's text view and carries out some of its
 * commands. One entry point turns the pointer into a text position and tries the special cases in
 * order (divider line, picture or embed, chip), then falls back to link entries followed by
 * general text entries. It settles the caret first, because the text entries read the view's
 * cursor again when they are built. Actions run later, when an entry is picked, so they hold the
 * view weakly and carry the positions captured at opening. Edits made here ask the view for
 * permission first and report the change afterwards.
 */
#include "pages/tools/PageContextMenu.h"
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "pages/document/LinkDialog.h"
#include "pages/document/Misspelling.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageClicks.h"
#include "pages/editor/PageDeletion.h"
#include "pages/editor/PageKeyCommands.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/tools/PageMenuItems.h"
#include "pages/editor/PagePointer.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageTypedShortcuts.h"
#include "platform/PlatformWords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace corbelia {

// The entries for plain text at `index`: spelling guesses, clipboard commands, then the "Turn
// into" and "Insert" submenus. `index` serves the spelling and code tests; what else depends on
// place goes by the view's current cursor, so the caller must have placed that beforehand.
std::vector<MenuEntry> PageContextMenu::textEntries(int index) {
    // The menu may outlast the view, so each action checks this pointer before using it.
    QPointer<PageTextView> self(&m_view);
    const QTextCursor s = m_view.textCursor();
    const bool editable = !m_view.isReadOnly();
    std::vector<MenuEntry> entries;
    // Guesses are for a bare caret: with a selection, the commands concern the selected text
    // rather than one word.
    if (editable && !s.hasSelection() && !m_view.isCode(index))
        if (const auto guesses = spellingGuesses(index); guesses && !guesses->second.isEmpty()) {
            // The first pair is the word's start and length, the second member its replacements,
            // of which at most three are offered.
            const auto [start, length] = guesses->first;
            for (const QString& guess : guesses->second.mid(0, 3))
                entries.push_back(
                    pageMenuItem(guess, QStringLiteral("textformat.abc"), [self, start, length, guess] {
                        if (self) self->contextMenu().replaceWord(start, length, guess);
                    }));
            entries.push_back(MenuEntry::separator(freshMenuID()));
        }
    MenuEntry cutEntry = pageMenuItem(QStringLiteral("Cut"), QStringLiteral("scissors"), [self] {
        // `cutBlock` gets the first try. The ordinary cut runs only when it returns false, so one
        // command never cuts twice.
        if (self && !self->deletion().cutBlock()) self->deleteResettingPage([self] { self->cut(); });
    });
    cutEntry.item.hint = QStringLiteral("Ctrl+X");
    // Cut needs both a selection and an editable view, while Copy below needs just the selection
    // and so still works on a read-only page.
    cutEntry.item.disabled = !s.hasSelection() || !editable;
    entries.push_back(cutEntry);
    MenuEntry copyEntry =
        pageMenuItem(QStringLiteral("Copy"), QStringLiteral("document.on.document"), [self] {
            if (self) self->copy();
        });
    copyEntry.item.hint = QStringLiteral("Ctrl+C");
    copyEntry.item.disabled = !s.hasSelection();
    entries.push_back(copyEntry);
    MenuEntry pasteEntry =
        pageMenuItem(QStringLiteral("Paste"), QStringLiteral("document.on.clipboard"), [self] {
            // The qualified name picks QTextEdit's paste, whatever the view class may declare
            // under the same name.
            if (self) self->QTextEdit::paste();
        });
    pasteEntry.item.hint = QStringLiteral("Ctrl+V");
    pasteEntry.item.disabled = !editable;
    entries.push_back(pasteEntry);
    entries.push_back(MenuEntry::separator(freshMenuID()));
    MenuEntry all =
        pageMenuItem(QStringLiteral("Select all"), QStringLiteral("selection.pin.in.out"), [self] {
            if (self) self->selectAllTwoStep();
        });
    all.item.hint = QStringLiteral("Ctrl+A");
    entries.push_back(all);
    // The block where the selection starts decides both submenus, even if the selection reaches
    // into blocks of other kinds.
    const Block here = m_view.block(s.selectionStart());
    if (editable && here != Block::hr && here != Block::raw && !m_view.blockAttachment(s.selectionStart())) {
        // Folds kinds together for the check mark only: a done item ticks the to-do row, and a
        // caret in an h5 ticks the row for p. The block itself keeps its kind until a row is
        // picked.
        Block current = here == Block::done ? Block::todo : here;
        if (current == Block::h4 || current == Block::h5 || current == Block::h6) current = Block::p;
        std::vector<MenuEntry> turn;
        for (const BlockKindRow& k : turnIntoRows()) {
            // Notes accept a smaller set of block kinds, so rows outside that set are left out
            // rather than shown disabled.
            if (m_view.notes && !PageTextView::notesBlocks().contains(k.kind)) continue;
            const Block kind = k.kind;
            MenuEntry e = pageMenuItem(k.title, k.icon, [self, kind] {
                if (self) self->keys().setBlockKind(kind);
            });
            e.item.checked = kind == current;
            turn.push_back(e);
        }
        entries.push_back(MenuEntry::separator(freshMenuID()));
        MenuEntry into =
            pageMenuItem(QStringLiteral("Turn into"), QStringLiteral("arrow.triangle.2.circlepath"), nullptr);
        into.item.submenu = turn;
        entries.push_back(into);
    }
    // Looser than the test for "Turn into": a divider or an attachment can't be turned into
    // something else but still gets "Insert". In notes the submenu holds just the mention entry.
    if (editable && here != Block::code) {
        std::vector<MenuEntry> insert;
        if (!m_view.notes) {
            insert.push_back(pageMenuItem(QStringLiteral("Table"), QStringLiteral("tablecells"), [self] {
                if (!self) return;
                self->setFocus();
                self->insertTable();
            }));
            insert.push_back(pageMenuItem(QStringLiteral("Divider"), QStringLiteral("minus"), [self] {
                if (!self) return;
                self->setFocus();
                self->typed().insertDivider();
            }));
        }
        insert.push_back(pageMenuItem(QStringLiteral("Mention a page or file"), QStringLiteral("at"), [self] {
            if (self) self->contextMenu().insertMentionTrigger();
        }));
        MenuEntry add = pageMenuItem(QStringLiteral("Insert"), QStringLiteral("plus.square"), nullptr);
        add.item.submenu = insert;
        entries.push_back(add);
    }
    return entries;
}

// `point` is in the view's coordinates and `global` in the screen's; the first finds the text, the
// second places the menu. Each special case opens its own menu and returns, so at most one menu
// opens per call.
void PageContextMenu::show(QPoint point, QPoint global) {
    QWidget* top = m_view.window();
    // The count includes the final paragraph separator, so an empty document has length 1 and
    // opens no menu.
    const int length = m_view.document()->characterCount();
    if (!top || length < 2) return;
    const QPointF p = m_view.viewport()->mapFrom(&m_view, point);
    // Kept to the last valid position, since `findBlock` and `setPosition` below rely on it.
    const int i = std::min(length - 1, m_view.clicks().nearestCharacterIndex(p));
    const QTextCursor s = m_view.textCursor();
    // Both ends count as inside. With 5 to 9 selected, a click at 9 keeps the selection and one at
    // 10 is outside.
    const bool outside = !s.hasSelection() || i < s.selectionStart() || i > s.selectionEnd();
    const QTextBlock para = m_view.document()->findBlock(i);
    QPointer<PageTextView> self(&m_view);
    const QPoint inWindow = top->mapFromGlobal(global);
    // A rectangle without size in the window's coordinates, set slightly below the pointer.
    const QRectF anchor(inWindow.x(), inWindow.y() + 6.6, 0, 0);
    // A divider is an empty paragraph of kind hr: its length of 1 is just the separator. This
    // comes before the caret is moved, so opening a divider's menu leaves the caret where it was.
    if (!m_view.isReadOnly() && outside && para.length() == 1 && PageStyle::block(para) == Block::hr) {
        m_view.setFocus(Qt::MouseFocusReason);
        const int start = para.position();
        std::vector<MenuEntry> entries{
            pageMenuItem(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"), [self, start] {
                if (self) self->contextMenu().duplicateRange(start, 1);
            })};
        MenuEntry del = pageMenuItem(QStringLiteral("Delete"), QStringLiteral("trash"), [self, start] {
            if (self) self->deletion().deleteRange(start, 1);
        });
        del.item.danger = true;
        entries.push_back(del);
        MenuCenter::shared().open(QStringLiteral("page-block"), anchor, MenuPlacement::at, 220, entries);
        return;
    }
    // A click away from the selection moves the caret there; one inside leaves the selection alone
    // so that Cut and Copy can act on it. It must precede `textEntries`, which reads this cursor.
    if (outside) {
        QTextCursor c(m_view.document());
        c.setPosition(i);
        m_view.setTextCursor(c);
    }
    m_view.setFocus(Qt::MouseFocusReason);
    // A picture or an embed under the pointer has a menu of its own.
    for (const int at : {i, i - 1}) {
        // The object may sit at the nearest index or just before it, so both are tried. The last
        // position is the final separator and can't hold one.
        if (at < 0 || at >= length - 1) continue;
        const std::shared_ptr<PageBlockAttachment> a = m_view.blockAttachment(at);
        // Tables fall through to the text menu. The location test drops an attachment that the
        // view places at another position.
        if (!a || a->kind() == PageBlockAttachment::Kind::table || m_view.location(a.get()) != at) continue;
        QWidget* shown = m_view.blockViews() ? m_view.blockViews()->provider(a).view() : nullptr;
        // The nearest index alone doesn't prove a hit: a click in the blank space beside a picture
        // finds it too. The visible frame decides.
        if (!shown || !shown->isVisible() || !shown->geometry().contains(p.toPoint())) continue;
        MenuCenter::shared().open(QStringLiteral("page-block"), anchor, MenuPlacement::at, 220,
                                  blockEntries(a, at));
        return;
    }
    if (const std::optional<PageChipControl::Hit> hit = m_view.chips().at(p)) {
        m_view.chips().showMenu(hit->chip, hit->index, QPointF(inWindow));
        return;
    }
    // Link entries go on top and are empty away from a link, so the same menu serves both cases.
    std::vector<MenuEntry> entries = linkEntries(i, p);
    const std::vector<MenuEntry> text = textEntries(i);
    entries.insert(entries.end(), text.begin(), text.end());
    MenuCenter::shared().open(QStringLiteral("page-text"), anchor, MenuPlacement::at, 220, entries);
}

// The menu of a picture or embed at position `at`: what can be done with its content, then
// Duplicate and Delete where the view is editable.
std::vector<MenuEntry> PageContextMenu::blockEntries(const std::shared_ptr<PageBlockAttachment>& block,
                                                     int at) {
    QPointer<PageTextView> self(&m_view);
    std::vector<MenuEntry> entries;
    if (block->kind() == PageBlockAttachment::Kind::embed) {
        const QString id =
            block->node().value(QStringLiteral("attrs")).toObject().value(QStringLiteral("id")).toString();
        const LibraryItems items = m_view.items();
        // An embed whose item has no id, is unknown or lies in the trash gets no Open entries, but
        // can still be duplicated or deleted.
        if (const std::optional<Node> node = id.isEmpty() ? std::nullopt : items.node(id);
            node && !items.isTrashed(id)) {
            const Node item = *node;
            entries.push_back(
                pageMenuItem(QStringLiteral("Open"), QStringLiteral("arrow.up.right"), [self, item] {
                    if (self) PageChipControl::open(item, false, self);
                }));
            entries.push_back(
                pageMenuItem(QStringLiteral("Open beside"), QStringLiteral("sidebar.right"), [self, item] {
                    if (self) PageChipControl::open(item, true, self);
                }));
        }
    }
    if (block->kind() == PageBlockAttachment::Kind::image) {
        if (const std::optional<BlockPicture> picture = block->picture()) {
            // Held weakly so that an open menu doesn't keep a removed block alive; Enlarge then
            // does nothing.
            const std::weak_ptr<PageBlockAttachment> weak = block;
            entries.push_back(pageMenuItem(QStringLiteral("Enlarge"),
                                           QStringLiteral("arrow.up.left.and.arrow.down.right"), [weak] {
                                               if (const auto held = weak.lock()) held->enlarge();
                                           }));
            // The action holds its own QImage, so copying works even after the block is gone.
            const QImage image = picture->image;
            entries.push_back(pageMenuItem(QStringLiteral("Copy picture"),
                                           QStringLiteral("document.on.document"),
                                           [image] { copyPicture(image); }));
        }
    }
    // The list may be empty here, for example for an embed with an unknown item on a read-only
    // page.
    if (m_view.isReadOnly()) return entries;
    if (!entries.empty()) entries.push_back(MenuEntry::separator(freshMenuID()));
    // Takes in the whole paragraph with its separator, which sends `duplicateRange` down its
    // whole-line branch.
    const QTextBlock paragraph = m_view.document()->findBlock(at);
    const int start = paragraph.position();
    const int length = paragraph.length();
    entries.push_back(pageMenuItem(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
                                   [self, start, length] {
                                       if (self) self->contextMenu().duplicateRange(start, length);
                                   }));
    MenuEntry del = pageMenuItem(QStringLiteral("Delete"), QStringLiteral("trash"), [self, start, length] {
        if (self) self->deletion().deleteRange(start, length);
    });
    del.item.danger = true;
    entries.push_back(del);
    return entries;
}

void PageContextMenu::copyPicture(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image);
}

// Inserts a copy of the range straight after it and leaves the view's cursor on what it held
// before. A range outside the document, or a refused change, does nothing.
void PageContextMenu::duplicateRange(int start, int length) {
    QTextDocument* doc = m_view.document();
    if (length < 1 || start < 0 || start + length > doc->characterCount()) return;
    m_view.setFocus(Qt::OtherFocusReason);
    if (!m_view.shouldChangeText()) return;
    const AttributedText copy = PageTextBridge::text(*doc, start, length);
    const QTextCursor kept = m_view.textCursor();
    QTextCursor w(doc);
    // Groups the insertion and the restyling into one undo step.
    w.beginEditBlock();
    const QTextBlock b = doc->findBlock(start);
    if (b.position() == start && start + length == b.position() + b.length()) {
        // A whole line: its copy goes right below it.
        w.setPosition(start + length - 1);
        // For a line at 10 of length 5, the cursor stands at 14, before the separator.
        // `insertBlock` opens the new line there and brings its own separator, so the copy's last
        // character is dropped below; keeping it would add an extra line.
        w.insertBlock(b.blockFormat(), b.charFormat());
        AttributedText line = copy.mid(0, copy.length() - 1);
        PageTextBridge::insert(w, line);
    } else {
        w.setPosition(start + length);
        PageTextBridge::insert(w, copy);
    }
    // Twice the length covers original and copy: for start 10 and length 5, positions 10 to 19.
    PageStyle::restyleAround(doc, start, 2 * length);
    w.endEditBlock();
    m_view.didChangeText();
    m_view.setTextCursor(kept);
    if (m_view.onChange) m_view.onChange();
}

// Types an "@" at the caret, as if by hand, and points the mention picker at it. After "word" at 4
// it inserts " @", the cursor ends at 6 and the picker's `at` becomes 5, the "@" itself.
void PageContextMenu::insertMentionTrigger() {
    const QTextCursor c = m_view.textCursor();
    // The insertion replaces a selection, so the character before its start is the one that will
    // precede the "@". The start of the document counts as a line start and needs no space.
    const int at = c.selectionStart();
    const QChar before = at > 0 ? m_view.document()->characterAt(at - 1) : QChar(u'\n');
    const bool spaced = before == u' ' || before == u'\n' || before == QChar::ParagraphSeparator;
    QTextCursor w = m_view.textCursor();
    w.insertText(spaced ? QStringLiteral("@") : QStringLiteral(" @"));
    m_view.setTextCursor(w);
    m_view.mentions().at = w.position() - 1;
    m_view.mentions().update();
}

std::optional<std::pair<std::pair<int, int>, QStringList>> PageContextMenu::spellingGuesses(int index) const {
    return misspellingAt(*m_view.document(), index);
}

void PageContextMenu::replaceWord(int start, int length, const QString& with) {
    QTextDocument* doc = m_view.document();
    // The final separator is left out of the allowed range. The view is asked last, so a range
    // that fails the check never starts a change that `didChangeText` wouldn't close.
    if (start < 0 || start + length > doc->characterCount() - 1 || !m_view.shouldChangeText()) return;
    m_view.setFocus(Qt::OtherFocusReason);
    QTextCursor c(doc);
    // Selecting the word first makes `insertText` below replace it instead of adding to it.
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    m_view.setTextCursor(c);
    // As if typed over the word: the same marks, one step to undo.
    m_view.breakUndoCoalescing();
    QTextCursor w = m_view.textCursor();
    w.insertText(with);
    m_view.setTextCursor(w);
    m_view.didChangeText();
    // The second break keeps typing that follows from joining the replacement's undo step.
    m_view.breakUndoCoalescing();
    if (m_view.onChange) m_view.onChange();
}

// The entries for a link under `point`, which is in the viewport's coordinates; empty when there
// is none.
std::vector<MenuEntry> PageContextMenu::linkEntries(int index, QPointF point) {
    const int length = m_view.document()->characterCount() - 1;
    std::optional<int> found;
    QString href;
    for (const int at : {index, index - 1}) {
        if (at < 0 || at >= length) continue;
        const QString value = m_view.pointer().linkHref(at);
        const std::optional<QRectF> box = value.isEmpty() ? std::nullopt : m_view.pointer().characterBox(at);
        // The box is widened slightly for near misses. It also rejects a click in the blank space
        // past a link that ends a line, where the nearest index still belongs to the link.
        if (!box || !box->adjusted(-1, -2, 1, 2).contains(point)) continue;
        found = at;
        href = value;
        break;
    }
    if (!found) return {};
    // One character was hit, but the commands act on the whole run it belongs to.
    const auto [start, runLength] = m_view.pointer().linkRun(*found);
    const int end = start + runLength;
    // Without a URL that may be opened, "Open link" is shown disabled, while the address can still
    // be copied.
    const std::optional<QUrl> openable = PageChips::openableLinkURL(QUrl(href));
    const bool editable = !m_view.isReadOnly();
    QPointer<PageTextView> self(&m_view);
    // Callers must check `self` first. The positions date from the menu's opening, so they are
    // clamped in case the text has become shorter since.
    auto selectLink = [self, start, end] {
        QTextCursor c(self->document());
        c.setPosition(std::min(start, self->document()->characterCount() - 1));
        c.setPosition(std::min(end, self->document()->characterCount() - 1), QTextCursor::KeepAnchor);
        self->setTextCursor(c);
    };
    std::vector<MenuEntry> entries;
    MenuEntry open =
        pageMenuItem(QStringLiteral("Open link"), QStringLiteral("arrow.up.right.square"), [openable] {
            if (openable) PagePointer::linkOpener()(*openable);
        });
    open.item.hint = platformWords(QStringLiteral("⌘-click"));
    open.item.disabled = !openable;
    entries.push_back(open);
    if (editable)
        entries.push_back(
            pageMenuItem(QStringLiteral("Edit link"), QStringLiteral("pencil"), [self, href, selectLink] {
                if (!self) return;
                LinkDialog::shared().open(
                    href,
                    [self, selectLink](const std::optional<QString>& value) {
                        // Checked again, since the view may have gone while the dialog was open.
                        // The link is reselected because `setLink` follows on the view's
                        // selection, and a missing value is passed on just as "Remove link" does.
                        if (!self) return;
                        self->setFocus(Qt::OtherFocusReason);
                        selectLink();
                        self->setLink(value);
                    },
                    [self] {
                        if (self) self->setFocus(Qt::OtherFocusReason);
                    });
            }));
    entries.push_back(pageMenuItem(QStringLiteral("Copy link"), QStringLiteral("link"),
                                   [href] { QGuiApplication::clipboard()->setText(href); }));
    if (editable)
        entries.push_back(
            pageMenuItem(QStringLiteral("Remove link"), QStringLiteral("xmark"), [self, selectLink] {
                if (!self) return;
                selectLink();
                self->setLink(std::nullopt);
            }));
    // Closes the group for the text entries that `show` appends; those are never empty, so the
    // separator doesn't end the menu.
    entries.push_back(MenuEntry::separator(freshMenuID()));
    return entries;
}

} // namespace corbelia
