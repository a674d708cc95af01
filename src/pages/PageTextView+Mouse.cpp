/*
 * Answers the mouse in the page's editor. A left press tries a chip, then a check box, then the
 * empty space below the text, and goes to QTextEdit if none of them takes it. A right press finds
 * the character nearest the pointer and opens one menu: for a divider, a picture or embed, a chip,
 * or the text. Menu actions run after the menu was built, so those that need the view hold a
 * guarded pointer to it, and those that edit a range keep the positions found at that time.
 */
#include "interface/MenuCenter.h"
#include "interface/MenuEntry.h"
#include "library/Library.h"
#include "pages/PageChipControl.h"
#include "pages/PageMentionPicker.h"
#include "pages/PageSlashMenu.h"
#include "pages/CheckPop.h"
#include "pages/MentionAttachment.h"
#include "pages/MentionHover.h"
#include "pages/Misspelling.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageBlockViews.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageMenuItems.h"
#include "pages/PageTextView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QUuid>

namespace corbelia {

// Takes the line nearest the point and works its box out from the first line's layout. The result
// is the block's position and length with the box in viewport coordinates, or nullopt when the
// line is no to-do or the point misses.
std::optional<std::pair<std::pair<int, int>, QRectF>> PageTextView::checkBox(QPointF point) const {
    const QTextDocument* doc = document();
    const QTextBlock b = cursorForPosition(point.toPoint()).block();
    if (!b.isValid() || b.length() < 1) return std::nullopt;
    const Block kind = PageStyle::block(b);
    if (kind != Block::todo && kind != Block::done) return std::nullopt;
    const QTextLayout* layout = b.layout();
    if (!layout || layout->lineCount() == 0) return std::nullopt;
    const QTextLine line = layout->lineAt(0);
    // The layout's position is in document coordinates; taking the scroll offsets off makes it
    // comparable with the mouse point.
    const QPointF origin = layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The box stands 26.4 points before the text, centred on the first line.
    const double centre = origin.y() + line.y() + line.height() / 2;
    // 9.35 is half of 18.7. With text at x 60 and a centre at 100, the box spans 33.6 to 52.3
    // across and 90.65 to 109.35 down.
    const QRectF box(origin.x() + line.x() - 26.4, centre - 9.35, 18.7, 18.7);
    if (!box.adjusted(-5, -5, 5, 5).contains(point)) return std::nullopt;
    Q_UNUSED(doc);
    return std::make_pair(std::make_pair(b.position(), b.length()), box);
}

// Puts the caret on an empty plain line at the end of the page, adding one if needed; if
// shouldChangeText refuses, the caret goes to the old end. false means the point isn't below the
// last paragraph.
bool PageTextView::clickBelowText(QPointF point) {
    QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    if (!last.isValid()) return false;
    if (point.y() <= paragraphFrame(last).bottom()) return false;
    setFocus(Qt::MouseFocusReason);
    // An existing empty plain line is reused, so repeated clicks below the text don't pile up
    // blank paragraphs.
    const bool emptyPlain = last.length() == 1 && PageStyle::block(last) == Block::p && depth(last.position()) == 0 &&
                            !blockAttachment(last.position());
    if (!emptyPlain) {
        if (shouldChangeText()) {
            QTextCursor w(doc);
            w.beginEditBlock();
            w.setPosition(doc->characterCount() - 1);
            QTextBlockFormat plain;
            // Kind and depth are written out, because the new paragraph must be plain even after a
            // heading or an indented list item.
            PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
            w.insertBlock(plain, QTextCharFormat());
            // characterCount has grown by one with the new separator: from 20 the insert was at
            // 19, and now 20 is the new line's start.
            PageStyle::restyleAround(doc, doc->characterCount() - 1, 0);
            w.endEditBlock();
            didChangeText();
        }
        if (onChange) onChange();
    }
    QTextCursor c(doc);
    c.setPosition(doc->characterCount() - 1);
    setTextCursor(c);
    resetTypingAttributes();
    if (!scrollToShow(c.position(), 0, 26.4)) ensureCursorVisible();
    return true;
}

// Ends the pop only if it's still the one this timer was set for. When the box at 0 is clicked and
// then the one at 30 within 320 ms, the first timer finds 30 and leaves it alone.
void PageTextView::endPop(int start) {
    if (popping != start) return;
    popping.reset();
    viewport()->update();
}

// Chips answer in a read-only page too; check boxes and the space below the text only in an
// editable one.
void PageTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A chip opens its item: beside the page, or in the main view with Ctrl.
        if (const std::optional<PageChipControl::Hit> hit = chips().at(event->position())) {
            const QString id = hit->chip->nodeID();
            if (const std::optional<Node> item = library ? library->node(id) : Library::shared().node(id)) {
                chips().hideHover();
                PageChipControl::open(*item, !event->modifiers().testFlag(Qt::ControlModifier), this);
                event->accept();
                return;
            }
        }
    }
    if (event->button() == Qt::LeftButton && !isReadOnly()) {
        const QPointF p = event->position();
        if (const auto hit = checkBox(p)) {
            const auto [range, box] = *hit;
            const Block kind = PageStyle::block(document()->findBlock(range.first));
            const Block next = kind == Block::todo ? Block::done : Block::todo;
            // Set before setBlock, so a repaint caused by the change already sees which box is
            // popping; the timer clears it through endPop.
            popping = range.first;
            CheckPop::play(viewport(), box, next == Block::done, PageStyle::palette(m_look));
            QPointer<PageTextView> self(this);
            const int start = range.first;
            QTimer::singleShot(320, this, [self, start] {
                if (self) self->endPop(start);
            });
            setBlock(next, range, false, 0, true);
            event->accept();
            return;
        }
        // With Shift or Ctrl held the press stays QTextEdit's, so a Shift-click below the text
        // still extends the selection.
        const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        if (held == Qt::NoModifier && clickBelowText(p)) {
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

// Works in three steps: the paragraph nearest the point's height, the nearest line in that
// paragraph, then the character on that line at the point's x.
int PageTextView::nearestCharacterIndex(QPointF point) const {
    const QTextDocument* doc = document();
    const int i0 = cursorForPosition(point.toPoint()).position();
    if (doc->isEmpty()) return i0;
    // The nearest line, even in the gaps between paragraphs.
    QTextBlock best;
    double bestDistance = 1e300;
    // Only the neighbourhood is measured: for y 300 the walk starts at the block found at 256 and
    // ends after the first block whose top is below 344.
    for (QTextBlock b = cursorForPosition(QPoint(1, int(point.y() - 44))).block(); b.isValid(); b = b.next()) {
        const QRectF r = paragraphFrame(b);
        // Zero inside the frame, otherwise the gap to the nearer edge: a frame from 100 to 120 is
        // 10 away from y 130.
        const double d = r.contains(QPointF(r.center().x(), point.y())) ? 0
                         : point.y() < r.top()                            ? r.top() - point.y()
                                                                          : point.y() - r.bottom();
        if (d < bestDistance) {
            bestDistance = d;
            best = b;
        }
        if (r.top() > point.y() + 44) break;
    }
    if (!best.isValid() || !best.layout() || best.layout()->lineCount() == 0) return std::min(doc->characterCount() - 1, i0);
    const QRectF frame = paragraphFrame(best);
    const QTextLayout* layout = best.layout();
    int chosen = 0;
    double chosenDistance = 1e300;
    for (int n = 0; n < layout->lineCount(); ++n) {
        const QRectF r = layout->lineAt(n).rect().translated(frame.topLeft());
        const double d = point.y() < r.top() ? r.top() - point.y() : point.y() > r.bottom() ? point.y() - r.bottom() : 0;
        if (d < chosenDistance) {
            chosenDistance = d;
            chosen = n;
        }
    }
    const QRectF line = layout->lineAt(chosen).rect().translated(frame.topLeft());
    // Asking at the line's centre height keeps the answer on the chosen line, wherever the real y
    // was.
    return std::min(doc->characterCount() - 1, cursorForPosition(QPoint(int(point.x()), int(line.center().y()))).position());
}

void PageTextView::contextMenuEvent(QContextMenuEvent* event) {
    showContextMenu(event->pos(), event->globalPos());
    event->accept();
}

// Builds the text menu from two places: spelling looks at index, the character under the pointer,
// while the clipboard, Turn into and Insert parts go by the selection.
std::vector<MenuEntry> PageTextView::textMenuEntries(int index) {
    QPointer<PageTextView> self(this);
    const QTextCursor s = textCursor();
    const bool editable = !isReadOnly();
    std::vector<MenuEntry> entries;
    if (editable && !s.hasSelection() && !isCode(index))
        if (const auto guesses = spellingGuesses(index); guesses && !guesses->second.isEmpty()) {
            // The word's range is captured with each guess; replaceWord checks it against the
            // document again, as the text may have changed by the time the entry is chosen.
            const auto [start, length] = guesses->first;
            for (const QString& guess : guesses->second.mid(0, 3))
                entries.push_back(pageMenuItem(guess, QStringLiteral("textformat.abc"), [self, start, length, guess] {
                    if (self) self->replaceWord(start, length, guess);
                }));
            entries.push_back(MenuEntry::separator(freshMenuID()));
        }
    MenuEntry cutEntry = pageMenuItem(QStringLiteral("Cut"), QStringLiteral("scissors"), [self] {
        if (self && !self->cutBlock()) self->deleteResettingPage([self] { self->cut(); });
    });
    cutEntry.item.hint = QStringLiteral("Ctrl+X");
    cutEntry.item.disabled = !s.hasSelection() || !editable;
    entries.push_back(cutEntry);
    MenuEntry copyEntry = pageMenuItem(QStringLiteral("Copy"), QStringLiteral("document.on.document"), [self] {
        if (self) self->copy();
    });
    copyEntry.item.hint = QStringLiteral("Ctrl+C");
    copyEntry.item.disabled = !s.hasSelection();
    entries.push_back(copyEntry);
    MenuEntry pasteEntry = pageMenuItem(QStringLiteral("Paste"), QStringLiteral("document.on.clipboard"), [self] {
        if (self) self->QTextEdit::paste();
    });
    pasteEntry.item.hint = QStringLiteral("Ctrl+V");
    pasteEntry.item.disabled = !editable;
    entries.push_back(pasteEntry);
    entries.push_back(MenuEntry::separator(freshMenuID()));
    MenuEntry all = pageMenuItem(QStringLiteral("Select all"), QStringLiteral("selection.pin.in.out"), [self] {
        if (self) self->selectAllTwoStep();
    });
    all.item.hint = QStringLiteral("Ctrl+A");
    entries.push_back(all);
    const Block here = block(s.selectionStart());
    // Decided by the block where the selection starts: dividers, raw blocks and attachments get no
    // Turn into, just as setBlockKind passes over them.
    if (editable && here != Block::hr && here != Block::raw && !blockAttachment(s.selectionStart())) {
        struct Kind {
            const char* title;
            const char* icon;
            Block kind;
        };
        static const Kind kinds[] = {
            {"Text", "text.document", Block::p},          {"Heading 1", "heading.1", Block::h1},
            {"Heading 2", "heading.2", Block::h2},        {"Heading 3", "heading.3", Block::h3},
            {"Bulleted list", "list.bullet", Block::ul},  {"Numbered list", "list.number", Block::ol},
            {"To-do list", "checklist", Block::todo},     {"Quote", "text.quote", Block::quote},
            {"Code", "chevron.left.forwardslash.chevron.right", Block::code},
        };
        // The check mark needs a row of the table: a done item shows as To-do list, and headings 4
        // to 6, which have no row, show as Text.
        Block current = here == Block::done ? Block::todo : here;
        if (current == Block::h4 || current == Block::h5 || current == Block::h6) current = Block::p;
        std::vector<MenuEntry> turn;
        for (const Kind& k : kinds) {
            if (notes && !notesBlocks().contains(k.kind)) continue;
            const Block kind = k.kind;
            MenuEntry e = pageMenuItem(QString::fromUtf8(k.title), QString::fromUtf8(k.icon), [self, kind] {
                if (self) self->setBlockKind(kind);
            });
            e.item.checked = kind == current;
            turn.push_back(e);
        }
        entries.push_back(MenuEntry::separator(freshMenuID()));
        MenuEntry into = pageMenuItem(QStringLiteral("Turn into"), QStringLiteral("arrow.triangle.2.circlepath"), nullptr);
        into.item.submenu = turn;
        entries.push_back(into);
    }
    // Only the mention entry is unconditional, so the submenu is never empty; with notes set it's
    // all there is.
    if (editable && here != Block::code) {
        std::vector<MenuEntry> insert;
        if (!notes) {
            insert.push_back(pageMenuItem(QStringLiteral("Table"), QStringLiteral("tablecells"), [self] {
                if (!self) return;
                self->setFocus();
                self->insertTable();
            }));
            insert.push_back(pageMenuItem(QStringLiteral("Divider"), QStringLiteral("minus"), [self] {
                if (!self) return;
                self->setFocus();
                self->insertDivider();
            }));
        }
        insert.push_back(pageMenuItem(QStringLiteral("Mention a page or file"), QStringLiteral("at"), [self] {
            if (self) self->insertMentionTrigger();
        }));
        MenuEntry add = pageMenuItem(QStringLiteral("Insert"), QStringLiteral("plus.square"), nullptr);
        add.item.submenu = insert;
        entries.push_back(add);
    }
    return entries;
}

// Tries the menus from the most particular to the general: divider, picture or embed, chip, text.
// The caret is moved before the text menu is built, because textMenuEntries reads the selection it
// finds.
void PageTextView::showContextMenu(QPoint point, QPoint global) {
    QWidget* top = window();
    const int length = document()->characterCount();
    if (!top || length < 2) return;
    const QPointF p = viewport()->mapFrom(this, point);
    const int i = std::min(length - 1, nearestCharacterIndex(p));
    const QTextCursor s = textCursor();
    // A right press inside the selection must keep it for Cut and Copy. With 5 to 9 selected, an
    // index of 9 still counts as inside, while 10 moves the caret.
    const bool outside = !s.hasSelection() || i < s.selectionStart() || i > s.selectionEnd();
    const QTextBlock para = document()->findBlock(i);
    QPointer<PageTextView> self(this);
    const QPoint inWindow = top->mapFromGlobal(global);
    const QRectF anchor(inWindow.x(), inWindow.y() + 6.6, 0, 0);
    // A divider's block holds nothing but its separator. This menu returns before the caret is
    // moved.
    if (!isReadOnly() && outside && para.length() == 1 && PageStyle::block(para) == Block::hr) {
        setFocus(Qt::MouseFocusReason);
        const int start = para.position();
        std::vector<MenuEntry> entries{
            pageMenuItem(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"), [self, start] {
                if (self) self->duplicateRange(start, 1);
            })};
        MenuEntry del = pageMenuItem(QStringLiteral("Delete"), QStringLiteral("trash"), [self, start] {
            if (self) self->deleteRange(start, 1);
        });
        del.item.danger = true;
        entries.push_back(del);
        MenuCenter::shared().open(QStringLiteral("page-block"), anchor, MenuPlacement::at, 220, entries);
        return;
    }
    if (outside) {
        QTextCursor c(document());
        c.setPosition(i);
        setTextCursor(c);
    }
    setFocus(Qt::MouseFocusReason);
    // A picture or an embed under the pointer has a menu of its own.
    for (const int at : {i, i - 1}) {
        // The index falls between characters: over the right half of an attachment at 12 it's 13,
        // which is why the position before is tried too.
        if (at < 0 || at >= length - 1) continue;
        const std::shared_ptr<PageBlockAttachment> a = blockAttachment(at);
        if (!a || a->kind() == PageBlockAttachment::Kind::table || location(a.get()) != at) continue;
        QWidget* shown = m_blockViews ? m_blockViews->provider(a).view() : nullptr;
        // The index is only the nearest one, so the block's own view must really lie under the
        // pointer.
        if (!shown || !shown->isVisible() || !shown->geometry().contains(p.toPoint())) continue;
        MenuCenter::shared().open(QStringLiteral("page-block"), anchor, MenuPlacement::at, 220,
                                  blockMenuEntries(a, at));
        return;
    }
    if (const std::optional<PageChipControl::Hit> hit = chips().at(p)) {
        chips().showMenu(hit->chip, hit->index, QPointF(inWindow));
        return;
    }
    std::vector<MenuEntry> entries = linkMenuEntries(i, p);
    const std::vector<MenuEntry> text = textMenuEntries(i);
    entries.insert(entries.end(), text.begin(), text.end());
    MenuCenter::shared().open(QStringLiteral("page-text"), anchor, MenuPlacement::at, 220, entries);
}

// Entries for opening or copying come first and exist in a read-only page too; Duplicate and
// Delete need an editable one.
std::vector<MenuEntry> PageTextView::blockMenuEntries(const std::shared_ptr<PageBlockAttachment>& block, int at) {
    QPointer<PageTextView> self(this);
    std::vector<MenuEntry> entries;
    if (block->kind() == PageBlockAttachment::Kind::embed) {
        const QString id = block->node().value(QStringLiteral("attrs")).toObject().value(QStringLiteral("id")).toString();
        Library& lib = library ? *library : Library::shared();
        if (const std::optional<Node> node = id.isEmpty() ? std::nullopt : lib.node(id); node && !lib.isTrashed(id)) {
            const Node item = *node;
            entries.push_back(pageMenuItem(QStringLiteral("Open"), QStringLiteral("arrow.up.right"), [self, item] {
                if (self) PageChipControl::open(item, false, self);
            }));
            entries.push_back(pageMenuItem(QStringLiteral("Open beside"), QStringLiteral("sidebar.right"), [self, item] {
                if (self) PageChipControl::open(item, true, self);
            }));
        }
    }
    if (block->kind() == PageBlockAttachment::Kind::image) {
        if (const std::optional<BlockPicture> picture = block->picture()) {
            // The weak pointer keeps the menu from holding the block alive: if it's gone by then,
            // Enlarge does nothing. The picture below is captured by value instead, so copying
            // works either way.
            const std::weak_ptr<PageBlockAttachment> weak = block;
            entries.push_back(pageMenuItem(QStringLiteral("Enlarge"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                       [weak] {
                                           if (const auto held = weak.lock()) held->enlarge();
                                       }));
            const QImage image = picture->image;
            entries.push_back(pageMenuItem(QStringLiteral("Copy picture"), QStringLiteral("document.on.document"),
                                       [image] { copyPicture(image); }));
        }
    }
    if (isReadOnly()) return entries;
    if (!entries.empty()) entries.push_back(MenuEntry::separator(freshMenuID()));
    const QTextBlock paragraph = document()->findBlock(at);
    const int start = paragraph.position();
    const int length = paragraph.length();
    entries.push_back(pageMenuItem(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"), [self, start, length] {
        if (self) self->duplicateRange(start, length);
    }));
    MenuEntry del = pageMenuItem(QStringLiteral("Delete"), QStringLiteral("trash"), [self, start, length] {
        if (self) self->deleteRange(start, length);
    });
    del.item.danger = true;
    entries.push_back(del);
    return entries;
}

void PageTextView::copyPicture(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image);
}

