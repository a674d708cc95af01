#include "sketch/Ink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace corbelia::Ink {

const QList<Pen>& pens()
{
    static const QList<Pen> catalogue{
        {PenID::pencil, QStringLiteral("Pencil"), u'c', 1, 0.85, std::nullopt, false},
        {PenID::pen, QStringLiteral("Pen"), u'p', 6, 1, std::nullopt, false},
        {PenID::fineliner, QStringLiteral("Fineliner"), u'f', 2, 1, std::nullopt, false},
        {PenID::marker, QStringLiteral("Marker"), u'm', 18, 1, std::nullopt, false},
        {PenID::highlighter, QStringLiteral("Highlighter"), u'h', 28, 0.75, QStringLiteral("#fff01f"), true},
        {PenID::brush, QStringLiteral("Brush"), u'b', 14, 1, std::nullopt, false},
        {PenID::fountain, QStringLiteral("Fountain Pen"), u'g', 8, 1, std::nullopt, false},
    };
    return catalogue;
}

const Pen& pen(PenID id)
{
    return pens()[int(id)];
}

QString rawValue(PenID id)
{
    static const QStringList names{QStringLiteral("pencil"), QStringLiteral("pen"),   QStringLiteral("fineliner"),
                                   QStringLiteral("marker"), QStringLiteral("highlighter"), QStringLiteral("brush"),
                                   QStringLiteral("fountain")};
    return names[int(id)];
}

std::optional<PenID> penID(QStringView raw)
{
    for (const Pen& entry : pens())
        if (rawValue(entry.id) == raw) return entry.id;
    return std::nullopt;
}

double smoothstep(double t)
{
    return t * t * (3 - 2 * t);
}

Options options(PenID id, double size, const std::optional<Shape>& shape)
{
    Options o;
    o.size = size;
    switch (id) {
    case PenID::pencil:
        o.thinning = 0.5, o.streamline = 0.5, o.simulatePressure = true, o.variance = 0.85;
        break;
    case PenID::pen:
        o.thinning = 0.5, o.streamline = 0.5, o.easing = smoothstep, o.simulatePressure = true, o.variance = 0.3;
        break;
    case PenID::fineliner:
        o.streamline = 0.55;
        break;
    case PenID::marker:
        o.thinning = 0.12, o.streamline = 0.5, o.simulatePressure = true, o.variance = 0.5;
        break;
    case PenID::highlighter:
        o.streamline = 0.6, o.flatEnds = true;
        break;
    case PenID::brush:
        o.thinning = 0.42, o.streamline = 0.55, o.easing = smoothstep, o.simulatePressure = true;
        o.taperEnd = 1.15 * size, o.variance = 0.9, o.openAt = 0.5;
        break;
    case PenID::fountain:
        o.thinning = 0.1, o.streamline = 0.5, o.simulatePressure = true, o.variance = 0.45;
        o.nibAngle = 45, o.nibContrast = 0.85;
        break;
    }
    if (shape) {
        if (shape->simulatePressure) o.simulatePressure = *shape->simulatePressure;
        if (shape->taper) o.taperStart = o.taperEnd = *shape->taper;
        if (shape->nibAngle) o.nibAngle = *shape->nibAngle;
    }
    return o;
}

namespace {

// Coordinates are of a page, far from overflowing a square: the plain root
// is exact enough and several times quicker than hypot.
double length(QPointF v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

double pressureOf(const Point& point)
{
    return point.pressure < 0 ? 0.5 : point.pressure;
}

// The centripetal Catmull-Rom segment between B (knot t1) and C (t2), its
// knot spans' reciprocals worked out once, as a segment is evaluated a dozen
// times over.
struct CurveSegment {
    CurveSegment(QPointF a_, QPointF b_, QPointF c_, QPointF d_, double t1_, double t2_, double t3_)
        : a(a_), b(b_), c(c_), d(d_), t1(t1_), t2(t2_)
        , over10(1 / t1_), over21(1 / (t2_ - t1_)), over32(1 / (t3_ - t2_)), over20(1 / t2_), over31(1 / (t3_ - t1_))
    {
    }
    QPointF at(double t) const
    {
        const QPointF a1 = a + t * over10 * (b - a);
        const QPointF a2 = b + (t - t1) * over21 * (c - b);
        const QPointF a3 = c + (t - t2) * over32 * (d - c);
        const QPointF b1 = a1 + t * over20 * (a2 - a1);
        const QPointF b2 = a2 + (t - t1) * over31 * (a3 - a2);
        return b1 + (t - t1) * over21 * (b2 - b1);
    }
    QPointF a, b, c, d;
    double t1, t2;
    double over10, over21, over32, over20, over31;
};

} // namespace

double shoelace(const Polygon& polygon)
{
    double sum = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& p = polygon[i];
        const QPointF& q = polygon[(i + 1) % polygon.size()];
        sum += p.x() * q.y() - p.y() * q.x();
    }
    return sum;
}

