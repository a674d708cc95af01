#include "canvas/CardPaint.h"

#include <QLinearGradient>
#include <QHash>
#include <functional>
#include <optional>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace corbelia {

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRectF insideCorners(const QRectF& rect, double radius)
{
    const double inset = radius * (1 - 1 / std::sqrt(2.0));
    return rect.adjusted(inset, inset, -inset, -inset);
}

DevicePixels::DevicePixels(QPainter& painter)
    : m_painter(painter)
    , m_world(painter.worldTransform())
{
    // The device transform is the world's followed by the device's own
    // (its pixel ratio, a widget's offset): undo only the latter.
    const QTransform own = m_world.inverted() * painter.deviceTransform();
    painter.setWorldTransform(own.inverted());
}

DevicePixels::~DevicePixels()
{
    m_painter.setWorldTransform(m_world);
}

void copyPixels(QPainter& p, QPoint at, const QImage& image, const QRect& source)
{
    const QRect from = source.isNull() ? image.rect() : source.intersected(image.rect());
    if (from.isEmpty()) return;
    int top = at.y(), bottom = at.y() + from.height();
    if (p.hasClipping()) {
        const QRect clip = p.clipBoundingRect().toAlignedRect();
        top = std::max(top, clip.top());
        bottom = std::min(bottom, clip.bottom() + 1);
        if (at.x() > clip.right() || at.x() + from.width() <= clip.left()) return;
    }
    constexpr int band = 80;
    for (int y = top; y < bottom; y += band)
        p.drawImage(QPoint(at.x(), y), image,
                    QRect(from.left(), from.top() + (y - at.y()), from.width(), std::min(band, bottom - y)));
}

std::optional<double> evenDeviceScale(const QTransform& toDevice)
{
    const double scale = toDevice.m11();
    if (toDevice.isRotating() || toDevice.type() > QTransform::TxScale || std::abs(toDevice.m22() - scale) > 1e-9 ||
        scale <= 0)
        return std::nullopt;
    return scale;
}

bool mayShow(const QPainter& painter, const QRectF& rect)
{
    return !painter.hasClipping() || painter.clipBoundingRect().intersects(rect);
}

namespace {

// The pictures of one kind of shape, by their values; emptied whole when
// they would hold more than a budget of pixels.
struct ShapeKey {
    double width, height, radius, line;
    QRgb color;
    double scale;
    bool operator==(const ShapeKey&) const = default;
};
size_t qHash(const ShapeKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.radius, k.line, k.color, k.scale);
}

class ShapePictures {
public:
    const QImage* find(const ShapeKey& key) const
    {
        const auto found = m_made.constFind(key);
        return found == m_made.constEnd() ? nullptr : &*found;
    }
    const QImage& insert(const ShapeKey& key, QImage image)
    {
        constexpr qsizetype budget = 24 * 1024 * 1024; // pixels' bytes
        if (m_bytes + image.sizeInBytes() > budget) {
            m_made.clear();
            m_bytes = 0;
        }
        m_bytes += image.sizeInBytes();
        return *m_made.insert(key, std::move(image));
    }

private:
    QHash<ShapeKey, QImage> m_made;
    qsizetype m_bytes = 0;
};

// Whether a painter's transform to the device only moves and scales,
// evenly, and the shape stays small enough on screen to keep as a picture.
std::optional<double> pictureScale(const QTransform& toDevice, const QRectF& rect)
{
    const std::optional<double> scale = evenDeviceScale(toDevice);
    if (!scale || rect.width() * *scale > 2048 || rect.height() * *scale > 2048) return std::nullopt;
    return scale;
}

