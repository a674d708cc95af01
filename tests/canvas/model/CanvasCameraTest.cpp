#include "canvas/CanvasFixture.h"

#include "interface/ZoomGlide.h"
#include "library/Library.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <cmath>

namespace corbelia::test {

using CanvasCameraTest = CanvasFixture;

// Zoom clamps, the shown percentage, the zoomed-out flag and the steps the
// card faces are laid out at, each on the values the canvas promises.
TEST_F(CanvasCameraTest, ZoomValues)
{
    model->setViewport(QSizeF(1000, 700));
    struct Case {
        double asked;
        double zoom;
        int percent;
        bool zoomedOut;
        double stop;
    };
    const Case cases[] = {
        {3, 2.5, 250, false, 2.5},       {0.1, 0.2, 20, true, 0.2},     {0.625, 0.625, 63, true, 0.69999999},
        {0.6999, 0.6999, 70, true, 0.69999999}, {0.7, 0.7, 70, false, 0.8}, {0.3, 0.3, 30, true, 0.35},
        {1.0, 1.0, 100, false, 1.0},     {1.01, 1.01, 101, false, 1.25}, {0.93, 0.93, 93, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        model->zoom(c.asked, std::nullopt, false);
        EXPECT_DOUBLE_EQ(model->camera().zoom, c.zoom);
        EXPECT_EQ(model->zoomPercent(), c.percent);
        EXPECT_EQ(model->zoomedOut(), c.zoomedOut);
        EXPECT_DOUBLE_EQ(CanvasModel::zoomStop(c.asked), c.stop);
        // Every one of these jumps is large enough to settle the drawn zoom at once.
        model->commitDrawnZoom();
        EXPECT_DOUBLE_EQ(model->cardZoom(), c.stop);
        EXPECT_DOUBLE_EQ(model->layerZoom(), c.stop);
        EXPECT_DOUBLE_EQ(model->titleZoom(), std::min(c.zoom, 0.8));
    }
    EXPECT_EQ(CanvasModel::zoomStopText(0.29999999), QString("0.29999999"));
    EXPECT_EQ(CanvasModel::zoomStopText(1.0), QString("1.0"));
    EXPECT_EQ(CanvasModel::zoomStopText(0.42), QString("0.42"));
}

TEST_F(CanvasCameraTest, ZoomAroundAPointKeepsItUnderThePointer)
{
    model->setViewport(QSizeF(1000, 700));
    model->moveCamera({40, -20, 1}, false, std::nullopt);
    const QPointF pointer(800, 100);
    const QPointF under = model->canvasPoint(pointer);
    model->zoom(1.8, pointer, false);
    const QPointF after = model->canvasPoint(pointer);
    EXPECT_NEAR(after.x(), under.x(), 1e-9);
    EXPECT_NEAR(after.y(), under.y(), 1e-9);
    EXPECT_NEAR(model->viewPoint(under).x(), pointer.x(), 1e-9);
}

TEST_F(CanvasCameraTest, EachFolderKeepsItsCamera)
{
    const Node a = add(NodeKind::folder, {0, 0}, std::nullopt, "A");
    const Node b = add(NodeKind::folder, {400, 0}, std::nullopt, "B");
    add(NodeKind::page, {100, 100}, a.id);
    add(NodeKind::page, {-3000, 50}, b.id);
    model->setViewport(QSizeF(1200, 800));
    model->show(a.id);
    model->pan(120, -40);
    model->zoom(1.7, QPointF(100, 100), false);
    const Camera aCamera = model->camera();
    model->show(b.id);
    EXPECT_NE(model->camera(), aCamera);
    EXPECT_DOUBLE_EQ(model->camera().x, -3000); // B's first camera fits its one page
    model->show(a.id);
    EXPECT_EQ(model->camera(), aCamera);

    // Going up from A remembers A as the card to come back to.
    model->goUp();
    EXPECT_EQ(model->folderID(), std::nullopt);
    EXPECT_EQ(model->focus(), a.id);
    const int visits = model->visit();
    model->goUp(); // at the top level nothing happens
    EXPECT_EQ(model->visit(), visits);
}

// The first camera of a folder: a crowded folder opens at its first item,
// a middling one fitted to its first twelve, a small one fitted to all.
TEST_F(CanvasCameraTest, FirstCameraOfAFolder)
{
    const Node crowded = add(NodeKind::folder, {0, 0}, std::nullopt, "Crowded");
    const Node middling = add(NodeKind::folder, {300, 0}, std::nullopt, "Middling");
    const Node small = add(NodeKind::folder, {600, 0}, std::nullopt, "Small");
    QList<QPointF> grid;
    for (int i = 0; i < 100; ++i) grid.append(QPointF(500 + (i % 10) * 250, 300 + (i / 10) * 300));
    addMany(NodeKind::page, grid, crowded.id);
    addMany(NodeKind::page, grid.mid(0, 50), middling.id);
    QList<QPointF> row;
    for (int i = 0; i < 15; ++i) row.append(QPointF(500 + i * 250, 300));
    addMany(NodeKind::page, row, small.id);

    model->setViewport(QSizeF(1400, 900));
    model->show(crowded.id);
    const QPointF first = model->viewPoint(QPointF(500, 300));
    EXPECT_DOUBLE_EQ(model->camera().zoom, 1);
    EXPECT_NEAR(first.x(), 176, 1e-9);
    EXPECT_NEAR(first.y(), 198, 1e-9);

    // Pages are 176 x 224; a fit keeps 80 of the view's width (in canvas
    // units at zoom 1, the view over 1.1) and 180 of its height free.
    const double width = 1400 / 1.1 - 80;
    const double height = 900 / 1.1 - 180;
    // The first twelve: ten in the first row, two in the second, cards
    // from 412 to 2838 across and 188 to 712 down. All fifty would need
    // five rows and a smaller zoom.
    model->show(middling.id);
    EXPECT_NEAR(model->camera().x, 1625, 1e-9);
    EXPECT_NEAR(model->camera().y, 450, 1e-9);
    EXPECT_NEAR(model->camera().zoom, std::min(width / 2426, height / 524), 1e-12);
    EXPECT_LT(height / 1424, width / 2426);
    // All fifteen in one row, 412 to 4088 across; the first twelve would end at 3338.
    model->show(small.id);
    EXPECT_NEAR(model->camera().x, 2250, 1e-9);
    EXPECT_NEAR(model->camera().y, 300, 1e-9);
    EXPECT_NEAR(model->camera().zoom, width / 3676, 1e-12);

    // A fit never zooms in past 1, nor out past 0.2.
    Node page;
    page.kind = NodeKind::page;
    EXPECT_DOUBLE_EQ(CanvasModel::fitCamera({page}, QSizeF(3000, 2000)).zoom, 1);
    Node far = page;
    far.x = 100000;
    EXPECT_DOUBLE_EQ(CanvasModel::fitCamera({page, far}, QSizeF(1000, 700)).zoom, 0.2);
}

// A first window opens before the files on disk have arrived: the camera
// placed on an empty folder is placed again as they come, so that all of
// them are in view, until the person moves it or something is made or
// placed on request; then arrivals leave it be.
TEST_F(CanvasCameraTest, TheFirstCameraFollowsArrivalsUntilThePersonMovesIt)
{
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, "Arrivals");
    model->setViewport(QSizeF(1400, 900));
    model->show(folder.id);
    EXPECT_EQ(model->camera(), (Camera{0, 0, 1}));
    QList<QPointF> rows;
    for (int i = 0; i < 12; ++i) rows.append(QPointF((i % 4) * 260, (i / 4) * 320));
    addMany(NodeKind::page, rows, folder.id);
    model->refreshCards();
    const Camera fit = CanvasModel::fitCamera(model->folderNodes(), model->viewport());
    ASSERT_TRUE(waitUntil([&] { return model->camera() == fit; }));
    for (const QPointF& at : rows) {
        const QPointF shown = model->viewPoint(at);
        EXPECT_GT(shown.y() - 112 * model->camera().zoom * 1.1, 0);
        EXPECT_LT(shown.y() + 112 * model->camera().zoom * 1.1, 900 - 90) << "under the dock";
    }

    model->pan(40, 0);
    const Camera moved = model->camera();
    addMany(NodeKind::page, {QPointF(3000, 3000)}, folder.id);
    model->refreshCards();
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(50)));
    EXPECT_EQ(model->camera(), moved);

    // An item made on request (a person's, a tool's) holds the camera too.
    const Node other = add(NodeKind::folder, {0, 0}, std::nullopt, "Other");
    model->show(other.id);
    const Camera first = model->camera();
    add(NodeKind::page, {-200, 0}, other.id);
    addMany(NodeKind::page, {QPointF(2000, 2000)}, other.id);
    model->refreshCards();
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(50)));
    EXPECT_EQ(model->camera(), first);
}

