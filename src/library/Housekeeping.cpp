// Keeping an open library from growing without bound: the Trash expires,
// leftovers of file editing and old pictures go, the thumbnail folder is
// capped, and the database is compacted at quit. Silent apart from its log.

#include "library/Housekeeping.h"

#include "library/Library.h"

#include "library/FileEdits.h"
#include "library/ItemFiles.h"

#include "platform/Log.h"
#include "library/PictureStore.h"
#include "library/ReaderChildren.h"
#include "library/AppControl.h"
#include "library/SQLite.h"
#include "library/StoredPlaces.h"
#include "platform/AtomicFile.h"
#include "platform/Defaults.h"
#include "platform/FileClone.h"
#include "platform/MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace corbelia {

namespace {

constexpr double thirtyDays = 2592000;
constexpr double oneDay = 86400;

struct Entry {
    QString path;
    qint64 size = 0;
    std::optional<double> modified;
};

// The entries directly inside a folder, hidden ones included; none when the
// folder cannot be listed.
std::optional<std::vector<Entry>> listEntries(const QString& folder)
{
    if (folder.isEmpty()) return std::nullopt;
    QDir dir(folder);
    if (!dir.exists()) return std::nullopt;
    std::vector<Entry> out;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        Entry e{folder + u'/' + name, 0, std::nullopt};
        struct stat st;
        if (::lstat(QFile::encodeName(e.path).constData(), &st) == 0) {
            if (S_ISREG(st.st_mode)) e.size = qint64(st.st_blocks) * 512;
            e.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        }
        out.push_back(std::move(e));
    }
    return out;
}

double changedAt(const struct stat& st)
{
    return double(st.st_ctim.tv_sec) + double(st.st_ctim.tv_nsec) / 1e9;
}

// Removes the plain file at `path` when it was last changed before `since`:
// a temporary of this run, or of a tool server at work now, is younger.
bool removeFileFromBefore(const QString& path, double since)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || changedAt(st) >= since)
        return false;
    return QFile::remove(path);
}

// Whether nothing in the tree at `path`, itself included, changed at or
// after `since`: a folder a copy of this run, or of a tool server at work
// now, fills holds a younger entry. Links are not followed.
bool changedOnlyBefore(const QByteArray& path, double since)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || changedAt(st) >= since) return false;
    if (!S_ISDIR(st.st_mode)) return true;
    DIR* folder = ::opendir(path.constData());
    if (!folder) return false;
    bool old = true;
    while (const dirent* entry = old ? ::readdir(folder) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") old = changedOnlyBefore(path + '/' + name, since);
    }
    ::closedir(folder);
    return old;
}

// Removes the copy a killed process was building at `path`, a plain file or
// a folder tree, when nothing in it changed since `since`.
bool removeCopyFromBefore(const QString& path, double since)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return removeFileFromBefore(path, since);
    if (!S_ISDIR(st.st_mode) || !changedOnlyBefore(QFile::encodeName(path), since)) return false;
    return QDir(path).removeRecursively();
}

// The name in `entry` when it is "." + a name + "." + 8 lower-case hex
// digits + ".tmp": the name the atomic writer gives its temporary beside a
// file (its temporary stem), and no other.
std::optional<QString> saveTemporaryOf(const QString& entry)
{
    constexpr qsizetype tail = 13; // "." + 8 digits + ".tmp"
    const qsizetype size = entry.size();
    if (size < tail + 2 || !entry.startsWith(u'.') || !entry.endsWith(QLatin1StringView(".tmp")) ||
        entry[size - tail] != u'.')
        return std::nullopt;
    for (qsizetype i = size - tail + 1; i < size - 4; ++i) {
        const char16_t c = entry[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return std::nullopt;
    }
    return entry.mid(1, size - tail - 1);
}

} // namespace

Housekeeping::Housekeeping(Library& library) : m_library(library) {}

bool Housekeeping::isEditCopy(const Node& node)
{
    static const QLatin1StringView editsPrefix(".corbelia/edits/");
    if (!node.path || !node.path->startsWith(editsPrefix)) return false;
    const QStringView rest = QStringView(*node.path).sliced(editsPrefix.size());
    return rest.startsWith(node.id) && rest.sliced(node.id.size()).startsWith(u'/');
}

