#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace corbelia {

// Drawing helpers the surfaces share: a gaussian-looking blur of an image
// and soft shadows of a shape.
namespace Effects {
// Three box passes of the radius (in the image's pixels); premultiplied.
QImage blurred(const QImage& image, double radius);
// A shadow of `shape` in `color`, blurred by `radius`, moved by `offset`.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset);
// A rounded rectangle with continuous (squircle-like) corners.
QPainterPath continuousRect(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);
} // namespace Effects

} // namespace corbelia
