#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QRgb>
#include <vector>

namespace corbelia {

// Fills of many rounded rectangles of one corner radius, square to the
// pixels, as the raster engine fills their outlines with the winding rule:
// a pixel's coverage is the sum of each box's area over it, up to whole,
// and the colour is laid over the pixel with that coverage. Made for the
// overview, where hundreds of boxes overlap: the engine's rasterizer pays
// for every edge on every row and hands its spans to other threads, while
// here a row inside a box is one span. Pure; any thread.
class RoundedUnion {
public:
    struct Group {
        QList<QRectF> boxes; // device pixels
        QRgb colour = 0;     // premultiplied
    };

    // Draws `groups`, laid in order over nothing, into `image`
    // (premultiplied ARGB, all of it replaced), whose pixel (0, 0) is the
    // boxes' pixel `origin`; `radius` in pixels, cut to half of a box's
    // shorter side. At most 16 groups.
    static void paint(QImage& image, QPoint origin, const std::vector<Group>& groups, double radius);

    // The part of the pixel square at (x, y) that the box covers, 0 to 1.
    static double coverage(const QRectF& box, double radius, int x, int y);
};

} // namespace corbelia
