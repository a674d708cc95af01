/*
 * Edits the text of a table's focused cell and decides which keys and clicks the cell handles
 * itself. A key press goes first to an open suggestion popup, then to the cell's own rules for
 * moving, breaking lines, marking and undoing, and only then to QTextEdit. After QTextEdit has
 * changed the text, Markdown markers, links and the slash and mention queries are looked at again.
 * Caret moves made outside that step reach the open queries through the cursor signal, so a flag
 * keeps the two paths apart.
 */
#include "pages/tables/PageCellTextView.h"

#include "pages/document/CellMarkers.h"
#include "pages/tables/CellMention.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tools/PageFind.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/tools/TextBubble.h"
#include "pages/editor/PageUndoSteps.h"
#include "pages/document/PageTable.h"
#include "platform/ProbeTotals.h"
#include "platform/UndoManager.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace corbelia {

PageCellTextView::PageCellTextView(LiveTableView* grid, QWidget* parent)
    : QTextEdit(parent)
    , m_grid(grid)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    setAcceptRichText(false);
    // Tab has to arrive as a key press, since handleKey uses it to move between cells.
    setTabChangesFocus(false);
    // The viewport, the widget and the base colour are all made transparent so that the grid
    // surface shows behind the text.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setLineWrapMode(QTextEdit::WidgetWidth);
    hide();
    // The page's formatting bubble follows a selection in the cell.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        // The bubble is also told when a selection ends while it is shown, not only when there is
        // one. The page is looked up each time, as the grid or its page may be gone.
        PageTextView* page = m_grid ? m_grid->table().page.data() : nullptr;
        if (page && page->isAncestorOf(this) && (textCursor().hasSelection() || page->textBubble().isShown()))
            page->textBubble().selectionSettled();
    });
    // A caret moved by the pointer or a command follows or ends the queries.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_inKey) return;
        // Passing false lets a caret move follow or close an open query but not open a new one.
        if (m_slashAt) updateSlash(false);
        if (m_mention && m_mention->at()) m_mention->update(false);
    });
}

CellMention& PageCellTextView::mention()
{
    if (!m_mention) m_mention = new CellMention(*this);
    return *m_mention;
}

void PageCellTextView::closeQueries()
{
    if (m_slashAt) closeSlash();
    if (m_mention && m_mention->at()) m_mention->close();
}

std::pair<bool, bool> PageCellTextView::caretLineEdges() const
{
    const QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    const QTextLayout* layout = block.layout();
    // A paragraph without laid-out lines counts as both edges, so Up and Down can still leave the
    // cell.
    if (!layout || layout->lineCount() == 0) return {true, true};
    const QTextLine line = layout->lineForTextPosition(c.positionInBlock());
    if (!line.isValid()) return {true, true};
    const bool first = !block.previous().isValid() && line.lineNumber() == 0;
    const bool last = !block.next().isValid() && line.lineNumber() == layout->lineCount() - 1;
    return {first, last};
}

void PageCellTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
}

void PageCellTextView::wheelEvent(QWheelEvent* event)
{
    // The editor never scrolls itself: the table and the page do.
    event->ignore();
}

// With a selection, the mark is removed only if every selected piece of text has it; otherwise the
// whole selection gets it. Without one, only the format for the next typed text changes, so the
// grid is not told of an edit.
void PageCellTextView::toggleMark(const QString& key)
{
    QTextCursor c = textCursor();
    if (isReadOnly()) return;
    const int property = PageTextBridge::property(key);
    if (!c.hasSelection()) {
        QTextCharFormat typing = currentCharFormat();
        if (typing.property(property).toBool()) typing.clearProperty(property);
        else typing.setProperty(property, true);
        setCurrentCharFormat(typing);
        return;
    }
    bool all = true;
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments that only touch the selection do not count: one at 5 with length 4 ends at
            // 9 and is skipped for a selection from 9 to 12.
            if (f.position() + f.length() <= start || f.position() >= end) continue;
            if (!f.charFormat().property(property).toBool()) all = false;
        }
    QTextCharFormat change;
    if (all) {
        // Removing a property needs the fragments' own formats.
        c.beginEditBlock();
        // Merging a format can set a property but not take it out. Going one character at a time
        // keeps the other formatting of each, such as italic beside bold.
        for (int at = start; at < end;) {
            QTextCursor piece(document());
            piece.setPosition(at);
            piece.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            QTextCharFormat f = piece.charFormat();
            f.clearProperty(property);
            piece.setCharFormat(f);
            ++at;
        }
        c.endEditBlock();
    } else {
        change.setProperty(property, true);
        c.mergeCharFormat(change);
    }
    if (m_grid) m_grid->editorChanged();
}

