/*
 * Turns JSON literals into Qt values and back into text for comparison, and answers item lookups
 * from containers the test fills in itself. The conversions fall back rather than fail: text that
 * does not parse gives an empty object or array, and a value that cannot be written gives a marker
 * string.
 */
#pragma once

#include "library/ItemLookup.h"
#include "pages/document/AttributedText.h"
#include "pages/document/PageJSON.h"
#include "platform/JSONWriter.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include "support/TestSupport.h"

namespace corbelia::test {

inline QJsonObject object(const char* json)
{
    return PageJSON::parseObject(QByteArray(json)).value_or(QJsonObject());
}

inline QJsonArray array(const char* json)
{
    // The parser takes an object, so the array travels as its member "a": [1,2] is parsed as
    // {"a":[1,2]}.
    return object((QByteArray("{\"a\":") + json + "}").constData()).value(QStringLiteral("a")).toArray();
}

inline QString written(const QJsonValue& value)
{
    return JSONWriter::string(value).value_or(QStringLiteral("<unwritable>"));
}

// The items a converter looks up, held by the test itself.
struct KnownItems final : ItemLookup {
    QHash<QString, Node> nodes;
    std::optional<Space> open;
    QSet<QString> trashed;

    std::optional<Node> node(const QString& id) const override
    {
        const auto it = nodes.constFind(id);
        return it == nodes.cend() ? std::nullopt : std::optional<Node>(*it);
    }
    std::optional<Space> space() const override { return open; }
    bool isTrashed(const QString& id) const override { return trashed.contains(id); }
};

} // namespace corbelia::test
