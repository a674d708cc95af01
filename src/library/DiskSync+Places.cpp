// Free places below a canvas's cards for items that move or appear there.

#include "library/Library.h"

#include "library/CardGeometry.h"
#include "library/DiskSync.h"

#include <algorithm>
#include <optional>

namespace corbelia {

namespace {

// The card height the layout assumes for a node, in points.
double cardHeight(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder:
        return 176;
    case NodeKind::link:
        return 150;
    case NodeKind::page:
        return 224;
    case NodeKind::file:
        break;
    }
    if (!node.isImage()) return 224;
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return CardGeometry::size(static_cast<double>(*node.width) / *node.height).height();
    const auto measured = CardGeometry::measuredSizes().constFind(node.id);
    if (measured != CardGeometry::measuredSizes().constEnd()) return measured->height();
    CardGeometry::measure(node);
    return 224;
}

} // namespace

QPointF Library::freeSpot(const std::optional<QString>& below) const
{
    const QList<Node> cards = children(below);
    if (cards.isEmpty()) return QPointF(0, 0);
    double x = cards.front().x;
    std::optional<double> bottom;
    for (const Node& card : cards) {
        x = std::min(x, card.x);
        const double edge = card.y + cardHeight(card) / 2;
        bottom = bottom ? std::max(*bottom, edge) : edge;
    }
    return QPointF(x, *bottom + 28 + 132); // a gap, then half a grid row
}

QPointF Library::nextSpot(const std::optional<QString>& in, SpotCounts& counts, SpotOrigins& origins) const
{
    const QString key = in.value_or(QString());
    const int index = counts.value(key, 0);
    counts.insert(key, index + 1);
    auto origin = origins.find(key);
    if (origin == origins.end()) origin = origins.insert(key, freeSpot(in));
    return gridSpot(index, *origin);
}

} // namespace corbelia
