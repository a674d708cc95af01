/*
 * Turns keys and pointer positions into selection, drop previews and fans. During a drag,
 * updateFanTarget() decides which card would take the dragged ones, giving way to a folder drop
 * target; makeFan() then joins the cards, refreshes the canvas and selects the resulting fan.
 */
#include "canvas/CanvasModel.h"

#include "canvas/Changed.h"
#include "library/CardGeometry.h"
#include "library/Library.h"

namespace corbelia {

void CanvasModel::select(const QSet<QString>& keys, bool deliberate)
{
    // Assigning the selection runs its reaction even for equal keys, so an unchanged set is not
    // assigned again.
    if (keys != m_selection) setSelection(keys);
    setDeliberate(deliberate);
}

std::optional<QRectF> CanvasModel::screenRect(const QString& key)
{
    const std::optional<Node> found = node(key);
    if (!found) return std::nullopt;
    const double s = m_camera.scale();
    const QSizeF size = cardSize(*found, &CardGeometry::cardSize) * s;
    const QPointF centre = viewPoint(shownPosition(*found));
    // The shown position is the card's centre: a card drawn 88 by 112 around (300, 200) has its
    // top left corner at (256, 144).
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

// Previews the card that leads the drag over a folder. A fan has no node of its own, so its first
// member stands for it; an empty fan or a vanished node gives no preview.
std::optional<FolderPeek> CanvasModel::incomingPeek()
{
    if (!m_dropTarget || !m_drag) return std::nullopt;
    std::optional<Node> lead;
    if (fanID(m_drag->lead)) {
        if (const std::optional<Fans::Fan> f = fan(m_drag->lead); f && !f->memberIDs.isEmpty())
            lead = m_library.node(f->memberIDs.front());
    } else {
        lead = m_library.node(m_drag->lead);
    }
    if (!lead) return std::nullopt;
    return FolderPeek{lead->id, lead->kind, lead->color, lead->mime.value_or(QString()), lead->title, lead->icon};
}

void CanvasModel::updateFanTarget(const QStringList& dragging, QPointF at)
{
    if (m_dropTarget) {
        setFanTarget(std::nullopt); // a folder takes the cards
        return;
    }
    // A dragged card may leave the library in mid-drag; then no fan is offered. Fan keys are
    // exempt because they name no node.
    const bool anyGone = std::any_of(dragging.cbegin(), dragging.cend(),
                                     [this](const QString& key) { return !fanID(key) && !m_library.nodePtr(key); });
    if (anyGone) {
        setFanTarget(std::nullopt);
        return;
    }
    // The dragged cards lie under the pointer themselves, so they are left out of the hit test.
    const std::optional<QString> hit = card(at, QSet<QString>(dragging.cbegin(), dragging.cend()));
    if (!hit) {
        setFanTarget(std::nullopt);
        return;
    }
    // A fan takes cards over its whole area; the folder and inner-area tests apply to single cards
    // only.
    if (!fanID(*hit)) {
        const std::optional<Node> target = node(*hit);
        if (!target || target->kind == NodeKind::folder) {
            setFanTarget(std::nullopt); // folders take cards in, they make no fans
            return;
        }
        // Only the inner 76 % of a card makes a fan, so that a move that
        // brushes a card does not.
        if (const std::optional<QRectF> rect = screenRect(*hit)) {
            // A card 200 wide loses 24 on each side, which leaves the middle 152.
            const QRectF inner = rect->adjusted(rect->width() * 0.12, rect->height() * 0.12, -rect->width() * 0.12,
                                                -rect->height() * 0.12);
            if (!inner.contains(at)) {
                setFanTarget(std::nullopt);
                return;
            }
        }
    }
    if (m_fanTarget == hit) return;
    m_fanTarget = hit;
    Q_EMIT targetsChanged(Animation::timed(0.15, timingCurve(0.22, 1, 0.36, 1)));
}

void CanvasModel::makeFan(const QStringList& dragged, const QString& onto)
{
    const QStringList ids = expandFanKeys(dragged);
    std::optional<QString> made;
    if (const std::optional<QString> target = fanID(onto)) {
        Fans::shared().add(ids, *target);
        made = *target;
    } else if (const std::optional<Node> node = m_library.node(onto)) {
        // The card dropped onto goes last in the new fan, and the fan takes that card's position.
        made = Fans::shared().make(ids + QStringList{onto}, QString(), QPointF(node->x, node->y));
    }
    refreshCards();
    if (!made) return;
    const QString key = fanKey(*made);
    if (assignChanged(m_madeFan, std::optional<QString>(key))) Q_EMIT targetsChanged(Animation::none());
    select({key}, false);
    later(0.5, [this, key] {
        // Another fan may have been made within the half second; its mark must stay.
        if (m_madeFan == key) {
            m_madeFan.reset();
            Q_EMIT targetsChanged(Animation::none());
        }
    });
}

} // namespace corbelia
