/*
 * Turns a preset shape name, a map of adjustments and a box size into painter paths in local
 * coordinates, with (0, 0) at the top left and y growing downward. presetGeometry drives the work:
 * it tries addBasic first, then addArrowOrSymbol, and falls back to a plain rectangle when neither
 * accepts the name. Both append to one shared QPainterPath, so the current point left by one step
 * is where the next step continues. The small helpers below scale adjustments, sample ellipse arcs
 * and transform point lists. Fill and stroke come from the same finished path, except that open
 * shapes such as lines and brackets get no fill.
 */
#include "office/slides/PresetGeometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

constexpr double degree = M_PI / 180.0;

// The pie, chord and block arc sweep: the difference reduced by a floating
// remainder (keeping its sign), a full turn added when it is 0 or less.
double reducedSweep(double start, double end)
{
    // The result lies above 0 and at most 360. From 180 to 0 the remainder is -180, which becomes
    // 180; from 45 to 270 it stays 225. Equal angles give 0 and so a full turn, not an empty arc.
    double sweep = std::fmod(end - start, 360.0);
    if (sweep <= 0)
        sweep += 360;
    return sweep;
}

// The tangent arc at corner t1 toward t2 from the path's current point,
// as a cubic; the radius is kept within what the two legs allow.
void corner(QPainterPath& path, QPointF t1, QPointF t2, double r)
{
    // Reads the incoming leg from the path itself, so the caller must already have drawn to the
    // point before t1. In this file callers stop exactly r short of a right-angled corner, which
    // makes the lineTo(a) below zero length.
    const QPointF p0 = path.currentPosition();
    const QLineF in(t1, p0), out(t1, t2);
    // A zero radius or a leg without length has no direction to work with, and dividing by the
    // length would fail. The corner then stays sharp; round2DiagRect relies on this, as its adj2
    // defaults to 0.
    if (r <= 0 || in.length() == 0 || out.length() == 0) {
        path.lineTo(t1);
        return;
    }
    const QPointF v1 = (p0 - t1) / in.length(), v2 = (t2 - t1) / out.length();
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN; the clamp prevents that.
    const double cosTheta = std::clamp(v1.x() * v2.x() + v1.y() * v2.y(), -1.0, 1.0);
    const double theta = std::acos(cosTheta);
    // theta is the angle between the legs. Near 0 the tangent below would vanish and the division
    // blow up; near 180 degrees the legs form a straight line and there is nothing to round.
    if (theta < 1e-9 || M_PI - theta < 1e-9) {
        path.lineTo(t1);
        return;
    }
    // Distance from the corner to both tangent points. For a right angle tan(45 degrees) is 1, so
    // d equals r.
    const double d = r / std::tan(theta / 2);
    const QPointF a = t1 + v1 * d, b = t1 + v2 * d;
    const double turn = M_PI - theta;
    // Standard cubic approximation of a circular arc spanning turn. With r = 10 and a right angle
    // it gives 4/3 * tan(22.5 degrees) * 10, about 5.52. Both handles point from the tangent
    // points back toward t1, which keeps the joins with the legs smooth.
    const double handle = 4.0 / 3.0 * std::tan(turn / 4) * r;
    path.lineTo(a);
    path.cubicTo(a - v1 * handle, b - v2 * handle, b);
}

void roundRect(QPainterPath& path, const QRectF& rect, double cw, double ch)
{
    // Radii are absolute lengths, each limited to half its side so opposite corners can at most
    // meet. The rectangle must not have negative sides, since std::clamp requires ordered bounds.
    cw = std::clamp(cw, 0.0, rect.width() / 2);
    ch = std::clamp(ch, 0.0, rect.height() / 2);
    path.addRoundedRect(rect, cw, ch, Qt::AbsoluteSize);
}

bool strokeOnly(const QString& n)
{
    // Exact names of the shapes drawn as open paths. A name left out here also gets a fill, and
    // filling an open path closes it implicitly with a straight edge. A new open shape therefore
    // has to be added here as well as in its drawing branch.
    static const QStringList names{"line", "straightConnector1", "bentConnector2", "bentConnector3",
                                   "bentConnector4", "bentConnector5", "curvedConnector2", "curvedConnector3",
                                   "curvedConnector4", "curvedConnector5", "arc", "leftBracket",
                                   "rightBracket", "leftBrace", "rightBrace"};
    return names.contains(n);
}

