#include "coworker/tools/ToolPictures.h"

#include <QBuffer>
#include <QImageReader>

namespace corbelia::ToolPictures {

std::optional<QJsonObject> imageContent(const QImage& picture)
{
    if (picture.isNull()) return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 82) || jpeg.isEmpty()) return std::nullopt;
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("data"), QString::fromLatin1(jpeg.toBase64())},
                       {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")}};
}

QImage downsampled(const QString& path, int longest)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A picture whose header claims more than 200 megapixels is not decoded.
    if (size.isValid() && qint64(size.width()) * size.height() > 200'000'000) return {};
    if (size.isValid() && std::max(size.width(), size.height()) > longest)
        reader.setScaledSize(size.scaled(longest, longest, Qt::KeepAspectRatio));
    QImage picture = reader.read();
    if (!picture.isNull() && std::max(picture.width(), picture.height()) > longest)
        picture = picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

std::optional<QJsonObject> fileContent(const QString& path)
{
    return imageContent(downsampled(path));
}

} // namespace corbelia::ToolPictures
