/*
 * Finds room for a card by testing the wanted centre first, then square rings of grid cells around
 * it, against the grown rectangles of the cards already there.
 */
#include "library/FreeSpot.h"

#include "library/CardGeometry.h"
#include "library/Node.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace corbelia {

QPointF FreeSpot::find(const QList<Node>& cards, QPointF near, QSizeF size)
{
    QList<QRectF> obstacles;
    for (const Node& n : cards) {
        // A picture whose shape is not known yet counts at the largest card.
        const QSizeF f = CardGeometry::boundingSize(n);
        obstacles.append(QRectF(n.x - f.width() / 2 - 12, n.y - f.height() / 2 - 12, f.width() + 24, f.height() + 24));
    }
    const auto freeAt = [&](QPointF c) {
        const QRectF r(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
        return std::none_of(obstacles.cbegin(), obstacles.cend(), [&](const QRectF& o) { return o.intersects(r); });
    };
    if (freeAt(near)) return near;
    // Neighbouring cells lie 24 apart: a card 200 wide tries centres 224 from each other.
    const double sx = size.width() + 24;
    const double sy = size.height() + 24;
    for (int r = 1; r <= 12; ++r) {
        double best = std::numeric_limits<double>::infinity();
        std::optional<QPointF> cell;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // Only the ring's rim is tested; its inner cells were refused in earlier rounds.
                if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
                const double distance = std::hypot(dx * sx, dy * sy);
                if (distance >= best) continue;
                const QPointF centre(near.x() + dx * sx, near.y() + dy * sy);
                if (!freeAt(centre)) continue;
                best = distance;
                cell = centre;
            }
        // Distances compete within one ring only: with steps of 300 and 100, a free (1, 0) at 300
        // ends the search before (0, 2) at 200.
        if (cell) return *cell;
    }
    return near;
}

} // namespace corbelia
