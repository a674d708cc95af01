#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// Where a path or id read from the database leads on disk. The database is
// written by older versions, the importer and the tool server, so its values
// are outside input for the code that builds paths from them: a stored path
// that climbs out of its folder ("..", an absolute path where a relative one
// belongs, a symbolic link in a parent folder pointing elsewhere) is refused,
// never followed. No instances.
class StoredPlace {
public:
    StoredPlace() = delete;

    // Whether `path` is relative and every one of its components is a plain
    // name: not empty, not "." or "..", no NUL.
    static bool isPlainRelative(const QString& path);

    // The place of `relative` below `folder`: the folder and the parent
    // folders of the last component are resolved (links followed) and must
    // end inside the resolved folder; the last component itself is kept as
    // it is, so that an item that is a link stays one. Parents that do not
    // exist yet are taken as plain names below the deepest one that does.
    // None, with a line in the log naming `what`, when the path leads
    // outside or is not a plain relative path.
    static std::optional<QString> inside(const QString& folder, const QString& relative, const QString& what);

    // The same place for reading what the item holds: an item that is
    // itself a link must lead inside the resolved folder too. A link to a
    // file or folder elsewhere, or a dangling one that would lead wherever
    // it is pointed next, is refused, so that nothing outside the folder is
    // read, drawn, indexed or opened through a library item.
    static std::optional<QString> readable(const QString& folder, const QString& relative, const QString& what);
    // Whether the place of `relative` below `folder` is itself a symbolic
    // link that leads outside the folder (or dangles): the item that
    // readable() refuses, told apart from one that is missing.
    static bool leadsOutside(const QString& folder, const QString& relative);
};

} // namespace corbelia
