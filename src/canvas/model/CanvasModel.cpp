#include "canvas/model/CanvasModel.h"

#include "interface/DisplayTicker.h"
#include "interface/ZoomGlide.h"
#include "library/MadeOrPlaced.h"
#include "platform/Notifications.h"

namespace corbelia {

CanvasModel::CanvasModel(Library& library, QObject* parent)
    : CanvasModelItems(library, parent)
{
    // After the pass, not inside it: placing the camera culls the cards anew.
    connect(this, &CanvasModel::refreshed, this, &CanvasModel::replaceFirstCamera, Qt::QueuedConnection);
    // Once something is made or placed on request, the camera is the
    // person's: setting it where it is ends the first camera's following.
    Notifications::shared().observe(madeOrPlacedNotification, this, [this](const QVariant&) {
        if (firstCameraHolds()) setCamera(camera());
    });
}

CanvasModel::~CanvasModel() = default;

} // namespace corbelia
