/*
 * Turns key presses in the page's editor into commands and edits. keyPressEvent wraps handleKey,
 * which tries its cases in a fixed order: a case that takes the key returns, one that declines
 * lets it fall on, and what is left goes to QTextEdit. A paragraph's kind, depth and quote
 * membership are properties of its block format, so many commands rewrite formats rather than
 * text. Helpers that return bool tell handleKey whether the key is used up.
 */
#include "interface/KeyCodes.h"
#include "pages/PageBlockAttachment.h"
#include "pages/PageFind.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"
#include "pages/TextBubble.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

// The platform's key position of a key press: the special keys by their
// own table, character keys by what they type unshifted on a US layout.
std::optional<int> keyCode(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Enter) return KeyCodes::keypadEnter;
    // Qt reports Shift+Tab as Key_Backtab, so it must be given the tab code to reach handleTab,
    // which is then told the direction.
    if (event->key() == Qt::Key_Backtab) return KeyCodes::tab;
    if (std::optional<int> special = KeyCodes::macCode(event->key())) return special;
    if (std::optional<QChar> c = KeyCodes::unshifted(event->key())) return KeyCodes::characterCode(*c);
    return std::nullopt;
}

// Command, Option, Shift and Control as this platform spells them: Ctrl,
// Alt, Shift and Meta.
constexpr Qt::KeyboardModifiers command = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers option = Qt::AltModifier;

// Strips line feeds and paragraph separators from both ends only. Line separators stay, since
// handleReturn looks for them at the end of a code block.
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
    if (c.position() == 0) return true;
    const QTextBlock first = view.document()->begin();
    const QTextLayout* layout = first.layout();
    if (!layout || layout->lineCount() == 0) return false;
    const QTextLine line = layout->lineAt(0);
    // One past the line's last character. If the first paragraph wraps after 40 characters, end is
    // 40: position 39 is on the first line, while 40 is where the second begins and is refused.
    const int end = first.position() + line.textStart() + line.textLength();
    return c.position() < end || (c.position() == end && layout->lineCount() == 1 && !first.next().isValid());
}

} // namespace

