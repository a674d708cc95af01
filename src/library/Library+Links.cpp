// Linked items: the roots that are watched, the missing marks, the batching
// of the roots' events, and the requests for a linked folder's sync.

#include "library/Library.h"

#include "platform/Log.h"
#include "library/FolderWatcher.h"
#include "library/LibraryServices.h"
#include "library/LinkSync.h"
#include "library/LinkedPaths.h"
#include "library/SQLite.h"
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

// Works out which folders on disk need a watcher for the linked items, gathers change events per
// root behind a one-shot timer, and turns each batch into folder scans and file refreshes.
// watchLinkedRoots fills the root table; watcher events and volume changes pass through
// scheduleLinkSync to runLinkSync, which hands folders to syncLinkedFolder. A scan works on its
// own copy of the state in the thread pool, and its plan is applied back on the main thread. The
// tables in LinkSync tie these steps together and are used here without a lock, so the steps must
// stay on the main thread.
bool isLinkedItem(const Node& node)
{
    return (node.kind == NodeKind::folder || node.kind == NodeKind::file) && node.isLinked();
}

// The file manager's existence test, which follows symbolic links.
bool existsAt(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

// ---- Roots and watchers ----

void Library::watchLinkedRoots()
{
    CORBELIA_ASSERT_MAIN();
    if (isToolServer() || !m_db) return;
    LinkSync& links = *m_linkSync;
    // The list of connections doubles as the mark that volumes are observed, so repeated calls
    // connect only once.
    if (links.volumes().isEmpty()) observeVolumes();

    // These pointers lead into m_nodes, so nothing may change the model until the loop over them
    // below is done.
    QList<const Node*> live;
    QSet<QString> folders;
    for (const Node& n : std::as_const(m_nodes)) {
        if (!isLinkedItem(n) || isTrashed(n.id)) continue;
        live.push_back(&n);
        if (n.kind == NodeKind::folder) folders.insert(*n.path);
    }
    QHash<QString, QStringList> found;
    for (const Node* item : live) {
        const QString& path = *item->path;
        // Cheap test first: an item lying inside its own linked parent folder is covered by that
        // folder's watch. The ancestor search after it catches items whose card sits elsewhere,
        // such as /a/b/c.txt on another folder while /a/b is linked too.
        if (item->parentID) {
            const Node* parent = nodePtr(*item->parentID);
            if (parent && parent->kind == NodeKind::folder && parent->isLinked() &&
                folders.contains(*parent->path) && isInside(path, *parent->path))
                continue;
        }
        if (nearestAncestor(path, folders)) continue;
        // A file is watched through the folder it lies in, so two linked files in /c share the one
        // root /c.
        const QString root = item->kind == NodeKind::folder ? path : DiskPlan::parentPath(path);
        found[root].push_back(item->id);
    }
    // The pass above knew only linked folders, not the parent folders of files, so roots can still
    // nest. Shortest first puts an outer root into the result before the ones inside it: with
    // /a/x.txt and the folder /a/b linked, /a goes in first and the ids of /a/b are appended to
    // it. Equal lengths are ordered by text to keep the result stable.
    QStringList byLength = found.keys();
    std::sort(byLength.begin(), byLength.end(), [](const QString& a, const QString& b) {
        const qsizetype la = a.toUtf8().size(), lb = b.toUtf8().size();
        return la != lb ? la < lb : a < b;
    });
    QHash<QString, QStringList> result;
    for (const QString& root : byLength) {
        const auto outer = nearestAncestor(root, [&result](const QString& p) { return result.contains(p); });
        if (outer)
            result[*outer].append(found.value(root));
        else
            result.insert(root, found.value(root));
    }

    // Collected first, so that the loop does not walk the watcher table while stopRoot may change
    // it.
    QStringList unwanted;
    for (const auto& [root, watcher] : links.watchers())
        if (!result.contains(root)) unwanted.push_back(root);
    for (const QString& root : unwanted) links.stopRoot(root);

    // A root whose watcher is still on its way counts as started; without that test a second call
    // in between would start another.
    QStringList toStart;
    for (auto it = result.cbegin(); it != result.cend(); ++it)
        if (!links.watchers().count(it.key()) && !links.starting().contains(it.key())) toStart.push_back(it.key());
    // Set before the watchers start, since runLinkSync looks up here which items a root covers. A
    // root of "/" is listed too, though it gets no watcher.
    links.roots() = result;

    const QString libraryReal = realPath(m_root);
    QPointer<Library> guard(this);
    for (const QString& root : toStart) {
        // A recursive watch of the whole file system would cost a watch per
        // folder on every disk; a root of "/" is looked at only when asked.
        if (root == u"/") continue;
        // The watcher gets the resolved path, but the tables stay keyed by the root as stored,
        // which is why both go along.
        const QString watched = realPath(root);
        links.starting().insert(root);
        FolderWatcher::start(watched, LinkSync::handleEvents(this, watched, libraryReal, root),
                             [guard, root](std::unique_ptr<FolderWatcher> watcher) {
                                 if (guard) guard->linkSync().watcherStarted(std::move(watcher), root, *guard);
                             });
    }
}

void Library::observeVolumes()
{
    VolumeMounts& mounts = VolumeMounts::shared();
    // Mounting and unmounting are handled alike. The cleaned path has no trailing slash, which the
    // prefix test in volumeChanged relies on.
    const auto changed = [this](const QString& path) { volumeChanged(QDir::cleanPath(path)); };
    m_linkSync->volumes().push_back(connect(&mounts, &VolumeMounts::mounted, this, changed));
    m_linkSync->volumes().push_back(connect(&mounts, &VolumeMounts::unmounted, this, changed));
}

bool Library::isMissing(const Node& node) const
{
    return node.isLinked() && m_missingLinks.contains(node.id);
}

void Library::setMissing(const QSet<QString>& ids, bool missing)
{
    QSet<QString> next = m_missingLinks;
    for (const QString& id : ids) {
        if (missing)
            next.insert(id);
        else
            next.remove(id);
    }
    setMissingLinks(next); // notifies only when something changed
}

void Library::setMissing(const QStringList& ids, bool missing)
{
    setMissing(QSet<QString>(ids.begin(), ids.end()), missing);
}

// Finds the items linked at the path or anywhere below it, trashed ones included. The added slash
// keeps /a/bc out when /a/b is asked for.
QStringList Library::linkedIDs(const QString& path) const
{
    QStringList ids;
    for (const Node& n : std::as_const(m_nodes)) {
        if (!n.isLinked()) continue;
        if (*n.path == path || n.path->startsWith(path + u'/')) ids.push_back(n.id);
    }
    return ids;
}

bool Library::isIgnoredPlace(const QString& url) const
{
    // Both sides are resolved before comparing, so a temporary or home folder reached through a
    // symbolic link still matches.
    const QString path = realPath(url);
    const QString temporary = realPath(QDir::tempPath());
    if (path.startsWith(temporary + u'/')) return true;
    for (const char* place : {"/.Trash/", "/.Trashes/", "/TemporaryItems/"})
        if (path.contains(QLatin1String(place))) return true;
    const QString home = realPath(QDir::homePath());
    // Per-volume trash folders are named .Trash-UID on this platform.
    if (path.contains(QStringLiteral("/.Trash-"))) return true;
    // The user's Library folder of the original platform is spread over these here.
    for (const char* place : {"/.local/share/", "/.config/", "/.cache/"})
        if (path.startsWith(home + QLatin1String(place))) return true;
    return Volume::isReadOnly(path);
}

QString Library::linkedFolderURL(const QString& id) const
{
    return m_dataDir + QStringLiteral("/linked/") + id;
}

// ---- Events of the linked roots ----

void Library::linkEventsArrived(const QString& root, const LinkBatch& paths)
{
    scheduleLinkSync(root, paths, LinkSync::quietInterval);
}

// Adds the paths to what already waits for the root and starts its timer afresh, so a burst of
// events ends in one sync. The wait is capped, counted from the first event of the batch: if the
// longest wait were 10 s and after 2 s, an event 9 s after the first would wait min(2, 10 - 9) = 1
// s.
void Library::scheduleLinkSync(const QString& root, const LinkBatch& paths, double after)
{
    CORBELIA_ASSERT_MAIN();
    LinkSync& links = *m_linkSync;
    // The outer optional tells whether a batch was waiting at all. It is built by hand because a
    // waiting batch can itself be nullopt, as the one from volumeChanged is, and the two cases
    // must stay apart.
    auto pending = links.changed().constFind(root);
    const std::optional<LinkBatch> before =
        pending == links.changed().constEnd() ? std::nullopt : std::optional<LinkBatch>(*pending);
    links.changed().insert(root, LinkSync::merged(before, paths));
    std::unique_ptr<QTimer>& timer = links.soon()[root];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, this, [this, root] { runLinkSync(root); });
    }
    timer->stop();
    const Date now = Date::now();
    // Only the first event of a batch sets this; runLinkSync removes it, so the next batch counts
    // anew.
    if (!links.since().contains(root)) links.since().insert(root, now);
    const double first = links.since().value(root).seconds;
    // Past the longest wait the difference turns negative, and the timer then fires at once.
    const double delay = std::max(0.0, std::min(after, LinkSync::longestWait - (now.seconds - first)));
    timer->start(static_cast<int>(std::lround(delay * 1000)));
}

