#pragma once

#include <QHash>
#include <QSizeF>
#include <QString>
#include <functional>

namespace corbelia {

struct Node;

// Card sizes of the cards subsystem that the library's layouts read: the
// picture card rule and the process-wide map of measured card shapes. Pure
// arithmetic plus one map, so it lives below the views that draw the cards.
class CardGeometry {
public:
    // The picture card for a width ÷ height ratio, in whole points.
    static QSizeF size(double aspect);
    // The node's card size; queues a file whose shape is not measured yet.
    static QSizeF size(const Node& node);

    // Node id -> measured card size; main thread. Written by the cards code.
    static QHash<QString, QSizeF>& measuredSizes();
    // Set by the cards code: measures a node's file and fills measuredSizes().
    static std::function<void(const Node&)>& measurer();
};

} // namespace corbelia
