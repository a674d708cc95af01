#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace corbelia {

// Follows linked items outside the library and keeps the library's
// missingLinks up to date.
class LinkSync : public QObject {
    Q_OBJECT
public:
    LinkSync() = default;

    // Item id -> the moment the item was seen to go missing.
    QHash<QString, Date>& wentAway() { return m_wentAway; }

private:
    QHash<QString, Date> m_wentAway;
};

} // namespace corbelia
