/*
 * Handles pointer and focus events, and tracks which block counts as selected because the caret is
 * in its paragraph. Mouse events go to helper objects or to QTextEdit, depending on whether a link
 * or a click handler claims them. Focus changes put off the caret block update until the event
 * loop runs again, when focus has settled.
 */
#include "interface/MenuCenter.h"
#include "pages/editor/MentionHover.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/editor/PageChipControl.h"
#include "pages/document/PageKeys.h"
#include "pages/tools/PageSuggest.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageDeletion.h"
#include "pages/editor/PageListNumbers.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageClicks.h"
#include "pages/tools/PageContextMenu.h"
#include "pages/editor/PageHints.h"
#include "pages/editor/PagePointer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

namespace corbelia {

void PageTextView::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    // Moves with a button held are drags or selections, so hover handling is not told of them.
    if (event->buttons() == Qt::NoButton) m_pointer->moved(event->position());
}

void PageTextView::wheelEvent(QWheelEvent* event) {
    chips().hideHover();
    QTextEdit::wheelEvent(event);
}

bool PageTextView::viewportEvent(QEvent* event) {
    const bool handled = QTextEdit::viewportEvent(event);
    m_pointer->crossed(*event);
    return handled;
}

// A block can be held by the caret, by a pick or by the marked set. Callers ask this before
// removing its selected look, as one holder may let go while another remains.
bool PageTextView::holdsSelected(const PageBlockAttachment* attachment) const {
    if (!attachment) return false;
    if (caretBlock.get() == attachment) return true;
    if (m_deletion->picked() && m_deletion->picked()->attachment.get() == attachment) return true;
    for (const auto& marked : markedBlocks)
        if (marked.get() == attachment) return true;
    return false;
}

void PageTextView::updateCaretBlock() {
    const QTextCursor c = textCursor();
    std::shared_ptr<PageBlockAttachment> candidate;
    // Looks at the start of the paragraph and not at the caret itself, so a caret just after the
    // attachment still finds the block.
    if (hasFocus() && !c.hasSelection()) candidate = blockAttachment(c.block().position());
    if (caretBlock && caretBlock != candidate) {
        // The member has to be emptied before holdsSelected is asked. Otherwise its first test
        // would match the old block every time, and the block would stay shown as selected.
        const std::shared_ptr<PageBlockAttachment> was = std::exchange(caretBlock, nullptr);
        if (!holdsSelected(was.get())) setBlockSelected(was, false);
    }
    caretBlock = candidate;
    if (candidate && !candidate->selected()) setBlockSelected(candidate, true);
}

void PageTextView::refreshOverlays() {
    Q_EMIT pointerLeft();
    chips().hideHover();
    m_lists->renumber(true);
    m_hints->update(true);
}

void PageTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    // Two views of one page: the one taking focus starts from the saved text.
    if (pageID && OpenPages::shared().editors(*pageID).size() >= 2) {
        // Saves are flushed before the views are synced, so edits still waiting in another view
        // are part of the text this one starts from.
        OpenPages::shared().flushSaves(*pageID);
        OpenPages::shared().syncViews(*pageID);
    }
    m_hints->update(true);
    QPointer<PageTextView> self(this);
    // Run on the next turn of the event loop, because updateCaretBlock depends on hasFocus.
    QTimer::singleShot(0, this, [self] {
        if (self) self->updateCaretBlock();
    });
}

void PageTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    m_deletion->clearPick();
    QPointer<PageTextView> self(this);
    // Focus moving into the popover keeps it; anywhere else ends it.
    QTimer::singleShot(0, this, [self] {
        // The popover is shared between views, so a view that is not its owner must leave it open.
        // The check is made late, once the widget receiving focus is known.
        if (!self || PageSuggest::shared().owner() != self) return;
        QWidget* focus = QApplication::focusWidget();
        if (focus == self || PageSuggest::shared().owns(focus)) return;
        PageSuggest::shared().cancel();
    });
    m_hints->update(true);
    QTimer::singleShot(0, this, [self] {
        if (self) self->updateCaretBlock();
    });
}

void PageTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const std::optional<std::pair<QString, std::pair<int, int>>> hit = m_pointer->link(event->position());
        // Command-click, or any click in text that cannot be edited, follows
        // the link; a plain click in editable text places the caret.
        if (hit && (event->modifiers().testFlag(Qt::ControlModifier) || isReadOnly())) {
            PagePointer::openLink(hit->first);
            event->accept();
            return;
        }
    }
    QTextEdit::mouseReleaseEvent(event);
}

void PageTextView::mousePressEvent(QMouseEvent* event) {
    // QTextEdit sees the press when the click handler has not used it; otherwise it would move the
    // caret as well.
    if (!m_clicks->press(*event)) QTextEdit::mousePressEvent(event);
}

void PageTextView::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->show(event->pos(), event->globalPos());
    event->accept();
}

} // namespace corbelia
