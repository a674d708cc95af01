#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace corbelia {

class ByteWriter;

// The one JSON writer of the code base, for every text whose bytes are
// stored or compared: compact, "/" written as "\/", non-ASCII characters
// left unescaped, integral numbers written as integers. Object keys come out
// in QJsonObject's order, which is sorted by UTF-16 code unit.
class JSONWriter {
public:
    // The UTF-8 text of the value; none when a number is not finite.
    static std::optional<QByteArray> data(const QJsonValue& value);
    // The same as a string.
    static std::optional<QString> string(const QJsonValue& value);

    // Appends one string literal, quotes included.
    static void appendString(QByteArray& out, QStringView text);
    static void appendString(ByteWriter& out, QStringView text);
};

} // namespace corbelia
