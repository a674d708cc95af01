// Pictures kept inside pages: decoded to their final size, upright, and
// stored as JPEG or, for PNG sources and transparent pictures, as PNG.

#include "pages/document/ImageNode.h"
#include "support/SourcePlaces.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// A JPEG with an Exif orientation, as a camera writes it: an APP1 segment
// right after the start of the image, holding one IFD entry (0x0112).
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation) {
    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    tiff += QByteArray("\x01\x00", 2);                                  // one entry
    tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8);    // orientation, SHORT, one value
    tiff += char(orientation & 0xff);
    tiff += char(orientation >> 8);
    tiff += QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4);                        // no next IFD
    const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray app1("\xff\xe1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += body;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// The picture a node keeps, and its format.
std::pair<QImage, QByteArray> kept(const QJsonObject& node) {
    const QString src = node.value(QStringLiteral("attrs")).toObject().value(QStringLiteral("src")).toString();
    const qsizetype comma = src.indexOf(u',');
    const QByteArray bytes = QByteArray::fromBase64(src.mid(comma + 1).toLatin1());
    const QByteArray format = src.startsWith(QStringLiteral("data:image/png;base64,")) ? "png"
                              : src.startsWith(QStringLiteral("data:image/jpeg;base64,")) ? "jpeg"
                                                                                           : "";
    return {QImage::fromData(bytes), format};
}

TEST(ImageNode, PicturesShrinkToTheirLimitsAndKeepTheirShape) {
    struct Case {
        QSize size;
        const char* format;
        QSize expected;
        QByteArray stored;
    };
    const std::vector<Case> cases{
        {{6000, 4000}, "jpeg", {3200, 2133}, "jpeg"}, // a photograph
        {{1000, 20000}, "png", {400, 8000}, "png"},   // a tall screenshot
        {{640, 480}, "jpeg", {640, 480}, "jpeg"},     // never grows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        QImage image(c.size, QImage::Format_Grayscale8);
        image.fill(128);
        const std::optional<QJsonObject> node = imageNode(encoded(image, c.format), QStringLiteral("photo"));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        const QJsonObject attrs = node->value(QStringLiteral("attrs")).toObject();
        EXPECT_EQ(attrs.value(QStringLiteral("alt")).toString(), QStringLiteral("photo"));
        EXPECT_TRUE(attrs.value(QStringLiteral("title")).isNull());
        const auto [picture, format] = kept(*node);
        EXPECT_EQ(picture.size(), c.expected);
        EXPECT_EQ(format, c.stored);
    }
}

TEST(ImageNode, ASidewaysPhotographIsMeasuredAndStoredUpright) {
    // Stored 400 × 300 with the orientation that turns it a quarter: shown 300 × 400.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixelColor(x, y, Qt::black); // a dark band on the stored left edge
    const QByteArray bytes = withOrientation(encoded(image, "jpeg"), 6);
    QBuffer probe;
    probe.setData(bytes);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe);
    ASSERT_TRUE(reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        << "the reader sees the orientation";
    const std::optional<QJsonObject> node = imageNode(bytes, std::nullopt);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->value(QStringLiteral("attrs")).toObject().value(QStringLiteral("alt")).isNull());
    const QImage upright = kept(*node).first;
    ASSERT_EQ(upright.size(), QSize(300, 400));
    // Turned clockwise: the dark band now runs along the top.
    EXPECT_LT(qGray(upright.pixel(150, 5)), 60);
    EXPECT_GT(qGray(upright.pixel(150, 395)), 200);
}

TEST(ImageNode, TransparencyDecidesBetweenPNGAndJPEG) {
    QImage opaque(200, 100, QImage::Format_ARGB32);
    opaque.fill(QColor(10, 200, 30, 255));
    EXPECT_FALSE(hasTransparency(opaque));
    // A PNG source stays PNG even without transparent pixels.
    EXPECT_EQ(kept(*imageNode(encoded(opaque, "png"), std::nullopt)).second, QByteArray("png"));

    QImage nearlyOpaque(200, 100, QImage::Format_ARGB32);
    nearlyOpaque.fill(QColor(10, 200, 30, 252));
    EXPECT_FALSE(hasTransparency(nearlyOpaque)) << "alpha 250 and above counts as opaque";

    QImage holed = opaque;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            holed.setPixelColor(x, y, QColor(0, 0, 0, 0));
    EXPECT_TRUE(hasTransparency(holed));
    // A transparent picture from a format that is not PNG is stored as PNG.
    const std::optional<QJsonObject> fromXpm = imageNode(encoded(holed, "xpm"), std::nullopt);
    ASSERT_TRUE(fromXpm);
    EXPECT_EQ(kept(*fromXpm).second, QByteArray("png"));
    // An opaque one becomes JPEG.
    EXPECT_EQ(kept(*imageNode(encoded(opaque, "bmp"), std::nullopt)).second, QByteArray("jpeg"));
}

TEST(ImageNode, WhatIsNoPictureGivesNoNode) {
    EXPECT_FALSE(imageNode(QByteArray(), std::nullopt));
    EXPECT_FALSE(imageNode(QByteArray("not a picture at all"), std::nullopt));
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray whole = encoded(image, "png");
    EXPECT_FALSE(imageNode(whole.left(20), std::nullopt)) << "a cut-off file";
    EXPECT_FALSE(imageNodeFromFile(QStringLiteral("/nonexistent/picture.png"), std::nullopt));
}

// A phone's HEIC picture is kept as a JPEG of the same size and colour.
TEST(ImageNode, AHeicPictureIsKeptAsJPEG) {
    QFile file(test::sourcePath(u"tests/canvas/fixtures/picture.heic"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QJsonObject> node = imageNode(file.readAll(), QStringLiteral("phone"));
    ASSERT_TRUE(node);
    const auto [image, format] = kept(*node);
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(image.size(), QSize(64, 48));
    const QColor middle = image.pixelColor(32, 24);
    EXPECT_NEAR(middle.red(), 200, 12);
    EXPECT_NEAR(middle.green(), 40, 12);
    EXPECT_NEAR(middle.blue(), 40, 12);
}

} // namespace
} // namespace corbelia
