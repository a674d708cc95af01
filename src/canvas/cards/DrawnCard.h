#pragma once

#include "canvas/cards/Fans.h"
#include "library/FolderPeek.h"
#include "library/Node.h"

#include <QList>
#include <QSizeF>
#include <optional>

namespace corbelia {

// One card as the canvas draws it: the item (for a fan, a stand-in node
// named by the fan's card key), its size in canvas units, a folder's count
// and peeking children, and a fan's first members with their sizes.
struct DrawnCard {
    Node node;
    QSizeF size;
    int count = 0;
    QList<FolderPeek> peeks;
    std::optional<Fans::Fan> fan;
    QList<Node> members;
    QList<QSizeF> memberSizes;

    const QString& id() const { return node.id; }
    bool operator==(const DrawnCard&) const = default;
};

} // namespace corbelia
