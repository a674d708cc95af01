#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace corbelia {

// The one writer of document thumbnails: JPEG at quality 0.86 on white, with
// an EXIF user comment naming the application, so that upkeep can tell ours
// from older ones. Any thread.
std::optional<QByteArray> thumbnailJPEG(const QImage& image);
// JPEG has no transparency: see-through parts laid on white, as on a card.
QImage opaqueOnWhite(const QImage& image);
// The same written whole to `path`; false (and no file) when it fails.
bool writeThumbnailJPEG(const QImage& image, const QString& path);

} // namespace corbelia
