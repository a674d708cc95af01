#include "interface/Effects.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QImage blank(QSize size, double scale = 1)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// The shadow as it is made from nothing: the shape's mask at half the
// device's scale, blurred, and drawn back over the box around the shape.
QImage madeShadow(QSize size, double dpr, const QPainterPath& shape, const QColor& color, double radius,
                  QPointF offset)
{
    const double scale = 0.5 * dpr;
    const QRectF box = shape.boundingRect().adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
    QImage mask = blank(QSize(int(std::ceil(box.width() * scale)) + 1, int(std::ceil(box.height() * scale)) + 1));
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-box.topLeft());
        p.fillPath(shape, color);
    }
    const QImage soft = Effects::blurred(mask, radius * scale);
    QImage out = blank(size, dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(box.topLeft() + offset, QSizeF(soft.width() / scale, soft.height() / scale)), soft);
    return out;
}

QImage drawnShadow(QSize size, double dpr, const QPainterPath& shape, const QColor& color, double radius,
                   QPointF offset)
{
    QImage out = blank(size, dpr);
    QPainter p(&out);
    Effects::shadow(p, shape, color, radius, offset);
    return out;
}

} // namespace

// A blur spreads a square evenly both ways along each axis, on an image
// wider than it is tall, and keeps about what it spreads in the image.
TEST(EffectsTest, ABlurSpreadsASquareEvenlyAlongBothAxes)
{
    QImage image = blank(QSize(41, 23));
    for (int y = 9; y <= 13; ++y)
        for (int x = 18; x <= 22; ++x) image.setPixel(x, y, qRgba(255, 255, 255, 255));
    const QImage soft = Effects::blurred(image, 2);
    ASSERT_EQ(soft.size(), image.size());
    int total = 0;
    for (int y = 0; y < soft.height(); ++y)
        for (int x = 0; x < soft.width(); ++x) total += qAlpha(soft.pixel(x, y));
    EXPECT_GT(qAlpha(soft.pixel(20, 11)), 0);
    EXPECT_LT(qAlpha(soft.pixel(20, 11)), 255);
    EXPECT_NEAR(total, 25 * 255, 25 * 255 * 0.1) << "the spread square keeps about its weight";
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(qAlpha(soft.pixel(20 - d, 11)), qAlpha(soft.pixel(20 + d, 11))) << "across, at " << d;
        EXPECT_EQ(qAlpha(soft.pixel(20, 11 - d)), qAlpha(soft.pixel(20, 11 + d))) << "down, at " << d;
        EXPECT_EQ(qAlpha(soft.pixel(20 - d, 11)), qAlpha(soft.pixel(20, 11 - d))) << "the same both ways, at " << d;
    }
}

// Each shadow is what its own shape, colour, radius and scale make, whichever
// shadows were drawn before it: the same one again (elsewhere, as in an
// animation's frames) or one that differs in a single thing.
TEST(EffectsTest, AShadowIsWhatItsOwnShapeColourAndRadiusMake)
{
    const QSize size(260, 200);
    const QPainterPath card = Effects::continuousRect(QRectF(40, 40, 120, 60), 12);
    const QColor grey = QColor::fromRgbF(0, 0, 0, 0.16f);
    const struct {
        const char* what;
        QPainterPath shape;
        QColor color;
        double radius;
        QPointF offset;
        double dpr = 1;
    } cases[] = {
        {"the first", card, grey, 18, QPointF(0, 8)},
        {"the same again", card, grey, 18, QPointF(0, 8)},
        {"the same moved", card.translated(30.25, 17.5), grey, 18, QPointF(0, 8)},
        {"another colour", card, QColor::fromRgbF(0, 0, 0, 0.5f), 18, QPointF(0, 8)},
        {"another radius", card, grey, 6, QPointF(0, 8)},
        {"another offset", card, grey, 18, QPointF(4, 0)},
        {"another shape", Effects::continuousRect(QRectF(40, 40, 150, 60), 12), grey, 18, QPointF(0, 8)},
        {"a capsule", Effects::capsule(QRectF(40, 40, 120, 60)), grey, 18, QPointF(0, 8)},
        {"the first at twice the scale", card, grey, 18, QPointF(0, 8), 2},
        {"the first once more", card, grey, 18, QPointF(0, 8)},
    };
    for (const auto& c : cases) {
        const QImage drawn = drawnShadow(size, c.dpr, c.shape, c.color, c.radius, c.offset);
        const QImage made = madeShadow(size, c.dpr, c.shape, c.color, c.radius, c.offset);
        ASSERT_EQ(drawn.size(), made.size()) << c.what;
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(made.pixel(x, y))));
        EXPECT_LE(worst, 1) << c.what;
    }
}
