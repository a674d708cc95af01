/*
 * Takes a key press through a fixed chain of tests in handle, where the first test that claims the
 * key ends the walk and what nobody claims goes to QTextEdit's own handler. Input composition and
 * open suggestions come first, then undo, marks and block kinds, deletion, Tab, Return and plain
 * typing. The helpers that return bool report whether they used the key, so false lets the chain
 * go on. Paragraph kinds, depths and quote membership live as properties on the block formats, so
 * most commands change those, restyle the range and then report the change to the view.
 */
#include "pages/editor/PageKeyCommands.h"
#include "interface/KeyCodes.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageDeletion.h"
#include "pages/editor/PageDepths.h"
#include "pages/tools/PageFind.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageMentionPicker.h"
#include "pages/tools/PageSlashMenu.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageTypedShortcuts.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/tools/TextBubble.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace corbelia {

namespace {

// QTextFormat stores custom values under integer ids, so the string keys of the page model are
// mapped before a block format is read or written.
int prop(const QString& key) {
    return PageTextBridge::property(key);
}

// The platform's key position of a key press: the special keys by their
// own table, character keys by what they type unshifted on a US layout.
std::optional<int> keyCode(const QKeyEvent* event) {
    return KeyCodes::keyCode(event->key());
}

// Command, Option, Shift and Control as this platform spells them: Ctrl,
// Alt, Shift and Meta.
constexpr Qt::KeyboardModifiers command = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers option = Qt::AltModifier;

// Strips newlines and paragraph separators from both ends but leaves U+2028 line separators in
// place. handleReturn relies on that, since it recognises the end of a code block by two trailing
// line separators.
QString trimmedNewlines(QString text) {
    while (!text.isEmpty() && (text.front() == u'\n' || text.front() == QChar::ParagraphSeparator))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == QChar::ParagraphSeparator))
        text.chop(1);
    return text;
}

// Whether the caret stands on the page's first visual line.
bool caretOnFirstLine(const QTextEdit& view) {
    const QTextCursor c = view.textCursor();
    // Position 0 is answered before the layout is looked at, so it counts as the first line even
    // when nothing has been laid out yet.
    if (c.position() == 0) return true;
    const QTextBlock first = view.document()->begin();
    const QTextLayout* layout = first.layout();
    // With no laid-out line there is nothing to compare the caret with, so the answer is no and Up
    // stays in the page.
    if (!layout || layout->lineCount() == 0) return false;
    const QTextLine line = layout->lineAt(0);
    const int end = first.position() + line.textStart() + line.textLength();
    return c.position() < end || (c.position() == end && layout->lineCount() == 1 && !first.next().isValid());
}

} // namespace

