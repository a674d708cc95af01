/*
 * Tests how slide shapes become painter paths, comparing fill and stroke with points, element
 * counts and sizes written out as numbers. Preset shapes are asked for by name through
 * presetGeometry; XML snippets go through spPr into shapeGeometry, which chooses between a custom
 * path, a preset and a plain rectangle. Both return a ShapeGeometry whose fill and stroke may be
 * unset, so the tests check or rely on their presence before dereferencing them. The small helpers
 * at the top read vertices, closure and line segments back out of a path. The last test draws the
 * presets onto one image in the build directory. The tests share no mutable state and can run in
 * any order.
 */
#include "office/slides/PresetGeometry.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace corbelia;

namespace {

// Decides which checks a preset gets: closed means a fill and closed subpaths, open means no fill
// and at least one subpath left open. Mixed shapes have a fill but join closed and open parts, as
// a folded corner or inner bars do, so their closure is not tested.
enum class Ends { closed, open, mixed };

// One row of the preset table: expected points are a sample, not the whole outline, and further
// points in the path do not fail the test.
struct PresetCase {
    const char* name;
    Ends ends;
    // Three decimals are enough here, since hasVertex accepts a difference below 0.01 on each
    // axis.
    std::vector<QPointF> vertices; // on a 200 x 100 frame
};

// Looks for a point the path passes through, in any subpath and at any position, so neither the
// direction nor the starting point of an outline is pinned.
bool hasVertex(const QPainterPath& path, QPointF q)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Qt stores a cubic as one CurveToElement and two CurveToDataElements. A data element
        // followed by another is the second control point and is skipped; the last one is the
        // curve's end point and is compared.
        if (e.type == QPainterPath::CurveToDataElement && i + 1 < path.elementCount()
            && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement)
            continue; // a control point
        if (std::abs(e.x - q.x()) < 0.01 && std::abs(e.y - q.y()) < 0.01)
            return true;
    }
    return false;
}

// Every subpath ends where it started.
bool allClosed(const QPainterPath& path)
{
    // Holds the start of the current subpath; it is replaced at each moveTo.
    QPointF start;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            // A new moveTo ends the subpath before it, so the element just before must lie on that
            // subpath's start. The first moveTo has nothing before it, hence the test for i > 0.
            if (i > 0 && QPointF(path.elementAt(i - 1)) != start)
                return false;
            start = e;
        }
    }
    // No moveTo follows the last subpath, so it is checked here. An empty path counts as closed,
    // and the comparison of QPointF tolerates rounding.
    return path.elementCount() == 0 || QPointF(path.elementAt(path.elementCount() - 1)) == start;
}

// Wraps a fragment in a shape properties element that declares the p and a prefixes, without which
// the fragment's prefixed names would be unbound. The caller must keep the returned pointer while
// it uses the raw node.
std::shared_ptr<DeckNode> spPr(const QString& inner)
{
    return parseDeckNode(("<p:spPr xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                          + inner + "</p:spPr>")
                             .toUtf8());
}

// Arcs in these shapes are made of straight segments, one for 6 degrees, so this count shows how
// far an arc sweeps: 15 for a quarter turn, 60 for a full one.
int lineCount(const QPainterPath& path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isLineTo() ? 1 : 0;
    return n;
}

} // namespace

