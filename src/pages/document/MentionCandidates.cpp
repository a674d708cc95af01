/*
 * Gathers and orders the items a mention can point to. The first function splits the page's
 * siblings into two groups, sorts each by time and drops from the recent list what the siblings
 * already offer; the other two rank search results by title and nearness.
 */
#include "pages/document/MentionCandidates.h"

#include <QRegularExpression>
#include <algorithm>

#include "library/Library.h"

#include <QSet>
#include <algorithm>

namespace corbelia {

MentionCandidates mentionCandidates(const Library& library, const std::optional<QString>& pageID,
                                    const QStringList& fanMembers, const QList<Node>& recentItems) {
    std::optional<QString> parent;
    if (pageID) {
        if (const std::optional<Node> page = library.node(*pageID)) parent = page->parentID;
    }
    const QSet<QString> members(fanMembers.begin(), fanMembers.end());
    QList<Node> inFan;
    QList<Node> others;
    // When the page is absent or unknown, `parent` stays empty and is passed on as such.
    for (const Node& n : library.children(parent)) {
        if ((pageID && n.id == *pageID) || library.isTrashed(n.id)) continue;
        (members.contains(n.id) ? inFan : others).append(n);
    }
    const auto newestFirst = [](const Node& a, const Node& b) { return a.updatedAt.seconds > b.updatedAt.seconds; };
    std::stable_sort(inFan.begin(), inFan.end(), newestFirst);
    std::stable_sort(others.begin(), others.end(), newestFirst);
    MentionCandidates out;
    out.near = inFan + others;
    // Ids already in the near list, so that no recent item repeats one of them.
    QSet<QString> taken;
    for (const Node& n : out.near) taken.insert(n.id);
    for (const Node& n : recentItems) {
        if ((pageID && n.id == *pageID) || taken.contains(n.id)) continue;
        out.recent.append(n);
    }
    return out;
}

// The title is lower-cased here but the query is not, so callers must do that. For "pl", "Plan"
// gives 0, "My plan" 1 and "Template" 2.
int mentionRank(const Node& item, const QString& query) {
    const QString title = item.title.toLower();
    if (title.startsWith(query)) return 0;
    const QStringList words = title.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& w : words)
        if (w.startsWith(query)) return 1;
    return title.contains(query) ? 2 : 3;
}

QList<Node> sortMentionResults(const QList<Node>& items, const QString& query, const QSet<QString>& near) {
    std::vector<std::pair<std::pair<int, int>, int>> keyed;
    // Pairs compare rank first, then nearness: (0, 1) comes before (1, 0).
    for (int i = 0; i < items.size(); ++i)
        keyed.push_back({{mentionRank(items.at(i), query), near.contains(items.at(i).id) ? 0 : 1}, i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Node> out;
    for (const auto& k : keyed)
        out << items.at(k.second);
    return out;
}

} // namespace corbelia