namespace {

void append(Polygon polygon, QList<Polygon>& into)
{
    if (shoelace(polygon) < 0) std::reverse(polygon.begin(), polygon.end());
    into.append(std::move(polygon));
}

double snapped(double v, double grid)
{
    return std::floor(v * grid + 0.5) / grid;
}

} // namespace

Resampled resample(const QList<Point>& points, double streamline, double spacing)
{
    Resampled out;
    const qsizetype n = points.size();
    if (n == 0 || !(spacing > 0)) return out;
    const double t = 0.15 + 0.85 * (1 - streamline);
    // The smoothed points, each step's length and its square root (the
    // centripetal knot span), worked out once for the three segments that
    // use them.
    std::vector<QPointF> q(static_cast<size_t>(n));
    std::vector<double> lengths(static_cast<size_t>(n), 0), roots(static_cast<size_t>(n), 0);
    q[0] = QPointF(points[0].x, points[0].y);
    double total = 0;
    for (qsizetype i = 1; i < n; ++i) {
        q[i] = q[i - 1] + (QPointF(points[i].x, points[i].y) - q[i - 1]) * t;
        lengths[i] = length(q[i] - q[i - 1]);
        roots[i] = std::sqrt(lengths[i]);
        total += lengths[i];
    }
    // The curve runs a little longer than its chords.
    out.samples.reserve(qsizetype(total * 1.1 / spacing) + 8);
    out.samples.append(Sample{q[0], pressureOf(points[0]), 0, 0});
    out.stable = 1;
    double travelled = 0; // since the last sample
    for (qsizetype i = 1; i < n; ++i) {
        const QPointF b = q[i - 1], c = q[i];
        const double span = lengths[i];
        if (span > 0) {
            const QPointF a = q[std::max<qsizetype>(i - 2, 0)], d = q[std::min<qsizetype>(i + 1, n - 1)];
            const int m = std::max(int(std::ceil(span / 0.75)), 1);
            // The step before the first and after the last has no length.
            const double g1 = std::max(i >= 2 ? roots[i - 1] : 0.0, 0.0001);
            const double g2 = std::max(roots[i], 0.0001);
            const double g3 = std::max(i + 1 < n ? roots[i + 1] : 0.0, 0.0001);
            const CurveSegment curve(a, b, c, d, g1, g1 + g2, g1 + g2 + g3);
            const double pressure = pressureOf(points[i]);
            QPointF from = b;
            for (int k = 1; k <= m; ++k) {
                const QPointF to = k == m ? c : curve.at(g1 + double(k) / m * g2);
                const double chord = length(to - from);
                if (chord > 0) {
                    double at = spacing - travelled;
                    while (at <= chord) {
                        const double along = out.samples.constLast().along + spacing;
                        out.samples.append(Sample{from + (to - from) * (at / chord), pressure, span, along});
                        at += spacing;
                    }
                    travelled = chord - (at - spacing);
                }
                from = to;
            }
        }
        if (i == n - 2) out.stable = int(out.samples.size());
    }
    const Sample last = out.samples.constLast();
    const double gap = length(q[n - 1] - last.p);
    if (gap > 0.01) out.samples.append(Sample{q[n - 1], pressureOf(points[n - 1]), lengths[n - 1], last.along + gap});
    out.stable = std::min(out.stable, int(out.samples.size()));
    return out;
}

Random::Random(double x, double y)
{
    const double fx = std::floor(16 * x + 0.5);
    const double fy = std::floor(16 * y + 0.5);
    double h = fx * 374761393.0 + fy * 668265263.0;
    h = std::fmod(h, 18446744073709551616.0);
    // Far beyond any page the product no longer fits; such strokes share a seed.
    const qint64 whole = std::abs(h) < 9.2e18 ? qint64(h) : 0;
    const quint32 w = quint32(quint64(whole) & 0xFFFFFFFFu);
    m_state = (w ^ (w >> 13)) * 1274126177u;
}