// Asks for a sync of the watched roots that lie at or below a mount point that came or went. No
// paths are known here, so the batch is nullopt.
void Library::volumeChanged(const QString& path)
{
    CORBELIA_ASSERT_MAIN();
    QStringList roots;
    for (const auto& [root, watcher] : m_linkSync->watchers())
        if (root == path || root.startsWith(path == u"/" ? path : path + u'/')) roots.push_back(root);
    if (roots.isEmpty()) return;
    if (auto& recheck = LibraryServices::shared().recheckPictureFiles) recheck();
    for (const QString& root : roots) scheduleLinkSync(root, std::nullopt, LinkSync::startInterval);
}

void Library::runLinkSync(const QString& root)
{
    CORBELIA_ASSERT_MAIN();
    LinkSync& links = *m_linkSync;
    auto armed = links.soon().find(root);
    if (armed != links.soon().end()) {
        // Called from this timer's own signal: it goes once the signal returns.
        armed->second.release()->deleteLater();
        links.soon().erase(armed);
    }
    // The batch is taken out before any sync begins, so later events open a new one instead of
    // joining this one.
    links.since().remove(root);
    const LinkBatch batch = links.changed().contains(root) ? links.changed().take(root) : LinkBatch();
    QStringList files;
    QSet<QString> synced;
    // value() hands out a copy of the list. That matters because syncLinkedFolder can call
    // watchLinkedRoots, which replaces the whole table during this loop.
    for (const QString& id : links.roots().value(root)) {
        const Node* n = nodePtr(id);
        if (!n) continue;
        if (n->kind != NodeKind::folder) {
            files.push_back(id);
            continue;
        }
        // Two cards linked to the same folder lead to one sync, through the card listed first.
        const QString key = n->path.value_or(id);
        if (synced.contains(key)) continue;
        synced.insert(key);
        syncLinkedFolder(id, batch);
    }
    if (!files.isEmpty()) refreshLinkedFiles(files, root, batch);
}