QImage shapePicture(const QRectF& rect, double scale, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    QImage image(QSize(qCeil(rect.width() * scale), qCeil(rect.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter q(&image);
    q.scale(scale, scale);
    draw(q, QRectF(QPointF(0, 0), rect.size()));
    return image;
}

// Copies a shape's picture at the nearest whole pixel to `origin` (device
// pixels): only its rim `edge` wide, and the middle as `middle` or, when
// none, from the picture too unless the rim is all there is.
void copyRim(QPainter& p, QPointF origin, const QImage& image, int edge, const std::optional<QColor>& middle)
{
    const QPoint at(qRound(origin.x()), qRound(origin.y()));
    const DevicePixels pixels(p);
    if (image.width() <= 2 * edge || image.height() <= 2 * edge) {
        copyPixels(p, at, image);
    } else {
        const QRect rim[4] = {QRect(0, 0, image.width(), edge), QRect(0, image.height() - edge, image.width(), edge),
                              QRect(0, edge, edge, image.height() - 2 * edge),
                              QRect(image.width() - edge, edge, edge, image.height() - 2 * edge)};
        for (const QRect& part : rim) copyPixels(p, at + part.topLeft(), image, part);
        if (middle) p.fillRect(QRect(at + QPoint(edge, edge), image.size() - QSize(2 * edge, 2 * edge)), *middle);
    }
}

void fillRing(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(rect, radius, radius);
    ring.addRoundedRect(rect.adjusted(width, width, -width, -width), std::max(radius - width, 0.0),
                        std::max(radius - width, 0.0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(ring, color);
    p.restore();
}

} // namespace

void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    const QTransform& transform = p.deviceTransform();
    const std::optional<double> pictured = pictureScale(transform, rect);
    if (!pictured) {
        fillRing(p, rect, radius, color, width);
        return;
    }
    // One outline per size and scale, copied pixel for pixel: a path fill
    // per card costs the rasterizer's threads a round trip each.
    const double scale = *pictured;
    static ShapePictures rings;
    const ShapeKey key{rect.width(), rect.height(), radius, width, color.rgba(), scale};
    const QImage* found = rings.find(key);
    if (!found)
        found = &rings.insert(key, shapePicture(rect, scale, [&](QPainter& q, const QRectF& at) {
            fillRing(q, at, radius, color, width);
        }));
    // An outline is all rim: its middle is empty.
    copyRim(p, transform.map(rect.topLeft()), *found, qCeil((std::max(radius, width) + 1) * scale), std::nullopt);
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color)
{
    const QTransform& transform = p.deviceTransform();
    const std::optional<double> pictured = pictureScale(transform, rect);
    if (!pictured) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(rect, radius, radius);
        p.restore();
        return;
    }
    const double scale = *pictured;
    static ShapePictures fills;
    const ShapeKey key{rect.width(), rect.height(), radius, 0, color.rgba(), scale};
    const QImage* found = fills.find(key);
    if (!found)
        found = &fills.insert(key, shapePicture(rect, scale, [&](QPainter& q, const QRectF& at) {
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(Qt::NoPen);
            q.setBrush(color);
            q.drawRoundedRect(at, radius, radius);
        }));
    // The rounded rim from the picture and an opaque middle as a plain
    // fill; a translucent fill is copied whole.
    const bool opaque = color.alpha() == 255;
    copyRim(p, transform.map(rect.topLeft()), *found, opaque ? qCeil(radius * scale) + 1 : found->width(),
            opaque ? std::optional(color) : std::nullopt);
}

void paintPictured(QPainter& p, Pictured tag, QRgb color, const QRectF& bounds, const std::function<void(QPainter&)>& draw)
{
    const QTransform& device = p.deviceTransform();
    const std::optional<double> pictured = pictureScale(device, bounds.united(QRectF(0, 0, 1, 1)));
    if (!pictured) {
        p.save();
        draw(p);
        p.restore();
        return;
    }
    const double scale = *pictured;
    // The picture is placed from the painter's origin at the nearest whole
    // pixel, so that what is drawn from one origin keeps its places exactly.
    const QPoint offset(qFloor(bounds.left() * scale), qFloor(bounds.top() * scale));
    static ShapePictures pictures;
    // A tag stands for its drawing: no size of its own, a negative line.
    const ShapeKey key{double(int(tag)), 0, 0, -1, color, scale};
    const QImage* found = pictures.find(key);
    if (!found) {
        QImage image(QSize(qCeil(bounds.right() * scale) - offset.x(), qCeil(bounds.bottom() * scale) - offset.y()),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter q(&image);
            q.translate(-offset);
            q.scale(scale, scale);
            draw(q);
        }
        found = &pictures.insert(key, std::move(image));
    }
    const QPointF origin = device.map(QPointF(0, 0));
    const QPoint at(qRound(origin.x()), qRound(origin.y()));
    const DevicePixels pixels(p);
    copyPixels(p, at + offset, *found);
}

void fillShape(QPainter& p, const QPainterPath& path, Pictured tag, const QColor& color)
{
    paintPictured(p, tag, color.rgba(), path.boundingRect(), [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.fillPath(path, color);
    });
}

void bottomBand(QPainter& p, const QRectF& rect, double height, double opacity)
{
    const QRectF band(rect.left(), rect.bottom() - height, rect.width(), height);
    QLinearGradient fade(band.bottomLeft(), band.topLeft());
    fade.setColorAt(0, QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(band, fade);
}

} // namespace corbelia