double Random::next()
{
    m_state += 1831565813u;
    quint32 z = m_state;
    z = (z ^ (z >> 15)) * (z | 1u);
    z = z ^ (z + (z ^ (z >> 7)) * (z | 61u));
    return double(z ^ (z >> 14)) / 4294967296.0;
}

Profile profile(const QList<Point>& points, const Options& given)
{
    Profile out;
    const double r = given.size / 2;
    const double d = std::clamp(r / 3, 0.6, 3.0);
    Resampled resampled = resample(points, given.streamline, d);
    out.samples = std::move(resampled.samples);
    const qsizetype n = out.samples.size();
    if (n == 0) return out;
    if (n == 1) {
        out.widths = {r};
        return out;
    }
    const double total = out.samples.constLast().along;
    double scale = 1, taperStart = given.taperStart, taperEnd = given.taperEnd, thinning = given.thinning;
    double phase[3] = {0, 0, 0}, period[3] = {1, 1, 1}, amplitude = 0;
    if (given.variance > 0) {
        Random random(points[0].x, points[0].y);
        double u[10];
        for (double& draw : u) draw = random.next();
        scale = 1 + given.variance * (u[0] - 0.5) * 0.2;
        taperStart *= 0.55 + 0.9 * u[1];
        taperEnd *= 0.55 + 0.9 * u[2];
        thinning = std::min(thinning * (0.7 + 0.62 * u[3]), 1.0);
        for (int i = 0; i < 3; ++i) phase[i] = 2 * std::numbers::pi * u[4 + i];
        period[0] = 60 + 90 * u[7];
        period[1] = 26 + 28 * u[8];
        period[2] = 11 + 10 * u[9];
        amplitude = 0.115 * given.variance;
    }
    // The three waves of the wobble. Samples mostly lie one spacing apart,
    // so each wave is turned on by that step's fixed angle rather than
    // worked out afresh: the sines were a seventh of the outline's time. Every
    // 32 steps, and after any other gap, they are worked out again, which
    // keeps them within a few units in the last place.
    struct Wave {
        double period, phase, sine = 0, cosine = 1, stepSine = 0, stepCosine = 1;
    };
    Wave waves[3];
    for (int j = 0; j < 3; ++j) {
        waves[j].period = period[j], waves[j].phase = phase[j];
        waves[j].stepSine = std::sin(d / period[j]), waves[j].stepCosine = std::cos(d / period[j]);
    }
    double waveAt = 0;
    int turned = -1; // steps since the waves were worked out; none yet
    auto wobble = [&](double a) {
        if (amplitude == 0) return 1.0;
        if (turned >= 0 && turned < 32 && a == waveAt + d) {
            for (Wave& wave : waves) {
                const double sine = wave.sine * wave.stepCosine + wave.cosine * wave.stepSine;
                wave.cosine = wave.cosine * wave.stepCosine - wave.sine * wave.stepSine;
                wave.sine = sine;
            }
            ++turned;
        } else {
            for (Wave& wave : waves) {
                const double angle = a / wave.period + wave.phase;
                wave.sine = std::sin(angle), wave.cosine = std::cos(angle);
            }
            turned = 0;
        }
        waveAt = a;
        return 1 + amplitude * (0.5 * waves[0].sine + 0.32 * waves[1].sine + 0.18 * waves[2].sine);
    };
    const int k = int(std::floor(r / d + 0.5));
    const int reach = std::max(k, 2);
    const double alpha = 1 - std::exp(-d / 14);
    double p = given.openAt;
    QList<double> widths(n);
    for (qsizetype i = 0; i < n; ++i) {
        const Sample& sample = out.samples[i];
        if (given.simulatePressure) p += alpha * (1 - std::min(sample.speed / 26, 1.0) - p);
        else p = sample.pressure;
        double w = wobble(sample.along) * scale * r * ((1 - thinning) + thinning * given.easing(std::clamp(p, 0.0, 1.0)));
        if (given.nibContrast > 0) {
            const QPointF chord = out.samples[std::min<qsizetype>(i + reach, n - 1)].p -
                                  out.samples[std::max<qsizetype>(i - reach, 0)].p;
            if (length(chord) > 0) {
                const double theta = std::atan2(chord.y(), chord.x());
                w *= 1 - given.nibContrast * (1 - std::abs(std::sin(theta - given.nibAngle * std::numbers::pi / 180)));
            }
        }
        widths[i] = w;
    }
    const int h = std::max(k, 1);
    for (int pass = 0; pass < 2; ++pass) {
        QList<double> smoothed(n);
        // Through plain pointers: the list's own indexing checks for sharing
        // on every read, and this loop is most of the profile's time.
        const double* from = widths.constData();
        double* to = smoothed.data();
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype lo = std::max<qsizetype>(i - h, 0), hi = std::min<qsizetype>(i + h, n - 1);
            double sum = 0;
            for (qsizetype j = lo; j <= hi; ++j) sum += from[j];
            to[i] = sum / double(hi - lo + 1);
        }
        widths = std::move(smoothed);
    }
    const double ts = std::min(total / 2, taperStart), te = std::min(total / 2, taperEnd);
    if (ts > 0 || te > 0)
        for (qsizetype i = 0; i < n; ++i) {
            const double along = out.samples[i].along;
            const double a = ts > 0 ? std::min(along / ts, 1.0) : 1;
            const double b = te > 0 ? std::min((total - along) / te, 1.0) : 1;
            widths[i] *= 0.1 + 0.9 * std::pow(std::max(std::min(a, b), 0.0), 0.55);
        }
    for (double& w : widths) w = std::max(w, 0.4);
    out.widths = std::move(widths);
    if (taperStart > 0 && total < 2 * taperStart) out.stable = 0;
    else {
        const int nib = given.nibContrast > 0 ? reach : 0;
        out.stable = std::max(resampled.stable - (nib + 2 * h + int(std::ceil(taperEnd / d)) + 2), 0);
    }
    return out;
}

