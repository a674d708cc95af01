#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corbelia {

// The EXIF user comment of JPEG bytes: the mark that tells the thumbnails
// this application wrote from older ones. Pure byte work, no decoding.
namespace JPEGComment {

// The JPEG with an EXIF segment holding only the user comment (ASCII),
// placed after the start marker and any JFIF segment; none when the bytes
// are not a JPEG or already carry an EXIF segment.
std::optional<QByteArray> withUserComment(const QByteArray& jpeg, const QString& comment);
// The user comment of the first EXIF segment, trailing NULs dropped; none
// when there is no EXIF segment or no user comment in it.
std::optional<QString> userComment(const QByteArray& jpeg);

} // namespace JPEGComment

} // namespace corbelia
