#pragma once

#include "library/Node.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// Keyword search over the library: items whose title holds the query's
// words, best matches first, found on the search queue and answered on the
// main thread; and the items used most recently.
class Search {
public:
    enum class Kind { any, folder, file, page, link };
    struct Hit {
        QString id;
        // Hits found in an item's words carry a piece of them, and the page
        // it is on when the words are divided into pages.
        std::optional<QString> snippet = std::nullopt;
        std::optional<int> page = std::nullopt;
        bool operator==(const Hit&) const = default;
    };

    // Finds up to `limit` items of the kind, within a folder (none: the
    // whole library); `then` runs on the main thread.
    static void find(Library& library, const QString& query, Kind kind, const std::optional<QString>& within,
                     int limit, std::function<void(const QList<Hit>&)> then);
    // The same search on the calling thread (main): the query trimmed and
    // lower-cased, titles first; unless `titlesOnly`, then the items whose
    // stored words hold the query, each with a snippet. At most `limit`.
    static QList<Hit> findNow(const Library& library, const QString& query, bool titlesOnly, Kind kind,
                              const std::optional<QString>& within, int limit);
    // The title search over the given items, on the calling thread.
    static QList<Hit> rank(const QList<Node>& items, const QString& query, int limit);
    // Up to `limit` items, most recently changed first; none in the Trash.
    static QList<Node> recentItems(const Library& library, Kind kind, const std::optional<QString>& within, int limit);
};

} // namespace corbelia
