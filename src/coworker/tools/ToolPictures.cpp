/*
 * Makes JSON image items: fileContent decodes a file at a bounded size and passes it to
 * imageContent, which encodes it.
 */
#include "coworker/tools/ToolPictures.h"

#include "media/ImageStore.h"

namespace corbelia::ToolPictures {

std::optional<QJsonObject> imageContent(const QImage& picture)
{
    const std::optional<QByteArray> jpeg = CoworkerPrompt::jpeg(picture);
    if (!jpeg) return std::nullopt;
    // Base64 is plain ASCII, so reading it as Latin-1 loses nothing.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("data"), QString::fromLatin1(jpeg->toBase64())},
                       {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")}};
}

std::optional<QJsonObject> fileContent(const QString& path)
{
    const std::optional<QImage> picture = ImageStore::downsampledImage(path, longestSide);
    return picture ? imageContent(*picture) : std::nullopt;
}

} // namespace corbelia::ToolPictures
