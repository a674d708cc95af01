#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// What is new in one version: a headline, lines with an icon, a title and a
// detail, and optionally the smaller fixes (only their number is shown).
struct ReleaseNotes {
    struct Item {
        QString icon;
        QString title;
        QString detail;
        bool operator==(const Item&) const = default;
    };

    QString version;
    std::optional<QString> date;
    QString headline;
    QList<Item> items;
    std::optional<QStringList> fixes;
    // Notes read from a feed carry only how many smaller fixes there are:
    // the number as written, never a list made that long.
    std::optional<qint64> fixCount;
    bool operator==(const ReleaseNotes&) const = default;

    // How many smaller fixes the notes speak of.
    qint64 fixesShown() const { return fixCount ? *fixCount : (fixes ? fixes->size() : 0); }

    // The releases the application carries (the resource
    // ":/ReleaseNotes.json"), read once; empty when it is missing or bad.
    static const QList<ReleaseNotes>& all();
    // The first carried release of exactly this version.
    static std::optional<ReleaseNotes> find(const QString& version);
    // A resource's releases: {"releases": [{"version", "date"?, "headline",
    // "items": [{"icon", "title", "detail"}], "fixes"?: [..]}]}. One bad
    // release (a required key missing, a wrong type) empties the list.
    static QList<ReleaseNotes> decode(const QByteArray& json);
    // Notes from a feed's HTML description of an offered update: the first
    // <h2> is the headline, each <li data-icon="…"><b>title</b> detail</li>
    // an item, data-fixes="n" the number of smaller fixes. None without a
    // description, a headline or a single item.
    static std::optional<ReleaseNotes> fromHTML(const std::optional<QString>& html, const QString& version);
    // The few entities feeds write in text; "&amp;" last, so "&amp;lt;"
    // stays "&lt;".
    static QString decodeEntities(const QString& text);
};

} // namespace corbelia