Polygon disc(QPointF centre, double radius)
{
    const double turn = std::acos(std::max(1 - 0.12 / radius, -1.0));
    const int n = std::clamp(int(std::ceil(std::numbers::pi / turn)), 10, 40);
    const double outer = radius / std::cos(std::numbers::pi / n);
    // The unit circle's corners for each count, worked out once: a stroke
    // has a disc at every sharp joint, each of up to 40 corners.
    static const std::array<QList<QPointF>, 41> corners = [] {
        std::array<QList<QPointF>, 41> all;
        for (int count = 10; count <= 40; ++count)
            for (int k = 0; k < count; ++k) {
                const double angle = 2 * std::numbers::pi * k / count;
                all[size_t(count)].append(QPointF(std::cos(angle), std::sin(angle)));
            }
        return all;
    }();
    Polygon out;
    out.reserve(n);
    for (const QPointF& corner : corners[size_t(n)]) out.append(centre + corner * outer);
    return out;
}

namespace {

// Walks the pieces of a stroke's outline in order: a quad along each step
// (from sample a to sample b, along u, half as wide as wa and wb; it reaches
// 0.35 past both) and a disc
// at each joint that turns or widens too sharply for the quads to meet, and
// at the ends. Both the outline's polygons and its contours are made here.
template <typename Quad, typename Disc>
void walk(const QList<Sample>& samples, const QList<double>& widths, const Options& options, int from, int to,
          bool capEnd, Quad&& quad, Disc&& disc)
{
    const int n = int(samples.size());
    if (n == 0 || widths.size() != samples.size()) return;
    const double r = options.size / 2;
    if (n == 1) {
        double f = 1;
        if (options.taperStart > 0) f = 0.2;
        else if (options.simulatePressure)
            f = (1 - options.thinning) + options.thinning * options.easing(std::clamp(options.openAt, 0.0, 1.0));
        disc(samples[0].p, std::max(r * f, 0.4));
        return;
    }
    from = std::max(from, 0);
    to = std::min(to, n - 1);
    // The direction of the step before; a step of no length counts as
    // pointing along x.
    auto directionOf = [&](int i) {
        const QPointF step = samples[i + 1].p - samples[i].p;
        const double span = length(step);
        return span > 0 ? step * (1 / span) : QPointF(1, 0);
    };
    QPointF before = from > 0 ? directionOf(from - 1) : QPointF(1, 0);
    for (int i = from; i < to; ++i) {
        const QPointF a = samples[i].p, b = samples[i + 1].p;
        const double span = length(b - a);
        if (span == 0) {
            before = QPointF(1, 0);
            continue;
        }
        const double wa = widths[i], wb = widths[i + 1];
        const QPointF u = (b - a) * (1 / span);
        const QPointF normal(-u.y(), u.x());
        quad(a, b, wa, wb, u, normal);
        bool joint = false;
        if (i == 0) joint = !options.flatEnds || std::abs(wb - wa) > 0.4;
        else if (std::abs(wb - wa) > 0.4)
            joint = true;
        else {
            // The turn lies between its sine and its tangent, so the arc
            // tangent is needed only when the widest side moves by close to
            // the limit; most steps turn far too little.
            const double sine = std::abs(before.x() * u.y() - before.y() * u.x());
            const double cosine = before.x() * u.x() + before.y() * u.y();
            const double w = std::max(wa, wb);
            if (w * sine > 0.12) joint = true;
            else if (cosine <= 0 || w * sine > 0.12 * cosine) joint = w * std::atan2(sine, cosine) > 0.12;
        }
        if (joint) disc(a, wa);
        before = u;
    }
    if (capEnd && !options.flatEnds) disc(samples[n - 1].p, widths[n - 1]);
}

// The points of a polyline that keep it within `tolerance` of itself
// (Douglas and Peucker's way), its ends always kept.
void keep(const std::vector<QPointF>& line, qsizetype from, qsizetype to, double tolerance, std::vector<char>& kept)
{
    if (to <= from + 1) return;
    const QPointF a = line[from], d = line[to] - a;
    const double span = length(d);
    double far = -1;
    qsizetype at = from;
    if (span > 0) {
        // A point whose cross product is below the farthest one's cannot be
        // farther, so only those at or above it are divided out.
        double farCross = -1;
        for (qsizetype i = from + 1; i < to; ++i) {
            const QPointF v = line[i] - a;
            const double cross = std::abs(v.x() * d.y() - v.y() * d.x());
            if (cross < farCross) continue;
            if (const double off = cross / span; off > far) far = off, at = i, farCross = cross;
        }
    } else
        for (qsizetype i = from + 1; i < to; ++i)
            if (const double off = length(line[i] - a); off > far) far = off, at = i;
    if (far <= tolerance) return;
    kept[size_t(at)] = 1;
    keep(line, from, at, tolerance, kept);
    keep(line, at, to, tolerance, kept);
}

std::vector<char> simplified(const std::vector<QPointF>& line, double tolerance)
{
    std::vector<char> kept(line.size(), line.size() <= 2);
    if (line.size() > 2) {
        kept.front() = kept.back() = 1;
        keep(line, 0, qsizetype(line.size()) - 1, tolerance, kept);
    }
    return kept;
}

void appendKept(const std::vector<QPointF>& line, const std::vector<char>& kept, Polygon& out, bool backwards)
{
    for (size_t k = 0; k < line.size(); ++k) {
        const size_t i = backwards ? line.size() - 1 - k : k;
        if (kept[i]) out.append(line[i]);
    }
}

} // namespace