// Returns true when the key is used up, even if nothing changed; false hands it to QTextEdit. The
// order matters: the popup's keys come before the cell's, or Return would break the line instead
// of choosing a row.
bool PageCellTextView::handleKey(QKeyEvent* event)
{
    if (!m_grid) return false;
    // Keys from the number pad count as plain ones, so its Enter and arrows work alike.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    PageSuggest& suggest = PageSuggest::shared();
    if (suggest.owner() == this && suggest.hasChoices() && mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab: suggest.choose(); return true;
        case Qt::Key_Up: suggest.moveHighlight(-1); return true;
        case Qt::Key_Down: suggest.moveHighlight(1); return true;
        default: break;
        }
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape ends the cell's editing; the table keeps what it took.
        if (suggest.owner() == this) suggest.cancel();
        if (m_grid)
            m_grid->restOnTable();
        else
            clearFocus();
        return true;
    }
    const QTextCursor c = textCursor();
    // The character count includes the final paragraph separator: "ab" counts 3, so length is 2,
    // which is also the last caret position.
    const int length = document()->characterCount() - 1; // the text without the document's end
    switch (event->key()) {
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) {
            m_grid->tab(false);
            return true;
        }
        break;
    case Qt::Key_Backtab:
        m_grid->tab(true);
        return true;
    case Qt::Key_Up:
        // An arrow leaves the cell only from its outermost visual line and without a selection.
        // Otherwise QTextEdit moves the caret inside the text.
        if (mods == Qt::NoModifier && !c.hasSelection() && caretLineEdges().first) {
            m_grid->moveVertically(true);
            return true;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && !c.hasSelection() && caretLineEdges().second) {
            m_grid->moveVertically(false);
            return true;
        }
        break;
    case Qt::Key_Left:
        if (mods == Qt::NoModifier && !c.hasSelection() && c.position() == 0) {
            m_grid->moveSideways(true);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (mods == Qt::NoModifier && !c.hasSelection() && c.position() >= length) {
            m_grid->moveSideways(false);
            return true;
        }
        break;
    case Qt::Key_Delete:
        // Cells never merge.
        if (!c.hasSelection() && c.position() >= length) return true;
        break;
    case Qt::Key_Backspace:
        // Taking away the paragraph's kind comes first, so Backspace in a list item at the cell's
        // start does not leave the cell at once.
        if (mods == Qt::NoModifier && deleteBackwardAtParagraphStart()) return true;
        if (!c.hasSelection() && c.position() == 0) {
            // A held Backspace stops at the cell's start, so emptying a cell by holding the key
            // cannot run on into the previous cell or remove the table.
            if (event->isAutoRepeat()) return true;
            // In the first cell there is nowhere to go back to: a blank table is removed, and in a
            // table with content the key does nothing.
            if (!m_grid->order().empty() && m_grid->order().front() == slot) {
                if (m_grid->isBlank()) m_grid->table().remove();
            } else {
                m_grid->moveSideways(true);
            }
            return true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::ShiftModifier) {
            textCursor().insertText(QString(lineSeparator));
            return true;
        }
        if (mods == Qt::NoModifier) {
            // The word's end is noted before the break moves the caret. The new paragraph comes
            // after it, so the position still marks the word when the link is looked for.
            const int end = c.selectionStart();
            if (!insertListNewline()) {
                QTextCursor line = textCursor();
                line.insertBlock();
                setTextCursor(line);
            }
            autolinkWord(end);
            return true;
        }
        break;
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_E:
        if (mods == Qt::ControlModifier) {
            toggleMark(event->key() == Qt::Key_B ? PageKey::bold
                       : event->key() == Qt::Key_I ? PageKey::italic
                                                    : PageKey::code);
            return true;
        }
        break;
    case Qt::Key_S:
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            toggleMark(PageKey::strike);
            return true;
        }
        break;
    case Qt::Key_Z:
        // The page keeps one history: typing in its cells and text, then
        // the table's own steps (paste, added rows).
        if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (PageTextView* page = m_grid->table().page) {
                if (mods & Qt::ShiftModifier) page->undoSteps().redo();
                else page->undoSteps().undo();
                return true;
            }
            // Used only by a table without a page. If it has no undo manager either, false leaves
            // the shortcut to QTextEdit.
            UndoManager* undo = m_grid->table().undo ? m_grid->table().undo() : nullptr;
            if (!undo) return false;
            if (mods & Qt::ShiftModifier) undo->redo();
            else undo->undo();
            return true;
        }
        break;
    default: break;
    }
    return false;
}

