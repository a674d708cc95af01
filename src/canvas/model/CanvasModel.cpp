#include "canvas/model/CanvasModel.h"

#include "interface/DisplayTicker.h"
#include "interface/ZoomGlide.h"

namespace corbelia {

CanvasModel::CanvasModel(Library& library, QObject* parent)
    : CanvasModelItems(library, parent)
{
    // After the pass, not inside it: placing the camera culls the cards anew.
    connect(this, &CanvasModel::refreshed, this, &CanvasModel::replaceFirstCamera, Qt::QueuedConnection);
}

CanvasModel::~CanvasModel() = default;

} // namespace corbelia