QList<Polygon> polygons(const QList<Sample>& samples, const QList<double>& widths, const Options& options, int from,
                        int to, bool capEnd)
{
    QList<Polygon> out;
    walk(
        samples, widths, options, from, to, capEnd,
        [&](QPointF a, QPointF b, double wa, double wb, QPointF u, QPointF normal) {
            const QPointF a2 = a - 0.35 * u, b2 = b + 0.35 * u;
            append({a2 + wa * normal, b2 + wb * normal, b2 - wb * normal, a2 - wa * normal}, out);
        },
        [&](QPointF centre, double radius) { append(disc(centre, radius), out); });
    return out;
}

QList<Polygon> contours(const QList<Point>& points, const Options& options, double tolerance)
{
    QList<Polygon> out;
    if (!(options.size > 0) || points.isEmpty()) return out;
    const Profile shaped = profile(points, options);
    // The run of quads since the last disc: its two sides, and where the
    // last quad ends. Plain vectors, since a side gains a point a sample.
    std::vector<QPointF> left, right;
    left.reserve(size_t(shaped.samples.size()) + 1);
    right.reserve(size_t(shaped.samples.size()) + 1);
    QPointF end, side;
    double endWidth = 0;
    auto close = [&] {
        if (left.empty()) return;
        left.push_back(end + endWidth * side);
        right.push_back(end - endWidth * side);
        const std::vector<char> leftKept = simplified(left, tolerance), rightKept = simplified(right, tolerance);
        // Sized for the points kept, as the outlines are held until the
        // whole file is written.
        Polygon contour;
        contour.reserve(qsizetype(std::count(leftKept.cbegin(), leftKept.cend(), 1) +
                                  std::count(rightKept.cbegin(), rightKept.cend(), 1)));
        appendKept(left, leftKept, contour, false);
        appendKept(right, rightKept, contour, true);
        append(std::move(contour), out);
        left.clear();
        right.clear();
    };
    walk(
        shaped.samples, shaped.widths, options, 0, int(shaped.samples.size()) - 1, true,
        [&](QPointF a, QPointF b, double wa, double wb, QPointF u, QPointF normal) {
            if (left.empty()) {
                const QPointF a2 = a - 0.35 * u;
                left.push_back(a2 + wa * normal);
                right.push_back(a2 - wa * normal);
            } else {
                // Joints without a disc turn so little that the sides cannot
                // fold: each meets on the mean of the two steps' normals.
                QPointF mean = side + normal;
                mean *= 1 / std::max(length(mean), 1e-9);
                left.push_back(a + wa * mean);
                right.push_back(a - wa * mean);
            }
            end = b + 0.35 * u;
            endWidth = wb;
            side = normal;
        },
        [&](QPointF centre, double radius) {
            close();
            append(disc(centre, radius), out);
        });
    close();
    return out;
}

