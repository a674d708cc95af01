#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <functional>

class QPainter;

namespace corbelia {

// Drawing helpers the surfaces share: a gaussian-looking blur of an image
// and soft shadows of a shape.
namespace Effects {
// Three box passes of the radius (in the image's pixels); premultiplied.
QImage blurred(const QImage& image, double radius);
// Paints what `draw` paints inside `area` (in the painter's coordinates),
// blurred by `radius` points, through an offscreen picture; drawn directly
// when the blur would not show.
void drawBlurred(QPainter& painter, const QRectF& area, double radius, const std::function<void(QPainter&)>& draw);
// A shadow of `shape` in `color`, blurred by `radius`, moved by `offset`.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset);
// A rounded rectangle with continuous (squircle-like) corners.
QPainterPath continuousRect(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);
} // namespace Effects

} // namespace corbelia
