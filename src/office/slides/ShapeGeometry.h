#pragma once

#include "office/slides/DeckNode.h"

#include <QHash>
#include <QPainterPath>

#include <optional>

namespace corbelia {

// The outline of one shape, connector or picture in its frame's own
// coordinates (origin at the frame's top-left corner, y downwards). A
// missing path means nothing of that kind is drawn.
struct ShapeGeometry {
    std::optional<QPainterPath> fill;
    std::optional<QPainterPath> stroke;
    bool evenOdd = false;
};

// Guide name ("adj", "adj1", ...) to the raw number of a "val " guide.
using AdjustMap = QHash<QString, double>;

// The one entry from a shape's properties to its outline: the custom
// geometry when there is one, else the preset with its adjust values, else
// the frame rectangle. Never fails.
ShapeGeometry shapeGeometry(const DeckNode* shapeProperties, double width, double height);
ShapeGeometry customGeometry(const DeckNode& custGeom, double width, double height);
// An "a:pt" in frame units; a missing node or coordinate counts as 0.
QPointF pathPoint(const DeckNode* pt, double scaleX, double scaleY);

} // namespace corbelia
