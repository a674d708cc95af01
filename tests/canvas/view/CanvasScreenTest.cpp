#include "canvas/CanvasScreenFixture.h"

#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/KindFaces.h"
#include "canvas/cards/CardFace.h"
#include "canvas/view/CardLayer.h"
#include "canvas/view/DotGrid.h"
#include "canvas/model/FileDrop.h"
#include "canvas/cards/Fans.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "interface/Animated.h"
#include "interface/AnimationClock.h"
#include "platform/UndoManager.h"
#include "support/DrawnText.h"
#include "support/PinnedMotion.h"
#include "support/TestSupport.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QImage>
#include <QRegion>
#include <QPainter>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(DotGrid, PitchTileAndScaleFollowTheLadder)
{
    struct Case {
        double zoom;
        double pitch;
        double tile;
    };
    // The tile is the pitch rounded to an eighth of an octave: 2^(round(8 log2 p) / 8).
    const Case cases[] = {
        {1, 26.4, std::exp2(38.0 / 8)},   // 26.91
        {0.5, 13.2, std::exp2(30.0 / 8)}, // the floor of the pitch
        {0.2, 13.2, std::exp2(30.0 / 8)}, // stays at the floor below 0.5
        {2, 52.8, std::exp2(46.0 / 8)},
    };
    for (const Case& c : cases) {
        const DotGridLayout g = DotGridLayout::make({0, 0, c.zoom}, QSizeF(1000, 800));
        EXPECT_NEAR(g.pitch, c.pitch, 1e-9) << c.zoom;
        EXPECT_NEAR(g.tile, c.tile, 1e-9) << c.zoom;
        EXPECT_NEAR(g.scale, c.pitch / c.tile, 1e-9) << c.zoom;
        EXPECT_GE(g.offset.x(), -g.pitch);
        EXPECT_LT(g.offset.x(), 0);
    }
    // A tile corner falls on the view's centre at camera (0, 0).
    const DotGridLayout g = DotGridLayout::make({0, 0, 1}, QSizeF(1000, 800));
    const double steps = (500 - g.offset.x()) / g.pitch;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
}

TEST(DotGrid, TileSizeAtBackingScalesOneAndTwo)
{
    const double side = std::exp2(38.0 / 8);
    const DotTiles::Tile& two = DotTiles::tile(side, 2);
    EXPECT_EQ(two.pixmap.width(), 54);
    EXPECT_NEAR(two.pixelsPerPoint, 54 / side, 1e-9);
    const DotTiles::Tile& one = DotTiles::tile(side, 1);
    EXPECT_EQ(one.pixmap.width(), 27);
    EXPECT_EQ(DotTiles::key(side, 2), QString::number(side, 'g', 17) + "|2");
}

TEST(DotGrid, PanningKeepsTheTileAndSmallResizesKeepTheField)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paintPaper(painter, {0, 0, 1}, QSizeF(400, 300), true);
    const int made = DotTiles::made();
    for (int i = 0; i < 50; ++i) paintPaper(painter, {i * 7.3, i * -3.1, 1}, QSizeF(400, 300), true);
    EXPECT_EQ(DotTiles::made(), made);
    const DotGridLayout a = DotGridLayout::make({0, 0, 1}, QSizeF(1000, 800));
    const DotGridLayout b = DotGridLayout::make({0, 0, 1}, QSizeF(1003, 802));
    EXPECT_EQ(a.field, b.field);
    EXPECT_EQ(int(a.field.width()) % 32, 0);
}

// The paper and dots of a field drawn twice in a row become one picture,
// copied with the lattice through the canvas origin's nearest pixel: the
// same dots as drawn there directly, panning copies it again, and a zoom's
// passing steps make none.
TEST(DotGrid, AFieldDrawnTwiceIsCopiedToTheNearestPixel)
{
    const QSizeF view(400, 300);
    const auto draw = [&](const Camera& camera) {
        QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::red);
        QPainter painter(&image);
        paintPaper(painter, camera, view, true);
        return image;
    };
    int made = DotFieldPictures::made();
    for (int i = 0; i < 8; ++i) draw({0, 0, 1.3 + i * 0.01}); // passing steps, each drawn once
    EXPECT_EQ(DotFieldPictures::made(), made);
    const Camera camera{13.7, -4.2, 1};
    const QImage direct = draw(camera);
    EXPECT_EQ(DotFieldPictures::made(), made);
    const QImage copied = draw(camera);
    EXPECT_EQ(DotFieldPictures::made(), ++made);

    // The picture's dots are the tile's, drawn with a tile corner on the
    // canvas origin's nearest pixel: at zoom 1 five pitches span 264
    // pixels, and the field is drawn from whole such spans before it.
    const DotGridLayout g = DotGridLayout::make(camera, view);
    EXPECT_EQ(DotFieldPictures::period(g, 2), 264);
    QImage rounded(800, 600, QImage::Format_ARGB32_Premultiplied);
    rounded.setDevicePixelRatio(2);
    rounded.fill(QColor(247, 247, 247));
    {
        QPainter painter(&rounded);
        const auto corner = [](double origin) {
            const double pixel = std::round(origin * 2);
            return (pixel - (std::floor(pixel / 264) + 1) * 264) / 2;
        };
        painter.translate(corner(g.origin.x()), corner(g.origin.y()));
        const double side = (800 + 264) / 2 / g.scale;
        DotFieldPictures::paintField(painter, g, DotTiles::tile(g.tile, DotTiles::backingScale()), QSizeF(side, side));
    }
    int worst = 0, dark = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const QRgb a = copied.pixel(x, y), b = rounded.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            dark += qRed(a) < 240;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(dark, 100); // the dots are there
    // Directly drawn the dots sit within half a pixel of the copied ones:
    // both have the same ink.
    const auto ink = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += 247 - qRed(image.pixel(x, y));
        return sum;
    };
    EXPECT_NEAR(double(ink(copied)), double(ink(direct)), ink(direct) * 0.02);

    // Panning copies the same picture; a new zoom step makes one when drawn twice.
    for (int i = 0; i < 20; ++i) draw({camera.x + i * 7.3, camera.y - i * 3.1, 1});
    EXPECT_EQ(DotFieldPictures::made(), made);
    draw({0, 0, 2});
    draw({0, 0, 2});
    EXPECT_EQ(DotFieldPictures::made(), made + 1);
}

