/*
 * Keeps a picture's bytes, type and link, and works out a display size for drawable types. Every
 * early return leaves raw in place but data unassigned.
 */
#include "office/document/DocPicture.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace corbelia {

DocPicture::DocPicture(std::optional<QByteArray> raw_, std::optional<QString> contentType_,
                       std::optional<QString> link_)
    : link(std::move(link_)), raw(std::move(raw_)), contentType(std::move(contentType_)) {
    const QString type = contentType.value_or(QString()).toLower();
    static const QStringList drawable = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp"};
    if (!drawable.contains(type) || !raw)
        return;
    QBuffer buffer;
    buffer.setData(*raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return;
    // Rotate90 is a bit that all four quarter turns share, so 400 by 300 becomes 300 by 400.
    double w = size.width(), h = size.height();
    // EXIF orientations 5 to 8 turn the picture by a quarter.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        std::swap(w, h);
    // Capped at 1.0, so small pictures are never enlarged.
    const double f = std::min(widest / w, 1.0);
    // A side that rounds to 0 stays 1.
    width = std::max(std::round(w * f), 1.0);
    height = std::max(std::round(h * f), 1.0);
    data = raw;
}

} // namespace corbelia
