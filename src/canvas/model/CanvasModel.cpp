#include "canvas/model/CanvasModel.h"

#include "interface/DisplayTicker.h"
#include "interface/ZoomGlide.h"

namespace corbelia {

CanvasModel::CanvasModel(Library& library, QObject* parent)
    : CanvasModelItems(library, parent)
{
}

CanvasModel::~CanvasModel() = default;

} // namespace corbelia
