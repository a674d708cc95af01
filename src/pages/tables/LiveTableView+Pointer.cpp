// What lies under the pointer in a table's cells, for the page around the
// grid: the mention chip there (the page lays its hover overlay over it) and
// whether the place shows the pointing hand.
#include "pages/tables/LiveTableView.h"

#include "pages/document/CellMarkers.h"
#include "pages/document/MentionAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/editor/PagePointer.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace corbelia {

namespace {

// The chip drawn at a document point, with its rectangle in document
// coordinates: the position under the point and the one before it are tried.
std::optional<LiveTableView::ChipHit> chipInDocument(const QTextDocument& doc, QPointF at)
{
    const int length = doc.characterCount() - 1;
    if (length < 1) return std::nullopt;
    const int i = doc.documentLayout()->hitTest(at, Qt::FuzzyHit);
    for (const int index : {i, i - 1}) {
        if (index < 0 || index >= length || doc.characterAt(index) != objectReplacement) continue;
        QTextCursor c(const_cast<QTextDocument*>(&doc));
        c.setPosition(index + 1);
        const auto chip = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(c.charFormat()));
        const QTextBlock b = doc.findBlock(index);
        const QTextLayout* layout = b.layout();
        if (!chip || !layout) continue;
        const int offset = index - b.position();
        const QTextLine line = layout->lineForTextPosition(offset);
        if (!line.isValid()) continue;
        // As the chips draw: on the baseline, lowered by their drop.
        const double height = std::max(chip->bounds().height(), chip->drawnHeight());
        const QPointF origin = layout->position();
        const QRectF frame(origin.x() + line.cursorToX(offset),
                           origin.y() + line.y() + line.ascent() - height + chip->baselineDrop(),
                           chip->bounds().width(), height);
        if (frame.contains(at)) return LiveTableView::ChipHit{frame, chip};
    }
    return std::nullopt;
}

// Whether a document point lies on a linked character.
bool linkInDocument(const QTextDocument& doc, QPointF at)
{
    const int length = doc.characterCount() - 1;
    const int i = doc.documentLayout()->hitTest(at, Qt::ExactHit);
    if (i < 0 || i >= length) return false;
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(i + 1);
    return c.charFormat().property(PageTextBridge::property(PageKey::link)).isValid();
}

} // namespace

LiveTableView::Under LiveTableView::under(QPoint windowPoint) const
{
    Under found;
    const QWidget* top = window();
    const QPointF surface = m_grid->mapFrom(top, QPointF(windowPoint));
    // Only what the sideways scroller shows is under the pointer.
    const QPointF shown = m_scroller->viewport()->mapFrom(top, QPointF(windowPoint));
    if (!m_scroller->viewport()->rect().contains(shown.toPoint())) return found;
    const std::optional<int> slot = slotAt(surface);
    if (!slot) return found;
    const Cell& cell = m_cells[static_cast<size_t>(*slot)];
    if (*slot == m_editor->slot && m_editor->isVisible()) {
        // The live editor's own layout, in its viewport's coordinates.
        QWidget* viewport = m_editor->viewport();
        const QPointF offset(m_editor->horizontalScrollBar()->value(), m_editor->verticalScrollBar()->value());
        const QPointF at = viewport->mapFrom(top, QPointF(windowPoint));
        if (std::optional<ChipHit> hit = chipInDocument(*m_editor->document(), at + offset)) {
            hit->frame = QRectF(viewport->mapTo(top, hit->frame.topLeft() - offset), hit->frame.size());
            found.chip = hit;
        }
        found.hand = found.chip || m_editor->clickable(at);
        return found;
    }
    const std::optional<QRectF> frame = frameOfSlot(*slot);
    if (!cell.document || !frame) return found;
    const QPointF at = surface - frame->topLeft();
    if (std::optional<ChipHit> hit = chipInDocument(*cell.document, at)) {
        hit->frame = QRectF(m_grid->mapTo(top, hit->frame.topLeft() + frame->topLeft()), hit->frame.size());
        found.chip = hit;
    }
    found.hand = found.chip || linkInDocument(*cell.document, at) ||
                 (cell.text && !m_editor->isReadOnly() && CellMarkers::checkBoxAt(*cell.document, at));
    return found;
}

std::optional<LiveTableView::ChipHit> LiveTableView::chip(QPoint windowPoint) const
{
    return under(windowPoint).chip;
}

bool LiveTableView::wantsPointingHand(QPoint windowPoint) const
{
    return under(windowPoint).hand;
}

void LiveTableView::pointerMoved(QPoint windowPoint) const
{
    // The page's pointer: its chip hover reaches into the cells.
    if (PageTextView* page = m_table.page.data())
        page->pointer().moved(page->viewport()->mapFrom(page->window(), QPointF(windowPoint)));
}

void TableRows::mouseMoveEvent(QMouseEvent* event)
{
    // The surface shows the hand over its cells' chips, links and check
    // boxes; a move without buttons is the page's hover too.
    if (!m_grid || event->buttons() != Qt::NoButton) return QWidget::mouseMoveEvent(event);
    const QPoint inWindow = mapTo(window(), event->position().toPoint());
    const Qt::CursorShape shape = m_grid->wantsPointingHand(inWindow) ? Qt::PointingHandCursor : Qt::IBeamCursor;
    if (cursor().shape() != shape) setCursor(shape);
    m_grid->pointerMoved(inWindow);
}

} // namespace corbelia
