/*
 * Inserts a new table as a block paragraph and steers the suggestion popover from the keyboard.
 * The table is built as a JSON node, wrapped in an attachment and written into the text in one
 * edit block. Its grid does not exist yet at that point, so keyboard focus is given later by a
 * repeating timer. Suggestion keys are taken while this view owns a popover with choices.
 */
#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageTable.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QJsonDocument>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

// A new table's grid is made when the page next lays its blocks out; its
// first cell takes the keyboard once the grid is on screen, checked every
// 0.03 s for 0.6 s at most.
void focusNewTable(QPointer<PageTextView> view, std::weak_ptr<PageBlockAttachment> table, int tries) {
    QTimer::singleShot(30, view, [view, table, tries] {
        // The timer holds a weak pointer, so a table that is removed in the meantime is not kept
        // alive, and the checks stop.
        const std::shared_ptr<PageBlockAttachment> block = table.lock();
        if (!view || !block) return;
        TableGrid* grid = block->live() ? block->live()->madeView() : nullptr;
        if (auto* shown = grid ? qobject_cast<LiveTableView*>(grid->widget()) : nullptr; shown && shown->isVisible()) {
            shown->focusEdge(false, false);
            return;
        }
        if (tries > 1) focusNewTable(view, table, tries - 1);
    });
}

} // namespace

void PageTextView::insertTable() {
    QTextDocument* doc = document();
    ensureTrailingNewline();
    // Measured after ensureTrailingNewline, which may alter the text that the range describes.
    const auto [start, length] = currentParagraphRange();
    QString text = doc->findBlock(start).text();
    const bool empty = text.trimmed().isEmpty() && !blockAttachment(start);
    const QJsonObject node = PageTable::tableNode(3, 3);
    const std::shared_ptr<PageBlockAttachment> table = PageBlockAttachment::make(node);
    // Leaves before shouldChangeText, so a node that gives no block causes no edit.
    if (!table) return;
    const QString raw = QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact));
    AttributedText line;
    const Attributes keys{{PageKey::block, toText(Block::raw)}, {PageKey::depth, qint64(0)}, {PageKey::raw, raw}};
    Attributes withTable = keys;
    withTable.insert(PageKey::attachment, std::static_pointer_cast<TextAttachment>(table));
    line.append(QString(objectReplacement), withTable);
    line.append(QStringLiteral("\n"), keys);
    if (!shouldChangeText()) return;
    // Read before the edit, as the paragraphs inserted below would change the answer. A table at
    // the end of the page keeps its newline, which gives the caret a paragraph below it; elsewhere
    // the existing terminator is enough.
    const bool last = !doc->findBlock(start).next().isValid();
    QTextCursor w(doc);
    w.beginEditBlock();
    int at = start;
    if (empty && !last) {
        // The empty line becomes the table.
        line = line.mid(0, 1);
    } else if (!empty) {
        // Below the line: a paragraph of its own after it.
        w.setPosition(start + length - 1);
        QTextBlockFormat plain;
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}}, plain);
        w.insertBlock(plain, QTextCharFormat());
        at = w.position();
        if (!last) line = line.mid(0, 1);
    }
    w.setPosition(at);
    PageTextBridge::insert(w, line);
    PageStyle::restyleAround(doc, at, int(line.length()) + 1);
    w.endEditBlock();
    didChangeText();
    QTextCursor caret(doc);
    // One past the attachment character, which is still in the table's paragraph when the line's
    // terminator follows it.
    caret.setPosition(std::min(at + 1, doc->characterCount() - 1));
    setTextCursor(caret);
    updateTopInset();
    if (onChange) onChange();
    focusNewTable(this, table, 20);
}

// A true result means the key was used by the popover and must not reach the text as well. During
// composition the keys belong to the input method, so they are refused here.
bool PageTextView::suggestKey(QKeyEvent* event) {
    PageSuggest& suggest = PageSuggest::shared();
    if (composing() || suggest.owner() != this || !suggest.hasChoices()) return false;
    // Keypad and group switch flags say where a key sits or which layout is active, so they do not
    // count as modifiers. Keypad Enter still chooses, while Shift with Return is passed on.
    const Qt::KeyboardModifiers other =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (other != Qt::NoModifier) return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Tab:
    case Qt::Key_Enter:
        suggest.choose();
        return true;
    case Qt::Key_Up:
        suggest.moveHighlight(-1);
        return true;
    case Qt::Key_Down:
        suggest.moveHighlight(1);
        return true;
    default:
        return false;
    }
}

} // namespace corbelia
