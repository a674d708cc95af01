#pragma once

#include <QImage>
#include <QSize>

class QImageReader;

namespace corbelia {

// Pictures read smaller than they are stored, as they are decoded. Qt's
// readers give a palette picture (a byte or less a pixel, such as the
// one-bit PNG an image editor writes for a picture of few colours) back in
// black and white dots when they scale it: such a picture is read whole and
// scaled here, in full colour. Every scaled read of a picture a person
// brought in goes through this. Any thread.
namespace PictureRead {
// `reader`'s picture with its stored size (before any turn the reader
// applies) brought to `size`; at its stored size when `size` is not valid.
// A null image when it cannot be read.
QImage scaled(QImageReader& reader, const QSize& size);
} // namespace PictureRead

} // namespace corbelia
