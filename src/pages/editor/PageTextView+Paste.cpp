/*
 * Routes clipboard and drag events to the pasteboard, the chips and the drop target. Chips dragged
 * from this page are tried first, then the drop target, and QTextEdit handles what neither of them
 * takes.
 */
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageDropTarget.h"
#include "pages/editor/PagePasteboard.h"
#include "pages/editor/PageTextView.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace corbelia {

QMimeData* PageTextView::createMimeDataFromSelection() const {
    return m_pasteboard->selectionData();
}

bool PageTextView::canInsertFromMimeData(const QMimeData* source) const {
    // The pasteboard takes a reference, so a null source has to be turned away before the call.
    return source && m_pasteboard->canInsert(*source);
}

void PageTextView::insertFromMimeData(const QMimeData* source) {
    if (source) m_pasteboard->insert(*source);
}

void PageTextView::dragMoveEvent(QDragMoveEvent* event) {
    if (chips().moving(event->source())) {
        // A chip of this page dragged within it moves.
        QTextEdit::dragMoveEvent(event);
        // Set after the base class has run, because QTextEdit chooses a drop action of its own and
        // the later value is the one that stands.
        event->setDropAction(chips().dragOperation(event->source(), event->proposedAction()));
        event->accept();
        return;
    }
    if (!m_drops->dragMoved(*event)) QTextEdit::dragMoveEvent(event);
}

void PageTextView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_drops->hideDropLine();
    QTextEdit::dragLeaveEvent(event);
}

void PageTextView::dropEvent(QDropEvent* event) {
    m_drops->hideDropLine();
    if (event->mimeData() && chips().moving(event->source())) {
        if (chips().performMove(*event->mimeData(), event->position(), event->source())) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            // A chip move that fails ends here and is reported as ignored. Falling through would
            // let the ordinary drop code insert the same data as new content.
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
        }
        return;
    }
    if (!m_drops->dropped(*event)) QTextEdit::dropEvent(event);
}

} // namespace corbelia