void Housekeeping::runHousekeeping(bool full, const QSet<QString>& editCopies)
{
    CORBELIA_ASSERT_MAIN();
    expireTrash();
    const QString versions = m_library.dataDir() + QStringLiteral("/versions");
    const QString thumbs = m_library.dataDir() + QStringLiteral("/thumbs");
    const QString pages = m_library.dataDir() + QStringLiteral("/pages");
    CoworkerTurns* turns = CoworkerTurns::current();
    const QString coworker = turns ? turns->folder() : QString();
    const QString edits = m_library.dataDir() + QStringLiteral("/edits");
    // On the clock file times are stamped with: a file made or renamed after
    // this moment never bears an earlier time, and one of the same tick stays.
    struct timespec coarse {};
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    const double keptSince = double(coarse.tv_sec) + double(coarse.tv_nsec) / 1e9;
    QSet<QString> keeping;
    if (full)
        for (const QString& id : editCopies)
            if (const Node* n = m_library.nodePtr(id); n && isEditCopy(*n)) keeping.insert(id);
    const QString root = m_library.root();
    const QString dataDir = m_library.dataDir();
    // At the open: what a killed process left beside the items' files and
    // in the Trash, told by the items the load found. The items are gathered
    // on the pool from a copy of the model, which shares its storage: a pass
    // over every item here kept the open waiting as long as reading the rows.
    QHash<QString, Node> loaded = full ? m_library.nodes() : QHash<QString, Node>();
    QStringList spaceFolders;
    if (full)
        for (const Space& space : m_library.spaces()) spaceFolders.push_back(space.folder);

    QPointer<Library> guard(&m_library);
    m_library.work().pool().start([=, loaded = std::move(loaded)]() mutable {
        if (full) {
            QStringList filePaths;
            QStringList folderPaths = std::move(spaceFolders);
            QSet<QString> ids;
            ids.reserve(loaded.size());
            for (const Node& n : std::as_const(loaded)) {
                ids.insert(n.id);
                if (n.kind == NodeKind::file && n.path) filePaths.push_back(*n.path);
                if (n.kind == NodeKind::folder && n.path) folderPaths.push_back(*n.path);
            }
            // Let go before the walk, so that an edit in the meantime does
            // not copy the whole model to keep this one unchanged.
            loaded = QHash<QString, Node>();
            removeSaveLeftovers(root, filePaths, keptSince);
            removeTrashLeftovers(dataDir, ids, keptSince);
            removeStagingLeftovers(dataDir, keptSince);
            removeCopyLeftovers(root, dataDir, folderPaths, keptSince);
            ReaderChildren::removeLeftovers();
        }
        const QStringList removed = cleanDataFolders(full, versions, keptSince, edits, keeping, thumbs, coworker, pages);
        if (removed.isEmpty()) return;
        onMain([guard, removed] {
            if (guard) guard->housekeeping().forgetTrimmedThumbnails(removed);
        });
    });
    QTimer::singleShot(std::chrono::milliseconds(qint64(oneDay * 1000)), &m_library, [this] { runHousekeeping(false); });
}

void Housekeeping::expireTrash()
{
    CORBELIA_ASSERT_MAIN();
    const QString key = QStringLiteral("trashAutoDeleteFrom.") + m_library.root();
    Defaults& defaults = Defaults::shared();
    const QVariant stored = defaults.value(key);
    QDateTime start = stored.typeId() == QMetaType::QDateTime ? stored.toDateTime() : QDateTime();
    if (!start.isValid()) {
        // A value that is not a date (absent, or written by something else)
        // is replaced by today: otherwise the 30 days would start anew at
        // every run and the Trash would never expire.
        start = QDateTime::currentDateTimeUtc();
        defaults.set(key, start);
    }
    const double cutoff = Date::now().seconds - thirtyDays;
    if (double(start.toMSecsSinceEpoch()) / 1000.0 >= cutoff) return;
    QStringList expired;
    for (const Node& n : std::as_const(m_library.nodes())) {
        if (!n.deletedAt || n.deletedAt->seconds >= cutoff) continue;
        const Node* parent = n.parentID ? m_library.nodePtr(*n.parentID) : nullptr;
        if (parent && parent->deletedAt) continue;
        expired.push_back(n.id);
    }
    if (expired.isEmpty()) return;
    log(QStringLiteral("housekeeping: ") + QString::number(expired.size()) +
        QStringLiteral(" items in the Trash for over 30 days deleted for good"));
    m_library.deleteForGood(expired);
}

