#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// One stored fan as the fans store keeps it: its row and its members in
// order. Its coded form is stored inside undo steps, so its keys are fixed.
struct StoredFan {
    QString id;
    QString spaceID;
    std::optional<QString> parentID;
    double x = 0;
    double y = 0;
    QString title;
    double createdAt = 0; // seconds since 1970
    QStringList members;

    bool operator==(const StoredFan&) const = default;

    // Keys "id", "spaceID", "parentID" (left out when none), "x", "y",
    // "title", "createdAt", "members".
    QJsonObject toJSON() const;
    // None when a key other than "parentID" is missing or of the wrong type.
    static std::optional<StoredFan> fromJSON(const QJsonObject& object);
};

} // namespace corbelia