// Inserts a copy of the range right after it, or on a new line when the range is a full paragraph.
// A range outside the document, which a menu built earlier may hold, is refused.
void PageTextView::duplicateRange(int start, int length) {
    QTextDocument* doc = document();
    if (length < 1 || start < 0 || start + length > doc->characterCount()) return;
    setFocus(Qt::OtherFocusReason);
    if (!shouldChangeText()) return;
    const AttributedText copy = PageTextBridge::text(*doc, start, length);
    // A QTextCursor follows edits made elsewhere in the document, so kept still marks the same
    // text afterwards.
    const QTextCursor kept = textCursor();
    QTextCursor w(doc);
    w.beginEditBlock();
    const QTextBlock b = doc->findBlock(start);
    if (b.position() == start && start + length == b.position() + b.length()) {
        // A whole line: its copy goes right below it.
        w.setPosition(start + length - 1);
        // For abc at 10 the length is 4: the split is made at 13, before the separator, and the
        // copy starts at 14. Its own separator is cut off, since insertBlock has already made one.
        w.insertBlock(b.blockFormat(), b.charFormat());
        AttributedText line = copy.mid(0, copy.length() - 1);
        PageTextBridge::insert(w, line);
    } else {
        w.setPosition(start + length);
        PageTextBridge::insert(w, copy);
    }
    PageStyle::restyleAround(doc, start, 2 * length);
    w.endEditBlock();
    didChangeText();
    setTextCursor(kept);
    if (onChange) onChange();
}

