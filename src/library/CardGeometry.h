#pragma once

#include <QHash>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

struct Node;

// Card sizes of the cards subsystem that the library's layouts read: the
// picture card rule and the process-wide map of measured card shapes. Pure
// arithmetic plus one map, so it lives below the views that draw the cards.
class CardGeometry {
public:
    // The picture card for a width ÷ height ratio, in whole points.
    static QSizeF size(double aspect);
    // The node's card size: folder 224 x 176, page 176 x 224, website
    // 240 x 150, a picture by its recorded aspect or its measured shape, any
    // other file 176 x 224. A picture of no known shape counts as 176 x 224
    // and is queued for measuring.
    static QSizeF size(const Node& node);
    // The size a card is drawn at without waiting (the same rule).
    static QSizeF cardSize(const Node& node);
    // For visibility tests: a picture of no known shape counts as 300 x 300,
    // so that it is never culled too early; else the drawn size.
    static QSizeF cullSize(const Node& node);
    // The size when it is known without measuring: none for a picture
    // without recorded dimensions or a measured shape.
    static std::optional<QSizeF> knownSize(const Node& node);

    // Node id -> measured card size; main thread. Written by the cards code.
    static QHash<QString, QSizeF>& measuredSizes();
    // Set by the cards code: measures a node's file and fills measuredSizes().
    static std::function<void(const Node&)>& measurer();
};

} // namespace corbelia
