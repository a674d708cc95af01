#pragma once

#include <QByteArray>
#include <QString>

namespace corbelia {

// Replacing a file's content in one step: the new content goes into a hidden
// temporary in the file's own folder, is flushed to the disk, and is then
// renamed over the file, so that a crash leaves either the old file or the
// new one, never a torn one.
namespace AtomicFile {

// Writes `bytes` to `path`. Returns 0, or the error number of the failure
// (the file is then as it was). A new file gets mode 0644 minus the umask;
// an existing one keeps its mode.
int write(const QString& path, const QByteArray& bytes);

// Replaces the file at `path` by a copy (a clone where possible) of the file
// at `from`, with the same guarantee. Returns 0 or the error number.
int replace(const QString& path, const QString& from);

// The part of a file's name its temporaries begin with: the name cut to 64
// UTF-16 units, one fewer where the cut would split a character in two, so
// that the temporary's name on disk reads back as the same text.
QString temporaryStem(const QString& fileName);

} // namespace AtomicFile

} // namespace corbelia
