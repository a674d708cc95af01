#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

// Pictures as the tool server sends them: JPEG at 0.82 quality in an MCP
// image item, never more than 1568 pixels on the longer side for a whole
// page or file.
namespace ToolPictures {
constexpr int longestSide = 1568;
// {"type": "image", "data": Base64 JPEG, "mimeType": "image/jpeg"}, or none.
std::optional<QJsonObject> imageContent(const QImage& picture);
// The picture file decoded at most `longest` pixels on its longer side.
QImage downsampled(const QString& path, int longest = longestSide);
std::optional<QJsonObject> fileContent(const QString& path);
} // namespace ToolPictures

} // namespace corbelia
