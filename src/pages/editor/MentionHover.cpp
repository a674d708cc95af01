/*
 * Draws one mention chip in its hovered look and turns mouse input on it into opening, dragging or
 * a menu. The page's chip control calls show() with a chip and its rectangle, and hide() drops
 * both again. A left press stores its window position; a move far enough from it starts a drag,
 * and a release without one opens the item. Items are looked up in the page at the moment of use,
 * so a chip whose item has gone is noticed then.
 */
#include "pages/editor/MentionHover.h"

#include "interface/Accessibility.h"
#include "interface/CaretFit.h"
#include "interface/Toasts.h"
#include "pages/document/MentionAttachment.h"
#include "pages/editor/PageChipControl.h"
#include "pages/editor/PageTextView.h"

#include <QDrag>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace corbelia {

namespace {

std::optional<Node> itemOf(const PageTextView* page, const MentionAttachment& chip) {
    return page ? page->items().node(chip.nodeID()) : std::nullopt;
}

} // namespace

std::function<Qt::DropAction(QWidget*, QMimeData*)>& MentionHover::dragRunner() {
    static std::function<Qt::DropAction(QWidget*, QMimeData*)> run = [](QWidget* source, QMimeData* data) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data);
        // The cast is unchecked, so a `source` given to this default runner must be a
        // MentionHover.
        auto* hover = static_cast<MentionHover*>(source);
        if (hover->chip()) {
            QImage picture = hover->chip()->image(true, source->devicePixelRatioF());
            drag->setPixmap(QPixmap::fromImage(picture));
        }
        // Copy and move inside the application; nothing is offered to others.
        return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    };
    return run;
}

MentionHover::MentionHover(PageTextView* page)
    : QWidget(page->viewport())
    , m_page(page) {
    setGeometry(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // Hidden explicitly, as Qt would otherwise show this child together with its parent.
    QWidget::hide();
    QPointer<MentionHover> self(this);
    Accessibility::makePressable(this, QAccessible::Link, [self] { return self && self->accessiblePress(); });
}

void MentionHover::show(int index, std::shared_ptr<MentionAttachment> chip, bool selected, const QRectF& frame) {
    // Compared before the members below are overwritten; the pointer may move over the same chip
    // many times without a repaint.
    const bool redraw = !m_index || *m_index != index || m_chip != chip || m_selected != selected;
    m_index = index;
    m_chip = std::move(chip);
    m_selected = selected;
    // Rounds outwards so no edge is cut: x 10.3 with width 40.5 becomes 10 to 51, a width of 41.
    const QRect bounds = frame.toAlignedRect();
    if (geometry() != bounds) setGeometry(bounds);
    if (m_chip) {
        const std::optional<Node> item = itemOf(m_page, *m_chip);
        setAccessibleName(item ? (item->title.isEmpty() ? QStringLiteral("Corbelia") : item->title) : m_chip->label());
    }
    QWidget::show();
    raise();
    // The caret stays above the overlay, beside the chip.
    if (m_page)
        if (CaretFit::Caret* caret = CaretFit::caret(m_page)) caret->raise();
    if (redraw) update();
}

void MentionHover::hide() {
    if (isHidden() && !m_index) return;
    m_index.reset();
    m_chip.reset();
    setAccessibleName(QString());
    QWidget::hide();
}

void MentionHover::paintEvent(QPaintEvent*) {
    if (!m_chip) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_chip->draw(p, QRectF(rect()), true, m_selected);
}

void MentionHover::mousePressEvent(QMouseEvent* event) {
    const QPointF inWindow = mapTo(window(), event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        m_downAt.reset();
        showMenu(inWindow);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    m_downAt = inWindow;
    m_dragged = false;
    event->accept();
}

void MentionHover::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragged || !m_downAt || !m_index || !m_chip) return;
    const QPointF inWindow = mapTo(window(), event->position().toPoint());
    // A move of 2 across and 3 down is 3.6 and still a click; 3 and 3 is 4.2 and drags.
    if (QLineF(*m_downAt, inWindow).length() < dragDistance) return;
    startDrag();
}

void MentionHover::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // startDrag() clears m_downAt when the drag ends, so a release arriving afterwards does not
    // count as a click.
    const bool click = event->button() == Qt::LeftButton && !m_dragged && m_downAt && m_chip;
    m_downAt.reset();
    if (!click) return;
    const std::optional<Node> item = itemOf(m_page, *m_chip);
    if (!item) {
        Toasts::shared().show(QStringLiteral("This item is no longer in the workspace"), std::nullopt,
                              QStringLiteral("trash"));
        return;
    }
    if (!m_page) return;
    // A plain click opens beside the page, a Ctrl-click in the main view.
    const bool beside = !event->modifiers().testFlag(Qt::ControlModifier);
    QPointer<PageTextView> page = m_page;
    // hideHover() comes back to hide() here and clears m_chip; the item was copied out before
    // that.
    page->chips().hideHover();
    PageChipControl::open(*item, beside, page);
}

void MentionHover::showMenu(QPointF windowPoint) {
    if (!m_page || !m_chip || !m_index) return;
    const std::shared_ptr<MentionAttachment> chip = m_chip;
    // A table chip's −1 becomes none, which leaves out the menu's Remove entry and the selecting
    // of the chip.
    const std::optional<int> index = *m_index >= 0 ? std::optional<int>(*m_index) : std::nullopt;
    m_page->chips().showMenu(chip, index, windowPoint);
}

void MentionHover::startDrag() {
    m_dragged = true;
    // Set before the drag runs, because PageChipControl::moving() reads it while the drop is
    // handled. A table chip leaves it empty, so its drop is not treated as a move.
    if (*m_index >= 0) m_moving = m_chip;
    auto* data = new QMimeData;
    data->setText(QStringLiteral("corbelia://item/") + m_chip->nodeID());
    QPointer<MentionHover> self(this);
    dragRunner()(this, data);
    // The drag runs its own event loop, in which the page and this overlay may be deleted; no
    // member may be touched before this check.
    if (!self) return;
    m_dragged = false;
    m_downAt.reset();
    m_moving.reset();
    if (m_page)
        m_page->chips().hideHover();
    else
        hide();
}

// The press of assistive technologies: opens beside the page, and answers false when there is no
// chip, page or item to open.
bool MentionHover::accessiblePress() {
    if (!m_chip || !m_page) return false;
    const std::optional<Node> item = itemOf(m_page, *m_chip);
    if (!item) return false;
    QPointer<PageTextView> page = m_page;
    page->chips().hideHover();
    PageChipControl::open(*item, true, page);
    return true;
}

} // namespace corbelia