// A camera moved by whole device pixels copies the field's picture moved by
// those pixels: at zoom 1 any such move (the picture repeats five pitches
// exactly), at a pitch without such a period every move but those where
// its corner wraps, which `movesBy` tells apart.
TEST(DotGrid, WholePixelMovesMoveTheFieldsPixels)
{
    const QSizeF view(300, 200);
    struct Case {
        double zoom, ratio;
        QList<QPoint> moves;
        bool all; // whether every move keeps the pixels
    };
    QList<QPoint> steps; // one pixel at a time, round a square of 48
    for (int i = 0; i < 192; ++i)
        steps.append(i < 48 ? QPoint(1, 0) : i < 96 ? QPoint(0, -1) : i < 144 ? QPoint(-1, 0) : QPoint(0, 1));
    const QList<QPoint> jumps = {{3, 0}, {-7, 2}, {140, -135}, {-270, 300}, {1, 1}};
    const Case cases[] = {
        {1, 1, steps + jumps, true},
        {1, 2, steps + jumps, true},
        {0.83, 1, steps, false},
        {0.83, 2, steps, false},
    };
    for (const Case& c : cases) {
        const auto draw = [&](const Camera& camera) {
            QImage image((view * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            QPainter painter(&image);
            paintPaper(painter, camera, view, true);
            return image;
        };
        Camera camera{13.7, -4.2, c.zoom};
        draw(camera); // the picture is made on the second draw
        QImage was = draw(camera);
        int kept = 0, wrapped = 0;
        for (const QPoint by : c.moves) {
            const Camera next{camera.x - by.x() / c.ratio / camera.scale(),
                              camera.y - by.y() / c.ratio / camera.scale(), c.zoom};
            const QTransform toDevice = QTransform::fromScale(c.ratio, c.ratio);
            const bool moves = DotFieldPictures::movesBy(DotGridLayout::make(camera, view),
                                                         DotGridLayout::make(next, view), toDevice, c.ratio, by);
            const QImage now = draw(next);
            if (moves) {
                ++kept;
                const QRect both = now.rect() & now.rect().translated(by);
                bool same = true;
                for (int y = both.top(); y <= both.bottom() && same; ++y)
                    same = std::memcmp(now.constScanLine(y) + both.left() * 4,
                                       was.constScanLine(y - by.y()) + (both.left() - by.x()) * 4,
                                       size_t(both.width()) * 4) == 0;
                EXPECT_TRUE(same) << c.zoom << " at " << c.ratio << ": moved by " << by.x() << ", " << by.y();
            } else {
                ++wrapped;
            }
            camera = next;
            was = now;
        }
        if (c.all) {
            EXPECT_EQ(wrapped, 0) << c.zoom << " at " << c.ratio;
        } else {
            // Its corner wraps once a pitch (22 or 44 pixels).
            EXPECT_GT(wrapped, 0) << c.zoom << " at " << c.ratio;
            EXPECT_GT(kept, 150) << c.zoom << " at " << c.ratio;
        }
    }
}

TEST(CardSlotRules, HitShapesFollowTheOutline)
{
    const QRectF page(0, 0, 176, 224);
    const QPainterPath pageShape = cardHitShape(HitKind::page, page);
    EXPECT_TRUE(pageShape.contains(QPointF(88, 225.5))); // 1.5 below, well inside the sides
    EXPECT_FALSE(pageShape.contains(QPointF(88, 227)));  // 3 below
    EXPECT_FALSE(pageShape.contains(QPointF(8, 225.5))); // below, but near the side
    const QPainterPath link = cardHitShape(HitKind::link, QRectF(0, 0, 240, 150));
    EXPECT_FALSE(link.contains(QPointF(1, 1))); // the transparent corner
    EXPECT_TRUE(link.contains(QPointF(120, 75)));
}

TEST(CardSlotRules, LabelsValuesAndKinds)
{
    const auto made = [](NodeKind kind, QString mime = {}, qint64 bytes = 0, int w = 0, int h = 0) {
        Node n;
        n.kind = kind;
        if (!mime.isEmpty()) n.mime = mime;
        n.byteSize = bytes;
        if (w) n.width = w;
        if (h) n.height = h;
        return n;
    };
    const Node folder = made(NodeKind::folder);
    const Node page = made(NodeKind::page);
    const Node link = made(NodeKind::link);
    const Node picture = made(NodeKind::file, QStringLiteral("image/png"), 10, 4, 3);
    const Node unreadable = made(NodeKind::file, QStringLiteral("image/png"));
    const Node file = made(NodeKind::file);

    EXPECT_EQ(cardValue(folder, std::nullopt, 1), "Folder, 1 item");
    EXPECT_EQ(cardValue(folder, std::nullopt, 0), "Folder, 0 items");
    EXPECT_EQ(cardValue(page, std::nullopt, 0), "Page");
    EXPECT_EQ(cardValue(link, std::nullopt, 0), "Website");
    EXPECT_EQ(cardValue(picture, std::nullopt, 0), "Picture");
    EXPECT_EQ(cardValue(unreadable, std::nullopt, 0), "File");
    EXPECT_EQ(cardValue(file, std::nullopt, 0), "File");
    Fans::Fan one;
    one.memberIDs = {QStringLiteral("a")};
    const Fans::Fan none;
    EXPECT_EQ(cardValue(folder, one, 0), "Fan, 1 card");
    EXPECT_EQ(cardValue(folder, none, 0), "Fan, 0 cards");
    EXPECT_EQ(cardLabel(file, false), "Corbelia");
    EXPECT_EQ(cardLabel(folder, true), "Fan");

    CardSlot unreadableSlot;
    unreadableSlot.node = unreadable;
    EXPECT_EQ(faceKind(unreadableSlot), FaceKind::image); // the picture face draws the file face itself
    EXPECT_EQ(hitKind(unreadableSlot), HitKind::file);
    CardSlot fanSlot;
    fanSlot.node = folder;
    fanSlot.fan = one;
    fanSlot.members = {link};
    EXPECT_EQ(faceKind(fanSlot), FaceKind::fan);
    EXPECT_EQ(hitKind(fanSlot), HitKind::page);
    EXPECT_EQ(ringRadius(fanSlot), 12);
    CardSlot folderSlot;
    folderSlot.node = folder;
    EXPECT_FALSE(hitKind(folderSlot));
}

TEST_F(CanvasScreenTest, EmptyFolderShowsTheMessageUntilACardArrives)
{
    showTopLevel();
    EXPECT_TRUE(screen->showsEmptyMessage());
    // Its lines arrive from the first drawing on and then stand still.
    QImage image = screen->grab().toImage();
    ASSERT_TRUE(waitUntil([&] {
        const QImage next = screen->grab().toImage();
        const bool still = next == image;
        image = next;
        return still;
    }));
    image = shoot(*screen, "canvas-empty");
    // Paper at a corner, ink somewhere across the middle line.
    EXPECT_TRUE(near(image.pixelColor(5, 5), QColor(247, 247, 247), 8));
    bool ink = false;
    for (int x = 300; x < 700 && !ink; ++x)
        for (int y = 300; y < 400 && !ink; ++y) ink = image.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(ink);
    add(NodeKind::page, QPointF(0, 0));
    EXPECT_FALSE(screen->showsEmptyMessage());
}

// Three folders of three colours on one spot: what is drawn in the middle
// is the colour of the card on top. Ties keep the library's order; a
// selected card rises over the rest, the card a drag would fan with over
// the selection, and the dragged card over everything.
TEST_F(CanvasScreenTest, CardsStackDraggedOverFanTargetOverSelectedOverTheRest)
{
    const Node blue = add(NodeKind::folder, {0, 0}, std::nullopt, "Blue");
    const Node green = add(NodeKind::folder, {0, 0}, std::nullopt, "Green");
    const Node orange = add(NodeKind::folder, {0, 0}, std::nullopt, "Orange");
    library->setColor({blue.id}, NodeColor::blue);
    library->setColor({green.id}, NodeColor::green);
    library->setColor({orange.id}, NodeColor::orange);
    model->setViewport(QSizeF(1000, 700));
    model->moveCamera({0, 0, 1}, false, std::nullopt);
    model->refreshCards();
    settle();
    const auto top = [&](const char* name) {
        settle();
        // Past any lift or glide, to the still picture.
        QImage image = screen->grab().toImage();
        waitUntil([&] {
            const QImage next = screen->grab().toImage();
            const bool still = next == image;
            image = next;
            return still;
        });
        image.save(buildDir() + "/shots/canvas-stacking-" + name + ".png");
        // The pocket's front, below the folder's middle.
        const QColor drawn = image.pixelColor(at(QPointF(0, 40)).toPoint());
        int best = -1;
        QString found;
        for (const auto& [title, colour] : {std::pair{"Blue", NodeColor::blue}, std::pair{"Green", NodeColor::green},
                                            std::pair{"Orange", NodeColor::orange}}) {
            const int hue = std::abs(drawn.hue() - nodeQColor(colour).hue());
            const int distance = std::min(hue, 360 - hue);
            if (best < 0 || distance < best) {
                best = distance;
                found = QString::fromUtf8(title);
            }
        }
        return found;
    };
    QDir().mkpath(buildDir() + "/shots");
    EXPECT_EQ(top("plain"), "Orange") << "the library's last on top";
    model->setSelection({blue.id});
    EXPECT_EQ(top("selected"), "Blue");
    model->setFanTarget(green.id);
    EXPECT_EQ(top("fan-target"), "Green") << "the fan target over the selection";
    CardDrag drag;
    drag.ids = {orange.id};
    drag.origins = {{orange.id, QPointF(0, 0)}};
    drag.lead = orange.id;
    drag.moved = true;
    model->setDrag(drag);
    EXPECT_EQ(top("dragged"), "Orange") << "the dragged card over everything";
    model->setDrag(std::nullopt);
    model->setFanTarget(std::nullopt);
    model->setSelection({});
    EXPECT_EQ(top("let-go"), "Orange");
}

TEST_F(CanvasScreenTest, ThirtyMixedCardsAtZoomOne)
{
    const NodeKind kinds[] = {NodeKind::page, NodeKind::folder, NodeKind::link, NodeKind::file};
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        const QPointF p((i % 6 - 2.5) * 260, (i / 6 - 2) * 260);
        ids.append(add(kinds[i % 4], p, std::nullopt, QStringLiteral("Card %1").arg(i)).id);
    }
    model->setViewport(QSizeF(1000, 700));
    model->moveCamera({0, 0, 0.7}, false, std::nullopt);
    settle();
    const QImage image = shoot(*screen, "canvas-30-cards");
    ASSERT_FALSE(screen->drawnSlots().isEmpty());
    // A card's middle is drawn, not paper.
    const QPointF middle = at(QPointF(130, 0));
    EXPECT_FALSE(near(image.pixelColor(middle.toPoint()), QColor(247, 247, 247), 2));
}

// A frame in which nothing changed keeps the slots of the frame before,
// shared rather than made again (so the kept picture need not compare each);
// a card's state changing gives new slots and leaves the old ones as they were.
TEST_F(CanvasScreenTest, FramesWithNothingChangedKeepTheirSlots)
{
    addPackedCards();
    screen->grab();
    const QList<CardSlot> before = screen->drawnSlots();
    screen->grab();
    EXPECT_TRUE(screen->drawnSlots().isSharedWith(before));
    const QString front = before.front().key();
    model->setSelection({front});
    screen->grab();
    EXPECT_FALSE(screen->drawnSlots().isSharedWith(before));
    EXPECT_EQ(screen->drawnSlots().back().key(), front); // drawn last, over the rest
    EXPECT_TRUE(screen->drawnSlots().back().selected);
    EXPECT_FALSE(before.front().selected);
    const int whole = screen->picture().wholeDraws();
    screen->grab();
    EXPECT_EQ(screen->picture().wholeDraws(), whole);
}

// Cards packed over each other draw the same picture whether the parts the
// faces in front cover are drawn or skipped, at a zoom that puts card edges
// between pixels and with a card lifted by a drag on top.
TEST_F(CanvasScreenTest, CoveredPartsAreSkippedWithoutChangingThePicture)
{
    addPackedCards();
    screen->grab();
    QList<CardSlot> slots = screen->drawnSlots();
    ASSERT_EQ(slots.size(), 48);
    slots[20].dragging = true;
    std::swap(slots[20], slots.back());
    // At one pixel a point and two: faces copy their bodies and shadows
    // pixel for pixel at the device's scale.
    for (const double ratio : {1.0, 2.0}) {
        const auto draw = [&](bool skipCovered) {
            QImage image(QSize(1000, 700) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            CardLayer::paint(painter, *model, slots, skipCovered);
            return image;
        };
        // Text is drawn from its pictures from its second paint at a scale.
        draw(false);
        const QImage skipped = draw(true);
        const QImage whole = draw(false);
        skipped.save(buildDir() + QStringLiteral("/shots/canvas-covered-skipped@%1x.png").arg(ratio));
        EXPECT_TRUE(skipped == whole) << ratio;
    }

    // Packed, most back cards keep only a strip: their middles are hidden.
    QList<QPointF> centres;
    for (const CardSlot& slot : slots) centres.append(CardLayer::centre(*model, slot));
    QTransform toScreen;
    toScreen.translate(500, 350);
    toScreen.scale(0.83 * 1.1, 0.83 * 1.1);
    const QList<QRect> shown = CardLayer::shownParts(slots, centres, toScreen, QRect(0, 0, 1000, 700));
    qsizetype hidden = 0;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (!shown[i].contains(toScreen.map(centres[i]).toPoint())) ++hidden;
    EXPECT_GT(hidden, shown.size() / 4);
    // The lifted card on top hides nothing: the card under its middle shows there.
    EXPECT_TRUE(shown.back().contains(toScreen.map(centres.back()).toPoint()));
}

// What of a back card is left to draw, by what stands in front of it: a
// face filling its card solidly hides what is behind it there, but the back
// card's shadow still falls around it; lifted cards hide nothing; what
// lies off the screen is not drawn.
TEST_F(CanvasScreenTest, ShownPartsFollowWhatIsInFront)
{
    const auto slot = [](NodeKind kind) {
        CardSlot made;
        made.node.id = newNodeID();
        made.node.kind = kind;
        made.size = kind == NodeKind::folder ? QSizeF(224, 176) : QSizeF(176, 224);
        return made;
    };
    struct Case {
        const char* name;
        NodeKind front;
        QPointF frontAt; // the back page card stands at (0, 0)
        bool lifted;
        QPointF view;   // the screen's top-left corner, canvas units
        QRect expected; // of the back card, from the view's corner; empty: skipped
    };
    // Zoom 1: one canvas unit is 1.1 pixels; the back card spans -97..97 x -124..124
    // pixels and draws up to 64 units (70 pixels) around it.
    const QRect whole(-168, -194, 336, 388);
    const Case cases[] = {
        {"the same card in front", NodeKind::page, {0, 0}, false, {-400, -400}, whole},
        {"a folder in front", NodeKind::folder, {0, 0}, false, {-400, -400}, whole},
        {"a lifted card in front", NodeKind::page, {0, 0}, true, {-400, -400}, whole},
        {"cut to the screen", NodeKind::page, {0, 300}, false, {0, -400}, QRect(0, -194, 168, 388)},
        {"off the screen", NodeKind::file, {400, 0}, false, {400, 400}, QRect()},
    };
    for (const Case& c : cases) {
        QList<CardSlot> slots = {slot(NodeKind::page), slot(c.front)};
        slots[1].dragging = c.lifted;
        QTransform toScreen;
        toScreen.scale(1.1, 1.1);
        toScreen.translate(-c.view.x(), -c.view.y());
        const QList<QRect> shown =
            CardLayer::shownParts(slots, {QPointF(0, 0), c.frontAt}, toScreen, QRect(0, 0, 1000, 800));
        const QRect expected = c.expected.isEmpty() ? QRect() : c.expected.translated((-c.view * 1.1).toPoint());
        EXPECT_EQ(shown[0], expected) << c.name;
    }
}

// A band of rows finds what shows in it on its own, weighing the cells the
// whole screen weighs: wherever it is cut, each card's uncovered pixels in
// its rows are those the whole screen finds there, and no card shows in it
// that the whole screen hides.
TEST_F(CanvasScreenTest, ABandFindsWhatTheWholeScreenShowsInItsRows)
{
    addPackedCards();
    screen->grab();
    const QList<CardSlot> slots = screen->drawnSlots();
    ASSERT_EQ(slots.size(), 48);
    const auto pixels = [](std::span<const QRect> pieces) {
        QRegion made;
        for (const QRect& piece : pieces) made |= piece;
        return made;
    };
    for (const int ratio : {1, 2}) {
        QImage image(QSize(1000, 700) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        const CardLayer::Plan plan = CardLayer::plan(painter, *model, slots);
        const CardLayer::Shown whole = CardLayer::shownIn(painter, plan);
        qsizetype weighed = 0;
        for (const int top : {0, 3, 13, 101, 333})
            for (const int height : {5, 29, 120}) {
                const QRect rows(0, top, 1000, height);
                painter.save();
                painter.setClipRect(rows);
                const CardLayer::Shown band = CardLayer::shownIn(painter, plan);
                painter.restore();
                const QRegion onDevice(QRect(rows.topLeft() * ratio, rows.size() * ratio));
                for (qsizetype i = 0; i < slots.size(); ++i) {
                    const QString where =
                        QStringLiteral("card %1, rows %2+%3 at %4").arg(i).arg(top).arg(height).arg(ratio);
                    if (!band.rects[i].isEmpty()) {
                        EXPECT_TRUE(whole.rects[i].contains(band.rects[i])) << where.toStdString();
                    }
                    // Pieces are left out where a card takes too many.
                    const bool known = !whole.pieces.of(i).empty() || whole.rects[i].isEmpty();
                    const bool bandKnown = !band.pieces.of(i).empty() || band.rects[i].isEmpty();
                    if (!known || !bandKnown) continue;
                    ++weighed;
                    EXPECT_EQ(pixels(band.pieces.of(i)) & onDevice, pixels(whole.pieces.of(i)) & onDevice)
                        << where.toStdString();
                }
            }
        EXPECT_GT(weighed, slots.size() * 10) << ratio;
    }
}

TEST_F(CanvasScreenTest, ACardSitsAtItsCanvasPoint)
{
    // At zoom 1 and camera (0, 0) a card at (100, 50) is centred 110 right and 55 down of the view's centre.
    const Node placed = add(NodeKind::page, QPointF(100, 50), std::nullopt, QStringLiteral("Placed"));
    showTopLevel();
    screen->grab();
    EXPECT_EQ(at(QPointF(100, 50)), QPointF(610, 405));
    EXPECT_EQ(screen->cardAt(QPointF(610, 405)), placed.id);
    EXPECT_EQ(screen->cardAt(QPointF(610 + 1.1 * 88 - 3, 405)), placed.id);
    EXPECT_FALSE(screen->cardAt(QPointF(610 + 1.1 * 88 + 3, 405)));
}

TEST_F(CanvasScreenTest, OverviewDrawsOneShapePerColourGroup)
{
    QList<QPointF> points;
    for (int i = 0; i < 200; ++i) points.append(QPointF((i % 20) * 240 - 2400, (i / 20) * 260 - 1300));
    addMany(NodeKind::page, points);
    model->setViewport(QSizeF(1000, 700));
    model->moveCamera({0, 0, 0.2}, false, std::nullopt);
    settle();
    for (int i = 0; i < 20 && !model->overview(); ++i) model->frameTick();
    ASSERT_TRUE(model->overview());
    const QImage image = shoot(*screen, "canvas-overview");
    // A card's middle is the plain group's grey over the paper.
    const QPointF centre = model->viewPoint(points[0]);
    const QColor plain = OverviewPaths::groupColour(-1);
    const QColor seen = image.pixelColor(centre.toPoint());
    EXPECT_LT(seen.lightness(), 160) << seen.name().toStdString() << " vs " << plain.name().toStdString();
}

// A fan made on the canvas comes as a straight pile and deals its cards
// out into their pose; under reduced motion it lies dealt at once. Spread
// open, its stack opens out further, and closes again as it folds.
TEST_F(CanvasScreenTest, ANewFanDealsItsCardsOut)
{
    const Node a = add(NodeKind::page, {-300, 0}, std::nullopt, QStringLiteral("Dealt one"));
    const Node b = add(NodeKind::page, {300, 0}, std::nullopt, QStringLiteral("Dealt two"));
    const Node c = add(NodeKind::page, {0, 0}, std::nullopt, QStringLiteral("Dealt three"));
    showTopLevel();
    screen->show();
    const auto stack = [&]() -> std::optional<double> {
        for (const CardSlot& slot : screen->drawnSlots())
            if (slot.fan) return slot.fanSpread;
        return std::nullopt;
    };
    const auto makeFan = [&](const Node& dragged) {
        model->select({dragged.id}, true);
        const QPointF from = at({dragged.x, dragged.y});
        const QPointF to = at({c.x, c.y});
        model->pressCard(dragged.id, from, QSizeF(0, 0));
        model->pressCard(dragged.id, to, QSizeF(to.x() - from.x(), to.y() - from.y()));
        model->endDrag(dragged.id);
        settle();
    };
    makeFan(a);
    ASSERT_TRUE(model->madeFan());
    const double start = Animated::now();
    shoot(*screen, "fan-deal-start");
    ASSERT_TRUE(stack());
    if (Animated::now() - start < 0.1) {
        EXPECT_LT(*stack(), 0.5) << "a straight pile first";
    }
    ASSERT_TRUE(waitUntil([&] {
        screen->grab();
        return stack() == 1.0;
    }));
    const QImage settled = shoot(*screen, "fan-deal-settled");
    // Dealt: the back cards stick out of the front card's outline.
    const QPointF centre = at({c.x, c.y});
    const double k = model->camera().scale();
    const QRectF front(centre - QPointF(88 * k, 112 * k), QSizeF(176 * k, 224 * k));
    int outside = 0;
    for (int y = int(front.top()) - 20; y < int(front.bottom()) + 20; ++y)
        for (int x = int(front.left()) - 24; x < int(front.left()) - 2; ++x)
            if (settled.pixelColor(x, y).lightness() > 250) ++outside;
    EXPECT_GT(outside, 20);

    // Opened over the canvas: 1.8, back to 1 as it folds.
    const QString key = *model->selection().cbegin();
    model->openSpread(key);
    ASSERT_TRUE(waitUntil([&] {
        screen->grab();
        return stack() == 1.8;
    }));
    model->closeSpread(true);
    ASSERT_TRUE(waitUntil([&] {
        screen->grab();
        return stack() == 1.0;
    }));
    library->undo().closeEventGroup();
    library->undo().undo(); // the fan goes
    settle();
    ASSERT_TRUE(waitUntil([&] {
        screen->grab();
        return !stack();
    }));

    // Reduced motion: dealt from the first frame.
    const PinnedMotion reduced(true);
    makeFan(b);
    ASSERT_TRUE(model->madeFan());
    screen->grab();
    EXPECT_EQ(stack(), 1.0);
}

TEST_F(CanvasScreenTest, DeliberateSelectionOfOneShowsTheRing)
{
    const Node page = add(NodeKind::page, QPointF(0, 0), std::nullopt, QStringLiteral("Ringed"));
    const Node other = add(NodeKind::page, QPointF(300, 0), std::nullopt, QStringLiteral("Implied"));
    showTopLevel();
    model->select({page.id}, true);
    QImage image = shoot(*screen, "canvas-selection");
    // The ring's band sits just outside the card's left edge (2.2 points wide).
    const QPointF left = model->viewPoint(QPointF(-88, 0)) - QPointF(1.1, 0);
    EXPECT_TRUE(near(image.pixelColor(left.toPoint()), Theme::accent(), 40))
        << image.pixelColor(left.toPoint()).name().toStdString();
    // An implied selection of one card shows no ring.
    model->select({other.id}, false);
    image = screen->grab().toImage();
    const QPointF otherLeft = model->viewPoint(QPointF(300 - 88, 0)) - QPointF(1.1, 0);
    EXPECT_FALSE(near(image.pixelColor(otherLeft.toPoint()), Theme::accent(), 40));
}

TEST_F(CanvasScreenTest, PressesReachTheModel)
{
    const Node a = add(NodeKind::page, QPointF(-200, 0));
    const Node b = add(NodeKind::page, QPointF(200, 0));
    showTopLevel();
    screen->show();
    // A marquee over both cards selects them.
    mouse(QEvent::MouseButtonPress, QPointF(150, 150));
    mouse(QEvent::MouseMove, QPointF(850, 550));
    ASSERT_TRUE(model->marquee());
    EXPECT_EQ(model->selection(), (QSet<QString>{a.id, b.id}));
    mouse(QEvent::MouseButtonRelease, QPointF(850, 550), Qt::NoButton);
    EXPECT_FALSE(model->marquee());
    // A click on empty paper clears it.
    click(QPointF(500, 600));
    EXPECT_TRUE(model->selection().isEmpty());
    // Dragging a card moves it as one "Move".
    const QPointF from = at(QPointF(200, 0));
    ASSERT_EQ(screen->cardAt(from), b.id);
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(110, 0));
    ASSERT_TRUE(model->drag());
    mouse(QEvent::MouseButtonRelease, from + QPointF(110, 0), Qt::NoButton);
    EXPECT_NEAR(library->node(b.id)->x, 300, 0.5);
}

} // namespace corbelia::test

namespace corbelia::test {

TEST(FileDropKinds, KindWordsByItem)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Photos";
    QDir().mkpath(folder);
    writeFile(dir.path() + "/beach.png", "not really");
    writeFile(dir.path() + "/notes.txt", "text");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(dir.path() + "/beach.png"),
                   QUrl::fromLocalFile(dir.path() + "/notes.txt"), QUrl("https://example.com")});
    EXPECT_EQ(FileDrop::kinds(files), (QStringList{"folder", "image", "file", "link"}));
    EXPECT_TRUE(FileDrop::carriesFiles(files));
    QMimeData text;
    text.setText("A paragraph");
    EXPECT_EQ(FileDrop::kinds(text), QStringList{"text"});
    EXPECT_FALSE(FileDrop::carriesFiles(text));
}

