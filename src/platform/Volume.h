#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corbelia {

// Facts of the volume that holds a folder, read afresh on each call.
namespace Volume {

// The room left for ordinary use (the blocks available to an unprivileged
// user), in bytes; the largest 64-bit integer when it cannot be read or is not
// positive, so that an unreadable volume never blocks work on a guess.
qint64 availableCapacity(const QString& folder);

// Whether names that differ only in letter case name the same item there
// (vfat, ntfs, casefolded ext4). Probed with a short-lived file in `folder`;
// false when the probe cannot be made, since Linux volumes compare exactly.
bool ignoresCase(const QString& folder);

// The folder where the volume holding the existing item at `path` is
// mounted: the highest folder above it on the same device. None when the
// item's status cannot be read.
std::optional<QString> mountPoint(const QString& path);

// Whether the volume holding `path` is mounted read-only; false when that
// cannot be read.
bool isReadOnly(const QString& path);

} // namespace Volume

} // namespace corbelia