// Looks a chord up in two tables, one for Ctrl+Shift and one for Ctrl+Alt. The codes are key
// positions as keyCode gives them, and one code may differ between the tables: 28 is a bulleted
// list in the first and code in the second.
std::optional<Block> PageTextView::blockShortcut(Qt::KeyboardModifiers modifiers, int macKeyCode) {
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

// handleKey leaves by many returns, so the flag is set and dropped out here. finishEdits runs once
// per key press, after m_inKey is false again.
void PageTextView::keyPressEvent(QKeyEvent* event) {
    m_inKey = true;
    handleKey(event);
    m_inKey = false;
    finishEdits();
}

// Runs from the most particular cases down to plain typing. Commands come before deletion, and
// deletion before the shouldChange question, so moving a case changes which one gets a key that
// several would take.
void PageTextView::handleKey(QKeyEvent* event) {
    // While an input method is composing, the key belongs to the unfinished text, so no shortcut
    // may act on it.
    if (composing()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (suggestKey(event)) return;
    const double t = now();
    // A pause ends the running undo group: with keys at 10.0, 10.4 and 11.5, the last gap is 1.1
    // and the third key starts afresh. Keys taken by suggestKey don't move m_lastKeyAt.
    if (t - m_lastKeyAt >= 1.0) breakUndoCoalescing();
    m_lastKeyAt = t;

    if (event->matches(QKeySequence::Undo)) return undoStep();
    if (event->matches(QKeySequence::Redo)) return redoStep();
    if (event->matches(QKeySequence::SelectAll)) return selectAllTwoStep();
    if (event->matches(QKeySequence::Find)) return PageFind::shared().open(this);
    if ((event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) &&
        PageFind::shared().view() == this)
        return PageFind::shared().step(event->matches(QKeySequence::FindPrevious) ? -1 : 1);

    const Qt::KeyboardModifiers d =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const std::optional<int> code = keyCode(event);
    const std::optional<QChar> character = KeyCodes::unshifted(event->key());
    const QChar ch = character ? *character : QChar();

    if (d == (Qt::ShiftModifier | command)) {
        if (ch == u's') return toggleMark(PageKey::strike);
        // With no to-do in the selection toggleChecked changes nothing and returns false, and the
        // key falls through; Ctrl+Enter below relies on the same answer.
        if (ch == u'u' && toggleChecked()) return;
    }
    if (d == command) {
        if (ch == u'b') return toggleMark(PageKey::bold);
        if (ch == u'i') return toggleMark(PageKey::italic);
        if (ch == u'e') return toggleMark(PageKey::code);
        if ((code == KeyCodes::returnKey || code == KeyCodes::keypadEnter) && toggleChecked()) return;
    }
    if (code) {
        if (std::optional<Block> kind = blockShortcut(event->modifiers(), *code)) {
            if (!notes || notesBlocks().contains(*kind)) return setBlockKind(*kind);
        }
    }
    // Up on the first line and Left at the very start leave for the title above.
    if (onExitTop && d == Qt::NoModifier && !textCursor().hasSelection() &&
        ((event->key() == Qt::Key_Up && caretOnFirstLine(*this)) ||
         (event->key() == Qt::Key_Left && textCursor().position() == 0))) {
        clearFocus();
        onExitTop();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (!cutBlock()) deleteResettingPage([this] { cut(); });
        return;
    }
    if (event->matches(QKeySequence::DeleteStartOfWord) && deleteByUnit(true)) return;
    if ((event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine)) &&
        deleteByUnit(false))
        return;
    if (d == Qt::NoModifier && event->key() == Qt::Key_Backspace) {
        if (deleteAtBlockStart() || deleteBackwardOverBlocks()) return;
    }
    if (d == Qt::NoModifier && event->key() == Qt::Key_Delete && deleteForwardOverBlocks()) return;
    // Asks the shouldChange hook before the edit, and a false answer drops the key. With the caret
    // at 5 and no selection, Backspace asks about one character at 4 and Delete about one at 5.
    if (shouldChange && (d == Qt::NoModifier || d == Qt::ShiftModifier)) {
        const QTextCursor c = textCursor();
        const int from = c.selectionStart();
        const int selected = c.selectionEnd() - from;
        const int last = document()->characterCount() - 1;
        std::optional<std::pair<int, int>> removing;
        if (event->key() == Qt::Key_Backspace && d == Qt::NoModifier)
            removing = selected > 0 ? std::make_pair(from, selected) : std::make_pair(from - 1, 1);
        if (event->key() == Qt::Key_Delete && d == Qt::NoModifier)
            removing = selected > 0 ? std::make_pair(from, selected) : std::make_pair(from, 1);
        if (removing && removing->first >= 0 && removing->first + removing->second <= last &&
            !shouldChange(removing->first, removing->second, QString()))
            return;
        const QString text = event->text();
        if (!removing && !text.isEmpty() && text.at(0).isPrint() && !shouldChange(from, selected, text)) return;
    }
    if (code == KeyCodes::tab && handleTab(event->key() == Qt::Key_Backtab || d.testFlag(Qt::ShiftModifier)))
        return;
    // Breaking the undo group on both sides keeps a Return apart from the typing before and after
    // it.
    if (code == KeyCodes::returnKey && (d == Qt::NoModifier || d == Qt::ShiftModifier)) {
        breakUndoCoalescing();
        if (handleReturn(d == Qt::ShiftModifier)) {
            breakUndoCoalescing();
            return;
        }
    }
    const QString typed = event->text();
    const bool types = !typed.isEmpty() && typed.at(0).isPrint() && !(d & (command | Qt::MetaModifier));
    if (types && openParagraphBelowBlock()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (types) {
        const QTextCursor c = textCursor();
        const int total = document()->characterCount() - 1;
        // The selection may stop one short of the end: with a characterCount of 12, total is 11,
        // and an end of 10 or 11 counts as the whole page. A selection inside one paragraph takes
        // the ordinary path.
        if (c.selectionStart() == 0 && c.hasSelection() && c.selectionEnd() >= total - 1 &&
            c.selectedText().contains(QChar(QChar::ParagraphSeparator))) {
            // Typing over the whole page leaves one clean paragraph.
            QTextCursor w(document());
            w.beginEditBlock();
            deleteResettingPage([this] { textCursor().removeSelectedText(); });
            QTextEdit::keyPressEvent(event);
            w.endEditBlock();
            return;
        }
        clearBackspacePick();
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // Deleting the whole text leaves one clean paragraph.
        deleteResettingPage([this, event] { QTextEdit::keyPressEvent(event); });
        return;
    }
    QTextEdit::keyPressEvent(event);
}

// Without a selection only the format of the next typed text changes. With one, the mark is
// removed if every run outside code has it and otherwise set on all: a half-bold phrase becomes
// all bold, and a second press clears it.
void PageTextView::toggleMark(const QString& key) {
    QTextCursor c = textCursor();
    const int p = prop(key);
    if (!c.hasSelection()) {
        if (block(c.position()) == Block::code) return;
        QTextCharFormat typing = currentCharFormat();
        if (typing.property(p).toBool())
            typing.clearProperty(p);
        else
            typing.setProperty(p, true);
        setCurrentCharFormat(typing);
        return;
    }
    const auto parts = nonCodeRanges(c.selectionStart(), c.selectionEnd() - c.selectionStart());
    if (parts.empty()) return;
    bool all = true;
    for (const auto& [from, length] : parts) {
        for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() < from + length;
             b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Fragments that merely touch the range don't vote. For a range from 5 to 8, a
                // fragment ending at 5 or starting at 8 is skipped, while one from 4 to 6 counts.
                if (f.position() + f.length() <= from || f.position() >= from + length) continue;
                if (!f.charFormat().property(p).toBool()) all = false;
            }
    }
    if (!shouldChangeText()) return;
    marking = true;
    QTextCursor w(document());
    w.beginEditBlock();
    for (const auto& [from, length] : parts) {
        rewriteRuns(from, length, [&](QTextCharFormat& format) {
            if (all)
                format.clearProperty(p);
            else
                format.setProperty(p, true);
            return true;
        });
    }
    PageStyle::restyle(document(), c.selectionStart(), c.selectionEnd() - c.selectionStart(), false, m_look);
    w.endEditBlock();
    didChangeText();
    marking = false;
    if (onChange) onChange();
    // Rewriting formats leaves the selection where it was, so the bubble is told by hand to look
    // again.
    textBubble().selectionChanged();
}

// Brings a mixed selection to a single state: if any to-do is open, all become done; only when all
// are done do they open again.
bool PageTextView::toggleChecked() {
    const QTextCursor c = textCursor();
    std::vector<std::pair<int, int>> todos;
    bool anyOpen = false;
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const Block kind = PageStyle::block(b);
        if (kind == Block::todo || kind == Block::done) {
            todos.emplace_back(b.position(), b.length());
            if (kind == Block::todo) anyOpen = true;
        }
        // Stops at the block that holds the selection's end. A block at 10 with length 5 isn't
        // past an end of 15, so the line starting at 15 is still included.
        if (b.position() + b.length() > c.selectionEnd()) break;
    }
    if (todos.empty()) return false;
    QTextCursor w(document());
    w.beginEditBlock();
    for (const auto& range : todos)
        setBlock(anyOpen ? Block::done : Block::todo, range, false, 0, true);
    w.endEditBlock();
    return true;
}

