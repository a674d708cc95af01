#include "platform/AtomicFile.h"

#include "platform/FileClone.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia::AtomicFile {

namespace {

int syncPath(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Makes a temporary beside `path` with `fill`, flushes it and renames it
// over `path`; the temporary never outlives a failure.
int replaceWith(const QString& path, const std::function<int(const QByteArray& temporary)>& fill)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // A rename would pass over the file's own write permission.
    if (exists && ::access(target.constData(), W_OK) != 0) return errno;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QByteArray temporary =
        QFile::encodeName(folder + QStringLiteral("/.") + temporaryStem(info.fileName()) + u'.' +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(".tmp"));
    int error = fill(temporary);
    if (error == 0 && exists)
        if (::chmod(temporary.constData(), existing.st_mode & 07777) != 0) error = errno;
    if (error == 0) error = syncPath(temporary, O_RDONLY);
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    // The rename itself reaches the disk only with its folder.
    syncPath(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY);
    return 0;
}

} // namespace

QString temporaryStem(const QString& fileName)
{
    constexpr qsizetype cut = 64;
    if (fileName.size() <= cut) return fileName;
    // Half of a pair would be written as a replacement character and read
    // back as one, and the name would no longer match the file's.
    return fileName.left(fileName[cut - 1].isHighSurrogate() ? cut - 1 : cut);
}

int write(const QString& path, const QByteArray& bytes)
{
    return replaceWith(path, [&](const QByteArray& temporary) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return errno;
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                return error;
            }
            data += n;
            left -= n;
        }
        return ::close(fd) == 0 ? 0 : errno;
    });
}

int replace(const QString& path, const QString& from)
{
    return replaceWith(path, [&](const QByteArray& temporary) {
        return FileClone::copy(from, QFile::decodeName(temporary));
    });
}

} // namespace corbelia::AtomicFile
