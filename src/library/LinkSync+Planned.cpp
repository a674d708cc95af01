// New items prepared off the main thread and inserted on it: the nodes of
// files and folders linked where they are.

#include "library/LinkSync.h"

#include "library/Library.h"
#include "library/OrderKeys.h"

#include "platform/Log.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

namespace corbelia {

LinkSync::PreparedItems LinkSync::planItems(const ItemGroup& group, const QString& spaceID)
{
    // The walk that adds files in place, so that a linked item gets what any
    // added item gets: folder colours, picture sizes, the guessed type.
    // Linked items keep their absolute paths: measured from the file
    // system's root, no path is made relative.
    std::vector<FileArrivals::ImportItem> items;
    items.reserve(static_cast<size_t>(group.items.size()));
    for (const PlannedItem& item : group.items) items.push_back({item.id, item.url, item.place});
    FileArrivals::Arrivals arrivals = FileArrivals::collectArrivals(items, group.folder, group.parent, spaceID, QStringLiteral("/"), false);
    PreparedItems prepared;
    prepared.parent = group.parent;
    prepared.nodes = std::move(arrivals.nodes);
    for (const Node& node : prepared.nodes) {
        const auto seen = arrivals.seen.constFind(node.id);
        if (seen == arrivals.seen.cend()) continue;
        prepared.fileIDs.insert(node.id, seen->inode);
        if (node.kind == NodeKind::file) prepared.fileTimes.insert(node.id, seen->modified);
    }
    return prepared;
}

void LinkSync::insertPlanned(const QList<PreparedItems>& groups, bool linked, const std::function<void()>& then)
{
    CORBELIA_ASSERT_MAIN();
    std::vector<Node> rows;
    QHash<QString, QString> lastKey; // parent -> the order key given last
    for (const PreparedItems& group : groups) {
        for (Node node : group.nodes) {
            const QString parent = node.parentID.value_or(QString());
            auto last = lastKey.constFind(parent);
            node.position = last == lastKey.constEnd() ? m_library.nextOrderKey(node.parentID) : orderKeyAfter(*last);
            lastKey.insert(parent, node.position);
            rows.push_back(node);
        }
    }
    if (rows.empty() || !db()) {
        if (then) then();
        return;
    }
    try {
        db()->transaction([&] {
            Library::insertNodeRows(rows, *db());
            for (const PreparedItems& group : groups)
                for (auto it = group.fileIDs.cbegin(); it != group.fileIDs.cend(); ++it)
                    db()->run(QStringLiteral("UPDATE nodes SET file_id = ?, file_modified = ? WHERE id = ?"),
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
        m_library.m_nodes.insert(node.id, node);
        ids.push_back(node.id);
    }
    for (const PreparedItems& group : groups) {
        m_library.m_fileIDs.insert(group.fileIDs);
        m_library.m_fileTimes.insert(group.fileTimes);
    }
    Q_EMIT m_library.nodesChanged();
    m_library.rebuildChildren();
    if (linked) saveLinkBookmarks(ids);
    if (then) then();
}

} // namespace corbelia
