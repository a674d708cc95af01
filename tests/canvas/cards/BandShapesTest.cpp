#include "canvas/model/Camera.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/view/DotGrid.h"
#include "canvas/cards/FolderShapes.h"
#include "media/PaintBands.h"
#include "canvas/cards/ShadowTiles.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace corbelia {
namespace {

constexpr double ratio = 2; // device pixels a point, as the screen's picture

QImage blank(QSize points, QColor under = QColor(200, 210, 220))
{
    QImage image(points * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(under);
    return image;
}

QImage drawn(QSize points, const std::function<void(QPainter&)>& draw)
{
    QImage image = blank(points);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// Every drawing step that keeps what it makes, each asked for something
// not kept yet (`fresh` differs on every call): in a band it says it missed
// and draws nothing, and a second band misses again, since the band made
// nothing. Once the main thread has drawn it, a band draws it to the same
// pixels without missing.
TEST(BandShapes, InABandAMissIsToldAndNothingIsMade)
{
    int fresh = 0;
    const auto next = [&] { return ++fresh * 0.25; };
    struct Step {
        const char* name;
        std::function<void(QPainter&, double)> draw;
    };
    const QColor solid(40, 90, 200), seeThrough(40, 90, 200, 120);
    const Step steps[] = {
        {"an opaque rounded fill",
         [&](QPainter& p, double k) { fillRounded(p, QRectF(10.5, 8, 120 + k, 90), 16, solid); }},
        {"a translucent rounded fill",
         [&](QPainter& p, double k) { fillRounded(p, QRectF(10, 8, 120 + k, 90), 12, seeThrough); }},
        {"an outline inside",
         [&](QPainter& p, double k) { strokeInside(p, QRectF(20, 12.25, 100 + k, 70), 16, QColor(0, 0, 0, 40)); }},
        {"a kept shape",
         [&](QPainter& p, double k) {
             p.translate(10, 5);
             fillShape(p, FolderBackShape::path(), Pictured::folderBack, QColor(120, 60, 30, 200 - int(k * 4)));
         }},
        {"a kept drawing, a part of it shown",
         [&](QPainter& p, double k) {
             paintPictured(
                 p, Pictured::pageFade, qRgba(int(k * 4), 0, 0, 255), QRectF(0, 0, 140, 100),
                 [&](QPainter& q) {
                     q.fillRect(QRectF(4, 4, 100, 60), QColor(int(k * 4), 0, 0));
                     q.drawEllipse(QRectF(30, 30, 80, 60));
                 },
                 QRectF(0, 20, 140, 50));
         }},
        {"a card's shadow",
         [&](QPainter& p, double k) {
             BoxShadow{16, 6, 16, -8, 0.12}.paint(p, QRectF(30, 20, 80 + k, 60));
         }},
        {"a shadow of a new blur",
         [&](QPainter& p, double k) {
             BoxShadow{10, 2, 3 + k, 0, 0.2}.paint(p, QRectF(30, 20, 80, 60));
         }},
        {"a see-through card's shadow",
         [&](QPainter& p, double k) {
             BoxShadow shadow{14, 10, 28, -6, 0.18};
             shadow.opaqueContent = false;
             shadow.paint(p, QRectF(30, 20, 70 + k, 50));
         }},
        {"a peek's shadow",
         [&](QPainter& p, double k) {
             const PeekShadows::Shadow& shadow = PeekShadows::shadow(30 + k, 22);
             p.drawImage(QRectF(20, 20, 34 + k, 26), shadow.image);
         }},
    };
    const QSize size(160, 120);
    for (const Step& step : steps) {
        const double k = next();
        (void)PaintBands::takeMissed();
        const QImage untouched = blank(size);
        {
            const PaintBands::InBand band;
            for (int time = 0; time < 2; ++time) {
                EXPECT_TRUE(drawn(size, [&](QPainter& p) { step.draw(p, k); }) == untouched) << step.name;
                EXPECT_TRUE(PaintBands::takeMissed()) << step.name << " time " << time;
            }
        }
        const QImage whole = drawn(size, [&](QPainter& p) { step.draw(p, k); });
        EXPECT_FALSE(PaintBands::takeMissed()) << step.name;
        EXPECT_FALSE(whole == untouched) << step.name;
        const PaintBands::InBand band;
        EXPECT_TRUE(drawn(size, [&](QPainter& p) { step.draw(p, k); }) == whole) << step.name;
        EXPECT_FALSE(PaintBands::takeMissed()) << step.name;
    }
}

// The paper in a band: plain paper is drawn; the dots only from the field's
// picture, whose making the main thread does (on the second frame of one
// field), and a band that finds none made misses and draws nothing.
TEST(BandShapes, ThePaperInABandIsCopiedFromItsPictureOrMissed)
{
    const QSize size(300, 200);
    const QSizeF view(size);
    const Camera camera{13.25, -7.5, 0.8125};
    const auto paper = [&](bool dots) { return drawn(size, [&](QPainter& p) { paintPaper(p, camera, view, dots); }); };
    (void)PaintBands::takeMissed();
    const QImage plain = paper(false);
    const QImage untouched = blank(size);
    {
        const PaintBands::InBand band;
        EXPECT_TRUE(paper(false) == plain);
        EXPECT_FALSE(PaintBands::takeMissed());
        for (int time = 0; time < 2; ++time) {
            EXPECT_TRUE(paper(true) == untouched);
            EXPECT_TRUE(PaintBands::takeMissed()) << time;
        }
    }
    const int made = DotFieldPictures::made();
    const QImage tiled = paper(true); // the field asked for once: drawn from its tiles
    EXPECT_EQ(DotFieldPictures::made(), made);
    const QImage copied = paper(true); // asked for again: its picture is made
    EXPECT_EQ(DotFieldPictures::made(), made + 1);
    EXPECT_FALSE(PaintBands::takeMissed());
    const PaintBands::InBand band;
    EXPECT_TRUE(paper(true) == copied);
    EXPECT_FALSE(PaintBands::takeMissed());
    EXPECT_EQ(DotFieldPictures::made(), made + 1);
}

// A kept drawing made ahead on another thread (as the folders' are while
// the window builds) is what the first use on the main thread puts down:
// the same pixels as the main thread's own making, and taken rather than
// drawn again.
TEST(BandShapes, APictureMadeAheadOnAnotherThreadIsTakenAtItsFirstUse)
{
    const QSize size(160, 120);
    const QPainterPath& back = FolderBackShape::path();
    // Colours no other drawing keeps, so that each picture is made here.
    const QColor colour(17, 93, 161, 211);
    std::thread([&] { prepareShape(back, Pictured::folderPaper, colour, ratio); }).join();
    const QImage ahead = drawn(size, [&](QPainter& p) {
        p.translate(20, 10);
        fillShape(p, back, Pictured::folderPaper, colour);
    });
    // The same shape under another tag has no picture made ahead.
    const QImage own = drawn(size, [&](QPainter& p) {
        p.translate(20, 10);
        fillShape(p, back, Pictured::folderBack, colour);
    });
    EXPECT_FALSE(own == blank(size));
    EXPECT_TRUE(ahead == own);

    const QRectF bounds(0, 0, 100, 80);
    const QRgb key = qRgb(3, 141, 59);
    const auto fill = [&](QColor with) { return [with, bounds](QPainter& q) { q.fillRect(bounds, with); }; };
    std::thread([&] { preparePictured(Pictured::pageFade, key, bounds, ratio, fill(Qt::red)); }).join();
    const QImage taken =
        drawn(size, [&](QPainter& p) { paintPictured(p, Pictured::pageFade, key, bounds, fill(Qt::blue)); });
    EXPECT_EQ(taken.pixelColor(QPoint(50, 40) * ratio), QColor(Qt::red));
}

// Many cards' shared steps drawn in bands of rows on several threads at
// once, each band through its own painter over all of one picture's pixels
// under a clip to its rows: the main thread's pixels, byte for byte. Drawn
// before anything is kept, the bands miss, and the frame drawn whole makes
// what they missed.
TEST(BandShapes, SeveralThreadsDrawingTheSameShapesGiveTheMainThreadsPixels)
{
    const QSize size(720, 450);
    const auto scene = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        paintPaper(p, Camera{3.5, 1.25, 1}, QSizeF(size), true);
        for (int i = 0; i < 24; ++i) {
            const QRectF card(12 + (i % 6) * 118.5, 10 + (i / 6) * 109.25, 96 + (i % 3) * 0.5, 80);
            p.save();
            if (i % 4 == 3) {
                p.translate(card.topLeft());
                p.scale(0.8, 0.8);
                fillShape(p, FolderBackShape::path(), Pictured::folderBack, QColor(90, 140, 200));
                fillShape(p, FolderPocketShape{0}.path(), Pictured::folderPocket, QColor(120, 170, 230));
                p.setPen(QPen(QColor(0, 90, 250), 2));
                p.setBrush(Qt::NoBrush);
                p.drawPath(FolderBackShape::path());
            } else {
                BoxShadow{16, 6, 16, -8, 0.12}.paint(p, card);
                fillRounded(p, card, 16, i % 2 ? QColor(255, 255, 255) : QColor(250, 240, 200, 180));
                strokeInside(p, card, 16, QColor(0, 0, 0, 30));
                const PeekShadows::Shadow& peek = PeekShadows::shadow(24, 18);
                p.drawImage(card.adjusted(8, 8, -60, -50), peek.image);
            }
            p.restore();
        }
    };
    constexpr int rows = 40; // device rows a band
    const auto banded = [&] {
        QImage image = blank(size);
        uchar* const bits = image.bits();
        const int count = (image.height() + rows - 1) / rows;
        PaintBands::run(count, [&](int k) {
            const PaintBands::InBand band;
            QImage all(bits, image.width(), image.height(), image.bytesPerLine(), image.format());
            all.setDevicePixelRatio(ratio);
            QPainter p(&all);
            p.setClipRect(QRectF(0, k * rows / ratio, size.width(), rows / ratio));
            scene(p);
        });
        return image;
    };
    (void)PaintBands::takeMissed();
    const QImage cold = banded();
    EXPECT_TRUE(PaintBands::takeMissed());
    (void)cold;
    // Twice, for the paper's picture is made on its second frame.
    drawn(size, scene);
    const QImage whole = drawn(size, scene);
    EXPECT_FALSE(PaintBands::takeMissed());
    for (int time = 0; time < 3; ++time) {
        EXPECT_TRUE(banded() == whole) << time;
        EXPECT_FALSE(PaintBands::takeMissed()) << time;
    }
}

} // namespace
} // namespace corbelia
