// Linked items: the roots that are watched, the missing marks, the batching
// of the roots' events, and the requests for a linked folder's sync.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "platform/Log.h"
#include "library/FolderWatcher.h"
#include "library/PictureStore.h"
#include "library/LinkSync.h"
#include "library/LinkedPaths.h"
#include "library/SQLite.h"
#include "library/VouchedPlaces.h"
#include "platform/MainThread.h"
#include "platform/Volume.h"
#include "platform/VolumeMounts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

bool isLinkedItem(const Node& node)
{
    return (node.kind == NodeKind::folder || node.kind == NodeKind::file) && node.isLinked();
}

// The file manager's existence test, which follows symbolic 
bool existsAt(const QString& path)
{
    // A symbolic link whose target is gone therefore counts as not existing.
    return QFileInfo::exists(path);
}

} // namespace

// ---- Roots and watchers ----

void LinkSync::watchLinkedRoots()
{
    // Works the roots out afresh on each call and then stops or starts only what differs, so it
    // can be called after any change to the linked items. A root already watched or still starting
    // is left as it is.
    CORBELIA_ASSERT_MAIN();
    if (isToolServer() || !db() || m_stopped) return;
    // The list of connections doubles as the mark that the volume signals are connected, so
    // repeated calls don't connect them twice.
    if (m_volumes.isEmpty()) observeVolumes();

    // Holds pointers into the library's own nodes, so these must not change until the roots are
    // found.
    QList<const Node*> live;
    QSet<QString> folders;
    for (const Node& n : std::as_const(m_library.nodes())) {
        // A place nobody linked on this computer is neither watched nor walked.
        if (!isLinkedItem(n) || m_library.isTrashed(n.id) || !VouchedPlaces::covers(*n.path)) continue;
        live.push_back(&n);
        if (n.kind == NodeKind::folder) folders.insert(*n.path);
    }
    QHash<QString, QStringList> found;
    for (const Node* item : live) {
        const QString& path = *item->path;
        // An item inside its linked parent folder needs no root of its own, since that folder's
        // sync reaches it.
        if (item->parentID) {
            const Node* parent = m_library.nodePtr(*item->parentID);
            if (parent && parent->kind == NodeKind::folder && parent->isLinked() &&
                folders.contains(*parent->path) && isInside(path, *parent->path))
                continue;
        }
        // The same holds by path alone, whatever the parent item is: with the folder /a linked, a
        // separately linked /a/b/c.txt adds no root.
        if (nearestAncestor(path, folders)) continue;
        // A file is watched through the folder it lies in, so several linked files of one folder
        // share a root.
        const QString root = item->kind == NodeKind::folder ? path : DiskPlan::parentPath(path);
        found[root].push_back(item->id);
    }
    QStringList byLength = found.keys();
    // Shorter roots come first, so an outer root is in the result before the roots inside it are
    // tested. Equal lengths are ordered by text to keep the order steady.
    std::sort(byLength.begin(), byLength.end(), [](const QString& a, const QString& b) {
        const qsizetype la = a.toUtf8().size(), lb = b.toUtf8().size();
        return la != lb ? la < lb : a < b;
    });
    QHash<QString, QStringList> result;
    for (const QString& root : byLength) {
        // An inner root hands its items to the outer one. A linked file /a/x.txt gives the root /a
        // and a linked folder /a/b gives /a/b; the result is the single root /a with both ids.
        const auto outer = nearestAncestor(root, [&result](const QString& p) { return result.contains(p); });
        if (outer)
            result[*outer].append(found.value(root));
        else
            result.insert(root, found.value(root));
    }

    // Gathered first, because stopping a root inside the loop could change m_watchers while it is
    // being walked.
    QStringList unwanted;
    for (const auto& [root, watcher] : m_watchers)
        if (!result.contains(root)) unwanted.push_back(root);
    for (const QString& root : unwanted) stopRoot(root);

    QStringList toStart;
    // A watcher arrives later through a callback. Until then its root is known only from
    // m_starting, and without that test a second call would start it twice.
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        if (!m_watchers.count(it.key()) && !m_starting.contains(it.key())) toStart.push_back(it.key());
    // Keeps "/" too, although it gets no watcher below, so resyncPutBack still finds the items
    // under it.
    m_roots = result;

    const QString libraryReal = realPath(m_library.root());
    // The watcher may be ready after this object is gone; the guard is then null and the callback
    // does nothing.
    QPointer<LinkSync> guard(this);
    for (const QString& root : toStart) {
        // A recursive watch of the whole file system would cost a watch per
        // folder on every disk; a root of "/" is looked at only when asked.
        if (root == u"/") continue;
        // The watch runs on the path with symbolic links resolved, while the maps stay keyed by
        // the root as the items spell it. Both are handed to the event handler so that it can tell
        // one from the other.
        const QString watched = realPath(root);
        m_starting.insert(root);
        FolderWatcher::start(m_library.work().pool(), watched,
                             LinkSync::handleEvents(this, watched, libraryReal, root),
                             [guard, root](std::unique_ptr<FolderWatcher> watcher) {
                                 if (guard) guard->watcherStarted(std::move(watcher), root);
                             });
    }
}

