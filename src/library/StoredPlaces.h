#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <sys/stat.h>

namespace corbelia {

// Many stored paths below one folder, each judged as StoredPlace judges one
// (see there), with the folder and each folder on their way resolved once
// and kept: a pass over every item of a library otherwise resolves both,
// link by link, for each item. An item itself is looked at only when it is
// asked about. The folders are taken as they are at their first question,
// so an instance lives for one pass. Used by one thread at a time.
class StoredPlaces {
public:
    explicit StoredPlaces(const QString& folder);

    // StoredPlace::inside, readable and leadsOutside for a path below this
    // folder.
    std::optional<QString> inside(const QString& relative, const QString& what);
    std::optional<QString> readable(const QString& relative, const QString& what);
    bool leadsOutside(const QString& relative);
    // Library::url for a path stored in this folder's library: a relative
    // path as readable() takes it, an absolute one only where a place
    // linked on this computer holds it.
    std::optional<QString> url(const QString& path, const QString& what);
    // The same, with the status of what the place holds when it could be
    // read (`status` is set then): a pass that looks at each file reads it
    // once, not again after the check.
    std::optional<QString> url(const QString& path, const QString& what, std::optional<struct stat>& status);
    // Whether the folder of `relative` may be looked into: the path is a
    // plain one and each folder on its way stays inside. Logs nothing.
    bool folderInside(const QString& relative);

private:
    // Why the folder of a path is refused, or none when its way stays inside.
    const char* refusedFolder(const QString& relative);
    std::optional<QString> readable(const QString& relative, const QString& what, std::optional<struct stat>* status);
    // Whether the item at `place`, a link, leads inside the resolved folder.
    bool linkStaysInside(const QString& place);
    const std::optional<QString>& top();

    QString m_base;
    std::optional<std::optional<QString>> m_top;
    QHash<QString, const char*> m_folders; // by the path of the folder below m_base
};

} // namespace corbelia
