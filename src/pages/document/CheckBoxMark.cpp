#include "pages/document/CheckBoxMark.h"

#include <QPainter>
#include <QPainterPath>

namespace corbelia::CheckBoxMark {

namespace {

// A tick drawn in the box, as wide and heavy as a bold check mark of 10.45 points.
void drawTick(QPainter& p, const QRectF& box, const QColor& colour) {
    const QPointF c = box.center();
    QPainterPath tick;
    tick.moveTo(c.x() - 4.2, c.y() + 0.2);
    tick.lineTo(c.x() - 1.3, c.y() + 3.1);
    tick.lineTo(c.x() + 4.3, c.y() - 3.4);
    p.setPen(QPen(colour, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

} // namespace

void draw(QPainter& p, const QRectF& box, bool done, const PageStyle::Palette& palette) {
    QPainterPath path;
    if (!done) {
        path.addRoundedRect(box.adjusted(0.825, 0.825, -0.825, -0.825), 4.73, 4.73);
        p.setPen(QPen(palette.fg4, 1.65));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        path.addRoundedRect(box, 5.5, 5.5);
        p.fillPath(path, palette.done);
        drawTick(p, box, palette.tick);
    }
}

} // namespace corbelia::CheckBoxMark
