#include "canvas/model/CanvasModel.h"

#include "library/CardGeometry.h"
#include "library/FreeSpot.h"

namespace corbelia {

QSizeF CanvasModelCamera::footprint(const Node& node)
{
    // A picture whose shape is not known yet counts at the largest card.
    return CardGeometry::boundingSize(node);
}

QPointF CanvasModelCamera::freeSpot(QPointF near, QSizeF size) const
{
    return FreeSpot::find(folderNodes(), near, size);
}

} // namespace corbelia
