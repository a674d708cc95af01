#include "platform/JSONWriter.h"

#include "platform/ByteWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <cmath>
#include <cstring>

namespace corbelia {

namespace {

const char hexDigits[] = "0123456789abcdef";

bool appendNumber(QByteArray& out, const QJsonValue& value)
{
    const QVariant v = value.toVariant();
    if (v.typeId() == QMetaType::LongLong) {
        out += QByteArray::number(v.toLongLong());
        return true;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d)) return false;
    // Integral doubles print without a fraction, as the stored texts have them.
    if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
        out += QByteArray::number(static_cast<qint64>(d));
        return true;
    }
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    return true;
}

bool appendValue(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return true;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Double:
        return appendNumber(out, value);
    case QJsonValue::String:
        JSONWriter::appendString(out, value.toString());
        return true;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first) out += ',';
            first = false;
            if (!appendValue(out, element)) return false;
        }
        out += ']';
        return true;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject object = value.toObject();
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) out += ',';
            first = false;
            JSONWriter::appendString(out, it.key());
            out += ':';
            if (!appendValue(out, it.value())) return false;
        }
        out += '}';
        return true;
    }
    }
    return false;
}

} // namespace

void JSONWriter::appendString(QByteArray& out, QStringView text)
{
    ByteWriter writer(std::move(out), text.size() + 2);
    appendString(writer, text);
    out = writer.take();
}

void JSONWriter::appendString(ByteWriter& out, QStringView text)
{
    // Plain ASCII, most of every text, is written straight into room for
    // the longest escape of every character; other characters are
    // converted a run at a time, as QString converts them.
    const qsizetype n = text.size();
    char* at = out.room(6 * n + 2);
    *at++ = '"';
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            qsizetype end = i + 1;
            while (end < n && text[end].unicode() >= 0x80) ++end;
            out.done(at);
            out.put(text.sliced(i, end - i).toUtf8());
            at = out.room(6 * (n - end) + 2);
            i = end;
            continue;
        }
        ++i;
        const char* escape = nullptr;
        switch (c) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'/': escape = "\\/"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default: break;
        }
        if (escape) {
            *at++ = escape[0];
            *at++ = escape[1];
        } else if (c < 0x20) {
            const char hex[] = {'\\', 'u', '0', '0', hexDigits[(c >> 4) & 0xf], hexDigits[c & 0xf]};
            std::memcpy(at, hex, sizeof hex);
            at += sizeof hex;
        } else {
            *at++ = char(c);
        }
    }
    *at++ = '"';
    out.done(at);
}

std::optional<QByteArray> JSONWriter::data(const QJsonValue& value)
{
    QByteArray out;
    if (!appendValue(out, value)) return std::nullopt;
    return out;
}

std::optional<QString> JSONWriter::string(const QJsonValue& value)
{
    std::optional<QByteArray> bytes = data(value);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

} // namespace corbelia
