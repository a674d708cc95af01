// Files and folders that appeared on disk without passing through the
// application become cards of their folders' canvases.

#include "library/DiskSync.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

#include <QThreadPool>
#include <algorithm>

namespace corbelia {

namespace {

// Makes nodes for items that turned up on disk by themselves. addFound, on the main thread, drops
// what the database already has, gives the rest ids and spots, groups them by parent and claims
// their paths as arriving. buildFound reads the groups on a worker and hands them back to the main
// thread for the commit, after which foundCommitted releases the claims. While a claim stands,
// applyDiskPlan passes over the same paths, so a second pass cannot add them twice.
constexpr qsizetype storedChunk = 500; // paths per duplicate query

} // namespace

struct DiskSync::FoundGroup {
    std::optional<QString> parent; // the parent folder node, none at the top level
    QString dir;                   // the folder on disk
    std::vector<FileArrivals::ImportItem> tops; // in entry order
};

void DiskSync::addFound(const QList<DiskPlan::Entry>& entries, SpotCounts& counts, SpotOrigins& origins)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return;
    const std::optional<Space> first = m_library.space();
    if (!first) return;
    QSet<QString> stored;
    // SQLite limits the parameters of one statement, so 1200 entries are asked for in queries of
    // 500, 500 and 200.
    for (qsizetype start = 0; start < entries.size(); start += storedChunk) {
        const qsizetype count = std::min(storedChunk, entries.size() - start);
        QStringList marks;
        SQLite::Values paths;
        for (qsizetype i = start; i < start + count; ++i) {
            marks.push_back(QStringLiteral("?"));
            paths.push_back(entries[i].path);
        }
        try {
            const auto rows = m_library.db()->query<QString>(
                QStringLiteral("SELECT path FROM nodes WHERE path IN (") + marks.join(u',') + u')', paths,
                [](SQLite::Statement& s) { return s.string(0); });
            for (const QString& path : rows) stored.insert(path);
        } catch (const SQLite::Failure&) {
            // The commit's own write decides in the end.
        }
    }
    QList<FoundGroup> groups;
    for (const DiskPlan::Entry& entry : entries) {
        if (stored.contains(entry.path)) {
            m_library.reloadSoon(); // the database knows an item that memory does not
            continue;
        }
        const QString folder = DiskPlan::parentPath(entry.path);
        const FolderParent parent = parentID(folder);
        // Without a known parent there is no canvas to put the card on.
        if (parent.kind == FolderParent::Kind::unplaced) continue;
        const QString id = newNodeID();
        const FileArrivals::ImportItem top{id, m_library.root() + u'/' + entry.path,
                                      nextSpot(parent.parentID(), counts, origins)};
        // One group for each parent, so that siblings are collected in a single call. Items at the
        // top level have no parent id and compare equal, so they share a group too.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const FoundGroup& g) { return g.parent == parent.parentID(); });
        if (group != groups.end())
            group->tops.push_back(top);
        else
            groups.push_back({parent.parentID(), m_library.root() + u'/' + folder, {top}});
    }
    if (groups.isEmpty()) return;
    QStringList claimed;
    for (const FoundGroup& group : std::as_const(groups))
        for (const FileArrivals::ImportItem& top : group.tops)
            claimed.push_back(relativePath(top.url, m_library.root()));
    // Claimed before the worker starts; a pass applied in between would otherwise find the same
    // items new again.
    for (const QString& path : std::as_const(claimed)) FileArrivals::noteArriving(path);
    QPointer<DiskSync> self(this);
    m_library.work().pool().start([self, groups, space = first->id, root = m_library.root(), claimed] {
        buildFound(self, groups, space, root, claimed);
    });
}

// Runs on a pool thread and only carries the sync pointer along. The pointer is tested and used on
// the main thread, because the object may go away while the folders are read.
void DiskSync::buildFound(QPointer<DiskSync> sync, const QList<FoundGroup>& groups, const QString& space,
                          const QString& root, const QStringList& claimed)
{
    std::vector<FileArrivals::Batch> pairs;
    QSet<QString> folders;
    for (const FoundGroup& group : groups) {
        FileArrivals::Arrivals arrivals = FileArrivals::collectArrivals(group.tops, group.dir, group.parent, space, root, false);
        for (const Node& node : arrivals.nodes)
            if (node.kind == NodeKind::folder && node.path) folders.insert(*node.path);
        pairs.push_back({group.parent, std::move(arrivals)});
    }
    // The lambda is mutable so that the collected arrivals can be moved on into the commit instead
    // of copied.
    onMain([sync, pairs = std::move(pairs), folders, claimed]() mutable {
        if (!sync) {
            // Claims are shared by the whole application and outlive the sync, so they are
            // released even when it is gone; otherwise these paths would be passed over from then
            // on.
            FileArrivals::forgetArriving(claimed);
            return;
        }
        QPointer<DiskSync> self = sync;
        sync->m_library.fileArrivals().commitAll(std::move(pairs), false, [self, claimed, folders] {
            if (self)
                self->foundCommitted(claimed, folders);
            else
                FileArrivals::forgetArriving(claimed);
        });
    });
}

// By now the commit has finished, so the claims can go. The new folders are handed to settleLater,
// as applyDiskPlan does with folders that moved.
void DiskSync::foundCommitted(const QStringList& claimed, const QSet<QString>& folders)
{
    CORBELIA_ASSERT_MAIN();
    FileArrivals::forgetArriving(claimed);
    if (!folders.isEmpty()) settleLater(QStringList(folders.begin(), folders.end()));
}

} // namespace corbelia
