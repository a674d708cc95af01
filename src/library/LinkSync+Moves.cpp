// Linked items that moved on disk: their nodes follow them, items that show
// up are matched with linked items that went away or moved from elsewhere,
// and new items found in linked folders are linked as nodes.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "platform/Log.h"
#include "library/LinkSync.h"
#include "library/LinkedPaths.h"
#include "library/SQLite.h"
#include "library/VouchedPlaces.h"
#include "platform/MainThread.h"
#include "platform/Volume.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <cmath>

namespace corbelia {

namespace {

// The path of a folder below `base`, as the scan spells it; empty when the
// path is not longer than the base.
QString relativeTo(const QString& path, const QString& base)
{
    // Only lengths are compared, so `path` has to lie below `base`. The root counts as empty,
    // since its slash is already the separator: "/a/b" below "/" gives "a/b", and "/Users/me/Pics"
    // below "/Users/me" gives "Pics".
    const QByteArray p = path.toUtf8();
    const QByteArray b = base == u"/" ? QByteArray() : base.toUtf8();
    if (p.size() <= b.size() + 1) return QString();
    return QString::fromUtf8(p.mid(b.size() + 1));
}

} // namespace

// Hands out places for several items before the model holds them: the free spot is asked once for
// each parent and kept, and the count moves each further item along the grid. The third item for
// one parent gets gridSpot(2, base). The top of the space is counted under the empty key.
QPointF LinkSync::nextLinkedPlace(const std::optional<QString>& parent, LinkedPlacement& placement) const
{
    const QString key = parent.value_or(QString());
    const int n = placement.counts.value(key, 0);
    placement.counts.insert(key, n + 1);
    auto base = placement.bases.constFind(key);
    if (base == placement.bases.constEnd()) base = placement.bases.insert(key, m_library.freeSpot(parent));
    return gridSpot(n, *base);
}

// The cards that show the folder holding `path`. With base "/Users/me", the file
// "/Users/me/Pics/a.png" is looked up under "Pics", folded where the volume ignores case. One
// folder can have several cards, hence a list.
QStringList LinkSync::linkedFolderIDs(const QString& path, const QHash<QString, QStringList>& folders,
                                     const QString& base, bool ignoresCase)
{
    const QString folder = DiskPlan::parentPath(path);
    return folders.value(DiskPlan::pathKey(relativeTo(folder, base), ignoresCase));
}

// Climbs while the parent is itself a linked folder and returns the last one reached. An item that
// is unknown, has no parent or lies in an ordinary folder is its own top.
QString LinkSync::topLinkedFolder(const QString& id) const
{
    QString current = id;
    const Node* n = m_library.nodePtr(current);
    if (!n || !n->parentID) return current;
    // Bounded, so that a circular chain of parents cannot hold the main thread.
    for (int step = 0; step < 512; ++step) {
        const Node* parent = m_library.nodePtr(*n->parentID);
        if (!parent || !parent->isLinked() || parent->kind != NodeKind::folder) return current;
        current = parent->id;
        n = parent;
        if (!n->parentID) return current;
    }
    return current;
}

// Walks up from `a` looking for `b`. Callers ask this before giving an item a new parent, as a
// folder put inside itself would make a circle of parents.
bool LinkSync::isSelfOrInside(const QString& a, const QString& b) const
{
    QString current = a;
    for (int compared = 0; compared < 512; ++compared) {
        if (current == b) return true;
        const Node* n = m_library.nodePtr(current);
        if (!n || !n->parentID) return false;
        current = *n->parentID;
    }
    return false;
}

// Writes the database first and the model only after the commit, so a failure returns false with
// the nodes as they were. The caller rebuilds the child lists, because only the parent id is
// changed here.
bool LinkSync::followLinkedMove(const QString& id, const DiskPlan::Entry& to, const QString& base,
                               const QHash<QString, QStringList>& folders, const std::optional<QString>& parent,
                               LinkedPlacement& placement, bool ignoresCase)
{
    const Node* found = m_library.nodePtr(id);
    if (!db() || !found || !found->path) return false;
    // A copy, because the old path is still needed after the stored and loaded paths have been
    // rewritten.
    const Node node = *found;
    // Only an item in a place the user linked moves, and takes its new place with it.
    if (node.isLinked() && !VouchedPlaces::covers(*node.path)) return false;
    std::optional<QString> newParent = node.parentID;
    double x = node.x, y = node.y;
    QString position = node.position;
    const QString title = titleAfterRename(node.title, *node.path, to.path);
    // A new parent also means a new place and order key, since the old ones only had meaning among
    // the former siblings.
    const auto moveInto = [&](const QString& candidate) {
        newParent = candidate;
        const QPointF place = nextLinkedPlace(candidate, placement);
        x = place.x();
        y = place.y();
        position = m_library.nextOrderKey(candidate);
    };
    // A move the scan saw within one linked folder. The card changes parent only if it still lies
    // in a card of its old disk folder; one that lies elsewhere stays there. Among the cards of
    // the new folder, one under the same top linked folder is preferred, so that with two cards of
    // the whole tree each keeps its own items.
    if (node.parentID && !parent) {
        const QStringList old = linkedFolderIDs(*node.path, folders, base, ignoresCase);
        if (old.contains(*node.parentID)) {
            const QStringList now = linkedFolderIDs(to.path, folders, base, ignoresCase);
            const QString top = topLinkedFolder(*node.parentID);
            std::optional<QString> candidate;
            for (const QString& folderID : now)
                if (topLinkedFolder(folderID) == top) {
                    candidate = folderID;
                    break;
                }
            if (!candidate && !now.isEmpty()) candidate = now.front();
            if (candidate && *candidate != *node.parentID && !isSelfOrInside(*candidate, id)) moveInto(*candidate);
        }
    } else if (node.parentID && parent) {
        // The caller chose the parent, for an item that came from elsewhere. It is taken only when
        // the present holder is the linked card of the item's old disk folder; otherwise the card
        // stays where it lies.
        const Node* holder = m_library.nodePtr(*node.parentID);
        const bool inItsFolder = holder && holder->kind == NodeKind::folder && holder->isLinked() &&
                                 *holder->path == DiskPlan::parentPath(*node.path);
        if (inItsFolder && *parent != *node.parentID && !isSelfOrInside(*parent, id)) moveInto(*parent);
    }
    // A move alone leaves the edit time as it was; only a new title counts as an update.
    const Date updatedAt = title != node.title ? Date::now() : node.updatedAt;
    const bool folder = node.kind == NodeKind::folder;
    const std::optional<Date> modified = folder ? std::nullopt : std::optional<Date>(to.modified);
    if (node.isLinked()) VouchedPlaces::vouch({to.path});
    try {
        // The stored paths and the node's row change together or not at all.
        db()->transaction([&] {
            m_library.itemPlaces().rewriteStoredPaths(id, folder, *node.path, to.path);
            db()->run(QStringLiteral("UPDATE nodes SET title = ?, parent_id = ?, x = ?, y = ?, position = ?, "
                                     "updated_at = ?, file_id = ?, file_modified = ? WHERE id = ?"),
                      {title, newParent, x, y, position, updatedAt, static_cast<qint64>(to.inode), modified, id});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("follow linked move: ") + failure.description());
        return false;
    }
    m_library.itemPlaces().applyMovedPaths(id, folder, *node.path, to.path);
    auto moved = m_library.m_nodes.find(id);
    if (moved != m_library.m_nodes.end()) {
        moved->title = title;
        moved->parentID = newParent;
        moved->x = x;
        moved->y = y;
        moved->position = position;
        moved->updatedAt = updatedAt;
        Q_EMIT m_library.nodesChanged();
    }
    // This overwrites the known time, so whether the content changed too has to be decided before
    // this method is called.
    m_library.m_fileIDs.insert(id, to.inode);
    if (!folder) m_library.m_fileTimes.insert(id, to.modified.seconds);
    return true;
}

// Finds the linked item that `entry` used to be, by inode. The index is built once for each cache,
// from items that went away and live items outside `root`; couldHaveMoved then checks each match
// against the present state.
std::optional<QString> LinkSync::movedFrom(const DiskPlan::Entry& entry, MoveSources& cache, const QString& root,
                                          VolumeCache& volume) const
{
    if (!cache.filled) {
        cache.filled = true;
        const auto& wentAway = m_wentAway;
        for (auto it = m_library.m_fileIDs.cbegin(); it != m_library.m_fileIDs.cend(); ++it) {
            const Node* n = m_library.nodePtr(it.key());
            if (!n || !n->isLinked()) continue;
            const bool candidate = wentAway.contains(n->id) ||
                                   (!n->deletedAt && *n->path != root && !n->path->startsWith(root + u'/'));
            if (candidate) cache.byIdentity[it.value()].push_back(n->id);
        }
    }
    const auto listed = cache.byIdentity.constFind(entry.inode);
    if (listed == cache.byIdentity.constEnd()) return std::nullopt;
    // Two levels of optional: the outer one is empty until the volume has been asked for, the
    // inner one when none was found.
    if (!volume) volume = volumePath(root);
    for (const QString& id : *listed)
        if (couldHaveMoved(id, entry, *volume)) return id;
    return std::nullopt;
}

// An inode identifies a file only within one volume, so the kind and the volume have to match as
// well. The volume is asked of the old parent folder, as the item itself may no longer be there.
bool LinkSync::couldHaveMoved(const QString& id, const DiskPlan::Entry& entry,
                             const std::optional<QString>& volume) const
{
    const Node* n = m_library.nodePtr(id);
    if (!n || (n->kind == NodeKind::folder) != entry.folder || !n->path || !volume) return false;
    const std::optional<QString> from = volumePath(DiskPlan::parentPath(*n->path));
    if (!from || *from != *volume) return false;
    const auto at = m_wentAway.constFind(id);
    // An item that went away must still be in the Trash from that same event: a deletion time of
    // 1000.0004 fits a record of 1000.0, while one trashed again at 1200 does not.
    if (at != m_wentAway.constEnd())
        return n->deletedAt && std::fabs(n->deletedAt->seconds - at->seconds) < 0.001;
    if (m_library.isTrashed(id)) return false;
    // If the old path still exists, the entry is not that item moved, whatever its inode says.
    return !QFileInfo::exists(*n->path);
}

std::optional<QString> LinkSync::volumePath(const QString& path)
{
    return Volume::mountPoint(path);
}

// The mark alone is not enough: an item put back and later trashed by the person has another
// deletion time, and must not count as gone from disk.
bool LinkSync::isTrashedByWentAway(const QString& id) const
{
    const auto at = m_wentAway.constFind(id);
    const Node* n = m_library.nodePtr(id);
    return at != m_wentAway.constEnd() && n && n->deletedAt &&
           std::fabs(n->deletedAt->seconds - at->seconds) < 0.001;
}

// Returns true when `entry` is the original of an edited item, which keeps the caller from linking
// it as a new one. The path is tried first and then the inode, for an original that was moved or
// renamed.
bool LinkSync::editedOriginalMoved(const DiskPlan::Entry& entry, EditedOriginals& cache)
{
    if (!cache.filled) {
        // Set before the query, so that a failed read is not repeated for each entry of the sync.
        cache.filled = true;
        if (db()) {
            try {
                struct Row {
                    QString id;
                    QString path;
                    std::optional<qint64> fileID;
                };
                const auto rows = db()->query<Row>(QStringLiteral("SELECT node_id, path, file_id FROM edit_originals"),
                                                   {}, [](SQLite::Statement& s) {
                                                       return Row{s.string(0), s.string(1), s.int64(2)};
                                                   });
                for (const Row& row : rows) {
                    const std::optional<quint64> fileID =
                        row.fileID ? std::optional<quint64>(static_cast<quint64>(*row.fileID)) : std::nullopt;
                    // The first row wins where two share a path or an inode.
                    if (!cache.byPath.contains(row.path)) cache.byPath.insert(row.path, {row.id, fileID});
                    if (fileID && !cache.byIdentity.contains(*fileID))
                        cache.byIdentity.insert(*fileID, {row.id, row.path});
                }
            } catch (const SQLite::Failure&) {
                // No rows: nothing is an edited original.
            }
        }
    }
    const auto byPath = cache.byPath.constFind(entry.path);
    if (byPath != cache.byPath.constEnd()) {
        // Another file may have taken the original's place at the same path, so its inode is noted
        // to let a later move be recognised.
        if ((!byPath->second || *byPath->second != entry.inode) && db()) {
            try {
                db()->run(QStringLiteral("UPDATE edit_originals SET file_id = ? WHERE node_id = ?"),
                          {static_cast<qint64>(entry.inode), byPath->first});
            } catch (const SQLite::Failure&) {
                // The identity is noted again next time.
            }
        }
        return true;
    }
    const auto byIdentity = cache.byIdentity.constFind(entry.inode);
    if (byIdentity == cache.byIdentity.constEnd()) return false;
    const auto& [nodeID, oldPath] = *byIdentity;
    if (QFileInfo::exists(oldPath)) return false;
    if (!db()) return true;
    try {
        // The forgotten mark travels with the file from the old path to the new one, in the same
        // transaction as the path, so that the original stays forgotten where it is now.
        db()->transaction([&] {
            db()->run(QStringLiteral("UPDATE edit_originals SET path = ? WHERE node_id = ?"), {entry.path, nodeID});
            db()->run(QStringLiteral("DELETE FROM forgotten_links WHERE path = ?"), {oldPath});
            db()->run(QStringLiteral("INSERT OR IGNORE INTO forgotten_links (path) VALUES (?)"), {entry.path});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("edited file's original moved: ") + failure.description());
        return false;
    }
    return true;
}

// Lets SQLite::Failure through; the caller holds the transaction and catches it.
void LinkSync::recordWentAway(const QList<std::pair<QString, Date>>& records)
{
    if (!db()) return;
    for (const auto& [id, at] : records)
        db()->run(QStringLiteral("INSERT OR REPLACE INTO went_away (node_id, at) VALUES (?, ?)"), {id, at});
}

// Without `paths` everything at or below the root counts; with them, only items listed themselves
// or lying directly in a listed folder. The slash in `rootSlash` keeps "/a/Pics2" from passing as
// inside "/a/Pics".
bool LinkSync::isAffectedLink(const QString& id, const QSet<QString>& skip, const QString& root,
                             const QString& rootSlash, const std::optional<QSet<QString>>& paths) const
{
    if (skip.contains(id)) return false;
    const Node* n = m_library.nodePtr(id);
    if (!n || !n->path) return false;
    if (*n->path != root && !n->path->startsWith(rootSlash)) return false;
    if (!paths) return true;
    return paths->contains(*n->path) || paths->contains(DiskPlan::parentPath(*n->path));
}

// Plans the nodes on a pool thread and inserts them on the main thread. Without a space `then`
// runs at once; otherwise it is handed on to the insertion, and is dropped if this object is gone
// by then.
void LinkSync::linkNewItems(const QList<ItemGroup>& groups, const std::function<void()>& then)
{
    const std::optional<Space> space = m_library.space();
    if (!space) {
        then();
        return;
    }
    QPointer<LinkSync> guard(this);
    m_library.work().pool().start([guard, groups, spaceID = space->id, then] {
        QList<PreparedItems> prepared;
        for (const ItemGroup& group : groups) prepared.push_back(planItems(group, spaceID));
        onMain([guard, prepared = std::move(prepared), then] {
            if (guard) guard->insertPlanned(prepared, true, then);
        });
    });
}

} // namespace corbelia