// The modifiers must match exactly once keypad and group-switch bits are masked off, so an extra
// modifier gives no block kind. The same key position can mean different kinds under the two
// combinations: 28 gives ul with Shift and Command but code with Option and Command.
std::optional<Block> PageKeyCommands::blockShortcut(Qt::KeyboardModifiers modifiers, int macKeyCode) {
    const Qt::KeyboardModifiers k =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (k == (Qt::ShiftModifier | command)) {
        switch (macKeyCode) {
        case 11:
            return Block::quote;
        case 25:
            return Block::todo;
        case 26:
            return Block::ol;
        case 28:
            return Block::ul;
        default:
            return std::nullopt;
        }
    }
    if (k == (option | command)) {
        switch (macKeyCode) {
        case 8:
            return Block::code;
        case 18:
            return Block::h1;
        case 19:
            return Block::h2;
        case 20:
            return Block::h3;
        case 21:
            return Block::todo;
        case 22:
            return Block::ol;
        case 23:
            return Block::ul;
        case 28:
            return Block::code;
        case 29:
            return Block::p;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void PageKeyCommands::handle(QKeyEvent* event) {
    // While an input method is composing, the key belongs to it. None of the shortcuts below may
    // run then, or they would edit the text under the unfinished composition.
    if (m_view.composing()) {
        m_view.QTextEdit::keyPressEvent(event);
        return;
    }
    // An open suggestion list gets the key before Escape, Return, Tab and the arrows acquire their
    // page meaning.
    if (m_view.suggestKey(event)) return;
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier))) {
        escape();
        return;
    }
    const double t = m_view.now();
    // A pause of a second or more starts a new undo step: after a key at 10.0 the next at 10.9
    // still joins it, one at 11.0 does not. The initial value lies so far back that the first key
    // breaks as well.
    if (t - m_lastKeyAt >= 1.0) m_view.breakUndoCoalescing();
    m_lastKeyAt = t;

    // Undo and redo go to the view's own steps and must be caught here, because QTextEdit would
    // otherwise answer the same keys with the document's built-in undo.
    if (event->matches(QKeySequence::Undo)) return m_view.undoSteps().undo();
    if (event->matches(QKeySequence::Redo)) return m_view.undoSteps().redo();
    if (event->matches(QKeySequence::SelectAll)) return m_view.selectAllTwoStep();
    // Find keys are the window's (PageFindKeys), taken before they reach here.

    const Qt::KeyboardModifiers d =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const std::optional<int> code = keyCode(event);
    const std::optional<QChar> character = KeyCodes::unshifted(event->key());
    // The letter is compared in its unshifted form, so holding Shift does not change the match. A
    // key without such a character leaves ch null, which equals none of the letters below.
    const QChar ch = character ? *character : QChar();

    if (d == (Qt::ShiftModifier | command)) {
        if (ch == u's') return m_view.toggleMark(PageKey::strike);
        // When the selection holds no to-do, toggleChecked returns false and the key goes on down
        // the chain instead of being swallowed.
        if (ch == u'u' && toggleChecked()) return;
    }
    if (d == command) {
        if (ch == u'b') return m_view.toggleMark(PageKey::bold);
        if (ch == u'i') return m_view.toggleMark(PageKey::italic);
        if (ch == u'e') return m_view.toggleMark(PageKey::code);
        if ((code == KeyCodes::returnKey || code == KeyCodes::keypadEnter) && toggleChecked()) return;
    }
    if (code) {
        if (std::optional<Block> kind = blockShortcut(event->modifiers(), *code)) {
            // In a notes view a kind outside notesBlocks is not applied, and the key carries on to
            // the tests below.
            if (!m_view.notes || PageTextView::notesBlocks().contains(*kind)) return setBlockKind(*kind);
        }
    }
    // Up on the first line and Left at the very start leave for the title above.
    if (m_view.onExitTop && d == Qt::NoModifier && !m_view.textCursor().hasSelection() &&
        ((event->key() == Qt::Key_Up && caretOnFirstLine(m_view)) ||
         (event->key() == Qt::Key_Left && m_view.textCursor().position() == 0))) {
        // Focus is dropped before the callback, so that a callback which focuses something else is
        // not undone by clearFocus afterwards.
        m_view.clearFocus();
        m_view.onExitTop();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // cutBlock gets the first try. If it declines, the ordinary cut runs inside
        // deleteResettingPage, as the other deletions that can empty the page do.
        if (!m_view.deletion().cutBlock()) m_view.deleteResettingPage([this] { m_view.cut(); });
        return;
    }
    if (event->matches(QKeySequence::DeleteStartOfWord) && m_view.deletion().byUnit(true)) return;
    if ((event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine)) &&
        m_view.deletion().byUnit(false))
        return;
    if (d == Qt::NoModifier && event->key() == Qt::Key_Backspace) {
        // The formatting rules at a paragraph start come before backward deletion, so Backspace
        // there first removes kind, quote or depth and joins paragraphs only when none is left.
        if (deleteAtBlockStart() || m_view.deletion().backward()) return;
    }
    if (d == Qt::NoModifier && event->key() == Qt::Key_Delete && m_view.deletion().forward()) return;
    // Asks the host about the edit QTextEdit is about to make, before it makes it. Only unmodified
    // and Shift keys are covered, and a refusal consumes the key.
    if (m_view.shouldChange && (d == Qt::NoModifier || d == Qt::ShiftModifier)) {
        const QTextCursor c = m_view.textCursor();
        const int from = c.selectionStart();
        const int selected = c.selectionEnd() - from;
        // The last caret position: characterCount includes the final paragraph separator, which
        // cannot be deleted.
        const int last = m_view.document()->characterCount() - 1;
        std::optional<std::pair<int, int>> removing;
        if (event->key() == Qt::Key_Backspace && d == Qt::NoModifier)
            removing = selected > 0 ? std::make_pair(from, selected) : std::make_pair(from - 1, 1);
        if (event->key() == Qt::Key_Delete && d == Qt::NoModifier)
            removing = selected > 0 ? std::make_pair(from, selected) : std::make_pair(from, 1);
        // Without a selection, Backspace at 5 asks about the range (4, 1). At position 0 the range
        // would start at -1, and Delete at the very end would reach past last; both remove
        // nothing, so the host is not asked.
        if (removing && removing->first >= 0 && removing->first + removing->second <= last &&
            !m_view.shouldChange(removing->first, removing->second, QString()))
            return;
        const QString text = event->text();
        // Printable text replaces the selection, so the host is asked about the selected range
        // together with the new text. Keys that produce control characters are left to the rules
        // below.
        if (!removing && !text.isEmpty() && text.at(0).isPrint() &&
            !m_view.shouldChange(from, selected, text))
            return;
    }
    // Qt reports Shift-Tab as Key_Backtab, sometimes without regard to the modifier, so either
    // sign selects outdenting.
    if (code == KeyCodes::tab && handleTab(event->key() == Qt::Key_Backtab || d.testFlag(Qt::ShiftModifier)))
        return;
    if (code == KeyCodes::returnKey && (d == Qt::NoModifier || d == Qt::ShiftModifier)) {
        // Breaking before and after Return keeps the new paragraph apart from both the typing that
        // led to it and the typing that follows.
        m_view.breakUndoCoalescing();
        if (handleReturn(d == Qt::ShiftModifier)) {
            m_view.breakUndoCoalescing();
            return;
        }
    }
    const QString typed = event->text();
    // Alt is deliberately absent from the excluded modifiers, because it can take part in
    // producing a character.
    const bool types = !typed.isEmpty() && typed.at(0).isPrint() && !(d & (command | Qt::MetaModifier));
    // Text cannot go into a block that holds an attachment. When a paragraph was opened below it,
    // the caret stands there and the key is typed into that one.
    if (types && m_view.openParagraphBelowBlock()) {
        m_view.QTextEdit::keyPressEvent(event);
        return;
    }
    if (types) {
        const QTextCursor c = m_view.textCursor();
        const int total = m_view.document()->characterCount() - 1;
        // The end may fall one short of the last position, so a selection that misses only a
        // trailing empty paragraph still counts. With paragraphs "a", "b" and an empty one,
        // characterCount is 5 and total 4, and a selection from 0 to 3 qualifies. The separator
        // test leaves selections within one paragraph to the normal path.
        if (c.selectionStart() == 0 && c.hasSelection() && c.selectionEnd() >= total - 1 &&
            c.selectedText().contains(QChar(QChar::ParagraphSeparator))) {
            // Typing over the whole page leaves one clean paragraph.
            QTextCursor w(m_view.document());
            // The edit block belongs to the document, not to this cursor, so the removal and the
            // typed character made through the view's cursor are grouped as one edit.
            w.beginEditBlock();
            m_view.deleteResettingPage([this] { m_view.textCursor().removeSelectedText(); });
            m_view.QTextEdit::keyPressEvent(event);
            w.endEditBlock();
            return;
        }
        m_view.deletion().clearPick();
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // Deleting the whole text leaves one clean paragraph.
        m_view.deleteResettingPage([this, event] { m_view.QTextEdit::keyPressEvent(event); });
        return;
    }
    m_view.QTextEdit::keyPressEvent(event);
}