void LinkSync::observeVolumes()
{
    VolumeMounts& mounts = VolumeMounts::shared();
    // Mounting and unmounting are handled alike: the sync that follows looks at the disk and finds
    // out for itself whether the folder is there.
    const auto changed = [this](const QString& path) { volumeChanged(QDir::cleanPath(path)); };
    m_volumes.push_back(connect(&mounts, &VolumeMounts::mounted, this, changed));
    m_volumes.push_back(connect(&mounts, &VolumeMounts::unmounted, this, changed));
}

// An item is missing when it was marked so, or when its place is not vouched for on this computer,
// even if something exists there.
bool LinkSync::isMissing(const Node& node) const
{
    return node.isLinked() && (m_library.missingLinks().contains(node.id) || !VouchedPlaces::covers(*node.path));
}

void LinkSync::setMissing(const QSet<QString>& ids, bool missing)
{
    // All ids are changed in a copy that is handed over once, so a large set doesn't cause a
    // notification per item.
    QSet<QString> next = m_library.missingLinks();
    for (const QString& id : ids) {
        if (missing)
            next.insert(id);
        else
            next.remove(id);
    }
    m_library.setMissingLinks(next); // notifies only when something changed
}

void LinkSync::setMissing(const QStringList& ids, bool missing)
{
    setMissing(QSet<QString>(ids.begin(), ids.end()), missing);
}

QStringList LinkSync::linkedIDs(const QString& path) const
{
    QStringList ids;
    for (const Node& n : std::as_const(m_library.nodes())) {
        if (!n.isLinked()) continue;
        // The added slash keeps neighbours out: for /a/b, the path /a/b/c matches and /a/bc does
        // not.
        if (*n.path == path || n.path->startsWith(path + u'/')) ids.push_back(n.id);
    }
    return ids;
}

bool LinkSync::isIgnoredPlace(const QString& url) const
{
    // Links are resolved here and for the folders compared below, so a place reached through a
    // symbolic link is judged by where it really lies.
    const QString path = realPath(url);
    const QString temporary = realPath(QDir::tempPath());
    if (path.startsWith(temporary + u'/')) return true;
    for (const char* place : {"/.Trash/", "/.Trashes/", "/TemporaryItems/"})
        if (path.contains(QLatin1String(place))) return true;
    const QString home = realPath(QDir::homePath());
    // Per-volume trash folders are named .Trash-UID on this platform.
    if (path.contains(QStringLiteral("/.Trash-"))) return true;
    // The per-user data, settings and cache folders of applications.
    for (const char* place : {"/.local/share/", "/.config/", "/.cache/"})
        if (path.startsWith(home + QLatin1String(place))) return true;
    return Volume::isReadOnly(path);
}

// ---- Events of the linked roots ----

void LinkSync::linkEventsArrived(const QString& root, const Batch& paths)
{
    scheduleLinkSync(root, paths, LinkSync::quietInterval);
}

// Gathers requests for a root into one sync. Each call merges its paths into the waiting batch and
// restarts the root's timer; a batch without a path set stands for the whole folder.
void LinkSync::scheduleLinkSync(const QString& root, const Batch& paths, double after)
{
    CORBELIA_ASSERT_MAIN();
    auto pending = m_changed.constFind(root);
    // Two levels of optional: the outer one is empty when nothing is waiting, the inner one when a
    // sync of the whole folder is. Flattening them would confuse the two.
    const std::optional<Batch> before =
        pending == m_changed.constEnd() ? std::nullopt : std::optional<Batch>(*pending);
    m_changed.insert(root, LinkSync::merged(before, paths));
    std::unique_ptr<QTimer>& timer = m_soon[root];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, root] { runLinkSync(root); });
    }
    timer->stop();
    const Date now = Date::now();
    // Remembers when the batch's first request came. Later requests don't move it, and runLinkSync
    // clears it.
    if (!m_since.contains(root)) m_since.insert(root, now);
    const double first = m_since.value(root).seconds;
    // Restarting alone could put the sync off for as long as events keep coming, so the delay is
    // cut to what is left of longestWait. If that were 5 seconds and after were 1, a request 4.5
    // seconds after the first would wait 0.5; past the limit the delay is 0.
    const double delay = std::max(0.0, std::min(after, LinkSync::longestWait - (now.seconds - first)));
    timer->start(static_cast<int>(std::lround(delay * 1000)));
}

