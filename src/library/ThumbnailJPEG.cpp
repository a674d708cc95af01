/*
 * Flattens a picture onto white, encodes it as JPEG in memory, adds the user comment and only then
 * opens the target, so a picture that cannot be encoded leaves an existing file untouched.
 */
#include "library/ThumbnailJPEG.h"

#include "platform/JPEGComment.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

namespace corbelia {

QImage opaqueOnWhite(const QImage& image)
{
    if (!image.hasAlphaChannel()) return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

std::optional<QByteArray> thumbnailJPEG(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(86);
    if (!writer.write(opaqueOnWhite(image))) return std::nullopt;
    return JPEGComment::withUserComment(bytes, QStringLiteral("Corbelia"));
}

bool writeThumbnailJPEG(const QImage& image, const QString& path)
{
    const std::optional<QByteArray> bytes = thumbnailJPEG(image);
    if (!bytes) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(*bytes) == bytes->size();
    file.close();
    // The error is asked for after closing, because the last buffered bytes are flushed there and
    // can fail although write took them all. A partly written file is removed.
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}

} // namespace corbelia
