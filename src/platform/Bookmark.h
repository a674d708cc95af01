#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace corbelia {

// Bookmark data of a file: a small record of its path and its identity
// (device and inode), found again by path, then by identity near where it
// was. It stands in for the platform's URL bookmarks of linked items.
class Bookmark {
public:
    QString path;
    quint64 device = 0;
    quint64 inode = 0;

    // The bookmark of the file or folder at an absolute path; none when
    // nothing is there (links are not followed).
    static std::optional<QByteArray> data(const QString& path);
    // The record a bookmark's data holds; none when it is not bookmark data.
    static std::optional<Bookmark> read(const QByteArray& data);

    struct Resolved {
        QString path;
        bool stale = false; // the record no longer matches: make a new one
    };
    // The file's present path: the recorded path while something is there
    // (stale when it is another file, as after a save that replaced it), else
    // the first entry with the same identity under the nearest existing folder
    // above the recorded path (at most `searchLimit` entries looked at), else
    // none.
    static std::optional<Resolved> resolve(const QByteArray& data, int searchLimit = 20000);

    bool operator==(const Bookmark&) const = default;
};

} // namespace corbelia
