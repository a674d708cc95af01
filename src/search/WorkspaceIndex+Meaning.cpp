/*
 * Runs a search on the reader queue and hands the hits to a callback through onMain. The database
 * path is read before the work leaves the main thread, and if no connection opens the callback
 * still runs, with no hits.
 */
#include "search/IndexReader.h"
#include "search/MeaningSearch.h"
#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

namespace corbelia {

void WorkspaceIndex::closest(const QString& query, int limit, std::function<void(const Hits&)> then)
{
    CORBELIA_ASSERT_MAIN();
    const QString path = Library::shared().databasePath();
    IndexReader::queue().async([query, limit, path, then = std::move(then)]() mutable {
        std::vector<MeaningSearch::Row> rows;
        if (SQLite* db = IndexReader::connection(path)) rows = MeaningSearch::run(*db, query, limit);
        IndexReader::searched();
        onMain([rows = std::move(rows), limit, then = std::move(then)] {
            const Library& library = Library::shared();
            Hits hits;
            for (const MeaningSearch::Row& row : rows) {
                // Dropped rows aren't replaced, so fewer than limit hits may come back even when
                // more would match.
                if (!library.nodePtr(row.nodeID) || library.isTrashed(row.nodeID)) continue;
                hits << Hit{row.nodeID, row.page, row.snippet, row.score};
                if (hits.size() >= limit) break;
            }
            then(hits);
        });
    });
}

} // namespace corbelia