bool PageKeyCommands::toggleChecked() {
    const QTextCursor c = m_view.textCursor();
    std::vector<std::pair<int, int>> todos;
    bool anyOpen = false;
    for (QTextBlock b = m_view.document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const Block kind = PageStyle::block(b);
        if (kind == Block::todo || kind == Block::done) {
            // The ranges are gathered first, because the direction is known only after the last
            // paragraph has been seen.
            todos.emplace_back(b.position(), b.length());
            if (kind == Block::todo) anyOpen = true;
        }
        // The walk stops at the paragraph holding the selection's end. A block at 0 with length 5
        // ends the walk for a selection ending at 4, while one ending at 5 also takes in the next
        // paragraph.
        if (b.position() + b.length() > c.selectionEnd()) break;
    }
    if (todos.empty()) return false;
    QTextCursor w(m_view.document());
    w.beginEditBlock();
    for (const auto& range : todos)
        m_view.setBlock(anyOpen ? Block::done : Block::todo, range, false, 0, true);
    w.endEditBlock();
    return true;
}

// Gives the selected paragraphs one kind, passing over rules, raw blocks and attachments, which
// have no text to convert. If nothing else is selected, it returns before touching focus or text.
void PageKeyCommands::setBlockKind(Block kind) {
    if (m_view.document()->isEmpty() && m_view.document()->characterCount() <= 1 &&
        !m_view.document()->begin().isValid())
        return;
    // This may add text, so it runs before the cursor and the blocks are read.
    m_view.ensureTrailingNewline();
    const QTextCursor c = m_view.textCursor();
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = m_view.document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const Block k = PageStyle::block(b);
        if (k != Block::hr && k != Block::raw && !m_view.blockAttachment(b.position())) blocks.push_back(b);
        if (b.position() + b.length() > c.selectionEnd()) break;
    }
    if (blocks.empty()) return;
    m_view.setFocus();
    QTextCursor w(m_view.document());
    w.beginEditBlock();
    if (m_view.shouldChangeText()) {
        for (const QTextBlock& b : blocks) {
            // Depth survives only a change to a list or a quote: an item at depth 2 stays there as
            // an ol but falls to 0 as a heading.
            const qint64 d = (isList(kind) || kind == Block::quote) ? m_view.depth(b.position()) : 0;
            m_view.setParagraphKeys(b, [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::block), toText(kind));
                f.setProperty(prop(PageKey::depth), qlonglong(d));
                // Keys that belong to the old kind are removed, otherwise a former code block
                // would keep its language and a former raw block its source.
                f.clearProperty(prop(PageKey::raw));
                if (kind != Block::code) f.clearProperty(prop(PageKey::codeLanguage));
                if (kind != Block::quote) f.clearProperty(prop(PageKey::inQuote));
            });
        }
        const int from = blocks.front().position();
        const int to = blocks.back().position() + blocks.back().length();
        PageStyle::restyleAround(m_view.document(), from, to - from);
        m_view.updateTopInset();
    }
    w.endEditBlock();
    m_view.didChangeText();
    m_view.resetTypingAttributes();
    if (m_view.onChange) m_view.onChange();
}

