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
    bool operator==(const ReleaseNotes&) const = default;

    // The releases the application carries (the resource
    // ":/ReleaseNotes.json"), read once; empty when it is missing or bad.
    static const QList<ReleaseNotes>& all();
    // The first carried release of exactly this version.
    static std::optional<ReleaseNotes> find(const QString& version);
    // A resource's releases: {"releases": [{"version", "date"?, "headline",
    // "items": [{"icon", "title", "detail"}], "fixes"?: [..]}]}. One bad
    // release (a required key missing, a wrong type) empties the list.
    static QList<ReleaseNotes> decode(const QByteArray& json);
};

} // namespace corbelia
