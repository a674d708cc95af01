#pragma once

#include "coworker/engine/CoworkerPrompt+Pictures.h"

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace corbelia {

// Pictures as the tool server sends them: JPEG at 0.82 quality in an MCP
// image item, never more than 1568 pixels on the longer side for a whole
// page or file.
namespace ToolPictures {
constexpr int longestSide = CoworkerPrompt::longestSide;
// {"type": "image", "data": Base64 JPEG, "mimeType": "image/jpeg"}, or none.
std::optional<QJsonObject> imageContent(const QImage& picture);
// A picture file decoded at most 1568 pixels on its longer side, as an item.
std::optional<QJsonObject> fileContent(const QString& path);
} // namespace ToolPictures

} // namespace corbelia
