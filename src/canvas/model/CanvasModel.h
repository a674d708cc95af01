#pragma once

#include "canvas/model/CanvasModelItems.h"

namespace corbelia {

// The model of the window's one canvas: the folder shown, the camera, the
// cards placed and drawn, selection and drop targets, the screens over the
// canvas, pointer, pressing, dragging, marquee and panning. Cards are named
// by card keys: a node id, or "fan:" and a fan id. Each observed field
// notifies only when its value changes; `camera`, `viewport`, `selection`,
// `hover` and `drag` run their reactions after every assignment. Main
// thread only.
//
// The model is stacked from its topics, each a base of the next with the
// state it owns: CanvasModelState (shared state, setters, signals),
// CanvasModelPlacement, CanvasModelCamera, CanvasModelPointer,
// CanvasModelScreens, CanvasModelPaste, CanvasModelGestures and
// CanvasModelItems.
class CanvasModel : public CanvasModelItems {
    Q_OBJECT
public:
    explicit CanvasModel(Library& library, QObject* parent = nullptr);
    ~CanvasModel() override;
};

} // namespace corbelia
