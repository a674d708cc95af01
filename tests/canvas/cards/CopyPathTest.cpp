#include "canvas/cards/CardPaint.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRandomGenerator>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <thread>

namespace corbelia {
namespace {

// What a thread's painter holds after setting no pen and no brush and
// saving and restoring: its data is neither Qt's one null pen and brush nor
// another thread's, so that no two threads count the same data.
struct Held {
    const void* pen;
    const void* brush;
    bool none;
};

Held held()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setPen(noPen());
    p.setBrush(noBrush());
    p.save();
    p.restore();
    QPen pen = p.pen();
    QBrush brush = p.brush();
    return {pen.data_ptr(), brush.data_ptr().get(), pen.style() == Qt::NoPen && brush.style() == Qt::NoBrush};
}

TEST(CopyPath, NoPenAndNoBrushAreEachThreadsOwn)
{
    const Held here = held();
    EXPECT_TRUE(here.none);
    QPen sharedPen(Qt::NoPen);
    QBrush sharedBrush(Qt::NoBrush);
    EXPECT_NE(here.pen, sharedPen.data_ptr());
    EXPECT_NE(here.brush, sharedBrush.data_ptr().get());
    EXPECT_EQ(here.pen, held().pen) << "one thread keeps one pen";
    Held there{};
    std::thread([&] { there = held(); }).join();
    EXPECT_TRUE(there.none);
    EXPECT_NE(here.pen, there.pen);
    EXPECT_NE(here.brush, there.brush);
}

// Premultiplied pixels of every kind of alpha: none, the smallest, half,
// almost and wholly opaque, and any; each colour channel no more than its
// alpha, as premultiplied pixels are.
QImage varied(QSize size, quint32 seed, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QRandomGenerator random(seed);
    QImage image(size, format);
    const int alphas[] = {0, 1, 127, 254, 255, -1, -1, 255, 0, -1};
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            // Runs of one kind now and then, as pictures have, so that the
            // four-at-a-time steps see all-clear and all-opaque groups.
            const int kind = (x / 4 + y) % 3 == 0 ? (y % 2 ? 0 : 4) : random.bounded(10);
            const int a = alphas[kind] >= 0 ? alphas[kind] : random.bounded(256);
            if (format == QImage::Format_Alpha8) {
                line[x] = uchar(a);
                continue;
            }
            const auto channel = [&] { return a == 0 ? 0u : quint32(random.bounded(a + 1)); };
            // Opaque pictures (RGB32) hold any channels under a full alpha.
            const quint32 alpha = format == QImage::Format_RGB32 ? 255 : quint32(a);
            reinterpret_cast<quint32*>(line)[x] = alpha << 24 | channel() << 16 | channel() << 8 | channel();
        }
    }
    return image;
}

// The premultiplied black an Alpha8 picture stands for.
QImage asBlack(const QImage& alphas)
{
    QImage black(alphas.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alphas.height(); ++y)
        for (int x = 0; x < alphas.width(); ++x)
            reinterpret_cast<quint32*>(black.scanLine(y))[x] = quint32(alphas.constScanLine(y)[x]) << 24;
    return black;
}

