#pragma once

#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace corbelia {

// The folder scan and the disk plan, which every sync of a folder tree uses:
// the scan reads folders on disk into flat records, leaving out what the
// library never shows, and the plan compares them with what the library knows
// and decides what changed, moved, came back, arrived or went. Moves are found
// by file identity, so an item renamed or moved in Files keeps its node. No
// instances: the type is a namespace for the two and their rules.
class DiskPlan {
public:
    DiskPlan() = delete;

    // One scanned item.
    struct Entry {
        QString path;      // the scanned folder's path as given, "/", and the path below it
        bool folder = false;
        quint64 inode = 0; // the file identity on its volume; survives renames and moves
        qint64 size = 0;   // bytes for files; always 0 for folders
        Date modified;     // content modification time
        bool generated = false; // a folder the generated-folder rule recognises

        bool operator==(const Entry&) const = default;
    };

    // Folder path -> the entries directly inside it. A folder that is a key
    // was read completely; one that could not be read has no key, so that its
    // absent children are never taken for removed.
    using Listing = QHash<QString, QList<Entry>>;

    // One item the library knows, as the caller hands it over.
    struct Known {
        QString id;
        QString path; // formed as the scan forms an entry's path for the same place
        bool folder = false;
        std::optional<quint64> inode;
        std::optional<qint64> size;
        std::optional<Date> modified;

        bool operator==(const Known&) const = default;
    };

    // One decision of the plan.
    struct Action {
        enum class Kind {
            changed,  // the file's content differs from what is stored; entry has the current facts
            identity, // unchanged, but the stored identity facts are absent or stale
            moved,    // the node's item now lives at entry's path
            restored, // a restorable node reappeared at entry's path
            added,    // entry is new to the library (no id)
            removed,  // the node's item is gone (no entry)
        };
        Kind kind = Kind::added;
        QString id;
        Entry entry;

        static Action changed(const QString& id, const Entry& entry) { return {Kind::changed, id, entry}; }
        static Action identity(const QString& id, const Entry& entry) { return {Kind::identity, id, entry}; }
        static Action moved(const QString& id, const Entry& to) { return {Kind::moved, id, to}; }
        static Action restored(const QString& id, const Entry& to) { return {Kind::restored, id, to}; }
        static Action added(const Entry& entry) { return {Kind::added, QString(), entry}; }
        static Action removed(const QString& id) { return {Kind::removed, id, Entry()}; }

        bool operator==(const Action&) const = default;
    };

    // The plan's result: its actions, and the folders to look at again once
    // the disk has settled (empty after a final pass), written as in the paths
    // they were taken from.
    struct Result {
        QList<Action> actions;
        QSet<QString> recheck;
    };

    // Names and folders the library never shows.
    static bool isJunk(const QString& name);
    static bool isGenerated(const QString& name, const QString& location);
    static bool isInsideGenerated(QStringView relativePath, const QString& root);

    // The scans. `root` is an absolute folder path; folder paths are relative
    // to it (or absolute) and are joined to it with "/". Nothing throws; what
    // cannot be read is left out.
    static std::optional<Entry> entry(const QString& location, const QString& path);
    // The same for any item, junk names included (an item the user chose).
    static std::optional<Entry> facts(const QString& location, const QString& path);
    // The direct children of each folder in the set.
    static Listing list(const QSet<QString>& folders, const QString& root);
    // Whole folder trees.
    static Listing walk(const QStringList& folders, const QString& root);

    // The key by which paths are matched. Linux volumes compare names exactly,
    // so the key is the path itself; where the volume ignores letter case it
    // is the path composed (NFC) and lower-cased without a locale.
    static QString pathKey(const QString& path, bool ignoresCase);
    // The path without its last component ("a/b/c" -> "a/b", "c" -> "",
    // "/c" -> "/"), and that last component.
    static QString parentPath(const QString& path);
    static QString name(const QString& path);
    // The text after the last "." of a name, as it stands; empty when the
    // name has no dot past its first character.
    static QString pathExtension(const QString& name);

    // Compares a listing with the known items. `restorable` maps a file
    // identity to a node that may come back there; `folders` holds the path
    // keys of the folders the library knows (the empty key for the top of a
    // tree of relative paths). A pass that is not `final` only reports content
    // and identity changes and names the folders to recheck. `ignoresCase`
    // says whether the volume ignores letter case (see pathKey).
    static Result plan(const Listing& listing, const QList<Known>& known, const QHash<quint64, QString>& restorable,
                       const QSet<QString>& folders, bool final, bool ignoresCase = false);
};

} // namespace corbelia
