/*
 * Turns a shape's property node into fill and stroke paths measured in the frame's units.
 * `shapeGeometry` cleans the size and picks the source: custom geometry first, then a preset with
 * its adjust values, then the plain rectangle. `customGeometry` replays the path commands in
 * document order, scaling each path's own coordinate box to the frame and carrying a current point
 * from one command to the next.
 */
#include "office/slides/ShapeGeometry.h"

#include "office/slides/PresetGeometry.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// There are 914400 EMU to the inch and 72 points, hence 12700.
constexpr double emuPerPoint = 12700;

double orZero(std::optional<double> v)
{
    return v.value_or(0);
}

// Keeps only guides of the form "val N", so "val 50000" is stored as 50000. A guide that is
// skipped is simply absent from the map, and a repeated name keeps its last value.
AdjustMap adjustValues(const DeckNode& prstGeom)
{
    AdjustMap out;
    const DeckNode* list = prstGeom.child(QStringLiteral("a:avLst"));
    if (!list)
        return out;
    for (const DeckNode* gd : list->childrenNamed(QStringLiteral("a:gd"))) {
        const auto name = gd->attr(QStringLiteral("name"));
        const auto formula = gd->attr(QStringLiteral("fmla"));
        if (!name || !formula || !formula->startsWith(QLatin1String("val ")))
            continue;
        bool ok = false;
        const double value = formula->mid(4).toDouble(&ok);
        if (ok && std::isfinite(value))
            out.insert(*name, value);
    }
    return out;
}

} // namespace

QPointF pathPoint(const DeckNode* pt, double scaleX, double scaleY)
{
    if (!pt)
        return {0, 0};
    return {orZero(pt->number(QStringLiteral("x"))) * scaleX, orZero(pt->number(QStringLiteral("y"))) * scaleY};
}

ShapeGeometry shapeGeometry(const DeckNode* node, double width, double height)
{
    // NaN needs its own test because `std::max(NaN, 0.0)` returns NaN.
    const double w = std::isnan(width) ? 0 : std::max(width, 0.0);
    const double h = std::isnan(height) ? 0 : std::max(height, 0.0);
    if (node) {
        if (const DeckNode* custom = node->child(QStringLiteral("a:custGeom")))
            return customGeometry(*custom, w, h);
        if (const DeckNode* preset = node->child(QStringLiteral("a:prstGeom")))
            return presetGeometry(preset->attr(QStringLiteral("prst")).value_or(QStringLiteral("rect")),
                                  adjustValues(*preset), w, h);
    }
    return presetGeometry(QStringLiteral("rect"), {}, w, h);
}

ShapeGeometry customGeometry(const DeckNode& custGeom, double width, double height)
{
    // The fill rule is set only once the paths hold something: setting it
    // on an empty path would plant a stray move to the origin.
    QPainterPath fill, stroke;
    const DeckNode* list = custGeom.child(QStringLiteral("a:pathLst"));
    for (const DeckNode* path : list ? list->childrenNamed(QStringLiteral("a:path")) : std::vector<const DeckNode*>{}) {
        // A path without its own size is taken to be in EMU: for a frame 100 wide, w becomes
        // 1270000 and sx 1/12700. A path with w = 200 in the same frame gets sx = 0.5. A zero or
        // negative size also falls back to 1/12700, which avoids the division.
        const double w = path->number(QStringLiteral("w")).value_or(emuPerPoint * width);
        const double h = path->number(QStringLiteral("h")).value_or(emuPerPoint * height);
        const double sx = w > 0 ? width / w : 1 / emuPerPoint;
        const double sy = h > 0 ? height / h : 1 / emuPerPoint;
        QPainterPath p;
        QPointF current(0, 0);
        auto points = [&](const DeckNode& e) {
            std::vector<QPointF> out;
            for (const DeckNode* pt : e.childrenNamed(QStringLiteral("a:pt")))
                out.push_back(pathPoint(pt, sx, sy));
            return out;
        };
        for (const auto& c : path->children) {
            const QString& n = c->name;
            if (n == QLatin1String("a:moveTo")) {
                current = pathPoint(c->child(QStringLiteral("a:pt")), sx, sy);
                p.moveTo(current);
            } else if (n == QLatin1String("a:lnTo")) {
                current = pathPoint(c->child(QStringLiteral("a:pt")), sx, sy);
                // A line with no start point only sets one, while curves and arcs on an empty path
                // start from `current`.
                if (p.elementCount() == 0)
                    p.moveTo(current);
                else
                    p.lineTo(current);
            } else if (n == QLatin1String("a:cubicBezTo")) {
                const auto pts = points(*c);
                // A curve with the wrong number of points is skipped whole and leaves `current`
                // where it was.
                if (pts.size() != 3)
                    continue;
                if (p.elementCount() == 0)
                    p.moveTo(current);
                p.cubicTo(pts[0], pts[1], pts[2]);
                current = pts[2];
            } else if (n == QLatin1String("a:quadBezTo")) {
                const auto pts = points(*c);
                if (pts.size() != 2)
                    continue;
                if (p.elementCount() == 0)
                    p.moveTo(current);
                p.quadTo(pts[0], pts[1]);
                current = pts[1];
            } else if (n == QLatin1String("a:arcTo")) {
                const double rx = orZero(c->number(QStringLiteral("wR"))) * sx;
                const double ry = orZero(c->number(QStringLiteral("hR"))) * sy;
                const double startDegrees = orZero(c->number(QStringLiteral("stAng"))) / 60000;
                const double sweepDegrees = orZero(c->number(QStringLiteral("swAng"))) / 60000;
                const double start = startDegrees * M_PI / 180, sweep = sweepDegrees * M_PI / 180;
                // The arc begins at the current point, so the centre is found by stepping back
                // along the start angle. From (100, 50) with both radii 50 and start 0 the centre
                // is (50, 50), and a sweep of 5400000, or 90 degrees, ends at (50, 100).
                const QPointF centre(current.x() - rx * std::cos(start), current.y() - ry * std::sin(start));
                if (p.elementCount() == 0)
                    p.moveTo(current);
                // One segment per 6 degrees, counted in degrees so that a quarter
                // turn gives exactly 15.
                const int segments = std::max(2, int(std::min(std::abs(sweepDegrees), 360.0) / 6));
                // `current` follows each chord, so the next command continues from the arc's end.
                // Sweeps under 18 degrees get two chords, and those of 360 or more get 60.
                for (int i = 1; i <= segments; ++i) {
                    const double a = start + sweep * i / segments;
                    current = QPointF(centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a));
                    p.lineTo(current);
                }
            } else if (n == QLatin1String("a:close")) {
                if (p.elementCount() > 0)
                    p.closeSubpath();
            }
        }
        // A missing attribute means the path is filled, and likewise stroked below; one path can
        // feed both outlines.
        if (path->attr(QStringLiteral("fill")) != QStringLiteral("none"))
            fill.addPath(p);
        if (path->flag(QStringLiteral("stroke")).value_or(true))
            stroke.addPath(p);
    }
    ShapeGeometry out;
    out.evenOdd = true;
    // An empty path leaves the optional unset, so callers can tell nothing to draw from an
    // outline.
    if (fill.elementCount() > 0) {
        fill.setFillRule(Qt::OddEvenFill);
        out.fill = fill;
    }
    if (stroke.elementCount() > 0) {
        stroke.setFillRule(Qt::OddEvenFill);
        out.stroke = stroke;
    }
    return out;
}

} // namespace corbelia
