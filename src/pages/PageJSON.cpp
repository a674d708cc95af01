/*
 * Reads JSON leniently for the page code: a missing key or a value of the wrong type comes back as
 * an empty value or none, so callers can chain these readers without checking each step.
 */
#include "pages/PageJSON.h"

#include "platform/JSONWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace corbelia::PageJSON {

std::optional<QJsonObject> parseObject(const QByteArray& utf8)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // A valid document whose top level is an array is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> parseObject(const QString& text)
{
    return parseObject(text.toUtf8());
}

bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray()) return false;
    // An empty array passes.
    for (const QJsonValue& element : value.toArray())
        if (!element.isObject()) return false;
    return true;
}

QJsonArray objects(const QJsonValue& value)
{
    // One stray element empties the whole result: [{}, 3] gives [], not [{}].
    return isArrayOfObjects(value) ? value.toArray() : QJsonArray();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // 3.0 passes and 3.5 doesn't. The bound keeps the cast below within the range of qint64.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18) return std::nullopt;
    // Large integers are read exactly here, where the double may have been rounded; the cast value
    // is only the fallback.
    return value.toInteger(static_cast<qint64>(d));
}

QString type(const QJsonObject& node)
{
    return node.value(QStringLiteral("type")).toString();
}

QJsonObject attrs(const QJsonObject& node)
{
    return node.value(QStringLiteral("attrs")).toObject();
}

QJsonArray content(const QJsonObject& node)
{
    return objects(node.value(QStringLiteral("content")));
}

std::optional<QString> string(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    return std::nullopt;
}

QString mentionLabel(const QJsonObject& attrs)
{
    const QJsonValue label = attrs.value(QStringLiteral("label"));
    // An empty label is still a string, so it wins over the title.
    if (label.isString()) return label.toString();
    const QJsonValue title = attrs.value(QStringLiteral("title"));
    if (title.isString()) return title.toString();
    return QStringLiteral("item");
}

QString describe(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull()) return {};
    if (value.isString()) return value.toString();
    if (value.isBool()) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Numbers, arrays and objects are written as JSON, and a failed write gives an empty string.
    return JSONWriter::string(value).value_or(QString());
}

} // namespace corbelia::PageJSON
