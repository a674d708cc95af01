// The page overlay takes mouse and tablet strokes while drawing and draws
// the sketch's marks over the page.
#include "interface/MenuCenter.h"
#include "sketch/FileSketch.h"
#include "sketch/NoteField.h"
#include "sketch/SketchPageView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QInputDevice>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

void tablet(QWidget* target, QEvent::Type type, QPointF at, double pressure)
{
    static const QPointingDevice* pen = new QPointingDevice(
        QStringLiteral("stylus"), 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    QTabletEvent event(type, pen, at, target->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       type == QEvent::TabletRelease ? Qt::LeftButton : Qt::LeftButton,
                       type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(target, &event);
}

struct Page {
    FileSketch sketch;
    QWidget window;
    SketchPageView* view = new SketchPageView(&sketch, 0, &window);
    Page()
    {
        window.resize(400, 300);
        view->setGeometry(0, 0, 400, 300);
        // A PDF page (it has words) of 200 × 150 units shown twice its size.
        view->setPageSize(QSizeF(200, 150));
        view->textWords = [] { return QList<TextLines::Word>{}; };
        window.show();
    }
};

} // namespace

TEST(SketchView, TakesTheTabletPensPressureAndTheMouseOnlyWhileDrawing)
{
    Page page;
    QTest::mousePress(page.view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(page.view, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_TRUE(page.sketch.strokes().isEmpty()) << "looking, not drawing";

    page.sketch.setActive(true);
    tablet(page.view, QEvent::TabletPress, {40, 100}, 0.2);
    for (int i = 1; i <= 10; ++i) tablet(page.view, QEvent::TabletMove, {40.0 + i * 30, 100}, 0.2 + i * 0.08);
    tablet(page.view, QEvent::TabletRelease, {340, 100}, 0);
    ASSERT_EQ(page.sketch.strokes().size(), 1);
    const SketchStroke& pen = page.sketch.strokes()[0];
    ASSERT_EQ(pen.points.size(), 11);
    EXPECT_DOUBLE_EQ(pen.points[0][2], 0.2);
    EXPECT_NEAR(pen.points[10][2], 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(pen.zoom, 2) << "strokes keep the view's units and say how many make a page unit";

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
    EXPECT_EQ(page.sketch.strokes()[1].points[0].size(), 2) << "a mouse gives no pressure";

    QImage shot(page.view->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    page.view->render(&shot);
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    shot.save(test::buildDir() + QStringLiteral("/shots/sketch-page-ink.png"));
    EXPECT_LT(qGray(shot.pixel(200, 100)), 60) << "the pen's dark ink";
    const QColor glow = shot.pixelColor(200, 200);
    EXPECT_GT(glow.red(), 200);
    EXPECT_LT(glow.blue(), 150) << "the highlighter's yellow";
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(Qt::white));
}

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
    QTest::mouseClick(page.view, Qt::LeftButton, {}, QPoint(200, 100));
    ASSERT_EQ(page.sketch.notes().size(), 1);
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
    QRect area;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) area |= QRect(x, y, 1, 1);
    return area;
}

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
    page.view->setPageSize(QSizeF(200, 150), 1);
    page.sketch.setActive(true);
    QTest::mousePress(page.view, Qt::LeftButton, {}, QPoint(40, 20));
    for (int x = 60; x <= 340; x += 20) QTest::mouseMove(page.view, QPoint(x, 20));
    QTest::mouseRelease(page.view, Qt::LeftButton, {}, QPoint(340, 20));
    ASSERT_EQ(page.sketch.strokes().size(), 1);
    const SketchStroke& stroke = page.sketch.strokes()[0];
    // Shown (20, 10) is (10, 200 − 20) of the page itself, in units of the
    // view it was drawn in (twice the page's).
    EXPECT_DOUBLE_EQ(stroke.points.front()[0], 20);
    EXPECT_DOUBLE_EQ(stroke.points.front()[1], 360);
    EXPECT_DOUBLE_EQ(stroke.points.back()[1], 60) << "a stroke across the page as shown runs up the page";

    page.sketch.setTextTool(true);
    QTest::mouseClick(page.view, Qt::LeftButton, {}, QPoint(100, 120));
    ASSERT_EQ(page.sketch.notes().size(), 1);
    EXPECT_DOUBLE_EQ(page.sketch.notes()[0].x, 60);
    EXPECT_DOUBLE_EQ(page.sketch.notes()[0].y, 150);
    auto* field = page.view->findChild<NoteField*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Upright"));
    QTest::keyClick(field, Qt::Key_Escape);

    const QImage shot = shotOf(page.view, "sketch-turned-page.png");
    EXPECT_LT(qGray(shot.pixel(200, 20)), 80) << "the stroke where it was drawn";
    const QRect note = darkArea(shot.copy(0, 100, 400, 200));
    ASSERT_FALSE(note.isEmpty());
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
    auto* field = page.view->findChild<NoteField*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Escape);
}

} // namespace

TEST(SketchView, ANoteIsDraggedAsOneStepStaysOnThePageAndAClickTypesInItAgain)
{
    Page page;
    ASSERT_NO_FATAL_FAILURE(writeNote(page, QStringLiteral("Move me")));
    page.sketch.setTextTool(false);
    const qsizetype steps = page.sketch.past().size();

    struct Drag {
        const char* name;
        QPoint to;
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
    QPoint grip(104, 68);
    for (const Drag& d : drags) {
        QTest::mousePress(page.view, Qt::LeftButton, {}, grip);
        // Leave the note, step by step, as a hand does.
        const QPoint from = grip;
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
        grip = (QPointF(page.sketch.notes()[0].x, page.sketch.notes()[0].y) * 2).toPoint() + QPoint(4, 8);
    }
    EXPECT_EQ(page.sketch.past().size(), steps + 4) << "each move is one step";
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
    auto choose = [&](const QString& title) {
        const std::optional<MenuCenter::Open>& open = MenuCenter::shared().current();
        ASSERT_TRUE(open && open->id == u"sketch-note");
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

    QTest::mouseClick(page.view, Qt::LeftButton, Qt::ControlModifier, QPoint(108, 70));
    choose(QStringLiteral("Edit text"));
    EXPECT_TRUE(page.sketch.editingNote());
    NoteField* again = nullptr;
    for (NoteField* candidate : page.view->findChildren<NoteField*>())
        if (candidate->isVisible()) again = candidate;
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toPlainText(), QStringLiteral("Menu"));
    MenuCenter::shared().close();
}
