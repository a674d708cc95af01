// The page overlay takes mouse and tablet strokes while drawing and draws
// the sketch's marks over the page.
#include "interface/MenuCenter.h"
#include "sketch/FileSketch.h"
#include "sketch/NoteField.h"
#include "sketch/SketchPageView.h"
#include "support/TestSupport.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QDir>
#include <QInputDevice>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QVariantAnimation>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <utility>

using namespace corbelia;

namespace {

// Builds a tablet event by hand and delivers it with sendEvent, so the view has handled it before
// the call returns and the tests can look at the sketch on the next line. `at` is in the target's
// own coordinates; the global position is derived from it so the two agree.
void tablet(QWidget* target, QEvent::Type type, QPointF at, double pressure)
{
    // Made on the first call and kept for the rest of the run, so a press, its moves and its
    // release come from one and the same device. It declares pressure as well as position.
    static const QPointingDevice* pen = new QPointingDevice(
        QStringLiteral("stylus"), 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    // The five zeros are the tilt in x and y, the tangential pressure, the rotation and the
    // height, so only position and pressure vary between calls. Qt reports the buttons still held
    // after the event, hence none on a release.
    QTabletEvent event(type, pen, at, target->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletRelease ? Qt::LeftButton : Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(target, &event);
}

// A sketch, a window and one view over it, at 2 view points to a page unit: (100, 60) in the view
// is (50, 30) on the page. The order of the fields matters: the window goes before the sketch and
// takes the view with it, and a view that goes in the middle of a stroke still hands that stroke
// to the sketch.
struct Page {
    FileSketch sketch;
    QWidget window;
    // The window is its Qt parent and deletes it. A test may delete it earlier, since Qt then
    // takes it off its parent's list.
    SketchPageView* view = new SketchPageView(&sketch, 0, &window);
    // `host` sets up the view before it is first shown, as the PDF viewer does.
    explicit Page(const std::function<void(SketchPageView&)>& host = {})
    {
        window.resize(400, 300);
        view->setGeometry(0, 0, 400, 300);
        // A PDF page (it has words) of 200 × 150 units shown twice its size.
        view->setPageSize(QSizeF(200, 150));
        // The callback is there but finds no words, so a highlighter sweep has nothing to snap to
        // and keeps the points the test gave it.
        view->textWords = [] { return QList<TextLines::Word>{}; };
        if (host) host(*view);
        window.show();
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot stand in a constructor. Waiting for the window makes sure later repaints really
        // paint.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

// Tries a drag with drawing off, then a tablet stroke at y = 100 and a highlighter sweep by mouse
// at y = 200. The two lines lie far enough apart for each to be looked at in the picture by
// itself, with bare page at y = 150 between them.
TEST(SketchView, TakesTheTabletPensPressureAndTheMouseOnlyWhileDrawing)
{
    Page page;
    QTest::mousePress(page.view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(page.view, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_TRUE(page.sketch.strokes().isEmpty()) << "looking, not drawing";

    page.sketch.setActive(true);
    tablet(page.view, QEvent::TabletPress, {40, 100}, 0.2);
    // Pressure climbs with each move from 0.28 to 0.2 + 10 × 0.08 = 1.0, while x goes from 70 to
    // 340. With the press that makes 11 points; the release, where the last move ended, adds none.
    for (int i = 1; i <= 10; ++i) tablet(page.view, QEvent::TabletMove, {40.0 + i * 30, 100}, 0.2 + i * 0.08);
    tablet(page.view, QEvent::TabletRelease, {340, 100}, 0);
    ASSERT_EQ(page.sketch.strokes().size(), 1);
    const SketchStroke& pen = page.sketch.strokes()[0];
    ASSERT_EQ(pen.points.size(), 11);
    EXPECT_DOUBLE_EQ(pen.points[0][2], 0.2);
    EXPECT_NEAR(pen.points[10][2], 1.0, 1e-9);
    // Stroke points are stored as page units times this zoom. The press at view x = 40 is page x =
    // 20, stored as 20 × 2 / 1.1 ≈ 36.4. Dividing by the zoom gives page units back, whatever size
    // the view had while drawing.
    EXPECT_DOUBLE_EQ(pen.zoom, 2 / 1.1) << "a pen of size s draws 1.1 × s points on screen";
    ASSERT_TRUE(pen.shape);
    EXPECT_EQ(pen.shape->simulatePressure, false) << "the tablet's own pressure shapes the line";

    // The tool is changed by copying the kit, selecting in the copy and setting the copy back, so
    // the sketch gets the change through setKit and not behind its back.
    page.sketch.setKit([&] {
        SketchKit kit = page.sketch.kit();
        kit.select(SketchKit::Tool::of(Ink::PenID::highlighter));
        return kit;
    }());
    QTest::mousePress(page.view, Qt::LeftButton, {}, QPoint(40, 200));
    for (int x = 60; x <= 340; x += 20) QTest::mouseMove(page.view, QPoint(x, 200));
    QTest::mouseRelease(page.view, Qt::LeftButton, {}, QPoint(340, 200));
    ASSERT_EQ(page.sketch.strokes().size(), 2);
    EXPECT_EQ(page.sketch.strokes()[1].pen, QStringLiteral("highlighter"));
    const SketchStroke& swept = page.sketch.strokes()[1];
    ASSERT_EQ(swept.points[0].size(), 3);
    EXPECT_EQ(swept.points[0][2], 0.5) << "a mouse presses in the middle";
    ASSERT_TRUE(swept.shape);
    EXPECT_EQ(swept.shape->simulatePressure, true) << "and the hand's speed stands in for pressure";

    QImage shot(page.view->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the view draws only marks, so the white fill plays
    // the part of the page.
    shot.fill(Qt::white);
    page.view->render(&shot);
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    shot.save(test::buildDir() + QStringLiteral("/shots/sketch-page-ink.png"));
    EXPECT_LT(qGray(shot.pixel(200, 100)), 60) << "the pen's dark ink";
    // Yellow over white keeps its red and loses its blue, so the two channels together tell the
    // highlighter from bare page and from dark ink.
    const QColor glow = shot.pixelColor(200, 200);
    EXPECT_GT(glow.red(), 200);
    EXPECT_LT(glow.blue(), 150) << "the highlighter's yellow";
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(Qt::white));
}

// One click adds the note and opens a NoteField for it as a child of the view. Each key reaches
// the sketch's note at once, so the text is already there before Escape ends the editing, and undo
// takes note and text away together.
TEST(SketchView, TheTextToolPlacesANoteTypedInPlaceAsOneStep)
{
    Page page;
    page.sketch.setActive(true);
    page.sketch.setTextTool(true);
    QTest::mouseClick(page.view, Qt::LeftButton, {}, QPoint(100, 60));
    ASSERT_EQ(page.sketch.notes().size(), 1);
    EXPECT_EQ(page.sketch.notes()[0].x, 50) << "placed in page units";
    EXPECT_EQ(page.sketch.notes()[0].y, 30);
    auto* field = page.view->findChild<NoteField*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Check"));
    EXPECT_EQ(page.sketch.notes()[0].text, QStringLiteral("Check"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(page.sketch.editingNote(), std::nullopt);
    EXPECT_EQ(page.sketch.past().size(), 1) << "the note and its typing are one step";
    EXPECT_TRUE(page.sketch.hasAnnotations());
    page.sketch.undo();
    EXPECT_TRUE(page.sketch.notes().isEmpty());

    // A note left blank goes and leaves no step.
    const qsizetype steps = page.sketch.past().size();
    // The steps were counted after the undo, so the check below compares like with like: a click
    // and an Escape with nothing typed must leave the count as it was.
    QTest::mouseClick(page.view, Qt::LeftButton, {}, QPoint(200, 100));
    ASSERT_EQ(page.sketch.notes().size(), 1);
    // The first note's field may still be a hidden child of the view, and findChild could return
    // that one. Only the visible field belongs to the note just placed.
    NoteField* second = nullptr;
    for (NoteField* candidate : page.view->findChildren<NoteField*>())
        if (candidate->isVisible()) second = candidate;
    ASSERT_TRUE(second);
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_TRUE(page.sketch.notes().isEmpty());
    EXPECT_EQ(page.sketch.past().size(), steps);
}

namespace {

// The bounds of the dark pixels of a picture.
QRect darkArea(const QImage& shot)
{
    // Starts as a null rectangle, and uniting a null one with a pixel gives just that pixel. A
    // picture without dark pixels therefore returns a null rectangle, which callers must test with
    // isEmpty before using its sides.
    QRect area;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) area |= QRect(x, y, 1, 1);
    return area;
}

// Renders the view into a white picture of its logical size, so one picture pixel is one view
// point and tests can sample at the coordinates they drew at. It also saves the picture under
// `name` for looking at; a name used twice overwrites the earlier file.
QImage shotOf(QWidget* view, const char* name)
{
    QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    view->render(&shot);
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    shot.save(test::buildDir() + QStringLiteral("/shots/") + QString::fromLatin1(name));
    return shot;
}

} // namespace

TEST(SketchView, ATurnedPageKeepsItsMarksInItsOwnSpaceAndShowsThemWhereDrawn)
{
    // A page of 150 × 200 units turned a quarter clockwise: shown 200 × 150.
    Page page;
    // The size is that of the page as shown, after turning; the 1 is the number of quarter turns
    // clockwise. A shown point (x, y) is then (y, 200 − x) on the page itself.
    page.view->setPageSize(QSizeF(200, 150), 1);
    page.sketch.setActive(true);
    QTest::mousePress(page.view, Qt::LeftButton, {}, QPoint(40, 20));
    for (int x = 60; x <= 340; x += 20) QTest::mouseMove(page.view, QPoint(x, 20));
    QTest::mouseRelease(page.view, Qt::LeftButton, {}, QPoint(340, 20));
    ASSERT_EQ(page.sketch.strokes().size(), 1);
    const SketchStroke& stroke = page.sketch.strokes()[0];
    // Shown (20, 10) is (10, 200 − 20) of the page itself, in the stroke's
    // units (the page's times the zoom on screen ÷ 1.1).
    const double zoom = 2 / 1.1;
    EXPECT_DOUBLE_EQ(stroke.zoom, zoom);
    EXPECT_DOUBLE_EQ(stroke.points.front()[0], 10 * zoom);
    EXPECT_DOUBLE_EQ(stroke.points.front()[1], 180 * zoom);
    // The last point, (340, 20) in the view, is shown (170, 10), which is (10, 200 − 170) = (10,
    // 30) on the page. So y falls from 180 to 30 while x stays at 10.
    EXPECT_DOUBLE_EQ(stroke.points.back()[1], 30 * zoom) << "a stroke across the page as shown runs up the page";

    page.sketch.setTextTool(true);
    QTest::mouseClick(page.view, Qt::LeftButton, {}, QPoint(100, 120));
    ASSERT_EQ(page.sketch.notes().size(), 1);
    // The click at (100, 120) is shown (50, 60), and so (60, 200 − 50) = (60, 150) on the page.
    EXPECT_DOUBLE_EQ(page.sketch.notes()[0].x, 60);
    EXPECT_DOUBLE_EQ(page.sketch.notes()[0].y, 150);
    auto* field = page.view->findChild<NoteField*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Upright"));
    QTest::keyClick(field, Qt::Key_Escape);

    const QImage shot = shotOf(page.view, "sketch-turned-page.png");
    EXPECT_LT(qGray(shot.pixel(200, 20)), 80) << "the stroke where it was drawn";
    // The crop starts at y = 100 so that the stroke at y = 20 does not count as part of the note.
    // Its left edge is the view's, so x values still compare with the click at 100.
    const QRect note = darkArea(shot.copy(0, 100, 400, 200));
    ASSERT_FALSE(note.isEmpty());
    // A line of text that turned with the page would be taller than it is wide, so the shape of
    // the dark area tells which way the note reads.
    EXPECT_GT(note.width(), 2 * note.height()) << "the note reads across the page as shown";
    EXPECT_GE(note.left(), 98);
}

namespace {

// A note typed at (100, 60) of the view and put down with Escape.
void writeNote(Page& page, const QString& text)
{
    page.sketch.setActive(true);
    page.sketch.setTextTool(true);
    QTest::mouseClick(page.view, Qt::LeftButton, {}, QPoint(100, 60));
    // findChild takes the first field it meets, so this helper suits a page where no note has been
    // typed yet.
    auto* field = page.view->findChild<NoteField*>();
    // A fatal assertion leaves only this function. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well.
    ASSERT_TRUE(field);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Escape);
}

} // namespace

// The drags run one after another on the same note, each starting where the one before left it, so
// the expected places build on each other and the rows cannot be reordered. A press and release
// that hardly move count as a click and open the note for typing.
TEST(SketchView, ANoteIsDraggedAsOneStepStaysOnThePageAndAClickTypesInItAgain)
{
    Page page;
    ASSERT_NO_FATAL_FAILURE(writeNote(page, QStringLiteral("Move me")));
    // With the text tool off the pen is the tool in hand, so the loop can also check that a press
    // on a note takes hold of the note and does not start a stroke.
    page.sketch.setTextTool(false);
    const qsizetype steps = page.sketch.past().size();

    struct Drag {
        const char* name;
        // Where the pointer is let go, in view points. The second drag goes from (104, 68) to
        // (160, 100), which is (56, 32) in the view and (28, 16) on the page.
        QPoint to;
        // Where the note must then be, in page units: (50 + 28, 30 + 16) = (78, 46) for the second
        // drag. The third would reach x = 193 and is held at 104; the fourth would reach y = −44
        // and is held at 0.
        double x, y;
    };
    // Page units are half the view's; the note keeps six letters' room (96)
    // and a line (20) on the page of 200 × 150.
    const Drag drags[] = {
        {"a shake is no move", {105, 69}, 50, 30},
        {"down and right", {160, 100}, 78, 46},
        {"past the right edge", {390, 100}, 200 - 96, 46},
        {"past the top", {390, -80}, 200 - 96, 0},
    };
    // The note's corner is at (100, 60) in the view; (4, 8) further in is surely on the note. The
    // same offset finds the grip again after each move.
    QPoint grip(104, 68);
    for (const Drag& d : drags) {
        QTest::mousePress(page.view, Qt::LeftButton, {}, grip);
        // Leave the note, step by step, as a hand does.
        const QPoint from = grip;
        // Eight even steps, the last of them landing on the target itself, so the release comes
        // where the last move ended.
        for (int i = 1; i <= 8; ++i) QTest::mouseMove(page.view, from + (d.to - from) * i / 8);
        QTest::mouseRelease(page.view, Qt::LeftButton, {}, d.to);
        ASSERT_EQ(page.sketch.notes().size(), 1);
        EXPECT_DOUBLE_EQ(page.sketch.notes()[0].x, d.x) << d.name;
        EXPECT_DOUBLE_EQ(page.sketch.notes()[0].y, d.y) << d.name;
        EXPECT_TRUE(page.sketch.strokes().isEmpty()) << d.name << ": pressing on a note draws nothing";
        if (d.to == QPoint(105, 69)) {
            // That was a click: the note is being typed again.
            ASSERT_TRUE(page.sketch.editingNote());
            NoteField* again = nullptr;
            for (NoteField* candidate : page.view->findChildren<NoteField*>())
                if (candidate->isVisible()) again = candidate;
            ASSERT_TRUE(again);
            EXPECT_EQ(again->toPlainText(), QStringLiteral("Move me"));
            QTest::keyClicks(again, QStringLiteral("!"));
            QTest::keyClick(again, Qt::Key_Escape);
            EXPECT_EQ(page.sketch.notes()[0].text, QStringLiteral("Move me!"));
            EXPECT_EQ(page.sketch.past().size(), steps + 1) << "typing again is one step";
        }
        // Page units become view points at twice the size, and the grip follows the note to where
        // it now is. Held-back drags leave the pointer far from the note, so the release point
        // would not do.
        grip = (QPointF(page.sketch.notes()[0].x, page.sketch.notes()[0].y) * 2).toPoint() + QPoint(4, 8);
    }
    // One step for typing the "!" and one for each of the three drags that moved the note; the
    // shake itself adds none.
    EXPECT_EQ(page.sketch.past().size(), steps + 4) << "each move is one step";
    // Undo takes back only the last drag, so the note returns to where the third one had put it.
    page.sketch.undo();
    EXPECT_DOUBLE_EQ(page.sketch.notes()[0].x, 200 - 96);
    EXPECT_DOUBLE_EQ(page.sketch.notes()[0].y, 46);
    shotOf(page.view, "sketch-note-moved.png");
}

TEST(SketchView, ANotesMenuEditsItsTextOrDeletesItAsOneStep)
{
    Page page;
    ASSERT_NO_FATAL_FAILURE(writeNote(page, QStringLiteral("Menu")));
    const qsizetype steps = page.sketch.past().size();
    // Finds an entry of the open menu by its title and activates it, failing when the menu is not
    // a note's or lacks the entry. The assertions end only this lambda, so the checks after each
    // call must show by themselves whether it worked.
    auto choose = [&](const QString& title) {
        const std::optional<MenuCenter::Open>& open = MenuCenter::shared().current();
        ASSERT_TRUE(open && open->id == u"sketch-note");
        // The loop is left together with the activation, so the menu's entries are not walked on
        // after a call that may change them.
        for (const MenuEntry& entry : open->entries)
            if (entry.item.title == title) return MenuCenter::shared().activate(entry.item);
        FAIL() << title.toStdString();
    };

    QTest::mouseClick(page.view, Qt::RightButton, {}, QPoint(108, 70));
    choose(QStringLiteral("Delete"));
    EXPECT_TRUE(page.sketch.notes().isEmpty());
    EXPECT_EQ(page.sketch.past().size(), steps + 1);
    page.sketch.undo();
    ASSERT_EQ(page.sketch.notes().size(), 1);

    // Control with the left button opens the same menu as the right button; `choose` checks its
    // id. Nothing is typed here, as the field's text is enough to show which note was opened.
    QTest::mouseClick(page.view, Qt::LeftButton, Qt::ControlModifier, QPoint(108, 70));
    choose(QStringLiteral("Edit text"));
    EXPECT_TRUE(page.sketch.editingNote());
    NoteField* again = nullptr;
    for (NoteField* candidate : page.view->findChildren<NoteField*>())
        if (candidate->isVisible()) again = candidate;
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toPlainText(), QStringLiteral("Menu"));
    // The menu centre is shared by the whole process, so no menu is left open for the tests that
    // follow.
    MenuCenter::shared().close();
}

namespace {

// Sends mouse events directly because QTest's mouseMove takes neither modifiers nor fractions of a
// point, and the tests need both. A move names no button as its cause but has the left one held,
// so it is always part of a drag.
void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::KeyboardModifiers keys = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, keys);
    QApplication::sendEvent(target, &event);
}

// A stroke's points as (x, y) in the view it was drawn in.
QList<QPointF> shownPoints(const SketchStroke& stroke, double scale)
{
    // Dividing by the stroke's zoom gives page units, and `scale` turns those into view points:
    // 36.36 / (2 / 1.1) × 2 = 40. A third value in a point, its pressure, is left out. This holds
    // for a page that is not turned.
    QList<QPointF> out;
    for (const QList<double>& p : stroke.points) out.append(QPointF(p[0], p[1]) / stroke.zoom * scale);
    return out;
}

// The size goes to the pen or to the eraser, whichever the tool is, and without one the kit's size
// stays. It is set after the tool is selected, so nothing that selecting does to the sizes can
// replace it.
void select(FileSketch& sketch, const SketchKit::Tool& tool, std::optional<double> size = std::nullopt)
{
    SketchKit kit = sketch.kit();
    kit.select(tool);
    if (size && tool.pen) kit.size = *size;
    if (size && !tool.pen) kit.eraserSize = *size;
    sketch.setKit(kit);
}

} // namespace

TEST(SketchView, ShiftHeldDrawsAStraightSegmentInOneOfEightDirections)
{
    struct Case {
        QPointF to; // from the press, view points, with a wobble on the way
        // The heading expected, with y pointing down. The pointer's own directions are about 3.4°,
        // 47.3°, −92.4° and 138.4°, each of which goes to the nearest multiple of 45°.
        double degrees;
    };
    const Case cases[] = {{{200, 12}, 0}, {{120, 130}, 45}, {{-5, -120}, -90}, {{-90, 80}, 135}};
    for (const Case& c : cases) {
        Page page;
        page.sketch.setActive(true);
        const QPointF from(200, 150);
        mouse(page.view, QEvent::MouseButtonPress, from);
        // Under 16 stroke units from the anchor nothing is drawn yet.
        mouse(page.view, QEvent::MouseMove, from + QPointF(6, 5), Qt::ShiftModifier);
        // The move of (6, 5) is 7.8 view points long, about 7.1 stroke units, so the live stroke
        // still holds nothing but the press.
        ASSERT_EQ(page.view->liveStroke()->points.size(), 1);
        for (int i = 1; i <= 8; ++i)
            mouse(page.view, QEvent::MouseMove, from + c.to * i / 8 + QPointF(0, i % 2 ? 4 : -4), Qt::ShiftModifier);
        // A last move without the wobble puts the pointer at a known place, so the end of the
        // segment can be worked out exactly.
        mouse(page.view, QEvent::MouseMove, from + c.to, Qt::ShiftModifier);
        mouse(page.view, QEvent::MouseButtonRelease, from + c.to, Qt::ShiftModifier);
        ASSERT_EQ(page.sketch.strokes().size(), 1);
        const SketchStroke& stroke = page.sketch.strokes()[0];
        const QList<QPointF> shown = shownPoints(stroke, 2);
        const double h = c.degrees * std::numbers::pi / 180;
        // Every point on the line from the press at the snapped heading, one
        // about every 3 stroke units, the last the pointer projected on it.
        for (const QPointF& p : shown) {
            // The cross product of this offset with the heading is the point's distance from the
            // line, and it is zero for either way along it.
            const QPointF d = p - from;
            EXPECT_NEAR(d.x() * std::sin(h) - d.y() * std::cos(h), 0, 1e-6) << c.degrees;
        }
        // The dot product with the heading is how far along the line the pointer has come. For
        // (120, 130) at 45° that is 250 × 0.7071 ≈ 176.8 view points, and the sideways rest is
        // dropped.
        const double along = c.to.x() * std::cos(h) + c.to.y() * std::sin(h);
        EXPECT_NEAR(QLineF(shown.last(), from + QPointF(std::cos(h), std::sin(h)) * along).length(), 0, 1e-6);
        // View points divided by 1.1 are stroke units. 176.8 / 1.1 ≈ 160.7, and 160.7 / 3 rounds
        // to 54 gaps, so 55 points with the press. At least one gap is expected however short the
        // line.
        const double strokeLength = std::abs(along) / 1.1;
        EXPECT_EQ(stroke.points.size(), 1 + std::max(1, int(std::floor(strokeLength / 3 + 0.5)))) << c.degrees;
    }

    // Letting go of Shift keeps the straight part and draws on freely; Shift
    // again starts a new segment from the last point.
    Page page;
    page.sketch.setActive(true);
    mouse(page.view, QEvent::MouseButtonPress, {40, 40});
    mouse(page.view, QEvent::MouseMove, {140, 47}, Qt::ShiftModifier);
    mouse(page.view, QEvent::MouseMove, {200, 46}, Qt::ShiftModifier);
    mouse(page.view, QEvent::MouseMove, {230, 90});
    mouse(page.view, QEvent::MouseMove, {240, 130});
    mouse(page.view, QEvent::MouseMove, {250, 200}, Qt::ShiftModifier);
    mouse(page.view, QEvent::MouseMove, {245, 280}, Qt::ShiftModifier);
    mouse(page.view, QEvent::MouseButtonRelease, {245, 280});
    ASSERT_EQ(page.sketch.strokes().size(), 1);
    const QList<QPointF> shown = shownPoints(page.sketch.strokes()[0], 2);
    // Counts the leading points at the height of the press. It ends up as the index of the first
    // freely drawn point, and the checks below read the stroke's parts from there.
    qsizetype flat = 0;
    while (flat < shown.size() && std::abs(shown[flat].y() - 40) < 1e-6) ++flat;
    EXPECT_NEAR(shown[flat - 1].x(), 200, 1e-6) << "the straight part ends under the pointer";
    // The flat part is 160 view points long, about 145 stroke units or 48 gaps of 3, so 20 leaves
    // plenty of room while still ruling out a segment kept as its two ends.
    EXPECT_GT(flat, 20);
    EXPECT_NEAR(QLineF(shown[flat], QPointF(230, 90)).length(), 0, 1e-6) << "free drawing goes on from the pointer";
    EXPECT_NEAR(shown[flat + 1].x(), 240, 1e-6);
    for (qsizetype i = flat + 2; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i].x(), 240, 1e-6) << "the second segment goes straight down from the last point";
    // The second segment starts from (240, 130). The pointer at (245, 280) is projected on the
    // downward line, so x stays at 240 and only y follows the pointer.
    EXPECT_NEAR(shown.last().y(), 280, 1e-6);
    shotOf(page.view, "sketch-straight.png");
}

TEST(SketchView, ATabletsPressureWidensThePenOnceItGivesMoreThanItsMiddle)
{
    // Whether the committed stroke makes its pressure up from the hand's
    // speed, by the pressures of the tablet's moves.
    struct Case {
        QList<double> moves;
        bool simulated;
    };
    // Exactly 0.5 does not count as more than the middle, so a device that reports only that value
    // stays simulated. One higher move is enough, as in {0.3, 0.6}. The press at 0.5 and the
    // release at 0 are the same in each case and do not decide it.
    const Case cases[] = {{{0.5, 0.5, 0.5}, true}, {{0.5, 0.5, 0.8}, false}, {{0.3, 0.6}, false}, {{0, 0}, true}};
    for (const Case& c : cases) {
        Page page;
        page.sketch.setActive(true);
        tablet(page.view, QEvent::TabletPress, {40, 100}, 0.5);
        for (qsizetype i = 0; i < c.moves.size(); ++i)
            tablet(page.view, QEvent::TabletMove, {60.0 + 30 * i, 100}, c.moves[i]);
        tablet(page.view, QEvent::TabletRelease, {200, 100}, 0);
        ASSERT_EQ(page.sketch.strokes().size(), 1);
        ASSERT_TRUE(page.sketch.strokes()[0].shape);
        EXPECT_EQ(page.sketch.strokes()[0].shape->simulatePressure, c.simulated) << c.moves.size();
    }

    // A light and a firm line of the same pen: the firm one is wider.
    Page page;
    page.sketch.setActive(true);
    select(page.sketch, SketchKit::Tool::of(Ink::PenID::pen), 8);
    for (const auto& [y, pressure] : {std::pair{80.0, 0.12}, std::pair{200.0, 0.95}}) {
        tablet(page.view, QEvent::TabletPress, {40, y}, pressure);
        for (int x = 44; x <= 360; x += 4) tablet(page.view, QEvent::TabletMove, {double(x), y}, pressure);
        tablet(page.view, QEvent::TabletRelease, {360, y}, 0);
    }
    ASSERT_EQ(page.sketch.strokes().size(), 2);
    const QImage shot = shotOf(page.view, "sketch-pressure.png");
    // Counts the dark pixels down the column x = 200 between two heights, which is the thickness
    // of a level line there. The ranges 50 to 110 and 170 to 230 each hold one of the two lines,
    // at y = 80 and y = 200.
    const auto thickness = [&](int y0, int y1) {
        int dark = 0;
        for (int y = y0; y <= y1; ++y) dark += qGray(shot.pixel(200, y)) < 128;
        return dark;
    };
    const int light = thickness(50, 110), firm = thickness(170, 230);
    // 8 × 1.1 points at full pressure; the pen narrows to half with none.
    EXPECT_NEAR(firm, 8.8, 1.5);
    // Half of 8.8 is 4.4 and 0.7 of it about 6.2, so the limit lies between the thinnest and the
    // full line. The lower bound below makes sure the light line is there at all, as no line would
    // also be thinner.
    EXPECT_LT(light, 0.7 * firm);
    EXPECT_GT(light, 3);
}

TEST(SketchView, EachMoveRepaintsOnlyNearThePenTip)
{
    Page page;
    page.sketch.setActive(true);
    // repaint paints before it returns, where update would wait for the event loop. The test
    // relies on that throughout, because lastPainted tells only of the latest painting and must be
    // read after each single move.
    page.view->repaint();
    using Layer = SketchPageView::Layer;
    const QImage blank = shotOf(page.view, "sketch-live-blank.png");
    for (int y = 0; y < blank.height(); y += 7)
        for (int x = 0; x < blank.width(); x += 7)
            ASSERT_EQ(blank.pixelColor(x, y), QColor(Qt::white)) << "nothing shows on a page without marks";
    EXPECT_EQ(page.view->covered(), QRect(0, 0, 400, 300));
    EXPECT_EQ(page.view->density(), page.view->devicePixelRatioF());

    select(page.sketch, SketchKit::Tool::of(Ink::PenID::fineliner), 2);
    mouse(page.view, QEvent::MouseButtonPress, {20, 150});
    page.view->repaint();
    EXPECT_EQ(page.view->lastPainted(Layer::live), QRect(0, 0, 400, 300)) << "a press paints the live picture whole";
    // A move under 1.1 stroke units is dropped: nothing is painted.
    mouse(page.view, QEvent::MouseMove, {20.8, 150});
    page.view->repaint();
    // 0.8 view points are about 0.73 stroke units, under the limit. The next move, to 22, is 2
    // points from the press, about 1.82 units, and is kept.
    EXPECT_EQ(page.view->liveStroke()->points.size(), 1);
    mouse(page.view, QEvent::MouseMove, {22, 150});
    page.view->repaint();
    EXPECT_EQ(page.view->lastPainted(Layer::live), QRect(0, 0, 400, 300)) << "the first move after a restart";
    for (int x = 24; x <= 380; x += 2) {
        // The wave swings 20 points either side of y = 150, so the tip moves up and down as well
        // as along. Steps of 2 in x are always long enough to be kept.
        mouse(page.view, QEvent::MouseMove, {double(x), 150 + std::sin(x / 30.0) * 20});
        page.view->repaint();
        const QRect painted = page.view->lastPainted(Layer::live);
        ASSERT_TRUE(painted.contains(QPoint(x, int(150 + std::sin(x / 30.0) * 20)))) << x;
        // Only past x = 300 is the line long enough to tell a small repaint near the tip from one
        // of the whole line, which began at x = 20.
        if (x > 300) {
            EXPECT_GT(painted.left(), 100) << "far behind the tip the line is not painted again";
            EXPECT_LT(painted.width() * painted.height(), 400 * 300 / 3);
        }
    }
    mouse(page.view, QEvent::MouseButtonRelease, {380, 150});
    page.view->repaint();
    const QImage shot = shotOf(page.view, "sketch-live-committed.png");
    // At x = 200 the wave stands at y = 150 + 20 × sin(6.67), about 157.
    EXPECT_LT(qGray(shot.pixel(200, int(150 + std::sin(200 / 30.0) * 20))), 100) << "committed, the line stays";

    // A highlighter being drawn multiplies with the page in the highlights'
    // picture; the live picture stays empty.
    select(page.sketch, SketchKit::Tool::of(Ink::PenID::highlighter));
    mouse(page.view, QEvent::MouseButtonPress, {40, 60});
    for (int x = 50; x <= 300; x += 10) mouse(page.view, QEvent::MouseMove, {double(x), 60});
    page.view->repaint();
    const QImage glowing = shotOf(page.view, "sketch-live-highlighter.png");
    EXPECT_GT(glowing.pixelColor(200, 60).red(), 200);
    EXPECT_LT(glowing.pixelColor(200, 60).blue(), 150);
    mouse(page.view, QEvent::MouseButtonRelease, {300, 60});
}

// `covered` is in the view's own coordinates. The window shows 300 points of the 2000, and the
// pictures reach 100 further on each side, a quarter of 400, but not past the page's edge: 0 to
// 400 at the top.
TEST(SketchView, TheMarksCoverOnlyWhatIsInSightAndAQuarterMore)
{
    // A tall page scrolled in a 400 × 300 window, as the PDF viewer moves
    // its pages.
    FileSketch sketch;
    QWidget window;
    window.resize(400, 300);
    auto* view = new SketchPageView(&sketch, 0, &window);
    view->setGeometry(0, 0, 400, 2000);
    view->setPageSize(QSizeF(200, 1000));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    SketchStroke stroke;
    stroke.points = {{20, 20}, {380, 1980}};
    sketch.add(stroke);
    view->repaint();
    using Layer = SketchPageView::Layer;
    EXPECT_EQ(view->covered(), QRect(0, 0, 400, 400));

    // Now 80 to 380 is in sight, still inside the 0 to 400 already covered, so scrolling a little
    // costs no painting.
    view->move(0, -80);
    view->repaint();
    EXPECT_EQ(view->covered(), QRect(0, 0, 400, 400)) << "within the margin nothing moves";

    view->move(0, -900);
    view->repaint();
    // In sight is 900 to 1200, outside what was covered. With 100 more above and below, that makes
    // 800 to 1300, a height of 500.
    EXPECT_EQ(view->covered(), QRect(0, 800, 400, 500));
    EXPECT_EQ(view->lastPainted(Layer::ink), QRect(0, 800, 400, 500));

    // Scale requests settle 0.12 s after the last; a settle with nothing
    // new to cover keeps what is covered.
    view->settle(false);
    view->settle(false);
    // About twice the 0.12 s, so the settle that was asked for has surely run before the check.
    QTest::qWait(250);
    view->repaint();
    EXPECT_EQ(view->covered(), QRect(0, 800, 400, 500));
}

TEST(SketchView, AnEraserOnAPageWithoutInkIsNotKeptAndNeverTouchesSavedMarks)
{
    // Declared before the page because the callback holds a reference to it and the view may call
    // it for as long as the page lives.
    int savedAsks = 0;
    // The file's own ink: a band across the middle of the page.
    Page page([&](SketchPageView& view) {
        // `pixels` is the size of the whole page in pixels and `part` the piece wanted. The
        // picture returned has the size of the part, with its corner at the part's corner.
        view.savedMarks = [&](bool highlights, const QSize& pixels, const QRect& part) {
            ++savedAsks;
            QImage marks(part.size(), QImage::Format_ARGB32_Premultiplied);
            marks.fill(Qt::transparent);
            if (!highlights) {
                QPainter painter(&marks);
                // Moves the origin back to the page's corner, so the band is placed by the whole
                // page's height and falls in the right place whichever part is asked for.
                painter.translate(-part.topLeft());
                painter.fillRect(QRect(0, pixels.height() / 2 - 10, pixels.width(), 20), QColor(0, 0, 200));
            }
            return marks;
        };
    });
    page.sketch.setActive(true);
    page.view->repaint();
    ASSERT_EQ(shotOf(page.view, "sketch-saved-band.png").pixelColor(100, 150), QColor(0, 0, 200));

    select(page.sketch, SketchKit::Tool::eraser());
    mouse(page.view, QEvent::MouseButtonPress, {20, 150});
    for (int x = 30; x <= 380; x += 10) mouse(page.view, QEvent::MouseMove, {double(x), 150});
    mouse(page.view, QEvent::MouseButtonRelease, {380, 150});
    // The sweep ran along the file's own band at y = 150, so marks from the file do not count as
    // something to erase.
    EXPECT_TRUE(page.sketch.strokes().isEmpty()) << "nothing to erase: the eraser is not kept";
    EXPECT_TRUE(page.sketch.past().isEmpty());

    // Over ink it is kept, and clears the ink but not the file's own marks.
    select(page.sketch, SketchKit::Tool::of(Ink::PenID::pen), 20);
    mouse(page.view, QEvent::MouseButtonPress, {200, 20});
    for (int y = 30; y <= 280; y += 10) mouse(page.view, QEvent::MouseMove, {200, double(y)});
    mouse(page.view, QEvent::MouseButtonRelease, {200, 280});
    // An eraser of 30 is about 33 points wide on screen. Swept along y = 100 it clears roughly y =
    // 84 to 116 of the upright line at x = 200, so y = 60 is well outside it.
    select(page.sketch, SketchKit::Tool::eraser(), 30);
    page.view->repaint();
    mouse(page.view, QEvent::MouseButtonPress, {20, 100});
    for (int x = 30; x <= 380; x += 10) {
        mouse(page.view, QEvent::MouseMove, {double(x), 100});
        // Painting after each move runs the drawing of an eraser still in progress too, and not
        // just that of the finished one.
        page.view->repaint();
    }
    mouse(page.view, QEvent::MouseButtonRelease, {380, 100});
    // The eraser is kept as a stroke of its own after the pen's, and the pen's stroke stays in the
    // list: the ink is covered when drawn, not cut.
    ASSERT_EQ(page.sketch.strokes().size(), 2);
    EXPECT_TRUE(page.sketch.strokes()[1].erases());
    const QImage shot = shotOf(page.view, "sketch-erased.png");
    EXPECT_GT(qGray(shot.pixel(200, 100)), 200) << "the ink is gone under the eraser";
    EXPECT_LT(qGray(shot.pixel(200, 60)), 128) << "and stays beside it";
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(0, 0, 200)) << "the file's own mark is untouched";
    EXPECT_GT(savedAsks, 0);
}

// The file's own marks are drawn elsewhere: while they are, the view shows
// what it has (nothing at first, then the picture it had, stretched to the
// zoom) and paints them once told they have come.
TEST(SketchView, SavedMarksStillBeingDrawnLeaveWhatIsShownUntilTheyCome)
{
    bool come = false;
    QColor band(0, 0, 200);
    Page page([&](SketchPageView& view) {
        view.savedMarks = [&](bool highlights, const QSize& pixels, const QRect& part) -> std::optional<QImage> {
            if (highlights) return QImage();
            // No value means the marks are still being drawn and what is shown must stay. The null
            // picture returned for highlights is an answer: there are none to show.
            if (!come) return std::nullopt;
            // A band across the middle of the page.
            QImage marks(part.size(), QImage::Format_ARGB32_Premultiplied);
            marks.fill(Qt::transparent);
            QPainter painter(&marks);
            painter.translate(-part.topLeft());
            painter.fillRect(QRect(0, pixels.height() / 2 - 10, pixels.width(), 20), band);
            return marks;
        };
    });
    page.view->repaint();
    EXPECT_EQ(shotOf(page.view, "sketch-saved-marks-coming.png").pixelColor(100, 150), QColor(Qt::white));
    come = true;
    // The view is told here that the marks have come, and the repaint after it then gets a real
    // picture from the callback.
    page.view->savedMarksDrawn();
    page.view->repaint();
    EXPECT_EQ(shotOf(page.view, "sketch-saved-marks-come.png").pixelColor(100, 150), band);

    // Twice the zoom: the marks for it are drawn again, the old ones stay
    // meanwhile where the page now shows them.
    come = false;
    // Keeps the old blue in `first` and makes the band red from here on, so the colour alone tells
    // the old stretched picture from a newly drawn one.
    const QColor first = std::exchange(band, QColor(200, 0, 0));
    page.window.resize(800, 600);
    page.view->setGeometry(0, 0, 800, 600);
    // With true the view settles at once instead of after the delay, so the callback is asked for
    // the new zoom straight away and answers that it is not ready.
    page.view->settle(true);
    page.view->repaint();
    EXPECT_EQ(shotOf(page.view, "sketch-saved-marks-stretched.png").pixelColor(200, 300), first)
        << "what it had stays";
    come = true;
    page.view->savedMarksDrawn();
    page.view->repaint();
    const QImage shot = shotOf(page.view, "sketch-saved-marks-zoomed-come.png");
    EXPECT_EQ(shot.pixelColor(200, 300), band);
    // The band is always 20 pixels high, so drawn for 600 it covers 290 to 310. The old one
    // stretched to twice its height would cover 280 to 320, and y = 285 lies between the two.
    EXPECT_EQ(shot.pixelColor(200, 285), QColor(Qt::white)) << "drawn for the zoom, not stretched";
}

// Worked out for each row: size 2 is lifted to r = 3.5 × 1.1 = 3.85, and 2r + 6 = 13.7 gives 14,
// the same as size 7. Size 20 gives 22 + 6 = 28, and the eraser's 28 gives 30.8 + 6 = 36.8, so 37.
TEST(SketchView, TheRingCursorIsAsWideAsTheLineOnScreenAndNoNarrowerThanASevenPointPen)
{
    Page page;
    page.sketch.setActive(true);
    struct Case {
        SketchKit::Tool tool;
        double size;
        int side; // 2r + 6, r = max(size ÷ 2, 3.5) × 1.1
    };
    const Case cases[] = {{SketchKit::Tool::of(Ink::PenID::pen), 2, 14},
                          {SketchKit::Tool::of(Ink::PenID::pen), 7, 14},
                          {SketchKit::Tool::of(Ink::PenID::marker), 20, 28},
                          {SketchKit::Tool::eraser(), 28, 37}};
    QImage sheet(4 * 44, 44, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(200, 200, 200));
    QPainter painter(&sheet);
    for (int i = 0; i < 4; ++i) {
        select(page.sketch, cases[i].tool, cases[i].size);
        page.view->updateCursor({100, 100});
        const QCursor cursor = page.view->cursor();
        const QPixmap ring = cursor.pixmap();
        EXPECT_EQ(ring.deviceIndependentSize().toSize(), QSize(cases[i].side, cases[i].side)) << cases[i].size;
        // The hot spot is in whole points, so the odd side of 37 gives 18.
        EXPECT_EQ(cursor.hotSpot(), QPoint(cases[i].side / 2, cases[i].side / 2));
        painter.drawPixmap(QPointF(44 * i + 22 - ring.deviceIndependentSize().width() / 2, 22 - ring.deviceIndependentSize().height() / 2), ring);
        const QImage picture = ring.toImage();
        // Taken from the picture's own width because its pixels are the device's, which may be
        // more than the cursor's side in points.
        const int centre = picture.width() / 2;
        if (cases[i].tool.isEraser()) EXPECT_GT(qAlpha(picture.pixel(centre, centre)), 150) << "the eraser's crosshair";
        else EXPECT_EQ(qAlpha(picture.pixel(centre, centre)), 0);
    }
    painter.end();
    sheet.save(test::buildDir() + QStringLiteral("/shots/sketch-ring-cursors.png"));
}

namespace {

// Sends one step of a two-finger gesture to `host`. The tests pass the window, not the view, so
// the view has to notice a pinch that is not addressed to it. The event resizes nothing; the test
// does that itself, as a viewer would.
void pinch(QWidget* host, Qt::NativeGestureType type, double value = 0)
{
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 150), QPointF(200, 150),
                              host->mapToGlobal(QPointF(200, 150)), value, QPointF());
    QApplication::sendEvent(host, &event);
}

} // namespace

