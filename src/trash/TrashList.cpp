/*
 * Picks the deleted items to list, orders them and filters them by title. nodes() keeps two
 * results: the sorted list for a revision, and the filtered list for a revision and query. Typing
 * in the search field therefore refilters without walking the library again.
 */
#include "trash/TrashList.h"

#include "library/Library.h"

#include <algorithm>

namespace corbelia {

namespace {

// An item without a deletion time sorts after the dated ones.
double deletedSeconds(const Node& node)
{
    return node.deletedAt ? node.deletedAt->seconds : Date::distantPast().seconds;
}

// Newest deletion first; items deleted in the same instant by id, so that
// the order does not hang on the order the library hands them out.
bool newerFirst(const Node& a, const Node& b)
{
    if (deletedSeconds(a) != deletedSeconds(b)) return deletedSeconds(a) > deletedSeconds(b);
    return a.id < b.id;
}

} // namespace

bool TrashList::isListed(const Node& node, const Library& library)
{
    if (!node.deletedAt) return false;
    if (!node.parentID) return true;
    const Node* parent = library.nodePtr(*node.parentID);
    return !parent || !parent->deletedAt;
}

void TrashList::sortNewestFirst(QList<Node>& nodes)
{
    std::sort(nodes.begin(), nodes.end(), newerFirst);
}

QList<Node> TrashList::filtered(const QList<Node>& nodes, const QString& query)
{
    const QString lowered = query.toLower();
    if (lowered.isEmpty()) return nodes;
    QList<Node> kept;
    for (const Node& node : nodes)
        if (node.title.toLower().contains(lowered)) kept.push_back(node);
    return kept;
}

// The library itself is not part of the key. One TrashList must serve one library, and the
// revision must change whenever its nodes do, or the old answer is returned.
QList<Node> TrashList::nodes(const Library& library, qint64 revision, const QString& query)
{
    if (m_key && m_key->revision == revision && m_key->query == query) return m_cached;
    if (m_everythingRevision != revision) {
        m_everything.clear();
        for (const Node& node : library.nodes())
            if (isListed(node, library)) m_everything.push_back(node);
        sortNewestFirst(m_everything);
        m_everythingRevision = revision;
    }
    m_cached = filtered(m_everything, query);
    m_key = Key{revision, query};
    return m_cached;
}

// Ids that no longer resolve or were restored drop out. A set has no order of its own, hence the
// sort.
QList<Node> TrashList::chosen(const QSet<QString>& selected, const Library& library)
{
    QList<Node> items;
    for (const QString& id : selected)
        if (const Node* node = library.nodePtr(id); node && node->deletedAt) items.push_back(*node);
    std::sort(items.begin(), items.end(), newerFirst);
    return items;
}

} // namespace corbelia