TEST(CopyPath, CopiesGiveThePaintersPixels)
{
    struct Case {
        QSize size;
        QPoint at;
        QRect source; // none: all
        QRect clip;   // device pixels; none: no clip
        QImage::Format format;
        bool overWhite = false; // onto white, as a card's text and fades mostly are, with some pixels not
    };
    const QImage::Format argb = QImage::Format_ARGB32_Premultiplied, alpha = QImage::Format_Alpha8,
                         opaque = QImage::Format_RGB32;
    const Case cases[] = {
        {{1, 1}, {5, 7}, {}, {}, argb},
        {{3, 5}, {0, 0}, {}, {}, argb},
        {{17, 9}, {40, 3}, {}, {}, argb},
        {{64, 33}, {-10, -4}, {}, {}, argb}, // partly off the target
        {{64, 33}, {100, 60}, {}, {}, argb}, // past its right and bottom
        {{61, 47}, {12, 9}, {5, 3, 30, 20}, {}, argb},
        {{61, 47}, {12, 9}, {}, {20, 10, 13, 25}, argb},
        {{130, 90}, {2, 1}, {}, {0, 30, 128, 17}, argb}, // a band of rows
        {{7, 200}, {30, 0}, {}, {31, 5, 3, 300}, argb},
        {{1, 1}, {5, 7}, {}, {}, alpha},
        {{17, 9}, {40, 3}, {}, {}, alpha},
        {{64, 33}, {-10, -4}, {}, {20, 10, 13, 25}, alpha},
        {{61, 47}, {12, 9}, {5, 3, 31, 21}, {0, 30, 128, 17}, alpha},
        {{64, 33}, {3, 2}, {}, {}, argb, true},
        {{61, 47}, {12, 9}, {}, {}, alpha, true},
        {{1, 1}, {5, 7}, {}, {}, opaque},
        {{17, 9}, {40, 3}, {}, {}, opaque},
        {{64, 33}, {-10, -4}, {}, {20, 10, 13, 25}, opaque},
        {{61, 47}, {12, 9}, {5, 3, 31, 21}, {0, 30, 128, 17}, opaque},
        // Rows on either side of the sixteen pixels put down at a time.
        {{15, 4}, {1, 2}, {}, {}, argb},
        {{16, 5}, {0, 0}, {}, {}, argb},
        {{33, 6}, {7, 1}, {}, {}, argb, true},
        {{15, 4}, {1, 2}, {}, {}, alpha},
        {{32, 3}, {9, 9}, {}, {}, alpha},
        {{47, 5}, {3, 2}, {}, {}, opaque},
        {{16, 9}, {100, 70}, {}, {}, opaque},
    };
    quint32 seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.at.x() << ","
                                        << c.at.y() << (c.format == alpha ? " alpha" : ""));
        const QImage source = varied(c.size, seed++, c.format);
        QImage under = varied({128, 80}, seed++);
        if (c.overWhite)
            for (int y = 0; y < under.height(); ++y)
                for (int x = 0; x < under.width(); ++x)
                    if ((x / 8 + y) % 5 != 0) reinterpret_cast<quint32*>(under.scanLine(y))[x] = 0xffffffff;
        // The painter moves and scales as a screen's does: copies are in
        // device pixels through DevicePixels.
        const auto target = [&] {
            QImage image = under.copy();
            image.setDevicePixelRatio(2);
            return image;
        };
        QImage ours = target(), theirs = target();
        {
            QPainter p(&ours);
            p.translate(3.5, -2);
            const DevicePixels pixels(p);
            if (!c.clip.isNull()) p.setClipRect(c.clip);
            ASSERT_TRUE(DirectCopies::of(p));
            copyPixels(p, c.at, source, c.source);
        }
        {
            QPainter p(&theirs);
            p.resetTransform();
            p.scale(0.5, 0.5);
            if (!c.clip.isNull()) p.setClipRect(c.clip);
            const QImage plain = c.format == alpha ? asBlack(source) : source;
            p.drawImage(c.at, plain, c.source.isNull() ? plain.rect() : c.source);
        }
        EXPECT_EQ(ours, theirs);
    }
}

