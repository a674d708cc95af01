#include "library/LinkItem.h"

#include "library/Library.h"
#include "library/LinkCaptures.h"
#include "library/SQLite.h"
#include "platform/Log.h"

namespace corbelia {

std::optional<Node> addLinkItem(Library& library, const WebAddress& web, const std::optional<QString>& folder,
                                QPointF at)
{
    const QString& address = web.text;
    // Named by its host as it travels (an international name in its ASCII
    // form) until a capture brings the page's title; an address without one
    // is named by the whole of it, so that no card is untitled.
    const QString host = web.url.host(QUrl::FullyEncoded);
    const std::optional<Node> node = library.newNode(NodeKind::link, host.isEmpty() ? address : host, folder, at);
    if (!node) return std::nullopt;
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
    return library.node(node->id);
}

} // namespace corbelia