// Holds the table to the list of preset names, then checks each shape with its default adjust
// values. A new preset needs a row here, at the same position as in the list.
TEST(ShapeGeometryTest, EveryPresetFollowsItsConstruction)
{
    // Adjust values are in 100000ths, here of the shorter side: on the 200 x 100 frame 16667 gives
    // 16.667, not 33.334 as the width would.
    const double k = 100.0 * 16667 / 100000; // the default corner of 16667
    // The sides differ so that a measure taken from the wrong one moves a point. The hexagon's
    // slant is a quarter of the shorter side, x = 25, while that of flowChartInputOutput is a
    // fifth of the width, x = 40.
    const std::vector<PresetCase> cases = {
        {"line", Ends::open, {{0, 0}, {200, 100}}},
        {"straightConnector1", Ends::open, {{0, 0}, {200, 100}}},
        {"bentConnector2", Ends::open, {{0, 0}, {200, 0}, {200, 100}}},
        {"bentConnector3", Ends::open, {{100, 0}, {100, 100}, {200, 100}}},
        {"bentConnector4", Ends::open, {{100, 0}, {100, 100}, {200, 100}}},
        {"bentConnector5", Ends::open, {{100, 0}, {100, 100}, {200, 100}}},
        {"curvedConnector2", Ends::open, {{0, 0}, {100, 50}, {200, 100}}},
        {"curvedConnector3", Ends::open, {{0, 0}, {100, 50}, {200, 100}}},
        {"curvedConnector4", Ends::open, {{0, 0}, {100, 50}, {200, 100}}},
        {"curvedConnector5", Ends::open, {{0, 0}, {100, 50}, {200, 100}}},
        {"arc", Ends::open, {{100, 0}, {200, 50}}},
        {"leftBracket", Ends::open, {{200, 100}, {0, 100 - 8.333}, {0, 8.333}, {200, 0}}},
        {"rightBracket", Ends::open, {{0, 0}, {200, 8.333}, {200, 100 - 8.333}, {0, 100}}},
        {"leftBrace", Ends::open, {{200, 100}, {100, 91.667}, {100, 58.333}, {0, 50}, {100, 41.667}, {100, 8.333}, {200, 0}}},
        {"rightBrace", Ends::open, {{0, 0}, {100, 8.333}, {100, 41.667}, {200, 50}, {100, 58.333}, {100, 91.667}, {0, 100}}},
        {"ellipse", Ends::closed, {{200, 50}, {100, 0}, {0, 50}, {100, 100}}},
        {"flowChartConnector", Ends::closed, {{200, 50}, {100, 0}, {0, 50}, {100, 100}}},
        {"cloud", Ends::closed, {{200, 50}, {100, 0}, {0, 50}, {100, 100}}},
        {"cloudCallout", Ends::closed, {{200, 50}, {100, 0}, {0, 50}, {100, 100}}},
        {"smileyFace", Ends::closed, {{200, 50}, {100, 0}, {0, 50}, {100, 100}}},
        {"pie", Ends::closed, {{100, 50}, {200, 50}, {100, 100}, {0, 50}, {100, 0}}},
        {"chord", Ends::closed, {{170.711, 85.355}, {100, 0}}},
        {"teardrop", Ends::closed, {{200, 50}, {0, 50}, {100, 0}, {200, 0}}},
        {"blockArc", Ends::closed, {{0, 50}, {100, 0}, {200, 50}, {175, 50}, {100, 25}, {25, 50}}},
        {"circularArrow", Ends::closed, {{6.25, 50}, {182.715, 37.767}}},
        {"curvedRightArrow", Ends::closed, {{18.75, 50}, {100, 25}}},
        {"curvedLeftArrow", Ends::closed, {{181.25, 50}, {100, 25}}},
        {"curvedUpArrow", Ends::closed, {{100, 81.25}, {175, 50}}},
        {"curvedDownArrow", Ends::closed, {{100, 18.75}, {175, 50}}},
        {"moon", Ends::closed, {{200, 100}, {0, 50}, {200, 0}, {50, 50}}},
        {"lightningBolt", Ends::closed, {{78.444, 0}, {200, 100}, {0, 15.370}}},
        {"round2DiagRect", Ends::closed, {{k, 0}, {200, 0}, {200, 100 - k}, {0, 100}}},
        {"snipRoundRect", Ends::closed, {{k, 0}, {200 - k, 0}, {200, k}, {200, 100}, {0, 100}, {0, k}}},
        {"foldedCorner", Ends::mixed, {{200, 100 - k}, {200 - k, 100}, {200 - k + k / 5, 100 - k + k / 5}}},
        {"bentArrow", Ends::closed, {{0, 100}, {0, 56.25}, {43.75, 12.5}, {175, 12.5}, {175, 0}, {200, 25}, {175, 50}, {175, 37.5}, {43.75, 37.5}, {25, 56.25}, {25, 100}}},
        {"uturnArrow", Ends::closed, {{0, 43.75}, {43.75, 0}, {143.75, 0}, {187.5, 43.75}, {187.5, 50}, {200, 50}, {175, 75}, {150, 50}, {162.5, 50}, {162.5, 43.75}, {143.75, 25}, {43.75, 25}, {25, 43.75}}},
        {"rightArrowCallout", Ends::closed, {{129.954, 0}, {129.954, 37.5}, {175, 25}, {200, 50}, {175, 75}}},
        {"leftArrowCallout", Ends::closed, {{70.046, 0}, {25, 25}, {0, 50}}},
        {"upArrowCallout", Ends::closed, {{0, 100 - 64.977}, {100, 0}, {75, 25}}},
        {"downArrowCallout", Ends::closed, {{0, 64.977}, {87.5, 64.977}, {87.5, 75}, {75, 75}, {100, 100}, {125, 75}, {200, 0}}},
        {"donut", Ends::closed, {{200, 50}, {175, 50}, {100, 25}}},
        {"noSmoking", Ends::closed, {{200, 50}, {175, 50}, {100, 25}}},
        {"roundRect", Ends::closed, {{200, k}, {200 - k, 0}, {k, 100}}},
        {"flowChartAlternateProcess", Ends::closed, {{200, k}, {200 - k, 0}}},
        {"round1Rect", Ends::closed, {{0, 0}, {200 - k, 0}, {200, k}, {200, 100}, {0, 100}}},
        {"round2SameRect", Ends::closed, {{k, 0}, {200 - k, 0}, {200, k}, {200, 100}, {0, 100}, {0, k}}},
        {"snip1Rect", Ends::closed, {{0, 0}, {200 - k, 0}, {200, k}, {200, 100}, {0, 100}}},
        {"snip2SameRect", Ends::closed, {{k, 0}, {200 - k, 0}, {200, k}, {200, 100}, {0, 100}, {0, k}}},
        {"triangle", Ends::closed, {{100, 0}, {200, 100}, {0, 100}}},
        {"flowChartExtract", Ends::closed, {{100, 0}, {200, 100}, {0, 100}}},
        {"flowChartMerge", Ends::closed, {{0, 0}, {200, 0}, {100, 100}}},
        {"rtTriangle", Ends::closed, {{0, 0}, {200, 100}, {0, 100}}},
        {"diamond", Ends::closed, {{100, 0}, {200, 50}, {100, 100}, {0, 50}}},
        {"flowChartDecision", Ends::closed, {{100, 0}, {200, 50}, {100, 100}, {0, 50}}},
        {"parallelogram", Ends::closed, {{25, 0}, {200, 0}, {175, 100}, {0, 100}}},
        {"flowChartInputOutput", Ends::closed, {{40, 0}, {200, 0}, {160, 100}, {0, 100}}},
        {"trapezoid", Ends::closed, {{25, 0}, {175, 0}, {200, 100}, {0, 100}}},
        {"flowChartManualOperation", Ends::closed, {{40, 0}, {160, 0}, {200, 100}, {0, 100}}},
        {"pentagon", Ends::closed, {{100, 0}, {200, 38}, {162, 100}, {38, 100}, {0, 38}}},
        {"regularPentagon", Ends::closed, {{100, 0}, {200, 38}, {162, 100}, {38, 100}, {0, 38}}},
        {"homePlate", Ends::closed, {{0, 0}, {150, 0}, {200, 50}, {150, 100}, {0, 100}}},
        {"chevron", Ends::closed, {{150, 0}, {200, 50}, {150, 100}, {50, 50}}},
        {"hexagon", Ends::closed, {{25, 0}, {175, 0}, {200, 50}, {175, 100}, {25, 100}, {0, 50}}},
        {"flowChartPreparation", Ends::closed, {{25, 0}, {175, 0}, {200, 50}, {0, 50}}},
        {"octagon", Ends::closed, {{29.289, 0}, {170.711, 0}, {200, 29.289}, {200, 70.711}, {0, 29.289}}},
        {"heptagon", Ends::closed, {{100, 0}, {178.183, 18.826}}},
        {"decagon", Ends::closed, {{100, 0}, {100, 100}}},
        {"dodecagon", Ends::closed, {{100, 0}, {200, 50}}},
        {"plus", Ends::closed, {{25, 0}, {175, 0}, {175, 25}, {200, 25}, {200, 75}, {175, 75}, {175, 100}, {25, 100}, {25, 75}, {0, 75}, {0, 25}, {25, 25}}},
        {"mathPlus", Ends::closed, {{88.24, 13}, {111.76, 13}, {174, 38.24}, {111.76, 87}}},
        {"mathMinus", Ends::closed, {{26, 38.24}, {174, 61.76}}},
        {"mathEqual", Ends::closed, {{26, 20.6}, {174, 44.12}, {26, 55.88}, {174, 79.4}}},
        {"mathMultiply", Ends::closed, {{51.396, -15.236}}},
        {"rightArrow", Ends::closed, {{0, 25}, {150, 25}, {150, 0}, {200, 50}, {150, 100}, {150, 75}, {0, 75}}},
        {"leftArrow", Ends::closed, {{200, 25}, {50, 25}, {50, 0}, {0, 50}, {50, 100}, {50, 75}, {200, 75}}},
        {"upArrow", Ends::closed, {{50, 100}, {50, 50}, {0, 50}, {100, 0}, {200, 50}, {150, 50}, {150, 100}}},
        {"downArrow", Ends::closed, {{50, 0}, {50, 50}, {0, 50}, {100, 100}, {200, 50}, {150, 50}, {150, 0}}},
        {"notchedRightArrow", Ends::closed, {{0, 25}, {150, 25}, {150, 0}, {200, 50}, {150, 100}, {150, 75}, {0, 75}}},
        {"stripedRightArrow", Ends::closed, {{0, 25}, {150, 25}, {150, 0}, {200, 50}, {150, 100}, {150, 75}, {0, 75}}},
        {"leftRightArrow", Ends::closed, {{0, 50}, {50, 0}, {50, 25}, {150, 25}, {150, 0}, {200, 50}, {150, 100}, {150, 75}, {50, 75}, {50, 100}}},
        {"upDownArrow", Ends::closed, {{100, 0}, {0, 50}, {50, 50}, {200, 50}, {150, 50}, {100, 100}}},
        {"star4", Ends::closed, {{100, 0}, {117.678, 41.161}}},
        {"star5", Ends::closed, {{100, 0}, {122.336, 34.629}}},
        {"star6", Ends::closed, {{100, 0}, {130, 24.019}}},
        {"star7", Ends::closed, {{100, 0}, {100, 80}}},
        {"star8", Ends::closed, {{100, 0}, {122.961, 22.284}}},
        {"star10", Ends::closed, {{100, 0}, {100, 100}}},
        {"star12", Ends::closed, {{100, 0}, {100, 100}}},
        {"star16", Ends::closed, {{100, 0}, {100, 100}}},
        {"star24", Ends::closed, {{100, 0}, {100, 100}}},
        {"star32", Ends::closed, {{100, 0}, {100, 100}}},
        {"irregularSeal1", Ends::closed, {{100, 0}, {122.961, 22.284}}},
        {"irregularSeal2", Ends::closed, {{100, 0}, {122.961, 22.284}}},
        {"can", Ends::closed, {{0, 12.5}, {0, 87.5}, {200, 87.5}, {200, 12.5}, {100, 0}, {100, 25}}},
        {"flowChartMagneticDisk", Ends::closed, {{0, 12.5}, {0, 87.5}, {200, 87.5}, {100, 25}}},
        {"flowChartTerminator", Ends::closed, {{150, 0}, {200, 50}, {50, 100}, {0, 50}}},
        {"flowChartDocument", Ends::closed, {{0, 0}, {200, 0}, {200, 90}, {0, 90}}},
        {"wave", Ends::closed, {{0, 0}, {200, 0}, {200, 90}, {0, 90}}},
        {"doubleWave", Ends::closed, {{0, 0}, {200, 0}, {200, 90}, {0, 90}}},
        {"flowChartPredefinedProcess", Ends::mixed, {{0, 0}, {200, 100}, {25, 0}, {25, 100}, {175, 0}, {175, 100}}},
        {"flowChartDelay", Ends::closed, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
        {"frame", Ends::closed, {{0, 0}, {200, 100}, {12.5, 12.5}, {187.5, 87.5}}},
        {"wedgeRectCallout", Ends::closed, {{0, 0}, {200, 100}, {66.667, 50}, {58.334, 112.5}, {133.333, 50}}},
        {"wedgeRoundRectCallout", Ends::closed, {{66.667, 50}, {58.334, 112.5}, {133.333, 50}}},
        {"wedgeEllipseCallout", Ends::closed, {{200, 50}, {66.667, 50}, {58.334, 112.5}, {133.333, 50}}},
        {"borderCallout1", Ends::closed, {{0, 0}, {200, 0}, {200, 100}, {0, 100}}},
        {"callout1", Ends::closed, {{0, 0}, {200, 0}, {200, 100}, {0, 100}}},
        {"accentCallout1", Ends::closed, {{0, 0}, {200, 0}, {200, 100}, {0, 100}}},
        {"heart", Ends::closed, {{100, 25}, {100, 100}}},
        {"halfFrame", Ends::closed, {{0, 0}, {200, 0}, {133.333, 33.333}, {33.333, 33.333}, {33.333, 83.333}, {0, 100}}},
        {"corner", Ends::closed, {{0, 0}, {50, 0}, {50, 50}, {200, 50}, {200, 100}, {0, 100}}},
    };
    // Stops the test on a different count, since the loop reads the names by the table's index.
    ASSERT_EQ(cases.size(), presetGeometryNames().size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const PresetCase& c = cases[i];
        EXPECT_EQ(presetGeometryNames()[i], c.name);
        // The empty map leaves every adjust value at its default.
        const ShapeGeometry g = presetGeometry(c.name, {}, 200, 100);
        // The checks below dereference the stroke, so a missing one has to end the test here.
        ASSERT_TRUE(g.stroke) << c.name;
        EXPECT_EQ(g.fill.has_value(), c.ends != Ends::open) << c.name;
        // These three have an inner outline that must stay a hole; every other preset is expected
        // to leave the flag off.
        EXPECT_EQ(g.evenOdd, QString(c.name) == "donut" || QString(c.name) == "noSmoking" || QString(c.name) == "frame")
            << c.name;
        if (c.ends == Ends::closed) {
            EXPECT_TRUE(allClosed(*g.stroke)) << c.name;
        } else if (c.ends == Ends::open) {
            EXPECT_FALSE(allClosed(*g.stroke)) << c.name;
        }
        // Each listed point is reported by itself, so one wrong corner does not hide the others.
        for (const QPointF& v : c.vertices)
            EXPECT_TRUE(hasVertex(*g.stroke, v)) << c.name << " lacks (" << v.x() << ", " << v.y() << ")";
        // Nothing but the wave's curves, the delay's bulge and the pointed
        // callouts and bars reach outside the frame by more than a little.
        const QRectF box = g.stroke->boundingRect();
        // Only the width is measured, with 60 to spare over the frame. A callout tip below the
        // frame, at y = 112.5, plays no part in it.
        EXPECT_LT(box.width(), 260) << c.name;
    }
}

// Names are matched whole and by case: neither "Rect" nor the bare "star" finds a preset. "rect"
// is absent from the table above too and gives the same frame.
TEST(ShapeGeometryTest, UnknownNamesDrawTheFrame)
{
    for (const char* name : {"rect", "", "Rect", "flowChartSort", "star"}) {
        const ShapeGeometry g = presetGeometry(name, {}, 200, 100);
        ASSERT_TRUE(g.fill && g.stroke) << name;
        EXPECT_EQ(g.fill->boundingRect(), QRectF(0, 0, 200, 100)) << name;
        // One moveTo and four lineTo, the last returning to the start.
        EXPECT_EQ(g.fill->elementCount(), 5) << name;
        EXPECT_FALSE(g.evenOdd);
    }
}

// Each check sets adjust values that land on a known point, inside a limit or beyond it, so a
// changed limit moves the point and fails.
TEST(ShapeGeometryTest, AdjustValuesAndTheirLimits)
{
    // Returns the path by value, so it outlives the temporary geometry. It dereferences the stroke
    // unchecked and suits only shapes that have one.
    auto g = [](const char* name, AdjustMap adj, double w = 200, double h = 100) {
        return *presetGeometry(name, adj, w, h).stroke;
    };
    // An adj1 of 20000 is a fifth of the width of 200, which puts the upright part at x = 40.
    EXPECT_TRUE(hasVertex(g("bentConnector4", {{"adj1", 20000}, {"adj2", 80000}}), {40, 100}));
    // 80000 would be a radius of 80 on the shorter side of 100; the limit makes it 50, so the
    // corner ends halfway down the right side. The snipped corner below keeps its 80 and starts at
    // 200 - 80 = 120.
    EXPECT_TRUE(hasVertex(g("roundRect", {{"adj", 80000}}), {200, 50})); // radius limited to ss/2
    EXPECT_TRUE(hasVertex(g("snip1Rect", {{"adj", 80000}}), {120, 0}));   // not limited
    // From the centre to the arc's first point, the segments, and back.
    EXPECT_EQ(lineCount(g("pie", {{"adj1", 0}, {"adj2", 0}})), 1 + 60 + 1);
    // Angles are in 60000ths of a degree: 5400000 is 90 degrees, and going on clockwise to 0
    // sweeps 270, which is 45 segments of 6 degrees. Equal angles, as in the line before, mean a
    // full turn and not an empty one.
    EXPECT_EQ(lineCount(g("pie", {{"adj1", 5400000}, {"adj2", 0}})), 1 + 45 + 1);
    EXPECT_EQ(lineCount(g("arc", {})), 15);
    // The default chord runs from 45 to 270 degrees. Its 225 degrees hold 37.5 steps of 6, and the
    // arc has 37 segments.
    EXPECT_EQ(lineCount(g("chord", {})), 37 + 1); // the arc and the closing chord
    // The tip is the centre plus the factor times the half sides: with 2 that is 100 + 2 * 100 and
    // 50 - 2 * 50.
    EXPECT_TRUE(hasVertex(g("teardrop", {{"adj", 300000}}), {300, -50}));  // limited to 2
    EXPECT_TRUE(hasVertex(g("teardrop", {{"adj", -50000}}), {100, 50}));   // limited to 0: in to the centre
    // On a frame 50 wide and 100 high the shorter side is the width, so 100000 carries the inner
    // curve all the way to x = 50.
    EXPECT_TRUE(hasVertex(g("moon", {{"adj", 100000}}, 50, 100), {50, 50})); // q = w
    // A ring of 60 is thicker than the radius of 50, so the hole must shrink to nothing instead of
    // turning inside out and leaving the centre empty.
    const ShapeGeometry donut = presetGeometry("donut", {{"adj", 60000}}, 100, 100);
    EXPECT_EQ(donut.fill->fillRule(), Qt::OddEvenFill);
    EXPECT_TRUE(donut.fill->contains(QPointF(50, 50))); // the inner ellipse has no size
    // A frame lower than 1: the thickness is a third of 0.5, and x comes to 200 - 33.33 = 166.67,
    // the result of dividing by 1. Dividing by the height of 0.5 would give 133.33.
    EXPECT_TRUE(hasVertex(g("halfFrame", {}, 200, 0.5), {200 - 200 * 0.16667, 0.16667}));
    EXPECT_TRUE(hasVertex(g("heptagon", {}, 100, 100), {50, 0}));
    // 200000 makes the head twice the shorter side, 200, which is the full width, so its upper
    // corner reaches x = 0.
    EXPECT_TRUE(hasVertex(g("rightArrow", {{"adj2", 200000}}), {0, 0})); // the head spans the frame
    // The tip lies at (300, 50), to the right of the frame, so the tail's base stands upright
    // through the centre, a sixth of the height to either side. A tip below, as in the table's
    // default, has its base lying across the centre instead.
    EXPECT_TRUE(hasVertex(g("wedgeRectCallout", {{"adj1", 100000}, {"adj2", 0}}), {100, 50 - 100.0 / 6}));
    // The tip falls at (100, 60), within the frame, and what remains is the rectangle's five
    // elements.
    EXPECT_EQ(g("wedgeRectCallout", {{"adj1", 0}, {"adj2", 10000}}).elementCount(), 5); // tip inside: no tail
    EXPECT_TRUE(hasVertex(g("uturnArrow", {{"adj5", 0}}), {175, 50}));               // tip at t + d
    EXPECT_EQ(lineCount(g("circularArrow", {})), 23 + 3 + 24 + 1);
    EXPECT_TRUE(hasVertex(g("mathMinus", {}), {26, 50 - 11.76}));
}

// Fixes the order of choice when a shape holds both kinds of geometry, and what is drawn when it
// holds neither or there is no node.
TEST(ShapeGeometryTest, TheEntryPicksCustomThenPresetThenRectangle)
{
    // The parsed node stays in a local variable because shapeGeometry takes a raw pointer that
    // must be valid during the call.
    auto geometry = [](const QString& inner, double w = 100, double h = 50) {
        const auto node = spPr(inner);
        return shapeGeometry(node.get(), w, h);
    };
    EXPECT_EQ(shapeGeometry(nullptr, 10, 20).fill->boundingRect(), QRectF(0, 0, 10, 20));
    // A negative or NaN size counts as 0, so it cannot spread into the path's coordinates.
    EXPECT_EQ(shapeGeometry(nullptr, -5, NAN).fill->boundingRect(), QRectF(0, 0, 0, 0));
    // A preset element without a name, and below it properties without any geometry, both give the
    // rectangle.
    EXPECT_EQ(geometry("<a:prstGeom/>").fill->elementCount(), 5);
    EXPECT_EQ(geometry("<a:ln/>").fill->elementCount(), 5);
    EXPECT_FALSE(geometry("<a:prstGeom prst=\"line\"/>").fill);

    // The path space of 21600 x 21600 is stretched onto the frame of 100 x 50, so its far corner
    // lands on (100, 50).
    const QString custom = "<a:custGeom><a:pathLst><a:path w=\"21600\" h=\"21600\"><a:lnTo><a:pt x=\"21600\" y=\"21600\"/></a:lnTo>"
                           "<a:lnTo><a:pt x=\"wd2\" y=\"0\"/></a:lnTo></a:path></a:pathLst></a:custGeom>";
    const ShapeGeometry both = geometry(custom + "<a:prstGeom prst=\"ellipse\"/>");
    ASSERT_TRUE(both.fill);
    // The table above expects no even-odd flag from an ellipse, so the flag shows that the custom
    // path was taken although a preset follows it.
    EXPECT_TRUE(both.evenOdd);
    EXPECT_EQ(QPointF(both.fill->elementAt(0)), QPointF(100, 50)); // lnTo first moves
    EXPECT_EQ(QPointF(both.fill->elementAt(1)), QPointF(0, 0));    // guide names count as 0

    // Guides: only "val " and a whole number; the later of two names wins.
    const auto gd = [&](const QString& guides) {
        // Uses the snipped corner as a gauge: the point on the top edge is at 200 minus the adjust
        // value's share of 100, so 25000 shows as 175 and the default of 16667 as 183.333.
        return *geometry("<a:prstGeom prst=\"snip1Rect\"><a:avLst>" + guides + "</a:avLst></a:prstGeom>", 200, 100).stroke;
    };
    EXPECT_TRUE(hasVertex(gd("<a:gd name=\"adj\" fmla=\"val 25000\"/>"), {175, 0}));
    // A trailing letter, a missing space or another formula makes the guide count as absent,
    // leaving the default in place rather than 0 or the digits read so far.
    EXPECT_TRUE(hasVertex(gd("<a:gd name=\"adj\" fmla=\"val 25000x\"/>"), {200 - 16.667, 0}));
    EXPECT_TRUE(hasVertex(gd("<a:gd name=\"adj\" fmla=\"val25000\"/>"), {200 - 16.667, 0}));
    EXPECT_TRUE(hasVertex(gd("<a:gd name=\"adj\" fmla=\"*/ 1 2 3\"/>"), {200 - 16.667, 0}));
    // The first value alone would give 190.
    EXPECT_TRUE(hasVertex(gd("<a:gd name=\"adj\" fmla=\"val 10000\"/><a:gd name=\"adj\" fmla=\"val 30000\"/>"), {170, 0}));
}

// Covers the commands of a custom path: arcs, wrong point counts, closing, path spaces and the
// fill and stroke switches.
TEST(ShapeGeometryTest, CustomPaths)
{
    auto custom = [](const QString& paths, double w = 100, double h = 50) {
        const auto node = spPr("<a:custGeom><a:pathLst>" + paths + "</a:pathLst></a:custGeom>");
        return shapeGeometry(node.get(), w, h);
    };
    // The path space equals the frame, so coordinates pass unscaled. The arc takes this point as
    // its angle 0, which with radii 50 and 25 puts the centre at (50, 50).
    const QString start = "<a:moveTo><a:pt x=\"100\" y=\"50\"/></a:moveTo>";
    auto arc = [&](const char* sw) {
        return custom(QString("<a:path w=\"100\" h=\"50\">") + start + "<a:arcTo wR=\"50\" hR=\"25\" stAng=\"0\" swAng=\"" + sw + "\"/></a:path>");
    };
    EXPECT_EQ(lineCount(*arc("5400000").stroke), 15);
    EXPECT_EQ(lineCount(*arc("21600000").stroke), 60);
    // Two full turns are cut to one, so a large sweep cannot add segments without end.
    EXPECT_EQ(lineCount(*arc("43200000").stroke), 60);
    // A sweep of 0 adds two segments of no length, which the path drops:
    // there is nothing left to draw.
    const ShapeGeometry none = arc("0");
    // Either no stroke or one without extent is accepted, since both draw nothing.
    EXPECT_TRUE(!none.stroke || none.stroke->boundingRect().isEmpty());
    // Counter-clockwise on the screen: the quarter ends above the centre.
    const QPainterPath back = *arc("-5400000").stroke;
    // A quarter turn back from (100, 50) ends at (50, 25); forward it would end at (50, 75).
    EXPECT_NEAR(back.currentPosition().y(), 25, 1e-9);
    EXPECT_NEAR(back.currentPosition().x(), 50, 1e-9);

    // Wrong point counts add nothing and keep the current point.
    const ShapeGeometry skipped = custom("<a:path w=\"100\" h=\"50\">" + start
                                         + "<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/></a:cubicBezTo>"
                                           "<a:quadBezTo><a:pt/><a:pt/><a:pt/></a:quadBezTo><a:lnTo><a:pt x=\"0\" y=\"0\"/></a:lnTo></a:path>");
    // Only the moveTo and the final lnTo remain: two points are too few for a cubic, and three do
    // not fit a quadratic.
    EXPECT_EQ(skipped.stroke->elementCount(), 2);

    // An arc after a close is centred from the last drawn point.
    const ShapeGeometry closed = custom("<a:path w=\"100\" h=\"50\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"100\" y=\"0\"/></a:lnTo>"
                                        "<a:close/><a:arcTo wR=\"10\" hR=\"10\" stAng=\"0\" swAng=\"10800000\"/></a:path>");
    // The last drawn point is (100, 0), so the centre is (90, 0) and half a turn ends at 80.
    // Starting from the closed subpath's origin would end at -20.
    EXPECT_NEAR(closed.stroke->currentPosition().x(), 80, 1e-9);

    // Zero and missing path spaces.
    EXPECT_EQ(custom("<a:path w=\"0\"><a:lnTo><a:pt x=\"12700\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"0\" y=\"1\"/></a:lnTo></a:path>", 0, 50).stroke->elementAt(0).x, 1);
    EXPECT_EQ(custom("<a:path><a:lnTo><a:pt x=\"127000\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"0\" y=\"1\"/></a:lnTo></a:path>").stroke->elementAt(0).x, 10);

    // fill="none" and stroke="false".
    const QString tri = "<a:moveTo><a:pt/></a:moveTo><a:lnTo><a:pt x=\"100\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"0\" y=\"50\"/></a:lnTo><a:close/>";
    // The two switches work separately: with both off the stroke is unset, while fill="none" alone
    // keeps the outline.
    EXPECT_FALSE(custom("<a:path w=\"100\" h=\"50\" fill=\"none\" stroke=\"false\">" + tri + "</a:path>").stroke);
    const ShapeGeometry outline = custom("<a:path w=\"100\" h=\"50\" fill=\"none\">" + tri + "</a:path>");
    EXPECT_FALSE(outline.fill);
    EXPECT_TRUE(outline.stroke);
    // The same area twice leaves a hole under the even-odd rule.
    const ShapeGeometry twice = custom("<a:path w=\"100\" h=\"50\">" + tri + "</a:path><a:path w=\"100\" h=\"50\">" + tri + "</a:path>");
    // The point lies inside the triangle, as 20/100 + 10/50 is below 1, so two copies cover it
    // twice and cancel out.
    EXPECT_FALSE(twice.fill->contains(QPointF(20, 10)));
}

// Draws each preset with its name onto one sheet to look at. The test itself checks only that the
// image is saved and that one pixel is painted.
TEST(ShapeGeometryTest, SheetOfPresetShapes)
{
    const auto& names = presetGeometryNames();
    const int columns = 10, cell = 130;
    // Rounds up so that a last, partly filled row gets its space: 101 names need 11 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (size_t i = 0; i < names.size(); ++i) {
        // Name 11 goes to column 1, row 1, with its origin at (145, 142). The shape takes 100 x 80
        // of the 130 x 130 cell, which leaves room for the label beneath.
        const QPointF origin((i % columns) * cell + 15, (i / columns) * cell + 12);
        const ShapeGeometry g = presetGeometry(names[i], {}, 100, 80);
        painter.save();
        painter.translate(origin);
        // Open shapes such as lines and brackets have no fill and are only stroked.
        if (g.fill) {
            QPainterPath fill = *g.fill;
            // The painter goes by the rule set on the path, so the geometry's flag is copied onto
            // it. Without the even-odd rule a hole could be painted over.
            fill.setFillRule(g.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            painter.fillPath(fill, QColor(0x44, 0x72, 0xC4, 200));
        }
        // Relies on every preset having a stroke, which the first test asserts.
        painter.strokePath(*g.stroke, QPen(QColor(0x1F, 0x3A, 0x68), 1.5));
        // Undoes the translation before the label is drawn, because the label's rectangle is given
        // in sheet coordinates.
        painter.restore();
        painter.setPen(Qt::black);
        painter.drawText(QRectF(origin.x() - 10, origin.y() + 96, cell, 14), Qt::AlignLeft, names[i]);
    }
    // Finishes the painting before the image is saved and read.
    painter.end();
    // Saving an image does not create directories, so the folder has to exist first.
    QDir().mkpath(test::buildDir() + "/shots");
    ASSERT_TRUE(sheet.save(test::buildDir() + "/shots/preset-shapes.png"));
    // The rectangle of cell 0 is a line: its middle is stroked, the corner cell empty.
    EXPECT_NE(sheet.pixel(15 + 50, 12 + 40), qRgb(255, 255, 255));
}
