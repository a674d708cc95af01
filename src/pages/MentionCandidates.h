#pragma once

#include "library/Node.h"

#include <QList>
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

} // namespace corbelia
