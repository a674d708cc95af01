// The watch of the library folder: events batched into passes, one pass at a
// time over the folders that changed, and the stored identities seeded at start.

#include "library/DiskSync.h"

#include "library/DiskPlan.h"
#include "library/FileArrivals.h"
#include "library/Library.h"
#include "library/FolderWatcher.h"
#include "library/LinkSync.h"
#include "library/SQLite.h"
#include "library/StoredPlace.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <climits>
#include <cstdlib>
#include <memory>

namespace corbelia {

namespace {

constexpr quint32 rescanMask = 0x27; // must scan subfolders, user or kernel dropped, root changed
constexpr int batchWindow = 200;     // milliseconds from a batch's first change to its flush
// A settle wait in milliseconds, started afresh by later requests until settleLimit has passed
// since the first of them.
constexpr int settleWait = 1200;
constexpr double settleLimit = 3.0; // seconds after which a settle wait is no longer postponed

// realpath resolves symbolic links but needs the path to exist. When it fails, the cleaned
// absolute path stands in, with its links unresolved. The result becomes the prefix that event
// paths are compared with letter by letter.
QString realFolder(const QString& path)
{
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), resolved)) return QFile::decodeName(resolved);
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Runs on the library's pool, the stand-in for a background task of utility priority.
void inBackground(QThreadPool& pool, std::function<void()> work)
{
    pool.start(std::move(work));
}

// Tests the folders above the path first, then the path's own last name, so both a generated
// folder and what lies in it are dropped.
bool isSkippedPath(const QString& relative, const QString& root)
{
    if (DiskPlan::isInsideGenerated(relative, root)) return true;
    return DiskPlan::isGenerated(DiskPlan::name(relative), root + u'/' + relative);
}

} // namespace

// diskPass builds its keys with DiskPlan::pathKey and the same case flag, passed in as a value.
// The two must agree, since it compares its keys with the ones made here.
QString DiskSync::diskKey(const QString& path) const
{
    return DiskPlan::pathKey(path, m_library.itemPlaces().volumeIgnoresCase());
}

void DiskSync::start()
{
    // m_watching covers the time before the watcher arrives, so a second call in between does
    // nothing. After stop() no start is possible.
    if (m_watcher || m_watching || m_stopped) return;
    m_watching = true;
    const QString root = realFolder(m_library.root());
    const QString prefix = root + u'/';
    QPointer<DiskSync> self(this);
    FolderWatcher::start(
        m_library.work().pool(), root,
        [self, prefix, root](const QList<FolderWatcher::Event>& events) {
            // The filter needs only these copied strings. self is not followed until the block
            // runs on the main thread, where the object may be gone already.
            FolderChanges changes = filterFolderEvents(events, rescanMask, prefix, root);
            if (!changes.everything && changes.paths.isEmpty()) return;
            onMain([self, changes = std::move(changes)] {
                if (self) self->queueDiskChanges(changes.paths, changes.everything);
            });
        },
        [self](std::unique_ptr<FolderWatcher> watcher) {
            // Once stop() has run, or a watcher is held already, the new one is not stored and is
            // destroyed with this parameter.
            if (self && !self->m_stopped && !self->m_watcher) self->m_watcher = std::move(watcher);
        });
    const QString database = m_library.databasePath();
    // Raised before the read begins, so a batch flushed meanwhile is queued and no pass sees the
    // tables without the stored identities. seedFileFacts releases the hold; loadFileFacts
    // therefore returns empty facts on a database failure, which lets the release still happen.
    m_running = true; // the start-up hold: requests wait in next
    inBackground(m_library.work().pool(), [self, database] {
        StoredFileFacts facts = loadFileFacts(database);
        onMain([self, facts = std::move(facts)]() mutable {
            if (self) self->seedFileFacts(std::move(facts));
        });
    });
}

void DiskSync::stop()
{
    m_stopped = true;
    m_watcher.reset();
    m_soon.stop();
    m_settleWork.stop();
}

