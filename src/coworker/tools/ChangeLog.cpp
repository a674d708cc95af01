#include "coworker/tools/ChangeLog.h"

#include "platform/JSONWriter.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia::ChangeLog {

bool appendToUndoLog(const QJsonObject& record, const QString& path)
{
    std::optional<QByteArray> line = JSONWriter::data(record);
    if (!line || path.isEmpty()) return false;
    line->append('\n');
    // The log tells what the turn read and wrote: only its owner may see it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) return false;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        return false;
    }
    if ((facts.st_mode & 0777) != 0600) ::fchmod(fd, 0600);
    // One write keeps the line whole beside the other process's appends.
    ssize_t written;
    do {
        written = ::write(fd, line->constData(), size_t(line->size()));
    } while (written < 0 && errno == EINTR);
    const bool ok = written == line->size();
    return ::close(fd) == 0 && ok;
}

} // namespace corbelia::ChangeLog
