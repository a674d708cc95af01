/*
 * Edits the page around block paragraphs, which hold an attachment instead of text, and keeps the
 * caret on a line that can be typed in. Composed input first goes through the method that opens a
 * plain paragraph below a block, then to QTextEdit, then to finishEdits once composition has
 * ended. The editing methods share one order: ask shouldChangeText, write inside one edit block,
 * restyle, close the block, then report with didChangeText. Positions count each paragraph's
 * terminator as one character.
 */
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageUndoSteps.h"

#include <QInputMethodEvent>
#include <QTextBlock>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QTextDocument>

namespace corbelia {

// Returns false, changing nothing, when there is a selection or the caret is not on a block, so a
// caller may try it before any input. A true result means the caret has left the block.
bool PageTextView::openParagraphBelowBlock() {
    QTextCursor c = textCursor();
    if (c.hasSelection() || !blockAttachment(c.position())) return false;
    const auto [location, length] = currentParagraphRange();
    // The block's paragraph ends at its terminator; the new one follows it.
    const int at = location + length - 1;
    // Taken before the edit, because the caret moves to the new paragraph further down and the
    // undo step needs the place it came from.
    const int before = c.position();
    breakUndoCoalescing();
    if (shouldChangeText()) {
        QTextCursor w(document());
        w.beginEditBlock();
        w.setPosition(at);
        QTextBlockFormat f;
        PageTextBridge::write(
            Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, depth(location)}}, f);
        QTextCharFormat typing;
        // The typing font is given in full, so the new line does not take over the character
        // format of the block above it.
        typing.setFont(PageStyle::font(Block::p, false, false, false, m_look),
                       QTextCharFormat::FontPropertiesAll);
        w.insertBlock(f, typing);
        PageStyle::restyleAround(document(), at, 1);
        w.endEditBlock();
        // Undoing this step puts the caret back on the block.
        m_undo->keepCaret(before);
        didChangeText();
    }
    breakUndoCoalescing();
    // For a block at 10 with length 2, the terminator is at 11 and the new paragraph starts at 12.
    // The clamp matters when the change was refused and the block is last: at + 1 would then lie
    // past the end of the document.
    c.setPosition(std::min(std::max(document()->characterCount() - 1, 0), at + 1));
    setTextCursor(c);
    resetTypingAttributes();
    if (!m_keeper->scrollToShow(c.position(), 0, 26.4)) ensureCursorVisible();
    return true;
}

// Puts the carried text on a plain first line and leaves the caret at position 0, in front of that
// text. With an empty first line to reuse and nothing to carry, no edit is made and just the caret
// and the scroll position change.
void PageTextView::insertLineAtStart(const QString& carrying) {
    setFocus(Qt::OtherFocusReason);
    QTextDocument* doc = document();
    const QTextBlock first = doc->begin();
    // An empty plain first line takes the text; a quoted one stays the quote's.
    const bool reuse = first.length() == 1 && PageStyle::block(first) == Block::p && depth(0) == 0 &&
                       !blockAttachment(0) &&
                       !first.blockFormat().property(PageTextBridge::property(PageKey::inQuote)).toBool();
    if (shouldChangeText() && (!reuse || !carrying.isEmpty())) {
        breakUndoCoalescing();
        QTextCursor w(doc);
        w.beginEditBlock();
        // Starting from the first block's own format and clearing the page keys keeps whatever
        // other paragraph formatting the line had.
        QTextBlockFormat plain = first.blockFormat();
        PageTextBridge::clearKeys(plain);
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
        if (!reuse) {
            // A new first line: the old first block moves down with its own keys.
            const QTextBlockFormat own = first.blockFormat();
            // Splitting at position 0 leaves an empty first block and pushes the old text into the
            // second one, which is given its former format. The cursor ends up in that second
            // block, so it must return to 0 before the plain format is set.
            w.insertBlock(own);
            w.setPosition(0);
        }
        w.setBlockFormat(plain);
        QTextCharFormat typing;
        typing.setFont(PageStyle::font(Block::p, false, false, false, m_look), QTextCharFormat::FontPropertiesAll);
        w.insertText(carrying, typing);
        // The extra one covers the terminator: carrying "abc" restyles four characters from the
        // start.
        PageStyle::restyleAround(doc, 0, int(carrying.size()) + 1);
        w.endEditBlock();
        didChangeText();
        breakUndoCoalescing();
    }
    setTextCursor(QTextCursor(doc));
    resetTypingAttributes();
    m_keeper->scrollToShow(0, 0, 26.4);
}