// Lines, connectors, brackets, braces, rectangles, ellipses, arcs, polygons
// and flowchart symbols.
bool addBasic(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    // Most adjustments are fractions of the shorter side, so a cut or radius has the same length
    // in x and y. In a 300 by 60 box the default 16667 gives a radius of about 10, whatever the
    // width.
    const double ss = std::min(w, h);
    auto A = [&](const char* name, double d) { return adjustValue(QString::fromLatin1(name), adj, d); };
    auto poly = [&](std::vector<QPointF> pts) { addPolygon(pts, p); };

    if (n == "line" || n == "straightConnector1") {
        p.moveTo(0, 0);
        p.lineTo(w, h);
    } else if (n == "bentConnector2") {
        p.moveTo(0, 0);
        p.lineTo(w, 0);
        p.lineTo(w, h);
    } else if (n == "bentConnector3" || n == "bentConnector4" || n == "bentConnector5") {
        const double x = w * A("adj1", 50000);
        p.moveTo(0, 0);
        p.lineTo(x, 0);
        p.lineTo(x, h);
        p.lineTo(w, h);
    } else if (n.startsWith("curvedConnector")) {
        // Two cubics meet at (x, h / 2). Their control points next to the joint share that x, so
        // the tangent is vertical on both sides and the curve has no kink.
        const double x = w * A("adj1", 50000);
        p.moveTo(0, 0);
        p.cubicTo(QPointF(x / 2, 0), QPointF(x, h / 4), QPointF(x, h / 2));
        p.cubicTo(QPointF(x, 3 * h / 4), QPointF((w + x) / 2, h), QPointF(w, h));
    } else if (n == "arc") {
        const double start = adjustAngle("adj1", adj, 270);
        // The defaults give 0 - 270 = -270, which becomes 90: a quarter from the top of the
        // ellipse clockwise to its right end.
        double sweep = adjustAngle("adj2", adj, 0) - start;
        if (sweep <= 0)
            sweep += 360;
        addEllipseArc(p, QRectF(0, 0, w, h), start, sweep, true);
    } else if (n == "leftBracket") {
        // Capped at half the height so the two end curves cannot overlap along the spine.
        const double r = std::min(ss * A("adj", 8333), h / 2);
        p.moveTo(w, h);
        p.quadTo(QPointF(0, h), QPointF(0, h - r));
        p.lineTo(0, r);
        p.quadTo(QPointF(0, 0), QPointF(w, 0));
    } else if (n == "rightBracket") {
        const double r = std::min(ss * A("adj", 8333), h / 2);
        p.moveTo(0, 0);
        p.quadTo(QPointF(w, 0), QPointF(w, r));
        p.lineTo(w, h - r);
        p.quadTo(QPointF(w, h), QPointF(0, h));
    } else if (n == "leftBrace" || n == "rightBrace") {
        // r is the height of each of the four bends and y the position of the tip. The h / 4 cap
        // makes two bends fit on each side of a centred tip: with h = 100 and y = 50, r is at most
        // 25.
        const double r = std::min(ss * A("adj1", 8333), h / 4), y = h * A("adj2", 50000);
        if (n == "leftBrace") {
            p.moveTo(w, h);
            p.quadTo(QPointF(w / 2, h), QPointF(w / 2, h - r));
            p.lineTo(w / 2, y + r);
            p.quadTo(QPointF(w / 2, y), QPointF(0, y));
            p.quadTo(QPointF(w / 2, y), QPointF(w / 2, y - r));
            p.lineTo(w / 2, r);
            p.quadTo(QPointF(w / 2, 0), QPointF(w, 0));
        } else {
            p.moveTo(0, 0);
            p.quadTo(QPointF(w / 2, 0), QPointF(w / 2, r));
            p.lineTo(w / 2, y - r);
            p.quadTo(QPointF(w / 2, y), QPointF(w, y));
            p.quadTo(QPointF(w / 2, y), QPointF(w / 2, y + r));
            p.lineTo(w / 2, h - r);
            p.quadTo(QPointF(w / 2, h), QPointF(0, h));
        }
    } else if (n == "ellipse" || n == "flowChartConnector" || n == "cloud" || n == "cloudCallout"
               || n == "smileyFace") {
        p.addEllipse(QRectF(0, 0, w, h));
    } else if (n == "pie") {
        const double start = adjustAngle("adj1", adj, 0);
        // Starting at the centre and passing move = false makes the arc's first lineTo the first
        // radius; closeSubpath adds the second. The defaults sweep 270 degrees from the right end
        // and leave out the top right quarter.
        p.moveTo(w / 2, h / 2);
        addEllipseArc(p, QRectF(0, 0, w, h), start, reducedSweep(start, adjustAngle("adj2", adj, 270)), false);
        p.closeSubpath();
    } else if (n == "chord") {
        const double start = adjustAngle("adj1", adj, 45);
        addEllipseArc(p, QRectF(0, 0, w, h), start, reducedSweep(start, adjustAngle("adj2", adj, 270)), true);
        p.closeSubpath();
    } else if (n == "blockArc") {
        const double start = adjustAngle("adj1", adj, 180);
        // Ring thickness, at most half the shorter side. The default angles 180 and 0 sweep 180
        // degrees over the top, giving the upper half of a ring.
        const double t = std::min(ss * A("adj3", 25000), ss / 2);
        addRingArc(p, w, h, 0, t, start, reducedSweep(start, adjustAngle("adj2", adj, 0)));
    } else if (n == "teardrop") {
        // The clamp works on the scaled value, so the default is 1. The arc covers 270 degrees and
        // ends at the top centre; the two curves then run to the tip and back to the right end. At
        // a = 1 the tip is the corner (w, 0), at a = 2 it lies outside the box at (1.5w, -h / 2).
        const double a = std::clamp(A("adj", 100000), 0.0, 2.0);
        addEllipseArc(p, QRectF(0, 0, w, h), 0, 270, true);
        p.quadTo(QPointF(w / 2 + a * w / 4, 0), QPointF(w / 2 + a * w / 2, h / 2 - a * h / 2));
        p.quadTo(QPointF(w, h / 2 - a * h / 4), QPointF(w, h / 2));
        p.closeSubpath();
    } else if (n == "moon") {
        // q is the crescent's thickness at mid height. Both ellipses are centred on x = w, so the
        // outer arc ends at (w, 0), exactly where the inner one starts; the negative sweep brings
        // it back to (w, h). With w = 50 and h = 100, q and v are both 25.
        const double q = std::min(ss * A("adj", 50000), w), v = std::max(w - q, 0.0);
        addEllipseArc(p, QRectF(0, 0, 2 * w, h), 90, 180, true);
        addEllipseArc(p, QRectF(q, 0, 2 * v, h), 270, -180, false);
        p.closeSubpath();
    } else if (n == "round2DiagRect") {
        // r1 rounds the top left and bottom right corners, r2 the other two. The ss / 2 cap keeps
        // two radii on one side from exceeding its length.
        const double r1 = std::min(ss * A("adj1", 16667), ss / 2), r2 = std::min(ss * A("adj2", 0), ss / 2);
        p.moveTo(r1, 0);
        p.lineTo(w - r2, 0);
        corner(p, {w, 0}, {w, r2}, r2);
        p.lineTo(w, h - r1);
        corner(p, {w, h}, {w - r1, h}, r1);
        p.lineTo(r2, h);
        corner(p, {0, h}, {0, h - r2}, r2);
        p.lineTo(0, r1);
        corner(p, {0, 0}, {r1, 0}, r1);
        p.closeSubpath();
    } else if (n == "snipRoundRect") {
        const double r = std::min(ss * A("adj1", 16667), ss / 2), s = std::min(ss * A("adj2", 16667), ss / 2);
        p.moveTo(r, 0);
        p.lineTo(w - s, 0);
        p.lineTo(w, s);
        p.lineTo(w, h);
        p.lineTo(0, h);
        p.lineTo(0, r);
        corner(p, {0, 0}, {r, 0}, r);
        p.closeSubpath();
    } else if (n == "foldedCorner") {
        const double d = std::min(ss * A("adj", 16667), ss);
        poly({{0, 0}, {w, 0}, {w, h - d}, {w - d, h}, {0, h}});
        // The crease is a separate open subpath, drawn after the closed outline so that it shows
        // as an extra stroke.
        p.moveTo(w - d, h);
        p.lineTo(w - d + d / 5, h - d + d / 5);
        p.lineTo(w, h - d);
    } else if (n == "donut" || n == "noSmoking") {
        const double t = ss * A("adj", 25000);
        p.addEllipse(QRectF(0, 0, w, h));
        // The inner ellipse becomes a hole only because presetGeometry selects the odd-even rule
        // for these two names. The max calls collapse the hole to nothing when the ring is thicker
        // than the box allows.
        p.addEllipse(QRectF(t, t, std::max(0.0, w - 2 * t), std::max(0.0, h - 2 * t)));
    } else if (n == "roundRect" || n == "flowChartAlternateProcess") {
        const double r = std::min(ss * A("adj", 16667), ss / 2);
        roundRect(p, QRectF(0, 0, w, h), r, r);
    } else if (n == "round1Rect") {
        const double r = std::min(ss * A("adj", 16667), ss / 2);
        p.moveTo(0, 0);
        p.lineTo(w - r, 0);
        corner(p, {w, 0}, {w, r}, r);
        p.lineTo(w, h);
        p.lineTo(0, h);
        p.closeSubpath();
    } else if (n == "round2SameRect") {
        const double r = std::min(ss * A("adj1", 16667), ss / 2);
        p.moveTo(r, 0);
        p.lineTo(w - r, 0);
        corner(p, {w, 0}, {w, r}, r);
        p.lineTo(w, h);
        p.lineTo(0, h);
        p.lineTo(0, r);
        corner(p, {0, 0}, {r, 0}, r);
        p.closeSubpath();
    } else if (n == "snip1Rect") {
        const double s = ss * A("adj", 16667);
        poly({{0, 0}, {w - s, 0}, {w, s}, {w, h}, {0, h}});
    } else if (n == "snip2SameRect") {
        const double s = ss * A("adj1", 16667);
        poly({{s, 0}, {w - s, 0}, {w, s}, {w, h}, {0, h}, {0, s}});
    } else if (n == "triangle" || n == "flowChartExtract") {
        poly({{w * A("adj", 50000), 0}, {w, h}, {0, h}});
    } else if (n == "flowChartMerge") {
        poly({{0, 0}, {w, 0}, {w / 2, h}});
    } else if (n == "rtTriangle") {
        poly({{0, 0}, {w, h}, {0, h}});
    } else if (n == "diamond" || n == "flowChartDecision") {
        poly({{w / 2, 0}, {w, h / 2}, {w / 2, h}, {0, h / 2}});
    } else if (n == "parallelogram" || n == "flowChartInputOutput") {
        const double s = n == "parallelogram" ? std::min(ss * A("adj", 25000), w) : w / 5;
        poly({{s, 0}, {w, 0}, {w - s, h}, {0, h}});
    } else if (n == "trapezoid" || n == "flowChartManualOperation") {
        const double s = n == "trapezoid" ? std::min(ss * A("adj", 25000), w / 2) : w / 5;
        poly({{s, 0}, {w - s, 0}, {w, h}, {0, h}});
    } else if (n == "pentagon" || n == "regularPentagon") {
        poly({{0.5 * w, 0}, {w, 0.38 * h}, {0.81 * w, h}, {0.19 * w, h}, {0, 0.38 * h}});
    } else if (n == "homePlate" || n == "chevron") {
        // The point is d long. The chevron is the same outline plus a notch vertex at (d, h / 2),
        // so its back edge runs parallel to its front.
        const double d = std::min(ss * A("adj", 50000), w);
        if (n == "homePlate")
            poly({{0, 0}, {w - d, 0}, {w, h / 2}, {w - d, h}, {0, h}});
        else
            poly({{0, 0}, {w - d, 0}, {w, h / 2}, {w - d, h}, {0, h}, {d, h / 2}});
    } else if (n == "hexagon" || n == "flowChartPreparation") {
        const double s = std::min(ss * A("adj", 25000), w / 2);
        poly({{s, 0}, {w - s, 0}, {w, h / 2}, {w - s, h}, {s, h}, {0, h / 2}});
    } else if (n == "octagon") {
        // In a 100 by 100 box the default cuts 29.289 from each corner. That leaves 41.42 of each
        // side, equal to the length of the diagonal cut, so all eight edges match.
        const double s = ss * A("adj", 29289);
        poly({{s, 0}, {w - s, 0}, {w, s}, {w, h - s}, {w - s, h}, {s, h}, {0, h - s}, {0, s}});
    } else if (n == "heptagon" || n == "decagon" || n == "dodecagon") {
        poly(regularPolygonPoints(n == "heptagon" ? 7 : n == "decagon" ? 10 : 12, QSizeF(w, h)));
    } else if (n == "plus") {
        const double t = ss * A("adj", 25000);
        poly({{t, 0}, {w - t, 0}, {w - t, t}, {w, t}, {w, h - t}, {w - t, h - t}, {w - t, h}, {t, h}, {t, h - t},
              {0, h - t}, {0, t}, {t, t}});
    } else if (n == "can" || n == "flowChartMagneticDisk") {
        // k is half the height of the lid ellipse. The control points lie k / 3 beyond the box so
        // that the curves just touch its edges: at the middle of the lower one, (h - k) / 4 + 3 *
        // (h + k / 3) / 4 = h.
        const double k = std::min(ss * A("adj", 25000) / 2, h / 2);
        p.moveTo(0, k);
        p.lineTo(0, h - k);
        p.cubicTo(QPointF(0, h + k / 3), QPointF(w, h + k / 3), QPointF(w, h - k));
        p.lineTo(w, k);
        p.cubicTo(QPointF(w, -k / 3), QPointF(0, -k / 3), QPointF(0, k));
        p.closeSubpath();
        p.addEllipse(QRectF(0, 0, w, 2 * k));
    } else if (n == "flowChartTerminator") {
        roundRect(p, QRectF(0, 0, w, h), std::min(h / 2, w / 2), h / 2);
    } else if (n == "flowChartDocument" || n == "wave" || n == "doubleWave") {
        p.moveTo(0, 0);
        p.lineTo(w, 0);
        p.lineTo(w, 0.9 * h);
        // The control points pull the bottom edge up on the right and down on the left. The curve
        // itself reaches only about 0.96h, so it stays inside the box.
        p.cubicTo(QPointF(0.6 * w, 0.7 * h), QPointF(0.4 * w, 1.1 * h), QPointF(0, 0.9 * h));
        p.closeSubpath();
    } else if (n == "flowChartPredefinedProcess") {
        p.addRect(QRectF(0, 0, w, h));
        // The two bars are open subpaths without area, so they add strokes but leave the fill
        // unchanged.
        p.moveTo(w / 8, 0);
        p.lineTo(w / 8, h);
        p.moveTo(7 * w / 8, 0);
        p.lineTo(7 * w / 8, h);
    } else if (n == "flowChartDelay") {
        p.moveTo(0, 0);
        p.lineTo(w / 2, 0);
        // The bulge peaks at 0.25 * w / 2 + 0.75 * 1.17w = 1.0025w, practically on the right edge.
        p.cubicTo(QPointF(1.17 * w, 0), QPointF(1.17 * w, h), QPointF(w / 2, h));
        p.lineTo(0, h);
        p.closeSubpath();
    } else if (n == "frame") {
        const double t = ss * A("adj1", 12500);
        p.addRect(QRectF(0, 0, w, h));
        // Needs the odd-even rule from presetGeometry to appear as an opening, like the donut.
        p.addRect(QRectF(t, t, std::max(0.0, w - 2 * t), std::max(0.0, h - 2 * t)));
    } else if (n == "halfFrame") {
        // t1 is the thickness of the top bar, t2 that of the left bar. Both ends are cut along the
        // diagonal from (w, 0) to (0, h): at 100 by 100 the cuts end at (66.67, 33.33) and (33.33,
        // 66.67). The max calls avoid dividing by a zero side.
        const double t1 = ss * A("adj1", 33333), t2 = ss * A("adj2", 33333);
        poly({{0, 0}, {w, 0}, {w - w * t1 / std::max(h, 1.0), t1}, {t2, t1}, {t2, h - h * t2 / std::max(w, 1.0)},
              {0, h}});
    } else if (n == "corner") {
        const double a1 = ss * A("adj1", 50000), a2 = ss * A("adj2", 50000);
        poly({{0, 0}, {a2, 0}, {a2, h - a1}, {w, h - a1}, {w, h}, {0, h}});
    } else {
        // Nothing has been added to the path at this point, which lets the caller hand the same
        // path to the next function.
        return false;
    }
    return true;
}

} // namespace

