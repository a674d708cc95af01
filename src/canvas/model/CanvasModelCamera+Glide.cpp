/*
 * Moves the camera at once or over time, pans it, and brings cards into view. moveCamera() either
 * lands directly or starts a ZoomGlide, whose steps go through glideStep() to setCamera() and end
 * in landCamera(). While the glide runs, m_glideTarget holds its end and m_holdingLabel keeps the
 * zoom percentage from following the steps in between.
 */
#include "canvas/model/CanvasModel.h"

#include "interface/ZoomGlide.h"
#include "library/CardGeometry.h"
#include "library/Library.h"

#include <QWidget>
#include <cmath>

namespace corbelia {

CanvasModelCamera::~CanvasModelCamera()
{
    // A glide never outlives the model it steps.
    if (m_glide) m_glide->stop();
}

void CanvasModelCamera::moveCamera(const Camera& to, bool animated, const std::optional<QPointF>& around)
{
    Camera target = to;
    target.zoom = std::clamp(target.zoom, minZoom, maxZoom);
    if (m_glide) {
        m_glide->stop();
        m_glide.release()->deleteLater();
    }
    const int percent = int(std::round(target.zoom * 100));
    if (!animated) {
        landCamera(target, false);
        return;
    }
    if (m_zoomPercent != percent) {
        // The zoom control counts to its end value while the camera glides.
        m_zoomPercent = percent;
        Q_EMIT zoomPercentChanged(motionSpring());
    }
    // Reduced motion, no window to drive the frames, or a camera already at the target leaves
    // nothing to glide.
    if (reduceMotion() || !m_window || m_camera == target) {
        landCamera(target, true);
        return;
    }
    const Camera start = m_camera;
    m_holdingLabel = true;
    m_glideTarget = target;
    // With m_glideTarget set, setCamera() stays silent about zoom, so the signal goes out here, as
    // targetZoom() jumps to the end value, and again on landing.
    Q_EMIT zoomChanged();
    m_glide = std::make_unique<ZoomGlide>(0.32 * slowMotion(), ZoomGlide::Curve{0.22, 1, 0.36, 1},
                                          [this, target, start, around](double t) {
                                              glideStep(t, target, start, around);
                                          });
    m_glide->start(m_window);
}

void CanvasModelCamera::landCamera(const Camera& target, bool rolling)
{
    if (m_glide) {
        m_glide->stop();
        m_glide.release()->deleteLater(); // the glide may be calling us
    }
    m_glideTarget.reset();
    m_holdingLabel = false;
    // Makes cameraMoved() commit the drawn zoom within this call instead of soon after; m_rolling
    // picks the spring for a changed percentage.
    m_committing = true;
    m_rolling = rolling;
    setCamera(target);
    m_committing = false;
    m_rolling = false;
    Q_EMIT zoomChanged();
}

void CanvasModelCamera::glideStep(double t, const Camera& target, const Camera& start, const std::optional<QPointF>& anchor)
{
    if (t >= 1) {
        // `target` belongs to the glide's own callback, which stays alive through this call
        // because landCamera() deletes the glide later.
        landCamera(target, true);
        return;
    }
    // The zoom moves by equal ratios per unit of progress.
    const double zoom = std::exp(std::log(start.zoom) + t * (std::log(target.zoom) - std::log(start.zoom)));
    Camera camera{start.x + t * (target.x - start.x), start.y + t * (target.y - start.y), zoom};
    if (anchor) {
        // The canvas point under the anchor stays put while the zoom changes. From x 0 at zoom 1
        // with an anchor of 100, px is 100; at zoom 2 the camera goes to 50, and the point is
        // again (100 - 50) * 2 = 100 from the centre.
        const double px = start.x + anchor->x() / start.zoom;
        const double py = start.y + anchor->y() / start.zoom;
        camera.x = px - anchor->x() / zoom;
        camera.y = py - anchor->y() / zoom;
    }
    setCamera(camera);
}

void CanvasModelCamera::stopGlide()
{
    if (!m_glide) return;
    m_glide->stop();
    m_glide.release()->deleteLater();
    m_glideTarget.reset();
    m_holdingLabel = false;
    // targetZoom() falls back from the glide's end to the zoom reached so far.
    Q_EMIT zoomChanged();
}

void CanvasModelCamera::pan(double dx, double dy)
{
    // A running glide would overwrite the pan with its next step.
    stopGlide();
    setCamera({m_camera.x + dx / m_camera.scale(), m_camera.y, m_camera.zoom});
    setCamera({m_camera.x, m_camera.y + dy / m_camera.scale(), m_camera.zoom});
}

void CanvasModelCamera::reveal(const QString& key)
{
    const std::optional<Node> found = node(key);
    if (!found || m_viewport.width() <= 0) return;
    const QSizeF size = cardSize(*found, &CardGeometry::cardSize);
    const double s = m_camera.scale();
    // How far the camera may sit from the card's centre with the card still inside the margins. At
    // scale 1, a view 1000 wide and a card 176 wide give 500 - 26.4 - 88 = 385.6. A card too large
    // for the view gives 0, which centres it.
    const double hx = std::max(0.0, (m_viewport.width() / 2 - 26.4) / s - size.width() / 2);
    const double hy = std::max(0.0, (m_viewport.height() / 2 - 105.6) / s - size.height() / 2);
    const double x = std::min(std::max(m_camera.x, found->x - hx), found->x + hx);
    const double y = std::min(std::max(m_camera.y, found->y - hy), found->y + hy);
    if (x != m_camera.x || y != m_camera.y) setCamera({x, y, m_camera.zoom});
}

void CanvasModelCamera::revealAndRename(const QString& key)
{
    reveal(key);
    setRenaming(key);
}

bool CanvasModelCamera::zoomIntoCard(QPointF near)
{
    std::optional<Node> found;
    if (const std::optional<QString> hit = model().card(near, {})) found = node(*hit);
    if (!found) {
        const QPointF p = canvasPoint(near);
        // The nearest card counts only within 24 view units of its edge, turned into canvas units
        // here.
        double best = 24 / m_camera.scale();
        for (const Node& placed : placedNodes()) {
            // A fan is measured by its first member but keeps its own position and key.
            const Node& look = [&]() -> const Node& {
                if (const auto fan = m_fanByKey.constFind(placed.id); fan != m_fanByKey.constEnd())
                    if (const Node* first = m_library.nodePtr(fan->memberIDs.value(0))) return *first;
                return placed;
            }();
            const QSizeF size = CardGeometry::knownSize(look).value_or(QSizeF(176, 224));
            // Distance to the card's edge, not its centre; it is 0 inside the card.
            const double d = std::hypot(std::max(std::fabs(p.x() - placed.x) - size.width() / 2, 0.0),
                                        std::max(std::fabs(p.y() - placed.y) - size.height() / 2, 0.0));
            if (d < best) {
                best = d;
                found = placed;
            }
        }
    }
    if (!found) return false;
    model().select({found->id}, false);
    moveCamera({found->x, found->y, 1.0}, true, std::nullopt);
    return true;
}

} // namespace corbelia
