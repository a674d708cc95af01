/*
 * Turns arrow keys, drags and library changes into a selection, drop targets and fans on the
 * canvas. The arrow-key path prunes the selection, finds the card the keys start from, picks the
 * best card ahead and then selects, focuses and reveals it through focusKeyCard. Card keys come in
 * two forms, plain node ids and fan keys, and fanID tells them apart wherever the two need
 * different lookups. During a drag updateFanTarget gives way to a folder that is already the drop
 * target, while makeFan changes the fans, refreshes the cards and selects the result.
 */
#include "canvas/model/CanvasModel.h"

#include "canvas/cards/Changed.h"
#include "chrome/FileOpening.h"
#include "interface/KeyCodes.h"
#include "library/CardGeometry.h"
#include "library/Library.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

// The flag is set after the selection because an empty selection clears it in selectionDidChange;
// in this order the value passed here is the one that lasts.
void CanvasModelPointer::select(const QSet<QString>& keys, bool deliberate)
{
    if (keys != m_selection) setSelection(keys);
    setDeliberate(deliberate);
}

std::optional<QRectF> CanvasModelPointer::screenRect(const QString& key)
{
    const std::optional<Node> found = node(key);
    if (!found) return std::nullopt;
    // Card sizes are in canvas units and need the camera's scale, while viewPoint already gives
    // view coordinates. At scale 0.5 a card of 176 by 224 becomes a rectangle of 88 by 112 around
    // its centre.
    const double s = m_camera.scale();
    const QSizeF size = cardSize(*found, &CardGeometry::cardSize) * s;
    const QPointF centre = viewPoint(shownPosition(*found));
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

std::optional<FolderPeek> CanvasModelPointer::incomingPeek()
{
    if (!m_dropTarget || !m_drag) return std::nullopt;
    std::optional<Node> lead;
    // A dragged fan is shown by its first member. A fan that is gone or empty leaves lead unset,
    // and so gives no peek.
    if (fanID(m_drag->lead)) {
        if (const std::optional<Fans::Fan> f = fan(m_drag->lead); f && !f->memberIDs.isEmpty())
            lead = m_library.node(f->memberIDs.front());
    } else {
        lead = m_library.node(m_drag->lead);
    }
    if (!lead) return std::nullopt;
    return FolderPeek{lead->id, lead->kind, lead->color, lead->mime.value_or(QString()), lead->title, lead->icon};
}

void CanvasModelPointer::updateFanTarget(const QStringList& dragging, QPointF at)
{
    if (m_dropTarget) {
        setFanTarget(std::nullopt); // a folder takes the cards
        return;
    }
    // One dragged card missing from the library is enough to drop the fan target. Fan keys are
    // exempt, since nodePtr looks up node ids.
    const bool anyGone = std::any_of(dragging.cbegin(), dragging.cend(),
                                     [this](const QString& key) { return !fanID(key) && !m_library.nodePtr(key); });
    if (anyGone) {
        setFanTarget(std::nullopt);
        return;
    }
    // The dragged cards are left out of the hit test, or the card under the pointer could be one
    // of those being dragged.
    const std::optional<QString> hit = card(at, QSet<QString>(dragging.cbegin(), dragging.cend()));
    if (!hit) {
        setFanTarget(std::nullopt);
        return;
    }
    if (!fanID(*hit)) {
        const std::optional<Node> target = node(*hit);
        if (!target || target->kind == NodeKind::folder) {
            setFanTarget(std::nullopt); // folders take cards in, they make no fans
            return;
        }
        // Only the inner 76 % of a card makes a fan, so that a move that
        // brushes a card does not.
        if (const std::optional<QRectF> rect = screenRect(*hit)) {
            // A rectangle 200 wide loses 24 on each side and keeps 152; the height is cut in the
            // same proportion. A hit on a fan's card never gets here, so a fan takes cards over
            // its whole area.
            const QRectF inner = rect->adjusted(rect->width() * 0.12, rect->height() * 0.12, -rect->width() * 0.12,
                                                -rect->height() * 0.12);
            if (!inner.contains(at)) {
                setFanTarget(std::nullopt);
                return;
            }
        }
    }
    // The target is written directly, not through setFanTarget, because that setter signals
    // without animation: a new target fades in over a timed curve, a cleared one goes at once.
    if (m_fanTarget == hit) return;
    m_fanTarget = hit;
    Q_EMIT targetsChanged(Animation::timed(0.15, timingCurve(0.22, 1, 0.36, 1)));
}

void CanvasModelPointer::makeFan(const QStringList& dragged, const QString& onto)
{
    // The drag may hold fan keys, so they go through expandFanKeys before Fans sees the list.
    const QStringList ids = expandFanKeys(dragged);
    std::optional<QString> made;
    if (const std::optional<QString> target = fanID(onto)) {
        Fans::shared().add(ids, *target);
        made = *target;
    } else if (const std::optional<Node> node = m_library.node(onto)) {
        // The card dropped on is listed last, and its own position is handed over for the new fan.
        made = Fans::shared().make(ids + QStringList{onto}, QString(), QPointF(node->x, node->y));
    }
    refreshCards();
    if (!made) return;
    const QString key = fanKey(*made);
    if (assignChanged(m_madeFan, std::optional<QString>(key))) Q_EMIT targetsChanged(Animation::none());
    select({key}, false);
    // The mark is removed only if it still names this fan. When another fan is made within the
    // half second, this timer leaves the newer mark alone and that fan's own timer removes it.
    later(0.5, [this, key] {
        if (m_madeFan == key) {
            m_madeFan.reset();
            Q_EMIT targetsChanged(Animation::none());
        }
    });
}

// ---- Keeping in step with the library ----

void CanvasModelPointer::leaveVanishedFolder()
{
    // An unset folder id stands for the top level, which has no node that could vanish.
    if (!m_folderID) return;
    const Node* folder = m_library.nodePtr(*m_folderID);
    if (folder && !m_library.isTrashed(folder->id)) return;
    std::optional<QString> target;
    if (folder) {
        std::optional<QString> parent = folder->parentID;
        // Climbs to the nearest ancestor outside the trash. With folder C in B in A, and both C
        // and B trashed, the walk stops at A. A missing ancestor or the end of the chain leaves
        // parent unset, which leads to the top level, as does a folder gone from the library
        // altogether.
        while (parent) {
            const Node* node = m_library.nodePtr(*parent);
            if (!node) {
                parent.reset();
                break;
            }
            if (!m_library.isTrashed(node->id)) break;
            parent = node->parentID;
        }
        target = parent;
    }
    const bool cover = FileOpening::showing() || m_openPage || m_openLink || m_showTrash;
    enter(target, cover);
}

bool CanvasModelPointer::isOnCanvas(const QString& key)
{
    if (fanID(key)) return fan(key).has_value();
    const Node* node = m_library.nodePtr(key);
    return node && node->parentID == m_folderID && !node->deletedAt;
}

void CanvasModelPointer::pruneSelection()
{
    QSet<QString> kept;
    for (const QString& key : std::as_const(m_selection))
        if (isOnCanvas(key)) kept.insert(key);
    // The kept set can only be a subset, so comparing sizes is enough to find a change, and an
    // untouched selection is not set again.
    if (kept.size() < m_selection.size()) setSelection(kept);
    if (m_renaming && !isOnCanvas(*m_renaming)) setRenaming(std::nullopt);
}

void CanvasModelPointer::selectAll()
{
    QSet<QString> ids;
    // Members of a fan stand in for their fan's card (the selection's normal form).
    for (const Node& node : folderNodes()) ids.insert(node.id);
    select(ids, true);
}

// ---- Arrow keys ----

std::optional<qsizetype> CanvasModelPointer::arrowStep(const QList<Node>& placed, const Node& from, int keyCode)
{
    // The lowest score wins. For the right arrow, a card 100 ahead and 10 to the side scores 120
    // and beats one 90 ahead and 20 to the side, which scores 130.
    std::optional<qsizetype> best;
    double bestScore = 0;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const Node& node = placed[i];
        if (node.id == from.id) continue;
        const double dx = node.x - from.x;
        const double dy = node.y - from.y;
        double along = 0;
        double across = 0;
        // Down is a positive dy, as y grows downwards. The default branch serves the up arrow and
        // also any other key code, so callers should pass arrow keys only.
        switch (keyCode) {
        case KeyCodes::left:
            along = -dx, across = dy;
            break;
        case KeyCodes::right:
            along = dx, across = dy;
            break;
        case KeyCodes::down:
            along = dy, across = dx;
            break;
        default:
            along = -dy, across = dx;
            break;
        }
        if (along <= 1.0) continue;
        const double score = along + 2 * std::abs(across);
        if (!best || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

std::optional<Node> CanvasModelPointer::keyCard(const QList<Node>& placed)
{
    // A selected focus card wins without having to be in placed; only the fallback depends on that
    // list and its order.
    if (m_focus && m_selection.contains(*m_focus))
        if (std::optional<Node> focused = node(*m_focus)) return focused;
    for (const Node& node : placed)
        if (m_selection.contains(node.id)) return node;
    return std::nullopt;
}

void CanvasModelPointer::focusKeyCard(const QString& id, const std::optional<QSet<QString>>& selection)
{
    // An unset selection leaves the selected cards as they are, which lets takeKeyFocus move the
    // keyboard alone. The focus is written before keyFocusMoved is sent, so a listener that asks
    // for keyboardCard reads the new one.
    if (selection) select(*selection, true);
    m_focus = id;
    reveal(id);
    Q_EMIT keyFocusMoved(id);
}

// The list must not be empty, because its first card is the fallback; moveSelection checks this
// before calling.
void CanvasModelPointer::startKeys(const QList<Node>& placed)
{
    const Node* start = nullptr;
    if (m_focus)
        for (const Node& node : placed)
            if (node.id == *m_focus) start = &node;
    if (!start) start = &placed.front();
    focusKeyCard(start->id, QSet<QString>{start->id});
}

void CanvasModelPointer::moveSelection(int keyCode, bool extend)
{
    // Pruning comes first so that the step does not start from a card that has been deleted or
    // moved to another folder.
    pruneSelection();
    const QList<Node> placed = placedNodes();
    if (placed.isEmpty()) return;
    const std::optional<Node> current = keyCard(placed);
    if (!current) {
        startKeys(placed);
        return;
    }
    const std::optional<qsizetype> next = arrowStep(placed, *current, keyCode);
    if (!next) return;
    const QString id = placed[*next].id;
    // Extending only adds cards: stepping back over cards already selected moves the focus but
    // deselects none of them.
    QSet<QString> keys = extend ? m_selection : QSet<QString>();
    keys.insert(id);
    focusKeyCard(id, keys);
}

std::optional<QString> CanvasModelPointer::keyboardCard()
{
    if (!m_focus || !m_selection.contains(*m_focus)) return std::nullopt;
    return m_focus;
}

void CanvasModelPointer::putKeysOn(const QString& key)
{
    m_focus = key;
}

void CanvasModelPointer::takeKeyFocus()
{
    pruneSelection();
    const QList<Node> placed = placedNodes();
    if (placed.isEmpty()) return;
    if (const std::optional<Node> current = keyCard(placed)) focusKeyCard(current->id, std::nullopt);
}

} // namespace corbelia