// Outside code blocks this returns true on every path, even when nothing moves, so Tab does not
// type a character or leave the field from there.
bool PageKeyCommands::handleTab(bool shift) {
    const QTextCursor c = m_view.textCursor();
    const QTextBlock here = c.block();
    const Block kind = PageStyle::block(here);
    // A caret or a one-line selection takes a tab character; Shift-Tab and
    // selections over several lines indent or outdent the lines.
    if (kind == Block::code) return m_view.typed().indentCodeLines(shift);
    if (!isIndentable(kind) || m_view.blockAttachment(here.position())) return true;
    const qint64 d = m_view.depth(here.position());
    const int start = c.selectionStart();
    const int length = c.selectionEnd() - c.selectionStart();
    if (!shift) {
        // Finds the nearest paragraph above that is no deeper than this one. At depth 1 below
        // depths 1, 2, 3 the walk skips 3 and 2 and stops at 1, so the line can become its child.
        QTextBlock previous = here.previous();
        while (previous.isValid() && m_view.depth(previous.position()) > d)
            previous = previous.previous();
        if (!previous.isValid()) return true;
        // A shallower paragraph means this line is already the first child at its level, and going
        // deeper would skip a level.
        if (m_view.depth(previous.position()) < d) return true;
        const Block pk = PageStyle::block(previous);
        if (!isList(pk) && pk != Block::p) return true;
        // The caret's line must be above depth 6, so Tab takes it from 5 to 6 and no further.
        if (d < 6) m_view.applyDepthChanges(PageDepths::changes(m_view.document(), start, length, 1));
        return true;
    }
    if (d > 0) m_view.applyDepthChanges(PageDepths::changes(m_view.document(), start, length, -1));
    return true;
}

