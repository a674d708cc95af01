/*
 * Builds the outlines of named preset arrows, callouts, stars and symbols in a box that starts at
 * 0,0, with y pointing down. The entry point offers the name to one family after another; a family
 * that does not know it returns false and leaves the path untouched, so at most one shape is
 * added. Adjustments are multiplied by a side of the box, often the shorter one, and many results
 * are capped so that the parts of a shape still fit together. The callouts also read the path
 * back, so it should be empty on entry.
 */
#include "office/slides/PresetGeometry.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

bool addBlockArrow(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    // Heads are sized from the shorter side, so stretching the box lengthens the shaft rather than
    // the head.
    const double ss = std::min(w, h);
    auto A = [&](const char* name, double d) { return adjustValue(QString::fromLatin1(name), adj, d); };
    const double a1 = A("adj1", 50000), a2 = A("adj2", 50000);
    // The edges of the shaft, centred in the box: with h at 100 and a1 at 0.5 they are 25 and 75.
    // The x pair serves the vertical arrows.
    const double y1 = (h - h * a1) / 2, y2 = (h + h * a1) / 2;
    const double x1 = (w - w * a1) / 2, x2 = (w + w * a1) / 2;
    // These three names share one outline with a straight tail end.
    if (n == "rightArrow" || n == "notchedRightArrow" || n == "stripedRightArrow") {
        // The head may take up the whole width but no more, or the shaft would run backwards.
        const double d = std::min(ss * a2, w);
        addPolygon({{0, y1}, {w - d, y1}, {w - d, 0}, {w, h / 2}, {w - d, h}, {w - d, y2}, {0, y2}}, p);
    } else if (n == "leftArrow") {
        const double d = std::min(ss * a2, w);
        addPolygon({{w, y1}, {d, y1}, {d, 0}, {0, h / 2}, {d, h}, {d, y2}, {w, y2}}, p);
    } else if (n == "downArrow") {
        const double d = std::min(ss * a2, h);
        addPolygon({{x1, 0}, {x1, h - d}, {0, h - d}, {w / 2, h}, {w, h - d}, {x2, h - d}, {x2, 0}}, p);
    } else if (n == "upArrow") {
        const double d = std::min(ss * a2, h);
        addPolygon({{x1, h}, {x1, d}, {0, d}, {w / 2, 0}, {w, d}, {x2, d}, {x2, h}}, p);
    } else if (n == "leftRightArrow") {
        // Each of the two heads gets at most half the width, so they can meet but never overlap.
        const double d = std::min(ss * a2, w / 2);
        addPolygon({{0, h / 2}, {d, 0}, {d, y1}, {w - d, y1}, {w - d, 0}, {w, h / 2}, {w - d, h}, {w - d, y2},
                    {d, y2}, {d, h}},
                   p);
    } else if (n == "upDownArrow") {
        const double d = std::min(ss * a2, h / 2);
        addPolygon({{w / 2, 0}, {0, d}, {x1, d}, {x1, h - d}, {0, h - d}, {w / 2, h}, {w, h - d}, {x2, h - d},
                    {x2, d}, {w, d}},
                   p);
    } else {
        return false;
    }
    return true;
}

