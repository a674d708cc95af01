/*
 * Checks the banded JPEG encoder against Qt's own writer. Each case draws a picture, encodes it
 * both ways at quality 72 and reads both results back through the same reader, so a pixel
 * difference can come only from the encoding. It also looks in the raw bytes for the marker that
 * banding leaves, and checks that a null picture gives empty data.
 */
#include "viewers/pdf/BandJPEG.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QImage decoded(QByteArray data)
{
    QBuffer buffer(&data);
    return QImageReader(&buffer, "jpeg").read();
}

QByteArray qtJPEG(const QImage& image, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return data;
}

// Text-like strokes on white, or noisy colour, so that every block codes
// something and a band seam shows.
QImage picture(QSize size, bool grey)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Seeded from the size alone, so a case draws the same picture on every run: 3 by 515 gives 3
    // * 7919 + 515 = 24272.
    QRandomGenerator random(size.width() * 7919 + size.height());
    if (grey) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1.3));
        for (int y = 5; y < size.height(); y += 11)
            painter.drawLine(QPointF(3, y + 0.4), QPointF(size.width() - 3, y + random.bounded(9)));
        // Painting must end before the image is converted and returned.
        painter.end();
        return image.convertToFormat(QImage::Format_Grayscale8);
    }
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 3 + y) & 255, (y * 5) & 255, static_cast<int>(random.bounded(256)));
    }
    return image;
}

} // namespace

TEST(BandJPEGTest, BandsDecodeToTheSamePixelsAsOneGo)
{
    // Heights of one band, of bands that end on a block row and of a last
    // band cut short; widths that end inside a block.
    const struct {
        QSize size;
        bool grey;
        int bands;
    } cases[] = {{{1600, 2070}, true, 4}, {{1600, 2070}, false, 4}, {{1601, 1037}, true, 3},
                 {{203, 1031}, false, 2},  {{77, 140}, true, 4},     {{1600, 2070}, true, 1},
                 {{3, 515}, false, 4},     {{640, 129}, false, 2}};
    for (const auto& c : cases) {
        const QImage image = picture(c.size, c.grey);
        const QByteArray ours = BandJPEG::encode(image, 72, c.bands);
        ASSERT_FALSE(ours.isEmpty()) << c.size.width() << "x" << c.size.height();
        const QImage mine = decoded(ours), theirs = decoded(qtJPEG(image, 72));
        // Two null images compare equal, so a failed decode has to stop here.
        ASSERT_FALSE(mine.isNull()) << c.size.width() << "x" << c.size.height() << " in " << c.bands;
        EXPECT_EQ(mine.format(), theirs.format());
        EXPECT_EQ(mine.size(), image.size());
        EXPECT_TRUE(mine == theirs) << c.size.width() << "x" << c.size.height() << " in " << c.bands;
        // FF DD opens JPEG's restart interval segment. The explicit length keeps the zero byte,
        // where a plain C string would end.
        const bool banded = ours.contains(QByteArray("\xFF\xDD\x00\x04", 4));
        // Only the one-band case expects no marker; 129 rows in two bands just passes the height
        // bound.
        EXPECT_EQ(banded, c.bands > 1 && c.size.height() > 128)
            << c.size.width() << "x" << c.size.height() << " in " << c.bands;
    }
}

TEST(BandJPEGTest, ANullPictureGivesNoData)
{
    EXPECT_TRUE(BandJPEG::encode(QImage(), 72).isEmpty());
}
