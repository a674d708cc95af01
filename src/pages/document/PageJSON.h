#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace corbelia {

// Lenient reads of page JSON values, shared by every reader of pages.
namespace PageJSON {

// The widest and tallest span a table cell is read with. A stored or pasted
// span of a million columns would otherwise make a grid plan of gigabytes;
// the stored value itself is kept until an edit replaces it.
inline constexpr int maximumSpan = 1000;

// The object a text holds at its top level; none when it does not parse
// (truncated, too deeply nested, not JSON) or is not an object.
std::optional<QJsonObject> parseObject(const QByteArray& utf8);
std::optional<QJsonObject> parseObject(const QString& text);
// The same for a page read to be edited: an integer too wide for 64 bits,
// which the JSON reader would round to the nearest double, is read as a
// string of a private marker and its digits instead, so that the text of a
// kept node can put it back digit for digit (restoringWideIntegers).
std::optional<QJsonObject> parseKeepingWideIntegers(const QString& text);
// JSON text with every marked string of a wide integer turned back into
// the integer as it was written.
QString restoringWideIntegers(const QString& json);
// The array when every element is an object; else an empty array.
QJsonArray objects(const QJsonValue& value);
// Whether the value is an array of objects only.
bool isArrayOfObjects(const QJsonValue& value);
// A number with no fraction, as an integer.
std::optional<qint64> integer(const QJsonValue& value);
// The node's "type" string, or the empty string.
QString type(const QJsonObject& node);
// The node's "attrs" object, or an empty one.
QJsonObject attrs(const QJsonObject& node);
// The node's "content" array of objects, or an empty one.
QJsonArray content(const QJsonObject& node);
// An optional string value.
std::optional<QString> string(const QJsonValue& value);
// A mention's shown name: its "label", else its "title", else "item".
QString mentionLabel(const QJsonObject& attrs);
// A JSON value as text: a string as it is, a boolean as "1" or "0", a
// number as the page format writes it.
QString describe(const QJsonValue& value);

} // namespace PageJSON

} // namespace corbelia
