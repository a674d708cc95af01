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

// One child of a folder made ahead of the walk: a folder made at once, or a
// file copied by whichever thread takes it first, a copier or the walk
// once it gets there.
struct Ahead {
    enum : int { waiting, taken, settled };
    std::atomic<int> state{waiting};
    // Set before the entry is handed to any other thread, and never after:
    // a folder's `made` is its own from the start, a file's is written by
    // whichever thread copies it, under the copy's lock.
    bool folder = false;
    QString path;
    QString into;
    QString name;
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
std::optional<FileArrivals::Copied> copiedAhead(const QString& path, const QString& into, const QString& name,
                                                const FileClone::MayCopy& mayCopy)
{
    FileArrivals::Copied copied;
    copied.own = readFacts(path, false);
    if (!copied.own || copied.own->isFolder || copied.own->isLink) return std::nullopt;
    copied.error = copyUnderFreeName(path, into, name, mayCopy, copied.placed);
    if (copied.error == 0) copied.placedFacts = readFacts(copied.placed, false);
    return copied;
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

// Copies the regular files among a new folder's children into it, several
// at a time, for the walk to take up in order; a child left out (a folder,
// a link, one gone) is the walk's own to bring in.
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
    const FileClone::MayCopy mayCopy = [&](qint64 size) {
        std::lock_guard guard(walk.room);
        return FileArrivals::hasRoom(size, into, walk.estimate);
    };
    const auto copy = [&](size_t k) {
        const Child& child = children[files[k]];
        made[files[k]] = copiedAhead(child.path, into, child.name, mayCopy);
    };
    PoolShare::each(copiers(), static_cast<int>(files.size()) - 1, files.size(), copy);
    return made;
}

} // namespace

// The files of one top-level folder's whole tree, copied by the copiers
// while the walk goes on, rather than a folder at a time with the walk
// waiting at each one's end. The walk's thread first makes the tree's
// folders and queues their files in the walk's own order, then walks as
// ever, taking each result as it reaches it (or the file itself, when no
// copier has yet). So every copier works through the queue from its front:
// a copy that finds the disk full stops the queue, and all that the walk
// one by one would not have made lies after it, where the walk takes it
// back (a folder made ahead with everything copied into it).
//
// Threads: survey() and settle() and discard() on the walk's thread,
// help() on the copiers; the walk's thread never waits for a file no
// copier has taken. Lifetime: the copiers are done before the walk's share
// of the job returns (PoolShare::run), so the entries may live on its stack.
class FileArrivals::CopyAhead {
public:
    explicit CopyAhead(Walk& walk)
        : m_walk(walk)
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

    // A copier's part: copies queued files until none is left, or the disk is full.
    void help()
    {
        for (;;) {
            Ahead* file = nullptr;
            {
                std::unique_lock held(m_lock);
                m_changed.wait(held, [&] { return m_stopped || m_closed || m_next < m_queue.size(); });
                if (m_stopped || m_next >= m_queue.size()) return;
                file = m_queue[m_next++];
            }
            int expected = Ahead::waiting;
            if (file->state.compare_exchange_strong(expected, Ahead::taken)) copy(*file);
        }
    }

    // What was done ahead for the child, once done: taken here when no
    // copier has it yet, and then copied only when `copyIt`.
    const Copied* settle(Ahead& child, bool copyIt)
    {
        int expected = Ahead::waiting;
        if (child.state.compare_exchange_strong(expected, Ahead::taken)) {
            if (copyIt) {
                copy(child);
            } else {
                const std::lock_guard held(m_lock);
                child.state = Ahead::settled;
            }
        } else {
            std::unique_lock held(m_lock);
            m_changed.wait(held, [&] { return child.state == Ahead::settled; });
        }
        return child.made ? &*child.made : nullptr;
    }

    // Takes back a folder made ahead that the walk does not bring in, once
    // no copier writes into it any more.
    void discard(const Copied& folder)
    {
        settleAll(folder);
        QDir(folder.placed).removeRecursively();
    }

    // No copier takes a further file: the disk is full.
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