// The host resizes the view with each zoom step, as both viewers do. What
// is painted afresh shows as a page shown at that zoom from the start does;
// what is stretched shows otherwise (its edges are those of another zoom).
TEST(SketchView, AZoomStretchesWhatIsPaintedAndPaintsItAfreshOnceItSettles)
{
    SketchStroke stroke;
    stroke.color = QStringLiteral("#000000");
    stroke.points = {{20, 30}, {180, 30}};
    // The picture to compare with: a new page with the same stroke, brought to the size and
    // settled at once. It is taken of the window, so it is 400 × 300 at any zoom and can be
    // compared pixel by pixel.
    const auto freshAt = [&](QSize size) {
        Page fresh;
        fresh.sketch.add(stroke);
        fresh.view->resize(size);
        fresh.view->settle(true);
        fresh.view->repaint();
        return shotOf(&fresh.window, "sketch-zoom-fresh.png");
    };
    Page page;
    page.sketch.add(stroke);
    page.view->repaint();
    const QRect whole(0, 0, 400, 300);
    ASSERT_EQ(page.view->covered(), whole);

    // Steps closer together than a settle: the line is stretched, not painted.
    for (const QSize size : {QSize(480, 360), QSize(600, 450), QSize(300, 225), QSize(800, 600)}) {
        page.view->resize(size);
        page.view->repaint();
        // `covered` changes only when the pictures are painted again, so its old value shows that
        // these repaints only stretched them.
        EXPECT_EQ(page.view->covered(), whole) << size.width();
    }
    const QImage stretched = shotOf(&page.window, "sketch-zoom-stretched.png");
    // The line is at y = 30 on the page: 60 in the view at first, and 120 now that the view is
    // four times the page's size.
    EXPECT_LT(qGray(stretched.pixel(200, 120)), 100) << "the line where the zoom puts it";
    EXPECT_GT(qGray(stretched.pixel(200, 60)), 200) << "and not where it was";
    const QImage fresh800 = freshAt(QSize(800, 600));
    EXPECT_NE(stretched, fresh800) << "stretched, not painted";
    // No call asks for the settle here; it has to come by itself after the last resize. Each try
    // repaints, because `covered` moves on only with a painting.
    ASSERT_TRUE(test::waitUntil([&] {
        page.view->repaint();
        return page.view->covered() != whole;
    }));
    // The window shows the view's top left 400 × 300. The 100 more goes to the right and below, as
    // there is nothing above or to the left.
    EXPECT_EQ(page.view->covered(), QRect(0, 0, 500, 400)) << "what is in sight and a quarter more";
    const QImage settled = shotOf(&page.window, "sketch-zoom-settled.png");
    EXPECT_EQ(settled, fresh800) << "painted afresh for the zoom it settled at";

    // Through a pinch nothing is painted however long it lasts, and at its
    // end at once.
    pinch(&page.window, Qt::BeginNativeGesture);
    for (const QSize size : {QSize(840, 630), QSize(880, 660), QSize(1000, 750)}) {
        pinch(&page.window, Qt::ZoomNativeGesture, 0.05);
        page.view->resize(size);
        page.view->repaint();
    }
    // Well past the 0.12 s after which the view would otherwise have settled, so only the pinch
    // can be holding it back.
    QTest::qWait(300);
    page.view->repaint();
    const QImage fresh1000 = freshAt(QSize(1000, 750));
    EXPECT_NE(shotOf(&page.window, "sketch-zoom-pinched.png"), fresh1000)
        << "a pinch holds the pictures past the settle";
    pinch(&page.window, Qt::EndNativeGesture);
    page.view->repaint();
    EXPECT_EQ(shotOf(&page.window, "sketch-zoom-pinch-ended.png"), fresh1000);

    // A zoom out that shows more than the pictures cover paints at once.
    page.view->resize(400, 300);
    page.view->repaint();
    // The pictures reached 500 × 400 at five times the page's size, which is 100 × 80 page units.
    // Now the whole 200 × 150 is in sight, so stretching would leave bare page, and the repaint
    // does not wait for a settle.
    EXPECT_EQ(page.view->covered(), whole);
    EXPECT_EQ(shotOf(&page.window, "sketch-zoom-out.png"), freshAt(QSize(400, 300)));
}

