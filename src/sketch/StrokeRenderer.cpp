/*
 * Turns strokes into paint: sampled points become outlines or centre lines, which are cached by
 * stroke id and then filled or stroked under the stroke's own scale. drawStrokes takes a whole
 * list through this run by run, and gives a run with erasers an offscreen layer so that clearing
 * stays inside it. A pen stroke drawn with an Ink::Live takes its shape from there instead of the
 * cache, and leaves its tail's bounds in shared state for liveTailBounds. Cached paths are found
 * by id alone, so new points under an old id still give the old path.
 */
#include "sketch/StrokeRenderer.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace corbelia::StrokeRenderer {

namespace {

constexpr qsizetype cacheLimit = 6000;

struct Caches {
    QMutex lock;
    QHash<QUuid, QPainterPath> outlines;
    QHash<QUuid, QPainterPath> centres;
};

// Has no lock, unlike the caches, so live drawing, liveTailBounds and clearLiveTail must share one
// thread.
QRectF& liveTail()
{
    static QRectF tail;
    return tail;
}

Caches& caches()
{
    static Caches shared;
    return shared;
}

// The caller must hold the lock. A full map is emptied whole, not trimmed: with 6000 entries the
// next checked store leaves just the new one, and the rest are computed again when asked for.
void store(QHash<QUuid, QPainterPath>& cache, const QUuid& id, const QPainterPath& path, bool checkLimit = true)
{
    if (checkLimit && cache.size() >= cacheLimit) cache.clear();
    cache.insert(id, path);
}

std::optional<Ink::PenID> penOf(const SketchStroke& stroke)
{
    return Ink::penID(stroke.pen);
}

bool multiplies(const SketchStroke& stroke)
{
    // A pen without an id counts as plain ink, so splitLayers puts its strokes in the first list.
    const std::optional<Ink::PenID> pen = penOf(stroke);
    return pen && Ink::pen(*pen).multiply;
}

double dotRadius(const SketchStroke& stroke)
{
    // In the stroke's own units: a size of 1 gives 0.75 instead of 0.5, so thin pens still leave a
    // visible dot.
    return std::max(stroke.size / 2, 0.75);
}

QColor inkOf(const SketchStroke& stroke, double alpha)
{
    QColor color = sketchColor(stroke.color);
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

double unitOf(const SketchStroke& stroke)
{
    // A zoom of 2 gives 0.5; zero, negative, infinite or NaN gives 1, which keeps the painter's
    // scale usable.
    return stroke.zoom > 0 && std::isfinite(stroke.zoom) ? 1 / stroke.zoom : 1;
}

// Runs `draw` on a painter over an offscreen layer covering `bounds` (user
// space) of `painter`'s device, then lays the layer onto the device: what
// the clear blend removes inside it never reaches what lies beneath.
template <typename Draw>
void inLayer(QPainter& painter, const std::optional<QRectF>& bounds, Draw draw)
{
    QPaintDevice* device = painter.device();
    if (!device) return;
    const double ratio = device->devicePixelRatioF();
    // Leads from user space to device pixels with the device's ratio included, which is why the
    // area above is in pixels too.
    const QTransform transform = painter.deviceTransform();
    QRectF area(0, 0, device->width() * ratio, device->height() * ratio);
    if (bounds) area = area.intersected(transform.mapRect(*bounds));
    const QRect pixels = area.toAlignedRect();
    if (pixels.isEmpty()) return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHints(painter.renderHints());
        // With the area starting at pixel (100, 40), what would land on device pixel (110, 45)
        // lands on (10, 5) of the layer.
        inner.setTransform(transform * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        draw(inner);
    }
    painter.save();
    // One layer pixel per device pixel, whatever the device's ratio.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // The outer painter's blend mode and opacity act here, once, on the finished layer; the inner
    // painter began with the defaults.
    painter.drawImage(QPointF(pixels.topLeft()), layer);
    painter.restore();
}

} // namespace

QList<Ink::Point> samples(const SketchStroke& stroke)
{
    QList<Ink::Point> out;
    out.reserve(stroke.points.size());
    for (const QList<double>& point : stroke.points) {
        if (point.size() < 2) continue;
        out.append(Ink::Point{point[0], point[1], point.size() > 2 ? point[2] : 0.5});
    }
    return out;
}

std::pair<QList<SketchStroke>, QList<SketchStroke>> splitLayers(const QList<SketchStroke>& strokes)
{
    QList<SketchStroke> ink, glow;
    bool inkDraws = false, glowDraws = false;
    for (const SketchStroke& stroke : strokes) {
        // Both lists keep the input's order, because an eraser acts on what came before it: pen,
        // eraser, highlighter gives {pen, eraser} and {eraser, highlighter}.
        if (stroke.erases()) {
            ink.append(stroke);
            glow.append(stroke);
        } else if (multiplies(stroke)) {
            glow.append(stroke);
            glowDraws = true;
        } else {
            ink.append(stroke);
            inkDraws = true;
        }
    }
    if (!inkDraws) ink.clear();
    if (!glowDraws) glow.clear();
    return {ink, glow};
}

std::optional<QPainterPath> outlinePath(const SketchStroke& stroke)
{
    Caches& shared = caches();
    {
        QMutexLocker locked(&shared.lock);
        if (const auto found = shared.outlines.constFind(stroke.id); found != shared.outlines.cend()) return *found;
    }
    // The lock is free while the outline is computed, so pool tasks can work side by side. Two
    // threads may outline the same stroke; the later store replaces the earlier one.
    const std::optional<Ink::PenID> pen = penOf(stroke);
    if (!pen) return std::nullopt;
    const std::optional<QPainterPath> path =
        Ink::path(Ink::outline(samples(stroke), Ink::options(*pen, stroke.size, stroke.shape)));
    if (!path) return std::nullopt;
    const QPainterPath united = Ink::united(*path);
    QMutexLocker locked(&shared.lock);
    store(shared.outlines, stroke.id, united);
    return united;
}

QPainterPath centrePath(const SketchStroke& stroke)
{
    Caches& shared = caches();
    // Held through the computation as well, unlike in outlinePath, so nothing called from here may
    // take this lock again.
    QMutexLocker locked(&shared.lock);
    if (const auto found = shared.centres.constFind(stroke.id); found != shared.centres.cend()) return *found;
    const QPainterPath path = Ink::centerline(samples(stroke));
    store(shared.centres, stroke.id, path);
    return path;
}

void warmPaths(const QList<SketchStroke>& strokes)
{
    // Every change of a drawing comes here with all its strokes: only those
    // not outlined yet go to the pool, so drawing one more stroke on a long
    // drawing outlines that one.
    QList<SketchStroke> cold;
    {
        Caches& shared = caches();
        QMutexLocker locked(&shared.lock);
        for (const SketchStroke& stroke : strokes)
            if (!stroke.erases() && !shared.outlines.contains(stroke.id)) cold.append(stroke);
    }
    // Each task holds its own copy of the stroke, as the caller's list may be gone when it runs.
    // The returned path is dropped; the cache entry is what counts.
    for (const SketchStroke& stroke : std::as_const(cold))
        QThreadPool::globalInstance()->start([stroke] { outlinePath(stroke); });
}

void cacheLiveOutline(const SketchStroke& stroke, Ink::Live& live)
{
    const Ink::Live::Update update = live.update(samples(stroke));
    QPainterPath path;
    // Pieces may overlap, and the default odd-even rule would leave holes where they do.
    path.setFillRule(Qt::WindingFill);
    for (const QPainterPath& piece : update.pieces) path.addPath(piece);
    if (update.tail) path.addPath(Ink::united(*update.tail));
    // Nothing is stored for an empty path, so outlinePath later works the outline out from the
    // points.
    if (path.isEmpty()) return;
    Caches& shared = caches();
    QMutexLocker locked(&shared.lock);
    // Skips the limit, since emptying a full map here would throw away the outlines of the whole
    // drawing for one committed stroke. The next checked store brings the size back down.
    store(shared.outlines, stroke.id, path, false);
}

std::optional<QRectF> inkBounds(const QList<SketchStroke>& strokes)
{
    QRectF all;
    for (const SketchStroke& stroke : strokes) {
        QRectF box;
        if (const std::optional<QPainterPath> path = outlinePath(stroke)) box = path->boundingRect();
        else if (const QList<Ink::Point> points = samples(stroke); !points.isEmpty()) {
            const double r = dotRadius(stroke);
            // The same centre and radius as in fillDot, so a layer cut to these bounds holds the
            // whole dot.
            box = QRectF(points[0].x - r, points[0].y - r, 2 * r, 2 * r);
        } else continue;
        const double unit = unitOf(stroke);
        // Position and size both scale: at zoom 2 a box at (10, 20) of 8 by 4 becomes one at (5,
        // 10) of 4 by 2.
        const QRectF scaled(box.topLeft() * unit, box.size() * unit);
        all = all.isNull() ? scaled : all.united(scaled);
    }
    if (all.isNull()) return std::nullopt;
    return all.adjusted(-1, -1, 1, 1);
}

namespace {

void fillDot(QPainter& painter, const SketchStroke& stroke)
{
    const QList<Ink::Point> points = samples(stroke);
    if (points.isEmpty()) return;
    const double r = dotRadius(stroke);
    painter.drawEllipse(QPointF(points[0].x, points[0].y), r, r);
}

} // namespace

void drawStroke(QPainter& painter, const SketchStroke& stroke, Ink::Live* live)
{
    painter.save();
    painter.scale(unitOf(stroke), unitOf(stroke));
    painter.setPen(Qt::NoPen);
    if (!live) {
        painter.setBrush(inkOf(stroke, stroke.opacity));
        if (const std::optional<QPainterPath> path = outlinePath(stroke)) painter.drawPath(*path);
        else fillDot(painter, stroke);
        painter.restore();
        return;
    }
    const Ink::Live::Update update = live->update(samples(stroke));
    // Replaced at each live paint, with a null rectangle when there is no tail, so old bounds
    // don't linger.
    liveTail() = update.tail ? update.tail->boundingRect() : QRectF();
    QPainterPath whole;
    whole.setFillRule(Qt::WindingFill);
    for (const QPainterPath& piece : update.pieces) whole.addPath(piece);
    if (update.tail) whole.addPath(*update.tail);
    // Filled opaque as one winding path at the stroke's opacity, so the
    // pieces' overlaps show no darker seams.
    painter.setBrush(inkOf(stroke, stroke.opacity));
    if (whole.isEmpty()) fillDot(painter, stroke);
    else painter.drawPath(whole);
    painter.restore();
}

void drawEraser(QPainter& painter, const SketchStroke& stroke)
{
    painter.save();
    painter.scale(unitOf(stroke), unitOf(stroke));
    painter.setBrush(Qt::NoBrush);
    // Qt draws a pen of width 0 one pixel wide at any scale, so the width stays at 0.01 or more.
    // The black doesn't show under the clear blend.
    painter.setPen(QPen(Qt::black, std::max(stroke.size, 0.01), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(centrePath(stroke));
    painter.restore();
}

QRectF liveTailBounds()
{
    return liveTail();
}

void clearLiveTail()
{
    liveTail() = QRectF();
}

void drawLiveOver(QPainter& painter, const SketchStroke& stroke, Ink::Live* live)
{
    if (!stroke.erases()) return drawStroke(painter, stroke, live);
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Clears the painter's own surface with no layer between, so that surface should hold nothing
    // but the strokes' still.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    drawEraser(painter, stroke);
    painter.setCompositionMode(mode);
}

void drawStrokes(QPainter& painter, const QList<SketchStroke>& strokes, const SketchStroke* extra, Ink::Live* live)
{
    QList<bool> erase;
    erase.reserve(strokes.size());
    for (const SketchStroke& stroke : strokes) erase.append(stroke.erases());
    const bool extraErases = extra && extra->erases();
    for (const Ink::Layer& run : Ink::layers(erase)) {
        QList<SketchStroke> drawing;
        for (int index : run.strokes) drawing.append(strokes[index]);
        QList<const SketchStroke*> erasers;
        for (int index : run.erasers) erasers.append(&strokes[index]);
        // The eraser being drawn joins each run, so runs without erasers of their own go through a
        // layer too while it is in use.
        if (extraErases) erasers.append(extra);
        if (erasers.isEmpty()) {
            for (const SketchStroke& stroke : std::as_const(drawing)) drawStroke(painter, stroke);
            continue;
        }
        // The bounds cover the drawing strokes alone: an eraser reaching beyond them has nothing
        // to remove there.
        inLayer(painter, inkBounds(drawing), [&](QPainter& layer) {
            for (const SketchStroke& stroke : std::as_const(drawing)) drawStroke(layer, stroke);
            // Set after the strokes are drawn, or they would clear instead of paint. drawEraser
            // saves and restores the painter, so the mode holds for each eraser.
            layer.setCompositionMode(QPainter::CompositionMode_Clear);
            for (const SketchStroke* eraser : std::as_const(erasers)) drawEraser(layer, *eraser);
        });
    }
    // Comes last and outside the layers, so the pen stroke being drawn lies on top and no
    // committed eraser touches it.
    if (extra && !extra->erases()) drawStroke(painter, *extra, live);
}

} // namespace corbelia::StrokeRenderer
