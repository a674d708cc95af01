// Writing the rows of a gathered batch, on the main connection or in chunks
// on the arrivals queue, applying it to the model with its undo step, and
// taking back what a failed batch wrote and copied.

#include "library/FileArrivals.h"

#include "library/EditRecord.h"
#include "library/Library.h"

#include "platform/Log.h"
#include "library/CloudFiles.h"
#include "library/SearchIndexing.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include "library/KeptConnection.h"

#include <QPointer>
#include <algorithm>
#include <sqlite3.h>

namespace corbelia {

namespace {
FileArrivals::BatchWrite writeArrivalsBatched(const std::vector<Node>& nodes, const QHash<QString, FileArrivals::Seen>& seen,
                                                  const QString& databasePath);
} // namespace

namespace {

// The arrivals worker's own connection, one per worker thread: each
// library's queue has its own.
SQLite* connectionFor(const QString& path)
{
    thread_local KeptConnection connection;
    return connection.get(path); // none: tried again with the next batch
}

} // namespace

void FileArrivals::writeArrivalRows(std::span<const Node> nodes, const QHash<QString, FileArrivals::Seen>& seen, SQLite& db)
{
    // The identity goes in with the row: a second statement a row doubled
    // the database's work for a large addition. And rows go in several to a
    // statement: the index's trigger makes each statement keep a journal of
    // the pages it changes, to take back a half-done statement, and that
    // journal, made anew for every row, was most of what a row cost.
    constexpr size_t rowsPerStatement = 32;
    const auto statementFor = [&](size_t rows) {
        QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO nodes (id, space_id, parent_id, kind, title, icon, color, x, y, position, path, "
            "created_at, updated_at, deleted_at,\nmime, byte_size, width, height, url, file_id, file_modified)\nVALUES ");
        for (size_t r = 0; r < rows; ++r)
            sql += (r == 0 ? QString() : QStringLiteral(", ")) +
                   QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return db.prepare(sql);
    };
    std::unique_ptr<SQLite::Statement> whole;
    SQLite::Values values;
    for (size_t start = 0; start < nodes.size(); start += rowsPerStatement) {
        const std::span<const Node> group = nodes.subspan(start, std::min(rowsPerStatement, nodes.size() - start));
        values.clear();
        for (const Node& n : group) {
            const auto found = seen.constFind(n.id);
            const bool known = found != seen.constEnd();
            values.insert(values.end(),
                          {n.id, n.spaceID, n.parentID, toText(n.kind), n.title, n.icon, toText(n.color), n.x, n.y,
                           n.position, n.path, n.createdAt, n.updatedAt, n.deletedAt, n.mime, n.byteSize, n.width,
                           n.height, n.url, known ? SQLite::Value(static_cast<qint64>(found->inode)) : SQLite::Value(),
                           known ? SQLite::Value(found->modified) : SQLite::Value()});
        }
        std::unique_ptr<SQLite::Statement> last;
        if (group.size() == rowsPerStatement && !whole) whole = statementFor(rowsPerStatement);
        if (group.size() != rowsPerStatement) last = statementFor(group.size());
        SQLite::Statement& statement = last ? *last : *whole;
        statement.bind(values);
        statement.run();
    }
}

namespace {

FileArrivals::BatchWrite writeArrivalsBatched(const std::vector<Node>& nodes, const QHash<QString, FileArrivals::Seen>& seen,
                                                  const QString& databasePath)
{
    SQLite* db = connectionFor(databasePath);
    if (!db) return FileArrivals::BatchWrite::takenBack;
    if (nodes.empty()) return FileArrivals::BatchWrite::written;
    // No chunk's commit copies the log back into the database, as one
    // past the log's limit would while the rest of the batch waited: the
    // copy is made once the batch has been handed back (copyLogBack).
    sqlite3_exec(db->handle(), "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    const std::span<const Node> all(nodes);
    size_t start = 0;
    try {
        for (; start < all.size(); start += FileArrivals::chunkSize) {
            const auto chunk = all.subspan(start, std::min<size_t>(FileArrivals::chunkSize, all.size() - start));
            db->transaction([&] { FileArrivals::writeArrivalRows(chunk, seen, *db); });
        }
        return FileArrivals::BatchWrite::written;
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("import: ") + failure.description());
    }
    if (start == 0) return FileArrivals::BatchWrite::takenBack;
    try {
        db->transaction([&] {
            auto statement = db->prepare(QStringLiteral("DELETE FROM nodes WHERE id = ?"));
            for (const Node& node : all.first(start)) {
                statement->bind({node.id});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("import, taking back what was written: ") + failure.description());
        return FileArrivals::BatchWrite::partlyLeft;
    }
    return FileArrivals::BatchWrite::takenBack;
}

// Copies the write-ahead log back into the database after a batch, beside
// whatever the main thread does with it; a reader still on the log's pages
// leaves them for a later copy.
void copyLogBack(const QString& databasePath)
{
    if (SQLite* db = connectionFor(databasePath))
        sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

} // namespace

void FileArrivals::commitInBackground(const std::vector<Node>& nodes, const Arrivals& arrivals, const QString& databasePath,
                                 std::function<void()> done, const std::optional<QString>& actionName,
                                 IDsCompletion completion, bool recordUndo)
{
    QPointer<Library> self(&m_library);
    // The index reads the batch once it is all written, rather than each
    // chunk as it lands while the next waits for the lock. The hold goes
    // with the work, so that work the queue drops lets the index go too.
    std::shared_ptr<SearchIndexing> indexHeld;
    if (SearchIndexing* index = SearchIndexing::current()) {
        index->hold();
        indexHeld = std::shared_ptr<SearchIndexing>(index, [](SearchIndexing* held) { held->release(); });
    }
    m_library.work().arrivals().async([self, nodes, arrivals, databasePath, done = std::move(done), actionName,
                           completion = std::move(completion), recordUndo, indexHeld]() mutable {
        const BatchWrite outcome = writeArrivalsBatched(nodes, arrivals.seen, databasePath);
        indexHeld.reset();
        onMain([self, outcome, nodes = std::move(nodes), arrivals = std::move(arrivals), done = std::move(done),
                actionName = std::move(actionName), completion = std::move(completion), recordUndo] {
            if (self) {
                self->fileArrivals().finishBackgroundCommit(done, outcome, arrivals, actionName, completion, nodes, recordUndo);
                return;
            }
            done();
            if (completion) completion({});
        });
        copyLogBack(databasePath);
    });
}

void FileArrivals::finishBackgroundCommit(const std::function<void()>& done, BatchWrite outcome, const Arrivals& arrivals,
                                     const std::optional<QString>& actionName, const IDsCompletion& completion,
                                     const std::vector<Node>& nodes, bool recordUndo)
{
    CORBELIA_ASSERT_MAIN();
    done();
    if (outcome == FileArrivals::BatchWrite::written) {
        const QStringList ids = applyArrivals(nodes, arrivals, actionName, recordUndo);
        if (completion) completion(ids);
        return;
    }
    // When rows could not be taken back, the copies they name stay on disk
    // and the model shows what the database holds.
    QSet<QString> keep;
    if (outcome == FileArrivals::BatchWrite::partlyLeft && m_library.db()) {
        const QSet<QString> tops(arrivals.tops.cbegin(), arrivals.tops.cend());
        for (const Node& node : nodes) {
            if (!tops.contains(node.id) || !node.path) continue;
            bool stored = true; // when it cannot be read, never remove what a row may name
            try {
                stored = !m_library.db()->query<int>(QStringLiteral("SELECT 1 FROM nodes WHERE id = ?"), {node.id},
                                           [](SQLite::Statement&) { return 1; })
                              .empty();
            } catch (const SQLite::Failure&) {
            }
            if (!stored) continue;
            if (const std::optional<QString> place = Library::url(*node.path, m_library.root(), QStringLiteral("item ") + node.id))
                keep.insert(*place);
        }
        // The model shows what the database holds, when it can be read; the
        // copies go and the failure is told either way.
        try {
            m_library.refresh();
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("import: ") + failure.description());
        }
    }
    takeBackCopies(arrivals, actionName, QStringLiteral("Couldn’t add these files. Try again."), keep);
    if (completion) completion({});
}

QStringList FileArrivals::applyArrivals(const std::vector<Node>& nodes, const Arrivals& arrivals,
                                   const std::optional<QString>& actionName, bool recordUndo)
{
    CORBELIA_ASSERT_MAIN();
    // New records change the nodes for certain: written in place with one
    // notification, rather than copied and compared whole.
    QSet<std::optional<QString>> parents;
    m_library.m_nodes.reserve(m_library.m_nodes.size() + static_cast<qsizetype>(nodes.size()));
    for (const Node& node : nodes) {
        m_library.m_nodes.insert(node.id, node);
        parents.insert(node.parentID);
    }
    if (!nodes.empty()) Q_EMIT m_library.nodesChanged();
    for (auto it = arrivals.seen.cbegin(); it != arrivals.seen.cend(); ++it) {
        m_library.m_fileIDs.insert(it.key(), it->inode);
        m_library.m_fileTimes.insert(it.key(), it->modified);
    }
    m_library.rebuildChildren(parents);
    if (actionName) {
        if (recordUndo) {
            recordEdit(m_library, UndoJournal::Made{arrivals.tops});
            UndoJournal::shared().setActionName(*actionName);
        }
        if (!isToolServer()) {
            QStringList files;
            for (const Node& node : nodes)
                if (node.kind == NodeKind::file && node.path) files.push_back(*node.path);
            if (!files.isEmpty()) CloudFiles::shared().fetchAdded(files, m_library.root());
        }
    }
    if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
    return arrivals.tops;
}

void FileArrivals::takeBackCopies(const Arrivals& arrivals, const std::optional<QString>& actionName, const QString& failure,
                             const QSet<QString>& keep)
{
    if (!actionName) return;
    for (const QString& url : arrivals.placed)
        if (!relativePath(url, m_library.root()).startsWith(u'/') && !keep.contains(QDir::cleanPath(url))) removeItem(url);
    m_library.reportFailure(failure);
}

void FileArrivals::commitAll(std::vector<Batch> batches, bool flag, std::function<void()> completion)
{
    if (batches.empty()) {
        if (completion) completion();
        return;
    }
    Batch first = std::move(batches.front());
    batches.erase(batches.begin());
    commitArrivals(first.second, first.first, flag, std::move(batches), flag, std::move(completion));
}

} // namespace corbelia
