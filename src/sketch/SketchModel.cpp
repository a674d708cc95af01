#include "sketch/SketchModel.h"

#include "interface/Fonts.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

QColor sketchColor(const QString& hex)
{
    QString digits = hex;
    while (digits.startsWith(u'#')) digits.remove(0, 1);
    while (digits.endsWith(u'#')) digits.chop(1);
    if (digits.startsWith(u'+')) digits.remove(0, 1);
    bool ok = false;
    const qulonglong value = digits.isEmpty() ? 0 : digits.toULongLong(&ok, 16);
    // More than 32 bits, or anything but hex digits, reads as black.
    const quint32 rgb = ok && value <= 0xFFFFFFFFull ? static_cast<quint32>(value) : 0;
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

namespace {

void paintStroke(QPainter& painter, const SketchStroke& stroke)
{
    if (stroke.points.isEmpty() || !(stroke.zoom > 0)) return;
    const double unit = 1 / stroke.zoom;
    QPainterPath path;
    for (const QList<double>& point : stroke.points) {
        if (point.size() < 2) continue;
        const QPointF at(point[0] * unit, point[1] * unit);
        if (path.elementCount() == 0) path.moveTo(at);
        else path.lineTo(at);
    }
    if (path.elementCount() == 0) return;
    QColor ink = sketchColor(stroke.color);
    ink.setAlphaF(static_cast<float>(std::clamp(stroke.opacity, 0.0, 1.0)));
    if (stroke.erases()) ink = Qt::black;
    painter.setCompositionMode(stroke.erases() ? QPainter::CompositionMode_Clear
                                               : QPainter::CompositionMode_SourceOver);
    QPen pen(ink, std::max(stroke.size * unit, 0.01), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // One path, so a translucent stroke does not darken where it crosses itself.
    if (path.elementCount() == 1) painter.drawPoint(path.elementAt(0));
    else painter.drawPath(path);
}

} // namespace

void paintMarks(QPainter& painter, const QList<SketchStroke>& strokes, const QList<SketchNote>& notes, int page,
                const QRectF& area, double pixelsPerUnit)
{
    if (area.isEmpty() || !(pixelsPerUnit > 0)) return;
    bool any = false;
    for (const SketchStroke& stroke : strokes) any = any || stroke.onPage() == page;
    if (any) {
        // The strokes gather in a layer of their own so that erasers clear
        // only ink, never the page under it.
        const QSize pixels(std::max(1, static_cast<int>(std::ceil(area.width() * pixelsPerUnit))),
                           std::max(1, static_cast<int>(std::ceil(area.height() * pixelsPerUnit))));
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter ink(&layer);
        ink.setRenderHint(QPainter::Antialiasing);
        ink.scale(pixelsPerUnit, pixelsPerUnit);
        ink.translate(-area.topLeft());
        for (const SketchStroke& stroke : strokes)
            if (stroke.onPage() == page) paintStroke(ink, stroke);
        ink.end();
        painter.drawImage(QRectF(area.topLeft(), QSizeF(pixels) / pixelsPerUnit), layer);
    }
    for (const SketchNote& note : notes) {
        if (note.page != page || note.isBlank()) continue;
        QFont font = interFont(12, 400);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(note.size))));
        painter.setFont(font);
        painter.setPen(sketchColor(note.color));
        painter.drawText(QRectF(note.x, note.y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, note.text);
    }
}

} // namespace corbelia