QStringList Housekeeping::cleanDataFolders(bool full, const QString& versions, double keptSince, const QString& edits,
                                      const QSet<QString>& keeping, const QString& thumbs, const QString& coworker,
                                      const QString& pages)
{
    if (full) {
        pruneVersions(versions, keptSince);
        pruneEditFolders(edits, keeping, keptSince);
    }
    const QStringList removed = trimThumbnails(thumbs, thumbnailCap);
    removeOldFiles(coworker, 30);
    removeOldFiles(pages, 30);
    return removed;
}

std::mutex& Housekeeping::versionFolders()
{
    static std::mutex mutex;
    return mutex;
}

// Runs beside this run's saves and put-backs, so it goes by each file's status
// change time: making a file and renaming one into place (a kept file of a
// stored undo step coming back) both set it, and neither leaves it older than
// the open. Folders go only once empty.
void Housekeeping::pruneVersions(const QString& folder, double keptSince)
{
    const auto entries = listEntries(folder);
    if (!entries) return;
    for (const Entry& e : *entries) {
        const QByteArray path = QFile::encodeName(e.path);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            pruneVersions(e.path, keptSince);
            std::lock_guard<std::mutex> lock(versionFolders());
            ::rmdir(path.constData());
        } else if (double(st.st_ctim.tv_sec) + double(st.st_ctim.tv_nsec) / 1e9 < keptSince) {
            QFile::remove(e.path);
        }
    }
}

// Runs beside this run's first saves: a folder a save made or took up again
// since the open holds the copy its item now shows, though the item was not
// there to be kept.
void Housekeeping::pruneEditFolders(const QString& edits, const QSet<QString>& keeping, double keptSince)
{
    const auto entries = listEntries(edits);
    if (!entries) return;
    for (const Entry& e : *entries) {
        const QString name = QFileInfo(e.path).fileName();
        if (name.startsWith(u'.') || keeping.contains(name)) continue;
        std::lock_guard<std::mutex> lock(FileEdits::editFolders());
        if (!FileEdits::takenUpSince(name, keptSince)) removeItem(e.path);
    }
}

void Housekeeping::removeSaveLeftovers(const QString& root, const QStringList& storedPaths, double since)
{
    // By folder, as the stored paths spell it: the names the writer's
    // temporaries there are made from. An item's place is made sure of
    // (its folder's way and, for a link, where it leads) only once a
    // temporary bears its name, which few do: resolving the place of every
    // item took far longer than the rest of the pass.
    struct Folder {
        QSet<QString> names;                  // of places made sure of
        QHash<QString, QStringList> unproven; // stored paths below the root, by name
    };
    QHash<QString, Folder> folders;
    const QString base = QDir::cleanPath(root);
    for (const QString& stored : storedPaths) {
        // A path below the root is taken as it is spelled until then; one
        // that is no plain path is refused there too.
        if (!stored.startsWith(u'/')) {
            const qsizetype slash = stored.lastIndexOf(u'/');
            QString place = base == u"/" ? QString() : base;
            if (slash > 0) place += u'/' + stored.first(slash);
            if (place.isEmpty()) continue;
            folders[place].unproven[AtomicFile::temporaryStem(stored.mid(slash + 1))].push_back(stored);
            continue;
        }
        // Linked items, and absolute paths it refuses (saying why).
        const std::optional<QString> file = Library::url(stored, root, QStringLiteral("housekeeping"));
        if (!file) continue;
        const qsizetype slash = file->lastIndexOf(u'/');
        if (slash <= 0) continue;
        folders[file->left(slash)].names.insert(AtomicFile::temporaryStem(file->mid(slash + 1)));
    }
    StoredPlaces places(root);
    const auto known = [&](Folder& folder, const QString& name) {
        if (folder.names.contains(name)) return true;
        const auto items = folder.unproven.constFind(name);
        if (items == folder.unproven.constEnd()) return false;
        const bool any = std::any_of(items->cbegin(), items->cend(), [&](const QString& stored) {
            return places.readable(stored, QStringLiteral("housekeeping")).has_value();
        });
        folder.unproven.erase(items);
        if (any) folder.names.insert(name);
        return any;
    };
    int count = 0;
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        // A folder only paths not yet made sure of name is looked into only
        // where its way stays inside: a link on it may lead anywhere, and
        // nothing there would be removed.
        const Folder& folder = it.value();
        if (folder.names.isEmpty() &&
            std::none_of(folder.unproven.cbegin(), folder.unproven.cend(), [&](const QStringList& items) {
                return std::any_of(items.cbegin(), items.cend(),
                                   [&](const QString& stored) { return places.folderInside(stored); });
            }))
            continue;
        const QStringList entries = QDir(it.key()).entryList({QStringLiteral(".*.tmp")},
                                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& entry : entries) {
            const std::optional<QString> name = saveTemporaryOf(entry);
            if (!name || !known(it.value(), *name)) continue;
            if (removeFileFromBefore(it.key() + u'/' + entry, since)) ++count;
        }
    }
    if (count > 0)
        log(QStringLiteral("housekeeping: ") + QString::number(count) +
            QStringLiteral(" temporary files of interrupted saves removed"));
}

