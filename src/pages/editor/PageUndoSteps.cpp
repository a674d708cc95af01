/*
 * Keeps undo and redo of a page's text in step with the document's own stack. Names, carets, joins
 * and the floor are all looked up by the document's undo count, so each entry has to be written
 * right after its step is on the stack. undo() and redo() run the document's steps while
 * noteUndone() merges the changed ranges, then afterUndo() repairs emptied paragraphs, places the
 * caret and reports the edit. With no text step left, both turn to the page's history.
 */
#include "pages/editor/PageUndoSteps.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "pages/editor/PageListNumbers.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "platform/UndoManager.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace corbelia {

// With 130 steps on the stack the floor rises to 30, which leaves 100 within reach. It never sinks
// here, so undoing and typing anew does not bring older steps back.
void PageUndoSteps::stepAdded() {
    QTextDocument* doc = m_view.document();
    const int count = doc->availableUndoSteps();
    m_floor = std::max(m_floor, count - levels);
    // A new step takes the place (and drops the name) of any undone one.
    m_names.remove(count);
    // If the new count is 6, a join at 6 or above belongs to undone steps, and one at 5 would tie
    // the new step to the one before it. That tie holds only while joinWhatFollows() is still
    // waiting at 5.
    m_joins.removeIf([this, count](int at) { return at >= count - 1 && at != m_joinPending; });
}

void PageUndoSteps::record(std::unique_ptr<QAbstractUndoItem> step, const QString& name) {
    // The document takes ownership of the item. The name comes second because it is filed under
    // the count that includes this step.
    m_view.document()->appendUndoItem(step.release());
    setActionName(name);
}

void PageUndoSteps::setActionName(const QString& name) {
    m_names.insert(m_view.document()->availableUndoSteps(), name);
}

QString PageUndoSteps::actionName() const {
    return m_names.value(m_view.document()->availableUndoSteps());
}

void PageUndoSteps::keepCaret(int caret) {
    m_carets.insert(m_view.document()->availableUndoSteps(), caret);
}

// A join at 7 ties steps 7 and 8: undoing 8 lands on 7, which is in the set, so 7 is undone too.
// Redo lands on 7 and goes on to 8.
void PageUndoSteps::joinWhatFollows() {
    const int base = m_view.document()->availableUndoSteps();
    m_joinPending = base;
    m_joins.insert(base);
    QPointer<PageTextView> self(&m_view);
    QTimer::singleShot(0, &m_view, [this, self, base] {
        if (!self) return;
        m_joinPending = -1;
        // Nothing was written after the step, so the join would otherwise catch an unrelated later
        // one.
        if (self->document()->availableUndoSteps() <= base) m_joins.remove(base);
    });
}

// Grows one range over several changes, first moving the range held so far by the new change's
// delta. Holding (10, 5), a change at 4 of length 3 and delta 2 shifts it to (12, 5), and the
// union is (4, 13). A negative location is ignored.
void PageUndoSteps::noteUndone(int location, int length, int delta) {
    if (location < 0) return;
    if (!m_undone) {
        m_undone = std::make_pair(location, length);
        return;
    }
    auto [loc, len] = *m_undone;
    if (loc >= location)
        loc = std::max(loc + delta, 0);
    else if (location < loc + len)
        len = std::max(len + delta, 0);
    const int start = std::min(loc, location);
    const int end = std::max(loc + len, location + length);
    m_undone = std::make_pair(start, end - start);
}

bool PageUndoSteps::canUndo() const {
    return m_view.document()->availableUndoSteps() > m_floor;
}

void PageUndoSteps::clear() {
    m_view.document()->clearUndoRedoStacks();
    // Counts start from zero again, so an old floor would block new steps and old carets would
    // attach to them.
    m_floor = 0;
    m_carets.clear();
    m_undone.reset();
}

void PageUndoSteps::undo() {
    if (!canUndo()) {
        if (m_view.pageHistory && m_view.pageHistory->canUndo()) {
            m_view.pageHistory->undo();
            Q_EMIT m_view.undoPerformed();
        }
        return;
    }
    m_view.finishEdits();
    keepFocusInPage();
    m_undone.reset();
    // Looked up before the undo, which lowers the count the caret is filed under.
    if (auto it = m_carets.constFind(m_view.document()->availableUndoSteps()); it != m_carets.constEnd())
        m_caret = *it;
    m_undoing = true;
    m_view.m_restyling = true;
    m_view.document()->undo();
    // A step the text system split in two is undone whole.
    while (m_joins.contains(m_view.document()->availableUndoSteps()) && m_view.document()->isUndoAvailable())
        m_view.document()->undo();
    m_view.m_restyling = false;
    m_undoing = false;
    afterUndo();
    Q_EMIT m_view.undoPerformed();
}

