#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;

namespace corbelia {

// Small drawing steps the card faces share.
QPainterPath roundedPath(const QRectF& rect, double radius);
// A rounded rectangle filled with one colour, antialiased. While the painter
// only moves and scales, it is one picture per size, radius, colour and
// scale, copied at the nearest whole pixel: a card's face is mostly this
// fill, and the rasterizer is slow at shapes this large.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A line of `width` drawn inside the rounded outline.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width = 1);
// A band `height` high fading up from black at `opacity` at the bottom of `rect`.
void bottomBand(QPainter& painter, const QRectF& rect, double height, double opacity);
// A colour's opacity as 0..255.
inline QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Keeps the painter of each id that stays (with its loads and state) and
// makes fresh ones for new ids, in the new order.
template <typename T>
void keepByID(std::vector<std::unique_ptr<T>>& items, QStringList& ids, const QStringList& now)
{
    if (now == ids) return;
    std::vector<std::unique_ptr<T>> kept;
    for (const QString& id : now) {
        const qsizetype was = ids.indexOf(id);
        kept.push_back(was >= 0 ? std::move(items[static_cast<size_t>(was)]) : std::make_unique<T>());
    }
    items = std::move(kept);
    ids = now;
}

} // namespace corbelia