// Animations run on a clock the test moves, so the fade is seen at its middle.
class HeldClock : public QAnimationDriver {
public:
    qint64 now = 0;
    // Installing makes this the clock of the thread's animations in place of Qt's own. The
    // destructor gives that back, so later tests run on real time again.
    HeldClock() { install(); }
    ~HeldClock() override { uninstall(); }
    qint64 elapsed() const override { return now; }
    void step(qint64 ms)
    {
        // The time moves first, because advance makes the animations read it through elapsed.
        now += ms;
        advance();
    }
};

TEST(SketchView, TheRingFadesOutOnceItsTimeIsOver)
{
    Page page;
    HeldClock clock;
    // The clock is already installed, so the fade that follows these 0.02 s runs on it and stands
    // still until the test steps it.
    page.view->ring(0.02);
    // Alone over white, the ring's yellow at three quarters.
    const auto blueAtEdge = [&](const char* name) { return qBlue(shotOf(page.view, name).pixel(2, 150)); };
    const int full = blueAtEdge("sketch-page-ring.png");
    // Three quarters of a yellow without blue over white leaves 255 × 0.25 ≈ 64. The blue channel
    // thus measures the fade: it rises from 64 to 255 as the ring goes.
    EXPECT_NEAR(full, 64, 12);
    // A started fade moves with the clock only once the event loop has taken
    // up its start, which Qt posts twice over (the animation to its timer,
    // the timer to the clock), and the clock runs from then on. On a slow
    // machine the fade is found well before that.
    ASSERT_TRUE(test::waitUntil(
        [&] { return page.view->findChild<QVariantAnimation*>() != nullptr && clock.isRunning(); }));
    EXPECT_NEAR(blueAtEdge("sketch-page-ring-held.png"), full, 4) << "its time over, the ring fades rather than going";
    clock.step(60);
    const int half = blueAtEdge("sketch-page-ring-fading.png");
    // The middle is only bounded, 40 away from either end, so the test does not depend on the
    // exact curve of the fade.
    EXPECT_GT(half, full + 40);
    EXPECT_LT(half, 255 - 40);
    // 140 ms in all, by which time the fade must be over and the edge pure white.
    clock.step(80);
    EXPECT_EQ(blueAtEdge("sketch-page-ring-gone.png"), 255);
}

