// Pens, stroke outlines, the live outline and eraser layers.
#include "sketch/FileSketch.h"
#include "sketch/Ink.h"
#include "sketch/SketchFiles.h"
#include "sketch/SketchModel.h"
#include "sketch/SketchPageView.h"
#include "sketch/StrokeRenderer.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <tuple>

using namespace corbelia;

namespace {

// Returns count points evenly spaced from one end to the other, both ends included. The step
// divides by count - 1, so count must be at least 2; for example, 30 points over 100 units lie
// about 3.45 apart.
QList<Ink::Point> line(QPointF from, QPointF to, int count, double pressure = -1)
{
    QList<Ink::Point> out;
    for (int i = 0; i < count; ++i) {
        const QPointF p = from + (to - from) * (double(i) / (count - 1));
        out.append({p.x(), p.y(), pressure});
    }
    return out;
}

// A wavy stroke, as a hand draws one.
QList<Ink::Point> scribble(int count)
{
    QList<Ink::Point> out;
    for (int i = 0; i < count; ++i) out.append({i * 1.5, 40 + 20 * std::sin(i / 15.0), 0.5 + 0.3 * std::sin(i / 7.0)});
    return out;
}

// Needs at least two vertices. The polygon is drawn around its circle, so the vertices lie farther
// out than the radius and only the middle of an edge touches it: with 12 sides and radius 3 the
// vertices are about 3.11 from the centre.
double radiusOf(const Ink::Polygon& disc, QPointF centre)
{
    // Distance to the middle of the first edge: the circle the disc holds.
    return std::hypot((disc[0].x() + disc[1].x()) / 2 - centre.x(), (disc[0].y() + disc[1].y()) / 2 - centre.y());
}

} // namespace

TEST(Ink, OnePointIsADiscOfTheRightRadius)
{
    const QList<Ink::Point> dot{{10, 20, -1}};
    const QList<Ink::Polygon> pen = Ink::outline(dot, Ink::options(Ink::PenID::pen, 6));
    ASSERT_EQ(pen.size(), 1);
    EXPECT_EQ(pen[0].size(), 12);
    // The size is a full width, so size 6 gives radius 3.
    EXPECT_NEAR(radiusOf(pen[0], {10, 20}), 3, 1e-9);

    Ink::Shape tapered;
    tapered.taper = 4;
    const QList<Ink::Polygon> thin = Ink::outline(dot, Ink::options(Ink::PenID::pen, 6, tapered));
    ASSERT_EQ(thin.size(), 1);
    // With a taper set, a single point shrinks to a fifth of its plain radius: 3 becomes 0.6.
    EXPECT_NEAR(radiusOf(thin[0], {10, 20}), 0.6, 1e-9);
    // Never below 0.4, with at most 40 and at least 10 vertices.
    const QList<Ink::Polygon> tiny = Ink::outline(dot, Ink::options(Ink::PenID::fineliner, 0.2));
    // Half of 0.2 would be 0.1, so this radius comes from the lower limit, and the vertex count of
    // so small a disc from its own.
    EXPECT_NEAR(radiusOf(tiny[0], {10, 20}), 0.4, 1e-9);
    EXPECT_EQ(tiny[0].size(), 10);
    EXPECT_EQ(Ink::disc({0, 0}, 14).size(), 24);
    // No points or no size must give no polygon at all; the minimum radius must not turn a zero
    // size into a visible dot.
    EXPECT_TRUE(Ink::outline({}, Ink::options(Ink::PenID::pen, 6)).isEmpty());
    EXPECT_TRUE(Ink::outline(dot, Ink::options(Ink::PenID::pen, 0)).isEmpty());
}

