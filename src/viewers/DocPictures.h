#pragma once

#include <QImage>

namespace corbelia {

class DocPicture;

// The decoded pictures of every document view of the process, keyed by
// the pictures' bytes (equal bytes share one entry) and bounded by the
// bitmaps' bytes. Main thread only.
namespace DocPictures {

// The picture decoded at most 2800 pixels on a side whatever its display
// size; a null image when the bytes do not decode.
QImage image(const DocPicture& picture);
// How many bytes of bitmaps the cache may hold.
constexpr qint64 costLimit = 100663296;

} // namespace DocPictures

} // namespace corbelia
