/*
 * Writes a small mark file when a read begins and unlinks it when the returned Trial is destroyed,
 * so marks left by processes that are gone point at the files they were reading. takeLeftovers()
 * turns those into entries of a suspects list, suspect() adds one directly, and begin() refuses a
 * path on that list. Marks and list share one line format, written by line() and read by parse().
 * The list is cached in a single Suspects per process, whose lock is held around every refresh()
 * and save().
 */
#include "library/ReaderTrials.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {

// Two looks at a file count as the same file unchanged only when both values agree, so rewriting
// it with equal content but a new time counts as a change.
struct Facts {
    qint64 size = -1;
    qint64 modified = -1;
    bool operator==(const Facts&) const = default;
};

// Seconds and nanoseconds become one number: 5 s and 20 ns give 5'000'000'020. The cast before the
// multiplication keeps the product in 64 bits.
Facts factsOf(const struct stat& status)
{
    return Facts{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// Any failure of stat gives none, not only a missing file. Links are followed, so the facts are
// those of the target.
std::optional<Facts> factsOf(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return factsOf(status);
}

// The start time of a process in clock ticks since boot, which tells a
// process from a later one that was given the same id.
std::optional<qint64> startTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.read(4096);
    // The command name in brackets may hold spaces and brackets itself.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // Skipping the bracket and the space after it leaves the state, field 3, at index 0, which
    // puts field 22 at index 19.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // Field 22 of the line, the 20th after the name and state.
    if (fields.size() < 20) return std::nullopt;
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

QByteArray ownName()
{
    // Lives for the process: the quit's last resort asks for it from its own
    // thread while the exit may be destroying statics.
    static const QByteArray* name = new QByteArray(QByteArray::number(qint64(::getpid())) + '-' +
                                                   QByteArray::number(startTime(::getpid()).value_or(0)));
    return *name;
}

// Encoding the path turns tabs and newlines in it into %09 and %0A, so the separators stay
// unambiguous. "/a b" with size 10 and time 5 becomes "/a%20b", tab, "10", tab, "5".
QByteArray line(const QString& path, const Facts& facts)
{
    return QUrl::toPercentEncoding(path, "/") + '\t' + QByteArray::number(facts.size) + '\t' +
           QByteArray::number(facts.modified) + '\n';
}

// Gives none unless there are exactly three fields, both numbers parse and the decoded path is
// absolute, so a damaged line is skipped rather than half used.
std::optional<std::pair<QString, Facts>> parse(const QByteArray& raw)
{
    const QList<QByteArray> fields = raw.trimmed().split('\t');
    if (fields.size() != 3) return std::nullopt;
    bool sized = false, dated = false;
    const Facts facts{fields.at(1).toLongLong(&sized), fields.at(2).toLongLong(&dated)};
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(fields.at(0)));
    if (!sized || !dated || !path.startsWith(u'/')) return std::nullopt;
    return std::make_pair(path, facts);
}

// The lock guards all the other members and is not recursive: isSuspect() takes it itself and must
// not be called with it held. `file` and `seen` tell which list was loaded and its facts then;
// `logged` holds the paths already reported in this run.
struct Suspects {
    std::mutex lock;
    QHash<QString, Facts> files;
    QString file;
    std::optional<Facts> seen;
    std::chrono::steady_clock::time_point checked{};
    QSet<QString> logged;
};

Suspects& suspects()
{
    static Suspects s;
    return s;
}

QString suspectsFile()
{
    return ReaderTrials::folder() + QStringLiteral("/suspects");
}

// Read again when another process wrote the list (or a test moved home);
// looked at no more than once a second, since every read asks.
void refresh(Suspects& s, bool now)
{
    const auto at = std::chrono::steady_clock::now();
    const QString file = suspectsFile();
    // A second call 0.4 s after a check answers from memory, unless the list's path moved or `now`
    // asks for a fresh look.
    if (!now && file == s.file && at - s.checked < std::chrono::seconds(1)) return;
    s.checked = at;
    // Taken before the list is read: should another process replace it in between, the older facts
    // differ at the next check and it is read again.
    const std::optional<Facts> seen = factsOf(file);
    if (file == s.file && seen == s.seen) return;
    s.file = file;
    s.seen = seen;
    // Cleared before opening, so a list that has been deleted leaves no suspects behind.
    s.files.clear();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return;
    while (!in.atEnd())
        if (const auto entry = parse(in.readLine())) s.files.insert(entry->first, entry->second);
}

bool makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return true;
}