// Climbs the parent chain, counting the item itself as within. The step limit ends the climb
// should parents ever form a loop.
bool Library::isWithin(const QString& id, const QSet<QString>& anyOf) const
{
    QString current = id;
    for (int tested = 0; tested < 512; ++tested) {
        if (anyOf.contains(current)) return true;
        const Node* n = nodePtr(current);
        if (!n || !n->parentID) return false;
        current = *n->parentID;
    }
    return false;
}

bool Library::pathIsWithin(const QString& path, const QSet<QString>& anyOf)
{
    // The ancestor search does not count the path itself, hence the separate test.
    return anyOf.contains(path) || nearestAncestor(path, anyOf).has_value();
}

// ---- Requesting a linked folder's sync ----

void Library::syncLinkedFolder(const QString& id, const LinkBatch& paths)
{
    CORBELIA_ASSERT_MAIN();
    const Node* n = nodePtr(id);
    if (!n || n->kind != NodeKind::folder || !n->isLinked()) return;
    // A copy, since followLink below may change the node that n points to.
    const QString folder = *n->path;
    LinkSync& links = *m_linkSync;
    // One scan per card at a time: a request during a scan is merged into again() and starts
    // nothing itself.
    if (links.running().contains(id)) {
        auto waiting = links.again().constFind(id);
        const std::optional<LinkBatch> before =
            waiting == links.again().constEnd() ? std::nullopt : std::optional<LinkBatch>(*waiting);
        links.again().insert(id, LinkSync::merged(before, paths));
        return;
    }
    // When the link can be followed, the roots are worked out anew and no scan starts here.
    // Otherwise everything linked at or below this path is marked missing, not just this card.
    if (!existsAt(folder)) {
        if (followLink(id)) {
            watchLinkedRoots();
            return;
        }
        setMissing(linkedIDs(folder), true);
        return;
    }
    LinkedScan scan;
    scan.nodes = m_nodes; // shared until either side changes it
    scan.folderPath = folder;
    scan.folderName = DiskPlan::name(folder);
    scan.folderID = id;
    scan.fileIDs = m_fileIDs;
    scan.fileTimes = m_fileTimes;
    scan.wentAway = links.wentAway();
    scan.paths = paths;
    // If /home/u/pics is a symbolic link to /data/pictures, folderPath stays /home/u/pics while
    // realPath is /data/pictures and base is /data.
    scan.realPath = realPath(folder);
    scan.base = DiskPlan::parentPath(scan.realPath);
    scan.ignoresCase = volumeIgnoresCase();
    if (m_db) {
        try {
            const auto rows = m_db->query<QString>(QStringLiteral("SELECT path FROM forgotten_links"), {},
                                                   [](SQLite::Statement& s) { return s.string(0); });
            scan.forgotten = QSet<QString>(rows.begin(), rows.end());
        } catch (const SQLite::Failure&) {
            // An unreadable table forgets nothing; the scan still runs.
        }
    }
    // Marked before the work is queued, so that the next request already finds it. The worker uses
    // only its own scan and passes the guard along untested; it is tested back on the main thread.
    links.running().insert(id);
    QPointer<Library> guard(this);
    QThreadPool::globalInstance()->start([guard, scan = std::move(scan)] {
        LinkedFolderPlan plan = scanLinkedFolder(scan);
        onMain([guard, plan = std::move(plan)] {
            if (guard) guard->applyLinkedFolderPlan(plan);
        });
    });
}

