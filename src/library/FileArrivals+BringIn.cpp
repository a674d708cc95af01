// Bringing one item (a file or a folder with everything under it) into the
// library: copied into a library folder or recorded where it lies, gathered
// as records without touching the database.

#include "library/FileArrivals.h"

#include "library/Library.h"
#include "library/LinkedPaths.h"
#include "library/OrderKeys.h"
#include "library/PictureStore.h"
#include "library/SafeFileName.h"

#include "platform/Log.h"
#include "platform/MimeTypes.h"
#include "platform/NameOrder.h"
#include "platform/PoolShare.h"
#include "platform/FileClone.h"
#include "platform/FileIdentity.h"
#include "platform/Volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace corbelia {

namespace {

constexpr qint64 keptFree = 1'073'741'824; // a copy always leaves 1 GiB free

// What one status read tells of an item.
struct Facts {
    bool isFolder = false;
    bool isLink = false;
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    double modified = 0;
    FileIdentity identity;
};

std::optional<Facts> readFacts(const QString& path, bool follow)
{
    struct statx status;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), follow ? 0 : AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_BTIME, &status) != 0)
        return std::nullopt;
    Facts facts;
    facts.isFolder = S_ISDIR(status.stx_mode);
    facts.isLink = S_ISLNK(status.stx_mode);
    facts.size = static_cast<qint64>(status.stx_size);
    facts.identity = FileIdentity::of(status);
    facts.device = facts.identity.device;
    facts.inode = facts.identity.inode;
    if (status.stx_mask & STATX_MTIME)
        facts.modified = static_cast<double>(status.stx_mtime.tv_sec) + status.stx_mtime.tv_nsec / 1e9;
    return facts;
}

// Whether `item`, a link below the library's folder (under either spelling
// of its root), points outside it.
bool leadsOut(const QString& item, const QStringList& rootPaths)
{
    const QString clean = QDir::cleanPath(item);
    const bool below = std::any_of(rootPaths.begin(), rootPaths.end(),
                                   [&](const QString& root) { return isInside(clean, root); });
    if (!below) return false;
    const QString real = realPath(clean);
    return real == clean || std::none_of(rootPaths.begin(), rootPaths.end(),
                                         [&](const QString& root) { return isInside(real, root); });
}

std::mutex& arrivingLock()
{
    static std::mutex lock;
    return lock;
}

QSet<QString>& arriving()
{
    static QSet<QString> paths;
    return paths;
}

quint64& arrivalsEndedCount() // under arrivingLock()
{
    static quint64 count = 0;
    return count;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder, and the folders above it when they are missing.
int makeFolder(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (::mkdir(bytes.constData(), 0777) == 0) return 0;
    if (errno != ENOENT) return errno;
    if (!QDir().mkpath(QFileInfo(path).path())) return EACCES;
    return ::mkdir(bytes.constData(), 0777) == 0 ? 0 : errno;
}

// Leftovers of editors, downloads and the system that are nobody's work.
bool isJunkName(const QString& name)
{
    if (name.startsWith(u'.') || name.startsWith(QStringLiteral("~$")) || name.endsWith(u'~')) return true;
    if (name == QStringLiteral("Icon\r") || name.contains(QStringLiteral(".sb-"))) return true;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QString extension = name.mid(dot + 1).toLower();
    return extension == u"tmp" || extension == u"crdownload" || extension == u"download" || extension == u"part" ||
           extension == u"partial";
}

struct Child {
    QString name;
    QString path;
    bool file = false;   // a regular file, as the listing says
    bool folder = false; // a folder, as the listing says (not a link to one)
};

// The children of a folder worth bringing in, in the file manager's order.
std::vector<Child> childrenToBringIn(const QString& folder, bool copy, const QStringList& rootPaths)
{
    std::vector<Child> children;
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing) return children; // an unreadable folder counts as empty
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isJunkName(name)) continue; // ".", ".." and hidden entries among them
        const QString path = folder + u'/' + name;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            const std::optional<Facts> facts = readFacts(path, true);
            isFolder = facts && facts->isFolder;
        }
        if (isFolder && FileArrivals::isToolFolder(name, path)) continue;
        if (!copy && rootPaths.contains(QDir::cleanPath(path))) continue;
        children.push_back(Child{name, path, entry->d_type == DT_REG, entry->d_type == DT_DIR});
    }
    ::closedir(listing);
    // The file manager's order of names.
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return namesInOrder(a.name, b.name); });
    return children;
}

} // namespace