TEST(Ink, FinelinerKeepsItsWidthAndHighlighterHasSquareEnds)
{
    const Ink::Profile fine = Ink::profile(line({0, 0}, {100, 0}, 30), Ink::options(Ink::PenID::fineliner, 2));
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GT(fine.widths.size(), 10);
    // Widths are measured from the centre line to one edge, so a pen of size 2 has width 1 here.
    for (double w : fine.widths) EXPECT_NEAR(w, 1, 1e-9);

    const Ink::Options highlighter = Ink::options(Ink::PenID::highlighter, 28);
    // Size 28 makes the difference easy to see: a round end would reach about 14 units past the
    // last sample, a square one stays within a fraction of a unit.
    const QList<Ink::Polygon> glow = Ink::outline(line({0, 0}, {100, 0}, 30), highlighter);
    const Ink::Profile shaped = Ink::profile(line({0, 0}, {100, 0}, 30), highlighter);
    double left = 1e9, right = -1e9;
    for (const Ink::Polygon& polygon : glow)
        for (const QPointF& p : polygon) left = std::min(left, p.x()), right = std::max(right, p.x());
    // No caps: the ends reach 0.35 beyond the first and last samples.
    EXPECT_NEAR(left, shaped.samples.constFirst().p.x() - 0.35, 1e-6);
    EXPECT_NEAR(right, shaped.samples.constLast().p.x() + 0.35, 1e-6);
}

TEST(Ink, EveryPolygonTurnsTheSameWayAndRepeatsAreHarmless)
{
    // Puts one point three times in a row inside the stroke and doubles the last one. Such steps
    // have no length and so no direction, and a division by their length would yield NaN, which
    // the isfinite check below would catch.
    QList<Ink::Point> points = scribble(80);
    points.insert(10, points[10]);
    points.insert(10, points[10]);
    points.append(points.constLast());
    for (const Ink::Pen& pen : Ink::pens()) {
        const QList<Ink::Polygon> polygons = Ink::outline(points, Ink::options(pen.id, pen.defaultSize));
        ASSERT_FALSE(polygons.isEmpty()) << pen.name.toStdString();
        for (const Ink::Polygon& polygon : polygons) {
            // Overlapping polygons are filled by winding number, where two that turn opposite ways
            // would cancel and leave a hole. Zero is allowed because a polygon may collapse to no
            // area.
            EXPECT_GE(Ink::shoelace(polygon), 0) << pen.name.toStdString();
            for (const QPointF& p : polygon) ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        }
    }
}

TEST(Ink, VariationDependsOnlyOnWhereTheStrokeStarts)
{
    const Ink::Options pencil = Ink::options(Ink::PenID::pencil, 4);
    const QList<Ink::Point> a = line({10, 10}, {90, 40}, 40);
    QList<Ink::Point> nearA = line({10.02, 10.01}, {90, 40}, 40); // within 1/16 unit
    QList<Ink::Point> moved = line({11, 10}, {90, 40}, 40);
    const Ink::Profile first = Ink::profile(a, pencil);
    // The same points must give exactly equal widths, with no tolerance, or a stroke would change
    // its look each time it is drawn.
    EXPECT_EQ(first.widths, Ink::profile(a, pencil).widths);
    // In sixteenths of a unit, 10.02 and 10.01 are 160.32 and 160.16, which fall together with the
    // 160 of 10, while 11 is 176 and must start another sequence.
    Ink::Random same(10, 10), close(10.02, 10.01), other(11, 10);
    // Each generator is drawn from once, so the comparisons below are between first draws; a
    // second call on the same one would compare different places in the sequence.
    const double draw = same.next();
    EXPECT_EQ(draw, close.next());
    EXPECT_NE(draw, other.next());
    EXPECT_NE(first.widths, Ink::profile(moved, pencil).widths);
    (void)nearA;
}

