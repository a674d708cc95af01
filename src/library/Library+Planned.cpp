// New items prepared off the main thread and inserted on it: the nodes of
// files and folders linked where they are.

#include "library/Library.h"

#include "platform/Log.h"
#include "platform/MimeTypes.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

namespace corbelia {

namespace {

// Turns files and folders on disk into nodes, then stores them in the database and the model
// together. planItems reads the disk and leaves the model alone, so it can run on another thread;
// its nodes, file ids and times travel in PreparedItems to insertPlanned on the main thread. Order
// keys are given only there, since they depend on the siblings present at that moment.
Node nodeFor(const DiskPlan::Entry& entry, const QString& path, const QString& spaceID,
             const std::optional<QString>& parent, QPointF place)
{
    Node node;
    node.spaceID = spaceID;
    node.parentID = parent;
    node.kind = entry.folder ? NodeKind::folder : NodeKind::file;
    node.title = DiskPlan::name(path);
    node.x = place.x();
    node.y = place.y();
    node.path = path;
    node.createdAt = node.updatedAt = Date::now();
    if (!entry.folder) {
        node.mime = mimeType(path);
        node.byteSize = entry.size;
    }
    return node;
}

} // namespace

Library::PreparedItems Library::planItems(const ItemGroup& group, const QString& spaceID)
{
    PreparedItems prepared;
    prepared.parent = group.parent;
    for (const PlannedItem& item : group.items) {
        // An item whose facts can't be read is left out, with all it holds.
        const std::optional<DiskPlan::Entry> entry = DiskPlan::facts(item.url, item.url);
        if (!entry) continue;
        Node node = nodeFor(*entry, item.url, spaceID, group.parent, item.place);
        // The top item keeps the id it was planned with; the items inside it get new ones.
        node.id = item.id;
        prepared.nodes.push_back(node);
        prepared.fileIDs.insert(node.id, entry->inode);
        if (!entry->folder) prepared.fileTimes.insert(node.id, entry->modified.seconds);
        if (!entry->folder) continue;
        // What the folder holds, laid out on each folder's own grid.
        const QString base = DiskPlan::parentPath(item.url);
        const QString top = DiskPlan::name(item.url);
        const DiskPlan::Listing listing = DiskPlan::walk({top}, base);
        QHash<QString, QString> folderIDs{{top, node.id}};
        QStringList order{top};
        // The list grows while it is walked, so the loop goes by index and copies the entry.
        // Parents come before their contents, so a folder's id is known once its children need it.
        for (qsizetype i = 0; i < order.size(); ++i) {
            const QString folder = order[i];
            int n = 0;
            for (const DiskPlan::Entry& inner : listing.value(folder)) {
                // A generated folder is not queued either, so its contents stay out too. The
                // counter moves only for kept entries, which leaves no gaps in the grid.
                if (inner.generated) continue;
                const QString path = base == u"/" ? base + inner.path : base + u'/' + inner.path;
                Node child = nodeFor(inner, path, spaceID, folderIDs.value(folder), gridSpot(n++, QPointF(0, 0)));
                child.id = newNodeID();
                prepared.nodes.push_back(child);
                prepared.fileIDs.insert(child.id, inner.inode);
                if (inner.folder) {
                    folderIDs.insert(inner.path, child.id);
                    order.push_back(inner.path);
                } else {
                    prepared.fileTimes.insert(child.id, inner.modified.seconds);
                }
            }
        }
    }
    return prepared;
}

// Calls then once however it ends: with nothing to insert, after a failure, or when all is stored.
void Library::insertPlanned(const QList<PreparedItems>& groups, bool linked, const std::function<void()>& then)
{
    CORBELIA_ASSERT_MAIN();
    std::vector<Node> rows;
    QHash<QString, QString> lastKey; // parent -> the order key given last
    for (const PreparedItems& group : groups) {
        for (Node node : group.nodes) {
            const QString parent = node.parentID.value_or(QString());
            auto last = lastKey.constFind(parent);
            // The new rows are not in the model yet, so nextOrderKey can't count them. It serves
            // the first new child of a parent; later ones, even from another group, follow the key
            // given last.
            node.position = last == lastKey.constEnd() ? nextOrderKey(node.parentID) : orderKeyAfter(*last);
            lastKey.insert(parent, node.position);
            rows.push_back(node);
        }
    }
    if (rows.empty() || !m_db) {
        if (then) then();
        return;
    }
    // The database goes first: if it fails, the model has not been touched. The rows must exist
    // before the updates can find them, and a folder, having no entry in fileTimes, gets a null
    // file_modified.
    try {
        m_db->transaction([&] {
            insertNodeRows(rows, *m_db);
            for (const PreparedItems& group : groups)
                for (auto it = group.fileIDs.cbegin(); it != group.fileIDs.cend(); ++it)
                    m_db->run(QStringLiteral("UPDATE nodes SET file_id = ?, file_modified = ? WHERE id = ?"),
                              {static_cast<qint64>(it.value()),
                               group.fileTimes.contains(it.key()) ? std::optional(Date{group.fileTimes.value(it.key())})
                                                                  : std::nullopt,
                               it.key()});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("link new items: ") + failure.description());
        if (then) then();
        return;
    }
    QStringList ids;
    for (const Node& node : rows) {
        m_nodes.insert(node.id, node);
        ids.push_back(node.id);
    }
    // Filled in before nodesChanged goes out, so its listeners find ids and times along with the
    // nodes.
    for (const PreparedItems& group : groups) {
        m_fileIDs.insert(group.fileIDs);
        m_fileTimes.insert(group.fileTimes);
    }
    Q_EMIT nodesChanged();
    rebuildChildren();
    if (linked) saveLinkBookmarks(ids);
    if (then) then();
}

} // namespace corbelia