void Housekeeping::removeTrashLeftovers(const QString& dataDir, const QSet<QString>& ids, double since)
{
    const QString trash = dataDir + QStringLiteral("/Trash");
    const QStringList entries = QDir(trash).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    int count = 0;
    for (const QString& id : entries) {
        if (ids.contains(id)) continue;
        const std::optional<QString> place = removablePlace(dataDir, QStringLiteral("Trash"), id);
        struct stat st;
        if (!place || ::lstat(QFile::encodeName(*place).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            changedAt(st) >= since)
            continue;
        if (removeItem(*place)) ++count;
    }
    if (count > 0)
        log(QStringLiteral("housekeeping: ") + QString::number(count) +
            QStringLiteral(" Trash folders of items deleted for good removed"));
}

void Housekeeping::removeStagingLeftovers(const QString& dataDir, double since)
{
    const QString staging = dataDir + QStringLiteral("/staging");
    const QStringList entries = QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                        QDir::NoDotAndDotDot);
    int count = 0;
    for (const QString& name : entries) {
        const std::optional<QString> place = removablePlace(dataDir, QStringLiteral("staging"), name);
        struct stat st;
        if (!place || ::lstat(QFile::encodeName(*place).constData(), &st) != 0 || changedAt(st) >= since) continue;
        if (removeItem(*place)) ++count;
    }
    if (count > 0)
        log(QStringLiteral("housekeeping: ") + QString::number(count) +
            QStringLiteral(" copies of cut-off additions removed"));
}

void Housekeeping::removeCopyLeftovers(const QString& root, const QString& dataDir, const QStringList& folderPaths,
                                       double since)
{
    StoredPlaces places(root);
    QSet<QString> folders{QDir::cleanPath(root)};
    for (const QString& stored : folderPaths)
        if (!QDir::isAbsolutePath(stored))
            if (const std::optional<QString> folder = places.url(stored, QStringLiteral("housekeeping")))
                folders.insert(*folder);
    // What is dropped onto a linked place's canvas is copied into its drop
    // folder here.
    const QString linked = dataDir + QStringLiteral("/linked");
    for (const QString& drop : QDir(linked).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        folders.insert(linked + u'/' + drop);
    int count = 0;
    for (const QString& folder : std::as_const(folders)) {
        const QStringList entries = QDir(folder).entryList(
            {QStringLiteral(".*.part")}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& entry : entries)
            if (FileClone::isCopyTemporary(entry) && removeCopyFromBefore(folder + u'/' + entry, since)) ++count;
    }
    if (count > 0)
        log(QStringLiteral("housekeeping: ") + QString::number(count) +
            QStringLiteral(" parts of copies cut off before they were whole removed"));
}

QStringList Housekeeping::trimThumbnails(const QString& folder, qint64 cap)
{
    std::optional<std::vector<Entry>> entries = listEntries(folder);
    if (!entries) return {};
    qint64 sum = 0;
    for (const Entry& e : *entries) sum += e.size;
    if (sum <= cap) return {};
    // A missing date counts as the distant past: such a picture goes first.
    std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
        return a.modified.value_or(-1e300) < b.modified.value_or(-1e300);
    });
    const qint64 target = cap * 4 / 5;
    QStringList removed;
    for (const Entry& e : *entries) {
        if (sum <= target) break;
        removeItem(e.path);
        sum -= e.size;
        removed.push_back(e.path);
    }
    log(QStringLiteral("housekeeping: ") + QString::number(removed.size()) +
        QStringLiteral(" older pictures of files removed (made again when seen)"));
    return removed;
}