TEST(Ink, FountainNibIsThinAlongItsAngle)
{
    // Straight lines at 45° and at 135°: the nib lies along the first.
    const Ink::Options fountain = Ink::options(Ink::PenID::fountain, 8);
    // With variance and simulated pressure off and the pressure fixed at 1, the angle between
    // stroke and nib is what remains to set the width.
    Ink::Options flat = fountain;
    flat.variance = 0;
    flat.simulatePressure = false;
    const Ink::Profile along = Ink::profile(line({0, 0}, {60, 60}, 40, 1), flat);
    const Ink::Profile across = Ink::profile(line({0, 60}, {60, 0}, 40, 1), flat);
    // Taken from the middle of the stroke, away from whatever the ends do to the width.
    const qsizetype mid = along.widths.size() / 2;
    // Works out to 4 * 0.15 = 0.6, above the floor of 0.4. Across the nib the same pen reaches its
    // full half size, 4.
    EXPECT_NEAR(along.widths[mid], std::max(4 * 0.15 * (1 - 0.1 + 0.1), 0.4), 0.05);
    EXPECT_NEAR(across.widths[across.widths.size() / 2], 4, 0.05);
}

TEST(Ink, BrushTapersToItsEnd)
{
    const Ink::Profile brush = Ink::profile(line({0, 0}, {200, 0}, 80, 1), Ink::options(Ink::PenID::brush, 14));
    // Together with the floor of 0.4 checked next, this also demands a middle wider than 2, since
    // the end must be at least 0.4 and still under a fifth of the middle.
    EXPECT_LT(brush.widths.constLast(), brush.widths[brush.widths.size() / 2] * 0.2);
    for (double w : brush.widths) EXPECT_GE(w, 0.4);
    Ink::Shape tapered;
    // Twice this taper is 60 units, while the stroke below is 20 long.
    tapered.taper = 30;
    // Shorter than twice its start taper: nothing is stable yet.
    const Ink::Profile short_ = Ink::profile(line({0, 0}, {20, 0}, 20, 1), Ink::options(Ink::PenID::marker, 10, tapered));
    EXPECT_EQ(short_.stable, 0);
}

TEST(Ink, LiveOutlineFreezesStableStretchesAndCoversTheStroke)
{
    const QList<Ink::Point> points = scribble(400);
    // One object must see the whole series of updates, because it remembers which part of the
    // stroke is already frozen.
    Ink::Live live(Ink::PenID::pen, std::nullopt, 6);
    Ink::Live::Update update;
    // A short stroke has no piece yet; its tail is the whole stroke.
    update = live.update(points.mid(0, 10));
    EXPECT_TRUE(update.pieces.isEmpty());
    ASSERT_TRUE(update.tail.has_value());
    // Each call gets the whole stroke so far, one point longer than the last. Only the final
    // update is kept, so its pieces must be all those frozen since the start, not just the newest.
    for (int n = 11; n <= points.size(); ++n) update = live.update(points.mid(0, n));
    EXPECT_FALSE(update.pieces.isEmpty());
    EXPECT_GT(live.done(), 0);

    // The pieces and the tail fill what the whole outline fills.
    QPainterPath whole = *Ink::path(Ink::outline(points, Ink::options(Ink::PenID::pen, 6)));
    whole.setFillRule(Qt::WindingFill);
    QPainterPath built;
    // Neighbouring pieces and the tail may overlap; with the odd-even rule the overlaps would turn
    // into holes.
    built.setFillRule(Qt::WindingFill);
    for (const QPainterPath& piece : update.pieces) built.addPath(piece);
    built.addPath(*update.tail);
    const QRectF box = whole.boundingRect().adjusted(-2, -2, 2, 2);
    // Both paths are drawn into images of the same size and origin, so equal coordinates mean the
    // same place in the stroke. The margin of 2 around the box keeps edge pixels inside.
    auto raster = [&](const QPainterPath& path) {
        QImage image(box.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-box.topLeft());
        painter.fillPath(path, Qt::black);
        return image;
    };
    const QImage a = raster(whole), b = raster(built);
    int differ = 0, inked = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool ia = qAlpha(a.pixel(x, y)) > 128, ib = qAlpha(b.pixel(x, y)) > 128;
            inked += ia;
            differ += ia != ib;
        }
    // Keeps the next limit meaningful: it is an integer division, and with at least 1001 inked
    // pixels it allows no fewer than 5.
    EXPECT_GT(inked, 1000);
    // Half a percent of the inked pixels may differ, since the edges of joined pieces need not
    // round exactly as one outline does.
    EXPECT_LT(differ, inked / 200) << "the live outline strays from the stroke's own";
}

