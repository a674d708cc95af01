#include "canvas/view/ScreenPictureTarget.h"

#include "canvas/cards/CardPaint.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cstring>

namespace corbelia {

std::optional<ScreenPictureTarget> ScreenPictureTarget::of(QPainter& painter, const QImage& picture, QPoint at)
{
    QImage* const image = rasterImage(painter);
    // Written through another copy's data, the painter would not see the
    // rows; a picture of another format would be converted on the way. A
    // window's opaque backing store (pixels without alpha) takes the
    // premultiplied pixels as they are: drawn in the source's place, their
    // four bytes land unchanged, alpha byte and all.
    const bool sameBytes = image && (image->format() == picture.format() ||
                                     (picture.format() == QImage::Format_ARGB32_Premultiplied &&
                                      image->format() == QImage::Format_RGB32));
    if (!image || image->isNull() || !image->isDetached() || !sameBytes || image->depth() != 32)
        return std::nullopt;
    QRegion region(image->rect());
    // The paint event's region, in the device's pixels.
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty()) region &= system;
    if (painter.hasClipping()) {
        // Only a clip of rectangles of whole pixels: a path's clip lets
        // pixels through by how much of each it covers, and a rectangle's
        // edges between pixels are rounded by the engine. The region the
        // painter gives is rounded in points, its bounds exact.
        const QTransform toDevice = painter.deviceTransform();
        const QRegion own = toDevice.map(painter.clipRegion());
        const QRectF bounds = toDevice.mapRect(painter.clipBoundingRect());
        if (bounds != QRectF(own.boundingRect())) return std::nullopt;
        QPainterPath rectangles;
        rectangles.addRegion(painter.clipRegion());
        const QPainterPath clip = painter.clipPath();
        if (!clip.subtracted(rectangles).isEmpty() || !rectangles.subtracted(clip).isEmpty()) return std::nullopt;
        region &= own;
    }
    ScreenPictureTarget target;
    target.m_bits = image->bits(); // detached: no copy is made
    target.m_line = image->bytesPerLine();
    target.m_at = at;
    for (const QRect& r : region) target.m_clip.append(r);
    return target;
}

void ScreenPictureTarget::put(const QImage& picture, const QRect& rows) const
{
    const QRect to = (rows & picture.rect()).translated(m_at);
    for (const QRect& clip : m_clip) {
        const QRect r = to & clip;
        if (r.isEmpty()) continue;
        const size_t bytes = size_t(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(m_bits + y * m_line + r.left() * 4,
                        picture.constScanLine(y - m_at.y()) + (r.left() - m_at.x()) * 4, bytes);
    }
}

} // namespace corbelia
