/*
 * Keeps the kernel's mount table open and turns its changes into mounted and unmounted signals.
 * The constructor takes a first list as the baseline and sets a notifier on the descriptor, which
 * calls reread() on each change. reread() compares the new list with m_points and signals the
 * differences. If the table cannot be opened, the list stays empty and no signal is sent.
 */
#include "platform/VolumeMounts.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace corbelia {

namespace {

const char* const mountTable = "/proc/self/mountinfo";

// The table escapes blanks, tabs, newlines and backslashes in paths as
// three octal digits.
QString unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three more bytes must follow the backslash. "\040" is 4 * 8 = 32, a blank; a backslash
        // without three octal digits is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QByteArray readTable(int fd)
{
    QByteArray all;
    // The descriptor stays open between reads, so its offset is at the end of the previous one;
    // without the rewind, a reread would find nothing.
    if (::lseek(fd, 0, SEEK_SET) < 0) return all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        all.append(buffer, n);
    }
    return all;
}

} // namespace

VolumeMounts& VolumeMounts::shared()
{
    static VolumeMounts* instance = new VolumeMounts(); // lives for the process
    return *instance;
}

VolumeMounts::VolumeMounts()
{
    m_fd = ::open(mountTable, O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return;
    m_points = mountPoints(readTable(m_fd));
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VolumeMounts::reread);
}

VolumeMounts::~VolumeMounts()
{
    if (m_fd >= 0) ::close(m_fd);
}

QStringList VolumeMounts::mountPoints(const QByteArray& mountinfo)
{
    QStringList points;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The mount point is the fifth field: "36 35 98:0 / /mnt/usb rw" gives /mnt/usb. The empty
        // piece after the last newline is skipped here.
        if (fields.size() < 5) continue;
        points.push_back(unescaped(fields[4]));
    }
    return points;
}

void VolumeMounts::reread()
{
    if (m_fd < 0) return;
    const QStringList now = mountPoints(readTable(m_fd));
    const QSet<QString> before(m_points.begin(), m_points.end());
    const QSet<QString> after(now.begin(), now.end());
    // Stored before signalling, so a slot that calls current() sees the new table. Paths are
    // compared as sets, so a second mount on a path already listed sends nothing.
    m_points = now;
    for (const QString& point : now)
        if (!before.contains(point)) Q_EMIT mounted(point);
    for (const QString& point : before)
        if (!after.contains(point)) Q_EMIT unmounted(point);
}

} // namespace corbelia