TEST(Ink, LayersGroupErasersWithTheMarksBeforeThem)
{
    // The input tells for each stroke whether it erases; a layer holds the indices of its marks,
    // then those of the erasers that act on them.
    struct Case {
        QList<bool> erase;
        QList<Ink::Layer> layers;
    };
    // In the first row erasers 2 and 4 both come after marks 0 and 1, but only 4 comes after mark
    // 3, so 4 is listed in both layers. An eraser with no mark before it appears nowhere, and
    // erasers alone give no layer.
    const QList<Case> cases{
        {{false, false, true, false, true}, {{{0, 1}, {2, 4}}, {{3}, {4}}}},
        {{true, false}, {{{1}, {}}}},
        {{}, {}},
        {{true, true}, {}},
        {{false}, {{{0}, {}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ink::layers(c.erase), c.layers);
}

TEST(Ink, CenterLines)
{
    const QPainterPath dot = Ink::centerline({{3, 4, -1}});
    // A single point becomes a tiny diagonal, 0.01 in x and in y, about 0.0141 long, so the path
    // is not empty.
    EXPECT_NEAR(dot.length(), 0.01 * std::sqrt(2.0), 1e-6);
    const QPainterPath straight = Ink::centerline({{0, 0, -1}, {10, 0, -1}});
    EXPECT_NEAR(straight.length(), 10, 1e-9);
    EXPECT_TRUE(Ink::centerline({}).isEmpty());
}

TEST(Ink, ErasersClearOnlyTheMarksBeforeThem)
{
    // A drawn across, an eraser across A, then B over the erased place: A
    // stays erased there and B is whole; what lies beneath is untouched.
    auto stroke = [](QPointF from, QPointF to, double size, bool erase) {
        SketchStroke s;
        s.pen = QStringLiteral("fineliner");
        s.size = size;
        s.color = QStringLiteral("#ff0000");
        for (const Ink::Point& p : line(from, to, 20)) s.points.append({p.x, p.y});
        if (erase) s.erase = true;
        return s;
    };
    // A fills y 14 to 26, the eraser x 16 to 24 over the full height, and B x 18 to 22 down to
    // about y 18. The probes below are chosen from these bands.
    const SketchStroke a = stroke({0, 20}, {40, 20}, 12, false);
    const SketchStroke eraser = stroke({20, 0}, {20, 40}, 8, true);
    const SketchStroke b = stroke({20, 2}, {20, 18}, 4, false);
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&image);
        paintMarks(painter, {a, eraser, b}, {}, 0, QSizeF(40, 40));
    }
    auto red = [&](int x, int y) { return qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60; };
    EXPECT_TRUE(red(5, 20)) << "A away from the eraser";
    EXPECT_TRUE(red(20, 8)) << "B, drawn after the eraser";
    EXPECT_TRUE(red(20, 16)) << "B over the erased part of A";
    // Inside both A and the eraser, and below the end of B, so nothing red may be left.
    EXPECT_FALSE(red(20, 24)) << "A under the eraser";
    // An eraser that cleared the image itself would also remove the white fill and leave a
    // transparent pixel here.
    EXPECT_EQ(image.pixel(20, 24), qRgb(255, 255, 255)) << "the page beneath stays";
}

TEST(Ink, SketchColours)
{
    struct Case {
        const char* hex;
        QRgb rgb;
    };
    // Text that can't be read gives black. Digits above the lowest six are dropped, so the leading
    // 80 does not become an alpha value. The limit is on the number, not its length: eight leading
    // zeros pass, while nine digits starting with 1 exceed 32 bits.
    const Case cases[]{
        {"#fff01f", qRgb(255, 240, 31)},
        {"#111111", qRgb(17, 17, 17)},
        {"", qRgb(0, 0, 0)},
        {"#", qRgb(0, 0, 0)},
        {"#ggg000", qRgb(0, 0, 0)},
        {"#80fff01f", qRgb(255, 240, 31)},
        {"+fff01f", qRgb(255, 240, 31)},
        {"#00000000fff01f", qRgb(255, 240, 31)},
        // Only hex digits after the "#"s and one "+": no prefix, sign or space
        // a number parser would let through.
        {"0xfff01f", qRgb(0, 0, 0)},
        {"#0Xfff01f", qRgb(0, 0, 0)},
        {" #fff01f", qRgb(0, 0, 0)},
        {"#fff01f ", qRgb(0, 0, 0)},
        {"# fff01f", qRgb(0, 0, 0)},
        {"#fff 01f", qRgb(0, 0, 0)},
        {"++fff01f", qRgb(0, 0, 0)},
        {"-fff01f", qRgb(0, 0, 0)},
        {"+", qRgb(0, 0, 0)},
        {"#1fff01f00", qRgb(0, 0, 0)}, // past 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(sketchColor(QString::fromLatin1(c.hex)).rgb(), c.rgb) << c.hex;
}

TEST(Ink, NoteLines)
{
    const QFont font = noteFont(14);
    // A width of 0 turns wrapping off, so only the line breaks split the text, and the blank line
    // is kept as an empty string.
    EXPECT_EQ(noteLines(QStringLiteral("one\n\ntwo"), font, 0), (QStringList{"one", "", "two"}));
    // Empty text is still one empty line, not an empty list.
    EXPECT_EQ(noteLines(QString(), font, 100), QStringList{QString()});
    // A single word wider than the limit is cut between letters. The pieces must join back without
    // loss, and none may be empty.
    const QStringList cut = noteLines(QStringLiteral("Incomprehensibilities"), font, 30);
    EXPECT_GT(cut.size(), 2);
    EXPECT_EQ(cut.join(QString()), QStringLiteral("Incomprehensibilities"));
    for (const QString& piece : cut) EXPECT_FALSE(piece.isEmpty());
    const QStringList words = noteLines(QStringLiteral("a few short words here"), font, 60);
    EXPECT_GT(words.size(), 1);
    EXPECT_EQ(words.join(QString()), QStringLiteral("a few short words here")) << "spaces are kept";
}

// Notes are put together from glyph outlines loaded once; they must stay
// where Qt's own text outlines put them, element for element, including the
// lines addText places itself (tabs, right-to-left text, fallback fonts).
TEST(Ink, NotesAreTheTextsOwnOutlines)
{
    // Builds the expected outline with Qt alone: the text is laid out at size 100, then scaled to
    // the note's size and moved to its place.
    auto reference = [](const SketchNote& note, double maxWidth) {
        constexpr double laidOut = 100;
        const QFont font = noteFont(laidOut);
        // The wrapping width is converted to the layout's scale: 180 at size 16 becomes 1125.
        const QStringList lines = noteLines(note.text, font, maxWidth / (note.size / laidOut));
        QPainterPath text;
        // Empty lines draw nothing but still count in i, so the lines after them keep their place.
        // Baselines fall at 99, 224, 349 and so on.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!lines[i].isEmpty()) text.addText(QPointF(0, 0.99 * laidOut + double(i) * 1.25 * laidOut), font, lines[i]);
        QTransform place;
        // Qt applies the transform added last first, so points are scaled and then moved. At size
        // 16 the first baseline lands at 60.25 + 0.16 * 99 = 76.09; in the other order the
        // position would be scaled too.
        place.translate(note.x, note.y);
        place.scale(note.size / laidOut, note.size / laidOut);
        return place.map(text);
    };
    // Gives plain tuples to compare exactly, because comparing two QPainterPath objects directly
    // tolerates small differences.
    auto elements = [](const QPainterPath& path) {
        QList<std::tuple<int, double, double>> out;
        for (int i = 0; i < path.elementCount(); ++i)
            out.append({int(path.elementAt(i).type), path.elementAt(i).x, path.elementAt(i).y});
        return out;
    };
    const char* texts[]{"Read again", "Read again, and again", "Two lines\nthe second wraps round a narrow note",
                        "Incomprehensibilities", "caf\u00e9 \ufb01ne \u201cquoted\u201d", "tab\tstop",
                        "\u0645\u0631\u062d\u0628\u0627", "mixed \u05e2\u05d1\u05e8\u05d9\u05ea text",
                        "\u6f22\u5b57\u304b\u306a", "\n\nafter blank lines"};
    for (const char* text : texts)
        for (const double size : {16.0, 9.5}) {
            SketchNote note;
            note.text = QString::fromUtf8(text);
            note.size = size;
            note.x = 40.5;
            note.y = 60.25;
            const auto drawn = elements(notePath(note, 0, 180));
            // Two empty paths would compare equal, so this makes sure something was drawn.
            EXPECT_FALSE(drawn.isEmpty()) << text;
            EXPECT_EQ(drawn, elements(reference(note, 180))) << text << " at " << size;
            EXPECT_EQ(elements(notePath(note, 0, 180)), drawn) << text << " drawn again from the kept outlines";
        }
}

TEST(Ink, ContoursCoverTheSamePixelsAsTheOutlineWithFewerPoints)
{
    // The pixels a list of polygons fills at eight times its size.
    auto mask = [](const QList<Ink::Polygon>& polygons) {
        // Holds 175 by 100 units at eight times the size. The scribble's centre line runs to x
        // 163.5 and between y 20 and 60, which leaves room for the pen's width.
        QImage image(1400, 800, QImage::Format_Grayscale8);
        image.fill(0);
        QPainter painter(&image);
        painter.scale(8, 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(*Ink::path(polygons));
        return image;
    };
    auto points = [](const QList<Ink::Polygon>& polygons) {
        qsizetype n = 0;
        for (const Ink::Polygon& p : polygons) n += p.size();
        return n;
    };
    // Pens that narrow with speed, vary per stroke, follow a nib and taper.
    for (const Ink::PenID pen : {Ink::PenID::pen, Ink::PenID::highlighter, Ink::PenID::brush, Ink::PenID::fountain,
                                 Ink::PenID::pencil}) {
        const QList<Ink::Polygon> original = Ink::outline(scribble(110), Ink::options(pen, 8));
        const QList<Ink::Polygon> merged = Ink::contours(scribble(110), Ink::options(pen, 8), 0.03);
        // In whole numbers, the merged outline must have fewer than four fifths of the original's
        // points.
        EXPECT_LT(points(merged) * 5, points(original) * 4) << Ink::rawValue(pen).toStdString();
        const QImage before = mask(original), after = mask(merged);
        qsizetype inked = 0, differ = 0;
        for (int y = 0; y < before.height(); ++y) {
            // Grayscale8 uses one byte per pixel, so the scan lines can be read directly, which is
            // much faster than pixel() on over a million pixels.
            const uchar* a = before.constScanLine(y);
            const uchar* b = after.constScanLine(y);
            for (int x = 0; x < before.width(); ++x) {
                inked += a[x] > 127;
                differ += (a[x] > 127) != (b[x] > 127);
            }
        }
        // Stops before the division below if next to nothing was drawn.
        ASSERT_GT(inked, 10000);
        // Only the edge's antialiased fringe moves, by a fraction of a pixel at 8x.
        EXPECT_LT(double(differ) / double(inked), 0.01) << Ink::rawValue(pen).toStdString();
    }
}

// A highlighter swept with the mouse makes its pressure up from the hand's
// speed; snapped to the text it becomes straight highlights of even
// pressure, and it is stored so, and read back so.
TEST(Ink, HighlightsSnappedToTextAreStoredWithoutMadeUpPressure)
{
    // Declared before the window, so it is destroyed after it: the window deletes the page as its
    // child, and the page holds a pointer to the sketch.
    FileSketch sketch;
    QWidget window;
    window.resize(400, 300);
    auto* page = new SketchPageView(&sketch, 0, &window);
    page->setGeometry(0, 0, 400, 300);
    // A page of 200 × 150 shown twice its size, with one line of words at
    // y 40 to 52 from x 20 to 180.
    page->setPageSize(QSizeF(200, 150));
    page->textWords = [] {
        QList<TextLines::Word> words;
        // The words span x 20 to 56, 60 to 96, 100 to 136 and 140 to 176 in page units.
        for (int w = 0; w < 4; ++w) words.append({QRectF(20 + w * 40, 40, 36, 12), QStringLiteral("word"), 0});
        return words;
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sketch.setActive(true);
    // A copy, so the chosen tool takes effect only once the kit is set back.
    SketchKit kit = sketch.kit();
    kit.select(SketchKit::Tool::of(Ink::PenID::highlighter));
    sketch.setKit(kit);
    // Takes widget coordinates, twice the page's. The drag from x 60 to 300 covers 30 to 150 on
    // the page, from inside the first word to inside the fourth.
    auto sweep = [&](int y) {
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(60, y));
        for (int x = 80; x <= 300; x += 20) QTest::mouseMove(page, QPoint(x, y));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(300, y));
    };
    // Widget y 92 is page y 46, the middle of the words; 250 is page y 125, far below their lower
    // edge at 52.
    sweep(92); // over the words
    sweep(250); // under the text: kept as drawn
    ASSERT_EQ(sketch.strokes().size(), 2);
    // In the order of the sweeps, because the loop uses one index for the cases and the strokes.
    const struct {
        const char* name;
        bool simulated;
    } cases[] = {{"snapped", false}, {"as drawn", true}};
    const std::optional<QByteArray> bytes = SketchFiles::encode({sketch.strokes(), {}, std::nullopt});
    ASSERT_TRUE(bytes);
    const std::optional<SketchFiles::Stored> read = SketchFiles::decode(*bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->strokes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Checks the stroke in memory and the one read back alike, so a value lost or added in
        // storage shows up.
        for (const SketchStroke& stroke : {sketch.strokes()[i], read->strokes[i]}) {
            ASSERT_TRUE(stroke.shape);
            EXPECT_EQ(stroke.shape->simulatePressure, cases[i].simulated);
            EXPECT_EQ(stroke.shape->taper, std::nullopt);
            EXPECT_EQ(stroke.shape->nibAngle, std::nullopt);
        }
    }
    for (const QList<double>& point : sketch.strokes()[0].points) {
        // Must hold before point[2] is read: x, y and pressure.
        ASSERT_EQ(point.size(), 3);
        EXPECT_EQ(point[2], 0.5);
    }
    // Compares the stored text exactly, so an unset taper or nib angle must be left out
    // altogether, not written as null.
    EXPECT_TRUE(bytes->contains(R"("shape":{"simulatePressure":false})")) << bytes->constData();
    // What was stored before straight highlights lost their made-up
    // pressure still reads, and draws the same: the highlighter's width
    // never follows pressure.
    SketchStroke before = sketch.strokes()[0];
    // Rebuilds the earlier form on a copy of the snapped stroke: same points, but marked as having
    // simulated pressure. Decoding must keep that mark as it stands.
    before.shape = Ink::Shape{true, std::nullopt, std::nullopt};
    const std::optional<SketchFiles::Stored> old = SketchFiles::decode(*SketchFiles::encode({{before}, {}, std::nullopt}));
    ASSERT_TRUE(old);
    ASSERT_EQ(old->strokes.size(), 1);
    EXPECT_EQ(old->strokes[0].shape->simulatePressure, true);
    QList<Ink::Point> points;
    for (const QList<double>& point : before.points) points.append({point[0], point[1], point[2]});
    // Same points and size with only the shape differing, so equal outlines show that the mark has
    // no effect on the highlighter.
    EXPECT_EQ(Ink::outline(points, Ink::options(Ink::PenID::highlighter, before.size, before.shape)),
              Ink::outline(points, Ink::options(Ink::PenID::highlighter, before.size, sketch.strokes()[0].shape)));
}