void PageCellTextView::keyPressEvent(QKeyEvent* event)
{
    const ProbeTotals::KeyHandling probed;
    if (handleKey(event)) {
        event->accept();
        return;
    }
    // QTextEdit moves the caret while it inserts, and the cursor signal would then update the
    // queries before it is known whether a character was typed. The flag holds that back until the
    // calls below.
    m_inKey = true;
    QTextEdit::keyPressEvent(event);
    m_inKey = false;
    // Backspace and control keys carry no printable text, so they can change an open slash query
    // but not start one.
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
    if (event->text() == u" ") {
        if (applyInputRule()) return;
        // The space just typed is not part of the address: with the caret at 12 the word ends at
        // 11.
        autolinkWord(textCursor().position() - 1);
    }
    updateSlash(typed);
    // The mention query is made by the first typed character; other keys only update one that
    // exists.
    if (typed || m_mention) mention().update(typed);
}

// Runs after the space is already in the text. For "## " typed in a paragraph at 40, the caret is
// at 43, the prefix is those three characters, and the paragraph becomes a second-level heading
// with the marker removed.
bool PageCellTextView::applyInputRule()
{
    QTextCursor c = textCursor();
    if (isReadOnly() || c.hasSelection() || c.position() == 0) return false;
    const int caret = c.position();
    if (document()->characterAt(caret - 1) != u' ') return false;
    const QTextBlock block = c.block();
    if (block.position() >= caret) return false;
    const int blockKey = PageTextBridge::property(PageKey::block);
    // A missing or unknown kind counts as plain. Headings and list items are left alone, so a
    // marker typed in them stays as text.
    if (blockFromText(block.blockFormat().property(blockKey).toString()).value_or(Block::p) != Block::p) return false;
    // The marker has to be everything before the caret, so "a # " does not match. Text after the
    // caret stays and takes the new kind.
    const QString prefix = block.text().left(caret - block.position());
    struct Rule {
        const char* prefix;
        Block kind;
    };
    static const Rule rules[] = {{"# ", Block::h1},  {"## ", Block::h2},   {"### ", Block::h3},
                                 {"- ", Block::ul},  {"* ", Block::ul},    {"+ ", Block::ul},
                                 {"[] ", Block::todo}, {"[ ] ", Block::todo}, {"[x] ", Block::done}};
    std::optional<Block> kind;
    std::optional<qint64> start;
    for (const Rule& rule : rules)
        if (prefix == QLatin1String(rule.prefix)) kind = rule.kind;
    if (!kind) {
        // Nine digits at most, which fits the number type. "3. " starts a list at 3, while "1. "
        // stores no start.
        static const QRegularExpression ordered(QStringLiteral("^(\\d{1,9})\\. $"));
        const QRegularExpressionMatch m = ordered.match(prefix);
        if (m.hasMatch()) {
            kind = Block::ol;
            // A list from 1 is any list: only another first number is kept.
            if (const qint64 first = m.captured(1).toLongLong(); first != 1) start = first;
        }
    }
    if (!kind) return false;
    QTextCursor edit(document());
    edit.beginEditBlock();
    edit.setPosition(block.position());
    edit.setPosition(caret, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    QTextBlockFormat format = block.blockFormat();
    format.setProperty(blockKey, toText(*kind));
    const bool list = *kind == Block::ul || *kind == Block::ol || *kind == Block::todo || *kind == Block::done;
    // Only list kinds keep a depth; a heading goes back to 0.
    if (!list) format.setProperty(PageTextBridge::property(PageKey::depth), qint64(0));
    if (start) format.setProperty(PageTextBridge::property(PageKey::listStart), *start);
    else format.clearProperty(PageTextBridge::property(PageKey::listStart));
    edit.setBlockFormat(format);
    edit.endEditBlock();
    QTextCursor caretAt(document());
    caretAt.setPosition(block.position());
    setTextCursor(caretAt);
    return true;
}

void PageCellTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    // Without a cell there is no kind to look up, and -1 would index outside the list of cells.
    if (!m_grid || slot < 0) return;
    QPainter p(viewport());
    CellMarkers::draw(p, *document(), QPointF(0, 0), m_grid->cells()[static_cast<size_t>(slot)].kind,
                      m_grid->table().look());
}

void PageCellTextView::mousePressEvent(QMouseEvent* event)
{
    // A click on a chip opens its item; a Ctrl-click on a link opens it.
    if (event->button() == Qt::LeftButton && (openChip(*event) || openLinkAt(*event))) {
        event->accept();
        return;
    }
    // A click on a check box ticks it and leaves the caret where it was.
    if (!isReadOnly() && event->button() == Qt::LeftButton)
        if (const std::optional<int> number = CellMarkers::checkBoxAt(*document(), event->position())) {
            CellMarkers::toggle(*document(), *number);
            event->accept();
            return;
        }
    QTextEdit::mousePressEvent(event);
}

} // namespace corbelia
