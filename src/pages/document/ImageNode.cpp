/*
 * Turns picture bytes into an image block that carries the picture as a data URL. imageNode reads
 * the header through Qt, works out the upright size to keep and decodes to it; bytes Qt cannot
 * identify or size go to heifNode instead. Both paths end in nodeOf, which chooses PNG or JPEG and
 * builds the block. A failure at any step gives no block.
 */
#include "pages/document/ImageNode.h"

#include "platform/HeifPicture.h"
#include "platform/PictureRead.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonValue>
#include <QPainter>
#include <cmath>

namespace corbelia {

bool hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    QImage small(48, 48, QImage::Format_ARGB32_Premultiplied);
    // Without the small canvas nothing can be judged; answering true leads to PNG, which keeps
    // whatever transparency there is.
    if (small.isNull()) return true;
    // A new QImage holds uninitialised pixels, and the drawing blends over them, so they are
    // cleared first.
    small.fill(Qt::transparent);
    {
        QPainter p(&small);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 48, 48), image);
    }
    for (int y = 0; y < 48; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < 48; ++x)
            if (qAlpha(row[x]) < 250) return true;
    }
    return false;
}

namespace {

// The size a picture is kept at: at most 3200 wide and 8000 tall.
QSize keptSize(double width, double height) {
    // A 6400 × 4000 picture gets scale 0.5 and becomes 3200 × 2000; a 1000 × 20000 one gets 0.4
    // and becomes 400 × 8000. Smaller pictures keep their size.
    const double scale = std::min({1.0, 3200 / width, 8000 / height});
    // The longer side is rounded to a whole pixel first and both sides follow from it. Neither
    // falls below 1: 10000 × 1 becomes 3200 × 1.
    const double largest = std::max(1.0, std::round(std::max(width, height) * scale));
    const double ratio = largest / std::max(width, height);
    return QSize(std::max(1, int(std::lround(width * ratio))), std::max(1, int(std::lround(height * ratio))));
}

// The image block of a decoded picture: PNG for PNG sources and pictures
// with transparency, else JPEG on white.
std::optional<QJsonObject> nodeOf(QImage image, bool pngSource, const std::optional<QString>& alt) {
    const bool png = pngSource || hasTransparency(image);
    QByteArray encoded;
    QBuffer out(&encoded);
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&out, png ? "png" : "jpeg");
    if (!png) {
        writer.setQuality(92);
        // JPEG has no alpha, so a picture that has the channel but was judged opaque is laid on
        // white before it is written.
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, image);
            p.end();
            image = flat;
        }
    }
    if (!writer.write(image)) return std::nullopt;
    QJsonObject attrs;
    attrs.insert(QStringLiteral("src"), QStringLiteral("data:image/") + (png ? QStringLiteral("png") : QStringLiteral("jpeg")) +
                                            QStringLiteral(";base64,") + QString::fromLatin1(encoded.toBase64()));
    // The key is present even without a text, holding null.
    attrs.insert(QStringLiteral("alt"), alt ? QJsonValue(*alt) : QJsonValue(QJsonValue::Null));
    attrs.insert(QStringLiteral("title"), QJsonValue(QJsonValue::Null));
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("attrs"), attrs}};
}

// HEIC and AVIF, which Qt's readers do not open: decoded whole (upright),
// then brought to the kept size.
std::optional<QJsonObject> heifNode(const QByteArray& bytes, const std::optional<QString>& alt) {
    if (!HeifPicture::looksLikeHeif(bytes)) return std::nullopt;
    QImage image = HeifPicture::decode(bytes);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const QSize target = keptSize(image.width(), image.height());
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return nodeOf(std::move(image), false, alt);
}

} // namespace

std::optional<QJsonObject> imageNode(const QByteArray& bytes, const std::optional<QString>& alt) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    const QSize stored = reader.size();
    if (format.isEmpty() || !stored.isValid()) return heifNode(bytes, alt);
    // Turned by a quarter: measured after the turn.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    // The reader reports the size as stored, before the turn. The flag tested is also part of the
    // 270 degree turn, so both quarter turns swap the sides.
    const double width = turned ? stored.height() : stored.width();
    const double height = turned ? stored.width() : stored.height();
    if (width <= 0 || height <= 0) return std::nullopt;
    // The target is upright, but the reader scales before it turns, so a turned picture asks for
    // the sides swapped: stored 6000 × 4000 is 4000 × 6000 upright, is kept at 3200 × 4800, and is
    // requested as 4800 × 3200.
    const QSize target = keptSize(width, height);
    // Decoded at its final size, never at full size first.
    QImage image = PictureRead::scaled(reader, turned ? target.transposed() : target);
    if (image.isNull()) return std::nullopt;
    // Covers a decode that came back at another size than asked.
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return nodeOf(std::move(image), format == "png", alt);
}

std::optional<QJsonObject> imageNodeFromFile(const QString& path, const std::optional<QString>& alt) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return imageNode(file.readAll(), alt);
}

} // namespace corbelia
