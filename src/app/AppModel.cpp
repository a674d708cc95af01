/*
 * Keeps a guarded pointer to the canvas model, which reads as null once the model is destroyed.
 */
#include "app/AppModel.h"

#include "canvas/model/CanvasModel.h"

namespace corbelia {

AppModel& AppModel::shared()
{
    static AppModel model;
    return model;
}

CanvasModel* AppModel::canvas() const
{
    return m_canvas.data();
}

void AppModel::setCanvas(CanvasModel* canvas)
{
    m_canvas = canvas;
}

} // namespace corbelia