void LinkSync::volumeChanged(const QString& path)
{
    CORBELIA_ASSERT_MAIN();
    QStringList roots;
    // Takes the roots at or below the mount point. "/" already ends in a slash, and adding another
    // would make a prefix no root starts with.
    for (const auto& [root, watcher] : m_watchers)
        if (root == path || root.startsWith(path == u"/" ? path : path + u'/')) roots.push_back(root);
    if (roots.isEmpty()) return;
    if (PictureStore* pictures = PictureStore::current()) pictures->refreshFacts();
    // A mount names no changed paths, so each root is synced whole.
    for (const QString& root : roots) scheduleLinkSync(root, std::nullopt, LinkSync::startInterval);
}

void LinkSync::runLinkSync(const QString& root)
{
    CORBELIA_ASSERT_MAIN();
    auto armed = m_soon.find(root);
    if (armed != m_soon.end()) {
        // Called from this timer's own signal: it goes once the signal returns.
        armed->second.release()->deleteLater();
        m_soon.erase(armed);
    }
    // Time and batch are taken out before any sync starts, so requests that arrive from here on
    // form a new batch with its own waiting time.
    m_since.remove(root);
    const Batch batch = m_changed.contains(root) ? m_changed.take(root) : Batch();
    QStringList files;
    QSet<QString> synced;
    // A root that has been dropped since the timer was set gives an empty list, and nothing is
    // synced.
    for (const QString& id : m_roots.value(root)) {
        const Node* n = m_library.nodePtr(id);
        if (!n) continue;
        if (n->kind != NodeKind::folder) {
            files.push_back(id);
            continue;
        }
        // Several folder items may link the same path. One sync serves them, because the scan
        // collects the other folder items of that path in its plan.
        const QString key = n->path.value_or(id);
        if (synced.contains(key)) continue;
        synced.insert(key);
        syncLinkedFolder(id, batch);
    }
    if (!files.isEmpty()) refreshLinkedFiles(files, root, batch);
}

bool LinkSync::isWithin(const QString& id, const QSet<QString>& anyOf) const
{
    QString current = id;
    // Starts with the item itself and climbs its parents. The bound ends the climb should the
    // parents ever form a loop.
    for (int tested = 0; tested < 512; ++tested) {
        if (anyOf.contains(current)) return true;
        const Node* n = m_library.nodePtr(current);
        if (!n || !n->parentID) return false;
        current = *n->parentID;
    }
    return false;
}

bool LinkSync::pathIsWithin(const QString& path, const QSet<QString>& anyOf)
{
    return anyOf.contains(path) || nearestAncestor(path, anyOf).has_value();
}

// ---- Requesting a linked folder's sync ----

