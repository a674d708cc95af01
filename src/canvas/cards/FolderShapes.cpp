#include "canvas/cards/FolderShapes.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <cmath>

namespace corbelia {

namespace {

// A rounded corner at `c` toward `d`: the current point lies `r` before `c`,
// and the quarter circle ends `r` past it toward `d`.
void cornerTo(QPainterPath& path, QPointF c, QPointF d, double r)
{
    const QPointF from = path.currentPosition();
    const QLineF toward(c, d);
    const QPointF end = c + (d - c) * (r / std::max(toward.length(), 1e-9));
    constexpr double kappa = 0.5522847498307936; // a cubic's best quarter circle
    path.cubicTo(from + (c - from) * kappa, end + (c - end) * kappa, end);
}

// A path every copy shares is worked out whole before it is shared: its
// bounds and the form the raster engine fills are made the first time they
// are asked for, inside the shared data, and bands of several threads ask
// at once.
QPainterPath settled(QPainterPath path)
{
    (void)path.boundingRect();
    (void)path.controlPointRect();
    QImage scratch(2, 2, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, Qt::black);
    p.strokePath(path, QPen(Qt::black, 2));
    return path;
}

} // namespace

QPainterPath FolderBackShape::path()
{
    // The same outline for every folder of every frame: made once, shared.
    static const QPainterPath made = [] {
        QPainterPath p;
        p.moveTo(4, 16);
        cornerTo(p, {4, 8}, {12, 8}, 8);
        p.lineTo(41, 8);
        p.cubicTo(44, 8, 45.6, 9.2, 47.4, 11.6);
        p.lineTo(48.6, 13.2);
        p.cubicTo(50.4, 15.6, 52, 16, 55, 16);
        p.lineTo(108, 16);
        cornerTo(p, {116, 16}, {116, 24}, 8);
        p.lineTo(116, 88);
        cornerTo(p, {116, 96}, {108, 96}, 8);
        p.lineTo(12, 96);
        cornerTo(p, {4, 96}, {4, 88}, 8);
        p.closeSubpath();
        return settled(p);
    }();
    return made;
}

QPainterPath FolderPocketShape::path() const
{
    // Folders at rest, nearly all of them, share the closed pocket.
    if (progress == 0) {
        static const QPainterPath closed = settled(outline(0));
        return closed;
    }
    return outline(progress);
}

QPainterPath FolderPocketShape::outline(double progress)
{
    const double t = 24 + 7 * progress;
    const double s = 2.7 * progress;
    QPainterPath p;
    p.moveTo(12 - s, t);
    p.lineTo(108 + s, t);
    cornerTo(p, {116 + s, t}, {116 + s, t + 8}, 8);
    p.lineTo(116, 88);
    cornerTo(p, {116, 96}, {108, 96}, 8);
    p.lineTo(12, 96);
    cornerTo(p, {4, 96}, {4, 88}, 8);
    p.lineTo(4 - s, t + 8);
    cornerTo(p, {4 - s, t}, {12 - s, t}, 8);
    p.closeSubpath();
    return p;
}

QPainterPath MiniFolderBack::path()
{
    QPainterPath p;
    p.moveTo(0, 3.5);
    cornerTo(p, {0, 0.5}, {3, 0.5}, 3);
    p.lineTo(13, 0.5);
    p.cubicTo(14.2, 0.5, 14.7, 1.0, 15.3, 1.8);
    p.lineTo(15.7, 2.3);
    p.cubicTo(16.3, 3.1, 16.8, 3.5, 18, 3.5);
    p.lineTo(37, 3.5);
    cornerTo(p, {40, 3.5}, {40, 6.5}, 3);
    p.lineTo(40, 27);
    cornerTo(p, {40, 30}, {37, 30}, 3);
    p.lineTo(3, 30);
    cornerTo(p, {0, 30}, {0, 27}, 3);
    p.closeSubpath();
    return p;
}

} // namespace corbelia
