/*
 * Turns a draft into compact JSON bytes and back. Decoding accepts or refuses a draft as a whole
 * by the types of its values, and leaves it to the caller to judge a whole-number version it does
 * not know.
 */
#include "viewers/FileDraft.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corbelia {

QByteArray FileDraft::encoded() const
{
    QJsonObject object;
    object.insert(QStringLiteral("v"), v);
    object.insert(QStringLiteral("base"), base);
    // An absent optional leaves its key out while an empty string is still written, so the two
    // stay distinct after decoding.
    if (text) object.insert(QStringLiteral("text"), *text);
    if (doc) object.insert(QStringLiteral("doc"), *doc);
    object.insert(QStringLiteral("at"), at);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<FileDraft> FileDraft::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue v = object.value(QStringLiteral("v"));
    const QJsonValue base = object.value(QStringLiteral("base"));
    const QJsonValue at = object.value(QStringLiteral("at"));
    if (!v.isDouble() || !base.isDouble() || !at.isDouble()) return std::nullopt;
    const double version = v.toDouble();
    if (version != double(qint64(version))) return std::nullopt;
    FileDraft draft;
    // A version too big for int becomes 0, which a reader asking for 1 refuses: 3000000000 gives
    // 0, while 1.5 was already turned away above.
    draft.v = version >= -2147483648.0 && version <= 2147483647.0 ? int(version) : 0;
    draft.base = base.toDouble();
    draft.at = at.toDouble();
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue doc = object.value(QStringLiteral("doc"));
    // Absent and null both leave the field unset; another type, such as a number, refuses the
    // whole draft.
    if (text.isString()) draft.text = text.toString();
    else if (!text.isUndefined() && !text.isNull()) return std::nullopt;
    if (doc.isString()) draft.doc = doc.toString();
    else if (!doc.isUndefined() && !doc.isNull()) return std::nullopt;
    return draft;
}

} // namespace corbelia
