// Bookmarks of linked items, kept beside their absolute paths so that the
// linked-files code can find a file again after it moved.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "library/SQLite.h"
#include "platform/Bookmark.h"

namespace corbelia {

void LinkSync::storeLinkBookmarks(const QList<Node>& nodes, SQLite& db) const
{
    db.transaction([&] {
        std::unique_ptr<SQLite::Statement> insert;
        for (const Node& node : nodes) {
            const std::optional<QString> file = m_library.url(node);
            if (!file) continue;
            const std::optional<QByteArray> bookmark = Bookmark::data(*file);
            if (!bookmark) continue;
            if (!insert)
                insert = db.prepare(
                    QStringLiteral("INSERT OR REPLACE INTO link_bookmarks (node_id, bookmark) VALUES (?, ?)"));
            insert->bind({node.id, *bookmark});
            insert->run();
        }
    });
}

} // namespace corbelia
