// A linked folder's sync, its background half: the library's items under the
// folder are compared with the folder on disk, off the main thread and on
// copies only.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "library/LinkSync.h"
#include "library/LinkedPaths.h"

#include <cmath>

namespace corbelia {

namespace {

// True only if the item's deletion is the very one recorded. With 100.0 recorded and a deletion
// time of 250.0, the item was trashed again on another occasion and doesn't count. Times are
// fractions of seconds, hence the small tolerance instead of an exact match.
bool isWentAway(const Node& node, const QHash<QString, Date>& wentAway)
{
    if (!node.deletedAt) return false;
    const auto at = wentAway.constFind(node.id);
    return at != wentAway.constEnd() && std::fabs(at->seconds - node.deletedAt->seconds) < 0.001;
}

} // namespace

LinkSync::LinkedFolderPlan LinkSync::scanLinkedFolder(const LinkedScan& scan)
{
    // Paths are compared through this key throughout, so that on a volume that ignores case two
    // spellings meet in one entry.
    const auto key = [&scan](const QString& path) { return DiskPlan::pathKey(path, scan.ignoresCase); };
    const QString& folder = scan.folderPath;
    const QString& name = scan.folderName;
    LinkedFolderPlan plan;
    plan.folderPath = folder;
    plan.folderID = scan.folderID;
    plan.forgotten = scan.forgotten;
    plan.ignoresCase = scan.ignoresCase;

    QList<DiskPlan::Known> known;
    QSet<QString> folderKeys{key(name)};
    plan.liveFolders[key(name)].push_back(scan.folderID);
    QHash<QString, QList<std::pair<QString, bool>>> wentAwayByKey;
    for (const Node& n : scan.nodes) {
        if ((n.kind != NodeKind::folder && n.kind != NodeKind::file) || !n.path) continue;
        const bool isFolder = n.kind == NodeKind::folder;
        const bool trashed = Library::isTrashed(n.id, scan.nodes);
        // Other folder items may link this same path. They are filed under the root's key, live or
        // trashed; the scanned item itself was entered above.
        if (*n.path == folder) {
            if (n.id == scan.folderID || !isFolder) continue;
            (trashed ? plan.trashedFolders : plan.liveFolders)[key(name)].push_back(n.id);
            continue;
        }
        if (!isInside(*n.path, folder)) continue;
        // Paths are made relative to the folder's parent, as the disk listing has them: for
        // /home/u/Photos, the item /home/u/Photos/a/b.png becomes Photos/a/b.png.
        const QString relative = name + u'/' + n.path->mid(folder.size() + 1);
        DiskPlan::Known item;
        item.id = n.id;
        item.path = relative;
        item.folder = isFolder;
        if (auto id = scan.fileIDs.constFind(n.id); id != scan.fileIDs.constEnd()) item.inode = *id;
        item.size = n.byteSize;
        if (auto time = scan.fileTimes.constFind(n.id); time != scan.fileTimes.constEnd()) item.modified = Date{*time};
        known.push_back(item);
        const QString relativeKey = key(relative);
        // Must stand before the trashed items are passed over, since an item that went away has a
        // deletion time.
        if (isWentAway(n, scan.wentAway)) wentAwayByKey[relativeKey].push_back({n.id, isFolder});
        if (trashed) {
            if (isFolder) {
                // A trashed folder still counts as a known folder, but is kept apart from the live
                // ones and out of liveIDs.
                folderKeys.insert(relativeKey);
                plan.trashedFolders[relativeKey].push_back(n.id);
            }
            continue;
        }
        plan.liveIDs.insert(n.id);
        if (isFolder) {
            folderKeys.insert(relativeKey);
            plan.liveFolders[relativeKey].push_back(n.id);
        }
    }

    DiskPlan::Listing listing;
    if (!scan.paths) {
        listing = DiskPlan::walk({name}, scan.base);
        // No scope means that everything was looked at. If the walk didn't find the folder itself,
        // the scope is an empty set instead: nothing was looked at.
        if (listing.contains(name))
            plan.scope.reset();
        else
            plan.scope = QSet<QString>();
    } else {
        QSet<QString> folders;
        const QString prefix = scan.realPath + u'/';
        for (const QString& path : *scan.paths) {
            if (path == scan.realPath) {
                folders.insert(name);
            } else if (path.toUtf8().startsWith(prefix.toUtf8())) {
                const QString relative = name + u'/' + path.mid(prefix.size());
                folders.insert(relative);
                // The parent is listed as well, because only its listing shows whether the changed
                // item is there: a change to Photos/a.png also lists Photos. Paths outside the
                // folder are dropped.
                folders.insert(DiskPlan::parentPath(relative));
            }
        }
        listing = DiskPlan::list(folders, scan.base);
        plan.scope = folders;
    }

    plan.actions = DiskPlan::plan(listing, known, {}, folderKeys, true, scan.ignoresCase).actions;
    const QString base = scan.base;
    plan.shapes = pictureShapes(plan.actions, scan.nodes, [&base](const DiskPlan::Entry& entry) {
        // With "/" as the base, joining by a slash would double it.
        return base == u"/" ? base + entry.path : base + u'/' + entry.path;
    });

    if (!wentAwayByKey.isEmpty()) {
        for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
            for (const DiskPlan::Entry& entry : it.value()) {
                const auto listed = wentAwayByKey.constFind(key(entry.path));
                if (listed == wentAwayByKey.constEnd()) continue;
                // An item came back only if the same kind of thing is at its place again; a file
                // where a folder went away doesn't count.
                for (const auto& [id, isFolder] : *listed)
                    if (isFolder == entry.folder) plan.cameBack.push_back(id);
            }
        }
    }
    return plan;
}

} // namespace corbelia
