#pragma once

#include <QString>

namespace corbelia {

// Copy-on-write copies of files: a clone where the volume allows it
// (FICLONE), else an in-kernel copy, else a plain copy.
namespace FileClone {

// Copies the regular file `from` to a new file `to`. Returns 0 on success,
// EEXIST when something is already at `to` (left as it was), else the error
// number of the failure (nothing is left at `to`).
int copy(const QString& from, const QString& to);

} // namespace FileClone

} // namespace corbelia
