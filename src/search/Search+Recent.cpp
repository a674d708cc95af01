/*
 * Lists the most recently updated items, optionally of one kind or inside one folder. A request is
 * first looked up in a small cache that holds only ids, and a hit is turned back into items
 * through the library. On a miss, one walk over the library keeps a bounded, sorted list of
 * candidates, which is then thinned per folder and cut to the limit.
 */
#include "search/Search.h"

#include "library/Library.h"

#include <algorithm>

namespace corbelia {

namespace {

constexpr int workingList = 300;
constexpr int filesPerFolder = 6;
constexpr int cacheEntries = 17;

} // namespace

QList<Node> Search::recent(std::optional<NodeKind> kind, const std::optional<QString>& within, int limit)
{
    // Both revisions are part of the key, so after either one changes, older entries no longer
    // match and the list is computed again.
    const QString key = QString::number(m_library.treeRevision()) + u'|' + QString::number(m_library.editRevision()) +
                        u'|' + (kind ? toText(*kind) : QString()) + u'|' + within.value_or(QString()) + u'|' +
                        QString::number(limit);
    if (const auto it = m_recentsCache.constFind(key); it != m_recentsCache.constEnd()) {
        QList<Node> out;
        for (const QString& id : *it)
            if (const Node* node = m_library.nodePtr(id)) out << *node;
        return out;
    }
    QList<Node> computed = computeRecent(kind, within, limit);
    if (m_recentsCache.size() >= cacheEntries) m_recentsCache.clear();
    QStringList ids;
    ids.reserve(computed.size());
    for (const Node& node : computed) ids << node.id;
    m_recentsCache.insert(key, ids);
    return computed;
}

QList<Node> Search::computeRecent(std::optional<NodeKind> kind, const std::optional<QString>& within, int limit)
{
    const NodeFilter accept = filters(kind, within).node;
    const auto newer = [](const Node* a, const Node* b) {
        if (a->updatedAt.seconds != b->updatedAt.seconds) return a->updatedAt.seconds > b->updatedAt.seconds;
        return a->id < b->id;
    };
    std::vector<const Node*> newest;
    for (const Node& node : m_library.nodes()) {
        if (!accept(node)) continue;
        // The list stays sorted newest first, so once it holds 300 a node that does not sort
        // before the last one is dropped without a search for its place.
        if (int(newest.size()) >= workingList && !newer(&node, newest.back())) continue;
        newest.insert(std::upper_bound(newest.begin(), newest.end(), &node, newer), &node);
        if (int(newest.size()) > workingList) newest.pop_back();
    }
    // One busy folder does not fill the list with its files.
    QHash<QString, int> perParent;
    // When only files are asked for, the cap is off. Otherwise a seventh file of the same parent
    // is passed over and older candidates take its place.
    const bool capFiles = !kind || *kind != NodeKind::file;
    QList<Node> out;
    for (const Node* node : newest) {
        if (out.size() >= limit) break;
        if (capFiles && node->kind == NodeKind::file) {
            int& count = perParent[node->parentID.value_or(QString())];
            if (count >= filesPerFolder) continue;
            ++count;
        }
        out << *node;
    }
    return out;
}

} // namespace corbelia
