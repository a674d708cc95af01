#pragma once

#include <QPointer>

namespace corbelia {

class CanvasModel;

// The handle through which code outside the view tree (menus, the
// application delegate, undo and redo) reaches the window's canvas model;
// empty until the root view has made it. Main thread only.
class AppModel {
public:
    static AppModel& shared();
    CanvasModel* canvas() const;
    void setCanvas(CanvasModel* canvas);

private:
    AppModel() = default;
    QPointer<CanvasModel> m_canvas;
};

} // namespace corbelia
