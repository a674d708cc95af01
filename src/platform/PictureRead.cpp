#include "platform/PictureRead.h"

#include <QImageReader>

namespace corbelia {

namespace {

constexpr qint64 mostPaletteWidening = 16'000'000; // pixels of a palette picture turned to full colour whole

bool isPalette(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

} // namespace

QImage PictureRead::scaled(QImageReader& reader, const QSize& size)
{
    if (!size.isValid() || size.isEmpty()) return reader.read();
    if (!isPalette(reader.imageFormat())) {
        reader.setScaledSize(size);
        return reader.read();
    }
    QImage image = reader.read();
    if (image.isNull()) return image;
    // The reader has turned the picture it read whole; the size is the stored one's.
    const bool turned =
        reader.autoTransform() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize target = turned ? size.transposed() : size;
    if (image.size() == target) return image;
    // A large one is first brought down to twice the size keeping its
    // palette, so that its full-colour copy stays small.
    if (qint64(image.width()) * image.height() > mostPaletteWidening && image.width() > 2 * target.width() &&
        image.height() > 2 * target.height())
        image = image.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace corbelia