double adjustValue(const QString& name, const AdjustMap& adjust, double fallback)
{
    // The fallback is in the same raw units as stored values: 50000 becomes 0.5. A stored 0 counts
    // as a value and does not trigger the fallback.
    return adjust.value(name, fallback) / 100000.0;
}

double adjustAngle(const QString& name, const AdjustMap& adjust, double fallbackDegrees)
{
    // Looked up with constFind because the two cases differ in unit: a stored 5400000 is divided
    // to 90 degrees, while the fallback is already in degrees and must not be scaled.
    const auto it = adjust.constFind(name);
    return it == adjust.constEnd() ? fallbackDegrees : *it / 60000.0;
}

QPointF ellipsePoint(const QRectF& r, double angle)
{
    // Since y grows downward, angles run clockwise: 0 is right, 90 bottom, 270 top. The angle is
    // the ellipse's parameter, not the direction seen from the centre; in a 200 by 100 box, 45
    // gives about (170.7, 85.4), which lies only some 27 degrees below the horizontal.
    const double a = angle * degree;
    return {r.center().x() + r.width() / 2 * std::cos(a), r.center().y() + r.height() / 2 * std::sin(a)};
}

void addEllipseArc(QPainterPath& path, const QRectF& rect, double start, double sweep, bool move)
{
    // One straight segment per 6 degrees, with at least 4 and at most 60: a sweep of 270 uses 45,
    // one of 10 uses 4. Only the count ignores the sign; a negative sweep still runs
    // counterclockwise.
    const int n = std::max(4, int(std::min(std::abs(sweep), 360.0) / 6));
    for (int i = 0; i <= n; ++i) {
        const QPointF q = ellipsePoint(rect, start + sweep * i / n);
        // Without move the first sample is joined to the current point by a line. Pies use this
        // for a radius, moons and rings to link their two arcs.
        if (i == 0 && move)
            path.moveTo(q);
        else
            path.lineTo(q);
    }
}