TEST_F(CanvasCameraTest, NarrowingTheWindowKeepsCardsInView)
{
    add(NodeKind::page, {0, 0});
    showTopLevel(QSizeF(1000, 700));
    model->setViewport(QSizeF(600, 700));
    EXPECT_NEAR(model->camera().x, 0, 1e-9); // one card stays centred

    // A row wider than the new width starts 26.4 points from the left edge.
    addMany(NodeKind::page, {QPointF(-350, 0), QPointF(350, 0)});
    model->refreshCards();
    settle();
    model->setViewport(QSizeF(500, 700));
    const double left = model->viewPoint(QPointF(-350 - 88, 0)).x();
    EXPECT_NEAR(left, 26.4, 1e-6);
}

TEST_F(CanvasCameraTest, RevealBringsACardJustInsideTheMargins)
{
    const Node far = add(NodeKind::page, {1000, 0});
    const Node near = add(NodeKind::page, {100, 50});
    showTopLevel(QSizeF(1000, 700));
    model->reveal(near.id);
    EXPECT_EQ(model->camera(), (Camera{0, 0, 1}));
    model->reveal(far.id);
    EXPECT_NEAR(model->camera().x, 1000 - ((500 - 26.4) / 1.1 - 88), 1e-9);
    EXPECT_NEAR(model->camera().x, 657.45, 0.01);
    EXPECT_DOUBLE_EQ(model->camera().y, 0);
}

