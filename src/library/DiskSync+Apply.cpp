// Applying a pass's plan on the main thread: each action to the step that
// handles its kind, then one announcement of what changed on disk.

#include "library/DiskSync.h"

#include "library/Library.h"
#include "library/SearchIndexing.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QVariant>

namespace corbelia {

namespace {

// The paths of the live folder nodes at or below the given path keys.
QStringList foldersWithin(const QHash<QString, Node>& nodes, const QSet<QString>& keys, bool ignoresCase)
{
    QStringList folders;
    for (const Node& node : nodes)
        if (node.kind == NodeKind::folder && node.path && !node.deletedAt &&
            isInside(DiskPlan::pathKey(*node.path, ignoresCase), keys))
            folders.push_back(*node.path);
    folders.sort();
    return folders;
}

} // namespace

QList<DiskPlan::Entry> DiskSync::stillNew(const QList<DiskPlan::Entry>& entries) const
{
    QSet<QString> known;
    for (const Node& node : m_library.nodes())
        if (node.path && !node.deletedAt) known.insert(diskKey(*node.path));
    const QString root = m_library.root();
    QList<DiskPlan::Entry> kept;
    for (const DiskPlan::Entry& entry : entries)
        if (!known.contains(diskKey(entry.path)) && DiskPlan::facts(root + u'/' + entry.path, entry.path))
            kept.push_back(entry);
    return kept;
}

void DiskSync::applyDiskPlan(const QList<DiskPlan::Action>& actions, const QHash<QString, QSizeF>& shapes,
                             bool libraryChanged)
{
    CORBELIA_ASSERT_MAIN();
    if (actions.isEmpty()) return;
    QStringList arriving;
    for (const QString& path : FileArrivals::arrivingPaths()) arriving.push_back(diskKey(path));

    using Kind = DiskPlan::Action::Kind;
    // The plan's facts were read on a worker, maybe before a save of the
    // library's own wrote the file again and recorded the facts it left:
    // what no longer describes the file is not put over them. A change made
    // since the scan is seen by its own pass.
    const QString root = m_library.root();
    const auto stillCurrent = [&root](const DiskPlan::Entry& seen) {
        const std::optional<DiskPlan::Entry> now = DiskPlan::facts(root + u'/' + seen.path, seen.path);
        return now && now->size == seen.size && now->modified.seconds == seen.modified.seconds &&
               now->inode == seen.inode;
    };
    QList<ChangedEntry> changedFiles;
    for (const DiskPlan::Action& action : actions)
        if (action.kind == Kind::changed && stillCurrent(action.entry))
            changedFiles.push_back({action.id, action.entry});
    QSet<QString> changed = refreshChangedFiles(changedFiles, shapes);

    SpotCounts counts;
    SpotOrigins origins;
    QStringList removed;
    QList<DiskPlan::Entry> added;
    QList<ChangedEntry> movedAndChanged;
    QList<NotedFile> noted;
    // Folders that moved or came back: what changed inside them under their
    // old names was reported with paths that lead nowhere now.
    QSet<QString> movedFolders;
    bool treeChanged = false;
    for (const DiskPlan::Action& action : actions) {
        switch (action.kind) {
        case Kind::changed:
            break;
        case Kind::identity: {
            m_library.m_fileIDs.insert(action.id, action.entry.inode);
            const Node* node = m_library.nodePtr(action.id);
            if (node && node->kind == NodeKind::file) {
                m_library.m_fileTimes.insert(action.id, action.entry.modified.seconds);
                if (node->byteSize && *node->byteSize != action.entry.size) {
                    Node resized = *node;
                    resized.byteSize = action.entry.size;
                    m_library.setNode(resized);
                    noted.push_back({action.id, action.entry, true});
                } else {
                    noted.push_back({action.id, action.entry, false});
                }
            } else {
                noted.push_back({action.id, action.entry, false});
            }
            break;
        }
        case Kind::moved: {
            const auto time = m_library.m_fileTimes.constFind(action.id);
            const bool contentChanged = fileContentChanged(
                m_library.node(action.id),
                time == m_library.m_fileTimes.cend() ? std::nullopt : std::optional<double>(*time),
                action.entry);
            if (!followMove(action.id, action.entry, counts, origins)) break;
            changed.insert(action.id);
            treeChanged = true;
            if (action.entry.folder) movedFolders.insert(diskKey(action.entry.path));
            if (contentChanged) movedAndChanged.push_back({action.id, action.entry});
            break;
        }
        case Kind::restored:
            if (!followPutBack(action.id, action.entry, counts, origins)) break;
            changed.insert(action.id);
            treeChanged = true;
            if (action.entry.folder) movedFolders.insert(diskKey(action.entry.path));
            break;
        case Kind::added:
            // The application is putting it there itself.
            if (isInside(diskKey(action.entry.path), arriving)) break;
            added.push_back(action.entry);
            break;
        case Kind::removed:
            removed.push_back(action.id);
            break;
        }
    }
    if (!movedAndChanged.isEmpty()) changed.unite(refreshChangedFiles(movedAndChanged, std::nullopt));
    if (!noted.isEmpty()) queueNoteFiles(noted, m_library.databasePath());
    if (treeChanged) m_library.rebuildChildren();
    if (!changed.isEmpty()) {
        m_library.bumpRevision();
        if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
        Notifications::shared().post(filesChangedOnDiskNotification(), QVariant::fromValue(changed));
    }
    // A folder made and deleted again, or a file written and committed,
    // while the pass ran, was seen on the disk but not among the items it
    // read: it is no find of the sync's, and claiming it would walk what is
    // gone or reload what memory already holds.
    if (!added.isEmpty() && libraryChanged) added = stillNew(added);
    if (!added.isEmpty()) addFound(added, counts, origins);
    if (!removed.isEmpty()) trashGoneFiles(removed);
    if (!movedFolders.isEmpty())
        settleLater(foldersWithin(m_library.nodes(), movedFolders, m_library.itemPlaces().volumeIgnoresCase()));
}

} // namespace corbelia
