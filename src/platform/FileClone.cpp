#include "platform/FileClone.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corbelia {

namespace {

std::atomic<bool> cloneAllowed{true};
std::atomic<bool> copyRangeAllowed{true};
std::function<void(const QString&)> copyingForTesting;

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and tells whether the data reached the file system.
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Whether copy_file_range cannot work between these two files at all, so
// that a plain copy should take over.
bool rangeUnsupported(int error)
{
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == EPERM;
}

int copyByRange(int source, int target)
{
    bool first = true;
    for (;;) {
        const ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (n > 0) {
            first = false;
            continue;
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        const int error = errno;
        return first && rangeUnsupported(error) ? -1 : error;
    }
}

int copyPlain(int source, int target)
{
    static thread_local std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        ssize_t written = 0;
        while (written < got) {
            const ssize_t n = ::write(target, buffer.data() + written, static_cast<size_t>(got - written));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            written += n;
        }
    }
}

int copyTree(const QByteArray& from, const QByteArray& to);

constexpr QLatin1StringView copyTail(".part");

// The hidden name a copy to `to` is made under, beside it, until it is whole.
QByteArray temporaryFor(const QString& to)
{
    const QFileInfo info(to);
    return QFile::encodeName(info.path() + QStringLiteral("/.") + AtomicFile::temporaryStem(info.fileName()) + u'.' +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + copyTail);
}

// Gives the whole copy at `temporary` the name `target`, unless something
// took that name meanwhile (EEXIST), which is never replaced.
int placeWholeAt(const QByteArray& temporary, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second link
    // fails the same way on a taken name, and the first then goes.
    if (::link(temporary.constData(), target.constData()) == 0) {
        ::unlink(temporary.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // Nor links (a FAT drive, some network and user-space file systems):
    // the name is looked at just before the rename, the best such a one
    // allows.
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0) return EEXIST;
    return ::rename(temporary.constData(), target.constData()) == 0 ? 0 : errno;
}

int copyFolder(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    if (::mkdir(to.constData(), (mode & 07777) | S_IRWXU) != 0) return errno;
    DIR* folder = ::opendir(from.constData());
    if (!folder) return errno;
    int error = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        error = copyTree(from + '/' + name, to + '/' + name);
        if (error != 0) break;
    }
    ::closedir(folder);
    if (error == 0 && (mode & S_IRWXU) != S_IRWXU) ::chmod(to.constData(), mode & 07777);
    return error;
}

int copyTree(const QByteArray& from, const QByteArray& to)
{
    struct stat status;
    if (::lstat(from.constData(), &status) != 0) return errno;
    if (S_ISLNK(status.st_mode)) {
        std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(from.constData(), target.data(), target.size() - 1);
        if (n < 0) return errno;
        target[static_cast<size_t>(n)] = '\0';
        return ::symlink(target.data(), to.constData()) == 0 ? 0 : errno;
    }
    if (S_ISDIR(status.st_mode)) return copyFolder(from, to, status.st_mode);
    if (!S_ISREG(status.st_mode)) return EINVAL; // sockets, pipes and devices are not copied
    return FileClone::cloneOrCopy(QFile::decodeName(from), QFile::decodeName(to));
}

} // namespace

int FileClone::clone(const QString& from, const QString& to)
{
    return cloneOrCopy(from, to, nullptr, nullptr, true);
}

int FileClone::cloneOrCopy(const QString& from, const QString& to, const MayCopy& mayCopy, Method* used)
{
    return cloneOrCopy(from, to, mayCopy, used, false);
}

int FileClone::cloneOrCopy(const QString& from, const QString& to, const MayCopy& mayCopy, Method* used, bool cloneOnly)
{
    const QByteArray target = QFile::encodeName(to);
    Descriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return errno;
    struct stat status;
    if (::fstat(source.get(), &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    // A taken name is told before anything is copied; one taken while the
    // copy runs is told by the rename at the end.
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0) return EEXIST;
    // The copy is made under a hidden name and takes its own only once
    // whole, so that a process killed half-way leaves no part of a file
    // under a name the library would bring in.
    const QByteArray temporary = temporaryFor(to);
    Descriptor copy(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0777));
    if (!copy.valid()) return errno;
    const auto fail = [&](int error) {
        copy.close();
        ::unlink(temporary.constData());
        return error;
    };
    Method method = Method::clone;
    if (!cloneAllowed || ::ioctl(copy.get(), FICLONE, source.get()) != 0) {
        if (cloneOnly) return fail(cloneAllowed ? errno : EOPNOTSUPP);
        // Nothing half made stays behind a throw (the asking, the plain
        // copy's buffer), as none stays behind a failure.
        try {
            if (copyingForTesting) copyingForTesting(from);
            if (mayCopy && !mayCopy(status.st_size)) return fail(ENOSPC);
            // A failed clone, and a range copy refused at its first call, wrote
            // nothing, so the next method starts at the beginning of both files.
            method = Method::copyRange;
            int error = copyRangeAllowed ? copyByRange(source.get(), copy.get()) : -1;
            if (error == -1) {
                method = Method::plain;
                error = copyPlain(source.get(), copy.get());
            }
            if (error != 0) return fail(error);
        } catch (...) {
            fail(0);
            throw;
        }
    }
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(copy.get(), times);
    // Not flushed before the rename: what it guards against is the process
    // ending, which leaves written data to the system. A flush for each file
    // took about 4 ms here, forty times the write of a small one, and an
    // addition of 10,000 files many seconds more than a plain copy.
    if (const int error = copy.close()) return fail(error);
    if (const int error = placeWholeAt(temporary, target)) {
        ::unlink(temporary.constData());
        return error;
    }
    if (used) *used = method;
    return 0;
}

int FileClone::copyItem(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    struct stat status;
    if (::lstat(source.constData(), &status) != 0) return errno;
    struct stat existing;
    if (::lstat(QFile::encodeName(to).constData(), &existing) == 0) return EEXIST; // never removed below
    if (!S_ISDIR(status.st_mode)) return copyTree(source, QFile::encodeName(to));
    // A folder is filled under a hidden name and takes its own once whole,
    // as a file is: a process killed half-way leaves no folder missing
    // files under a name the library would bring in.
    const QString temporary = temporaryBeside(to);
    int error = copyFolder(source, QFile::encodeName(temporary), status.st_mode);
    if (error == 0) error = placeWhole(temporary, to);
    if (error != 0) QDir(temporary).removeRecursively();
    return error;
}

QString FileClone::temporaryBeside(const QString& to)
{
    return QFile::decodeName(temporaryFor(to));
}

int FileClone::placeWhole(const QString& temporary, const QString& to)
{
    return placeWholeAt(QFile::encodeName(temporary), QFile::encodeName(to));
}

bool FileClone::isCopyTemporary(const QString& name)
{
    constexpr qsizetype tail = 14; // "." + 8 digits + ".part"
    const qsizetype size = name.size();
    if (size < tail + 2 || !name.startsWith(u'.') || !name.endsWith(copyTail) || name[size - tail] != u'.')
        return false;
    for (qsizetype i = size - tail + 1; i < size - copyTail.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

void FileClone::setMethodsForTesting(bool clone, bool copyRange)
{
    cloneAllowed = clone;
    copyRangeAllowed = copyRange;
}

void FileClone::setCopyingForTesting(std::function<void(const QString& from)> copying)
{
    copyingForTesting = std::move(copying);
}

} // namespace corbelia