// Rewrites the block properties of each selected paragraph. Dividers, raw blocks and attachments
// are passed over, and if nothing else is selected the method stops before the edit.
void PageTextView::setBlockKind(Block kind) {
    if (document()->isEmpty() && document()->characterCount() <= 1 && !document()->begin().isValid()) return;
    ensureTrailingNewline();
    const QTextCursor c = textCursor();
    std::vector<QTextBlock> blocks;
    for (QTextBlock b = document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        const Block k = PageStyle::block(b);
        if (k != Block::hr && k != Block::raw && !blockAttachment(b.position())) blocks.push_back(b);
        if (b.position() + b.length() > c.selectionEnd()) break;
    }
    if (blocks.empty()) return;
    setFocus();
    QTextCursor w(document());
    w.beginEditBlock();
    if (shouldChangeText()) {
        for (const QTextBlock& b : blocks) {
            // Lists and quotes keep their depth, other kinds go back to 0: a list item at depth 2
            // stays at 2 as a quote and drops to 0 as a heading.
            const qint64 d = (isList(kind) || kind == Block::quote) ? depth(b.position()) : 0;
            setParagraphKeys(b, [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::block), toText(kind));
                f.setProperty(prop(PageKey::depth), qlonglong(d));
                // Properties that belonged to the old kind must go, or a paragraph made from code
                // would still carry its language.
                f.clearProperty(prop(PageKey::raw));
                if (kind != Block::code) f.clearProperty(prop(PageKey::codeLanguage));
                if (kind != Block::quote) f.clearProperty(prop(PageKey::inQuote));
            });
        }
        const int from = blocks.front().position();
        const int to = blocks.back().position() + blocks.back().length();
        PageStyle::restyleAround(document(), from, to - from);
        updateTopInset();
    }
    w.endEditBlock();
    didChangeText();
    resetTypingAttributes();
    if (onChange) onChange();
}

