#include "library/VouchedPlaces.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {

struct Known {
    std::mutex lock;
    QSet<QString> places;
    // Those vouched for by this process, kept even when the file could not
    // take them.
    QSet<QString> ours;
    QString file;
    qint64 size = -1;
    qint64 modified = -1;
    std::chrono::steady_clock::time_point checked{};
};

Known& known()
{
    static Known k;
    return k;
}

// A name may hold a line feed, so each place is written percent-encoded.
QByteArray line(const QString& path)
{
    return QUrl::toPercentEncoding(path, "/") + '\n';
}

// Reads the file again when another process (or a test's new home) changed
// it; looked at no more than once a second, since every linked card asks.
void refresh(Known& k, bool now)
{
    const auto at = std::chrono::steady_clock::now();
    const QString file = VouchedPlaces::file();
    if (!now && file == k.file && at - k.checked < std::chrono::seconds(1)) return;
    k.checked = at;
    struct stat status;
    const bool there = ::stat(QFile::encodeName(file).constData(), &status) == 0;
    const qint64 size = there ? status.st_size : -1;
    const qint64 modified = there ? qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec : -1;
    if (file == k.file && size == k.size && modified == k.modified) return;
    k.file = file;
    k.size = size;
    k.modified = modified;
    k.places.clear();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return;
    while (!in.atEnd()) {
        const QByteArray raw = in.readLine().trimmed();
        if (raw.isEmpty()) continue;
        const QString place = QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
        if (place.startsWith(u'/')) k.places.insert(place);
    }
}

bool coveredBy(const QSet<QString>& places, const QString& path)
{
    QString at = QDir::cleanPath(path);
    for (int steps = 0; steps < 512; ++steps) {
        if (places.contains(at)) return true;
        const qsizetype slash = at.lastIndexOf(u'/');
        if (slash < 0 || at == u"/") return false;
        at.truncate(slash > 0 ? slash : 1);
    }
    return false;
}

} // namespace

QString VouchedPlaces::file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corbelia/linked-places");
}

bool VouchedPlaces::covers(const QString& path)
{
    if (!path.startsWith(u'/')) return false;
    Known& k = known();
    const std::lock_guard hold(k.lock);
    refresh(k, false);
    return coveredBy(k.places, path) || coveredBy(k.ours, path);
}

void VouchedPlaces::vouch(const QStringList& paths)
{
    Known& k = known();
    const std::lock_guard hold(k.lock);
    refresh(k, true);
    QByteArray lines;
    for (const QString& path : paths) {
        if (!path.startsWith(u'/')) continue;
        const QString clean = QDir::cleanPath(path);
        if (coveredBy(k.places, clean)) continue;
        k.ours.insert(clean);
        lines += line(clean);
    }
    if (lines.isEmpty()) return;
    const QString folder = QFileInfo(k.file).path();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // Appended whole in one write, so that two processes never mix lines.
    const int fd = ::open(QFile::encodeName(k.file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0 || ::write(fd, lines.constData(), size_t(lines.size())) != lines.size())
        log(QStringLiteral("linked places: could not record ") + QString::number(paths.size()) +
            QStringLiteral(" places in ") + k.file);
    if (fd >= 0) ::close(fd);
    refresh(k, true);
}

} // namespace corbelia