void PageUndoSteps::redo() {
    if (!m_view.document()->isRedoAvailable()) {
        if (m_view.pageHistory && m_view.pageHistory->canRedo()) {
            m_view.pageHistory->redo();
            Q_EMIT m_view.undoPerformed();
        }
        return;
    }
    m_view.finishEdits();
    keepFocusInPage();
    m_undone.reset();
    m_undoing = true;
    m_view.m_restyling = true;
    m_view.document()->redo();
    while (m_joins.contains(m_view.document()->availableUndoSteps()) && m_view.document()->isRedoAvailable())
        m_view.document()->redo();
    m_view.m_restyling = false;
    m_undoing = false;
    afterUndo();
    Q_EMIT m_view.undoPerformed();
}

void PageUndoSteps::keepFocusInPage() {
    // A step that takes away the table whose cell has the keyboard leaves
    // the keyboard with the page, not with nothing.
    QWidget* focus = QApplication::focusWidget();
    // Only a focused widget inside the page can vanish with a step; focus elsewhere is left alone.
    if (!focus || focus == &m_view || !m_view.isAncestorOf(focus)) return;
    QPointer<QWidget> held(focus);
    QPointer<PageTextView> self(&m_view);
    // Checked once the step is through, when the held pointer is null if the widget was deleted.
    QTimer::singleShot(0, &m_view, [held, self] {
        if (!self || !self->window()) return;
        bool kept = held && held->isVisible();
        // A cell editor keeps the keyboard only while its table is still in the text.
        LiveTableView* grid = nullptr;
        for (QWidget* up = held; up && !grid; up = up->parentWidget()) grid = qobject_cast<LiveTableView*>(up);
        if (kept && grid) {
            kept = false;
            for (QTextBlock b = self->document()->begin(); b.isValid() && !kept; b = b.next())
                if (const auto a = self->blockAttachment(b.position()); a && a->live().get() == &grid->table()) kept = true;
        }
        if (!kept) self->setFocus(Qt::OtherFocusReason);
    });
}

void PageUndoSteps::afterUndo() {
    QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    // A character count of 1 is an empty document, holding just its final paragraph separator.
    if (!m_undone || length <= 1) {
        m_undone.reset();
        m_echo = true;
        Q_EMIT m_view.textEdited();
        m_echo = false;
        return;
    }
    const auto [loc, len] = *m_undone;
    // Widens the range by one character on both sides, within the document: a change at 10 of
    // length 5 is searched from 9 to 16.
    const int lo = std::max(std::min(length, loc) - 1, 0);
    const int hi = std::max(std::min(loc + len + 1, length), lo);
    // An undo that takes a block attachment out of its paragraph leaves an
    // empty kept-node paragraph: it becomes a plain one.
    m_view.m_restyling = true;
    bool repaired = false;
    for (QTextBlock b = doc->findBlock(lo); b.isValid() && b.position() <= hi; b = b.next()) {
        // Length 1 means the paragraph has nothing but its separator.
        if (b.length() == 1 && PageStyle::block(b) == Block::raw && !m_view.blockAttachment(b.position())) {
            repaired = true;
            m_view.setParagraphKeys(b, [](QTextBlockFormat& f) {
                f.clearProperty(PageTextBridge::property(PageKey::raw));
                f.setProperty(PageTextBridge::property(PageKey::block), toText(Block::p));
                f.setProperty(PageTextBridge::property(PageKey::depth), qlonglong(0));
            });
        }
    }
    // An undo puts back text that was styled already; restyling it anyway
    // would write a step of its own and lose the redo.
    if (repaired) PageStyle::restyleAround(doc, lo, hi - lo);
    m_view.m_restyling = false;
    const int caret = std::min(std::max(length - 2, 0), loc);
    // Copied because m_undone is cleared before the timer runs.
    const std::pair<int, int> changed = *m_undone;
    m_undone.reset();
    QPointer<PageTextView> self(&m_view);
    // After the text system has put its own selection.
    QTimer::singleShot(0, &m_view, [this, self, caret, changed] {
        if (!self) return;
        const int end = self->document()->characterCount() - 1;
        // The text may have shrunk since the caret was worked out, so it is checked against the
        // current end.
        if (caret >= end) return;
        QTextCursor c = self->textCursor();
        // A caret kept for the step wins. Otherwise the selection moves only when it starts
        // outside the changed range.
        if (m_caret && *m_caret < end) {
            c.setPosition(*m_caret);
        } else {
            const int start = c.selectionStart();
            if (start < changed.first || start > changed.first + changed.second) c.setPosition(caret);
        }
        m_caret.reset();
        self->setTextCursor(c);
        self->keeper().scrollToShow(c.selectionStart(), c.selectionEnd() - c.selectionStart(), 105.6);
    });
    m_view.lists().renumber(true);
    m_view.resetTypingAttributes();
    m_view.updateTopInset();
    m_view.m_pending.reset();
    // The flag covers just this emit, so slots called directly can tell an undo from typing.
    m_echo = true;
    Q_EMIT m_view.textEdited();
    m_echo = false;
}

} // namespace corbelia
