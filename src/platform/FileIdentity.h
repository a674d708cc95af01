#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct statx;

namespace corbelia {

// The identity of a file on its volume: the device, the inode number and the
// birth time. It survives renames and moves within one volume, which is what
// lets the disk plan and bookmarks follow an item that changed its name or
// folder.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 birth = 0; // nanoseconds since 1970; 0 where the volume keeps no birth time

    bool operator==(const FileIdentity&) const = default;

    // The one number stored for an item within its volume. Linux gives a
    // deleted file's inode number to the next new file at once, so the
    // number mixes in the birth time where the volume keeps one: a new file
    // that got a deleted file's inode is then not taken for it.
    quint64 fileIdentifier() const;

    // Of the item at `path` itself (a symbolic link is not followed); none when
    // its status cannot be read.
    static std::optional<FileIdentity> of(const QString& path);
    static FileIdentity of(const struct statx& status);
};

} // namespace corbelia