namespace {
struct Ahead;
} // namespace

// What the copy of one file, or the making of one folder, ahead of the walk
// read and left: the source's facts, the copy's place and facts, or the
// error that stopped it. A folder made ahead also keeps its listing and,
// once its children's names are known not to meet, what was done ahead for
// each child (none: the walk brings that child in itself).
struct FileArrivals::Copied {
    std::optional<Facts> own;
    int error = 0;
    QString placed;
    std::optional<Facts> placedFacts;
    bool listed = false;
    std::vector<Child> children;
    std::vector<Ahead*> inside;
};

namespace {

// The bytes a copy of `size` bytes needs free: itself and the 1 GiB always left.
qint64 roomNeeded(qint64 size)
{
    return size > std::numeric_limits<qint64>::max() - keptFree ? std::numeric_limits<qint64>::max() : size + keptFree;
}

// Sets room for a copy of `size` bytes aside from the walk's estimate, on
// the walk's thread. While other copies hold room set aside, the volume does
// not yet show what they will take, so only the estimate as it stands is
// asked; with none held, the walk one by one would be at this very file, and
// its check is made as ever, reading the volume when the estimate runs short.
bool setAside(qint64 size, const QString& into, std::optional<qint64>& estimate, bool othersHold)
{
    if (!othersHold) return FileArrivals::hasRoom(size, into, estimate);
    if (!estimate || *estimate < roomNeeded(size)) return false;
    *estimate -= size;
    return true;
}

// One child of a folder made ahead of the walk: a folder made at once, a
// file copied by whichever thread takes it first (a copier, or the walk
// once it gets there), or an item the walk brings in itself in its turn.
struct Ahead {
    enum : int { waiting, taken, settled };
    std::atomic<int> state{waiting};
    // Set on the walk's thread before the entry is handed to any other
    // thread, and never after: a folder's `made` is its own from the start,
    // a file's is written by whichever thread copies it, under the copy's lock.
    bool folder = false;
    bool own = false;    // brought in by the walk itself, never by a copier
    bool queued = false; // in the queue at `index`: a file, or one of the walk's own
    size_t index = 0;
    QString path;
    QString into;
    QString name;
    qint64 size = 0; // the file's, as the survey read it
    // The room the walk set aside for the copy before any copier could take
    // it (-1: none), or whether the walk's check said no, so that only a
    // clone, which takes none, may be made.
    qint64 room = -1;
    bool refused = false;
    qint64 used = -1;        // the size the copy counted against its room; -1 when it asked none
    bool handedBack = false; // the walk's thread only: the room not used is back in the estimate
    std::optional<FileArrivals::Copied> made; // none: the walk brings the child in itself
};

// Copies a file into `into` under the first free numbered form of its name.
int copyUnderFreeName(const QString& item, const QString& into, const QString& name, const FileClone::MayCopy& mayCopy,
                      QString& placed)
{
    for (int n = 1;; ++n) {
        placed = into + u'/' + numberedFileName(name, n);
        const int error = FileClone::cloneOrCopy(item, placed, mayCopy);
        if (error != EEXIST) return error;
    }
}

// Makes a folder in `into` under the first free numbered form of its name.
int makeUnderFreeName(const QString& into, const QString& name, QString& placed)
{
    for (int n = 1;; ++n) {
        placed = into + u'/' + numberedFileName(name, n);
        const int error = makeFolder(placed);
        if (error != EEXIST) return error;
    }
}

// The copy of one plain file ahead of the walk; none when the file turns
// out to be something else by now, which the walk then brings in itself.
// A copy made is not left behind by a throw.
std::optional<FileArrivals::Copied> copiedAhead(const QString& path, const QString& into, const QString& name,
                                                const FileClone::MayCopy& mayCopy)
{
    FileArrivals::Copied copied;
    copied.own = readFacts(path, false);
    if (!copied.own || copied.own->isFolder || copied.own->isLink) return std::nullopt;
    copied.error = copyUnderFreeName(path, into, name, mayCopy, copied.placed);
    if (copied.error != 0) return copied;
    try {
        copied.placedFacts = readFacts(copied.placed, false);
        return copied;
    } catch (...) {
        ::unlink(QFile::encodeName(copied.placed).constData());
        throw;
    }
}

// The threads that copy files side by side, a whole tree's or one
// folder's: each copy mostly waits on the file system, which makes several
// at once about as fast as one.
QThreadPool& copiers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives for the process, like the import queue it serves
        made->setObjectName(QStringLiteral("corbelia.import-copies"));
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 7));
        return made;
    }();
    return *pool;
}

