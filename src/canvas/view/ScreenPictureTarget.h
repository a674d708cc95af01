#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <optional>

class QPainter;

namespace corbelia {

// The pixels of a painter's device that the screen's picture can be put
// down into by copying rows, on any thread: the painter's real device (a
// paint event's painter is sent on to the backing store's image) a raster
// image of the picture's format (or, for a premultiplied picture, one of
// opaque pixels, as a window's backing store often is), and the pixels its
// clip (its own and the paint event's region) lets through a list of
// rectangles. Putting down a picture of rows at once on several threads
// then costs the main thread nothing, and the rows drawn in bands are put
// down by the thread that drew them. Copying the picture's pixels one for
// one is what drawing it in the source's place gives, byte for byte, for
// either.
class ScreenPictureTarget {
public:
    // For `painter` putting down `picture` with its top left at `at`
    // (device pixels); none where its pixels must go through the painter.
    // Main thread, with the painter active.
    static std::optional<ScreenPictureTarget> of(QPainter& painter, const QImage& picture, QPoint at);

    // Copies the picture's `rows` (its own device pixels) to the target,
    // inside the clip. Any thread: copies of rows apart touch no pixel in
    // common.
    void put(const QImage& picture, const QRect& rows) const;
    // The rectangles of the target the clip lets through (device pixels).
    const QList<QRect>& clip() const { return m_clip; }

private:
    ScreenPictureTarget() = default;
    uchar* m_bits = nullptr;
    qsizetype m_line = 0;
    QPoint m_at;
    QList<QRect> m_clip;
};

} // namespace corbelia
