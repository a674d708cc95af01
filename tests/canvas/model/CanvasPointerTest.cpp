#include "canvas/CanvasFixture.h"

#include <QSignalSpy>

#include "library/CardGeometry.h"
#include "library/Library.h"

#include <cmath>

namespace corbelia::test {

using CanvasPointerTest = CanvasFixture;

namespace {

CanvasModel::PointerEvent movedAt(QWidget* window, QPointF at)
{
    CanvasModel::PointerEvent event;
    event.window = window;
    event.windowPos = at;
    return event;
}

} // namespace

// The pointer counts only over the bare canvas: chrome frames, the window
// buttons outside full screen and covering surfaces all give no hover.
TEST_F(CanvasPointerTest, HoverOnlyOverTheBareCanvas)
{
    QWidget window;
    model->setWindow(&window);
    const Node card = add(NodeKind::page, {0, 0});
    showTopLevel(QSizeF(1000, 700));
    model->setFrameInWindow(QRectF(0, 0, 1000, 700));
    model->setChromeFrame(QStringLiteral("dock"), QRectF(450, 330, 100, 40));
    StandInSurfaces surfaces;
    const ScopedProvider<CanvasSurfaces> guard(&surfaces);
    // The card covers view points 403.2 ... 596.8 by 226.8 ... 473.2.
    model->setChromeFrame(QStringLiteral("crumbs"), QRectF(0, 0, 200, 20));
    struct Case {
        QPointF at;
        bool palette;
        bool fullScreen;
        std::optional<QString> hover;
    };
    const Case cases[] = {
        {{420, 250}, false, false, card.id},     // on the card
        {{500, 350}, false, false, std::nullopt}, // the dock lies over the card there
        {{420, 250}, true, false, std::nullopt}, // the palette covers the canvas
        {{50, 50}, false, false, std::nullopt},  // the window buttons
        {{700, 600}, false, false, std::nullopt}, // bare canvas
    };
    for (const Case& c : cases) {
        surfaces.palette = c.palette;
        surfaces.full = c.fullScreen;
        model->trackPointer(movedAt(&window, c.at));
        EXPECT_EQ(model->hover(), c.hover) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(model->pointed(), c.hover);
    }
    // Only the dock, zoom and actions frames tell their watchers they
    // moved; the others are kept all the same.
    QSignalSpy moved(model.get(), &CanvasModel::chromeFramesChanged);
    model->setChromeFrame(QStringLiteral("crumbs"), QRectF(0, 0, 240, 20));
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(model->chromeFrames().value(QStringLiteral("crumbs")), QRectF(0, 0, 240, 20));
    model->setChromeFrame(QStringLiteral("dock"), QRectF(450, 320, 100, 40));
    EXPECT_EQ(moved.count(), 1);

    // An event of another window leaves the pointer alone.
    model->trackPointer(movedAt(&window, QPointF(420, 250)));
    QWidget other;
    model->trackPointer(movedAt(&other, QPointF(700, 600)));
    EXPECT_EQ(model->hover(), card.id);
    model->setWindow(nullptr);
}

// Selected cards are tested first, then the others from the top down.
TEST_F(CanvasPointerTest, HitTestOrder)
{
    const QStringList ids = addMany(NodeKind::page, {QPointF(0, 0), QPointF(40, 0)});
    showTopLevel();
    const QPointF between = model->viewPoint(QPointF(20, 0));
    EXPECT_EQ(model->card(between, {}), ids[1]);
    model->select({ids[0]}, true);
    EXPECT_EQ(model->card(between, {}), ids[0]);
    EXPECT_EQ(model->card(between, {ids[0]}), ids[1]);
    EXPECT_EQ(model->card(QPointF(5, 5), {}), std::nullopt);
    // At zoom 1 a page card measures 193.6 x 246.4 view points.
    const std::optional<QRectF> rect = model->screenRect(ids[0]);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->width(), 193.6, 1e-9);
    EXPECT_NEAR(rect->height(), 246.4, 1e-9);
    EXPECT_FALSE(model->screenRect(QStringLiteral("nothing")));
}

