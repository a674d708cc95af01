// Files and folders that appeared on disk without passing through the
// application become cards of their folders' canvases.

#include "library/Library.h"

#include "library/DiskSync.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

#include <QThreadPool>
#include <algorithm>

namespace corbelia {

namespace {

constexpr qsizetype storedChunk = 500; // paths per duplicate query

} // namespace

void Library::addFound(const QList<DiskPlan::Entry>& entries, SpotCounts& counts, SpotOrigins& origins)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_db) return;
    const std::optional<Space> first = space();
    if (!first) return;
    QSet<QString> stored;
    for (qsizetype start = 0; start < entries.size(); start += storedChunk) {
        const qsizetype count = std::min(storedChunk, entries.size() - start);
        QStringList marks;
        SQLite::Values paths;
        for (qsizetype i = start; i < start + count; ++i) {
            marks.push_back(QStringLiteral("?"));
            paths.push_back(entries[i].path);
        }
        try {
            const auto rows = m_db->query<QString>(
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
            reloadSoon(); // the database knows an item that memory does not
            continue;
        }
        const QString folder = DiskPlan::parentPath(entry.path);
        const FolderParent parent = parentID(folder);
        if (parent.kind == FolderParent::Kind::unplaced) continue;
        const QString id = newNodeID();
        const ImportItem top{id, m_root + u'/' + entry.path, nextSpot(parent.parentID(), counts, origins)};
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const FoundGroup& g) { return g.parent == parent.parentID(); });
        if (group != groups.end())
            group->tops.push_back(top);
        else
            groups.push_back({parent.parentID(), m_root + u'/' + folder, {top}});
    }
    if (groups.isEmpty()) return;
    QStringList claimed;
    for (const FoundGroup& group : std::as_const(groups))
        for (const ImportItem& top : group.tops) claimed.push_back(relativePath(top.url, m_root));
    for (const QString& path : std::as_const(claimed)) noteArriving(path);
    QPointer<Library> self(this);
    m_work->pool().start([self, groups, space = first->id, root = m_root, claimed] {
        buildFound(self, groups, space, root, claimed);
    });
}

void Library::buildFound(QPointer<Library> library, const QList<FoundGroup>& groups, const QString& space,
                         const QString& root, const QStringList& claimed)
{
    std::vector<Batch> pairs;
    QSet<QString> folders;
    for (const FoundGroup& group : groups) {
        Arrivals arrivals = collectArrivals(group.tops, group.dir, group.parent, space, root, false);
        for (const Node& node : arrivals.nodes)
            if (node.kind == NodeKind::folder && node.path) folders.insert(*node.path);
        pairs.push_back({group.parent, std::move(arrivals)});
    }
    onMain([library, pairs = std::move(pairs), folders, claimed]() mutable {
        if (!library) {
            forgetArriving(claimed);
            return;
        }
        QPointer<Library> self = library;
        library->commitAll(std::move(pairs), false, [self, claimed, folders] {
            if (self)
                self->foundCommitted(claimed, folders);
            else
                forgetArriving(claimed);
        });
    });
}

void Library::foundCommitted(const QStringList& claimed, const QSet<QString>& folders)
{
    CORBELIA_ASSERT_MAIN();
    forgetArriving(claimed);
    if (!folders.isEmpty()) settleLater(QStringList(folders.begin(), folders.end()));
}

} // namespace corbelia
