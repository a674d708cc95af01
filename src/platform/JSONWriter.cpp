#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <cmath>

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
    out += '"';
    qsizetype plainStart = 0;
    const auto flushPlain = [&](qsizetype end) {
        if (end > plainStart) out += text.mid(plainStart, end - plainStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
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
        if (!escape && c >= 0x20) continue;
        flushPlain(i);
        plainStart = i + 1;
        if (escape) {
            out += escape;
        } else {
            out += "\\u00";
            out += hexDigits[(c >> 4) & 0xf];
            out += hexDigits[c & 0xf];
        }
    }
    flushPlain(text.size());
    out += '"';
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
