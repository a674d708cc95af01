/*
 * Tests the cards rule by rule and answers with the first one broken: two distinct ids, no folder
 * among them, one shared parent, and a parent that exists.
 */
#include "coworker/tools/FanRule.h"

#include "library/Node.h"

#include <QSet>

namespace corbelia {

std::optional<QString> FanRule::refusal(const QList<Node>& cards)
{
    QSet<QString> ids;
    for (const Node& card : cards) ids.insert(card.id);
    if (ids.size() < 2) return QStringLiteral("A fan needs at least two cards.");
    QSet<QString> parents;
    for (const Node& card : cards) {
        if (card.kind == NodeKind::folder)
            return QStringLiteral("“") + card.title +
                   QStringLiteral("” is a folder; fans hold pages, files and websites.");
        // The "#" keeps every real parent id apart from the empty string that stands for no
        // parent, which the last check looks for.
        parents.insert(card.parentID ? u'#' + *card.parentID : QString());
    }
    if (parents.size() > 1)
        return QStringLiteral(
            "Those cards are in different folders; a fan's cards share one folder (move them first).");
    // A fan is stacked inside one folder; the top level of a space is none.
    if (parents.contains(QString()))
        return QStringLiteral("Those cards are at the top level of the space; a fan's cards share one folder "
                              "(move them into one first).");
    return std::nullopt;
}

} // namespace corbelia