// Peels off one layer of formatting with each Backspace at a paragraph start: first a typed
// shortcut just applied, then the kind, quote membership and finally depth. False means nothing
// was left to peel, and the caller deletes backward.
bool PageKeyCommands::deleteAtBlockStart() {
    QTextCursor c = m_view.textCursor();
    if (c.hasSelection() || !c.atBlockStart() || m_view.blockAttachment(c.position())) return false;
    const QTextBlock b = c.block();
    const int at = c.position();
    const Block kind = PageStyle::block(b);
    std::optional<PageTypedShortcuts::Applied>& last = m_view.typed().last;
    // The shortcut can be taken back only while the caret is where it was applied and the text
    // generation is unchanged. After another edit, the paragraph simply loses its kind below.
    if (last && last->location == at && last->generation == m_view.generation() && kind != Block::p) {
        // last is a reference into the view's state, so its content is copied before the reset
        // empties it.
        const PageTypedShortcuts::Applied s = *last;
        last.reset();
        QTextCursor w(m_view.document());
        w.beginEditBlock();
        m_view.setParagraphKeys(b, [&](QTextBlockFormat& f) {
            f.setProperty(prop(PageKey::block), toText(s.was));
            f.clearProperty(prop(PageKey::listStart));
            f.clearProperty(prop(PageKey::codeLanguage));
        });
        w.setPosition(at);
        // The kind is restored before the typed characters return, so they land in a paragraph
        // that already has its former format.
        w.insertText(s.typed, m_view.currentCharFormat());
        PageStyle::restyleAround(m_view.document(), at, int(s.typed.size()));
        w.endEditBlock();
        // The flag is up just for this notification, which reports characters put back rather than
        // typed.
        m_view.typed().restoring = true;
        m_view.didChangeText();
        m_view.typed().restoring = false;
        // Puts the caret behind the restored characters: two characters put back at 10 leave it at
        // 12.
        c.setPosition(at + int(s.typed.size()));
        m_view.setTextCursor(c);
        if (m_view.onChange) m_view.onChange();
        return true;
    }
    if (kind != Block::p) {
        m_view.setBlock(Block::p, std::make_pair(b.position(), b.length()), false, 0, true);
        return true;
    }
    if (b.blockFormat().property(prop(PageKey::inQuote)).toBool()) {
        QTextCursor w(m_view.document());
        w.beginEditBlock();
        m_view.setParagraphKeys(b, [](QTextBlockFormat& f) { f.clearProperty(prop(PageKey::inQuote)); });
        PageStyle::restyleAround(m_view.document(), b.position(), b.length());
        w.endEditBlock();
        m_view.didChangeText();
        if (m_view.onChange) m_view.onChange();
        return true;
    }
    const qint64 d = m_view.depth(at);
    if (at == 0 && d == 0 && m_view.onExitTop) {
        // An empty first paragraph is removed on the way out, but not if that would leave an empty
        // page. Its length is 1, the separator; with "a" below it the count is 3 and it goes, with
        // just another empty paragraph the count is 2 and it stays.
        if (b.length() == 1 && m_view.document()->characterCount() >= 3) {
            QTextCursor w(m_view.document());
            w.setPosition(0);
            w.deleteChar();
            c.setPosition(0);
            m_view.setTextCursor(c);
            m_view.updateTopInset();
            if (m_view.onChange) m_view.onChange();
        }
        m_view.clearFocus();
        m_view.onExitTop();
        return true;
    }
    // Reached by plain paragraphs outside a quote, since the branches above have already returned
    // for the rest.
    if (d >= 1) {
        m_view.applyDepthChanges(PageDepths::changes(m_view.document(), b.position(), 0, -1));
        return true;
    }
    return false;
}

