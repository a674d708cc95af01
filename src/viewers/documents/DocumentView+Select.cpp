// Picking and copying a document's text with the pointer, and what of it
// assistive technology reads.
#include "viewers/documents/DocumentView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace corbelia {

// Undoes the vertical scroll, the row's place and its sideways scroll in turn. With the bar at
// 300, a row at (60, 320) scrolled 40 sideways and the pointer at (100, 50), the content point is
// (100, 350) and the result (80, 30).
QPointF DocumentView::inRow(const Laid& laid, QPoint viewportPoint) const
{
    const QPointF content(viewportPoint.x(), viewportPoint.y() + verticalScrollBar()->value());
    return content - laid.rect.topLeft() + QPointF(sideways(laid.id), 0);
}

std::vector<double> DocumentView::nestedOffsets(qint64 id) const
{
    const auto nested = m_nestedSideways.find(id);
    return nested == m_nestedSideways.end() ? std::vector<double>() : nested->second;
}

// Compares the height alone, so a point in the margin beside a row still finds it. The bottom edge
// is excluded, so two rows that touch never both match. The pointer goes stale once relayout()
// refills m_laid.
DocumentView::Laid* DocumentView::laidAt(QPoint viewportPoint)
{
    const double y = viewportPoint.y() + verticalScrollBar()->value();
    for (Laid& laid : m_laid)
        if (laid.view && y >= laid.rect.top() && y < laid.rect.bottom()) return &laid;
    return nullptr;
}

DocumentView::Laid* DocumentView::laidWithID(qint64 id)
{
    for (Laid& laid : m_laid)
        if (laid.id == id && laid.view) return &laid;
    return nullptr;
}

// The old passage goes first, so a press that misses text leaves nothing picked, and the false
// lets mousePressEvent() pass the press on.
bool DocumentView::startSelection(QPoint viewportPoint)
{
    clearSelection();
    Laid* laid = laidAt(viewportPoint);
    if (!laid) return false;
    const std::optional<DocBlockView::Spot> spot = laid->view->textAt(inRow(*laid, viewportPoint), nestedOffsets(laid->id));
    if (!spot) return false;
    m_selecting = Selecting{laid->id, spot->text, spot->position, true};
    laid->view->setSelected(DocBlockView::Selected{spot->text, spot->position, spot->position});
    viewport()->update();
    return true;
}

void DocumentView::dragSelection(QPoint viewportPoint)
{
    if (!m_selecting || !m_selecting->dragging) return;
    Laid* laid = laidWithID(m_selecting->id);
    if (!laid) return;
    const int at = laid->view->positionIn(m_selecting->text, inRow(*laid, viewportPoint), nestedOffsets(laid->id));
    // The anchor stays put and the ends are sorted: with the anchor at 12, a drag to 5 gives 5 to
    // 12 and a drag to 20 gives 12 to 20.
    const DocBlockView::Selected selected{m_selecting->text, std::min(at, m_selecting->anchor),
                                          std::max(at, m_selecting->anchor)};
    if (laid->view->selected() == selected) return;
    laid->view->setSelected(selected);
    viewport()->update();
}

void DocumentView::clearSelection()
{
    if (!m_selecting) return;
    if (Laid* laid = laidWithID(m_selecting->id)) laid->view->setSelected(std::nullopt);
    m_selecting.reset();
    viewport()->update();
}

QString DocumentView::selectedText() const
{
    if (!m_selecting) return {};
    for (const Laid& laid : m_laid)
        if (laid.id == m_selecting->id && laid.view) return laid.view->selectedText();
    return {};
}

// An empty passage leaves the clipboard alone, and keyPressEvent() then hands the key on.
bool DocumentView::copySelection() const
{
    const QString text = selectedText();
    if (text.isEmpty()) return false;
    QApplication::clipboard()->setText(text);
    return true;
}

std::vector<DocumentView::ShownElement> DocumentView::shownElements() const
{
    std::vector<ShownElement> out;
    for (const Laid& laid : m_laid) {
        if (!laid.view) continue;
        for (const DocBlockView::Element& element : laid.view->elements()) out.push_back({laid.id, element});
    }
    return out;
}

// The reverse of inRow(), carried on to the screen. Rounding goes outward so the rectangle covers
// the whole element; a row that is not laid gives an empty one.
QRect DocumentView::screenRect(const ShownElement& shown) const
{
    for (const Laid& laid : m_laid) {
        if (laid.id != shown.row) continue;
        const QRectF content = shown.element.rect.translated(laid.rect.topLeft() - QPointF(sideways(laid.id), 0));
        const QRect inView = content.translated(0, -verticalScrollBar()->value()).toAlignedRect();
        return QRect(viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    return {};
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends the drag but keeps the passage, so it can still be copied.
    if (m_selecting && event->button() == Qt::LeftButton) m_selecting->dragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

} // namespace corbelia