bool addArrowCallout(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    const double ss = std::min(w, h);
    auto A = [&](const char* name, double d) { return adjustValue(QString::fromLatin1(name), adj, d); };
    const double a1 = A("adj1", 25000), a2 = A("adj2", 25000), a3 = A("adj3", 25000), a4 = A("adj4", 64977);
    if (n == "rightArrowCallout" || n == "leftArrowCallout") {
        // t is the thickness of the shaft and e half the width of the head. The head is never
        // narrower than the shaft.
        const double t = std::min(ss * a1, h), e = std::max(t / 2, std::min(ss * a2, h / 2));
        // d is the length of the head and b the depth of the text box, which stops where the head
        // begins. With w 200, h 100, a3 0.25 and a4 0.65, d is 25 and b is 130, leaving a shaft 45
        // long.
        const double d = std::min(ss * a3, w), b = std::min(w * a4, w - d);
        std::vector<QPointF> pts{{0, 0},          {b, 0},          {b, h / 2 - t / 2}, {w - d, h / 2 - t / 2},
                                 {w - d, h / 2 - e}, {w, h / 2},   {w - d, h / 2 + e}, {w - d, h / 2 + t / 2},
                                 {b, h / 2 + t / 2}, {b, h},       {0, h}};
        // The points describe the right-hand version; the left one is its mirror image.
        addPolygon(n == "rightArrowCallout" ? pts : mirrorX(pts, w), p);
    } else if (n == "downArrowCallout" || n == "upArrowCallout") {
        // The same construction with the axes swapped.
        const double t = std::min(ss * a1, w), e = std::max(t / 2, std::min(ss * a2, w / 2));
        const double d = std::min(ss * a3, h), b = std::min(h * a4, h - d);
        std::vector<QPointF> pts{{0, 0},          {0, b},          {w / 2 - t / 2, b}, {w / 2 - t / 2, h - d},
                                 {w / 2 - e, h - d}, {w / 2, h},   {w / 2 + e, h - d}, {w / 2 + t / 2, h - d},
                                 {w / 2 + t / 2, b}, {w, b},       {w, 0}};
        addPolygon(n == "downArrowCallout" ? pts : mirrorY(pts, h), p);
    } else {
        return false;
    }
    return true;
}

bool addBentArrow(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    const double ss = std::min(w, h);
    auto A = [&](const char* name, double d) { return adjustValue(QString::fromLatin1(name), adj, d); };
    if (n == "bentArrow") {
        const double t = std::min(ss * A("adj1", 25000), ss / 2);
        // Half the width of the head, which is also the height of its tip, as the head reaches
        // from 0 to 2 * e.
        const double e = std::max(t / 2, std::min(ss * A("adj2", 25000), ss / 2));
        // The top edge of the shaft, placed so that the shaft is centred on the tip.
        const double y0 = e - t / 2;
        const double d = std::min(ss * A("adj3", 25000), w);
        // The outer bend has to fit both below the shaft's top edge and to the left of the head.
        const double r = std::min(h - y0, std::min(w - d, ss * A("adj4", 43750)));
        // The inner radius is smaller by the thickness, which keeps the band even round the bend.
        // With t 25 and r 43.75 it is 18.75; once r is no larger than t it is 0 and the inner
        // corner is square.
        const double ri = std::max(0.0, r - t);
        p.moveTo(0, h);
        p.lineTo(0, y0 + r);
        p.quadTo(QPointF(0, y0), QPointF(r, y0));
        p.lineTo(w - d, y0);
        p.lineTo(w - d, 0);
        p.lineTo(w, e);
        p.lineTo(w - d, 2 * e);
        p.lineTo(w - d, e + t / 2);
        // The inner edge is traced back from the head to the base, so the outline closes as one
        // ring.
        p.lineTo(t + ri, e + t / 2);
        p.quadTo(QPointF(t, e + t / 2), QPointF(t, e + t / 2 + ri));
        p.lineTo(t, h);
        p.closeSubpath();
    } else if (n == "uturnArrow") {
        const double t = std::min(ss * A("adj1", 25000), ss / 2);
        const double e = std::max(t / 2, std::min(ss * A("adj2", 25000), w / 4));
        // The right edge of the descending shaft, whose centre line lies at w - e, right above the
        // tip.
        const double xr = t / 2 + w - e;
        const double d = std::min(ss * A("adj3", 25000), h);
        // The height of the tip, kept low enough for the head to start no higher than the
        // underside of the top bar.
        const double yb = std::max(t + d, h * A("adj5", 75000));
        // At most half of xr, so the two outer bends along the top cannot overlap. In a 100 by 100
        // box with t, e and d at 25, xr is 87.5 and the limit is 43.75.
        const double r = std::min(yb - d, std::min(xr / 2, ss * A("adj4", 43750)));
        const double ri = std::max(0.0, r - t);
        // The left edge of the descending shaft, t to the left of xr.
        const double xi = w - e - t / 2;
        p.moveTo(0, h);
        p.lineTo(0, r);
        p.quadTo(QPointF(0, 0), QPointF(r, 0));
        p.lineTo(xr - r, 0);
        p.quadTo(QPointF(xr, 0), QPointF(xr, r));
        p.lineTo(xr, yb - d);
        p.lineTo(w, yb - d);
        p.lineTo(w - e, yb);
        p.lineTo(w - 2 * e, yb - d);
        p.lineTo(xi, yb - d);
        p.lineTo(xi, t + ri);
        p.quadTo(QPointF(xi, t), QPointF(xi - ri, t));
        p.lineTo(t + ri, t);
        p.quadTo(QPointF(t, t), QPointF(t, t + ri));
        p.lineTo(t, h);
        p.closeSubpath();
    } else {
        return false;
    }
    return true;
}

