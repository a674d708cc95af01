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
#include <cerrno>
#include <cmath>
#include <cstring>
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
    bool file = false; // a regular file, as the listing says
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
        children.push_back(Child{name, path, entry->d_type == DT_REG});
    }
    ::closedir(listing);
    // The file manager's order of names.
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return namesInOrder(a.name, b.name); });
    return children;
}

} // namespace

// What the copy of one file made ahead of the walk read and left: the
// source's facts, the copy's place and facts, or the error that stopped it.
struct FileArrivals::Copied {
    std::optional<Facts> own;
    int error = 0;
    QString placed;
    std::optional<Facts> placedFacts;
};

namespace {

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

// The threads that copy the files of one folder side by side: each copy
// mostly waits on the file system, which makes several at once about as
// fast as one.
QThreadPool& copiers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives for the process, like the import queue it serves
        made->setObjectName(QStringLiteral("corbelia.import-copies"));
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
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
    std::mutex room;
    const FileClone::MayCopy mayCopy = [&](qint64 size) {
        std::lock_guard guard(room);
        return FileArrivals::hasRoom(size, into, walk.estimate);
    };
    const auto copy = [&](size_t k) {
        const Child& child = children[files[k]];
        FileArrivals::Copied copied;
        copied.own = readFacts(child.path, false);
        if (!copied.own || copied.own->isFolder || copied.own->isLink) return;
        copied.error = copyUnderFreeName(child.path, into, child.name, mayCopy, copied.placed);
        if (copied.error == 0) copied.placedFacts = readFacts(copied.placed, false);
        made[files[k]] = std::move(copied);
    };
    PoolShare::each(copiers(), static_cast<int>(files.size()) - 1, files.size(), copy);
    return made;
}

} // namespace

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
        if (walk.entered.contains(identity)) return;
        walk.entered.insert(identity);
    }

    QString placed = item;
    std::optional<Facts> placedFacts = own;
    if (walk.copy) {
        if (arrivals.full) {
            // A copy made beside one that found the disk full goes again,
            // as the walk one by one would not have made it.
            if (made && made->error == 0) ::unlink(QFile::encodeName(made->placed).constData());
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
                    error = FileClone::cloneOrCopy(item, placed,
                                                   [&](qint64 size) { return hasRoom(size, into, walk.estimate); });
                if (error != EEXIST) break;
                if (top) forgetArriving({stored});
            }
        }
        if (error != 0) {
            log(QStringLiteral("import ") + name + QStringLiteral(": ") + errorText(error));
            if (top) forgetArriving({stored});
            arrivals.missed.push_back(name);
            if (isOutOfSpace(error)) arrivals.full = true;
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
    const std::vector<Child> children = childrenToBringIn(item, walk.copy, walk.rootPaths);
    const std::vector<std::optional<Copied>> ahead =
        walk.copy ? copyFilesAhead(children, placed, walk) : std::vector<std::optional<Copied>>();
    std::optional<QString> key;
    for (size_t i = 0; i < children.size(); ++i) {
        key = orderKeyAfter(key);
        const QPointF point((i % 4) * 256.0, static_cast<double>(i / 4) * 264.0);
        const Copied* made = i < ahead.size() && ahead[i] ? &*ahead[i] : nullptr;
        bringIn(children[i].path, newNodeID(), id, placed, *key, point, false, walk, made);
    }
}

} // namespace corbelia