// Decides what Return does from the paragraph's kind, whether it is empty and where the caret
// stands. The special cases come first, and a plain split is what remains at the end. It returns
// true on every path.
bool PageKeyCommands::handleReturn(bool shift) {
    QTextCursor c = m_view.textCursor();
    const QTextBlock para = c.block();
    const Block kind = PageStyle::block(para);
    const QString text = trimmedNewlines(para.text());
    const int start = para.position();
    if (m_view.blockAttachment(start)) {
        m_view.openParagraphBelowBlock();
        return true;
    }
    if (shift) {
        // A line separator breaks the line inside the same QTextBlock, so the paragraph keeps its
        // kind and depth.
        c.insertText(QString(QChar::LineSeparator));
        m_view.setTextCursor(c);
        return true;
    }
    if (kind == Block::code) {
        const QString ls2 = QString(2, QChar::LineSeparator);
        // A third Return at the end of code leaves the block. With start 10 and "x" plus two
        // separators, the size is 3 and the caret is at 13: positions 11 to 13 are removed and a
        // paragraph opens below.
        if (!c.hasSelection() && c.position() == start + text.size() && text.endsWith(ls2)) {
            QTextCursor w(m_view.document());
            w.beginEditBlock();
            w.setPosition(c.position() - 2);
            w.setPosition(c.position(), QTextCursor::KeepAnchor);
            w.removeSelectedText();
            w.insertBlock();
            m_view.setTextCursor(w);
            // insertBlock copies the format of the block it splits, so the new paragraph would
            // still be code without this call.
            m_view.setBlock(Block::p, std::nullopt, true, 0, false);
            w.endEditBlock();
            return true;
        }
        // Code lines are joined by line separators, so one code block stays a single QTextBlock.
        c.insertText(QString(QChar::LineSeparator));
        m_view.setTextCursor(c);
        return true;
    }
    // The whole paragraph must be the fence: "```c++" matches and captures "c++", while a space
    // after the backticks or text behind the word does not match.
    static const QRegularExpression fence(QStringLiteral("^```([A-Za-z0-9_+#.-]*)$"));
    const QRegularExpressionMatch m = fence.match(text);
    if (kind == Block::p && m.hasMatch()) {
        QTextCursor w(m_view.document());
        w.beginEditBlock();
        w.setPosition(start);
        // Stops before the paragraph separator, so the paragraph itself survives and is then
        // turned into code.
        w.setPosition(start + para.length() - 1, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        w.setPosition(start);
        m_view.setTextCursor(w);
        m_view.setBlock(Block::code, std::make_pair(start, 1), false, 0, true);
        const QString language = m.captured(1);
        if (!language.isEmpty())
            m_view.setParagraphKeys(m_view.document()->findBlock(start), [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::codeLanguage), language);
            });
        w.endEditBlock();
        return true;
    }
    const bool inQuote = para.blockFormat().property(prop(PageKey::inQuote)).toBool();
    // Return in an empty quoted paragraph ends the quote there rather than adding another empty
    // line to it.
    if (kind == Block::p && text.isEmpty() && inQuote) {
        QTextCursor w(m_view.document());
        w.beginEditBlock();
        m_view.setParagraphKeys(para, [](QTextBlockFormat& f) { f.clearProperty(prop(PageKey::inQuote)); });
        PageStyle::restyleAround(m_view.document(), start, para.length());
        w.endEditBlock();
        m_view.didChangeText();
        if (m_view.onChange) m_view.onChange();
        return true;
    }
    const qint64 d = m_view.depth(start);
    // Return in an empty item steps out instead of making another: from depth 2 it goes to 1, then
    // to 0, and the third press makes it a plain paragraph.
    if ((isList(kind) || kind == Block::quote) && text.isEmpty()) {
        if (isList(kind) && d > 0)
            m_view.applyDepthChanges(PageDepths::changes(m_view.document(), start, 0, -1));
        else if (isList(kind)) {
            QTextCursor w(m_view.document());
            w.beginEditBlock();
            // The depth changes are worked out while the paragraph is still a list item and
            // applied once it has become plain text.
            auto changes = PageDepths::changes(m_view.document(), start, 0, -1);
            m_view.setBlock(Block::p, std::make_pair(start, para.length()), false, 0, false);
            m_view.applyDepthChanges(changes);
            w.endEditBlock();
        } else {
            m_view.setBlock(Block::p, std::make_pair(start, para.length()), false, 0, true);
        }
        return true;
    }
    if (isIndentable(kind) && text.isEmpty() && d > 0) {
        m_view.applyDepthChanges(PageDepths::changes(m_view.document(), start, 0, -1));
        return true;
    }
    // The new paragraph's kind: a finished to-do is followed by an open one, and lists and quotes
    // continue. A heading continues only when split before its end, so "Title" split after two
    // letters gives two headings, after five a heading and a paragraph.
    Block next = Block::p;
    if (kind == Block::done)
        next = Block::todo;
    else if (isList(kind) || kind == Block::quote)
        next = kind;
    else if (kind >= Block::h1 && kind <= Block::h6)
        next = c.selectionEnd() < start + text.size() ? kind : Block::p;
    qint64 nextDepth = d;
    const QTextBlock following = para.next();
    // At the end of a paragraph with deeper ones below, the new one becomes their first sibling:
    // with depth 0 here and 1 below it gets 1. At depth 0 it would come between the parent and its
    // children.
    if (!c.hasSelection() && c.position() >= start + text.size() && isIndentable(kind) &&
        following.isValid() && m_view.depth(following.position()) > d)
        nextDepth = d + 1;
    QTextCursor w(m_view.document());
    w.beginEditBlock();
    // With the caret before the text, the split leaves an empty paragraph at start and moves the
    // text down. The kind then goes to the empty one, addressed as (start, 1), and the text keeps
    // its own.
    const bool above = !c.hasSelection() && c.position() == start && !text.isEmpty();
    c.insertBlock();
    m_view.setTextCursor(c);
    if (above)
        m_view.setBlock(next, std::make_pair(start, 1), false, nextDepth, false);
    else
        m_view.setBlock(next, std::nullopt, true, nextDepth, false);
    w.endEditBlock();
    return true;
}

// handle comes here only after suggestKey has declined the key, and with no modifier apart from
// the keypad and group-switch flags.
void PageKeyCommands::escape() {
    // Escape first ends a slash command or a mention being typed; else the
    // page lets go of the keyboard.
    if (!m_view.slash().at && !m_view.mentions().at) {
        m_view.clearFocus();
        return;
    }
    m_view.slash().close();
    m_view.mentions().close();
}

} // namespace corbelia