// O_EXCL makes this fail when the name exists, so callers must bring a fresh one. A short write
// counts as a failure and its file is removed.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written) ::unlink(name.constData());
    return written;
}

// Writes the list whole through a temporary; the caller holds its lock.
void save(Suspects& s)
{
    QByteArray lines;
    for (auto it = s.files.constBegin(); it != s.files.constEnd(); ++it) lines += line(it.key(), it.value());
    const QString file = suspectsFile();
    // The process name in the partial keeps two processes that save at once from writing into the
    // same file.
    const QString partial = file + QStringLiteral(".") + QString::fromLatin1(ownName()) + QStringLiteral(".partial");
    // A partial left by an earlier failure would make writeWhole() refuse the name.
    QFile::remove(partial);
    // The rename replaces the list in one step, so a reader finds the old list or the new one, not
    // a part. When a step fails the entries still hold in memory.
    if (makeFolder(ReaderTrials::folder()) && writeWhole(partial, lines) &&
        ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(file).constData()) == 0) {
        // Remembering the facts of our own write spares the next refresh() from reading it back.
        s.seen = factsOf(file);
        s.file = file;
    } else {
        QFile::remove(partial);
        log(QStringLiteral("reading: could not keep the list of files that ended a reader in ") + file);
    }
}

} // namespace

QString ReaderTrials::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/app.corbelia/reading");
}

bool ReaderTrials::isSuspect(const QString& path)
{
    Suspects& s = suspects();
    const std::lock_guard hold(s.lock);
    refresh(s, false);
    // Looked up by the exact text of the path, so another spelling of the same file is not found.
    // An entry whose file changed stays listed until takeLeftovers() drops it.
    const auto found = s.files.constFind(path);
    if (found == s.files.constEnd()) return false;
    // Changed since it ended a reader: it may read now.
    if (factsOf(path) != std::optional<Facts>(*found)) return false;
    if (!s.logged.contains(path)) {
        s.logged.insert(path);
        log(QStringLiteral("reading: leaving %1 alone: it was being read when Corbelia last ended").arg(path));
    }
    return true;
}

std::optional<ReaderTrials::Trial> ReaderTrials::begin(const QString& path)
{
    if (isSuspect(path)) return std::nullopt;
    return mark(path);
}

std::optional<ReaderTrials::Trial> ReaderTrials::begin(const QString& path, const struct stat& status)
{
    if (isSuspect(path)) return std::nullopt;
    return markWith(path, &status);
}

ReaderTrials::Trial ReaderTrials::mark(const QString& path)
{
    return markWith(path, nullptr);
}

ReaderTrials::Trial ReaderTrials::markWith(const QString& path, const struct stat* status)
{
    const std::optional<Facts> facts = status ? std::optional(factsOf(*status)) : factsOf(path);
    // Shared by all threads, so that each mark of this process gets its own name, such as
    // "4711-98234-3.mark".
    static std::atomic<quint64> counter{0};
    const QString folder = ReaderTrials::folder();
    const QByteArray file = QFile::encodeName(folder) + '/' + ownName() + '-' + QByteArray::number(++counter) + ".mark";
    // Without facts there is nothing to compare later; the empty Trial lets the read go ahead and
    // removes nothing.
    if (!facts) return Trial(QByteArray());
    if (!writeWhole(QFile::decodeName(file), line(path, *facts))) {
        // The folder is made once, on the first mark that finds it missing.
        if (!makeFolder(folder) || !writeWhole(QFile::decodeName(file), line(path, *facts))) return Trial(QByteArray());
    }
    return Trial(file);
}

