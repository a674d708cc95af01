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
// libheif can decode. A picture of more than 8 bits a channel comes out
// at 8 unless `keepDepth` asks for 16 (RGBA64), as an editor that writes
// the picture back does.
QImage decode(const QByteArray& bytes, bool keepDepth = false);
// Bits a channel of the primary image (8, 10, 12); 0 when unreadable.
int bitDepth(const QByteArray& bytes);
// The Exif facts of the primary image as a TIFF block (without the offset
// HEIF stores before it); empty when there are none.
QByteArray exif(const QByteArray& bytes);
// Whether pictures can be written as HEIC here: libheif has an HEVC encoder.
bool canEncode();
// The picture as an HEIC file at `quality` (0 to 100), `bits` a channel (8,
// 10 or 12; more than 8 takes the top bits of a 16-bit image), carrying
// `exif` (a TIFF block) when given; empty when it cannot be written.
QByteArray encode(const QImage& image, int quality, const QByteArray& exif = {}, int bits = 8);
} // namespace HeifPicture

// Any picture: Qt's readers first, then HEIF; a null image when neither
// can read the bytes.
QImage decodePicture(const QByteArray& bytes);

} // namespace corbelia
