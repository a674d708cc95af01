#include "canvas/CardPaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace corbelia {

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void strokeInside(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const double half = width / 2;
    p.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0)));
    p.restore();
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
