#pragma once

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace corbelia {

// A mouse, wheel or pinch event as the canvas's monitors hand it over.
struct CanvasPointerEvent {
    enum class Type {
        moved,
        wheel,
        magnify,
        otherDown,
        otherDragged,
        otherUp,
        leftDown,
        leftDragged,
        leftUp,
        rightDown,
        rightDragged,
        rightUp
    };
    Type type = Type::moved;
    QPointer<QWidget> window; // none for an event outside every window
    QPointF windowPos;        // top-left origin
    QPointF screenPos;        // screen coordinates, y downwards
    QPointF delta;            // wheel: scrolling deltas
    bool precise = true;      // wheel: pixel deltas (a trackpad)
    double magnification = 0;
    int button = 0; // 2 for the middle button
    Qt::KeyboardModifiers modifiers;
};

// One card drag in progress.
struct CardDrag {
    QStringList ids;                 // the card keys dragged
    QHash<QString, QPointF> origins; // canvas positions when the drag began
    QSizeF offset;                   // canvas distance moved so far
    bool moved = false;              // passed the start threshold
    QString lead;                    // the card under the pointer
    QPointF start;                   // view point when the drag was made
    QPointF startCanvas;             // canvas point where the gesture began
    QPointF lastLocation;            // latest view point
    Qt::KeyboardModifiers pressFlags;
    bool deselects = false; // a click takes the lead out of the selection
    bool operator==(const CardDrag&) const = default;
};

// The breadcrumb piece under dragged cards and the folder it stands for.
struct DragUpTarget {
    QString key; // "back", "home" or "crumb:" + folder id
    std::optional<QString> folder;
    bool operator==(const DragUpTarget&) const = default;
};

} // namespace corbelia