void addRingArc(QPainterPath& path, double width, double height, double inset, double thickness, double start,
                double sweep)
{
    const QRectF outer = QRectF(0, 0, width, height).adjusted(inset, inset, -inset, -inset);
    // Limiting the thickness per axis stops the inner rectangle from turning inside out; at the
    // limit it shrinks to the centre. A 100 by 100 box with thickness 25 leaves a 50 by 50 inner
    // ellipse.
    const double ix = std::min(thickness, outer.width() / 2), iy = std::min(thickness, outer.height() / 2);
    const QRectF inner = outer.adjusted(ix, iy, -ix, -iy);
    addEllipseArc(path, outer, start, sweep, true);
    // The inner arc runs backward from the end angle, so the outline stays one loop. For a full
    // turn the opposite directions cancel under the winding rule and the middle stays empty.
    addEllipseArc(path, inner, start + sweep, -sweep, false);
    path.closeSubpath();
}

void addPolygon(const std::vector<QPointF>& points, QPainterPath& path)
{
    // front() on an empty vector is undefined, so an empty list leaves the path untouched.
    if (points.empty())
        return;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.closeSubpath();
}

std::vector<QPointF> regularPolygonPoints(int count, QSizeF size)
{
    std::vector<QPointF> out;
    // The first vertex is at the top (-90) and the rest follow clockwise, on the ellipse that
    // fills the box. A stretched box therefore stretches the polygon. A count of 0 gives an empty
    // list.
    for (int k = 0; k < count; ++k)
        out.push_back(ellipsePoint(QRectF(QPointF(0, 0), size), -90 + 360.0 * k / count));
    return out;
}

