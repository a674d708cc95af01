/*
 * Creates a link item for each address, writes the address to the database, passes it on for
 * capture if a provider is present, and returns the items as the library then holds them.
 */
#include "canvas/LinkItems.h"

#include "library/Library.h"
#include "library/LinkCaptures.h"
#include "library/SQLite.h"
#include "platform/Log.h"

namespace corbelia {

QList<Node> makeLinkItems(Library& library, const QList<QUrl>& urls, const std::optional<QString>& folder, QPointF at)
{
    QList<Node> made;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        const QString address = urls[i].toString();
        // Four to a row: index 5 is column 1, row 1, so it lands 220 right of and 260 below the
        // starting point.
        const QPointF place = at + QPointF(double(i % 4) * 220, double(i / 4) * 260);
        const std::optional<Node> node = library.newNode(NodeKind::link, urls[i].host(), folder, place);
        if (!node) continue;
        if (SQLite* db = library.db()) {
            try {
                db->run(QStringLiteral("UPDATE nodes SET url = ? WHERE id = ?"), {address, node->id});
                db->run(QStringLiteral("INSERT OR REPLACE INTO links (node_id, url) VALUES (?, ?)"), {node->id, address});
            } catch (const SQLite::Failure& failure) {
                log(QStringLiteral("add link: ") + failure.description());
            }
        }
        library.setLoadedURL(node->id, address);
        if (LinkCaptures* captures = LinkCaptures::current()) captures->captureAdded(node->id, address);
        // Read again because the first copy was taken before the address was set.
        if (const std::optional<Node> stored = library.node(node->id)) made.append(*stored);
    }
    return made;
}

} // namespace corbelia
