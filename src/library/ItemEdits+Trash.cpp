// The library's own Trash: moving items there and putting them back.

#include "library/ItemEdits.h"
#include "library/ItemEditWrite.h"

#include "library/EditRecord.h"
#include "library/FolderFailure.h"
#include "library/Library.h"

#include "library/LinkCaptures.h"
#include "library/SQLite.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <deque>

namespace corbelia {

// Handles each id in its own write, so one failure leaves the others trashed, and returns the ids
// that were stamped. Just the ids passed in get a deletion moment; the contents of a trashed
// folder keep their rows as they are, apart from stored paths that follow the folder.
QStringList ItemEdits::moveToTrash(const QStringList& ids, bool undoable, const QHash<QString, Date>& moments)
{
    CORBELIA_ASSERT_MAIN();
    m_library.refreshIfToolServer();
    if (!m_library.db()) return {};
    const Date now = Date::now();
    const QString trash = m_library.dataDir() + QStringLiteral("/Trash");
    QStringList trashed;
    QStringList failed;
    QString failedIn; // the folder of the first that failed
    bool refusedAsReadOnly = false;
    QSet<std::optional<QString>> parents;
    bool rewatch = false;
    for (const QString& id : ids) {
        const Node* found = m_library.nodePtr(id);
        // An unknown id is passed over silently. So is one already trashed, which keeps its first
        // moment; an id listed twice is therefore handled once.
        if (!found || found->deletedAt) continue;
        // Copied, because the write below changes the model and the old title, path and parent are
        // still needed after it.
        const Node node = *found;
        // A caller can give an item a moment of its own. Items without one share a single `now`,
        // taken before the loop, so things trashed together carry the same moment, which
        // putBackContents later matches on.
        const Date moment = moments.value(id, now);
        const auto body = [&] {
            m_library.db()->run(QStringLiteral("UPDATE nodes SET deleted_at = ? WHERE id = ?"), {moment, id});
        };
        const bool onDisk = node.path && m_library.itemPlaces().isOnDisk(node);
        // Each item gets a folder named by its id, so equal file names don't collide: item a1 with
        // the file Work/Notes.pdf goes to Trash/a1/Notes.pdf.
        const std::optional<QString> place = placeInside(trash, id);
        if (onDisk && !place) log(QStringLiteral("trash: no folder can be named by the id ") + id);
        const std::optional<QString> destination =
            onDisk && place ? std::optional(*place + u'/' + QFileInfo(*node.path).fileName()) : std::nullopt;
        // An item that has a file but no place to put it counts as failed. Updating its row alone
        // would mark it trashed while the file stayed where it was. An item without a file has no
        // destination and changes its row only.
        const EditWritten written = onDisk && !place
                                        ? EditWritten::failed
                                        : writeItemEdit(m_library, QStringLiteral("trash"), id, destination, body);
        if (written != EditWritten::done) {
            failed.push_back(node.title);
            refusedAsReadOnly = refusedAsReadOnly || written == EditWritten::readOnly;
            if (onDisk && failedIn.isEmpty())
                failedIn = QFileInfo(m_library.url(node).value_or(QString())).path();
            continue;
        }
        // Read again from the model, since moving the file has already given the node its new
        // path; starting from `node` would bring the old one back.
        Node changed = m_library.nodes().value(id, node);
        changed.deletedAt = moment;
        m_library.setNode(changed);
        trashed.push_back(id);
        // An empty parent stands for the top level, so its list of children is rebuilt as well.
        parents.insert(node.parentID);
        rewatch = rewatch || node.isLinked() || node.kind == NodeKind::folder;
    }
    if (!trashed.isEmpty()) m_library.rebuildChildren(parents);
    if (rewatch) m_library.linkSync().watchLinkedRoots();
    if (!failed.isEmpty()) {
        const QString sentence = failureSentence(failed, QStringLiteral("Couldn’t move “%1” to the Trash. Try again."),
                                                 QStringLiteral("Couldn’t move %1 items to the Trash. Try again."));
        // A read-only database outranks the folder of the first failure, because it explains the
        // refusal for the whole library.
        m_library.reportFailure(refusedAsReadOnly ? unchangeableIn(m_library.root(), sentence)
                                                  : failureIn(failedIn, sentence));
    }
    if (undoable && !trashed.isEmpty()) {
        UndoJournal::Trashed record;
        for (const QString& id : trashed) {
            const Node* n = m_library.nodePtr(id);
            // The moment is read back from the model, so the undo record holds what was really
            // stamped, a moment given by the caller included.
            record.moments.insert(id, n && n->deletedAt ? *n->deletedAt : now);
        }
        recordEdit(m_library, record);
        UndoJournal::shared().setActionName(QStringLiteral("Move to Trash"));
    }
    return trashed;
}

// No parent, an unknown parent and a trashed parent all give none, which putBack stores as the top
// level.
std::optional<QString> ItemEdits::putBackParent(const Node& node) const
{
    if (!node.parentID || !m_library.nodePtr(*node.parentID) || m_library.isTrashed(*node.parentID))
        return std::nullopt;
    return node.parentID;
}

QStringList ItemEdits::putBack(const QStringList& ids, bool undoable, bool rescanLinked)
{
    CORBELIA_ASSERT_MAIN();
    m_library.refreshIfToolServer();
    if (!m_library.db()) return {};
    QStringList restored;
    QStringList failed;
    bool refusedAsReadOnly = false;
    UndoJournal::Restored record;
    bool anyLinked = false;
    bool rewatch = false;
    for (const QString& id : ids) {
        const Node* found = m_library.nodePtr(id);
        if (!found || !found->deletedAt) continue;
        const Node node = *found;
        const Date trashedAt = *node.deletedAt;
        const std::optional<QString> parent = node.parentID ? putBackParent(node) : std::nullopt;
        const bool onDisk = node.path && m_library.itemPlaces().isOnDisk(node);
        // A missing space folder ends the whole loop, not just this item. The check has already
        // told the user, so the item isn't added to `failed`; items put back earlier still get the
        // steps after the loop.
        if (onDisk && !m_library.itemPlaces().checkSpaceFolder(m_library.itemPlaces().folderURL(parent))) break;
        const auto body = [&] {
            m_library.db()->run(QStringLiteral("UPDATE nodes SET deleted_at = NULL, parent_id = ? WHERE id = ?"),
                                {parent, id});
        };
        // The file keeps the name it has in the Trash, numbered if that name has been taken in the
        // meantime.
        const std::optional<QString> destination =
            onDisk
                ? std::optional(m_library.itemPlaces().freePlace(m_library.itemPlaces().folderURL(parent), *node.path))
                : std::nullopt;
        if (const EditWritten written = writeItemEdit(m_library, QStringLiteral("restore"), id, destination, body);
            written != EditWritten::done) {
            failed.push_back(node.title);
            refusedAsReadOnly = refusedAsReadOnly || written == EditWritten::readOnly;
            continue;
        }
        // The item's own folder in the Trash goes only after the file has left it. Done before the
        // write, this would delete the file being put back.
        if (onDisk)
            if (const std::optional<QString> place = removablePlace(m_library.dataDir(), QStringLiteral("Trash"), id))
                removeItem(*place);
        Node changed = m_library.nodes().value(id, node);
        changed.deletedAt.reset();
        m_library.setNode(changed);
        changed.parentID = parent;
        m_library.setNode(changed);
        restored.push_back(id);
        // Taken from before the write, as the model no longer holds the moment by now.
        record.moments.insert(id, trashedAt);
        anyLinked = anyLinked || changed.isLinked();
        rewatch = rewatch || changed.isLinked() || node.kind == NodeKind::folder;
        // The contents follow once the folder itself is out of the Trash in the model, because
        // folderURL gives its children a place only by the folder's present path and state.
        if (node.kind == NodeKind::folder) putBackContents(id, trashedAt);
    }
    // Rebuilt as a whole, since items may have landed at the top level and folder contents may
    // have come back too.
    if (!restored.isEmpty()) m_library.rebuildChildren();
    if (anyLinked) m_library.linkSync().clearWentAway(restored);
    if (rewatch) {
        m_library.linkSync().watchLinkedRoots();
        if (rescanLinked) m_library.linkSync().resyncPutBack(restored);
    }
    if (!restored.isEmpty() && !isToolServer())
        if (LinkCaptures* captures = LinkCaptures::current()) captures->retakeMissing(restored);
    if (!failed.isEmpty()) {
        const QString sentence = failureSentence(failed, QStringLiteral("Couldn’t put back “%1”. Try again."),
                                                 QStringLiteral("Couldn’t put back %1 items. Try again."));
        m_library.reportFailure(refusedAsReadOnly ? unchangeableIn(m_library.root(), sentence) : sentence);
    }
    if (undoable && !restored.isEmpty()) {
        recordEdit(m_library, record);
        UndoJournal::shared().setActionName(QStringLiteral("Put Back"));
    }
    return restored;
}

// Walks down from the folder level by level and restores what was trashed at the same moment. A
// child whose write fails is logged and left in the Trash with everything below it; the user isn't
// told.
void ItemEdits::putBackContents(const QString& folder, Date trashedAt)
{
    if (!m_library.db()) return;
    // Built once, so that the walk doesn't search all nodes again for each folder.
    QHash<QString, QStringList> childrenOf;
    for (const Node& n : m_library.nodes())
        if (n.parentID) childrenOf[*n.parentID].push_back(n.id);
    const QString trashPrefix = QStringLiteral(".corbelia/Trash/");
    std::deque<QString> queue{folder};
    QSet<QString> visited; // a circular parent chain is walked once
    while (!queue.empty()) {
        const QString taken = queue.front();
        queue.pop_front();
        if (visited.contains(taken)) continue;
        visited.insert(taken);
        for (const QString& childID : childrenOf.value(taken)) {
            // Moments are compared with a tolerance of a millisecond, not for equality. With the
            // folder at 100.0000, a child at 100.0004 comes back, while one trashed by itself at
            // 98 stays, and the walk doesn't go below it.
            const Node* found = m_library.nodePtr(childID);
            if (!found || !found->deletedAt || std::fabs(found->deletedAt->seconds - trashedAt.seconds) >= 0.001)
                continue;
            const Node child = *found;
            const auto body = [&] {
                m_library.db()->run(QStringLiteral("UPDATE nodes SET deleted_at = NULL WHERE id = ?"), {childID});
            };
            // A file with a place of its own in the Trash has to be moved back into the folder.
            // Other children either moved along inside the folder, their paths rewritten with it,
            // or have no file, so their row is enough.
            const bool ownPlace = child.kind == NodeKind::file && child.path && child.path->startsWith(trashPrefix) &&
                                  m_library.itemPlaces().isOnDisk(child);
            const std::optional<QString> destination =
                ownPlace ? std::optional(
                               m_library.itemPlaces().freePlace(m_library.itemPlaces().folderURL(taken), *child.path))
                         : std::nullopt;
            if (!m_library.itemPlaces().writeEdit(QStringLiteral("gather"), childID, destination, body)) continue;
            if (ownPlace)
                if (const std::optional<QString> place =
                        removablePlace(m_library.dataDir(), QStringLiteral("Trash"), childID))
                    removeItem(*place);
            Node changed = m_library.nodes().value(childID, child);
            changed.deletedAt.reset();
            m_library.setNode(changed);
            // Called for its effect: a folder without a path gets one on disk now. It must come
            // after setNode, because a folder still in the Trash isn't given one.
            if (child.kind == NodeKind::folder) m_library.itemPlaces().folderURL(childID);
            queue.push_back(childID);
        }
    }
}

} // namespace corbelia
