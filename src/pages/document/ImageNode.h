#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class QImage;

namespace corbelia {

// Pictures kept inside a page: an "image" block whose source is a data URL
// of the picture decoded straight to at most 3200 × 8000 pixels (after its
// orientation), upright, as JPEG at quality 0.92, or as PNG for PNG sources
// and pictures with visible transparency. None when the bytes are no
// picture that can be read. Pure; any thread.
std::optional<QJsonObject> imageNode(const QByteArray& bytes, const std::optional<QString>& alt);
std::optional<QJsonObject> imageNodeFromFile(const QString& path, const std::optional<QString>& alt);

// Whether a picture shows transparency somewhere, judged on a 48 × 48
// rendering: any pixel below alpha 250 there.
bool hasTransparency(const QImage& image);

} // namespace corbelia
