/*
 * Parses page JSON text and reads single values out of it, giving an empty result or none where a
 * value has the wrong type. Integers beyond 64 bits make a round trip: parseKeepingWideIntegers
 * turns them into marked strings before parsing, and restoringWideIntegers strips the marks from
 * text written later. Both rely on one marker made once per process, so marked text means nothing
 * to another run.
 */
#include "pages/document/PageJSON.h"

#include "platform/JSONWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>
#include <cmath>

namespace corbelia::PageJSON {

std::optional<QJsonObject> parseObject(const QByteArray& utf8)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> parseObject(const QString& text)
{
    return parseObject(text.toUtf8());
}

namespace {

const QString& wideMarker()
{
    // Made on first use and then kept, so that reading and restoring agree. The random UUID keeps
    // page text from matching by chance, and the marker holds no character that JSON must escape.
    static const QString value =
        QStringLiteral("corbelia.integer.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u':';
    return value;
}

bool fitsInteger(QStringView digits)
{
    // 18 digits always fit; longer ones are asked of the number reader.
    const qsizetype length = digits.size() - (digits.startsWith(u'-') ? 1 : 0);
    // The largest number of 18 digits is below the 64-bit maximum, 9223372036854775807. With 19
    // digits the value decides: that maximum fits, 9223372036854775808 does not, though with a
    // minus sign it does.
    if (length <= 18) return true;
    bool ok = false;
    (void)digits.toLongLong(&ok);
    return ok;
}

} // namespace

std::optional<QJsonObject> parseKeepingWideIntegers(const QString& text)
{
    QString marked;
    qsizetype copied = 0;
    bool inString = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inString) {
            // Steps over the escaped character, so that an escaped quote does not end the string.
            if (c == u'\\') ++i;
            else if (c == u'"') inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
            continue;
        }
        if (c != u'-' && !(c >= u'0' && c <= u'9')) continue;
        qsizetype end = i + 1;
        while (end < n && text[end] >= u'0' && text[end] <= u'9') ++end;
        bool integer = true;
        while (end < n && (text[end] == u'.' || text[end] == u'e' || text[end] == u'E' || text[end] == u'+' ||
                           text[end] == u'-' || (text[end] >= u'0' && text[end] <= u'9'))) {
            // A fraction or an exponent makes it no integer; such a number is left as written.
            integer = false;
            ++end;
        }
        const QStringView number = QStringView(text).mid(i, end - i);
        // A lone minus is left for the parser to reject. In {"n":12345678901234567890} the 20
        // digits do not fit, so n becomes a string of the marker and those digits.
        if (integer && number != u"-" && !fitsInteger(number)) {
            marked += QStringView(text).mid(copied, i - copied);
            marked += u'"';
            marked += wideMarker();
            marked += number;
            marked += u'"';
            copied = end;
        }
        i = end - 1;
    }
    // A replaced number ends past index 0, so copied is still 0 only when nothing was marked.
    if (copied == 0) return parseObject(text);
    marked += QStringView(text).mid(copied);
    return parseObject(marked);
}

QString restoringWideIntegers(const QString& json)
{
    const QString pattern = u'"' + wideMarker();
    qsizetype found = json.indexOf(pattern);
    if (found < 0) return json;
    QString out;
    out.reserve(json.size());
    qsizetype copied = 0;
    while (found >= 0) {
        qsizetype end = found + pattern.size();
        if (end < json.size() && json[end] == u'-') ++end;
        while (end < json.size() && json[end] >= u'0' && json[end] <= u'9') ++end;
        // Without a closing quote right after the digits the string holds something else and is
        // copied unchanged.
        if (end < json.size() && json[end] == u'"') {
            out += QStringView(json).mid(copied, found - copied);
            out += QStringView(json).mid(found + pattern.size(), end - found - pattern.size());
            copied = end + 1;
        }
        found = json.indexOf(pattern, end);
    }
    out += QStringView(json).mid(copied);
    return out;
}

bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray()) return false;
    for (const QJsonValue& element : value.toArray())
        if (!element.isObject()) return false;
    return true;
}

QJsonArray objects(const QJsonValue& value)
{
    return isArrayOfObjects(value) ? value.toArray() : QJsonArray();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // The limit lies below 2^63, about 9.22e18, so the cast below is defined.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18) return std::nullopt;
    // toInteger gives a stored integer exactly, such as 9007199254740993, which a double rounds to
    // 9007199254740992; the cast value is only the fallback.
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
    return JSONWriter::string(value).value_or(QString());
}

} // namespace corbelia::PageJSON