// Copies the regular files that begin a new folder's children into it,
// several at a time, for the walk to take up in order; a child left out (a
// folder, a link, one gone, one after those, one the room set aside does not
// reach) is the walk's own to bring in. The room of each copy is set aside first, here on the walk's
// thread and in its order, and what a copy did not use is handed back
// before the walk goes on, so the estimate ends as the walk one by one
// would have left it.
std::vector<std::optional<FileArrivals::Copied>> copyFilesAhead(const std::vector<Child>& children, const QString& into,
                                                                FileArrivals::Walk& walk)
{
    std::vector<std::optional<FileArrivals::Copied>> made(children.size());
    std::vector<size_t> files;
    QSet<QString> names;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i].file) continue;
        files.push_back(i);
        names.insert(numberedFileName(children[i].name, 1).toLower());
    }
    // Names that meet once made safe, or on a volume that ignores case,
    // take free names in the order they are made: those go one by one.
    if (files.size() < 2 || names.size() != static_cast<qsizetype>(files.size()) || walk.arrivals.full) return made;
    struct Room {
        qint64 set = -1;
        qint64 used = -1;
    };
    std::vector<Room> rooms;
    for (size_t k = 0; k < files.size(); ++k) {
        // Only the files ahead of the folder's first child of another kind:
        // that one is the walk's own, and what it holds takes its room first.
        const size_t i = files[k];
        if (i != k) break;
        const std::optional<Facts> facts = readFacts(children[i].path, false);
        if (!facts || facts->isFolder || facts->isLink) break;
        if (!setAside(facts->size, into, walk.estimate, !rooms.empty())) break;
        rooms.push_back(Room{facts->size, -1});
    }
    const auto copy = [&](size_t k) {
        const Child& child = children[files[k]];
        Room& room = rooms[k];
        const FileClone::MayCopy mayCopy = [&room](qint64 size) {
            room.used = size;
            return size <= room.set;
        };
        try {
            made[files[k]] = copiedAhead(child.path, into, child.name, mayCopy);
        } catch (...) {
            // A copy that failed outright (out of memory) is the walk's to
            // make itself, in its turn.
            room.used = -1;
            made[files[k]].reset();
        }
    };
    if (!rooms.empty()) PoolShare::each(copiers(), static_cast<int>(rooms.size()) - 1, rooms.size(), copy);
    for (size_t k = 0; k < rooms.size(); ++k) {
        std::optional<FileArrivals::Copied>& result = made[files[k]];
        const bool grown = rooms[k].used > rooms[k].set; // since the look above: the walk copies it itself
        if (grown && result && result->error == ENOSPC) result.reset();
        *walk.estimate += rooms[k].set - (rooms[k].used >= 0 && !grown ? rooms[k].used : 0);
    }
    return made;
}

} // namespace

// The files of one top-level folder's whole tree, copied by the copiers
// while the walk goes on, rather than a folder at a time with the walk
// waiting at each one's end. The walk's thread first makes the tree's
// folders and queues their files in the walk's own order, with the items
// it must bring in itself (links, folders whose names meet) in their
// places; then it walks as ever, taking each result as it reaches it (or
// copying the file itself, when no copier has yet).
//
// Room on the disk is the walk's: its thread sets each file's room aside
// from the estimate in the queue's order before any copier may take the
// file, stops at an item of its own until it has brought that in, and
// hands back what a copy did not use (a clone takes none) as it passes
// each file. So the estimate is asked in the order and with the answers of
// the walk one by one, and a copy that finds the disk full stops the queue,
// with all that the walk one by one would not have made after it, where the
// walk takes it back (a folder made ahead with everything copied into it).
//
// Threads: survey(), settle(), passed() and discard() on the walk's thread,
// help() on the copiers; the walk's thread never waits for a file no
// copier has taken. A copier that throws hands its file back to the walk.
// Lifetime: the copiers are done before the walk's share of the job returns
// (PoolShare::run), so the entries may live on its stack.
class FileArrivals::CopyAhead {
public:
    explicit CopyAhead(Walk& walk)
        : m_walk(walk)
        , m_listed(walk.entered)
    {
    }

    // Makes the folders of the tree below `top` (already made at
    // `made.placed`) and queues its files, then lets idle copiers go.
    void survey(const QString& top, Copied& made)
    {
        struct Closing {
            CopyAhead& ahead;
            ~Closing() { ahead.close(); }
        } closing{*this};
        list(top, made);
    }