void Housekeeping::removeOldFiles(const QString& folder, int days)
{
    const double cutoff = Date::now().seconds + days * -oneDay;
    const auto entries = listEntries(folder);
    if (!entries) return;
    // An entry without a date counts as modified in the distant future.
    for (const Entry& e : *entries)
        if (e.modified && *e.modified < cutoff) removeItem(e.path);
}

void Housekeeping::forgetTrimmedThumbnails(const QStringList& urls)
{
    CORBELIA_ASSERT_MAIN();
    if (PictureStore* pictures = PictureStore::current())
        for (const QString& url : urls) pictures->forget(url);
    m_library.bumpRevision();
}

void Housekeeping::compactAtQuit()
{
    CORBELIA_ASSERT_MAIN();
    m_library.pageSaving().waitForPageWrites();
    if (!m_library.db()) return;
    compact(*m_library.db(), QStringLiteral("compactStopped.") + m_library.root(), 2.0);
}

void Housekeeping::compact(SQLite& db, const QString& stopKey, double budget)
{
    const auto number = [&](const char* pragma, qint64 fallback) {
        try {
            auto rows = db.query<qint64>(QString::fromLatin1(pragma), {},
                                         [](SQLite::Statement& s) { return s.int_(0); });
            return rows.empty() ? fallback : rows.front();
        } catch (const SQLite::Failure&) {
            return fallback;
        }
    };
    const qint64 pages = number("PRAGMA page_count", 0);
    const qint64 free = number("PRAGMA freelist_count", 0);
    const qint64 pageSize = number("PRAGMA page_size", 4096);
    if (!(pages > 0 && pages < free * 5 && free * pageSize > 4194304 && (pages - free) * pageSize <= 67108864))
        return;
    bool stoppedAtKnown = false;
    const qint64 stoppedAt = Defaults::shared().value(stopKey).toLongLong(&stoppedAtKnown);
    if (stoppedAtKnown && free < stoppedAt * 2) return;

    sqlite3* handle = db.handle();
    sqlite3_busy_timeout(handle, 0);
    std::mutex mutex;
    std::condition_variable cancelled;
    bool done = false;
    std::thread interrupter([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!cancelled.wait_for(lock, std::chrono::duration<double>(budget), [&] { return done; }))
            sqlite3_interrupt(handle);
    });
    bool ok = true;
    bool interrupted = false;
    try {
        db.exec(QStringLiteral("VACUUM"));
    } catch (const SQLite::Failure&) {
        ok = false;
        interrupted = (sqlite3_errcode(handle) & 0xFF) == SQLITE_INTERRUPT;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    cancelled.notify_all();
    interrupter.join();

    if (ok) {
        Defaults::shared().remove(stopKey);
        log(QStringLiteral("housekeeping: database compacted, ") + QString::number(free * pageSize / 1048576) +
            QStringLiteral(" MB given back"));
    } else if (interrupted) {
        Defaults::shared().set(stopKey, free);
        log(QStringLiteral("housekeeping: compacting stopped (tried again once the free room has doubled)"));
    } else {
        log(QStringLiteral("housekeeping: compacting left for the next quit"));
    }
    sqlite3_busy_timeout(handle, 3000);
}

} // namespace corbelia
