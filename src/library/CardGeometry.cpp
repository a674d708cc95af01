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

QSizeF CardGeometry::size(const Node& node)
{
    auto measured = measuredSizes().constFind(node.id);
    if (measured != measuredSizes().constEnd()) return *measured;
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return size(static_cast<double>(*node.width) / *node.height);
    if (auto& measure = measurer()) measure(node);
    return size(1.5);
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