    // A copier's part: copies the files whose room is set aside until none
    // is left, or the disk is full.
    void help()
    {
        for (;;) {
            Ahead* file = nullptr;
            {
                std::unique_lock held(m_lock);
                m_changed.wait(held, [&] {
                    return m_stopped || m_next < m_granted || (m_closed && m_next == m_queue.size());
                });
                if (m_stopped || m_next >= m_granted) return;
                file = m_queue[m_next++];
            }
            if (file->room < 0 && !file->refused) continue; // the walk's own
            int expected = Ahead::waiting;
            if (!file->state.compare_exchange_strong(expected, Ahead::taken)) continue;
            try {
                copy(*file);
            } catch (...) {
                // Left to the walk, which copies it in its turn as it would
                // have one by one; nothing of this try stays on disk.
                const std::lock_guard held(m_lock);
                file->used = -1;
                file->made.reset();
                file->state = Ahead::waiting;
                m_changed.notify_all();
            }
        }
    }

    // What was done ahead for the child, once done: copied here when no
    // copier has it yet, and then only when `copyIt`. Every entry before it
    // is settled by then, with the room it did not use handed back.
    const Copied* settle(Ahead& child, bool copyIt)
    {
        if (!child.queued) return child.made ? &*child.made : nullptr; // a folder made ahead
        std::unique_lock held(m_lock);
        sweepTo(child.index, held);
        if (copyIt) grant();
        bool copyHere = false;
        for (;;) {
            int expected = Ahead::waiting;
            if (child.state.compare_exchange_strong(expected, Ahead::taken)) {
                copyHere = copyIt && child.index < m_granted && (child.room >= 0 || child.refused);
                if (!copyHere) child.state = Ahead::settled;
                break;
            }
            if (expected == Ahead::settled) break;
            m_changed.wait(held, [&] { return child.state != Ahead::taken; });
        }
        if (copyHere) {
            held.unlock();
            copy(child); // a throw here goes on up, as the walk's own copy's would
            held.lock();
        }
        handBack(child, false);
        return child.made ? &*child.made : nullptr;
    }

    // The walk has brought the child in: room may be set aside past it.
    void passed(const Ahead& child)
    {
        if (!child.queued) return;
        const std::lock_guard held(m_lock);
        m_swept = std::max(m_swept, child.index + 1);
        grant();
    }

    // Takes back a folder made ahead that the walk does not bring in, once
    // no copier writes into it any more, with the room its files held.
    void discard(const Copied& folder)
    {
        std::unique_lock held(m_lock);
        settleAll(folder, held);
        held.unlock();
        QDir(folder.placed).removeRecursively();
        held.lock();
        grant();
    }

