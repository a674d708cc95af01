/*
 * Answers questions about a volume through statvfs and stat calls on a path, keeping no state
 * between calls. Most failures turn into a harmless default value, while mountPoint() returns
 * nothing.
 */
#include "platform/Volume.h"

#include <QFile>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corbelia {

qint64 Volume::availableCapacity(const QString& folder)
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::numeric_limits<qint64>::max();
    // Free blocks are counted in units of f_frsize, and both factors are widened before
    // multiplying. 1000 blocks of 4096 bytes give 4096000.
    const unsigned long long bytes =
        static_cast<unsigned long long>(info.f_bavail) * static_cast<unsigned long long>(info.f_frsize);
    if (bytes == 0 || bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(bytes);
}

bool Volume::ignoresCase(const QString& folder)
{
    QByteArray probe = QFile::encodeName(folder) + "/.corbelia-case-probe-XXXXXX";
    // mkstemp writes the chosen name into probe itself, which the later lookups and the unlink
    // rely on.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    // The template's fixed part is lower case; the same name in upper case
    // finds the probe only where the volume folds case.
    const qsizetype nameStart = probe.lastIndexOf('/') + 1;
    // Only the file name is raised; changing the folder part could point to a different place.
    QByteArray upper = probe.left(nameStart) + probe.mid(nameStart).toUpper();
    struct stat mine, other;
    // Comparing inode and device rules out a separate file that happens to bear the upper-case
    // name.
    const bool folds = ::lstat(probe.constData(), &mine) == 0 && ::lstat(upper.constData(), &other) == 0
                       && mine.st_ino == other.st_ino && mine.st_dev == other.st_dev;
    ::unlink(probe.constData());
    return folds;
}

std::optional<QString> Volume::mountPoint(const QString& path)
{
    struct stat item;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &item) != 0) return std::nullopt;
    QString current = path;
    while (current.size() > 1 && current.endsWith(u'/')) current.chop(1);
    // Climbs until the parent is on another device. For /mnt/usb/a/b with a volume at /mnt/usb,
    // the parent /mnt differs, so /mnt/usb is the answer.
    for (int step = 0; step < 512 && current != u"/"; ++step) {
        const qsizetype slash = current.lastIndexOf(u'/');
        const QString above = slash <= 0 ? QStringLiteral("/") : current.left(slash);
        struct stat parent;
        if (::stat(QFile::encodeName(above).constData(), &parent) != 0 || parent.st_dev != item.st_dev) break;
        current = above;
    }
    return current;
}

bool Volume::isReadOnly(const QString& path)
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0) return false;
    return (info.f_flag & ST_RDONLY) != 0;
}

} // namespace corbelia
