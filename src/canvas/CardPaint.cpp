#include "canvas/CardPaint.h"

#include <QLinearGradient>
#include <QHash>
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

namespace {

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
    const QTransform& transform = p.worldTransform();
    const double scale = transform.m11();
    if (transform.isRotating() || std::abs(transform.m22() - scale) > 1e-9 || scale <= 0 ||
        rect.width() * scale > 2048 || rect.height() * scale > 2048) {
        fillRing(p, rect, radius, color, width);
        return;
    }
    // One outline per size and scale, copied pixel for pixel: a path fill
    // per card costs the rasterizer's threads a round trip each.
    static QHash<QString, QImage> rings;
    const QString key = QString::number(rect.width(), 'g', 17) + QLatin1Char('x') +
                        QString::number(rect.height(), 'g', 17) + QLatin1Char('r') + QString::number(radius, 'g', 17) +
                        QLatin1Char('w') + QString::number(width, 'g', 17) + QLatin1Char('c') +
                        QString::number(color.rgba64()) + QLatin1Char('*') + QString::number(scale, 'g', 17);
    auto found = rings.constFind(key);
    if (found == rings.constEnd()) {
        if (rings.size() > 256) rings.clear();
        QImage image(QSize(qCeil(rect.width() * scale), qCeil(rect.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter q(&image);
            q.scale(scale, scale);
            fillRing(q, QRectF(QPointF(0, 0), rect.size()), radius, color, width);
        }
        found = rings.insert(key, image);
    }
    const QPointF origin = transform.map(rect.topLeft());
    const QPoint at(qRound(origin.x()), qRound(origin.y()));
    const QImage& image = *found;
    const int edge = qCeil((std::max(radius, width) + 1) * scale);
    p.save();
    p.setWorldTransform(QTransform());
    if (image.width() <= 2 * edge || image.height() <= 2 * edge) {
        p.drawImage(at, image);
    } else {
        const QRect parts[4] = {QRect(0, 0, image.width(), edge), QRect(0, image.height() - edge, image.width(), edge),
                                QRect(0, edge, edge, image.height() - 2 * edge),
                                QRect(image.width() - edge, edge, edge, image.height() - 2 * edge)};
        for (const QRect& part : parts) p.drawImage(at + part.topLeft(), image, part);
    }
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