TEST_F(CanvasCameraTest, GlideStepsAreGeometricAndKeepTheAnchor)
{
    model->setViewport(QSizeF(1000, 700));
    const Camera start{0, 0, 1};
    const Camera target{50, 0, 2};
    for (double t : {0.0, 0.25, 0.5, 0.75}) {
        model->glideStep(t, target, start, QPointF(100, 0));
        EXPECT_NEAR(model->camera().x + 100 / model->camera().zoom, 100, 1e-9) << t;
    }
    model->glideStep(0.5, {0, 0, 2.0}, {0, 0, 0.5}, std::nullopt);
    EXPECT_NEAR(model->camera().zoom, 1.0, 1e-12);
    // The timing curve passes its ends exactly.
    EXPECT_NEAR(ZoomGlide::eased(0, {0.22, 1, 0.36, 1}), 0, 1e-9);
    EXPECT_NEAR(ZoomGlide::eased(1, {0.22, 1, 0.36, 1}), 1, 1e-9);
    EXPECT_GT(ZoomGlide::eased(0.5, {0.22, 1, 0.36, 1}), 0.9);
}

// A real glide over frames: it lands on its target; a pan during it stops
// it where it is and the zoom shown follows the camera again.
TEST_F(CanvasCameraTest, GlideLandsAndAPanInterruptsIt)
{
    QWidget window;
    window.resize(1000, 700);
    model->setWindow(&window);
    model->setViewport(QSizeF(1000, 700));
    const Camera target{400, 200, 2};
    model->moveCamera(target, true, std::nullopt);
    EXPECT_TRUE(model->gliding());
    EXPECT_EQ(model->zoomPercent(), 200); // counted to its end value at once
    EXPECT_DOUBLE_EQ(model->targetZoom(), 2);
    ASSERT_TRUE(waitUntil([&] { return !model->gliding(); }));
    EXPECT_EQ(model->camera(), target);

    model->moveCamera({0, 0, 0.5}, true, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model->camera().x < 400; }));
    model->pan(10, 0);
    EXPECT_FALSE(model->gliding());
    EXPECT_DOUBLE_EQ(model->targetZoom(), model->camera().zoom); // the glide's end is forgotten
    const Camera stopped = model->camera();
    EXPECT_GT(stopped.zoom, 0.5);
    EXPECT_EQ(model->zoomPercent(), int(std::round(stopped.zoom * 100)));
    EXPECT_FALSE(waitUntil([&] { return model->camera() != stopped; }, std::chrono::milliseconds(400)));

    // A move to where the camera already is lands at once.
    model->moveCamera(stopped, true, std::nullopt);
    EXPECT_FALSE(model->gliding());
    model->setWindow(nullptr);
}

} // namespace corbelia::test