bool PageTextView::handleTab(bool shift) {
    const QTextCursor c = textCursor();
    const QTextBlock here = c.block();
    const Block kind = PageStyle::block(here);
    // A caret or a one-line selection takes a tab character; Shift-Tab and
    // selections over several lines indent or outdent the lines.
    if (kind == Block::code) return indentCodeLines(shift);
    // Returning true without a change uses the Tab up, so it doesn't go on to the later cases.
    if (!isIndentable(kind) || blockAttachment(here.position())) return true;
    const qint64 d = depth(here.position());
    const int start = c.selectionStart();
    const int length = c.selectionEnd() - c.selectionStart();
    if (!shift) {
        // Looks for the nearest earlier line that isn't deeper, and it must be at the same depth.
        // After depths 0, 1, 2 a line at 1 finds the earlier 1 and may move to 2, while a line at
        // 1 right under a 0 may not.
        QTextBlock previous = here.previous();
        while (previous.isValid() && depth(previous.position()) > d)
            previous = previous.previous();
        if (!previous.isValid()) return true;
        if (depth(previous.position()) < d) return true;
        const Block pk = PageStyle::block(previous);
        if (!isList(pk) && pk != Block::p) return true;
        if (d < 6) applyDepthChanges(depthChanges(document(), start, length, 1));
        return true;
    }
    if (d > 0) applyDepthChanges(depthChanges(document(), start, length, -1));
    return true;
}

// Takes one layer off per Backspace, in this order: a shortcut that has just run, the block kind,
// quote membership, then depth. At the very start of the page, with no depth left, it leaves for
// the title. false hands the key to the later deletion cases.
bool PageTextView::deleteAtBlockStart() {
    QTextCursor c = textCursor();
    if (c.hasSelection() || !c.atBlockStart() || blockAttachment(c.position())) return false;
    const QTextBlock b = c.block();
    const int at = c.position();
    const Block kind = PageStyle::block(b);
    // Location and generation must both match, so this applies only while the caret is where the
    // shortcut fired and m_generation hasn't moved since.
    if (lastShortcut && lastShortcut->location == at && lastShortcut->generation == m_generation &&
        kind != Block::p) {
        const Shortcut s = *lastShortcut;
        lastShortcut.reset();
        QTextCursor w(document());
        w.beginEditBlock();
        setParagraphKeys(b, [&](QTextBlockFormat& f) {
            f.setProperty(prop(PageKey::block), toText(s.was));
            f.clearProperty(prop(PageKey::listStart));
            f.clearProperty(prop(PageKey::codeLanguage));
        });
        w.setPosition(at);
        w.insertText(s.typed, currentCharFormat());
        PageStyle::restyleAround(document(), at, int(s.typed.size()));
        w.endEditBlock();
        restoringShortcut = true;
        didChangeText();
        restoringShortcut = false;
        c.setPosition(at + int(s.typed.size()));
        setTextCursor(c);
        if (onChange) onChange();
        return true;
    }
    if (kind != Block::p) {
        setBlock(Block::p, std::make_pair(b.position(), b.length()), false, 0, true);
        return true;
    }
    if (b.blockFormat().property(prop(PageKey::inQuote)).toBool()) {
        QTextCursor w(document());
        w.beginEditBlock();
        setParagraphKeys(b, [](QTextBlockFormat& f) { f.clearProperty(prop(PageKey::inQuote)); });
        PageStyle::restyleAround(document(), b.position(), b.length());
        w.endEditBlock();
        didChangeText();
        if (onChange) onChange();
        return true;
    }
    const qint64 d = depth(at);
    if (at == 0 && d == 0 && onExitTop) {
        // An empty first paragraph has length 1, its separator. A characterCount of 3 or more
        // means that more than a single empty line follows, and then the first line is removed on
        // the way out.
        if (b.length() == 1 && document()->characterCount() >= 3) {
            QTextCursor w(document());
            w.setPosition(0);
            w.deleteChar();
            c.setPosition(0);
            setTextCursor(c);
            updateTopInset();
            if (onChange) onChange();
        }
        clearFocus();
        onExitTop();
        return true;
    }
    if (d >= 1) {
        applyDepthChanges(depthChanges(document(), b.position(), 0, -1));
        return true;
    }
    return false;
}

