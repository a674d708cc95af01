#include "library/ImageStore.h"

#include "library/CloudFiles.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// The size as shown: a quarter turn swaps width and height.
QSize oriented(const QImageReader& reader, QSize size)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

bool isSVG(const QImageReader& reader, const QString& path)
{
    const QByteArray format = reader.format().toLower();
    return format == "svg" || format == "svgz" || path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

} // namespace

ImageStore& ImageStore::shared()
{
    static ImageStore instance;
    return instance;
}

std::optional<QSizeF> ImageStore::pixelSize(const QString& path) const
{
    if (isDataless(path)) return QSizeF(0, 0);
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    if (isSVG(reader, path)) {
        const double longer = std::max(size.width(), size.height());
        const double scale = std::max(1.0, 512.0 / longer);
        return QSizeF(size.width() * scale, size.height() * scale);
    }
    return QSizeF(oriented(reader, size));
}

std::optional<QImage> ImageStore::downsampledImage(const QString& path, int maxPixels) const
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        const QSize shown = oriented(reader, stored);
        const double longer = std::max(shown.width(), shown.height());
        const double limit = std::max(1, maxPixels);
        if (longer > limit) {
            const double scale = limit / longer;
            // The reader scales before it turns the picture.
            const QSize scaled(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                               std::max(1, static_cast<int>(std::lround(stored.height() * scale))));
            reader.setScaledSize(scaled);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace corbelia
