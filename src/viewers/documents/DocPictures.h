#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>

class QObject;

namespace corbelia {

class DocPicture;

// The decoded pictures of every document view of the process, keyed by
// the pictures' bytes (equal bytes share one entry) and bounded by the
// bitmaps' bytes. Pictures are decoded on a background thread so that a
// large photograph never holds up scrolling; the cache and the requests
// live on the main thread.
namespace DocPictures {

// How many bytes of bitmaps the cache may hold.
constexpr qint64 costLimit = 100663296;
// The longest side a picture is decoded at, whatever its display size.
constexpr int longestSide = 2800;

// Any thread: the bytes decoded upright, at most `longestSide` pixels on a
// side; a null image when they do not decode.
QImage decode(const QByteArray& bytes);

// Main thread. The picture when it is in the cache. Otherwise its decode is
// started (one decode for equal bytes under way) and, once the bitmap is in
// the cache, `ready` runs on the main thread while `context` lives; bytes
// that do not decode never call it and are not tried again. Pictures
// without displayable data give none and start nothing.
std::optional<QImage> image(const DocPicture& picture, QObject* context = nullptr,
                            std::function<void()> ready = {});
// Main thread: the picture from the cache, or decoded here and now, for
// painters that cannot be told to paint again; none when it does not decode.
std::optional<QImage> imageNow(const DocPicture& picture);
// Main thread: how many decodes have not come back yet.
int decoding();
// Tests put a decoder of their own in place (none restores the real one).
void setDecoderForTesting(std::function<QImage(const QByteArray&)> decoder);

} // namespace DocPictures

} // namespace corbelia