    // No copier takes a further file: the disk is full, or the walk is over.
    void stop()
    {
        const std::lock_guard held(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    bool stopped()
    {
        const std::lock_guard held(m_lock);
        return m_stopped;
    }

    void close()
    {
        const std::lock_guard held(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }

    void enqueue(Ahead& entry)
    {
        const std::lock_guard held(m_lock);
        entry.queued = true;
        entry.index = m_queue.size();
        m_queue.push_back(&entry);
        grant();
    }

    // Sets room aside for the queued files in order, as far as the estimate
    // reaches, up to the next item the walk brings in itself. Under the lock.
    void grant()
    {
        const size_t from = m_granted;
        while (!m_stopped && m_granted < m_queue.size()) {
            Ahead& next = *m_queue[m_granted];
            if (m_granted < m_swept || next.handedBack) { // passed or taken back by the walk
                ++m_granted;
                continue;
            }
            if (next.own) break;
            const bool othersHold = m_swept < m_granted;
            if (setAside(next.size, next.into, m_walk.estimate, othersHold))
                next.room = next.size;
            else if (!othersHold)
                next.refused = true; // a clone may still come, as one by one
            else
                break;
            ++m_granted;
        }
        if (m_granted == from + 1)
            m_changed.notify_one();
        else if (m_granted != from)
            m_changed.notify_all();
    }

    // Settles every entry before `end` the walk has gone past, and hands
    // back the room they did not use. Under the lock, which it may wait on.
    void sweepTo(size_t end, std::unique_lock<std::mutex>& held)
    {
        for (; m_swept < end; ++m_swept) {
            Ahead& entry = *m_queue[m_swept];
            settleUncopied(entry, held);
            handBack(entry, false);
        }
    }

    // Leaves the entry as it is, or waits for the copier that has it.
    void settleUncopied(Ahead& entry, std::unique_lock<std::mutex>& held)
    {
        for (;;) {
            int expected = Ahead::waiting;
            if (entry.state.compare_exchange_strong(expected, Ahead::settled) || expected == Ahead::settled) return;
            m_changed.wait(held, [&] { return entry.state != Ahead::taken; });
        }
    }

    // Gives the estimate back what the entry's room held beyond what its
    // copy counted (all of it when the copy is taken back). Under the lock.
    void handBack(Ahead& entry, bool takenBack)
    {
        if (entry.handedBack) return;
        entry.handedBack = true;
        if (entry.room < 0) return;
        const bool counted = !takenBack && entry.used >= 0 && entry.used <= entry.room;
        *m_walk.estimate += entry.room - (counted ? entry.used : 0);
    }

    void settleAll(const Copied& folder, std::unique_lock<std::mutex>& held)
    {
        for (Ahead* child : folder.inside) {
            if (!child) continue;
            if (child->folder && child->made && !child->made->inside.empty()) {
                settleAll(*child->made, held);
            } else if (child->queued) {
                settleUncopied(*child, held);
                handBack(*child, true);
            }
        }
    }

    // Lists `folder`, whose copy `made` is, and, when no two of its
    // children's names can meet in the copy, queues its files and makes its
    // folders, depth first: the walk's order. Answers whether it did.
    bool list(const QString& folder, Copied& made)
    {
        made.children = childrenToBringIn(folder, true, m_walk.rootPaths);
        made.listed = true;
        QSet<QString> names;
        for (const Child& child : made.children) names.insert(numberedFileName(child.name, 1).toLower());
        if (names.size() != static_cast<qsizetype>(made.children.size())) return false;
        made.inside.assign(made.children.size(), nullptr);
        for (size_t i = 0; i < made.children.size(); ++i) {
            if (stopped()) return true;
            const Child& child = made.children[i];
            Ahead& entry = m_entries.emplace_back();
            entry.path = child.path;
            entry.into = made.placed;
            entry.name = child.name;
            made.inside[i] = &entry;
            std::optional<Facts> own = child.file || child.folder ? readFacts(child.path, false) : std::nullopt;
            const bool plain = own && !own->isFolder && !own->isLink;
            if (child.file && plain) {
                entry.size = own->size;
                enqueue(entry);
                continue;
            }
            // A folder met twice (a mount inside its own tree, or inside its
            // copy) is the walk's to skip, as is anything but a plain
            // folder or file: a link is the walk's to follow.
            const bool folderHere = child.folder && own && own->isFolder && !own->isLink;
            if (!folderHere || m_listed.contains({own->device, own->inode})) {
                entry.own = true;
                enqueue(entry);
                continue;
            }
            m_listed.insert({own->device, own->inode});
            entry.folder = true;
            entry.state = Ahead::settled;
            Copied& inner = entry.made.emplace();
            inner.own = std::move(own);
            inner.error = makeUnderFreeName(made.placed, child.name, inner.placed);
            if (inner.error != 0) {
                if (FileArrivals::isOutOfSpace(inner.error)) stop();
                continue;
            }
            inner.placedFacts = readFacts(inner.placed, false);
            // The copy is a folder met again should the listing reach it
            // (the copy's place mounted inside the source).
            if (inner.placedFacts) m_listed.insert({inner.placedFacts->device, inner.placedFacts->inode});
            if (!list(child.path, inner)) { // names that meet: the walk brings in what is inside, one by one
                entry.own = true;
                enqueue(entry);
            }
        }
        return true;
    }

    void copy(Ahead& file)
    {
        const FileClone::MayCopy mayCopy = [&](qint64 size) {
            file.used = size;
            return !file.refused && size <= file.room;
        };
        std::optional<Copied> made = copiedAhead(file.path, file.into, file.name, mayCopy);
        const std::lock_guard held(m_lock);
        file.made = std::move(made);
        const bool grown = !file.refused && file.used > file.room; // since the survey: the walk copies it itself
        if (grown && file.made && file.made->error == ENOSPC)
            file.made.reset();
        else if (file.made && FileArrivals::isOutOfSpace(file.made->error))
            m_stopped = true;
        file.state = Ahead::settled;
        m_changed.notify_all();
    }

    Walk& m_walk;
    std::deque<Ahead> m_entries; // grows at the back only, so entries stay where they are
    // Folders met so far in the walk's order, sources and copies, by identity.
    QSet<std::pair<quint64, quint64>> m_listed;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Ahead*> m_queue; // files and the walk's own items, in the walk's order
    size_t m_next = 0;    // the next a copier looks at
    size_t m_granted = 0; // those before have their room, or need none
    size_t m_swept = 0;   // those before the walk has gone past, their room handed back
    bool m_closed = false;
    bool m_stopped = false;
};

const QSet<QString>& indexerTextExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("csv"),
        QStringLiteral("tsv"),  QStringLiteral("json"), QStringLiteral("yaml"),     QStringLiteral("yml"),
        QStringLiteral("xml"),  QStringLiteral("html"), QStringLiteral("htm"),      QStringLiteral("css"),
        QStringLiteral("js"),   QStringLiteral("jsx"),  QStringLiteral("ts"),       QStringLiteral("tsx"),
        QStringLiteral("py"),   QStringLiteral("rb"),   QStringLiteral("go"),       QStringLiteral("rs"),
        QStringLiteral("java"), QStringLiteral("kt"),   QStringLiteral("swift"),    QStringLiteral("c"),
        QStringLiteral("h"),    QStringLiteral("cpp"),  QStringLiteral("hpp"),      QStringLiteral("cs"),
        QStringLiteral("php"),  QStringLiteral("sh"),   QStringLiteral("zsh"),      QStringLiteral("sql"),
        QStringLiteral("toml"), QStringLiteral("ini"),  QStringLiteral("log"),      QStringLiteral("env"),
        QStringLiteral("tex"),  QStringLiteral("srt"),  QStringLiteral("vtt"),      QStringLiteral("svg"),
    };
    return extensions;
}

QSet<QString> FileArrivals::arrivingPaths()
{
    // A set of the reader's own, not one sharing the storage of the set the
    // walk writes: let go on the reader's thread, a shared one would leave
    // the walk's next note writing in place where the reader had read, with
    // nothing ordering the write after the reads.
    std::lock_guard guard(arrivingLock());
    QSet<QString> copy = arriving();
    copy.detach();
    return copy;
}

void FileArrivals::noteArriving(const QString& path)
{
    std::lock_guard guard(arrivingLock());
    arriving().insert(path);
}

void FileArrivals::forgetArriving(const QStringList& paths)
{
    std::lock_guard guard(arrivingLock());
    for (const QString& path : paths) arriving().remove(path);
    ++arrivalsEndedCount();
}

quint64 FileArrivals::arrivalsEnded()
{
    std::lock_guard guard(arrivingLock());
    return arrivalsEndedCount();
}

std::function<qint64(const QString&)>& FileArrivals::availableCapacityForTesting()
{
    static std::function<qint64(const QString&)> reading;
    return reading;
}

qint64 FileArrivals::availableCapacity(const QString& folder)
{
    if (const auto& reading = availableCapacityForTesting()) return reading(folder);
    return Volume::availableCapacity(folder);
}

bool FileArrivals::hasRoom(qint64 size, const QString& folder, std::optional<qint64>& estimate)
{
    const qint64 need = roomNeeded(size);
    if (!estimate || *estimate < need) estimate = availableCapacity(folder);
    if (*estimate < need) return false;
    *estimate -= size;
    return true;
}

bool FileArrivals::isToolFolder(const QString& name, const QString& path)
{
    if (name == u"node_modules" || name == u"__pycache__" || name == u"Pods" || name == u"DerivedData") return true;
    return name == u"venv" && QFileInfo::exists(path + QStringLiteral("/pyvenv.cfg"));
}

bool FileArrivals::isOutOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString FileArrivals::guessMimeType(const QString& name, const std::optional<QString>& declared)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (indexerTextExtensions().contains(extension)) {
        static const QRegularExpression structured(QStringLiteral("json|xml|javascript|typescript|yaml|toml"));
        const QString type = mimeType(name);
        if (!type.startsWith(QStringLiteral("text/")) && !structured.match(type).hasMatch())
            return QStringLiteral("text/plain");
        return type;
    }
    if (declared) return *declared;
    return mimeType(name);
}