std::vector<QPointF> scaleFrom21600(const std::vector<QPointF>& points, QSizeF size)
{
    std::vector<QPointF> out;
    // Maps a 21600 by 21600 grid onto the box, each axis on its own: (10800, 21600) in a 200 by
    // 100 box becomes (100, 100).
    for (const QPointF& q : points)
        out.push_back({q.x() * size.width() / 21600, q.y() * size.height() / 21600});
    return out;
}

std::vector<QPointF> mirrorX(const std::vector<QPointF>& points, double width)
{
    std::vector<QPointF> out;
    // Keeps the order of the points, so the mirrored outline runs in the opposite direction. That
    // matters when it is combined with other subpaths under the winding rule.
    for (const QPointF& q : points)
        out.push_back({width - q.x(), q.y()});
    return out;
}

std::vector<QPointF> mirrorY(const std::vector<QPointF>& points, double height)
{
    std::vector<QPointF> out;
    for (const QPointF& q : points)
        out.push_back({q.x(), height - q.y()});
    return out;
}

const std::vector<QString>& presetGeometryNames()
{
    // Built once on the first call, then returned by reference. presetGeometry does not consult
    // this list, so a new shape needs an entry here in addition to its drawing branch.
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char* n :
             {"line", "straightConnector1", "bentConnector2", "bentConnector3", "bentConnector4", "bentConnector5",
              "curvedConnector2", "curvedConnector3", "curvedConnector4", "curvedConnector5", "arc", "leftBracket",
              "rightBracket", "leftBrace", "rightBrace", "ellipse", "flowChartConnector", "cloud", "cloudCallout",
              "smileyFace", "pie", "chord", "teardrop", "blockArc", "circularArrow", "curvedRightArrow",
              "curvedLeftArrow", "curvedUpArrow", "curvedDownArrow", "moon", "lightningBolt", "round2DiagRect",
              "snipRoundRect", "foldedCorner", "bentArrow", "uturnArrow", "rightArrowCallout", "leftArrowCallout",
              "upArrowCallout", "downArrowCallout", "donut", "noSmoking", "roundRect", "flowChartAlternateProcess",
              "round1Rect", "round2SameRect", "snip1Rect", "snip2SameRect", "triangle", "flowChartExtract",
              "flowChartMerge", "rtTriangle", "diamond", "flowChartDecision", "parallelogram",
              "flowChartInputOutput", "trapezoid", "flowChartManualOperation", "pentagon", "regularPentagon",
              "homePlate", "chevron", "hexagon", "flowChartPreparation", "octagon", "heptagon", "decagon",
              "dodecagon", "plus", "mathPlus", "mathMinus", "mathEqual", "mathMultiply", "rightArrow",
              "leftArrow", "upArrow", "downArrow", "notchedRightArrow", "stripedRightArrow", "leftRightArrow",
              "upDownArrow", "star4", "star5", "star6", "star7", "star8", "star10", "star12", "star16", "star24",
              "star32", "irregularSeal1", "irregularSeal2", "can", "flowChartMagneticDisk", "flowChartTerminator",
              "flowChartDocument", "wave", "doubleWave", "flowChartPredefinedProcess", "flowChartDelay", "frame",
              "wedgeRectCallout", "wedgeRoundRectCallout", "wedgeEllipseCallout", "borderCallout1", "callout1",
              "accentCallout1", "heart", "halfFrame", "corner"})
            out.push_back(QString::fromLatin1(n));
        return out;
    }();
    return names;
}

ShapeGeometry presetGeometry(const QString& name, const AdjustMap& adjust, double width, double height)
{
    QPainterPath path;
    // The && short-circuits: the second function runs only if addBasic returned false, and the
    // rectangle is added only if both did. A branch that draws but returns false would get further
    // shapes on top of it.
    if (!addBasic(path, name, adjust, width, height) && !addArrowOrSymbol(path, name, adjust, width, height))
        path.addRect(QRectF(0, 0, width, height));
    ShapeGeometry out;
    out.evenOdd = name == QLatin1String("donut") || name == QLatin1String("noSmoking") || name == QLatin1String("frame");
    // Must come before the copies below, because the fill rule is part of the path and is copied
    // with it.
    path.setFillRule(out.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    if (!strokeOnly(name))
        out.fill = path;
    out.stroke = path;
    return out;
}

} // namespace corbelia
