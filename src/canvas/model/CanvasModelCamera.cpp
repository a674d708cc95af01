/*
 * Keeps the shown folder and its camera, and turns camera and viewport changes into card
 * refreshes. enter() stores the old folder's camera, resets what belonged to that folder, and lets
 * placeCamera() restore a remembered camera or compute a first one. Camera changes end in
 * cameraMoved(), which updates hover, percentage, culling and drawn zoom. The flags m_placing and
 * m_restoring tell setCamera() which moves come from placing a folder's view, so that other moves
 * end the first view.
 */
#include "canvas/model/CanvasModel.h"

#include "chrome/CanvasInput.h"
#include "chrome/CanvasPanes.h"
#include "canvas/cards/Changed.h"
#include "chrome/FileOpening.h"
#include "library/CardGeometry.h"
#include "library/Library.h"

#include <cmath>

namespace corbelia {

namespace {

// A missing folder id gets a key too, so the top level has a remembered camera like other folders.
QString cameraKey(const std::optional<QString>& folder)
{
    return folder.value_or(QString());
}

} // namespace

void CanvasModelCamera::setViewport(QSizeF size)
{
    const QSizeF previous = m_viewport;
    if (assignChanged(m_viewport, size)) Q_EMIT viewportChanged();
    // Runs for an unchanged size as well, with the old size taken before the assignment.
    viewportDidChange(previous);
}

void CanvasModelCamera::setCamera(const Camera& camera)
{
    // Even assigning the same camera ends the following unless placeCamera() or
    // replaceFirstCamera() is at work.
    if (!m_placing) m_firstCamera = false;
    // Any other move ends the folder's first view: the cards it then brings
    // into view come a few a pass, however little the first view had.
    if (!m_placing && !m_restoring && !m_needsCamera) m_mountAllOnScreen = false;
    const double zoom = m_camera.zoom;
    if (assignChanged(m_camera, camera)) Q_EMIT cameraChanged();
    if (zoom != camera.zoom && !m_glideTarget) Q_EMIT zoomChanged();
    cameraMoved();
}

bool CanvasModelCamera::covered() const
{
    const bool viewer = FileOpening::showing() || FileOpening::closedThisTurn();
    return viewer || m_openPage || m_openLink || m_showTrash;
}

void CanvasModelCamera::show(const std::optional<QString>& folder)
{
    // Read before the calls below clear the state it looks at.
    const bool cover = covered();
    setOpenPage(std::nullopt);
    setOpenLink(std::nullopt);
    setShowTrash(false);
    if (CanvasPanes* panes = CanvasPanes::current()) panes->returnToMain();
    enter(folder, cover);
}

void CanvasModelCamera::enter(const std::optional<QString>& folder, bool fromCover)
{
    if (folder == m_folderID) return;
    model().closeSpread(true);
    m_chromeJump = fromCover;
    // Stored while m_folderID still names the folder being left.
    m_cameras.insert(cameraKey(m_folderID), m_camera);
    Q_EMIT camerasChanged();
    if (m_folderID) {
        const std::optional<Node> left = m_library.node(m_folderID);
        const std::optional<QString> parent = left ? left->parentID : std::nullopt;
        // Going up one level puts the focus on the folder just left, or on the fan that holds it
        // there.
        if (parent == folder) {
            const std::optional<Fans::Fan> fan = Fans::shared().fanContaining(*m_folderID);
            m_focus = fan && fan->parentID == folder ? fanKey(fan->id) : *m_folderID;
        }
    }
    m_folderID = folder;
    Q_EMIT folderChanged();
    setSelection({});
    model().setHover(std::nullopt);
    setDrag(std::nullopt);
    if (m_marquee) {
        m_marquee.reset();
        Q_EMIT marqueeChanged();
    }
    setRenaming(std::nullopt);
    setDropTarget(std::nullopt);
    m_openedFolderAt = std::pair(Date::now(), PointerState::mouseNow());
    ++m_visit;
    Q_EMIT visitChanged();
    // Without a measured viewport the flag stays set, and viewportDidChange() places the camera
    // once there is a width.
    m_needsCamera = true;
    m_mountAllOnScreen = true;
    const Date noted = m_lastSync;
    if (m_viewport.width() > 0) placeCamera();
    // Placing the camera may already have refreshed the cards through cameraMoved(); an unchanged
    // m_lastSync means the new folder still needs its pass.
    if (m_lastSync == noted) refreshCards();
}

void CanvasModelCamera::goUp()
{
    const std::optional<Node> shown = m_library.node(m_folderID);
    if (!m_folderID || !shown) return;
    show(shown->parentID);
}

QList<Node> CanvasModelCamera::folderNodes() const
{
    QList<Node> live;
    for (const Node& node : m_library.children(m_folderID))
        if (!node.deletedAt) live.append(node);
    return live;
}

void CanvasModelCamera::placeCamera()
{
    m_needsCamera = false;
    auto remembered = m_cameras.constFind(cameraKey(m_folderID));
    if (remembered != m_cameras.constEnd()) {
        // A restored camera keeps m_mountAllOnScreen but clears m_firstCamera, so it is not placed
        // again as items arrive.
        m_restoring = true;
        moveCamera(*remembered, false, std::nullopt);
        m_restoring = false;
        return;
    }
    m_placing = true;
    moveCamera(firstCamera(), false, std::nullopt);
    m_placing = false;
    // Set only after the move, which is the state replaceFirstCamera() looks for.
    m_firstCamera = true;
}

Camera CanvasModelCamera::firstCamera() const
{
    const QList<Node> nodes = folderNodes();
    const double w = m_viewport.width() / 1.1;
    const double h = m_viewport.height() / 1.1;
    if (nodes.size() > 80) {
        // A crowded folder opens at its first item, near the top left.
        const double z = std::clamp(std::min({1.0, (w - 80) / 225, (h - 160) / 225}), minZoom, maxZoom);
        const Node& f = nodes.front();
        // For a view of 1100 by 880, w is 1000 and h is 800, and the zoom comes to 1 if the limits
        // allow it. The camera then sits 340 right of and 220 below the first item, which leaves
        // that item's centre 160 from the left and 180 from the top in the same units.
        return {f.x + (w / 2 - std::min(w / 2, 160.0)) / z, f.y + (h / 2 - std::min(h / 2, 180.0)) / z, z};
    }
    // From 21 to 80 items, only the first 12 are fitted.
    if (nodes.size() > 20) return fitCamera(nodes.mid(0, 12), m_viewport);
    return fitCamera(nodes, m_viewport);
}

void CanvasModelCamera::replaceFirstCamera()
{
    if (!m_firstCamera || m_viewport.width() <= 0 || m_glide) return;
    // Any of these means the person has begun to work here, so the view must not shift under them.
    if (!m_selection.isEmpty() || m_drag || m_marquee || m_renaming) {
        m_firstCamera = false;
        m_mountAllOnScreen = false;
        return;
    }
    const Camera camera = firstCamera();
    // Stops the cycle in which placing the camera refreshes the cards and the refresh asks for
    // placing again.
    if (camera == m_camera) return;
    // Still the folder's first view, only placed anew as its items came:
    // what it shows comes at once, as on entry.
    m_mountAllOnScreen = true;
    m_placing = true;
    moveCamera(camera, false, std::nullopt);
    m_placing = false;
}

Camera CanvasModelCamera::fitCamera(const QList<Node>& nodes, QSizeF viewport)
{
    if (nodes.isEmpty()) return {};
    std::optional<QRectF> united;
    for (const Node& node : nodes) {
        const QSizeF size = CardGeometry::size(node);
        // A node's x and y are its centre.
        const QRectF card(node.x - size.width() / 2, node.y - size.height() / 2, size.width(), size.height());
        united = united ? united->united(card) : card;
    }
    const QRectF bounds = *united;
    // The tighter side decides, and the fit does not enlarge past 1. In a view of 1100 by 880,
    // bounds of 1840 by 620 give 920 / 1840 = 0.5 and 620 / 620 = 1, so 0.5 before the limits.
    const double zoom =
        std::clamp(std::min({(viewport.width() / 1.1 - 80) / bounds.width(),
                             (viewport.height() / 1.1 - 180) / bounds.height(), 1.0}),
                   minZoom, maxZoom);
    return {bounds.center().x(), bounds.center().y(), zoom};
}

void CanvasModelCamera::zoomToFit()
{
    moveCamera(fitCamera(folderNodes(), m_viewport), true, std::nullopt);
}

void CanvasModelCamera::zoom(double to, const std::optional<QPointF>& around, bool animated)
{
    const double z = std::clamp(to, minZoom, maxZoom);
    const QPointF a = around.value_or(QPointF(m_viewport.width() / 2, m_viewport.height() / 2));
    const double dx = (a.x() - m_viewport.width() / 2) / 1.1;
    const double dy = (a.y() - m_viewport.height() / 2) / 1.1;
    // Keeps the canvas point under `around` in place. In a view 1100 wide, x 825 gives dx 250;
    // going from zoom 1 to 2 at camera x 0 moves it to 250 - 125 = 125, where the point at 250 is
    // still 250 from the centre.
    const Camera target{m_camera.x + dx / m_camera.zoom - dx / z, m_camera.y + dy / m_camera.zoom - dy / z, z};
    if (animated) {
        moveCamera(target, true, QPointF(dx, dy));
        Q_EMIT zoomStepped();
        return;
    }
    stopGlide();
    setCamera(target);
}

// During a glide this is the zoom being headed for, so a further step can build on it.
double CanvasModelCamera::targetZoom() const
{
    return m_glideTarget ? m_glideTarget->zoom : m_camera.zoom;
}

QPointF CanvasModelCamera::canvasPoint(QPointF view) const
{
    // The camera is the canvas point at the middle of the view; viewPoint() is the inverse.
    const double s = m_camera.scale();
    return {m_camera.x + (view.x() - m_viewport.width() / 2) / s, m_camera.y + (view.y() - m_viewport.height() / 2) / s};
}

QPointF CanvasModelCamera::viewPoint(QPointF canvas) const
{
    const double s = m_camera.scale();
    return {m_viewport.width() / 2 + (canvas.x() - m_camera.x) * s,
            m_viewport.height() / 2 + (canvas.y() - m_camera.y) * s};
}

void CanvasModelCamera::cameraMoved()
{
    m_cameraMovedAt = Date::now();
    if (m_pointer) {
        if (m_pointed) model().setHover(std::nullopt);
        // A new number per move lets the delayed check tell whether a later move has replaced it.
        const int turn = ++m_pointerTurn;
        later(0.12, [this, turn] { rehoverIfStill(turn); });
    }
    const int percent = int(std::round(m_camera.zoom * 100));
    if (percent != m_zoomPercent && !m_holdingLabel) {
        m_zoomPercent = percent;
        Q_EMIT zoomPercentChanged(m_rolling ? motionSpring() : Animation::none());
    }
    const bool wasZoomedOut = m_zoomedOut;
    if (assignChanged(m_zoomedOut, m_camera.zoom < 0.7)) Q_EMIT zoomedOutChanged();

    bool rebuilt = false;
    if (m_viewport.width() > 0) {
        const QRectF visible = visibleArea();
        const double w = visible.width();
        const double h = visible.height();
        const QRectF inner = visible.adjusted(-0.15 * w, -0.15 * h, 0.15 * w, 0.15 * h);
        const double innerArea = inner.width() * inner.height();
        // The culled area is kept while it covers the view plus 15% a side and is not over three
        // times that area. Built from a view of 1000 by 1000 it is 1700 by 1700, so a pan of 200
        // needs no rebuild, while zooming in until the view is 500 wide does.
        const bool keeps = !m_cull.isNull() && m_cull.contains(inner) &&
                           m_cull.width() * m_cull.height() <= 3 * innerArea;
        if (!keeps) {
            m_cull = visible.adjusted(-0.35 * w, -0.35 * h, 0.35 * w, 0.35 * h);
            Q_EMIT cullChanged();
            m_probe.note(QStringLiteral("cull"));
            refreshCards();
            rebuilt = true;
        }
    }
    // Crossing the 0.7 threshold needs a refresh even when the culled area held, but not a second
    // one.
    if (!rebuilt && wasZoomedOut != m_zoomedOut) refreshCards();

    const double r = m_camera.zoom / m_drawnZoom;
    // Measured against the zoom last drawn: from 1.0, a zoom of 1.05 can wait, while 1.2 or 0.75
    // is committed now.
    if (m_committing || r > 1.1 || r < 0.8)
        commitDrawnZoom();
    else if (r != 1)
        commitDrawnZoomSoon();
}

void CanvasModelCamera::viewportDidChange(QSizeF previous)
{
    if ((m_needsCamera || m_firstCamera) && m_viewport.width() > 0)
        placeCamera();
    else if (previous.width() > 0 && m_viewport.width() > 0 && previous.width() != m_viewport.width())
        keepCardsInView(previous.width());
    // The visible area depends on the viewport too, so culling is checked even if the camera
    // stayed.
    cameraMoved();
}

void CanvasModelCamera::keepCardsInView(double oldWidth)
{
    const double w1 = m_viewport.width();
    const double s = m_camera.scale();
    std::optional<double> left;
    std::optional<double> right;
    for (const DrawnCard& card : std::as_const(m_cards)) {
        const double half = s * cardSize(card.node, &CardGeometry::boundingSize).width() / 2;
        const double centre = s * (card.node.x - m_camera.x);
        // Only cards that were within the old width count; edges are measured from the view's
        // centre.
        if (centre + half < -oldWidth / 2 || centre - half > oldWidth / 2) continue;
        left = std::min(left.value_or(centre - half), centre - half);
        right = std::max(right.value_or(centre + half), centre + half);
    }
    if (!left) return;
    // A group that fits is centred; a wider one gets its left edge 26.4 inside the view. With w1
    // 800, edges -500 and -100 shift by -300, while -600 and 500 shift by -600 + 400 - 26.4 =
    // -226.4.
    const double shift = *right - *left > w1 - 52.8 ? *left + w1 / 2 - 26.4 : (*left + *right) / 2;
    if (std::fabs(shift) > 0.01) shiftCamera(shift, s);
}

void CanvasModelCamera::shiftCamera(double by, double scale)
{
    // Bypasses setCamera(), so a resize does not count as a move that ends the first view; the
    // signal and cameraMoved() must therefore follow here.
    m_camera.x += by / scale;
    Q_EMIT cameraChanged();
    cameraMoved();
}

} // namespace corbelia
