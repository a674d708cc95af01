#pragma once

#include "office/slides/DeckColor.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace corbelia {

// One unwrapped line of chart text (title, legend label, axis label) in
// one font and colour, measured by its typographic bounds.
struct ChartText {
    QString text;
    QFont font;
    DeckColor color;

    double width() const { return QFontMetricsF(font).horizontalAdvance(text); }
    double ascent() const { return QFontMetricsF(font).ascent(); }
    double descent() const { return QFontMetricsF(font).descent(); }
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
