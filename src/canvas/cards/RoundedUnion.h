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
// here a row inside a box is one span, and a row that repeats the one
// above it is not weighed again.
class RoundedUnion {
public:
    struct Group {
        QList<QRectF> boxes; // device pixels
        QRgb colour = 0;     // premultiplied
    };

    // Ready to lay `groups` (at most 16; more draw nothing), in order, with
    // corners of `radius` pixels, cut to half of a box's shorter side.
    RoundedUnion(const std::vector<Group>& groups, double radius);

    // Lays the picture of the groups over nothing onto the pixels `image`
    // holds, as the raster engine lays such a picture over them (a source
    // over its destination): premultiplied ARGB, or RGB32 holding opaque
    // pixels, which stays opaque. The image's pixel (0, 0) is the boxes'
    // pixel `origin`. Reads only what the union was made from: bands of
    // one union may be laid on several threads at once.
    void layOver(QImage& image, QPoint origin) const;

    // The part of the pixel square at (x, y) that the box covers, 0 to 1.
    static double coverage(const QRectF& box, double radius, int x, int y);

    // A box as its rows are weighed: where it lies, and what the rows
    // between its corners hold, which are all alike.
    struct Box {
        QRectF rect;
        double radius = 0;
        int straightFrom = 0, straightTo = 0; // rows [from, to) between the corners
        int first = 0, last = 0;              // such a row's whole pixels, [first, last)
    };

private:
    std::vector<std::vector<Box>> m_groups; // each by top
    std::vector<QRgb> m_colours;
    std::vector<QRgb> m_solids; // the colour of each set of groups covering a pixel wholly
};

} // namespace corbelia