// Every path returns true. The special cases come first, and what remains splits the paragraph and
// then sets the kind and depth of the new one.
bool PageTextView::handleReturn(bool shift) {
    QTextCursor c = textCursor();
    const QTextBlock para = c.block();
    const Block kind = PageStyle::block(para);
    const QString text = trimmedNewlines(para.text());
    const int start = para.position();
    if (blockAttachment(start)) {
        openParagraphBelowBlock();
        return true;
    }
    if (shift) {
        c.insertText(QString(QChar::LineSeparator));
        setTextCursor(c);
        return true;
    }
    if (kind == Block::code) {
        const QString ls2 = QString(2, QChar::LineSeparator);
        // A code block is one QTextBlock whose lines are split by line separators. Return after
        // two of them at the end leaves it: with a letter and two separators starting at 10, the
        // caret is at 13, 11 to 13 is removed and a plain paragraph opens.
        if (!c.hasSelection() && c.position() == start + text.size() && text.endsWith(ls2)) {
            QTextCursor w(document());
            w.beginEditBlock();
            w.setPosition(c.position() - 2);
            w.setPosition(c.position(), QTextCursor::KeepAnchor);
            w.removeSelectedText();
            w.insertBlock();
            setTextCursor(w);
            setBlock(Block::p, std::nullopt, true, 0, false);
            w.endEditBlock();
            return true;
        }
        c.insertText(QString(QChar::LineSeparator));
        setTextCursor(c);
        return true;
    }
    // Three backticks and nothing but an optional language name: with c++ right after them c++ is
    // captured, while a space before the name makes the match fail.
    static const QRegularExpression fence(QStringLiteral("^```([A-Za-z0-9_+#.-]*)$"));
    const QRegularExpressionMatch m = fence.match(text);
    if (kind == Block::p && m.hasMatch()) {
        QTextCursor w(document());
        w.beginEditBlock();
        w.setPosition(start);
        w.setPosition(start + para.length() - 1, QTextCursor::KeepAnchor);
        w.removeSelectedText();
        w.setPosition(start);
        setTextCursor(w);
        setBlock(Block::code, std::make_pair(start, 1), false, 0, true);
        const QString language = m.captured(1);
        if (!language.isEmpty())
            setParagraphKeys(document()->findBlock(start), [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::codeLanguage), language);
            });
        w.endEditBlock();
        return true;
    }
    const bool inQuote = para.blockFormat().property(prop(PageKey::inQuote)).toBool();
    if (kind == Block::p && text.isEmpty() && inQuote) {
        QTextCursor w(document());
        w.beginEditBlock();
        setParagraphKeys(para, [](QTextBlockFormat& f) { f.clearProperty(prop(PageKey::inQuote)); });
        PageStyle::restyleAround(document(), start, para.length());
        w.endEditBlock();
        didChangeText();
        if (onChange) onChange();
        return true;
    }
    const qint64 d = depth(start);
    if ((isList(kind) || kind == Block::quote) && text.isEmpty()) {
        if (isList(kind) && d > 0)
            applyDepthChanges(depthChanges(document(), start, 0, -1));
        else if (isList(kind)) {
            QTextCursor w(document());
            w.beginEditBlock();
            // Worked out while the line is still a list item and applied once it's a paragraph,
            // since depthChanges is given the document as it stands.
            auto changes = depthChanges(document(), start, 0, -1);
            setBlock(Block::p, std::make_pair(start, para.length()), false, 0, false);
            applyDepthChanges(changes);
            w.endEditBlock();
        } else {
            setBlock(Block::p, std::make_pair(start, para.length()), false, 0, true);
        }
        return true;
    }
    if (isIndentable(kind) && text.isEmpty() && d > 0) {
        applyDepthChanges(depthChanges(document(), start, 0, -1));
        return true;
    }
    // After a done item comes an open one, after another list item or a quote the same kind. A
    // heading carries on only when split before its end: in Title with the caret after Ti the rest
    // stays a heading, at the end a plain paragraph follows.
    Block next = Block::p;
    if (kind == Block::done)
        next = Block::todo;
    else if (isList(kind) || kind == Block::quote)
        next = kind;
    else if (kind >= Block::h1 && kind <= Block::h6)
        next = c.selectionEnd() < start + text.size() ? kind : Block::p;
    // At the end of a line that already has deeper lines under it, the new line goes in ahead of
    // them one level down: between depth 0 and depth 1 it gets 1.
    qint64 nextDepth = d;
    const QTextBlock following = para.next();
    if (!c.hasSelection() && c.position() >= start + text.size() && isIndentable(kind) &&
        following.isValid() && depth(following.position()) > d)
        nextDepth = d + 1;
    QTextCursor w(document());
    w.beginEditBlock();
    // With the caret at the start of text, the split leaves an empty line above. The new kind goes
    // to that line, so a done item pushed down stays done and an open one appears above it.
    const bool above = !c.hasSelection() && c.position() == start && !text.isEmpty();
    c.insertBlock();
    setTextCursor(c);
    if (above)
        setBlock(next, std::make_pair(start, 1), false, nextDepth, false);
    else
        setBlock(next, std::nullopt, true, nextDepth, false);
    w.endEditBlock();
    return true;
}

} // namespace corbelia