void LinkSync::syncLinkedFolder(const QString& id, const Batch& paths)
{
    // Copies what the scan needs here, scans on the pool and applies the plan back on the main
    // thread. Only one sync runs per folder item: a request made meanwhile is merged into m_again.
    CORBELIA_ASSERT_MAIN();
    const Node* n = m_library.nodePtr(id);
    if (!n || n->kind != NodeKind::folder || !n->isLinked()) return;
    const QString folder = *n->path;
    if (m_running.contains(id)) {
        auto waiting = m_again.constFind(id);
        const std::optional<Batch> before =
            waiting == m_again.constEnd() ? std::nullopt : std::optional<Batch>(*waiting);
        m_again.insert(id, LinkSync::merged(before, paths));
        return;
    }
    // A folder that is gone is first sought through its bookmark. If that finds it, its path has
    // changed and the roots must be worked out again; otherwise the folder and all linked items
    // under it are marked missing.
    if (!existsAt(folder)) {
        if (followLink(id)) {
            watchLinkedRoots();
            return;
        }
        setMissing(linkedIDs(folder), true);
        return;
    }
    LinkedScan scan;
    scan.nodes = m_library.nodes(); // shared until either side changes it
    scan.folderPath = folder;
    scan.folderName = DiskPlan::name(folder);
    scan.folderID = id;
    scan.fileIDs = m_library.m_fileIDs;
    scan.fileTimes = m_library.m_fileTimes;
    scan.wentAway = m_wentAway;
    scan.paths = paths;
    scan.realPath = realPath(folder);
    scan.base = DiskPlan::parentPath(scan.realPath);
    scan.ignoresCase = m_library.itemPlaces().volumeIgnoresCase();
    if (db()) {
        try {
            const auto rows = db()->query<QString>(QStringLiteral("SELECT path FROM forgotten_links"), {},
                                                   [](SQLite::Statement& s) { return s.string(0); });
            scan.forgotten = QSet<QString>(rows.begin(), rows.end());
        } catch (const SQLite::Failure&) {
            // An unreadable table forgets nothing; the scan still runs.
        }
    }
    // Set before the work is queued, so that any later request sees the sync as running.
    m_running.insert(id);
    QPointer<LinkSync> guard(this);
    m_library.work().pool().start([guard, scan = std::move(scan)] {
        LinkedFolderPlan plan = scanLinkedFolder(scan);
        // The guard is only passed along on the pool thread and tested on the main thread, where
        // the plan is applied.
        onMain([guard, plan = std::move(plan)] {
            if (guard) guard->applyLinkedFolderPlan(plan);
        });
    });
}

void LinkSync::clearWentAway(const QStringList& ids)
{
    QStringList known;
    // Only ids that really had a mark go on to the database. The marks in memory stay cleared even
    // if the deletion below fails, which is logged.
    for (const QString& id : ids)
        if (m_wentAway.remove(id)) known.push_back(id);
    if (known.isEmpty() || !db()) return;
    try {
        db()->transaction([&] {
            auto statement = db()->prepare(QStringLiteral("DELETE FROM went_away WHERE node_id = ?"));
            for (const QString& id : known) {
                statement->bind({id});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("went away: ") + failure.description());
    }
}

// Brings restored items up to date with the disk, either through a full sync of their folders or,
// for files, through one common refresh.
void LinkSync::resyncPutBack(const QStringList& ids)
{
    CORBELIA_ASSERT_MAIN();
    const QSet<QString> restored(ids.begin(), ids.end());
    QStringList candidates;
    for (const QStringList& covered : std::as_const(m_roots))
        for (const QString& id : covered)
            if (isWithin(id, restored)) candidates.push_back(id);
    // A restored folder that lies inside another linked folder is not listed in m_roots, so the
    // restored ids are added themselves.
    for (const QString& id : ids) {
        const Node* n = m_library.nodePtr(id);
        if (n && n->kind == NodeKind::folder && n->isLinked()) candidates.push_back(id);
    }
    const QSet<QString>& starting = m_starting;
    QHash<QString, QString> folderTargets; // path -> id
    QStringList folderOrder;
    QStringList fileTargets;
    QSet<QString> seenFiles;
    // Candidates may repeat, may still lie in a trashed parent, or may belong to a root whose
    // watcher is starting; all of these are passed over. Of several folder items with one path the
    // first is kept.
    for (const QString& id : candidates) {
        const Node* n = m_library.nodePtr(id);
        if (!n || !n->isLinked() || m_library.isTrashed(id)) continue;
        if (n->kind == NodeKind::folder) {
            if (pathIsWithin(*n->path, starting) || folderTargets.contains(*n->path)) continue;
            folderTargets.insert(*n->path, id);
            folderOrder.push_back(*n->path);
        } else if (!pathIsWithin(DiskPlan::parentPath(*n->path), starting) && !seenFiles.contains(id)) {
            seenFiles.insert(id);
            fileTargets.push_back(id);
        }
    }
    const QSet<QString> targetPaths(folderOrder.begin(), folderOrder.end());
    // A full sync of an outer folder covers the inner ones: with /a and /a/b both restored, only
    // /a is synced.
    for (const QString& path : folderOrder)
        if (!nearestAncestor(path, targetPaths)) syncLinkedFolder(folderTargets.value(path), std::nullopt);
    if (!fileTargets.isEmpty()) refreshLinkedFiles(fileTargets, std::nullopt, std::nullopt);
}

} // namespace corbelia
