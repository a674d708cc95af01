/*
 * Gathers what a mention can suggest: the page's siblings, fan members first, then recent items
 * not among them.
 */
#include "pages/MentionCandidates.h"

#include "library/Library.h"

#include <QSet>
#include <algorithm>

namespace corbelia {

MentionCandidates mentionCandidates(const Library& library, const std::optional<QString>& pageID,
                                    const QStringList& fanMembers, const QList<Node>& recentItems) {
    // Stays empty without a page or when its node is not found; children() is then asked with no
    // parent.
    std::optional<QString> parent;
    if (pageID) {
        if (const std::optional<Node> page = library.node(*pageID)) parent = page->parentID;
    }
    const QSet<QString> members(fanMembers.begin(), fanMembers.end());
    QList<Node> inFan;
    QList<Node> others;
    for (const Node& n : library.children(parent)) {
        if ((pageID && n.id == *pageID) || library.isTrashed(n.id)) continue;
        (members.contains(n.id) ? inFan : others).append(n);
    }
    // With the stable sorts, items with equal times keep the order children() gave.
    const auto newestFirst = [](const Node& a, const Node& b) { return a.updatedAt.seconds > b.updatedAt.seconds; };
    std::stable_sort(inFan.begin(), inFan.end(), newestFirst);
    std::stable_sort(others.begin(), others.end(), newestFirst);
    MentionCandidates out;
    out.near = inFan + others;
    // With A and B near, recent items B and C add only C.
    QSet<QString> taken;
    for (const Node& n : out.near) taken.insert(n.id);
    for (const Node& n : recentItems) {
        if ((pageID && n.id == *pageID) || taken.contains(n.id)) continue;
        out.recent.append(n);
    }
    return out;
}

} // namespace corbelia
