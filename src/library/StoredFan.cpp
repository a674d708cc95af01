/*
 * Carries a stored fan to a JSON object and back under one fixed set of keys. Reading is strict:
 * fromJSON takes all values first and refuses the whole fan at the first wrong one, so no
 * half-filled fan gets out.
 */
#include "library/StoredFan.h"

#include <QJsonArray>

namespace corbelia {

QJsonObject StoredFan::toJSON() const
{
    QJsonObject object{{QStringLiteral("id"), id},       {QStringLiteral("spaceID"), spaceID},
                       {QStringLiteral("x"), x},         {QStringLiteral("y"), y},
                       {QStringLiteral("title"), title}, {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("members"), QJsonArray::fromStringList(members)}};
    if (parentID) object.insert(QStringLiteral("parentID"), *parentID);
    return object;
}

std::optional<StoredFan> StoredFan::fromJSON(const QJsonObject& object)
{
    // A missing key gives an undefined value, which fails the type checks below just as a wrong
    // type does.
    const auto string = [&](const char* key) { return object.value(QLatin1String(key)); };
    const QJsonValue id = string("id"), space = string("spaceID"), x = string("x"), y = string("y"),
                     title = string("title"), created = string("createdAt"), members = string("members"),
                     parent = string("parentID");
    if (!id.isString() || !space.isString() || !x.isDouble() || !y.isDouble() || !title.isString() ||
        !created.isDouble() || !members.isArray())
        return std::nullopt;
    // No key and a null both mean no parent; a number here refuses the fan.
    if (!parent.isUndefined() && !parent.isNull() && !parent.isString()) return std::nullopt;
    StoredFan fan;
    fan.id = id.toString();
    fan.spaceID = space.toString();
    if (parent.isString()) fan.parentID = parent.toString();
    fan.x = x.toDouble();
    fan.y = y.toDouble();
    fan.title = title.toString();
    fan.createdAt = created.toDouble();
    // One member that is not a string refuses the fan, since skipping it would silently shorten
    // the list.
    for (const QJsonValue& member : members.toArray()) {
        if (!member.isString()) return std::nullopt;
        fan.members.push_back(member.toString());
    }
    return fan;
}

} // namespace corbelia