bool addCurvedArrow(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    const double ss = std::min(w, h);
    auto A = [&](const char* name, double d) { return adjustValue(QString::fromLatin1(name), adj, d); };
    if (n == "circularArrow") {
        const double t = std::min(ss * A("adj1", 12500), ss / 2);
        const double e = std::max(t / 2, std::min(ss * A("adj5", 12500), ss / 2));
        const double start = adjustAngle("adj4", adj, 180);
        // The angle from start to end, brought into the range above 0 and up to 360. From 300 to
        // 20 the remainder is -280, which becomes 80; equal angles give a full turn.
        double sweep = std::fmod(adjustAngle("adj3", adj, 340.96135) - start, 360.0);
        if (sweep <= 0)
            sweep += 360;
        // The head takes at most half the sweep, so some of the band is always left.
        const double head = std::min(adjustAngle("adj2", adj, 19.03865), sweep / 2);
        addCircularArrow(p, w, h, t, e, start, sweep, head);
        return true;
    }
    // Angles in degrees. The sign of the sweep sets the direction, and the head must have the same
    // sign, because it is subtracted from the sweep to get the band: 90 and 25 leave 65, -90 and
    // -25 leave -65.
    struct Turn {
        const char* name;
        double start, sweep, head;
    };
    static const Turn turns[] = {{"curvedRightArrow", 180, 90, 25},
                                 {"curvedLeftArrow", 0, -90, -25},
                                 {"curvedUpArrow", 90, -90, -25},
                                 {"curvedDownArrow", 270, 90, 25}};
    for (const Turn& turn : turns) {
        if (n != QLatin1String(turn.name))
            continue;
        const double t = ss * A("adj1", 25000) / 2;
        // Keeps the head at least as wide as the band.
        const double e = std::max(t / 2, ss * A("adj2", 50000) / 2);
        addCircularArrow(p, w, h, t, e, turn.start, turn.sweep, turn.head);
        return true;
    }
    return false;
}

bool addCallout(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    const double ss = std::min(w, h);
    if (n == "borderCallout1" || n == "callout1" || n == "accentCallout1") {
        p.addRect(QRectF(0, 0, w, h));
        return true;
    }
    if (n == "wedgeRectCallout")
        p.addRect(QRectF(0, 0, w, h));
    else if (n == "wedgeRoundRectCallout")
        p.addRoundedRect(QRectF(0, 0, w, h), std::min(ss / 6, w / 2), std::min(ss / 6, h / 2), Qt::AbsoluteSize);
    else if (n == "wedgeEllipseCallout")
        p.addEllipse(QRectF(0, 0, w, h));
    else
        return false;
    // The adjustments are offsets from the centre, as fractions of the box. In a 300 by 100 box,
    // -0.20833 and 0.625 put the tip at about 87.5, 112.5, just below the bottom edge.
    const QPointF tip(w / 2 + w * adjustValue("adj1", adj, -20833), h / 2 + h * adjustValue("adj2", adj, 62500));
    // A tip inside the box needs no tail, so the body alone is the shape.
    if (tip.x() >= 0 && tip.x() <= w && tip.y() >= 0 && tip.y() <= h)
        return true;
    // Distances are compared as fractions of each side, so a wide box does not favour the left and
    // right. The lower limit of 1 avoids a division by zero.
    const double dx = std::abs(tip.x() - w / 2) / std::max(w, 1.0);
    const double dy = std::abs(tip.y() - h / 2) / std::max(h, 1.0);
    const bool horizontal = dy >= dx;
    // The tail's base runs through the centre and spans a third of the box, so it is hidden inside
    // the body and only the part beyond the edge shows.
    QPointF from = horizontal ? QPointF(w / 2 - w / 6, h / 2) : QPointF(w / 2, h / 2 - h / 6);
    QPointF to = horizontal ? QPointF(w / 2 + w / 6, h / 2) : QPointF(w / 2, h / 2 + h / 6);
    // The tail runs the same way round as the body, so that under the
    // nonzero rule the part of it inside the body stays filled instead of
    // cancelling out into a hole.
    auto turning = [](const QPolygonF& poly) {
        // Twice the signed area by the shoelace formula; its sign tells which way round the
        // polygon runs.
        double area = 0;
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
            area += a.x() * b.y() - b.x() * a.y();
        }
        return area;
    };
    // The body is the first subpath only if the path was empty when the function was called.
    const QPolygonF body = p.toSubpathPolygons().value(0);
    // A negative product means opposite directions, and swapping the two base points reverses the
    // tail.
    if (turning(body) * turning(QPolygonF({from, tip, to})) < 0)
        std::swap(from, to);
    p.moveTo(from);
    p.lineTo(tip);
    p.lineTo(to);
    p.closeSubpath();
    return true;
}