void Library::clearWentAway(const QStringList& ids)
{
    QStringList known;
    // Only ids that were on record reach the database, and a repeated id counts once.
    for (const QString& id : ids)
        if (m_linkSync->wentAway().remove(id)) known.push_back(id);
    if (known.isEmpty() || !m_db) return;
    try {
        m_db->transaction([&] {
            auto statement = m_db->prepare(QStringLiteral("DELETE FROM went_away WHERE node_id = ?"));
            for (const QString& id : known) {
                statement->bind({id});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("went away: ") + failure.description());
    }
}

// Syncs what came back with the restored items: linked items the roots cover beneath them, and
// restored linked folders themselves, which the roots need not list. Places whose watcher is still
// starting are left out.
void Library::resyncPutBack(const QStringList& ids)
{
    CORBELIA_ASSERT_MAIN();
    const QSet<QString> restored(ids.begin(), ids.end());
    QStringList candidates;
    for (const QStringList& covered : std::as_const(m_linkSync->roots()))
        for (const QString& id : covered)
            if (isWithin(id, restored)) candidates.push_back(id);
    for (const QString& id : ids) {
        const Node* n = nodePtr(id);
        if (n && n->kind == NodeKind::folder && n->isLinked()) candidates.push_back(id);
    }
    const QSet<QString>& starting = m_linkSync->starting();
    QHash<QString, QString> folderTargets; // path -> id
    // Keeps the order in which folders were found, which the hash does not.
    QStringList folderOrder;
    QStringList fileTargets;
    QSet<QString> seenFiles;
    for (const QString& id : candidates) {
        const Node* n = nodePtr(id);
        if (!n || !n->isLinked() || isTrashed(id)) continue;
        if (n->kind == NodeKind::folder) {
            if (pathIsWithin(*n->path, starting) || folderTargets.contains(*n->path)) continue;
            folderTargets.insert(*n->path, id);
            folderOrder.push_back(*n->path);
        } else if (!pathIsWithin(DiskPlan::parentPath(*n->path), starting) && !seenFiles.contains(id)) {
            seenFiles.insert(id);
            fileTargets.push_back(id);
        }
    }
    // With /a and /a/b both found, only /a is synced, as the inner folder is part of the outer
    // one.
    const QSet<QString> targetPaths(folderOrder.begin(), folderOrder.end());
    for (const QString& path : folderOrder)
        if (!nearestAncestor(path, targetPaths)) syncLinkedFolder(folderTargets.value(path), std::nullopt);
    if (!fileTargets.isEmpty()) refreshLinkedFiles(fileTargets, std::nullopt, std::nullopt);
}

} // namespace corbelia
