#pragma once

#include <QByteArray>
#include <QImage>

namespace corbelia {

// Pictures in the HEIF container (HEIC from phones and cameras, AVIF),
// which Qt's own image readers do not open: decoded through libheif, the
// primary image with its alpha, orientation applied. Any thread.
namespace HeifPicture {
// Whether the bytes begin as a HEIF file does ("ftyp" with a HEIF brand).
bool looksLikeHeif(const QByteArray& bytes);
// The primary image; a null image when the bytes are not a HEIF picture
// libheif can decode.
QImage decode(const QByteArray& bytes);
} // namespace HeifPicture

// Any picture: Qt's readers first, then HEIF; a null image when neither
// can read the bytes.
QImage decodePicture(const QByteArray& bytes);

} // namespace corbelia