// The pill over a drag says what letting go does, by what is under it.
TEST_F(CanvasScreenTest, TheDragHintSaysWhatLettingGoDoes)
{
    const Node card = add(NodeKind::page, {-300, 0}, std::nullopt, "Dragged");
    const Node other = add(NodeKind::page, {300, 0}, std::nullopt, "Other");
    const Node projects = add(NodeKind::folder, {0, 300}, std::nullopt, "Projects");
    const Node untitled = add(NodeKind::folder, {0, -300}, std::nullopt, "");
    showTopLevel();
    CardDrag drag;
    drag.ids = {card.id};
    drag.origins = {{card.id, QPointF(-300, 0)}};
    drag.lead = card.id;
    drag.moved = true;
    struct Case {
        const char* what;
        bool dragging;
        std::optional<QString> fanTarget;
        std::optional<DragUpTarget> upTarget;
        std::optional<QString> dropTarget; // with files dragged in from outside
        QString hint;
    };
    const Case cases[] = {
        {"a card over a card", true, other.id, std::nullopt, std::nullopt, "Release to make a fan"},
        {"a card over a fan", true, QStringLiteral("fan:f1"), std::nullopt, std::nullopt, "Release to add to the fan"},
        {"a card over a crumb", true, std::nullopt, DragUpTarget{"crumb:" + projects.id, projects.id}, std::nullopt,
         "Move to Projects"},
        {"over a crumb of a folder without a title", true, std::nullopt,
         DragUpTarget{"crumb:" + untitled.id, untitled.id}, std::nullopt, "Move to Corbelia"},
        {"over Home", true, std::nullopt, DragUpTarget{"home", std::nullopt}, std::nullopt,
         "Move to " + library->space()->name},
        {"over a crumb whose folder went", true, std::nullopt, DragUpTarget{"crumb:gone", QStringLiteral("gone")},
         std::nullopt, "Move to " + library->space()->name},
        {"the fan before the crumb", true, other.id, DragUpTarget{"home", std::nullopt}, std::nullopt,
         "Release to make a fan"},
        {"a fan target without a drag", false, other.id, std::nullopt, std::nullopt, ""},
        {"files over a folder", false, std::nullopt, std::nullopt, projects.id, "Drop into Projects"},
        {"files over a folder that went", false, std::nullopt, std::nullopt, QStringLiteral("gone"), "Drop into folder"},
    };
    for (const Case& c : cases) {
        model->setDrag(c.dragging ? std::optional(drag) : std::nullopt);
        model->setFanTarget(c.fanTarget);
        model->setUpTarget(c.upTarget);
        model->setFileDropActive(c.dropTarget.has_value());
        model->setDropTarget(c.dropTarget);
        EXPECT_EQ(screen->hintText(), c.hint) << c.what;
    }
}