// A picture of whites (white at any alpha, as a page card's fade is) put
// down as such leaves the white targets alone and blends the rest: the
// painter's pixels, for rows of every length a copy splits into eights,
// over white broken by other colours, in one piece and in parts.
TEST(CopyPath, WhitesGiveThePaintersPixels)
{
    struct Case {
        QSize size;
        QPoint at;
        QRect clip; // device pixels; none: no clip
    };
    const Case cases[] = {
        {{1, 1}, {5, 7}, {}},    {{7, 30}, {3, 2}, {}},     {{8, 9}, {0, 0}, {}},
        {{17, 9}, {40, 3}, {}},  {{64, 33}, {-10, -4}, {}}, {{61, 47}, {12, 9}, {20, 10, 13, 25}},
        {{130, 60}, {2, 1}, {}}, {{16, 5}, {2, 2}, {}},     {{33, 9}, {0, 1}, {}},
    };
    quint32 seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.at.x() << ","
                                        << c.at.y());
        QRandomGenerator random(seed++);
        QImage whites(c.size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < whites.height(); ++y)
            for (int x = 0; x < whites.width(); ++x) {
                const quint32 a = random.bounded(6) == 0 ? 255 * random.bounded(2) : random.bounded(256);
                reinterpret_cast<quint32*>(whites.scanLine(y))[x] = a << 24 | a << 16 | a << 8 | a;
            }
        QImage under = varied({128, 80}, seed++);
        for (int y = 0; y < under.height(); ++y)
            for (int x = 0; x < under.width(); ++x)
                if ((x / 8 + y) % 5 != 0 && (x + 3 * y) % 11 != 0)
                    reinterpret_cast<quint32*>(under.scanLine(y))[x] = 0xffffffff;
        const QList<QRect> whole = {whites.rect()};
        const QList<QRect> parts = inkedParts(whites, whites.rect());
        for (const QList<QRect>& put : {whole, parts}) {
            QImage ours = under.copy(), theirs = under.copy();
            {
                QPainter p(&ours);
                if (!c.clip.isNull()) p.setClipRect(c.clip);
                ASSERT_TRUE(DirectCopies::of(p));
                copyDeviceParts(p, c.at, whites, put, Content::whites);
            }
            {
                QPainter p(&theirs);
                if (!c.clip.isNull()) p.setClipRect(c.clip);
                p.drawImage(c.at, whites);
            }
            EXPECT_EQ(ours, theirs) << (put.size() == 1 ? "whole" : "in parts");
        }
    }
}

// Where a copy goes through the painter, an Alpha8 picture is put down as
// the premultiplied black it stands for, as the straight copy does.
TEST(CopyPath, ThePainterPutsAlphasDownAsBlack)
{
    const QImage alphas = varied({45, 23}, 5, QImage::Format_Alpha8);
    for (const double opacity : {1.0, 0.6}) {
        QImage ours = varied({64, 40}, 9), theirs = ours.copy();
        const auto put = [&](QImage& target, const QImage& picture) {
            QPainter p(&target);
            p.setOpacity(opacity);
            p.drawImage(QPoint(7, 5), picture);
        };
        put(ours, alphas);
        put(theirs, asBlack(alphas));
        EXPECT_EQ(ours, theirs) << opacity;
    }
}

