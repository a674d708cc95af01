#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace corbelia {

// Copies of files and folders that share their blocks with the original where
// the volume allows it: a copy-on-write clone (FICLONE), else an in-kernel
// copy (copy_file_range), else a plain read and write. Results are 0 or an
// errno value; a failed call leaves nothing at the destination, and neither
// does a process killed during the copy (beside it, at most a hidden
// temporary: isCopyTemporary()). Any thread.
class FileClone {
public:
    enum class Method { clone, copyRange, plain };

    // Whether the copy of `size` bytes may go ahead; asked only when no clone
    // could be made, since a clone takes no room.
    using MayCopy = std::function<bool(qint64 size)>;

    // The clone alone: a new file at `to` sharing the blocks of the file at
    // `from` (a symbolic link is followed), or a failure where the volume
    // cannot clone. `to` must not exist.
    static int clone(const QString& from, const QString& to);

    // One file: cloned where possible, else copied when `mayCopy` agrees
    // (ENOSPC when it says no). The mode and modification time are kept.
    // `used` receives how the data came over.
    static int cloneOrCopy(const QString& from, const QString& to, const MayCopy& mayCopy = {}, Method* used = nullptr);
    // One regular file as cloneOrCopy makes it, whatever room it takes.
    static int copy(const QString& from, const QString& to) { return cloneOrCopy(from, to); }

    // A file or a whole folder tree, each file as cloneOrCopy makes it and
    // symbolic links as links; what was made is removed again on a failure.
    // A folder is filled under a hidden name beside `to` and takes `to`
    // only once whole.
    static int copyItem(const QString& from, const QString& to);

    // A fresh hidden name beside `to` to build a copy of it under (an
    // isCopyTemporary() name), for a folder filled by other means.
    static QString temporaryBeside(const QString& to);
    // Gives what was built at `temporary` the name `to`, never replacing
    // what took that name meanwhile (EEXIST).
    static int placeWhole(const QString& temporary, const QString& to);

    // Whether a file's or folder's name is one a copy is made under until it
    // is whole: "." + the name's temporary stem + "." + 8 lower-case hex
    // digits + ".part". What a killed process left under such a name is no
    // item of anyone's.
    static bool isCopyTemporary(const QString& name);

    // Tests switch the faster methods off to reach the slower ones.
    static void setMethodsForTesting(bool clone, bool copyRange);
    // Tests make copies fail outright: called with the source once a copy
    // that takes room has made its file, on the copying thread. None: no call.
    static void setCopyingForTesting(std::function<void(const QString& from)> copying);

private:
    static int cloneOrCopy(const QString& from, const QString& to, const MayCopy& mayCopy, Method* used,
                           bool cloneOnly);
};

} // namespace corbelia
