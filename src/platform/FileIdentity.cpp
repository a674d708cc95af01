/*
 * Asks statx once for an item's device, inode and birth time, and folds the last two into one
 * 64-bit number.
 */
#include "platform/FileIdentity.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace corbelia {

namespace {

// SplitMix64's finaliser: spreads the birth time over all 64 bits.
quint64 mixed(quint64 value)
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

} // namespace

quint64 FileIdentity::fileIdentifier() const
{
    if (birth == 0) return inode;
    const quint64 identifier = inode ^ mixed(birth);
    // The XOR is 0 when the mixed birth time happens to equal the inode number.
    return identifier != 0 ? identifier : inode; // 0 means "no identity" to the scan
}

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct statx status;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME,
                &status)
        != 0)
        return std::nullopt;
    return of(status);
}

FileIdentity FileIdentity::of(const struct statx& status)
{
    FileIdentity identity;
    // The major number fills the upper half: device 8:1 becomes 0x800000001.
    identity.device = (static_cast<quint64>(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    // Without this bit the birth time field holds nothing usable, so birth stays 0 and
    // fileIdentifier() gives the bare inode.
    if (status.stx_mask & STATX_BTIME)
        identity.birth = static_cast<quint64>(status.stx_btime.tv_sec) * 1000000000ULL + status.stx_btime.tv_nsec;
    return identity;
}

} // namespace corbelia
