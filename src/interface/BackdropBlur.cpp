/*
 * Paints a blurred copy of what lies behind a surface, clipped to a shape. paint asks capture for
 * the picture, which renders the window below the surface into an image, shrinks it and blurs it.
 * A flag shared by all instances is up while that rendering runs.
 */
#include "interface/BackdropBlur.h"

#include "interface/Effects.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

namespace corbelia {

namespace {
bool g_capturing = false;
}

bool BackdropBlur::capturing()
{
    return g_capturing;
}

// A wide blur hides the lost detail: a radius of 8 is sampled at a quarter and blurred by 2, a
// radius of 6 at half and blurred by 3.
double BackdropBlur::samplingScale() const
{
    return m_radius < 6.6 ? 0.5 : 0.25;
}

BackdropBlur::Capture BackdropBlur::capture(const QWidget* surface, const QRectF& rect) const
{
    // Rendering the widgets below may paint another blurred surface, whose capture then ends here
    // instead of nesting.
    if (!surface || g_capturing) return {};
    QWidget* window = surface->window();
    const double scale = samplingScale();
    // The margin lets pixels just outside the shape bleed into its edges.
    const double pad = m_radius * 2;
    const QRectF inWindow(QPointF(surface->mapTo(window, rect.topLeft().toPoint())), rect.size());
    const QRect source = inWindow.adjusted(-pad, -pad, pad, pad).toAlignedRect().intersected(window->rect());
    if (source.isEmpty()) return {};
    QImage full(source.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    // Only what lies below the surface: the window itself, then its children
    // under the surface's own branch, back to front. Widgets above (and the
    // surface, which is being painted) are left out.
    const QWidget* branch = surface;
    while (branch->parentWidget() && branch->parentWidget() != window) branch = branch->parentWidget();
    g_capturing = true;
    window->render(&full, QPoint(), QRegion(source), QWidget::DrawWindowBackground);
    for (QObject* o : window->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child) continue;
        if (child == branch) break;
        if (child->isWindow() || !child->isVisible() || !child->geometry().intersects(source)) continue;
        // With the source at (94, 44) and a child at (100, 50), the child's part starts at its own
        // (0, 0) and lands at (6, 6) in the image.
        const QRect local = source.translated(-child->pos()).intersected(child->rect());
        child->render(&full, child->pos() + local.topLeft() - source.topLeft(), QRegion(local), QWidget::DrawChildren);
    }
    g_capturing = false;
    QImage small = full.scaled(std::max(1, int(source.width() * scale)), std::max(1, int(source.height() * scale)),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A neutral saturation: the blur adds no colour of its own.
    return {Effects::blurred(small, m_radius * scale),
            QRectF(rect.topLeft() + (QPointF(source.topLeft()) - inWindow.topLeft()), QSizeF(source.size()))};
}

void BackdropBlur::paint(QPainter& painter, const QWidget* surface, const QPainterPath& shape) const
{
    const QRectF box = shape.boundingRect();
    const Capture backdrop = capture(surface, box);
    if (backdrop.image.isNull()) return;
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(backdrop.frame, backdrop.image);
    painter.restore();
}

} // namespace corbelia
