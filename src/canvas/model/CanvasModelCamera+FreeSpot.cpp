/*
 * Finds room for a new card among the shown folder's live items.
 */
#include "canvas/model/CanvasModel.h"

#include "library/FreeSpot.h"

namespace corbelia {

QPointF CanvasModelCamera::freeSpot(QPointF near, QSizeF size) const
{
    return FreeSpot::find(folderNodes(), near, size);
}

} // namespace corbelia
