/*
 * Reads the feed's JSON into update items and picks the one to offer. parse drops items that lack
 * a usable build, address, length or signature, and newest then compares the rest by buildValue
 * within the permitted channels. The functions keep no state, and none of them verifies a
 * signature; parse looks at its size alone.
 */
#include "updates/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace corbelia {

std::optional<QList<UpdateItem>> UpdateFeed::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue items = document.object().value(QLatin1String("items"));
    if (!items.isArray()) return std::nullopt;
    QList<UpdateItem> out;
    for (const QJsonValue& value : items.toArray()) {
        // An entry that is not an object becomes an empty one here, and its empty build drops it
        // below.
        const QJsonObject object = value.toObject();
        UpdateItem item;
        item.displayVersion = object.value(QLatin1String("version")).toString();
        item.build = object.value(QLatin1String("build")).toString();
        if (const QJsonValue description = object.value(QLatin1String("description")); description.isString())
            item.description = description.toString();
        item.channel = object.value(QLatin1String("channel")).toString();
        item.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
        // A missing or non-numeric length becomes -1 and is refused below. The upper bound of 1e15
        // keeps the number within what a double holds exactly and a qint64 can take.
        const double length = object.value(QLatin1String("length")).toDouble(-1);
        // Broken Base64 yields an empty array, which then fails the test for the 64 bytes of an
        // Ed25519 signature.
        item.signature = QByteArray::fromBase64(object.value(QLatin1String("signature")).toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
        // An item that cannot be fetched or checked is no offer at all.
        if (item.build.isEmpty() || !fetchable(item.url) || length < 0 || length > 1e15 ||
            item.signature.size() != 64)
            continue;
        item.length = static_cast<qint64>(length);
        out.append(item);
    }
    return out;
}

std::optional<UpdateItem> UpdateFeed::newest(const QList<UpdateItem>& items, const QString& build,
                                             const QSet<QString>& channels)
{
    const qint64 running = buildValue(build);
    std::optional<UpdateItem> best;
    for (const UpdateItem& item : items) {
        if (!item.channel.isEmpty() && !channels.contains(item.channel)) continue;
        const qint64 offered = buildValue(item.build);
        if (offered <= running) continue;
        // Only a higher build replaces the best so far, so the first of two equal ones stays:
        // running 42 with 41, 43 and 43 on offer gives the first 43.
        if (!best || offered > buildValue(best->build)) best = item;
    }
    return best;
}

QUrl UpdateFeed::signatureURL(const QUrl& feed)
{
    QUrl url = feed;
    // The suffix goes on the path and leaves a query in place: feed.json?a=1 becomes
    // feed.json.sig?a=1.
    url.setPath(feed.path() + QStringLiteral(".sig"));
    return url;
}

bool UpdateFeed::fetchable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == u"https") return true;
    return url.scheme() == u"http" && url.host() == u"127.0.0.1";
}

qint64 UpdateFeed::buildValue(const QString& build)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(build).hasMatch()) return 0;
    bool ok = false;
    const qint64 value = build.toLongLong(&ok);
    // Too large a number counts as 0, like text that is no number: "+43" is 43, "1.5" is 0.
    return ok ? value : 0;
}

} // namespace corbelia
