#include "coworker/runner/StreamReader.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace corbelia {

std::optional<QString> jsonString(const QString& key, const QString& text)
{
    const QRegularExpression pattern(u'"' + key + QStringLiteral("\"\\s*:\\s*\"([^\"\\\\]*)\""));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

namespace {

std::optional<uint> hex4(const QString& text, qsizetype at)
{
    if (at + 4 > text.size()) return std::nullopt;
    bool ok = false;
    const uint value = text.mid(at, 4).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> partialJSONString(const QString& key, const QString& text)
{
    const QRegularExpression pattern(u'"' + key + QStringLiteral("\"\\s*:\\s*\""));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QString value;
    const qsizetype n = text.size();
    for (qsizetype i = match.capturedEnd(); i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'"') break;
        if (c != u'\\') {
            value += c;
            continue;
        }
        if (i + 1 >= n) break;
        const QChar next = text.at(++i);
        if (next == u'n') {
            value += u'\n';
        } else if (next == u't') {
            value += u'\t';
        } else if (next == u'r' || next == u'b' || next == u'f') {
        } else if (next == u'u') {
            const std::optional<uint> code = hex4(text, i + 1);
            if (!code) break;
            i += 4;
            if (*code >= 0xDC00 && *code <= 0xDFFF) continue; // a lone low surrogate
            if (*code < 0xD800 || *code > 0xDFFF) {
                const char32_t scalar = *code;
                value += QString::fromUcs4(&scalar, 1);
                continue;
            }
            // A high surrogate needs its low half at once.
            if (i + 2 >= n || text.at(i + 1) != u'\\' || text.at(i + 2) != u'u') break;
            const std::optional<uint> low = hex4(text, i + 3);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) break;
            const char32_t scalar = 0x10000 + (*code - 0xD800) * 0x400 + (*low - 0xDC00);
            value += QString::fromUcs4(&scalar, 1);
            i += 6;
        } else {
            value += next;
        }
    }
    return value;
}

QString resultText(const QJsonObject& block)
{
    const QJsonValue content = block.value(QStringLiteral("content"));
    if (content.isString()) return content.toString();
    QStringList texts;
    for (const QJsonValue& part : content.toArray()) {
        const QJsonValue text = part.toObject().value(QStringLiteral("text"));
        if (text.isString()) texts.append(text.toString());
    }
    return texts.join(u'\n');
}

std::optional<QString> createdID(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\(id: ([0-9A-Za-z-]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

} // namespace corbelia