// Opens a connection of its own, since it runs on the pool. The two tables are read in separate
// try blocks, so a failure in one keeps what the other gave.
DiskSync::StoredFileFacts DiskSync::loadFileFacts(const QString& databasePath)
{
    StoredFileFacts facts;
    std::unique_ptr<SQLite> db;
    try {
        db = std::make_unique<SQLite>(databasePath, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
    } catch (const SQLite::Failure&) {
        return facts;
    }
    try {
        const std::unique_ptr<SQLite::Statement> s =
            db->prepare(QStringLiteral("SELECT id, file_id, file_modified FROM nodes WHERE file_id IS NOT NULL"));
        while (s->step()) {
            const QString id = s->string(0);
            // SQLite integers are signed, so the cast maps a negative value to the upper half of
            // the quint64 range: -1 becomes 2^64 - 1.
            facts.fileIDs.insert(id, static_cast<quint64>(s->int_(1)));
            // A row without a time still gives its identity; the id is then missing from
            // fileTimes.
            if (const std::optional<Date> modified = s->date(2)) facts.fileTimes.insert(id, modified->seconds);
        }
    } catch (const SQLite::Failure&) {
        // A failure may come between two rows, so both tables are emptied rather than left half
        // filled.
        facts.fileIDs.clear();
        facts.fileTimes.clear();
        // The first pass finds these files by their paths alone.
    }
    try {
        const auto rows =
            db->query<WentAwayRow>(QStringLiteral("SELECT node_id, at FROM went_away"), {}, [](SQLite::Statement& s) {
                return WentAwayRow{s.string(0), s.date(1)};
            });
        facts.wentAway = QList<WentAwayRow>(rows.begin(), rows.end());
    } catch (const SQLite::Failure&) {
    }
    return facts;
}

void DiskSync::seedFileFacts(StoredFileFacts facts)
{
    CORBELIA_ASSERT_MAIN();
    // What was recorded since start wins over the stored rows: a file's
    // identity with its own time or none, and a time alone over none.
    for (auto it = m_library.m_fileIDs.cbegin(); it != m_library.m_fileIDs.cend(); ++it) {
        // With a stored identity 7 and time 100, and identity 9 recorded since, the result is 9
        // without a time. The stored time belonged to the other identity; the next loop adds the
        // live time, if there is one.
        facts.fileIDs.insert(it.key(), it.value());
        facts.fileTimes.remove(it.key());
    }
    for (auto it = m_library.m_fileTimes.cbegin(); it != m_library.m_fileTimes.cend(); ++it)
        if (!facts.fileTimes.contains(it.key())) facts.fileTimes.insert(it.key(), it.value());
    // The merged tables must be in place before the pass below starts, because syncDisk takes its
    // copies of them at once.
    m_library.m_fileIDs = std::move(facts.fileIDs);
    m_library.m_fileTimes = std::move(facts.fileTimes);
    QHash<QString, Date>& away = m_library.linkSync().wentAway();
    for (const WentAwayRow& row : facts.wentAway)
        if (!away.contains(row.id) && row.at) away.insert(row.id, *row.at);
    // Ends the start-up hold; with it still set, the full pass below would only be queued.
    // Requests collected during the hold stay in m_next and follow when that pass ends.
    m_running = false;
    syncDisk(std::nullopt, true);
    m_library.linkSync().watchLinkedRoots();
}

DiskSync::FolderChanges DiskSync::filterFolderEvents(const QList<FolderWatcher::Event>& events, quint32 mask,
                                                     const QString& prefix, const QString& root)
{
    FolderChanges changes;
    for (const FolderWatcher::Event& event : events) {
        // Tested before the path, so an event on the root itself, which lacks the prefix's final
        // slash, can still ask for a full rescan.
        if (event.flags & mask) changes.everything = true;
        if (!event.path.startsWith(prefix)) continue;
        const QString relative = event.path.mid(prefix.size());
        if (relative.isEmpty() || relative.startsWith(QStringLiteral(".corbelia"))) continue;
        if (isSkippedPath(relative, root)) continue;
        changes.paths.insert(relative);
    }
    return changes;
}

// With changes at 0, 150 and 190 ms, one flush at about 200 ms takes all three. Paths are
// collected even when a full rescan is due; the flush then drops them.
void DiskSync::queueDiskChanges(const QSet<QString>& paths, bool everything)
{
    CORBELIA_ASSERT_MAIN();
    if (everything) m_everything = true;
    m_paths.unite(paths);
    // The window runs from the first change and is not extended by later ones.
    if (!m_soon.isActive()) arm(m_soon, batchWindow, [this] { flushDiskChanges(); });
}

void DiskSync::flushDiskChanges()
{
    CORBELIA_ASSERT_MAIN();
    m_soon.stop();
    if (m_everything) {
        m_everything = false;
        m_paths.clear();
        syncDisk(std::nullopt, true);
        return;
    }
    // A path alone does not tell a file from a folder. For "A/b" both "A" and "A/b" go in: the
    // first shows b appearing or leaving, the second what changed inside b if it is a folder.
    QSet<QString> dirs;
    for (const QString& path : std::as_const(m_paths)) {
        dirs.insert(DiskPlan::parentPath(path));
        dirs.insert(path);
    }
    m_paths.clear();
    syncDisk(dirs, false);
}

// Starts a pass, or merges the request into the one waiting. The checks on the main thread narrow
// the work first, and every early return leaves m_running as it was.
void DiskSync::syncDisk(const std::optional<QSet<QString>>& dirs, bool structural)
{
    CORBELIA_ASSERT_MAIN();
    if (m_running) {
        std::optional<Request>& next = m_next;
        if (!next) {
            next = Request{dirs, structural};
        } else {
            // No dirs means every space folder, so it absorbs a set on either side. {A} then {B}
            // waits as {A, B}; a full request after that makes it full, and structural stays true
            // once asked for.
            if (!dirs || !next->dirs)
                next->dirs.reset();
            else
                next->dirs->unite(*dirs);
            next->structural = next->structural || structural;
        }
        return;
    }
    if (!m_library.db() || m_library.spaces().empty()) return;
    QStringList folders;
    QSet<QString> spaceKeys;
    for (const Space& space : m_library.spaces()) {
        // A space folder whose stored path leads outside is never scanned.
        if (!StoredPlace::inside(m_library.root(), space.folder, QStringLiteral("space ") + space.id)) continue;
        folders.push_back(space.folder);
        spaceKeys.insert(diskKey(space.folder));
    }
    std::optional<QSet<QString>> kept;
    if (dirs) {
        kept.emplace();
        // Folders are compared by key but kept in the spelling they came with. If none lies in a
        // space there is nothing to scan.
        for (const QString& dir : *dirs)
            if (isInside(diskKey(dir), spaceKeys)) kept->insert(dir);
        if (kept->isEmpty()) return;
    }
    // A space folder missing from the disk gets no key. diskPass skips the items outside these
    // keys, so the items of such a space are not compared with a listing that lacks them all.
    QSet<QString> keys;
    for (const QString& folder : std::as_const(folders))
        if (QFileInfo::exists(m_library.root() + u'/' + folder)) keys.insert(diskKey(folder));
    if (keys.isEmpty()) return;
    // Set after the last early return. Set sooner, a return would leave it on with no pass to
    // clear it, and later requests would wait in m_next.
    m_running = true;
    QPointer<DiskSync> self(this);
    // The pass reads copies of the library's tables, which share their
    // storage with the library's own. They are let go on the main thread:
    // were the last copy dropped on the pool's thread, the library would
    // next write into that storage in place, with nothing ordering the
    // write after the pass's reads.
    struct Tables {
        QHash<QString, Node> nodes;
        QHash<QString, quint64> fileIDs;
        QHash<QString, double> fileTimes;
    };
    auto tables = std::make_shared<const Tables>(Tables{m_library.nodes(), m_library.m_fileIDs, m_library.m_fileTimes});
    // Read before the pass starts, so an arrival that ends at any moment during it shows as a
    // difference afterwards.
    const quint64 arrivalsEnded = FileArrivals::arrivalsEnded();
    inBackground(m_library.work().pool(),
                 [self, keys, tables, kept, root = m_library.root(), folders, structural,
                  ignoresCase = m_library.itemPlaces().volumeIgnoresCase(), arrivalsEnded]() mutable {
                     DiskPassResult result = diskPass(keys, tables->nodes, tables->fileIDs, tables->fileTimes, kept,
                                                      root, folders, structural, ignoresCase);
                     onMain([self, result = std::move(result), tables = std::move(tables), arrivalsEnded]() mutable {
                         // Still sharing its storage, the library's table is the one the
                         // pass read: no item was made, changed or removed meanwhile. Nor
                         // was a copy it may have listed as arriving committed or taken
                         // back, when no arrival ended.
                         const bool changed = self && (!tables->nodes.isSharedWith(self->m_library.nodes()) ||
                                                       FileArrivals::arrivalsEnded() != arrivalsEnded);
                         // Let go after the sharing test, which needs the copies, and before
                         // endDiskPass: a write to a table still shared with them would first
                         // duplicate its whole storage.
                         tables.reset();
                         if (self) self->endDiskPass(result, changed);
                     });
                 });
}

// Sorts the library's items into known ones, trashed ones by file identity, and folder keys, lists
// the disk, and has DiskPlan compare the two. It touches no member, so it can run on the pool.
DiskSync::DiskPassResult DiskSync::diskPass(const QSet<QString>& keys, const QHash<QString, Node>& nodes,
                                            const QHash<QString, quint64>& fileIDs,
                                            const QHash<QString, double>& fileTimes,
                                            const std::optional<QSet<QString>>& dirs, const QString& root,
                                            const QStringList& folders, bool structural, bool ignoresCase)
{
    DiskPassResult result;
    QList<DiskPlan::Known> known;
    QHash<quint64, QString> trashed;
    QSet<QString> folderKeys = keys;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        const Node& node = *it;
        if (node.kind != NodeKind::folder && node.kind != NodeKind::file) continue;
        if (!node.path || node.path->startsWith(QStringLiteral(".corbelia/"))) continue;
        const QString key = DiskPlan::pathKey(*node.path, ignoresCase);
        if (!isInside(key, keys)) continue;
        // A deleted item is kept by its file identity alone, since its old path no longer says
        // where the file is. Without an identity it is left out; where two share one, the last
        // visited stays.
        if (node.deletedAt) {
            const auto identity = fileIDs.constFind(node.id);
            if (identity != fileIDs.cend()) trashed.insert(*identity, node.id);
            continue;
        }
        // Catches items that have no deletion date of their own but still count as trashed.
        if (Library::isTrashed(node.id, nodes)) continue;
        DiskPlan::Known item;
        item.id = node.id;
        item.path = *node.path;
        item.folder = node.kind == NodeKind::folder;
        // Identity, size and time stay unset where the library has none.
        if (const auto identity = fileIDs.constFind(node.id); identity != fileIDs.cend()) item.inode = *identity;
        item.size = node.byteSize;
        if (const auto time = fileTimes.constFind(node.id); time != fileTimes.cend()) item.modified = Date{*time};
        known.push_back(std::move(item));
        if (node.kind == NodeKind::folder) {
            // The plan gets the space folders together with the folder items, while result.folders
            // holds the folder items alone, by key.
            folderKeys.insert(key);
            result.folders.insert(key, node.id);
        }
    }
    DiskPlan::Listing listing;
    // A full pass walks the space folders found on the disk; a narrower one lists just the folders
    // asked for.
    if (!dirs) {
        QStringList existing;
        for (const QString& folder : folders)
            if (keys.contains(DiskPlan::pathKey(folder, ignoresCase))) existing.push_back(folder);
        listing = DiskPlan::walk(existing, root);
    } else {
        listing = DiskPlan::list(*dirs, root);
    }
    DiskPlan::Result plan = DiskPlan::plan(listing, known, trashed, folderKeys, structural, ignoresCase);
    result.actions = std::move(plan.actions);
    result.settle = QStringList(plan.recheck.begin(), plan.recheck.end());
    result.settle.sort();
    // The pictures' sizes are read from their files here, on the pool, so that the main thread
    // does not wait for the disk.
    result.shapes = pictureShapes(result.actions, nodes,
                                  [&root](const DiskPlan::Entry& entry) { return root + u'/' + entry.path; });
    return result;
}

