/*
 * Removes ranges, whole paragraphs and block attachments from the page, and decides what Backspace
 * and Delete do next to a block. With the caret on a neighbouring line, the first press only
 * selects the block and records it in backspacePick together with the caret; a second press with
 * the caret unmoved removes it through deletePicked. Ranges made of complete paragraphs go through
 * removeWholeParagraphs, which looks after paragraph formats. deleteBackwardOverBlocks and
 * deleteForwardOverBlocks return true when they have dealt with the press and false when they
 * changed nothing.
 */
#include "pages/PageBlockAttachment.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

// QTextDocument reports the end of a paragraph as U+2029, so a test for a line feed alone would
// miss it.
bool isBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

} // namespace

bool PageTextView::startsWithBlockAttachment(int start) const {
    return blockAttachment(start) && document()->findBlock(start).position() == start;
}

// Expects start to be the first position of a paragraph and does not check it. Callers ask
// shouldChangeText beforehand; didChangeText is called here.
void PageTextView::removeWholeParagraphs(int start, int length) {
    QTextDocument* doc = document();
    const int total = doc->characterCount();
    if (length < 1 || start < 0 || start >= total) return;
    QTextCursor w(doc);
    w.beginEditBlock();
    // The last valid cursor position is total - 1, and the document's final paragraph end cannot
    // be removed, so the range is cut there.
    const int end = std::min(start + length, total - 1);
    const QTextBlock survivor = doc->findBlock(end);
    // Holds when the range lies in the last paragraph. With "ab" and "cd" the count is 6; start 3
    // and length 3 give end 5, the block at 5 starts at 3, and positions 2 to 5 go, which leaves
    // "ab".
    if (end >= total - 1 && start >= 1 && survivor.position() <= start) {
        // The text's last paragraphs: the line end before them goes, so the
        // paragraph above keeps its own kind.
        w.setPosition(start - 1);
        w.setPosition(end, QTextCursor::KeepAnchor);
        w.removeSelectedText();
    } else {
        // The paragraph after the removed ones moves up with its own keys.
        const QTextBlockFormat kept = survivor.blockFormat();
        // The formats are copied before the removal, because the survivor's text then joins the
        // paragraph at start and its own format may not come along.
        const QTextCharFormat keptChars = survivor.charFormat();
        // The survivor moves up whole only if the range stops exactly at its start. With "ab",
        // "cd" and "ef", start 0 and length 3 end at 3, where "cd" begins, so "cd" gets its format
        // back.
        const bool whole = survivor.position() == end;
        w.setPosition(start);
        w.setPosition(end, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        if (whole) {
            w.setBlockFormat(kept);
            w.setBlockCharFormat(keptChars);
        }
    }
    ensureTrailingNewline();
    // The style pass needs a position that still exists: start may lie past the shortened text,
    // and a character count of 1 would otherwise give -1.
    PageStyle::restyleAround(doc, std::min(std::max(doc->characterCount() - 2, 0), start), 0);
    w.endEditBlock();
    didChangeText();
}

void PageTextView::deleteBlockParagraph(int start) {
    QTextDocument* doc = document();
    const QTextBlock b = doc->findBlock(start);
    if (!b.isValid()) return;
    // Read before the removal, since the block handle no longer describes the removed paragraph
    // afterwards.
    const int length = b.length();
    const QTextCursor before = textCursor();
    if (shouldChangeText()) removeWholeParagraphs(b.position(), length);
    // A selection after the block moves back with the text; one that met it
    // goes to where the block was.
    int a = before.selectionStart();
    int z = before.selectionEnd();
    if (a >= start + length) {
        a -= length;
        z -= length;
    } else if (z > start) {
        a = z = start;
    }
    const int last = std::max(doc->characterCount() - 1, 0);
    QTextCursor c(doc);
    c.setPosition(std::min(a, last));
    if (z != a) c.setPosition(std::min(z, last), QTextCursor::KeepAnchor);
    setTextCursor(c);
    updateTopInset();
    if (onChange) onChange();
}

void PageTextView::deleteRange(int start, int length) {
    QTextDocument* doc = document();
    const int total = doc->characterCount();
    // The sum may equal the character count, which includes the final paragraph end.
    if (length < 1 || start < 0 || start + length > total) return;
    setFocus(Qt::OtherFocusReason);
    if (shouldChangeText()) {
        const QTextBlock first = doc->findBlock(start);
        // With paragraphs at 0, 3 and 6, start 3 and length 3 pass, as 3 and 6 both begin a
        // paragraph; length 2 ends at 5 and is removed as ordinary text.
        const bool paragraphs = first.position() == start &&
                                (start + length >= total || doc->findBlock(start + length).position() == start + length);
        if (paragraphs) {
            // This path has its own edit block and its own didChangeText, so neither is repeated
            // here.
            removeWholeParagraphs(start, length);
        } else {
            QTextCursor w(doc);
            w.beginEditBlock();
            w.setPosition(start);
            w.setPosition(std::min(start + length, total - 1), QTextCursor::KeepAnchor);
            w.removeSelectedText();
            ensureTrailingNewline();
            PageStyle::restyleAround(doc, std::min(std::max(doc->characterCount() - 2, 0), start), 0);
            w.endEditBlock();
            didChangeText();
        }
    }
    // The caret is set even when shouldChangeText refuses and the range is still there.
    QTextCursor c(doc);
    c.setPosition(std::min(std::max(doc->characterCount() - 2, 0), start));
    setTextCursor(c);
    resetTypingAttributes();
    updateTopInset();
    if (onChange) onChange();
}

// Recognises a selection that begins on an attachment at the start of its paragraph and stays
// inside that paragraph. For a two-character paragraph at 10, the selections 10 to 11 and 10 to 12
// match, without and with the paragraph end, while 10 to 13 reaches the next paragraph and gives
// nullopt.
std::optional<int> PageTextView::selectedBlockIndex(int location, int length) const {
    const QTextDocument* doc = document();
    if (length < 1 || location < 0 || location + length > doc->characterCount() - 1) return std::nullopt;
    if (!blockAttachment(location)) return std::nullopt;
    const QTextBlock b = doc->findBlock(location);
    if (b.position() != location || b.position() + b.length() < location + length) return std::nullopt;
    return location;
}

void PageTextView::clearBackspacePick() {
    if (!backspacePick) return;
    // Copied out first, because reset destroys the pick that holds the pointer.
    const std::shared_ptr<PageBlockAttachment> picked = backspacePick->attachment;
    backspacePick.reset();
    // caretBlock stays selected, so dropping the pick does not switch off a block that is marked
    // for another reason.
    if (picked && picked != caretBlock) setBlockSelected(picked, false);
}

void PageTextView::setBlockSelected(const std::shared_ptr<PageBlockAttachment>& attachment, bool selected) {
    if (!attachment || attachment->selected() == selected) return;
    attachment->setSelected(selected);
    viewport()->update();
}

// The caret ends at the smaller of the two positions. After pickBlockBefore it lay behind the
// block, so it goes to the block's old place; after pickBlockAfter with at 8 and caret 7 it stays
// at 7, the end of the line above.
void PageTextView::deletePicked(int at, int caret) {
    clearBackspacePick();
    QTextDocument* doc = document();
    if (at < 0 || at >= doc->characterCount() - 1) return;
    const QTextBlock b = doc->findBlock(at);
    deleteRange(b.position(), b.length());
    QTextCursor c(doc);
    c.setPosition(std::min(std::max(doc->characterCount() - 2, 0), std::min(at, caret)));
    setTextCursor(c);
}

// Tells whether removing the break at index would put a block attachment and other content into
// one paragraph. A paragraph's end counts as one character, so a length under 2 means an empty
// line, and joining with an empty line is no conflict.
bool PageTextView::joinsBlock(int index) const {
    const QTextDocument* doc = document();
    const int length = doc->characterCount();
    if (index < 1 || index >= length - 1 || !isBreak(doc->characterAt(index))) return false;
    const QTextBlock left = doc->findBlock(index);
    const QTextBlock right = left.next();
    if (!right.isValid() || left.length() < 2 || right.length() < 2) return false;
    return startsWithBlockAttachment(left.position()) || startsWithBlockAttachment(right.position());
}

bool PageTextView::pickBlockBefore(int c) {
    QTextDocument* doc = document();
    const int length = doc->characterCount();
    const QTextBlock p = doc->findBlock(std::min(std::max(length - 1, 0), c));
    // Only a caret at the very start of a paragraph that has another one above it qualifies.
    if (c != p.position() || c < 1) return false;
    const QTextBlock q = doc->findBlock(c - 1);
    const std::shared_ptr<PageBlockAttachment> a = startsWithBlockAttachment(q.position())
                                                       ? blockAttachment(q.position())
                                                       : nullptr;
    if (!a) return false;
    // Must come before the new selection: the old pick may hold the same attachment and would
    // deselect it again.
    clearBackspacePick();
    const QTextBlockFormat f = p.blockFormat();
    // The test c + 1 < length leaves out the document's last paragraph, so an empty line there
    // stays.
    const bool emptyPlain = p.length() == 1 && c + 1 < length && PageStyle::block(p) == Block::p &&
                            depth(c) == 0 && !f.property(prop(PageKey::inQuote)).toBool();
    if (emptyPlain && shouldChangeText()) {
        // The empty line under the block goes; the block stays where it was.
        QTextCursor w(doc);
        w.beginEditBlock();
        // With a two-character block paragraph at 4 and the empty line at 6, this removes 5 to 6;
        // position 6 is then the start of the line that followed.
        w.setPosition(c - 1);
        w.setPosition(c, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        w.endEditBlock();
        didChangeText();
        QTextCursor caret(doc);
        caret.setPosition(std::min(std::max(doc->characterCount() - 1, 0), c));
        setTextCursor(caret);
    }
    setBlockSelected(a, true);
    // Stores the caret as it is after the edit, because the second press is recognised by an equal
    // caret position.
    backspacePick = BackspacePick{a, q.position(), textCursor().selectionStart()};
    return true;
}

// Works from the end of a line that has content and is not a block itself. From an empty line it
// gives false, as there the line and not the block should go.
bool PageTextView::pickBlockAfter(int c) {
    QTextDocument* doc = document();
    const int length = doc->characterCount();
    if (c + 1 >= length || !isBreak(doc->characterAt(c))) return false;
    const QTextBlock ending = doc->findBlock(c);
    if (ending.length() < 2 || startsWithBlockAttachment(ending.position())) return false;
    if (!startsWithBlockAttachment(c + 1)) return false;
    const std::shared_ptr<PageBlockAttachment> a = blockAttachment(c + 1);
    clearBackspacePick();
    setBlockSelected(a, true);
    backspacePick = BackspacePick{a, c + 1, c};
    return true;
}

bool PageTextView::deleteBackwardOverBlocks() {
    const QTextCursor s = textCursor();
    const int c = s.selectionStart();
    const int selected = s.selectionEnd() - c;
    if (std::optional<int> at = selectedBlockIndex(c, selected)) {
        clearBackspacePick();
        deleteBlockParagraph(*at);
        return true;
    }
    if (selected == 0 && blockAttachment(c)) {
        const int start = document()->findBlock(c).position();
        clearBackspacePick();
        deleteBlockParagraph(start);
        if (start >= 1) {
            QTextCursor caret(document());
            // The end of the paragraph above the removed one.
            caret.setPosition(start - 1);
            setTextCursor(caret);
        }
        return true;
    }
    // Checked before a new pick is tried; the other way round, the second press would pick the
    // same block again instead of removing it.
    if (backspacePick) {
        if (selected == 0 && c == backspacePick->caret) {
            deletePicked(backspacePick->at, c);
            return true;
        }
        if (selected > 0) return false;
    }
    if (selected == 0 && c >= 1) {
        if (pickBlockBefore(c)) return true;
        if (joinsBlock(c - 1)) {
            QApplication::beep();
            return true;
        }
    }
    return false;
}

bool PageTextView::deleteForwardOverBlocks() {
    const QTextCursor s = textCursor();
    const int c = s.selectionStart();
    const int selected = s.selectionEnd() - c;
    if (std::optional<int> at = selectedBlockIndex(c, selected)) {
        clearBackspacePick();
        deleteBlockParagraph(*at);
        return true;
    }
    if (selected == 0 && blockAttachment(c)) {
        clearBackspacePick();
        deleteBlockParagraph(document()->findBlock(c).position());
        return true;
    }
    if (backspacePick && selected == 0 && c == backspacePick->caret) {
        deletePicked(backspacePick->at, c);
        return true;
    }
    if (selected == 0) {
        if (pickBlockAfter(c)) return true;
        // Reached with the caret right behind a block: the next line would be drawn up beside it,
        // so the press is refused with a beep and counts as handled.
        if (joinsBlock(c)) {
            QApplication::beep();
            return true;
        }
    }
    return false;
}

// Steps in only at the edges of the caret's paragraph. With start 10 and three characters of text,
// backward acts at 10 and forward from 13 on; in between it returns false.
bool PageTextView::deleteByUnit(bool backward) {
    const QTextCursor s = textCursor();
    if (s.hasSelection()) return false;
    const auto [start, length] = currentParagraphRange();
    QString text = document()->findBlock(start).text();
    while (!text.isEmpty() && isBreak(text.back()))
        text.chop(1);
    const int e = start + int(text.size());
    const int c = s.position();
    if (backward && c == start) return deleteAtBlockStart() || deleteBackwardOverBlocks();
    if (!backward && c >= e) return deleteForwardOverBlocks();
    return false;
}

bool PageTextView::cutBlock() {
    const QTextCursor s = textCursor();
    const std::optional<int> at = selectedBlockIndex(s.selectionStart(), s.selectionEnd() - s.selectionStart());
    if (!at) return false;
    // Copying reads the selection, so it has to run before the block goes.
    copy();
    deleteBlockParagraph(*at);
    return true;
}

} // namespace corbelia