void FileArrivals::bringIn(const QString& item, const QString& id, const std::optional<QString>& parentID,
                      const QString& into, const QString& position, QPointF at, bool top, Walk& walk,
                      const Copied* made)
{
    Arrivals& arrivals = walk.arrivals;
    if (top) walk.entered.clear();
    const QString name = QFileInfo(item).fileName();
    const std::optional<Facts> own = made ? made->own : readFacts(item, false);
    // A link is followed to what it points to, except one in the library's
    // folder that leads out of it: that stays an item of its own, neither
    // walked nor read, as the folder scan keeps it.
    const bool followed = own && own->isLink && !(!walk.copy && leadsOut(item, walk.rootPaths));
    const std::optional<Facts> facts = followed ? readFacts(item, true) : own;
    if (!facts) {
        if (top || walk.copy) arrivals.missed.push_back(name);
        return;
    }
    const bool isFolder = facts->isFolder;
    // A folder met again below the same top-level item (through a link, or
    // the copy being made inside it) would be walked without end.
    if (isFolder) {
        const std::pair<quint64, quint64> identity{facts->device, facts->inode};
        if (walk.entered.contains(identity)) {
            if (made && made->error == 0) walk.ahead->discard(*made);
            return;
        }
        walk.entered.insert(identity);
    }

    QString placed = item;
    std::optional<Facts> placedFacts = own;
    bool building = false; // a top-level folder filled under a hidden name
    if (walk.copy) {
        if (arrivals.full) {
            // A copy made beside or ahead of one that found the disk full
            // goes again, as the walk one by one would not have made it.
            if (made && made->error == 0) {
                if (isFolder)
                    walk.ahead->discard(*made);
                else
                    ::unlink(QFile::encodeName(made->placed).constData());
            }
            arrivals.missed.push_back(name);
            return;
        }
        // Making the item is what finds a free name: a taken one fails
        // with EEXIST and the next is tried, so no look at the folder comes
        // first.
        QString stored;
        int error = 0;
        if (made) { // copied ahead, beside its neighbours
            placed = made->placed;
            stored = relativePath(placed, walk.root);
            error = made->error;
        } else if (isFolder && top) {
            // Filled under a hidden name, which takes the folder's own only
            // once whole (placeFolderWhole): a process killed half-way leaves
            // no folder missing files where the next launch's look at the
            // folder would bring it in.
            placed = FileClone::temporaryBeside(into + u'/' + numberedFileName(name, 1));
            stored = relativePath(placed, walk.root);
            error = makeFolder(placed);
            building = error == 0;
        } else {
            for (int n = 1;; ++n) {
                placed = into + u'/' + numberedFileName(name, n);
                stored = relativePath(placed, walk.root);
                if (top) noteArriving(stored);
                if (isFolder)
                    error = makeFolder(placed);
                else
                    error = FileClone::cloneOrCopy(
                        item, placed, [&](qint64 size) { return hasRoom(size, into, walk.estimate); });
                if (error != EEXIST) break;
                if (top) forgetArriving({stored});
            }
        }
        if (error != 0) {
            log(QStringLiteral("import ") + name + QStringLiteral(": ") + errorText(error));
            if (top && !isFolder) forgetArriving({stored}); // a folder's is noted once whole
            arrivals.missed.push_back(name);
            if (isOutOfSpace(error)) {
                arrivals.full = true;
                if (walk.ahead) walk.ahead->stop();
            }
            return;
        }
        placedFacts = made ? made->placedFacts : readFacts(placed, false);
        if (isFolder && placedFacts) walk.entered.insert({placedFacts->device, placedFacts->inode});
    }
    if (top && !building) arrivals.placed.push_back(placed);

    const size_t first = arrivals.nodes.size();
    Node node;
    node.id = id;
    node.spaceID = walk.spaceID;
    node.parentID = parentID;
    node.kind = isFolder ? NodeKind::folder : NodeKind::file;
    node.title = QFileInfo(placed).fileName();
    node.color = isFolder ? randomFolderColor() : NodeColor::gray;
    node.x = at.x();
    node.y = at.y();
    node.position = position;
    node.path = relativePath(placed, walk.root);
    node.createdAt = node.updatedAt = Date::now();
    if (!isFolder) {
        node.mime = guessMimeType(node.title, std::nullopt);
        node.byteSize = facts->size;
        if (node.mime->startsWith(QStringLiteral("image/"))) {
            if (const std::optional<QSizeF> pixels = PictureStore::pixelSizeOf(placed)) {
                node.width = static_cast<int>(std::trunc(pixels->width()));
                node.height = static_cast<int>(std::trunc(pixels->height()));
            }
        }
    }
    arrivals.nodes.push_back(node);
    if (placedFacts && placedFacts->identity.fileIdentifier() != 0)
        arrivals.seen.insert(id, Seen{placedFacts->identity.fileIdentifier(), placedFacts->modified});
    if (top) arrivals.tops.push_back(id);

    ++walk.count;
    const double now = Date::now().seconds;
    if (now - walk.lastReport > 0.1) {
        if (walk.progress) walk.progress(walk.count);
        walk.lastReport = now;
    }

    if (!isFolder) return;
    const auto walkInside = [&] {
        // A top-level folder copied has its whole tree copied ahead, unless the
        // copy lands inside it, where the listings would find what was made.
        if (top && walk.copy && !isInside(realPath(placed), realPath(item))) {
            CopyAhead ahead(walk);
            walk.ahead = &ahead;
            Copied tree;
            tree.placed = placed;
            PoolShare::run(
                copiers(), copiers().maxThreadCount(), [&] { ahead.help(); },
                [&] {
                    struct Ending {
                        CopyAhead& ahead;
                        ~Ending() { ahead.stop(); } // the copiers leave, however the walk ends
                    } ending{ahead};
                    ahead.survey(item, tree);
                    bringInChildren(item, id, placed, &tree, walk);
                });
            walk.ahead = nullptr;
            return;
        }
        bringInChildren(item, id, placed, made, walk);
    };
    if (!building) {
        walkInside();
        return;
    }
    try {
        walkInside();
    } catch (...) {
        // The records go with the throw; no copier writes into the folder
        // any more once the walk is out of its share.
        QDir(placed).removeRecursively();
        throw;
    }
    placeFolderWhole(placed, into, name, first, walk);
}

