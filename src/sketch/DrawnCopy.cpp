#include "sketch/DrawnCopy.h"

#include "sketch/SketchExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace corbelia {

std::optional<QString> writeDrawnCopy(const QString& folder, const QString& title, const QString& mime,
                                      const QByteArray& bytes)
{
    QDir().mkpath(folder);
    // Written whole under a hidden name first, then moved to the first free
    // name without ever replacing a file: a failed write leaves nothing.
    QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".drawn-XXXXXX.part")));
    if (!part.open() || part.write(bytes) != bytes.size() || !part.flush() || ::fsync(part.handle()) != 0)
        return std::nullopt;
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    const QByteArray from = QFile::encodeName(part.fileName());
    // A name taken between the look and the move is passed over.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = SketchExport::downloadName(title, mime, folder);
        const QByteArray to = QFile::encodeName(target);
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link refuses a taken name too.
            moved = ::link(from.constData(), to.constData());
            if (moved == 0) ::unlink(from.constData());
        }
        if (moved == 0) {
            part.setAutoRemove(false);
            return target;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

} // namespace corbelia
