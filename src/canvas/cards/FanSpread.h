#pragma once

#include <QList>
#include <QSizeF>

namespace corbelia {

// Where the cards of an open fan lie over the canvas: rows chosen for the
// largest scale (one row scores half as much again), centred, bowed
// downwards towards their ends and tilted away from their middles. In the
// canvas view's points, origin top left.
class FanSpread {
public:
    struct Slot {
        double x = 0, y = 0; // the card's centre
        double tilt = 0;     // degrees, clockwise positive
        bool operator==(const Slot&) const = default;
    };
    struct Layout {
        QList<Slot> slots;
        double k = 1.1;  // screen points per card point
        double top = 0;  // the top edge of the block of rows
        int rows = 0;
    };

    // Card sizes at zoom 1, in member order, and the viewport's size.
    static Layout slots(const QList<QSizeF>& sizes, const QSizeF& viewport);
    // The centre of the fold-back pill for a layout.
    static double pillY(const Layout& layout) { return layout.top - 48.4; }
};

} // namespace corbelia
