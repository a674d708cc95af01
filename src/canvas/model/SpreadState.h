#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// What the canvas holds of the fan spread over it: the fan, whether its
// cards are out, the card in focus (and whether the keys put it there),
// where each member lies, where the spread came from, and the members and
// title kept for the fold-back while it leaves.
struct SpreadState {
    std::optional<QString> fan;
    bool shown = false;
    int focus = 0;
    bool byKeys = false;
    QHash<QString, QRectF> frames; // canvas-view coordinates, by member id
    QRectF origin;                 // the fan card's rectangle it opened from
    bool leaving = false;
    Date at = Date::distantPast(); // when it opened
    QStringList left;              // the members as it opened
    QString title = QStringLiteral("Fan");
};

} // namespace corbelia