void FileArrivals::placeFolderWhole(const QString& built, const QString& into, const QString& name, size_t first,
                                    Walk& walk)
{
    Arrivals& arrivals = walk.arrivals;
    const QString builtStored = relativePath(built, walk.root);
    QString placed;
    QString stored;
    int error = 0;
    for (int n = 1;; ++n) {
        placed = into + u'/' + numberedFileName(name, n);
        stored = relativePath(placed, walk.root);
        // Noted before the name shows, so that the folder sync leaves what
        // it finds there to the commit.
        noteArriving(stored);
        error = FileClone::placeWhole(built, placed);
        if (error != EEXIST) break;
        forgetArriving({stored});
    }
    if (error != 0) {
        log(QStringLiteral("import ") + name + QStringLiteral(": ") + errorText(error));
        forgetArriving({stored});
        QDir(built).removeRecursively();
        for (size_t i = first; i < arrivals.nodes.size(); ++i) arrivals.seen.remove(arrivals.nodes[i].id);
        arrivals.nodes.resize(first);
        arrivals.tops.removeLast();
        arrivals.missed.push_back(name);
        return;
    }
    arrivals.placed.push_back(placed);
    // The records were made under the hidden name, before the folder's own
    // was known.
    Node& folder = arrivals.nodes[first];
    folder.title = QFileInfo(placed).fileName();
    folder.path = stored;
    const QString inside = builtStored + u'/';
    for (size_t i = first + 1; i < arrivals.nodes.size(); ++i) {
        auto& path = arrivals.nodes[i].path;
        if (path && path->startsWith(inside)) path = stored + u'/' + path->sliced(inside.size());
    }
}