// Where the painter would not blend pixels in place, copies go through it.
TEST(CopyPath, OnlyPlainCopiesAreWrittenStraight)
{
    struct Case {
        const char* name;
        QImage::Format format;
        std::function<void(QPainter&)> set;
        bool direct;
    };
    const QImage::Format argb = QImage::Format_ARGB32_Premultiplied;
    QPainterPath round;
    round.addEllipse(QRectF(2, 2, 30, 30));
    const Case cases[] = {
        {"plain", argb, [](QPainter&) {}, true},
        {"moved by whole pixels, clipped to whole pixels", argb,
         [](QPainter& p) {
             p.translate(3, -7);
             p.setClipRect(QRect(1, 1, 20, 20));
             p.setClipRect(QRectF(4, 0, 30.5, 12), Qt::IntersectClip);
         },
         true},
        {"an image of plain pixels", QImage::Format_RGB32, [](QPainter&) {}, false},
        {"half opaque", argb, [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"another composition", argb, [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); },
         false},
        {"moved by part of a pixel", argb, [](QPainter& p) { p.translate(0.5, 0); }, false},
        {"scaled", argb, [](QPainter& p) { p.scale(2, 2); }, false},
        {"clipped to part of a pixel", argb, [](QPainter& p) { p.setClipRect(QRectF(0.5, 0, 20, 20)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(40, 40, c.format);
        image.fill(Qt::white);
        QPainter p(&image);
        c.set(p);
        EXPECT_EQ(DirectCopies::of(p).has_value(), c.direct);
    }
    // A clip to an outline, or a rectangle clipped while turned, has
    // antialiased edges, which DevicePixels and OutlineClip tell.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    {
        OutlineClip clip(p, round);
        EXPECT_FALSE(DirectCopies::of(p));
    }
    p.setClipping(false);
    p.rotate(30);
    p.setClipRect(QRect(0, 0, 20, 20));
    const DevicePixels pixels(p);
    EXPECT_FALSE(DirectCopies::of(p));
}

// Weighed without turning the painter to device pixels, the straight bits
// are those DevicePixels gives, and where it cannot tell them the copies
// go through the painter: either way its pixels.
TEST(CopyPath, CopiesInDevicePixelsNeedNoTurn)
{
    struct Case {
        const char* name;
        double ratio;
        std::function<void(QPainter&)> set;
        bool straight; // weighed without DevicePixels
    };
    const Case cases[] = {
        {"moved and scaled", 2,
         [](QPainter& p) {
             p.translate(13.25, -4.5);
             p.scale(1.1, 1.1);
         },
         true},
        {"clipped to whole pixels at an uneven scale", 2,
         [](QPainter& p) {
             p.setClipRect(QRect(3, 2, 40, 31));
             p.translate(7.3, 1.9);
             p.scale(1.1, 1.1);
             p.setClipRect(QRectF(QPointF(-7.3 + 5, -1.9 + 4) / 1.1, QSizeF(60, 22) / 1.1), Qt::IntersectClip);
         },
         true},
        {"clipped across part of a pixel", 2,
         [](QPainter& p) {
             p.scale(1.1, 1.1);
             p.setClipRect(QRectF(2.3, 1.7, 30.1, 19.9));
         },
         false},
        {"at one pixel a point", 1,
         [](QPainter& p) {
             p.translate(4, 9);
             p.setClipRect(QRect(-1, 0, 30, 12));
             p.scale(2.2, 2.2);
         },
         true},
        {"at three pixels a point", 3, [](QPainter& p) { p.scale(1.1, 1.1); }, false},
        {"turned", 2, [](QPainter& p) { p.rotate(90); }, false},
        {"through a window", 2, [](QPainter& p) { p.setWindow(0, 0, 80, 40); }, false},
    };
    const QImage picture = varied({50, 37}, 21);
    const QList<QRect> parts = {QRect(0, 0, 50, 9), QRect(3, 9, 20, 28), QRect(30, 20, 20, 17)};
    const QList<QRect> shown = {QRect(0, 0, 70, 30), QRect(72, 10, 50, 60)};
    for (const Case& c : cases)
        for (const bool held : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (held ? ", held to shown parts" : ""));
            const QImage under = varied({140, 90}, 4);
            const auto target = [&] {
                QImage image = under.copy();
                image.setDevicePixelRatio(c.ratio);
                return image;
            };
            QImage ours = target(), theirs = target();
            {
                QPainter p(&ours);
                c.set(p);
                std::optional<ShownParts> parted;
                if (held) parted.emplace(p, shown);
                const std::optional<DirectCopies> straight = DirectCopies::inDevicePixels(p);
                EXPECT_EQ(straight.has_value(), c.straight);
                if (straight) {
                    const DevicePixels pixels(p);
                    const std::optional<DirectCopies> turned = DirectCopies::of(p);
                    ASSERT_TRUE(turned);
                    EXPECT_EQ(straight->bits, turned->bits);
                    EXPECT_EQ(straight->offset, turned->offset);
                    EXPECT_EQ(straight->allowed, turned->allowed);
                }
                copyDeviceParts(p, QPoint(9, 6), picture, parts);
            }
            {
                QPainter p(&theirs);
                c.set(p);
                const DevicePixels pixels(p);
                for (const QRect& part : parts) {
                    if (!held) {
                        p.drawImage(QPoint(9, 6) + part.topLeft(), picture, part);
                        continue;
                    }
                    for (const QRect& piece : shown) {
                        const QRect area = part.translated(9, 6) & piece;
                        if (!area.isEmpty()) p.drawImage(area.topLeft(), picture, area.translated(-9, -6));
                    }
                }
            }
            EXPECT_EQ(ours, theirs);
        }
}

// A clip whose edges fall between device pixels, as a text's clip to a
// card's body has at most scales, still lets a copy be written straight
// when all it writes lies in the pixels wholly inside the clip; a copy
// reaching into a pixel the edge crosses goes through the painter. Either
// way the pixels are the painter's.
TEST(CopyPath, CopiesWhollyInsideAClipBetweenPixelsAreWrittenStraight)
{
    struct Case {
        const char* name;
        double ratio;
        QRectF clip; // device pixels
        bool straight;
    };
    // The parts below, put down at (9, 6), reach device pixels 9..58 across
    // and 6..42 down.
    const Case cases[] = {
        {"a third of a pixel around", 2, {QPointF(8.7, 5.7), QPointF(59.3, 43.3)}, true},
        {"half a pixel around", 2, {QPointF(8.5, 5.5), QPointF(59.5, 43.5)}, true},
        {"a tenth of a pixel around", 2, {QPointF(8.9, 5.9), QPointF(59.1, 43.1)}, true},
        {"through the first column", 2, {QPointF(9.2, 5.5), QPointF(59.5, 43.5)}, false},
        {"through the first row", 2, {QPointF(8.5, 6.6), QPointF(59.5, 43.5)}, false},
        {"through the last column", 2, {QPointF(8.5, 5.5), QPointF(58.9, 43.5)}, false},
        {"through the last row", 2, {QPointF(8.5, 5.5), QPointF(59.5, 42.5)}, false},
        {"cutting the parts", 2, {QPointF(20.4, 10.6), QPointF(40.3, 30.8)}, false},
        {"a third of a pixel around at one pixel a point", 1, {QPointF(8.7, 5.7), QPointF(59.3, 43.3)}, true},
        {"through the last row at one pixel a point", 1, {QPointF(8.5, 5.5), QPointF(59.5, 42.5)}, false},
    };
    const QImage picture = varied({50, 37}, 23);
    const QList<QRect> parts = {QRect(0, 0, 50, 9), QRect(3, 9, 20, 28), QRect(30, 20, 20, 17)};
    const QRect reach(QPoint(9, 6), QPoint(58, 42));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage under = varied({140, 90}, 6);
        const auto target = [&] {
            QImage image = under.copy();
            image.setDevicePixelRatio(c.ratio);
            return image;
        };
        // The painter scales as a screen's does at 2.2 or 1.1 pixels a
        // point, the clip set in points.
        const double scale = 1.1;
        const auto set = [&](QPainter& p) {
            p.scale(scale, scale);
            const double perPoint = scale * c.ratio;
            p.setClipRect(QRectF(c.clip.topLeft() / perPoint, c.clip.size() / perPoint));
        };
        QImage ours = target(), theirs = target();
        {
            QPainter p(&ours);
            set(p);
            EXPECT_EQ(DirectCopies::inDevicePixels(p, reach).has_value(), c.straight);
            EXPECT_FALSE(DirectCopies::inDevicePixels(p)) << "without a reach, no copy can be weighed";
            copyDeviceParts(p, QPoint(9, 6), picture, parts);
        }
        {
            QPainter p(&theirs);
            set(p);
            const DevicePixels pixels(p);
            for (const QRect& part : parts) p.drawImage(QPoint(9, 6) + part.topLeft(), picture, part);
        }
        EXPECT_EQ(ours, theirs);
    }
}

