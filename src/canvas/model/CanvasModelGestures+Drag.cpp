/*
 * Carries a card press from the first pointer event to its result: a click, a selection change, a
 * pan, a move, or a drop into a folder, a breadcrumb or a fan. pressCard runs for each pointer
 * event; the first one records a Drag and later ones go to moveDrag, which recomputes the offset
 * and the drop target. endDrag then reads that state and acts on it once. When a drag is called
 * off, its lead key stays in m_dragCalledOff so that the rest of the same gesture is ignored.
 * Positions are saved at the end, not during the drag.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "canvas/model/CanvasWebsites.h"
#include "library/CanvasHost.h"
#include "library/Library.h"
#include "library/UndoJournal.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <cmath>

namespace corbelia {

namespace {

// Other modifier bits, such as the keypad's, are dropped so that endDrag can compare the flags
// with Option alone by equality.
constexpr Qt::KeyboardModifiers pressMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool addsToSelection(Qt::KeyboardModifiers flags)
{
    // Shift, or Command (Ctrl here).
    return flags & (Qt::ShiftModifier | Qt::ControlModifier);
}

double length(QSizeF v)
{
    return std::hypot(v.width(), v.height());
}

} // namespace

void CanvasModelGestures::pressCard(const QString& key, QPointF at, QSizeF translation)
{
    if (m_openedFolderAt) {
        // The click that entered a folder does not grab a card of the new one.
        const double since = Date::now().seconds - m_openedFolderAt->first.seconds;
        const QPointF d = PointerState::mouseNow() - m_openedFolderAt->second;
        // The interval is in milliseconds: 400 becomes 0.4 seconds. Both conditions must hold, so
        // a press 6 points or more away is accepted at once.
        if (since < QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0 && std::hypot(d.x(), d.y()) < 6)
            return;
    }
    // The key stays set until the gesture ends, otherwise the next pointer event would start the
    // same drag again.
    if (m_dragCalledOff == key) return;
    if (m_drag && m_drag->lead == key) {
        // The 3-point threshold applies only until the drag has moved; later the card follows even
        // back to its starting point.
        if (!m_drag->moved && length(translation) < 3) return;
        // Asked before moveDrag, because a drag that leaves the window has been called off and
        // m_drag is empty.
        if (dragOut(at)) return;
        moveDrag(at);
        setRenaming(std::nullopt);
        // The time is renewed only when the pointer gets 4 points or more from the remembered
        // place, so it tells how long the pointer has rested. Small tremors do not restart the
        // wait in unstackHeldFan.
        if (!m_still || std::hypot(at.x() - m_still->first.x(), at.y() - m_still->first.y()) >= 4)
            m_still = std::pair(at, Date::now());
        return;
    }
    // Space is needed only to begin: once m_panOnCard is set, the pan goes on after the key is let
    // go.
    if (!m_drag && (m_panOnCard || (!m_panStart && spaceHeld))) {
        if (!m_panStart) startPan(true);
        if (m_panStart) followPan(translation);
        return;
    }
    const Qt::KeyboardModifiers flags = PointerState::modifiersNow();
    const bool wasSelected = m_selection.contains(key);
    bool deselects = false;
    if (addsToSelection(flags)) {
        // Taking the card out of the selection waits for the release. At the press it is still
        // unknown whether this is a click or a drag of the whole selection.
        deselects = wasSelected;
        select(m_selection + QSet<QString>{key}, true);
    } else if (!wasSelected) {
        select({key}, false);
    }
    Drag drag;
    // Read after the selection was updated: pressing a selected card drags all selected ones.
    drag.ids = m_selection.contains(key) ? QStringList(m_selection.cbegin(), m_selection.cend()) : QStringList{key};
    m_focus = key;
    if (const Node* n = m_library.nodePtr(key); n && n->kind == NodeKind::link)
        if (CanvasShotTiles* tiles = CanvasShotTiles::current())
            tiles->prepare(m_library.shotURL(key)); // so that the website opens quickly
    // The origins are the base endDrag adds the offset to; an id with no node gets none and is not
    // moved.
    for (const QString& id : std::as_const(drag.ids))
        if (const std::optional<Node> n = node(id)) drag.origins.insert(id, QPointF(n->x, n->y));
    drag.lead = key;
    drag.start = at;
    // Going back by the translation gives the point of the press: at (110, 60) with translation
    // (10, 10) it is (100, 50). It is kept in canvas coordinates, so it still holds when the
    // camera pans or zooms during the drag.
    drag.startCanvas = canvasPoint(at - QPointF(translation.width(), translation.height()));
    drag.lastLocation = at;
    drag.pressFlags = flags & pressMask;
    drag.deselects = deselects;
    setDrag(drag);
    m_still.reset();
    startEscapeWatch();
}

// Also called with an unchanged pointer position after the camera has moved, to bring the dragged
// cards back under the pointer.
void CanvasModelGestures::moveDrag(QPointF to)
{
    if (!m_drag) return;
    Drag drag = *m_drag;
    // Measured from the start each time rather than added up, so no rounding errors gather.
    const QPointF offset = canvasPoint(to) - drag.startCanvas;
    drag.offset = QSizeF(offset.x(), offset.y());
    drag.moved = true;
    drag.lastLocation = to;
    setDrag(drag);
    if (m_carriedLeftBehind) refreshSoon();
    // One target at most is offered, in the order breadcrumb, folder, fan. The dragged cards are
    // left out of the folder search, since they lie under the pointer themselves.
    const std::optional<UpTarget> up = crumbTarget(drag.ids, to);
    setUpTarget(up); // the alignment tap of the platform has no counterpart here
    const std::optional<QString> folder =
        up ? std::nullopt : folderTarget(QSet<QString>(drag.ids.cbegin(), drag.ids.cend()), to);
    setDropTarget(folder);
    if (up)
        setFanTarget(std::nullopt);
    else
        updateFanTarget(drag.ids, to);
}

std::optional<CanvasModel::UpTarget> CanvasModelGestures::crumbTarget(const QStringList& ids, QPointF at)
{
    // At the top level there is nothing above to drop into.
    if (!m_folderID) return std::nullopt;
    const QPointF p = at + m_frameInWindow.topLeft();
    const QHash<QString, QRectF> frames = chromeFrames();
    std::optional<UpTarget> found;
    if (frames.contains(QStringLiteral("back")) && frames.value(QStringLiteral("back")).contains(p)) {
        const std::optional<Node> shown = m_library.node(m_folderID);
        // An empty folder in the target means the top level, as when the folder shown has no
        // parent.
        found = UpTarget{QStringLiteral("back"), shown ? shown->parentID : std::nullopt};
    } else if (frames.contains(QStringLiteral("home")) && frames.value(QStringLiteral("home")).contains(p)) {
        found = UpTarget{QStringLiteral("home"), std::nullopt};
    } else {
        for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
            if (!it.key().startsWith(QLatin1String("crumb:")) || !it.value().contains(p)) continue;
            // Drops the six characters of the prefix: "crumb:abc" gives "abc".
            const QString folder = it.key().mid(6);
            const QList<Node> above = m_library.ancestors(*m_folderID);
            // A crumb counts only while its folder is still above the one shown.
            if (std::none_of(above.cbegin(), above.cend(), [&](const Node& n) { return n.id == folder; }))
                return std::nullopt;
            found = UpTarget{it.key(), folder};
            break;
        }
    }
    // A drop into the folder already shown would move nothing, so it is no target.
    if (!found || found->folder == m_folderID) return std::nullopt;
    if (found->folder) {
        // Never into one of the dragged folders or a folder inside one.
        const QStringList dragged = expandFanKeys(ids);
        std::optional<QString> walk = found->folder;
        // Walks from the target up through its parents; the limit of 512 steps ends the walk
        // should the parents form a ring.
        for (int steps = 0; walk && steps < 512; ++steps) {
            if (dragged.contains(*walk)) return std::nullopt;
            const Node* n = m_library.nodePtr(*walk);
            walk = n ? n->parentID : std::nullopt;
        }
    }
    return found;
}

std::optional<QString> CanvasModelGestures::folderTarget(const QSet<QString>& excluding, QPointF at)
{
    const std::optional<QString> hit = card(at, excluding);
    if (!hit) return std::nullopt;
    const Node* n = m_library.nodePtr(*hit);
    if (!n || n->kind != NodeKind::folder) return std::nullopt;
    return hit;
}

// Finishes a press. Without movement it is a click that opens the card, opens it in a pane or
// changes the selection; with movement the cards go to the current target or to their new places.
void CanvasModelGestures::endDrag(const QString& key)
{
    if (m_dragCalledOff == key) {
        m_dragCalledOff.reset();
        return;
    }
    if (endPanOnCard()) return;
    if (!m_drag) return;
    const Drag drag = *m_drag;
    // Copied first, because the next line clears the member.
    const std::optional<QString> target = m_dropTarget;
    setDropTarget(std::nullopt);
    if (!drag.moved) {
        setDrag(std::nullopt);
        if (PointerState::clicksNow() >= 2) return; // the second click of a double click
        if (drag.pressFlags == Qt::AltModifier && m_library.nodePtr(key)) {
            setSelection({});
            if (CanvasPanes* panes = CanvasPanes::current()) panes->open(key, m_library.nodePtr(key)->kind);
        } else if (addsToSelection(drag.pressFlags)) {
            // The press has already added the card, so a Shift or Command click acts here only if
            // the card was selected before.
            if (drag.deselects) select(m_selection - QSet<QString>{key}, true);
        } else if (const std::optional<Node> n = node(key)) {
            open(*n, std::nullopt);
        }
        return;
    }
    if (m_upTarget) {
        moveCards(drag.ids, m_upTarget->folder);
        setSelection({});
        setDrag(std::nullopt);
    } else if (target) {
        // Fans are replaced by their member cards before the move, as the library moves nodes.
        const QStringList ids = expandFanKeys(drag.ids);
        m_library.move(ids, *target);
        Fans::shared().followMovedItems();
        setSelection({});
        setDrag(std::nullopt);
    } else if (m_fanTarget) {
        makeFan(drag.ids, *m_fanTarget);
        setDrag(std::nullopt);
    } else {
        QHash<QString, QPointF> positions;
        const QPointF offset(drag.offset.width(), drag.offset.height());
        // One offset applies to all cards, which keeps their arrangement: an origin of (100, 40)
        // with offset (30, -10) becomes (130, 30).
        for (auto it = drag.origins.cbegin(); it != drag.origins.cend(); ++it)
            positions.insert(it.key(), it.value() + offset);
        lift(drag.ids);
        applyMoves(positions, QStringLiteral("Move"), false);
        setDrag(std::nullopt);
    }
}

// Ends the gesture without saving anything; the cards keep their stored positions.
void CanvasModelGestures::cancelCardDrag(const QString& key)
{
    if (m_dragCalledOff == key) m_dragCalledOff.reset();
    endPanOnCard();
    if (m_drag && m_drag->lead == key) {
        setDrag(std::nullopt);
        setDropTarget(std::nullopt);
    }
}

bool CanvasModelGestures::callOffDrag()
{
    if (!m_drag) return false;
    const QString lead = m_drag->lead;
    setDrag(std::nullopt);
    setDropTarget(std::nullopt);
    setFanTarget(std::nullopt);
    // Set from the copy taken above, since clearing the drag also removes its lead.
    m_dragCalledOff = lead;
    return true;
}

void CanvasModelGestures::moveCards(const QStringList& keys, const std::optional<QString>& into)
{
    const QStringList ids = expandFanKeys(keys);
    const QStringList moved = m_library.move(ids, into);
    Fans::shared().followMovedItems();
    QList<Node> nodes;
    // Read again after the move, so that the announced nodes carry their new state.
    for (const QString& id : moved)
        if (const Node* n = m_library.nodePtr(id)) nodes.append(*n);
    if (CanvasMoves* moves = CanvasMoves::current()) moves->announce(m_library, nodes, into);
}

bool CanvasModelGestures::applyMoves(const QHash<QString, QPointF>& positions, const QString& name, bool animated)
{
    CanvasHost* canvas = CanvasHost::current();
    bool saved = true;
    // The closure writes to a local by reference, so the result counts only if it runs before
    // animateCards returns.
    if (animated && !reduceMotion() && canvas)
        canvas->animateCards(0.45 * slowMotion(), [&] { saved = writePositions(positions); });
    else
        saved = writePositions(positions);
    UndoJournal::shared().markGlide();
    UndoJournal::shared().setActionName(name);
    return saved;
}

bool CanvasModelGestures::writePositions(const QHash<QString, QPointF>& positions)
{
    QHash<QString, QPointF> nodes;
    QHash<QString, QPointF> fans;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
        // The keys may name nodes or fans, which are stored separately; a fan is passed on under
        // its own id.
        if (const std::optional<QString> id = fanID(it.key()))
            fans.insert(*id, it.value());
        else
            nodes.insert(it.key(), it.value());
    }
    bool saved = nodes.isEmpty() || m_library.savePositions(nodes, true);
    // The fans are moved first in the expression, so they are written even when saving the nodes
    // failed.
    if (!fans.isEmpty()) saved = Fans::shared().moveFans(fans, true) && saved;
    refreshCards();
    return saved;
}

bool CanvasModelGestures::endPanOnCard()
{
    // Tells endDrag that the release ended a pan, so it is not also taken as a click.
    if (!m_panOnCard) return false;
    m_panOnCard = false;
    endPan();
    return true;
}

} // namespace corbelia
