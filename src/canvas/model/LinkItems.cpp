#include "canvas/model/LinkItems.h"

#include "library/Library.h"

namespace corbelia {

QList<Node> makeLinkItems(Library& library, const QList<WebAddress>& addresses, const std::optional<QString>& folder, QPointF at)
{
    QList<Node> made;
    // A folder that is gone or in the Trash stops the whole addition, with
    // its sentence said once, not once per address.
    if (addresses.isEmpty() || !library.canAddItems(folder)) return made;
    // Cards are 240 wide: 260 across leaves the same gap as between rows.
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QPointF place = at + QPointF(double(i % 4) * 260, double(i / 4) * 260);
        if (const std::optional<Node> node = addLinkItem(library, addresses[i], folder, place)) made.append(*node);
    }
    return made;
}

} // namespace corbelia
