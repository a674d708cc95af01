/*
 * Lets things be dropped on the surface around a page's text as if they were dropped on the text.
 * An event filter on the surface catches its drag events, maps the pointer into the text view and
 * passes the work to that view's drop target, which shows the drop line and takes the items.
 */
#include "pages/screen/PageMarginDrop.h"

#include "pages/document/DropPayload.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageDropTarget.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace corbelia {

PageMarginDrop::PageMarginDrop(QWidget* surface, std::function<PageTextView*()> text)
    : QObject(surface)
    , m_surface(surface)
    , m_text(std::move(text)) {
    // Without this Qt sends the surface no drag events, and the filter would have nothing to
    // catch.
    surface->setAcceptDrops(true);
    surface->installEventFilter(this);
}

Qt::DropAction PageMarginDrop::hover(PageTextView* text, const QMimeData& data, QPointF point) {
    if (!text) return Qt::IgnoreAction;
    const std::optional<DropPayload> payload = readDrop(data);
    // Showing the line is part of the test: the drag is welcome only if the drop target finds a
    // place for it. Otherwise a line left from an earlier move is hidden.
    if (payload && !text->notes && text->drops().showDropLine(*payload, point)) return Qt::CopyAction;
    text->drops().hideDropLine();
    return Qt::IgnoreAction;
}

void PageMarginDrop::exited(PageTextView* text) {
    if (text) text->drops().hideDropLine();
}

bool PageMarginDrop::perform(PageTextView* text, const QMimeData& data, QPointF point) {
    if (!text) return false;
    text->drops().hideDropLine();
    const std::optional<DropPayload> payload = readDrop(data);
    // Stands before the uses of *payload below, which need a payload to be there.
    if (isEmptyDrop(payload) || text->isReadOnly() || text->notes) return false;
    // Asked before dropItems() runs, so the answer is about the text as it was before the drop.
    const bool takes = !text->drops().acceptedDrop(*payload).isEmpty();
    // Even a refused drop says why, as the text's own refusal toasts do.
    text->drops().dropItems(*payload, text->drops().dropSpot(point));
    return takes;
}

bool PageMarginDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_surface) return false;
    // Asked for anew at each event and may be null; the three methods above each allow for that.
    PageTextView* text = m_text ? m_text() : nullptr;
    const auto at = [&](const QDropEvent* drop) {
        // Goes through global coordinates as the two widgets differ in origin. With the viewport
        // 80 to the right of the surface, x = 30 becomes -50: a point in the margin can be
        // negative.
        return text ? QPointF(text->viewport()->mapFromGlobal(m_surface->mapToGlobal(drop->position().toPoint())))
                    : QPointF();
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Holds for both cases, as QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const Qt::DropAction action = drag->mimeData() ? hover(text, *drag->mimeData(), at(drag)) : Qt::IgnoreAction;
        drag->setDropAction(action);
        if (action == Qt::IgnoreAction) drag->ignore();
        else drag->accept();
        // A drag enter that is not accepted gets no moves: take it and refuse per move.
        if (event->type() == QEvent::DragEnter) drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        exited(text);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const bool took = drop->mimeData() && perform(text, *drop->mimeData(), at(drop));
        drop->setDropAction(took ? Qt::CopyAction : Qt::IgnoreAction);
        if (took) drop->accept();
        else drop->ignore();
        // True ends the event here, so the surface's own handlers do not see it a second time.
        return true;
    }
    default:
        return false;
    }
}

} // namespace corbelia
