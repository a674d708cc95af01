#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace corbelia::Ink {

// The seven pens, in the order the pen tray shows them. Stored and passed
// around as their raw names ("pencil", "pen", ...).
enum class PenID { pencil, pen, fineliner, marker, highlighter, brush, fountain };

// The parameters of one stroke's outline. Distances are in the stroke's own
// units.
struct Options {
    double size = 0;       // nominal diameter
    double thinning = 0;   // how far no pressure narrows the stroke (0 to 1)
    double streamline = 0; // how strongly points are pulled toward the last smoothed one
    std::function<double(double)> easing = [](double t) { return t; };
    bool simulatePressure = false; // pressure from the hand's speed, not the device
    double taperStart = 0;
    double taperEnd = 0;
    double variance = 0; // strength of the per-stroke variation
    double nibAngle = 0; // degrees
    double nibContrast = 0;
    double openAt = 1; // simulated pressure before the first sample
    bool flatEnds = false;
};

// Per-stroke overrides of a pen's options, stored with the stroke.
struct Shape {
    std::optional<bool> simulatePressure;
    std::optional<double> taper;
    std::optional<double> nibAngle;
    bool operator==(const Shape&) const = default;
};

// One pen of the catalogue: what a stroke of it gets while the user has not
// tuned it, and the letter that picks it while sketching.
struct Pen {
    PenID id;
    QString name;
    QChar key;
    double defaultSize;
    double defaultOpacity;
    std::optional<QString> defaultColor; // only pens that come with a colour
    bool multiply;                       // blended by multiplying
};

// One input point; a negative pressure means the device gave none.
struct Point {
    double x = 0;
    double y = 0;
    double pressure = -1;
};

using Polygon = QList<QPointF>;

// The catalogue, one entry per pen, in `PenID` order.
const QList<Pen>& pens();
const Pen& pen(PenID id);
QString rawValue(PenID id);
// The pen of a raw name; none for a name that is no pen's.
std::optional<PenID> penID(QStringView raw);

double smoothstep(double t);
Options options(PenID pen, double size, const std::optional<Shape>& shape = std::nullopt);

// The overlapping convex polygons (quads along the stroke, discs at joints
// and ends) whose union is the stroke; every one turns the same way.
QList<Polygon> outline(const QList<Point>& points, const Options& options);
// The stroke's outline in far fewer points, for writing into files: each run
// of its quads between joint discs is the one polygon round it, its sides
// kept within `tolerance` of the quads' edges; the discs are the outline's.
QList<Polygon> contours(const QList<Point>& points, const Options& options, double tolerance);
// The polygons as closed subpaths, coordinates snapped to 0.1; none without
// a polygon of three points.
std::optional<QPainterPath> path(const QList<Polygon>& polygons);
// The polygons' united area: the path filled under the non-zero rule.
QPainterPath united(const QPainterPath& path);
// The open centre line along the points, for eraser strokes.
QPainterPath centerline(const QList<Point>& points);

// Strokes grouped with the erasers that act on them: the indices of a run of
// drawing strokes and of every eraser from the one that ends the run to the
// last. An eraser clears only marks made before it.
struct Layer {
    QList<int> strokes;
    QList<int> erasers;
    bool operator==(const Layer&) const = default;
};
QList<Layer> layers(const QList<bool>& erase);

// The outline of the stroke being drawn, built as it grows: stretches that no
// later point can change are frozen into united pieces once 96 samples of
// them gather, so each new point outlines only the tail. One per stroke, used
// from the thread that handles its pointer events.
class Live {
public:
    Live(PenID pen, const std::optional<Shape>& shape, double size);
    struct Update {
        QList<QPainterPath> pieces;
        std::optional<QPainterPath> tail;
    };
    // Takes every point of the stroke so far.
    Update update(const QList<Point>& points);
    const QList<QPainterPath>& pieces() const { return m_pieces; }
    int done() const { return m_done; }

private:
    Options m_options;
    QList<QPainterPath> m_pieces;
    int m_done = 0;
};

// The building blocks the outline is made of; public for the tests.
struct Sample {
    QPointF p;
    double pressure = 0.5;
    double speed = 0;
    double along = 0;
};
struct Resampled {
    QList<Sample> samples;
    int stable = 0;
};
Resampled resample(const QList<Point>& points, double streamline, double spacing);
struct Profile {
    QList<Sample> samples;
    QList<double> widths; // half-widths
    int stable = 0;
};
Profile profile(const QList<Point>& points, const Options& options);
QList<Polygon> polygons(const QList<Sample>& samples, const QList<double>& widths, const Options& options, int from,
                        int to, bool capEnd);
Polygon disc(QPointF centre, double radius);
// The shoelace sum: not negative for every polygon that leaves `Ink`.
double shoelace(const Polygon& polygon);

// Mulberry32: the variation of a stroke depends only on where it starts.
class Random {
public:
    Random(double x, double y);
    double next();

private:
    quint32 m_state;
};

} // namespace corbelia::Ink