// A card's fill may leave out what the caller covers next with an opaque
// rounded tile: once the tile is down, its pixels are those of filling all.
TEST(CopyPath, AFillLeavesOutOnlyWhatIsCoveredNext)
{
    struct Case {
        const char* name;
        QPointF at;
        double scale;
        QRect clip;         // device pixels; none: no clip
        QList<QRect> shown; // device pixels; none: not held
    };
    const Case cases[] = {
        {"at a whole point", {10, 8}, 1, {}, {}},
        {"moved by parts of a pixel at an uneven scale", {7.3, 4.55}, 1.1, {}, {}},
        {"in a band of rows", {3.7, -20.2}, 1.1, {0, 60, 400, 90}, {}},
        {"held to shown parts", {5.1, 2.9}, 1.1, {}, {QRect(0, 0, 90, 500), QRect(90, 200, 300, 40)}},
        {"at a large scale", {-2.25, 1.5}, 1.7, {}, {}},
    };
    const QColor tile = QColor(0xF2, 0xF2, 0xF7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF card(c.at, QSizeF(176, 224));
        const QRectF inner(card.left() + 6, card.top() + 6, 164, 134);
        const auto draw = [&](bool leaveOut, bool tiled) {
            QImage image = varied({420, 520}, 17);
            image.setDevicePixelRatio(2);
            QPainter p(&image);
            if (!c.clip.isNull()) {
                p.scale(0.5, 0.5);
                p.setClipRect(c.clip);
                p.resetTransform();
            }
            std::optional<ShownParts> held;
            if (!c.shown.isEmpty()) held.emplace(p, c.shown);
            p.scale(c.scale, c.scale);
            p.setRenderHint(QPainter::Antialiasing);
            if (leaveOut)
                fillRounded(p, card, 20, Qt::white, insideCorners(inner, 14));
            else
                fillRounded(p, card, 20, Qt::white);
            if (tiled) fillRounded(p, inner, 14, tile);
            return image;
        };
        EXPECT_NE(draw(true, false), draw(false, false)); // something was left out
        EXPECT_EQ(draw(true, true), draw(false, true));
    }
}

