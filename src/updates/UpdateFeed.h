#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace corbelia {

// One update the feed offers.
struct UpdateItem {
    QString displayVersion;             // "1.5", as shown to people
    QString build;                      // the build number it brings, "43"
    std::optional<QString> description; // what is new, in HTML
    QString channel;                    // empty for the default channel
    QUrl url;                           // the archive
    qint64 length = 0;                  // its size in bytes
    QByteArray signature;               // Ed25519 over the archive's bytes
    bool operator==(const UpdateItem&) const = default;
};

// The update feed: a JSON document {"items": [{"version", "build",
// "description"?, "channel"?, "url", "length", "signature"}]}, signed as a
// whole by a detached signature beside it (the feed's address with ".sig"
// after its path). The reader takes only well-formed items and only
// addresses this copy may fetch from.
class UpdateFeed {
public:
    // The items of a feed document; none when it is no feed at all.
    static std::optional<QList<UpdateItem>> parse(const QByteArray& json);
    // The newest item above `build` among the default channel and
    // `channels`; none when nothing is newer.
    static std::optional<UpdateItem> newest(const QList<UpdateItem>& items, const QString& build,
                                            const QSet<QString>& channels);
    // Where the feed's signature is.
    static QUrl signatureURL(const QUrl& feed);
    // Feeds and archives come over HTTPS only; plain HTTP is allowed to
    // 127.0.0.1 alone, where the tests serve them.
    static bool fetchable(const QUrl& url);
    // A build number as a whole decimal number with an optional sign; 0 when
    // it is not one.
    static qint64 buildValue(const QString& build);
};

} // namespace corbelia