bool addStar(QPainterPath& p, const QString& n, double w, double h)
{
    static const QStringList stars{"star4",  "star5",  "star6",  "star7",  "star8",          "star10",
                                   "star12", "star16", "star24", "star32", "irregularSeal1", "irregularSeal2"};
    if (!stars.contains(n))
        return false;
    bool ok = false;
    // Reads the number after the first four letters, so star12 gives 12. The irregular seals have
    // no number there and fall back to 8 points.
    int count = n.mid(4).toInt(&ok, 10);
    if (!ok)
        count = 8;
    const double ratio = n == "star5" ? 0.38 : n == "star4" ? 0.25 : 0.6;
    // Outer and inner corners alternate, so a star with 5 points has 10 corners, 36 degrees apart.
    for (int k = 0; k < 2 * count; ++k) {
        // Starts at -90 degrees, which is the top because y points down.
        const double a = (-90 + 180.0 * k / count) * M_PI / 180;
        const double f = k % 2 == 0 ? 1 : ratio;
        // Width and height scale the radius separately, so the star stretches with the box.
        const QPointF q(w / 2 + f * w / 2 * std::cos(a), h / 2 + f * h / 2 * std::sin(a));
        if (k == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    p.closeSubpath();
    return true;
}

bool addSymbol(QPainterPath& p, const QString& n, const AdjustMap& adj, double w, double h)
{
    const double ss = std::min(w, h);
    if (n == "mathPlus") {
        // Taken from the shorter side, so both bars are equally thick even in a stretched box.
        const double t = ss * adjustValue("adj1", adj, 23520);
        addPolygon({{w / 2 - t / 2, 0.13 * h}, {w / 2 + t / 2, 0.13 * h}, {w / 2 + t / 2, h / 2 - t / 2},
                    {0.87 * w, h / 2 - t / 2}, {0.87 * w, h / 2 + t / 2}, {w / 2 + t / 2, h / 2 + t / 2},
                    {w / 2 + t / 2, 0.87 * h}, {w / 2 - t / 2, 0.87 * h}, {w / 2 - t / 2, h / 2 + t / 2},
                    {0.13 * w, h / 2 + t / 2}, {0.13 * w, h / 2 - t / 2}, {w / 2 - t / 2, h / 2 - t / 2}},
                   p);
    } else if (n == "mathMinus") {
        const double a = adjustValue("adj1", adj, 23520);
        p.addRect(QRectF(0.13 * w, h / 2 - h * a / 2, 0.74 * w, h * a));
    } else if (n == "mathEqual") {
        const double a1 = adjustValue("adj1", adj, 23520), a2 = adjustValue("adj2", adj, 11760);
        // a1 is the thickness of a bar and a2 the gap between the two, both as fractions of the
        // height. With h at 100, a1 0.2352 and a2 0.1176, the upper bar runs from 20.6 to 44.12
        // and the lower one starts at 55.88.
        p.addRect(QRectF(0.13 * w, h / 2 - h * a2 / 2 - h * a1, 0.74 * w, h * a1));
        p.addRect(QRectF(0.13 * w, h / 2 + h * a2 / 2, 0.74 * w, h * a1));
    } else if (n == "mathMultiply") {
        // Half the length of an arm, measured from the centre; being a share of the diagonal, it
        // grows with both sides.
        const double len = 0.36 * std::sqrt(w * w + h * h), t = ss * adjustValue("adj1", adj, 23520);
        for (double q : {45.0, -45.0}) {
            const double c = std::cos(q * M_PI / 180), s = std::sin(q * M_PI / 180);
            std::vector<QPointF> arm;
            // Turns the corners of a level bar about the centre of the box. The two bars become
            // separate subpaths that cross in the middle.
            for (const QPointF& k : {QPointF(-len, -t / 2), QPointF(len, -t / 2), QPointF(len, t / 2),
                                     QPointF(-len, t / 2)})
                arm.push_back({w / 2 + k.x() * c - k.y() * s, h / 2 + k.x() * s + k.y() * c});
            addPolygon(arm, p);
        }
    } else if (n == "lightningBolt") {
        addPolygon(scaleFrom21600({{8472, 0},
                                   {12534, 3923},
                                   {10993, 4548},
                                   {16588, 9150},
                                   {14965, 9873},
                                   {21600, 21600},
                                   {10223, 12007},
                                   {12007, 11282},
                                   {5568, 6862},
                                   {7276, 6114},
                                   {0, 3320}},
                                  QSizeF(w, h)),
                   p);
    } else if (n == "heart") {
        // Two mirrored curves run from the notch at a quarter of the height down to the bottom tip
        // and back. Their control points lie outside the box to pull the lobes wide, while the
        // curves themselves stay within it.
        p.moveTo(w / 2, h / 4);
        p.cubicTo(QPointF(1.25 * w, -0.25 * h), QPointF(1.05 * w, 0.6 * h), QPointF(w / 2, h));
        p.cubicTo(QPointF(-0.05 * w, 0.6 * h), QPointF(-0.25 * w, -0.25 * h), QPointF(w / 2, h / 4));
        p.closeSubpath();
    } else {
        return false;
    }
    return true;
}

} // namespace

void addCircularArrow(QPainterPath& path, double w, double h, double t, double e, double start, double sweep,
                      double head)
{
    const QRectF frame(0, 0, w, h);
    const double ex = std::min(e, w / 2), ey = std::min(e, h / 2);
    // The centre line of the band, set in by half the head's width so that the outer corner of the
    // head just touches the box.
    const QRectF r = frame.adjusted(ex, ey, -ex, -ey);
    const QRectF outer = r.adjusted(-t / 2, -t / 2, t / 2, t / 2);
    // The inset stops at the centre, so in a narrow box the inner edge collapses instead of
    // turning inside out.
    const double ix = std::min(t / 2, r.width() / 2), iy = std::min(t / 2, r.height() / 2);
    const QRectF inner = r.adjusted(ix, iy, -ix, -iy);
    // The band stops where the head begins.
    const double band = sweep - head;
    // One segment for every 6 degrees, at least 4: a band of 65 degrees gets 10. The limit of 360
    // keeps the count at 60 or below.
    const int n = std::max(4, int(std::min(std::abs(band), 360.0) / 6));
    for (int i = 0; i <= n; ++i) {
        const QPointF q = ellipsePoint(outer, start + band * i / n);
        if (i == 0)
            path.moveTo(q);
        else
            path.lineTo(q);
    }
    const double bx = std::min(e, r.width() / 2), by = std::min(e, r.height() / 2);
    // The head goes from its outer corner on the box to the tip on the centre line at the full
    // sweep, and then to its inner corner.
    path.lineTo(ellipsePoint(frame, start + band));
    path.lineTo(ellipsePoint(r, start + sweep));
    path.lineTo(ellipsePoint(r.adjusted(bx, by, -bx, -by), start + band));
    // Runs back along the inner edge, so that outer edge, head and inner edge form one closed
    // outline.
    for (int i = 0; i <= n; ++i)
        path.lineTo(ellipsePoint(inner, start + band - band * i / n));
    path.closeSubpath();
}

bool addArrowOrSymbol(QPainterPath& path, const QString& name, const AdjustMap& adjust, double w, double h)
{
    return addBlockArrow(path, name, adjust, w, h) || addArrowCallout(path, name, adjust, w, h)
        || addBentArrow(path, name, adjust, w, h) || addCurvedArrow(path, name, adjust, w, h)
        || addCallout(path, name, adjust, w, h) || addStar(path, name, w, h) || addSymbol(path, name, adjust, w, h);
}

} // namespace corbelia
