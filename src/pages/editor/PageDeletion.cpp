/*
 * Deletes text so that a paragraph starting with a block attachment goes whole instead of merging
 * with a text line. Both deleting keys try their rules in order: a selected block, a block at the
 * caret, the block picked earlier, a new pick, then a refused join; false leaves the key to plain
 * text deletion. The pick lives in m_pick together with the caret position it was made at, and a
 * second press counts only from there. Each removal is one edit block, opened once
 * shouldChangeText() agrees and followed by didChangeText().
 */
#include "pages/editor/PageDeletion.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageKeyCommands.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

// QTextDocument::characterAt() reports the end of a paragraph as ParagraphSeparator, so that
// counts as a line end as well as a line feed.
bool isBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

} // namespace

// Expects shouldChangeText() to have agreed already and calls didChangeText() itself, so callers
// do neither after it. A range outside the text changes nothing.
void PageDeletion::removeWholeParagraphs(int start, int length) {
    QTextDocument* doc = m_view.document();
    const int total = doc->characterCount();
    if (length < 1 || start < 0 || start >= total) return;
    QTextCursor w(doc);
    w.beginEditBlock();
    // characterCount() includes the final paragraph end, which a cursor can stand before but not
    // after, so total - 1 is the last usable position.
    const int end = std::min(start + length, total - 1);
    const QTextBlock survivor = doc->findBlock(end);
    // In "ab\ncd" the last paragraph is start 3, length 3: total is 6, end becomes 5, and
    // positions 2 to 5 go, which leaves "ab" without an empty line below it.
    if (end >= total - 1 && start >= 1 && survivor.position() <= start) {
        // The text's last paragraphs: the line end before them goes, so the
        // paragraph above keeps its own kind.
        w.setPosition(start - 1);
        w.setPosition(end, QTextCursor::KeepAnchor);
        w.removeSelectedText();
    } else {
        // The paragraph after the removed ones moves up with its own keys.
        const QTextBlockFormat kept = survivor.blockFormat();
        // Both formats are copied before the removal, because joining the two paragraphs can leave
        // the line with the format of the removed one.
        const QTextCharFormat keptChars = survivor.charFormat();
        // True only when the removal stops exactly where a paragraph begins. When the text's only
        // paragraph is emptied, the survivor is that paragraph itself and its format is left
        // alone.
        const bool whole = survivor.position() == end;
        w.setPosition(start);
        w.setPosition(end, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        if (whole) {
            w.setBlockFormat(kept);
            w.setBlockCharFormat(keptChars);
        }
    }
    m_view.ensureTrailingNewline();
    // The text may now be shorter than start, so the position is held to characterCount() - 2 and
    // never below 0: with a count of 4, a start of 3 becomes 2. Restyling before endEditBlock()
    // keeps it in the same undo step as the removal.
    PageStyle::restyleAround(doc, std::min(std::max(doc->characterCount() - 2, 0), start), 0);
    w.endEditBlock();
    m_view.didChangeText();
}

void PageDeletion::deleteBlockParagraph(int start) {
    QTextDocument* doc = m_view.document();
    const QTextBlock b = doc->findBlock(start);
    if (!b.isValid()) return;
    const int length = b.length();
    const QTextCursor before = m_view.textCursor();
    if (m_view.shouldChangeText()) removeWholeParagraphs(b.position(), length);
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
    // The count is read again after the removal, since setPosition() refuses a position past the
    // end.
    const int last = std::max(doc->characterCount() - 1, 0);
    QTextCursor c(doc);
    c.setPosition(std::min(a, last));
    if (z != a) c.setPosition(std::min(z, last), QTextCursor::KeepAnchor);
    m_view.setTextCursor(c);
    m_view.updateTopInset();
    if (m_view.onChange) m_view.onChange();
}

// The range may take in the final paragraph end, so start + length can equal the character count.
// The caret ends at start, or as near to it as the shortened text allows.
void PageDeletion::deleteRange(int start, int length) {
    QTextDocument* doc = m_view.document();
    const int total = doc->characterCount();
    if (length < 1 || start < 0 || start + length > total) return;
    m_view.setFocus(Qt::OtherFocusReason);
    if (m_view.shouldChangeText()) {
        const QTextBlock first = doc->findBlock(start);
        // Whole paragraphs means the range begins at a paragraph's start and stops at another's
        // start or the text's end. In "ab\ncd", start 0 with length 3 qualifies; start 1 with
        // length 3 does not and leaves the joined line "ad".
        const bool paragraphs =
            first.position() == start &&
            (start + length >= total || doc->findBlock(start + length).position() == start + length);
        if (paragraphs) {
            removeWholeParagraphs(start, length);
        } else {
            QTextCursor w(doc);
            w.beginEditBlock();
            w.setPosition(start);
            w.setPosition(std::min(start + length, total - 1), QTextCursor::KeepAnchor);
            w.removeSelectedText();
            m_view.ensureTrailingNewline();
            PageStyle::restyleAround(doc, std::min(std::max(doc->characterCount() - 2, 0), start), 0);
            w.endEditBlock();
            m_view.didChangeText();
        }
    }
    QTextCursor c(doc);
    c.setPosition(std::min(std::max(doc->characterCount() - 2, 0), start));
    m_view.setTextCursor(c);
    m_view.resetTypingAttributes();
    m_view.updateTopInset();
    if (m_view.onChange) m_view.onChange();
}

// Accepts a selection that starts on a block and stays inside its paragraph, with or without the
// line end. For a block at 5 whose paragraph has length 2, lengths 1 and 2 give 5, while length 3
// reaches the next paragraph and gives nothing.
std::optional<int> PageDeletion::selectedBlockIndex(int location, int length) const {
    const QTextDocument* doc = m_view.document();
    if (length < 1 || location < 0 || location + length > doc->characterCount() - 1) return std::nullopt;
    if (!m_view.blockAttachment(location)) return std::nullopt;
    const QTextBlock b = doc->findBlock(location);
    if (b.position() != location || b.position() + b.length() < location + length) return std::nullopt;
    return location;
}

void PageDeletion::clearPick() {
    if (!m_pick) return;
    // This copy holds the attachment past the reset, which drops the pick's own reference.
    const std::shared_ptr<PageBlockAttachment> picked = m_pick->attachment;
    m_pick.reset();
    // The block the caret is on keeps its selected look even though it is no longer picked.
    if (picked && picked != m_view.caretBlock) m_view.setBlockSelected(picked, false);
}

// Takes plain numbers rather than the pick, because clearPick() empties m_pick before they are
// used.
void PageDeletion::deletePicked(int at, int caret) {
    clearPick();
    QTextDocument* doc = m_view.document();
    if (at < 0 || at >= doc->characterCount() - 1) return;
    const QTextBlock b = doc->findBlock(at);
    deleteRange(b.position(), b.length());
    QTextCursor c(doc);
    // The smaller of the two fits both directions. A block at 5 picked from 4 above it returns the
    // caret to 4; picked from 7 below it, the caret goes to 5, where the block was.
    c.setPosition(std::min(std::max(doc->characterCount() - 2, 0), std::min(at, caret)));
    m_view.setTextCursor(c);
}

// Tells whether removing the line end at index would merge a block's paragraph with another that
// has content. Backspace asks about the character before the caret, Delete about the one at it.
bool PageDeletion::joinsBlock(int index) const {
    const QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    if (index < 1 || index >= length - 1 || !isBreak(doc->characterAt(index))) return false;
    const QTextBlock left = doc->findBlock(index);
    const QTextBlock right = left.next();
    // A length of 1 is an empty line, which may go beside a block because nothing is merged into
    // the block's line.
    if (!right.isValid() || left.length() < 2 || right.length() < 2) return false;
    return m_view.startsWithBlockAttachment(left.position()) ||
           m_view.startsWithBlockAttachment(right.position());
}

// Picks the block in the paragraph above when the caret stands at the very start of its own
// paragraph. Nothing is deleted except an empty plain line the caret was on.
bool PageDeletion::pickBefore(int c) {
    QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    const QTextBlock p = doc->findBlock(std::min(std::max(length - 1, 0), c));
    if (c != p.position() || c < 1) return false;
    const QTextBlock q = doc->findBlock(c - 1);
    const std::shared_ptr<PageBlockAttachment> a =
        m_view.startsWithBlockAttachment(q.position()) ? m_view.blockAttachment(q.position()) : nullptr;
    if (!a) return false;
    clearPick();
    const QTextBlockFormat f = p.blockFormat();
    // The text's last line, an indented line and a quoted line stay, even when empty; the block
    // above them is still picked.
    const bool emptyPlain = p.length() == 1 && c + 1 < length && PageStyle::block(p) == Block::p &&
                            m_view.depth(c) == 0 && !f.property(prop(PageKey::inQuote)).toBool();
    if (emptyPlain && m_view.shouldChangeText()) {
        // The empty line under the block goes; the block stays where it was.
        QTextCursor w(doc);
        w.beginEditBlock();
        w.setPosition(c - 1);
        w.setPosition(c, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        w.endEditBlock();
        m_view.didChangeText();
        QTextCursor caret(doc);
        // With a block at 5 and the empty line at 7, position 6 was removed, so the paragraph that
        // followed now starts at 7 and the caret stays at 7.
        caret.setPosition(std::min(std::max(doc->characterCount() - 1, 0), c));
        m_view.setTextCursor(caret);
    }
    m_view.setBlockSelected(a, true);
    // Stored after the edit and the caret move, with the caret read back from the view, so that
    // the next press is compared with where the caret really stands.
    m_pick = Pick{a, q.position(), m_view.textCursor().selectionStart()};
    return true;
}

bool PageDeletion::pickAfter(int c) {
    QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    if (c + 1 >= length || !isBreak(doc->characterAt(c))) return false;
    const QTextBlock ending = doc->findBlock(c);
    // An empty line above a block picks nothing. joinsBlock() is false there too, so plain
    // deletion removes the line and the block moves up.
    if (ending.length() < 2 || m_view.startsWithBlockAttachment(ending.position())) return false;
    if (!m_view.startsWithBlockAttachment(c + 1)) return false;
    const std::shared_ptr<PageBlockAttachment> a = m_view.blockAttachment(c + 1);
    clearPick();
    m_view.setBlockSelected(a, true);
    m_pick = Pick{a, c + 1, c};
    return true;
}

bool PageDeletion::deleteSelectedBlock(int caret, int selected) {
    const std::optional<int> at = selectedBlockIndex(caret, selected);
    if (!at) return false;
    clearPick();
    deleteBlockParagraph(*at);
    return true;
}

bool PageDeletion::deletePickAtCaret(int caret, int selected) {
    // A selection or a moved caret makes the press an ordinary one, and the picked block is not
    // deleted.
    if (!m_pick || selected != 0 || caret != m_pick->caret) return false;
    deletePicked(m_pick->at, caret);
    return true;
}

bool PageDeletion::backward() {
    const QTextCursor s = m_view.textCursor();
    const int c = s.selectionStart();
    const int selected = s.selectionEnd() - c;
    if (deleteSelectedBlock(c, selected)) return true;
    // With the caret right at a block, Backspace deletes that block without picking it first.
    if (selected == 0 && m_view.blockAttachment(c)) {
        const int start = m_view.document()->findBlock(c).position();
        clearPick();
        deleteBlockParagraph(start);
        if (start >= 1) {
            QTextCursor caret(m_view.document());
            // For a block that started at 5 the caret goes to 4, the end of the paragraph above.
            caret.setPosition(start - 1);
            m_view.setTextCursor(caret);
        }
        return true;
    }
    if (deletePickAtCaret(c, selected)) return true;
    if (m_pick && selected > 0) return false;
    if (selected == 0 && c >= 1) {
        if (pickBefore(c)) return true;
        // Returning true swallows the key, so the refused join ends in a beep and the text stays
        // as it was.
        if (joinsBlock(c - 1)) {
            QApplication::beep();
            return true;
        }
    }
    return false;
}

bool PageDeletion::forward() {
    const QTextCursor s = m_view.textCursor();
    const int c = s.selectionStart();
    const int selected = s.selectionEnd() - c;
    if (deleteSelectedBlock(c, selected)) return true;
    if (selected == 0 && m_view.blockAttachment(c)) {
        clearPick();
        deleteBlockParagraph(m_view.document()->findBlock(c).position());
        return true;
    }
    if (deletePickAtCaret(c, selected)) return true;
    if (selected == 0) {
        if (pickAfter(c)) return true;
        // This catches the caret at the end of a block's own line with text below: pickAfter()
        // declines, and plain deletion would pull that text into the block's paragraph.
        if (joinsBlock(c)) {
            QApplication::beep();
            return true;
        }
    }
    return false;
}

// Only the two ends of the paragraph are handled here; a selection, or a caret inside the text,
// returns false.
bool PageDeletion::byUnit(bool backward) {
    const QTextCursor s = m_view.textCursor();
    if (s.hasSelection()) return false;
    const auto [start, length] = m_view.currentParagraphRange();
    QString text = m_view.document()->findBlock(start).text();
    while (!text.isEmpty() && isBreak(text.back()))
        text.chop(1);
    const int e = start + int(text.size());
    const int c = s.position();
    // The parameter hides the method of the same name, hence this->backward(). The key rules for a
    // block's start are tried first, and the block rules only when those decline.
    if (backward && c == start) return m_view.keys().deleteAtBlockStart() || this->backward();
    if (!backward && c >= e) return forward();
    return false;
}

bool PageDeletion::cutBlock() {
    const QTextCursor s = m_view.textCursor();
    const std::optional<int> at =
        selectedBlockIndex(s.selectionStart(), s.selectionEnd() - s.selectionStart());
    if (!at) return false;
    // The copy comes first because the deletion takes away the selection it reads.
    m_view.copy();
    deleteBlockParagraph(*at);
    return true;
}

} // namespace corbelia
