#pragma once

#include "office/slides/DeckColor.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace corbelia {

// One unwrapped line of chart text (title, legend label, axis label) in
// one font and colour, measured by its typographic bounds. Sizes are in the
// painter's own units (slide points) whatever the resolution of the device
// drawn on, so a font is scaled against the device's dots per inch.
struct ChartText {
    ChartText(QString text, const QFont& font, DeckColor color, const QPaintDevice* device)
        : text(std::move(text)), font(onDevice(font, device)), color(color), device(device) {}

    QString text;
    QFont font;
    DeckColor color;
    const QPaintDevice* device;

    static QFont onDevice(QFont font, const QPaintDevice* device)
    {
        if (device && device->logicalDpiY() > 0)
            font.setPointSizeF(font.pointSizeF() * 72.0 / device->logicalDpiY());
        return font;
    }
    QFontMetricsF metrics() const { return device ? QFontMetricsF(font, device) : QFontMetricsF(font); }
    double width() const { return metrics().horizontalAdvance(text); }
    double ascent() const { return metrics().ascent(); }
    double descent() const { return metrics().descent(); }
    // With the baseline's left end at (x, y).
    void draw(QPainter& painter, double x, double y) const
    {
        painter.save();
        painter.setFont(font);
        painter.setPen(color.toQColor());
        painter.drawText(QPointF(x, y), text);
        painter.restore();
    }
    void drawTop(QPainter& painter, double x, double top) const { draw(painter, x, top + ascent()); }
};

} // namespace corbelia
