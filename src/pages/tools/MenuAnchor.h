#pragma once

#include <QRectF>
#include <QWidget>
#include <cmath>

namespace corbelia {

// A control's frame in its window's coordinates, each value rounded to the
// nearest 1/64 point: where the menus opened from it are anchored. A zero
// rectangle for a control without a window.
inline QRectF menuAnchor(const QWidget* widget)
{
    if (!widget || !widget->window()) return {};
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0));
    auto r = [](double v) { return std::round(v * 64) / 64; };
    return {r(origin.x()), r(origin.y()), r(widget->width()), r(widget->height())};
}

} // namespace corbelia
