// The library's own Trash: moving items there and putting them back.

#include "library/Library.h"

#include "platform/Log.h"
#include "library/LibraryServices.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <deque>

namespace corbelia {

// Stamps only the listed items. What lies inside a trashed folder keeps its own row and counts as
// trashed through isTrashed, which climbs the parents. Returns the ids that were really moved,
// which may be fewer than were asked for.
QStringList Library::moveToTrash(const QStringList& ids, bool undoable, const QHash<QString, Date>& moments)
{
    CORBELIA_ASSERT_MAIN();
    refreshIfToolServer();
    if (!m_db) return {};
    // One stamp serves the whole call unless `moments` names another for an id. putBackContents
    // later matches items by this stamp, so those trashed together can come back together.
    const Date now = Date::now();
    const QString trash = m_dataDir + QStringLiteral("/Trash");
    QStringList trashed;
    QStringList failed;
    // Only the child lists of these parents are rebuilt at the end; an empty optional stands for
    // the top level.
    QSet<std::optional<QString>> parents;
    bool rewatch = false;
    for (const QString& id : ids) {
        const Node* found = nodePtr(id);
        // This also drops a repeated id: the first pass has set deletedAt by the time the second
        // one looks.
        if (!found || found->deletedAt) continue;
        // A copy, because `found` points into m_nodes and the setNode below may move or replace
        // the entry.
        const Node node = *found;
        const Date moment = moments.value(id, now);
        const auto body = [&] {
            m_db->run(QStringLiteral("UPDATE nodes SET deleted_at = ? WHERE id = ?"), {moment, id});
        };
        const bool onDisk = node.path && m_places->isOnDisk(node);
        const std::optional<QString> place = placeInside(trash, id);
        if (onDisk && !place) log(QStringLiteral("trash: no folder can be named by the id ") + id);
        // Each item gets a folder of its own, so equal file names never meet: id a1 with path
        // Notes/plan.pdf goes to .corbelia/Trash/a1/plan.pdf under the root. An item with no file
        // on disk has no destination.
        const std::optional<QString> destination =
            onDisk && place ? std::optional(*place + u'/' + QFileInfo(*node.path).fileName()) : std::nullopt;
        if ((onDisk && !place) || !m_places->writeEdit(QStringLiteral("trash"), id, destination, body)) {
            failed.push_back(node.title);
            continue;
        }
        // Read again after writeEdit, so that a change made to the entry meanwhile is not
        // overwritten by the older copy.
        Node changed = m_nodes.value(id, node);
        changed.deletedAt = moment;
        setNode(changed);
        trashed.push_back(id);
        parents.insert(node.parentID);
        rewatch = rewatch || node.isLinked() || node.kind == NodeKind::folder;
    }
    if (!trashed.isEmpty()) rebuildChildren(parents);
    if (rewatch) watchLinkedRoots();
    if (!failed.isEmpty())
        reportFailure(failureSentence(failed, QStringLiteral("Couldn’t move “%1” to the Trash. Try again."),
                                      QStringLiteral("Couldn’t move %1 items to the Trash. Try again.")));
    if (undoable && !trashed.isEmpty()) {
        UndoJournal::Trashed record;
        for (const QString& id : trashed) {
            const Node* n = nodePtr(id);
            record.moments.insert(id, n && n->deletedAt ? *n->deletedAt : now);
        }
        UndoJournal::shared().record(record);
        UndoJournal::shared().setActionName(QStringLiteral("Move to Trash"));
    }
    return trashed;
}

// Gives the top level when the old parent no longer exists or is trashed, itself or through a
// folder above it. Otherwise the item would return to a place where it still counts as trashed.
std::optional<QString> Library::putBackParent(const Node& node) const
{
    if (!node.parentID || !nodePtr(*node.parentID) || isTrashed(*node.parentID)) return std::nullopt;
    return node.parentID;
}

QStringList Library::putBack(const QStringList& ids, bool undoable, bool rescanLinked)
{
    CORBELIA_ASSERT_MAIN();
    refreshIfToolServer();
    if (!m_db) return {};
    const QString trash = m_dataDir + QStringLiteral("/Trash");
    QStringList restored;
    QStringList failed;
    UndoJournal::Restored record;
    bool anyLinked = false;
    bool rewatch = false;
    for (const QString& id : ids) {
        const Node* found = nodePtr(id);
        if (!found || !found->deletedAt) continue;
        const Node node = *found;
        const Date trashedAt = *node.deletedAt;
        const std::optional<QString> parent = node.parentID ? putBackParent(node) : std::nullopt;
        const bool onDisk = node.path && m_places->isOnDisk(node);
        // This ends the whole batch, not just this item: the remaining ids stay in the Trash and
        // are not counted as failed, while those already restored are still finished below.
        if (onDisk && !m_places->checkSpaceFolder(m_places->folderURL(parent))) break;
        const auto body = [&] {
            m_db->run(QStringLiteral("UPDATE nodes SET deleted_at = NULL, parent_id = ? WHERE id = ?"), {parent, id});
        };
        const std::optional<QString> destination =
            onDisk ? std::optional(m_places->freePlace(m_places->folderURL(parent), *node.path)) : std::nullopt;
        if (!m_places->writeEdit(QStringLiteral("restore"), id, destination, body)) {
            failed.push_back(node.title);
            continue;
        }
        // Only after writeEdit has succeeded: until then this folder may still hold the item's
        // file.
        if (onDisk)
            if (const std::optional<QString> place = placeInside(trash, id)) removeItem(*place);
        Node changed = m_nodes.value(id, node);
        changed.deletedAt.reset();
        setNode(changed);
        changed.parentID = parent;
        setNode(changed);
        restored.push_back(id);
        // The old stamp was copied before the node lost it, so that the undo record can still hold
        // it.
        record.moments.insert(id, trashedAt);
        anyLinked = anyLinked || changed.isLinked();
        rewatch = rewatch || changed.isLinked() || node.kind == NodeKind::folder;
        // Comes after the folder's own restore, since its contents are placed inside the folder it
        // now has.
        if (node.kind == NodeKind::folder) putBackContents(id, trashedAt);
    }
    // A full rebuild, because putBackContents may have restored items under many other parents.
    if (!restored.isEmpty()) rebuildChildren();
    if (anyLinked) clearWentAway(restored);
    if (rewatch) {
        watchLinkedRoots();
        if (rescanLinked) resyncPutBack(restored);
    }
    if (!restored.isEmpty() && !isToolServer())
        if (auto& retake = LibraryServices::shared().retakeMissingLinks) retake(restored);
    if (!failed.isEmpty())
        reportFailure(failureSentence(failed, QStringLiteral("Couldn’t put back “%1”. Try again."),
                                      QStringLiteral("Couldn’t put back %1 items. Try again.")));
    if (undoable && !restored.isEmpty()) {
        UndoJournal::shared().record(record);
        UndoJournal::shared().setActionName(QStringLiteral("Put Back"));
    }
    return restored;
}

// Restores what was trashed at the same moment as the folder, at any depth. With the folder
// stamped 1000.0 seconds, a child at 1000.0004 returns and one at 1000.5 stays. It changes nodes
// but no child lists; the caller rebuilds those.
void Library::putBackContents(const QString& folder, Date trashedAt)
{
    if (!m_db) return;
    QHash<QString, QStringList> childrenOf;
    // m_children cannot serve here, as it leaves out trashed nodes. The map stays right through
    // the walk, which changes no parent.
    for (const Node& n : std::as_const(m_nodes))
        if (n.parentID) childrenOf[*n.parentID].push_back(n.id);
    const QString trash = m_dataDir + QStringLiteral("/Trash");
    const QString trashPrefix = QStringLiteral(".corbelia/Trash/");
    std::deque<QString> queue{folder};
    QSet<QString> visited; // a circular parent chain is walked once
    // Breadth first, so a folder is back before its contents are placed. A child that is skipped
    // is not queued, and nothing below it is visited.
    while (!queue.empty()) {
        const QString taken = queue.front();
        queue.pop_front();
        if (visited.contains(taken)) continue;
        visited.insert(taken);
        for (const QString& childID : childrenOf.value(taken)) {
            const Node* found = nodePtr(childID);
            if (!found || !found->deletedAt || std::fabs(found->deletedAt->seconds - trashedAt.seconds) >= 0.001)
                continue;
            const Node child = *found;
            const auto body = [&] {
                m_db->run(QStringLiteral("UPDATE nodes SET deleted_at = NULL WHERE id = ?"), {childID});
            };
            // Only a file that has its own place in the Trash is moved; for the others just the
            // row changes.
            const bool ownPlace = child.kind == NodeKind::file && child.path && child.path->startsWith(trashPrefix) &&
                                  m_places->isOnDisk(child);
            const std::optional<QString> destination =
                ownPlace ? std::optional(m_places->freePlace(m_places->folderURL(taken), *child.path)) : std::nullopt;
            if (!m_places->writeEdit(QStringLiteral("gather"), childID, destination, body)) continue;
            if (ownPlace)
                if (const std::optional<QString> place = placeInside(trash, childID)) removeItem(*place);
            Node changed = m_nodes.value(childID, child);
            changed.deletedAt.reset();
            setNode(changed);
            if (child.kind == NodeKind::folder) m_places->folderURL(childID);
            queue.push_back(childID);
        }
    }
}

} // namespace corbelia