void FileArrivals::bringInChildren(const QString& item, const QString& id, const QString& placed, const Copied* made,
                                   Walk& walk)
{
    const bool listed = made && made->listed;
    const std::vector<Child> ownListing = listed ? std::vector<Child>() : childrenToBringIn(item, walk.copy, walk.rootPaths);
    const std::vector<Child>& children = listed ? made->children : ownListing;
    const bool madeAhead = listed && !made->inside.empty();
    const std::vector<std::optional<Copied>> ahead =
        walk.copy && !madeAhead ? copyFilesAhead(children, placed, walk) : std::vector<std::optional<Copied>>();
    std::optional<QString> key;
    for (size_t i = 0; i < children.size(); ++i) {
        key = orderKeyAfter(key);
        const QPointF point((i % 4) * 256.0, static_cast<double>(i / 4) * 264.0);
        const Copied* child = nullptr;
        Ahead* entry = madeAhead ? made->inside[i] : nullptr;
        if (entry)
            child = walk.ahead->settle(*entry, !walk.arrivals.full);
        else if (!madeAhead && i < ahead.size() && ahead[i])
            child = &*ahead[i];
        bringIn(children[i].path, newNodeID(), id, placed, *key, point, false, walk, child);
        if (entry) walk.ahead->passed(*entry);
    }
}

} // namespace corbelia