// The marquee appears beyond 3 points, flips the cards it touches against
// the selection it started from, and Escape takes it back.
TEST_F(CanvasPointerTest, MarqueeSelects)
{
    const QStringList ids = addMany(NodeKind::page, {QPointF(-300, 0), QPointF(300, 0)});
    showTopLevel();
    const QPointF a = model->viewPoint(QPointF(-300, 0));
    const QPointF b = model->viewPoint(QPointF(300, 0));
    model->canvasDragChanged(QPointF(10, 10), QPointF(13, 13));
    EXPECT_FALSE(model->marquee());
    model->canvasDragChanged(QPointF(10, 10), QPointF(13.5, 10));
    EXPECT_TRUE(model->marquee());
    model->canvasDragChanged(QPointF(10, 10), a);
    EXPECT_EQ(model->selection(), QSet<QString>{ids[0]});
    EXPECT_TRUE(model->deliberate());
    model->endCanvasDrag(a);
    EXPECT_FALSE(model->marquee());

    // Shift: a selected card the marquee touches is deselected, and comes
    // back when the marquee leaves it.
    pointer.held = Qt::ShiftModifier;
    model->canvasDragChanged(QPointF(10, 10), b);
    EXPECT_EQ(model->selection(), (QSet<QString>{ids[1]}));
    model->canvasDragChanged(QPointF(10, 10), QPointF(20, 20));
    EXPECT_EQ(model->selection(), (QSet<QString>{ids[0]}));
    model->canvasDragChanged(QPointF(10, 10), b);
    model->callOffMarquee();
    EXPECT_EQ(model->selection(), (QSet<QString>{ids[0]}));
    model->canvasDragChanged(QPointF(10, 10), a);
    EXPECT_FALSE(model->marquee()); // the rest of that gesture is ignored
    model->endCanvasDrag(a);

    // A click on the empty canvas empties the selection, unless Shift is held.
    model->endCanvasDrag(QPointF(5, 5));
    EXPECT_EQ(model->selection(), (QSet<QString>{ids[0]}));
    pointer.held = {};
    model->endCanvasDrag(QPointF(5, 5));
    EXPECT_TRUE(model->selection().isEmpty());
}

TEST_F(CanvasPointerTest, WheelPansAndZooms)
{
    QWidget window;
    model->setWindow(&window);
    showTopLevel();
    model->setFrameInWindow(QRectF(0, 0, 1000, 700));
    CanvasModel::PointerEvent wheel = movedAt(&window, QPointF(700, 300));
    wheel.type = CanvasModel::PointerEvent::Type::wheel;
    wheel.precise = false;
    wheel.delta = QPointF(0, -1); // one line
    EXPECT_TRUE(model->scrollWheel(wheel));
    EXPECT_NEAR(model->camera().y * 1.1, 16, 1e-9);
    wheel.modifiers = Qt::ShiftModifier;
    EXPECT_TRUE(model->scrollWheel(wheel));
    EXPECT_NEAR(model->camera().x * 1.1, 16, 1e-9);

    wheel.modifiers = Qt::ControlModifier;
    wheel.precise = true;
    wheel.delta = QPointF(0, 100);
    EXPECT_TRUE(model->scrollWheel(wheel));
    EXPECT_NEAR(model->camera().zoom, std::exp(0.6), 1e-9);
    for (int i = 0; i < 5; ++i) model->scrollWheel(wheel);
    EXPECT_DOUBLE_EQ(model->camera().zoom, 2.5);

    // Option-drag on the empty canvas pans; release ends it.
    pointer.held = Qt::AltModifier;
    const Camera before = model->camera();
    model->canvasDragChanged(QPointF(100, 100), QPointF(155, 100));
    EXPECT_TRUE(model->panning());
    EXPECT_NEAR(model->camera().x, before.x - 55 / (before.zoom * 1.1), 1e-9);
    model->endCanvasDrag(QPointF(155, 100));
    EXPECT_FALSE(model->panning());
    EXPECT_FALSE(CanvasModel::handShown);
    model->setWindow(nullptr);
}

// freeSpot on worked examples: the point itself when free, else the
// nearest free cell of the innermost ring, pictures at their card sizes.
TEST_F(CanvasPointerTest, FreeSpot)
{
    const QPointF p(1000, 1000);
    EXPECT_EQ(model->freeSpot(p, QSizeF(200, 248)), p);

    add(NodeKind::page, p);
    EXPECT_EQ(model->freeSpot(p, QSizeF(200, 248)), QPointF(p.x() - 224, p.y()));
    add(NodeKind::page, QPointF(p.x() - 224, p.y()));
    EXPECT_EQ(model->freeSpot(p, QSizeF(200, 248)), QPointF(p.x() + 224, p.y()));

    Node picture;
    picture.kind = NodeKind::file;
    picture.mime = QStringLiteral("image/png");
    picture.width = 4000;
    picture.height = 1000;
    EXPECT_EQ(CardGeometry::boundingSize(picture), QSizeF(300, 96));
    picture.width.reset();
    EXPECT_EQ(CardGeometry::boundingSize(picture), QSizeF(300, 300));
    Node file;
    file.kind = NodeKind::file;
    EXPECT_EQ(CardGeometry::boundingSize(file), QSizeF(176, 224));
}

TEST_F(CanvasPointerTest, FreeSpotInAFullFolderFallsBackToThePoint)
{
    QList<QPointF> wall;
    for (int y = -30; y <= 30; ++y)
        for (int x = -30; x <= 30; ++x) wall.append(QPointF(x * 100.0, y * 100.0));
    addMany(NodeKind::page, wall);
    EXPECT_EQ(model->freeSpot(QPointF(0, 0), QSizeF(50, 50)), QPointF(0, 0));
}

} // namespace corbelia::test
