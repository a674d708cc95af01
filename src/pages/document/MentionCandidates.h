#pragma once

#include "library/Node.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;

// What an "@" offers before anything is typed: the items beside the page in
// its folder (members of the page's fan first, each group most recently
// updated first), then recently used items. The page itself and trashed
// items are never offered.
struct MentionCandidates {
    QList<Node> near;
    QList<Node> recent;
};

// `fanMembers` are the ids of the fan that holds the page (empty when it is
// in none); `recentItems` the search service's recent items, in its order.
MentionCandidates mentionCandidates(const Library& library, const std::optional<QString>& pageID,
                                    const QStringList& fanMembers, const QList<Node>& recentItems);

// How well an item's title answers a lower-cased query: 0 its start, 1 a
// word's start, 2 anywhere, 3 not at all.
int mentionRank(const Node& item, const QString& query);
// Best rank first; on equal ranks the near items first; else kept in order.
QList<Node> sortMentionResults(const QList<Node>& items, const QString& query, const QSet<QString>& near);

} // namespace corbelia