// The PDF viewer drops the views of pages scrolled away, and all of them
// when it reads the file afresh, whether or not a pen is down.
TEST(SketchView, AViewThatGoesMidStrokeKeepsTheStrokeAndMergesSamplesAgain)
{
    // This setting belongs to the whole application: with it Qt merges quick moves into one. The
    // view turns it off during a stroke to get each sample and has to restore it, so the test
    // first puts it in a known state.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    Page page;
    page.sketch.setActive(true);
    int wordsAsked = 0;
    const struct {
        Ink::PenID pen;
        int points;
    } cases[] = {{Ink::PenID::pen, 21}, {Ink::PenID::highlighter, 11}};
    for (const auto& c : cases) {
        // The first round uses the page's view. That one is deleted below, so the second round
        // makes a new one on the same sketch; clearing the pointer is what tells the rounds apart.
        SketchPageView* view = page.view ? page.view : new SketchPageView(&page.sketch, 0, &page.window);
        page.view = nullptr;
        view->setGeometry(0, 0, 400, 300);
        view->setPageSize(QSizeF(200, 150));
        // Words over the whole page: a finished sweep would snap to them.
        view->textWords = [&] {
            ++wordsAsked;
            // The word covers page heights 40 to 52, view points 80 to 104, so the sweep at 92
            // runs right through it and would find it if the view asked.
            return QList<TextLines::Word>{{QRectF(0, 40, 200, 12), QStringLiteral("words"), 0}};
        };
        view->show();
        select(page.sketch, SketchKit::Tool::of(c.pen), 8);
        mouse(view, QEvent::MouseButtonPress, {20, 92});
        // The press and `points` − 1 moves give `points` samples. They are 10 view points apart,
        // about 9 stroke units, so none is dropped as too short.
        for (int i = 1; i < c.points; ++i) mouse(view, QEvent::MouseMove, {20.0 + i * 10, 92});
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
        // No release is sent. The view's destructor alone has to hand over the stroke and restore
        // the setting.
        delete view;
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents))
            << Ink::rawValue(c.pen).toStdString();
        ASSERT_FALSE(page.sketch.strokes().isEmpty());
        EXPECT_EQ(page.sketch.strokes().last().pen, Ink::rawValue(c.pen));
        // A highlighter stroke snapped to the word or straightened would not have its 11 samples,
        // so the count shows that the stroke was left as it came.
        EXPECT_EQ(page.sketch.strokes().last().points.size(), c.points) << "kept as drawn";
    }
    EXPECT_EQ(page.sketch.strokes().size(), 2);
    EXPECT_EQ(page.sketch.past().size(), 2) << "each one step";
    EXPECT_EQ(wordsAsked, 0) << "a going view asks its host for nothing";
}