TEST(CopyPath, FillsGiveThePaintersPixels)
{
    const QColor colours[] = {QColor(40, 90, 200), QColor(Qt::white), QColor::fromHsvF(0.31f, 0.7f, 0.93f),
                              QColor::fromRgbF(0.3333f, 0.1017f, 0.7731f), QColor(0, 0, 0)};
    // Widths on either side of the eight and sixteen pixels filled at a time.
    const QRect areas[] = {{0, 0, 1, 1}, {3, 2, 17, 9}, {0, 0, 64, 40}, {30, 5, 3, 30}, {1, 1, 24, 3},
                           {5, 7, 9, 2}, {2, 0, 47, 5}, {9, 3, 8, 8},   {1, 4, 63, 3},  {0, 9, 16, 2}};
    for (const QColor& colour : colours)
        for (const QRect& area : areas) {
            SCOPED_TRACE(testing::Message()
                         << colour.name().toStdString() << " " << area.width() << "x" << area.height());
            QImage ours = varied({64, 40}, 11), theirs = ours.copy();
            {
                QPainter p(&ours);
                const std::optional<DirectCopies> direct = DirectCopies::of(p);
                ASSERT_TRUE(direct);
                direct->fill(area, colour);
            }
            QPainter(&theirs).fillRect(area, colour);
            EXPECT_EQ(ours, theirs);
        }
}

// A widget's painter is moved by the widget's place in its window and held
// to the part being painted: copies still land where the painter's would.
TEST(CopyPath, AWidgetsCopiesLandWhereThePaintersWould)
{
    class Copying : public QWidget {
    public:
        Copying(QWidget* parent, bool direct)
            : QWidget(parent)
            , m_direct(direct)
        {
        }
        bool wrote = false;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            const QImage picture = varied({50, 40}, 7);
            if (!m_direct) {
                p.drawImage(QPoint(6, -3), picture);
                return;
            }
            wrote = DirectCopies::of(p).has_value();
            copyPixels(p, QPoint(6, -3), picture);
        }

    private:
        bool m_direct;
    };
    const auto render = [](bool direct, bool* wrote) {
        QWidget window;
        window.resize(120, 90);
        auto* copying = new Copying(&window, direct);
        copying->setGeometry(30, 20, 60, 45);
        QImage image = varied({140, 100}, 3);
        window.render(&image, QPoint(5, 7), QRegion(10, 25, 90, 30));
        if (wrote) *wrote = copying->wrote;
        return image;
    };
    bool wrote = false;
    const QImage ours = render(true, &wrote);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(ours, render(false, nullptr));
}

} // namespace
} // namespace corbelia