    // Lists `folder`, whose copy `made` is, and, when no two of its
    // children's names can meet in the copy, queues its files and makes its
    // folders, depth first: the walk's order. What is left out is the
    // walk's to bring in.
    void list(const QString& folder, Copied& made)
    {
        made.children = childrenToBringIn(folder, true, m_walk.rootPaths);
        made.listed = true;
        QSet<QString> names;
        for (const Child& child : made.children) names.insert(numberedFileName(child.name, 1).toLower());
        if (names.size() != static_cast<qsizetype>(made.children.size())) return;
        made.inside.assign(made.children.size(), nullptr);
        for (size_t i = 0; i < made.children.size(); ++i) {
            if (stopped()) return;
            const Child& child = made.children[i];
            if (child.file) {
                Ahead& file = m_entries.emplace_back();
                file.path = child.path;
                file.into = made.placed;
                file.name = child.name;
                made.inside[i] = &file;
                const std::lock_guard held(m_lock);
                m_queue.push_back(&file);
                m_changed.notify_one();
                continue;
            }
            if (!child.folder) continue;
            std::optional<Facts> own = readFacts(child.path, false);
            // A folder met twice (a mount inside its own tree) is the walk's to skip.
            if (!own || !own->isFolder || own->isLink || m_listed.contains({own->device, own->inode})) continue;
            m_listed.insert({own->device, own->inode});
            Ahead& sub = m_entries.emplace_back();
            sub.folder = true;
            sub.state = Ahead::settled;
            Copied& inner = sub.made.emplace();
            inner.own = std::move(own);
            inner.error = makeUnderFreeName(made.placed, child.name, inner.placed);
            made.inside[i] = &sub;
            if (inner.error != 0) {
                if (FileArrivals::isOutOfSpace(inner.error)) stop();
                continue;
            }
            inner.placedFacts = readFacts(inner.placed, false);
            list(child.path, inner);
        }
    }

    void copy(Ahead& file)
    {
        const FileClone::MayCopy mayCopy = [&](qint64 size) {
            const std::lock_guard guard(m_walk.room);
            return FileArrivals::hasRoom(size, file.into, m_walk.estimate);
        };
        std::optional<Copied> made = copiedAhead(file.path, file.into, file.name, mayCopy);
        const std::lock_guard held(m_lock);
        file.made = std::move(made);
        if (file.made && FileArrivals::isOutOfSpace(file.made->error)) m_stopped = true;
        file.state = Ahead::settled;
        m_changed.notify_all();
    }

    void settleAll(const Copied& folder)
    {
        for (Ahead* child : folder.inside) {
            if (!child) continue;
            if (child->folder && child->made && child->made->listed)
                settleAll(*child->made);
            else
                settle(*child, false);
        }
    }

    Walk& m_walk;
    std::deque<Ahead> m_entries; // grows at the back only, so entries stay where they are
    QSet<std::pair<quint64, quint64>> m_listed;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Ahead*> m_queue;
    size_t m_next = 0;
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
    std::lock_guard guard(arrivingLock());
    return arriving();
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
    const qint64 need =
        size > std::numeric_limits<qint64>::max() - keptFree ? std::numeric_limits<qint64>::max() : size + keptFree;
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
        } else {
            for (int n = 1;; ++n) {
                placed = into + u'/' + numberedFileName(name, n);
                stored = relativePath(placed, walk.root);
                if (top) noteArriving(stored);
                if (isFolder)
                    error = makeFolder(placed);
                else
                    error = FileClone::cloneOrCopy(item, placed, [&](qint64 size) {
                        const std::lock_guard guard(walk.room);
                        return hasRoom(size, into, walk.estimate);
                    });
                if (error != EEXIST) break;
                if (top) forgetArriving({stored});
            }
        }
        if (error != 0) {
            log(QStringLiteral("import ") + name + QStringLiteral(": ") + errorText(error));
            if (top) forgetArriving({stored});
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
    if (top) arrivals.placed.push_back(placed);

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
                try {
                    ahead.survey(item, tree);
                    bringInChildren(item, id, placed, &tree, walk);
                } catch (...) {
                    ahead.stop();
                    throw;
                }
            });
        walk.ahead = nullptr;
        return;
    }
    bringInChildren(item, id, placed, made, walk);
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
        if (madeAhead) {
            if (Ahead* entry = made->inside[i]) child = walk.ahead->settle(*entry, !walk.arrivals.full);
        } else if (i < ahead.size() && ahead[i]) {
            child = &*ahead[i];
        }
        bringIn(children[i].path, newNodeID(), id, placed, *key, point, false, walk, child);
    }
}

} // namespace corbelia
