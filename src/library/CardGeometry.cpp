#include "library/CardGeometry.h"

#include "library/Node.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

QSizeF CardGeometry::size(double aspect)
{
    const double ratio = std::clamp(std::isfinite(aspect) ? aspect : 1.0, 0.32, 3.125);
    double width = std::sqrt(ratio * 39424.0);
    double height = width / ratio;
    const double larger = std::max(width, height);
    if (larger > 300) {
        width *= 300 / larger;
        height *= 300 / larger;
    }
    return QSizeF(std::round(width), std::round(height)); // std::round takes halves away from zero
}

std::optional<QSizeF> CardGeometry::knownSize(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder:
        return QSizeF(224, 176);
    case NodeKind::page:
        return QSizeF(176, 224);
    case NodeKind::link:
        return QSizeF(240, 150);
    case NodeKind::file:
        break;
    }
    if (!node.isImage()) return QSizeF(176, 224);
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return size(static_cast<double>(*node.width) / *node.height);
    auto measured = measuredSizes().constFind(node.id);
    if (measured != measuredSizes().constEnd()) return *measured;
    return std::nullopt;
}

QSizeF CardGeometry::size(const Node& node)
{
    if (const std::optional<QSizeF> known = knownSize(node)) return *known;
    if (auto& measure = measurer()) measure(node);
    return QSizeF(176, 224);
}

QSizeF CardGeometry::cardSize(const Node& node)
{
    return size(node);
}

QSizeF CardGeometry::cullSize(const Node& node)
{
    return knownSize(node).value_or(QSizeF(300, 300));
}

QHash<QString, QSizeF>& CardGeometry::measuredSizes()
{
    static QHash<QString, QSizeF> sizes;
    return sizes;
}

std::function<void(const Node&)>& CardGeometry::measurer()
{
    static std::function<void(const Node&)> measure;
    return measure;
}

} // namespace corbelia