TEST_F(CanvasScreenTest, FilesDraggedOverAFolderCardTargetIt)
{
    const Node folder = add(NodeKind::folder, QPointF(-200, 0), std::nullopt, QStringLiteral("Inbox"));
    add(NodeKind::page, QPointF(200, 0), std::nullopt, QStringLiteral("Notes"));
    showTopLevel();
    QTemporaryDir dir;
    writeFile(dir.path() + "/report.pdf", "%PDF-1.4");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.path() + "/report.pdf")});
    const QPointF paper(500, 600);
    QDragEnterEvent enter(paper.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_TRUE(model->fileDropActive());
    EXPECT_EQ(model->dropKinds(), QStringList{"file"});
    EXPECT_FALSE(model->dropTarget());
    EXPECT_TRUE(drawnTexts(*screen).contains(QStringLiteral("Drop to add to ") + library->space()->name));
    shoot(*screen, "canvas-drop-overlay");
    // Over the folder card: the card is the target and the hint names it.
    const QPointF onFolder = at(QPointF(-200, 0));
    QDragMoveEvent move(onFolder.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &move);
    EXPECT_EQ(model->dropTarget(), folder.id);
    EXPECT_EQ(screen->hintText(), "Drop into Inbox");
    // The hint fades in over 0.15 s: its fade, begun at this drawing, is
    // under way 0.02 s later on the animations' clock, and over a second
    // later, held there for the picture.
    const auto hintOpacity = [&] {
        std::optional<double> opacity;
        for (const test::DrawnText& drawn : test::drawnTextBoxes(*screen))
            if (drawn.text == u"Drop into Inbox") opacity = drawn.opacity;
        return opacity;
    };
    // The clock is held from before that drawing, so that the fade begins
    // at a known time however slow the build.
    const double begun = Animated::now();
    setAnimationClockOverride(begun);
    screen->grab();
    setAnimationClockOverride(begun + 0.02);
    const std::optional<double> underWay = hintOpacity();
    ASSERT_TRUE(underWay) << "the whole name, uncut";
    EXPECT_GT(*underWay, 0.05);
    EXPECT_LT(*underWay, 0.9);
    setAnimationClockOverride(begun + 1);
    EXPECT_EQ(hintOpacity(), 1.0);
    shoot(*screen, "canvas-drop-on-folder");
    setAnimationClockOverride(std::nullopt);
    // Dropped there: the file goes into the folder; the drag state is gone.
    QDropEvent drop(onFolder, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &drop);
    EXPECT_FALSE(model->fileDropActive());
    EXPECT_FALSE(model->dropTarget());
    // The hint fades out, and is drawn no more.
    ASSERT_TRUE(waitUntil([&] { return drawnTexts(*screen).filter(QStringLiteral("Drop into")).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return library->children(folder.id).size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(library->children(folder.id).first().title, "report.pdf");
}

// Files dragged in over the paper: the overlay counts them with digits of one
// width, so "11 items" and "88 items" take the same room and end alike.
TEST_F(CanvasScreenTest, TheDropOverlayCountsItemsInDigitsOfOneWidth)
{
    showTopLevel();
    QTemporaryDir dir;
    const auto overlay = [&](int files) {
        QList<QUrl> urls;
        for (int i = 0; i < files; ++i) {
            const QString path = dir.path() + QStringLiteral("/n%1-%2.txt").arg(files).arg(i);
            writeFile(path, "x");
            urls.append(QUrl::fromLocalFile(path));
        }
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(500, 600), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &enter);
        EXPECT_EQ(model->dropKinds().size(), files);
        const QImage image = screen->grab().toImage();
        QDragLeaveEvent leave;
        QApplication::sendEvent(screen.get(), &leave);
        return image;
    };
    const QImage eleven = overlay(11), eightyEight = overlay(88);
    shoot(*screen, "canvas-drop-overlay-count"); // after the overlay left
    eleven.save(buildDir() + QStringLiteral("/shots/canvas-drop-overlay-11.png"));
    ASSERT_EQ(eleven.size(), eightyEight.size());
    // Grey text, not the blue tile above it.
    const auto inked = [](const QImage& image, int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return qGray(c.rgb()) < 170 && std::abs(c.red() - c.blue()) < 24;
    };
    // The count's row is the first where the two differ in ink, in the
    // overlay's middle column (the chrome around it is no part of it).
    const int from = eleven.width() / 2 - int(150 * eleven.devicePixelRatio());
    const int to = eleven.width() / 2 + int(150 * eleven.devicePixelRatio());
    int top = -1;
    for (int y = eleven.height() / 4; y < eleven.height() && top < 0; ++y)
        for (int x = from; x < to; ++x)
            if (eleven.pixel(x, y) != eightyEight.pixel(x, y) && (inked(eleven, x, y) || inked(eightyEight, x, y))) {
                top = y;
                break;
            }
    ASSERT_GE(top, 0);
    const int rows = int(17 * eleven.devicePixelRatio()); // the row, clear of the symbols below
    const auto inkEnds = [&](const QImage& image) {
        int left = image.width(), right = -1;
        for (int y = top; y < std::min(top + rows, image.height()); ++y)
            for (int x = from; x < to; ++x)
                if (inked(image, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair(left, right);
    };
    const auto [elevenLeft, elevenRight] = inkEnds(eleven);
    const auto [eightyLeft, eightyRight] = inkEnds(eightyEight);
    ASSERT_GT(elevenRight, elevenLeft);
    EXPECT_EQ(elevenRight, eightyRight) << "\"items\" ends in the same place";
    EXPECT_LE(std::abs(elevenLeft - eightyLeft), 2) << "the digits' cells start in the same place";
}

TEST_F(CanvasScreenTest, DropsAreRefusedWhileSomethingCoversTheCanvas)
{
    showTopLevel();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp")});
    EXPECT_TRUE(FileDrop::accepts(*model, data));
    model->setShowTrash(true);
    EXPECT_FALSE(FileDrop::accepts(*model, data));
    model->setShowTrash(false);
    // A fan spread out over the canvas.
    const Node a = add(NodeKind::page, {0, 0}, std::nullopt, QStringLiteral("Spread one"));
    const Node b = add(NodeKind::page, {300, 0}, std::nullopt, QStringLiteral("Spread two"));
    const std::optional<QString> fan = Fans::shared().make({a.id, b.id}, QString(), QPointF(0, 0));
    ASSERT_TRUE(fan);
    model->openSpread(CanvasModel::fanKey(*fan));
    ASSERT_TRUE(model->spread().shown);
    EXPECT_FALSE(FileDrop::accepts(*model, data));
    model->closeSpread(false);
    EXPECT_TRUE(FileDrop::accepts(*model, data));
    QMimeData empty;
    EXPECT_FALSE(FileDrop::accepts(*model, empty));
}

} // namespace corbelia::test

namespace corbelia::test {

TEST_F(CanvasScreenTest, ACardDraggedOntoAFolderCardDropsIntoIt)
{
    const Node folder = add(NodeKind::folder, QPointF(-200, 0), std::nullopt, QStringLiteral("Archive"));
    const Node page = add(NodeKind::page, QPointF(200, 0), std::nullopt, QStringLiteral("Old notes"));
    showTopLevel();
    const QPointF from = at(QPointF(200, 0));
    const QPointF onto = at(QPointF(-200, 0));
    screen->grab(); // the cards as they stand
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(-20, 0));
    mouse(QEvent::MouseMove, onto);
    ASSERT_TRUE(model->drag());
    EXPECT_EQ(model->dropTarget(), folder.id);
    // The dragged card shrinks over the folder, which grows open.
    const QList<CardSlot> slots = CardLayer::slots(*model, std::nullopt);
    for (const CardSlot& s : slots) {
        if (s.key() == page.id) {
            EXPECT_TRUE(s.overFolder && s.dragging);
        }
        if (s.key() == folder.id) {
            EXPECT_TRUE(s.dropOpen);
        }
    }
    // It shrinks over 0.15 s, not at once.
    int motionSamples = 0;
    const auto motion = [&] {
        screen->grab();
        ++motionSamples;
        for (const CardSlot& s : screen->drawnSlots())
            if (s.key() == page.id) return s.overFolderMotion.value_or(-1);
        return -1.0;
    };
    ASSERT_TRUE(waitUntil([&] { return motion() == 1; }));
    EXPECT_GT(motionSamples, 1);
    shoot(*screen, "canvas-drag-over-folder");
    mouse(QEvent::MouseButtonRelease, onto, Qt::NoButton);
    EXPECT_EQ(library->node(page.id)->parentID, folder.id);
}

// The pocket of a folder a card is dragged over opens on a 0.25 s spring and
// closes the same way when the card leaves; reduced motion opens it at once.
TEST_F(CanvasScreenTest, TheFolderPocketOpensOnASpring)
{
    const Node folder = add(NodeKind::folder, QPointF(-200, 0), std::nullopt, QStringLiteral("Pocket"));
    const Node page = add(NodeKind::page, QPointF(200, 0), std::nullopt, QStringLiteral("Going in"));
    showTopLevel();
    const QPointF from = at(QPointF(200, 0));
    const QPointF onto = at(QPointF(-200, 0));
    const auto pocket = [&] {
        screen->grab();
        for (const CardSlot& s : screen->drawnSlots())
            if (s.key() == folder.id) return s.pocketOpen.value_or(s.dropOpen ? 1 : 0);
        return -1.0;
    };
    screen->grab();
    EXPECT_EQ(pocket(), 0);
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(-20, 0));
    mouse(QEvent::MouseMove, onto);
    ASSERT_EQ(model->dropTarget(), folder.id);
    const double start = Animated::now();
    const double first = pocket();
    // A machine that stalled for the whole spring can only see its end.
    if (Animated::now() - start < 0.15) {
        EXPECT_LT(first, 1) << "the pocket opened at once";
    }
    ASSERT_TRUE(waitUntil([&] { return pocket() == 1; }));
    shoot(*screen, "canvas-folder-pocket-open");
    // Away from the folder: it closes.
    mouse(QEvent::MouseMove, from);
    ASSERT_FALSE(model->dropTarget());
    ASSERT_TRUE(waitUntil([&] { return pocket() == 0; }));
    mouse(QEvent::MouseButtonRelease, from, Qt::NoButton);
    EXPECT_EQ(library->node(page.id)->parentID, std::nullopt);

    const PinnedMotion reduced(true);
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(-20, 0));
    mouse(QEvent::MouseMove, onto);
    ASSERT_EQ(model->dropTarget(), folder.id);
    EXPECT_EQ(pocket(), 1);
    model->callOffDrag();
    mouse(QEvent::MouseButtonRelease, onto, Qt::NoButton);
}

} // namespace corbelia::test

