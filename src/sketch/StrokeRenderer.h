#pragma once

#include "sketch/Ink.h"
#include "sketch/SketchModel.h"

#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <utility>

class QPainter;

namespace corbelia {

// The drawing primitives of strokes, shared by the page overlays and by the
// writing of drawings into files. Painters come with the transform from page
// units to their device already set; every stroke is drawn under it scaled
// by 1 ÷ its zoom. Outlines and centre lines are cached per stroke id behind
// one lock, so any thread may draw.
namespace StrokeRenderer {

// (ink, highlights): erasers go into both; a list of erasers only is empty.
std::pair<QList<SketchStroke>, QList<SketchStroke>> splitLayers(const QList<SketchStroke>& strokes);

// The filled outline of a drawing stroke in its own units; none when it has
// no outline (drawn as a dot).
std::optional<QPainterPath> outlinePath(const SketchStroke& stroke);
QPainterPath centrePath(const SketchStroke& stroke);
// Outlines the drawing strokes not yet outlined on the thread pool; returns
// at once.
void warmPaths(const QList<SketchStroke>& strokes);
// The committed stroke shows the outline seen while it was drawn.
void cacheLiveOutline(const SketchStroke& stroke, Ink::Live& live);

// The strokes' area in the painter's user space before `pageToUser`, grown
// by 1; none when nothing is drawn.
std::optional<QRectF> inkBounds(const QList<SketchStroke>& strokes);

// One committed drawing stroke, or the stroke being drawn from its live outline.
void drawStroke(QPainter& painter, const SketchStroke& stroke, Ink::Live* live = nullptr);
// The eraser's centre line at its width; the caller picks the blending.
void drawEraser(QPainter& painter, const SketchStroke& stroke);
// The stroke being drawn over a still of the strokes beneath it: a pen
// from its live outline, an eraser clearing what the still shows.
void drawLiveOver(QPainter& painter, const SketchStroke& stroke, Ink::Live* live);
// Where the unfinished end of the stroke being drawn lay at its last paint,
// in its own units; null when it had none. One stroke is drawn at a time,
// on the main thread.
QRectF liveTailBounds();
void clearLiveTail();
// The strokes in order, each eraser clearing only the drawing strokes before
// it (a layer of their own per run); `extra` is the stroke being drawn,
// whose eraser acts on every run.
void drawStrokes(QPainter& painter, const QList<SketchStroke>& strokes, const SketchStroke* extra = nullptr,
                 Ink::Live* live = nullptr);

// The points as (x, y, pressure) triples; points with fewer than two numbers
// are passed over.
QList<Ink::Point> samples(const SketchStroke& stroke);

} // namespace StrokeRenderer

} // namespace corbelia