// Emptying the source leaves one owner, so the mark is not unlinked while the moved Trial still
// needs it.
ReaderTrials::Trial::Trial(Trial&& other) noexcept : m_mark(std::exchange(other.m_mark, QByteArray())) {}

ReaderTrials::Trial::~Trial()
{
    if (!m_mark.isEmpty()) ::unlink(m_mark.constData());
}

void ReaderTrials::forgetOwn()
{
    const QString folder = ReaderTrials::folder();
    // Matches the marks of this process alone. A Trial destroyed afterwards just unlinks a name
    // that is gone.
    const QString own = QString::fromLatin1(ownName()) + QStringLiteral("-*.mark");
    for (const QString& mark : QDir(folder).entryList({own}, QDir::Files | QDir::Hidden))
        QFile::remove(folder + u'/' + mark);
}

QByteArray ReaderTrials::processName()
{
    return ownName();
}

bool ReaderTrials::isRunning(QStringView pid, QStringView start)
{
    bool ok = false;
    const qint64 id = pid.toLongLong(&ok);
    if (!ok || id <= 0) return false;
    if (id == ::getpid()) return true;
    // For a mark naming 4711 with start 98234, a process 4711 that started at 120500 is a later
    // one, so the answer is false.
    const std::optional<qint64> running = startTime(id);
    return running && QString::number(*running) == start;
}

QStringList ReaderTrials::takeLeftovers()
{
    const QString folder = ReaderTrials::folder();
    const QStringList marks = QDir(folder).entryList({QStringLiteral("*.mark")}, QDir::Files | QDir::Hidden);
    Suspects& s = suspects();
    const std::lock_guard hold(s.lock);
    // Forced, because save() writes the list whole and would otherwise drop entries another
    // process added within the last second.
    refresh(s, true);
    QStringList taken;
    bool changed = false;
    for (const QString& mark : marks) {
        // "4711-98234-3.mark" without its last five characters splits into id, start time and
        // counter. Names of another shape are left where they are.
        const QStringList parts = mark.chopped(5).split(u'-');
        if (parts.size() != 3) continue;
        if (isRunning(parts.at(0), parts.at(1))) continue;
        QFile in(folder + u'/' + mark);
        const auto entry = in.open(QIODevice::ReadOnly) ? parse(in.read(65536)) : std::nullopt;
        in.close();
        // Removed even when it did not parse, or every launch would meet the same broken mark.
        QFile::remove(folder + u'/' + mark);
        if (!entry) continue;
        s.files.insert(entry->first, entry->second);
        taken.push_back(entry->first);
        changed = true;
        log(QStringLiteral("reading: %1 was being read when Corbelia last ended; it is left alone until it changes")
                .arg(entry->first));
    }
    // Those that changed or went since are forgotten.
    for (auto it = s.files.begin(); it != s.files.end();) {
        // Entries just taken are checked too, so a returned path may already have been dropped as
        // changed. A missing file has no facts and never matches.
        if (factsOf(it.key()) == std::optional<Facts>(it.value())) {
            ++it;
        } else {
            it = s.files.erase(it);
            changed = true;
        }
    }
    if (changed) save(s);
    return taken;
}

void ReaderTrials::suspect(const QString& path)
{
    const std::optional<Facts> facts = factsOf(path);
    if (!facts) return;
    Suspects& s = suspects();
    const std::lock_guard hold(s.lock);
    // Forced for the same reason as in takeLeftovers(): the whole list is about to be written
    // again.
    refresh(s, true);
    s.files.insert(path, *facts);
    // Said here once, in words that fit a reader that ended in this run.
    s.logged.insert(path);
    log(QStringLiteral("reading: %1 ended the reader that worked on it; it is left alone until it changes").arg(path));
    save(s);
}

} // namespace corbelia
