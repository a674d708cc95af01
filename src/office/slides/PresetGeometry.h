#pragma once

#include "office/slides/ShapeGeometry.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace corbelia {

// The 111 preset shapes, each drawn by its own compact construction rather
// than by evaluating published guide formulas; any other name, "rect"
// included, is the frame rectangle.
ShapeGeometry presetGeometry(const QString& name, const AdjustMap& adjust, double width, double height);

// The names presetGeometry recognises, in the order they are tried.
const std::vector<QString>& presetGeometryNames();

// (entry, or `fallback` when there is none) / 100000.
double adjustValue(const QString& name, const AdjustMap& adjust, double fallback);
// An adjust value read as an angle in degrees: the raw entry in 60000ths of
// a degree, or the default (already in degrees).
double adjustAngle(const QString& name, const AdjustMap& adjust, double fallbackDegrees);

// Shared constructions. Angles are in degrees, from +x towards +y (clockwise
// on the y-down screen).
void addEllipseArc(QPainterPath& path, const QRectF& rect, double start, double sweep, bool move);
void addRingArc(QPainterPath& path, double width, double height, double inset, double thickness, double start,
                double sweep);
void addPolygon(const std::vector<QPointF>& points, QPainterPath& path);
std::vector<QPointF> regularPolygonPoints(int count, QSizeF size);
std::vector<QPointF> scaleFrom21600(const std::vector<QPointF>& points, QSizeF size);
std::vector<QPointF> mirrorX(const std::vector<QPointF>& points, double width);
std::vector<QPointF> mirrorY(const std::vector<QPointF>& points, double height);
QPointF ellipsePoint(const QRectF& rect, double angle);
void addCircularArrow(QPainterPath& path, double width, double height, double thickness, double headWidth,
                      double start, double sweep, double headLength);

// The families of arrows, callouts, stars and symbols; true when `name`
// was one of theirs.
bool addArrowOrSymbol(QPainterPath& path, const QString& name, const AdjustMap& adjust, double w, double h);

} // namespace corbelia