namespace corbelia::test {

TEST_F(CanvasScreenTest, WebsiteCardsShowTheStateOfTheirCapture)
{
    const Node taking = add(NodeKind::link, QPointF(-300, 0), std::nullopt, QStringLiteral("taking.example"));
    const Node queued = add(NodeKind::link, QPointF(0, 0), std::nullopt, QStringLiteral("queued.example"));
    const Node done = add(NodeKind::link, QPointF(300, 0), std::nullopt, QStringLiteral("done.example"));
    const Node page = add(NodeKind::page, QPointF(0, 260), std::nullopt, QStringLiteral("Notes"));
    StandInWebsites websites;
    websites.pendingIDs = {taking.id, queued.id, page.id};
    websites.capturingIDs = {taking.id, page.id};
    const ScopedProvider<CanvasWebsites> guard(&websites);
    struct Case {
        QString id;
        bool loading, waiting;
    };
    const std::vector<Case> cases = {
        {taking.id, true, false}, {queued.id, true, true}, {done.id, false, false}, {page.id, false, false}};
    showTopLevel();
    const QList<CardSlot> slots = CardLayer::slots(*model, std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto slot = std::find_if(slots.begin(), slots.end(), [&](const CardSlot& s) { return s.key() == c.id; });
        ASSERT_NE(slot, slots.end());
        EXPECT_EQ(slot->loading, c.loading);
        EXPECT_EQ(slot->waiting, c.waiting);
    }
    shoot(*screen, "canvas-link-capture-states");
}

} // namespace corbelia::test