// m_running stays set while the plan is applied, so a pass asked for from there is queued and does
// not start in the middle.
void DiskSync::endDiskPass(const DiskPassResult& result, bool libraryChanged)
{
    CORBELIA_ASSERT_MAIN();
    m_folders = result.folders;
    applyDiskPlan(result.actions, result.shapes, libraryChanged);
    if (!result.settle.isEmpty()) settleLater(result.settle);
    m_running = false;
    // The request is copied out and m_next emptied before syncDisk, which may queue a new one.
    // m_running has to be off by now, or the request would only go back into the queue.
    if (std::optional<Request> next = m_next) {
        m_next.reset();
        syncDisk(next->dirs, next->structural);
    }
}

void DiskSync::settleLater(const QStringList& folders)
{
    CORBELIA_ASSERT_MAIN();
    for (const QString& folder : folders) m_settle.insert(folder);
    const Date now = Date::now();
    std::optional<Date>& since = m_settleSince;
    // Past the limit the timer keeps its last deadline, and the folders added above go with it.
    // With calls at 0, 1, 2, 3 and 3.5 seconds, the call at 3 still moves the end to 4.2 and the
    // one at 3.5 does not.
    if (since && now.seconds - since->seconds > settleLimit) return;
    if (!since) since = now;
    arm(m_settleWork, settleWait, [this] { settleNow(); });
}

void DiskSync::settleNow()
{
    CORBELIA_ASSERT_MAIN();
    QSet<QString> folders;
    // Emptied before the pass, together with the start time, so folders that are still not settled
    // afterwards begin a new wait with its own limit.
    folders.swap(m_settle);
    m_settleSince.reset();
    m_settleWork.stop();
    syncDisk(folders, true);
}

} // namespace corbelia