// Types the @ for a mention, with a space ahead unless a space, a line break or the page's start
// comes before it. After a letter at caret 8, the caret ends at 10 and mentions().at is 9, the @
// itself.
void PageTextView::insertMentionTrigger() {
    const QTextCursor c = textCursor();
    const int at = c.selectionStart();
    const QChar before = at > 0 ? document()->characterAt(at - 1) : QChar(u'\n');
    const bool spaced = before == u' ' || before == u'\n' || before == QChar::ParagraphSeparator;
    QTextCursor w = textCursor();
    w.insertText(spaced ? QStringLiteral("@") : QStringLiteral(" @"));
    setTextCursor(w);
    mentions().at = w.position() - 1;
    mentions().update();
}

std::optional<std::pair<std::pair<int, int>, QStringList>> PageTextView::spellingGuesses(int index) const {
    return misspellingAt(*document(), index);
}

void PageTextView::replaceWord(int start, int length, const QString& with) {
    QTextDocument* doc = document();
    // Leaving one off characterCount keeps the page's final separator out of reach, and a range
    // that no longer fits the text is dropped.
    if (start < 0 || start + length > doc->characterCount() - 1 || !shouldChangeText()) return;
    setFocus(Qt::OtherFocusReason);
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(c);
    // As if typed over the word: the same marks, one step to undo.
    breakUndoCoalescing();
    // The word is selected, so insertText replaces it; breaking the undo group before and after
    // keeps the correction apart from nearby typing.
    QTextCursor w = textCursor();
    w.insertText(with);
    setTextCursor(w);
    didChangeText();
    breakUndoCoalescing();
    if (onChange) onChange();
}

} // namespace corbelia
