#pragma once

#include <QString>

namespace corbelia {

// Posted (with no object) when an item was made or items were placed on
// request, a person's or a tool's, as opposed to files found on disk: a view
// that follows arrivals on its own stops doing so then.
inline const QString madeOrPlacedNotification = QStringLiteral("app.corbelia.made-or-placed");

} // namespace corbelia