// Runs the given deletion and, if it empties a page of several paragraphs, also turns the
// remaining line into a plain one. A smaller selection, or one within a single paragraph, runs the
// action alone.
void PageTextView::deleteResettingPage(const std::function<void()>& action) {
    const QTextCursor c = textCursor();
    const int total = document()->characterCount() - 1; // the text's length with its final terminator
    // With paragraphs "ab" and "cd" the character count is 6 and total is 5, so a selection from 0
    // that spans 4 characters or more counts as whole. The paragraph separator test leaves a page
    // of one line to the ordinary path.
    const bool whole = c.selectionStart() == 0 && c.hasSelection() &&
                       c.selectionEnd() - c.selectionStart() >= total - 1 &&
                       c.selectedText().contains(QChar(QChar::ParagraphSeparator));
    if (!whole) {
        action();
        return;
    }
    QTextCursor w(document());
    // Edit blocks nest, so what the action writes and the reset below become one undo step.
    w.beginEditBlock();
    action();
    // A count of 1 is the final terminator alone. If the action left any text behind, the
    // paragraph keeps its keys.
    if (document()->characterCount() == 1) {
        const QTextBlock b = document()->begin();
        const QTextBlockFormat f = b.blockFormat();
        const bool clean = PageStyle::block(b) == Block::p && depth(0) == 0 &&
                           !f.hasProperty(PageTextBridge::property(PageKey::listStart)) &&
                           !f.hasProperty(PageTextBridge::property(PageKey::inQuote)) &&
                           !f.hasProperty(PageTextBridge::property(PageKey::codeLanguage)) &&
                           !f.hasProperty(PageTextBridge::property(PageKey::raw));
        if (!clean && shouldChangeText()) {
            setParagraphKeys(b, [](QTextBlockFormat& format) {
                for (const QString& key :
                     {PageKey::listStart, PageKey::inQuote, PageKey::codeLanguage, PageKey::raw})
                    format.clearProperty(PageTextBridge::property(key));
                format.setProperty(PageTextBridge::property(PageKey::block), toText(Block::p));
                format.setProperty(PageTextBridge::property(PageKey::depth), qlonglong(0));
            });
            PageStyle::restyleAround(document(), 0, 1);
            resetTypingAttributes();
        }
    }
    w.endEditBlock();
    // Whatever is written after the step (the emptied line's typing format)
    // is undone with it.
    m_undo->joinWhatFollows();
    didChangeText();
}

void PageTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Composition never happens inside a block's own paragraph: the first
    // pre-edit on a block opens a paragraph below it.
    if (!composing() && (!event->preeditString().isEmpty() || !event->commitString().isEmpty()))
        openParagraphBelowBlock();
    // Runs after the new paragraph is opened, so that the composed or committed text lands there
    // and not beside the attachment.
    QTextEdit::inputMethodEvent(event);
    if (!composing()) finishEdits();
}

// Mends two things after an edit: a raw paragraph that has lost its attachment, and a typing font
// too small to read. If a block attachment is still present in the caret's paragraph, it returns
// at once.
void PageTextView::repairCaretParagraph() {
    QTextDocument* doc = document();
    const QTextCursor c = textCursor();
    const QTextBlock b = doc->findBlock(std::min(c.position(), doc->characterCount() - 1));
    if (!b.isValid()) return;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().text().contains(objectReplacement) &&
            std::dynamic_pointer_cast<PageBlockAttachment>(PageTextBridge::attachment(it.fragment().charFormat())))
            return;
    if (PageStyle::block(b) == Block::raw) {
        // A kept block whose attachment is gone is a plain line again, as
        // part of the edit that took the attachment away.
        QTextCursor w(doc);
        // Joining the previous edit block lets one undo bring back both the attachment and the raw
        // keys. A separate step would allow a raw paragraph without its attachment to reappear.
        w.joinPreviousEditBlock();
        QTextBlockFormat f = b.blockFormat();
        f.clearProperty(PageTextBridge::property(PageKey::raw));
        f.setProperty(PageTextBridge::property(PageKey::block), toText(Block::p));
        f.setProperty(PageTextBridge::property(PageKey::depth), qlonglong(0));
        w.setPosition(b.position());
        w.setBlockFormat(f);
        PageStyle::restyleParagraph(doc, doc->findBlock(b.position()), m_look, PageStyle::palette(m_look));
        w.endEditBlock();
    }
    // A QFont has its size in points or in pixels and reports -1 for the other, so both must be
    // under 4 to mean tiny. A 16 pixel font gives -1 and 16 and is left alone.
    if (currentCharFormat().font().pointSizeF() < 4 && currentCharFormat().font().pixelSize() < 4) {
        resetTypingAttributes();
        QTextCharFormat typing = currentCharFormat();
        if (typing.font().pointSizeF() < 4 && typing.font().pixelSize() < 4) {
            QFont font = PageStyle::font(Block::p, false, false, false, m_look);
            // A line with text lends the font of its first run; an empty one has no run to ask and
            // keeps the plain paragraph font.
            if (b.length() > 1) font = b.begin().fragment().charFormat().font();
            typing.setFont(font, QTextCharFormat::FontPropertiesAll);
            setCurrentCharFormat(typing);
        }
    }
}

} // namespace corbelia