QList<Polygon> outline(const QList<Point>& points, const Options& options)
{
    if (!(options.size > 0) || points.isEmpty()) return {};
    const Profile shaped = profile(points, options);
    return polygons(shaped.samples, shaped.widths, options, 0, int(shaped.samples.size()) - 1, true);
}

std::optional<QPainterPath> path(const QList<Polygon>& polygons)
{
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    bool any = false;
    for (const Polygon& polygon : polygons) {
        if (polygon.size() < 3) continue;
        any = true;
        out.moveTo(snapped(polygon[0].x(), 10), snapped(polygon[0].y(), 10));
        for (qsizetype i = 1; i < polygon.size(); ++i) out.lineTo(snapped(polygon[i].x(), 10), snapped(polygon[i].y(), 10));
        out.closeSubpath();
    }
    if (!any) return std::nullopt;
    return out;
}

QPainterPath united(const QPainterPath& path)
{
    // Every polygon of a stroke turns the same way, so under the non-zero
    // rule the path fills exactly their union; working the union out as an
    // outline (QPainterPath::simplified) costs far more than every fill of
    // it, and gives the same pixels.
    QPainterPath out = path;
    out.setFillRule(Qt::WindingFill);
    return out;
}

QPainterPath centerline(const QList<Point>& points)
{
    QPainterPath out;
    if (points.isEmpty()) return out;
    auto at = [&](qsizetype i) { return QPointF(snapped(points[i].x, 100), snapped(points[i].y, 100)); };
    out.moveTo(at(0));
    const qsizetype n = points.size();
    if (n == 1) {
        out.lineTo(at(0) + QPointF(0.01, 0.01));
        return out;
    }
    for (qsizetype i = 1; i + 1 < n; ++i) out.quadTo(at(i), (at(i) + at(i + 1)) / 2);
    out.lineTo(at(n - 1));
    return out;
}

QList<Layer> layers(const QList<bool>& erase)
{
    QList<Layer> out;
    QList<int> run;
    for (int i = 0; i < erase.size(); ++i) {
        if (!erase[i]) {
            run.append(i);
            continue;
        }
        if (run.isEmpty()) continue;
        Layer layer{std::exchange(run, {}), {}};
        for (int j = i; j < erase.size(); ++j)
            if (erase[j]) layer.erasers.append(j);
        out.append(std::move(layer));
    }
    if (!run.isEmpty()) out.append(Layer{run, {}});
    return out;
}

Live::Live(PenID pen, const std::optional<Shape>& shape, double size)
    : m_options(options(pen, size, shape))
{
}

Live::Update Live::update(const QList<Point>& points)
{
    if (!(m_options.size > 0) || points.isEmpty()) return {m_pieces, std::nullopt};
    const Profile shaped = profile(points, m_options);
    const int last = int(shaped.samples.size()) - 1;
    if (shaped.stable - m_done >= 96) {
        const int frozenTo = std::min(shaped.stable, last);
        if (const std::optional<QPainterPath> piece =
                path(polygons(shaped.samples, shaped.widths, m_options, m_done, frozenTo, false)))
            m_pieces.append(united(*piece));
        m_done = shaped.stable;
    }
    return {m_pieces, path(polygons(shaped.samples, shaped.widths, m_options, std::min(m_done, last), last, true))};
}

} // namespace corbelia::Ink
