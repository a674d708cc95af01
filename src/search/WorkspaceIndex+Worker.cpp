#include "search/EmbeddingPass.h"
#include "search/PictureLabels.h"
#include "search/SmartSearch.h"
#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"
#include "library/ToolServer.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PoolShare.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace corbelia {

namespace {

constexpr int batchRows = 64;
constexpr qint64 batchBytes = 1500000;
constexpr qint64 mostSegmentsAtRest = 16;
constexpr int scheduleDelayMs = 1000;
constexpr double firstRetry = 15.0;
constexpr double longestRetry = 300.0;

// What the index keeps beside its counts, one of each per process.
struct Worker {
    std::mutex pathLock;
    QString databasePath;
    std::mutex scheduleLock;
    bool scheduled = false;
    bool running = false;
    bool again = false;
    std::mutex retryLock;
    double retryDelay = firstRetry;
    // Index queue only.
    std::unique_ptr<SQLite> connection;
    bool ready = false;
    // Items whose own store fails every time, by the queue row that failed;
    // a new change gives the row a new seq and the item another try.
    QHash<QString, qint64> parked;
    // Set once a batch is stored: the full-text segments it left are merged
    // when the queue is next found empty.
    bool unmerged = false;
    // Set as the application ends: a pass stops between batches rather than
    // drain the whole queue first.
    std::atomic<bool> quitting{false};
    // The library's writers holding the batches off.
    std::atomic<int> holds{0};
    // The threads that help the index queue cut a batch's items; the
    // queue's own thread cuts too, so a batch never waits for one to start.
    QThreadPool cutters;
    // Last, so that it is joined before what its work uses goes.
    SerialQueue queue{QStringLiteral("corbelia.workspace-index")};
};

Worker& worker()
{
    static Worker* made = [] {
        auto* w = new Worker;
        w->cutters.setObjectName(QStringLiteral("corbelia.workspace-index.cut"));
        w->cutters.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 7));
        qAddPostRoutine([] {
            worker().quitting = true;
            worker().queue.stop();
        });
        return w;
    }();
    return *made;
}

QString databasePath()
{
    Worker& w = worker();
    std::lock_guard held(w.pathLock);
    return w.databasePath;
}

qint64 count(SQLite& db, const char* sql)
{
    try {
        const std::vector<qint64> rows =
            db.query<qint64>(QString::fromLatin1(sql), {}, [](SQLite::Statement& s) { return s.int_(0); });
        return rows.empty() ? 0 : rows.front();
    } catch (const SQLite::Failure&) {
        return 0;
    }
}

void markReady(SQLite& db)
{
    Worker& w = worker();
    if (w.ready) return;
    try {
        db.run(QStringLiteral("INSERT OR IGNORE INTO index_meta (key, value) VALUES ('chunks.ready', '1')"));
        w.ready = true;
    } catch (const SQLite::Failure&) {
    }
}

void retryLater()
{
    Worker& w = worker();
    double delay;
    {
        std::lock_guard held(w.retryLock);
        delay = w.retryDelay;
        w.retryDelay = std::min(2 * delay, longestRetry);
    }
    onMain([delay] {
        QTimer::singleShot(int(delay * 1000), QCoreApplication::instance(),
                           [] { worker().queue.async([] { WorkspaceIndex::schedule(); }); });
    });
}

void runPass(SQLite& db)
{
    QElapsedTimer started;
    started.start();
    QElapsedTimer reported;
    bool didWork = false;
    while (!worker().quitting && worker().holds == 0) {
        const int n = WorkspaceIndex::drainQueue(db);
        if (n == 0) {
            if (didWork) markReady(db);
            const int e = EmbeddingPass::embedPass(db);
            if (e < 0) {
                retryLater();
                break;
            }
            if (e == 0) {
                std::lock_guard held(worker().retryLock);
                worker().retryDelay = firstRetry;
                break;
            }
        }
        if (!reported.isValid() || reported.elapsed() > 1000) {
            WorkspaceIndex::publishCounts(db, double(started.nsecsElapsed()) / 1e9);
            reported.start();
        }
        didWork = true;
        if (n >= 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sqlite3_db_release_memory(db.handle());
    if (didWork) markReady(db);
    WorkspaceIndex::publishCounts(db, double(started.nsecsElapsed()) / 1e9);
}

void runWorker()
{
    Worker& w = worker();
    {
        std::lock_guard held(w.scheduleLock);
        w.scheduled = false;
        w.running = true;
    }
    if (!w.connection) {
        const QString path = databasePath();
        if (!path.isEmpty()) try {
                w.connection = std::make_unique<SQLite>(path, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
            } catch (const SQLite::Failure&) {
            }
    }
    while (!w.quitting) {
        if (w.connection) runPass(*w.connection);
        std::lock_guard held(w.scheduleLock);
        if (w.again) {
            w.again = false;
            continue;
        }
        w.running = false;
        return;
    }
    std::lock_guard held(w.scheduleLock);
    w.running = false;
}

const char* const itemSQL = "SELECT n.title, n.kind, n.deleted_at IS NOT NULL, coalesce(n.path, ''), p.title, t.source, "
                            "t.text\nFROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id LEFT JOIN node_text t ON "
                            "t.node_id = n.id WHERE n.id = ?";

// The item behind one queue row as the worker reads it; absent when the
// item is gone, trashed, or could not be read.
struct ItemRow {
    QString title;
    QString kind;
    QString path;
    std::optional<QString> parentTitle;
    std::optional<QString> source;
    std::optional<QString> text;
};

// `row` is the batch's statement of itemSQL; none when it could not be
// prepared. Adds the item's text length in UTF-8 to `bytes`.
std::optional<ItemRow> readItem(SQLite::Statement* row, const QString& id, qint64& bytes)
{
    if (!row) return std::nullopt;
    try {
        row->bind({id});
        if (!row->step() || row->int_(2) != 0) return std::nullopt;
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
    ItemRow item{row->string(0), row->string(1), row->string(3), row->text(4), row->text(5), row->text(6)};
    // The stored text's own length in UTF-8, without converting it back.
    bytes += item.text ? sqlite3_column_bytes(row->raw(), 6) : 0;
    return item;
}

// The item cut into what the store wants; touches nothing shared, so the
// items of one batch are cut side by side.
void cutItem(WorkspaceIndex::Work& work, const std::optional<ItemRow>& read)
{
    if (!read) return;
    const ItemRow& item = *read;
    work.title = WorkspaceIndex::chunkTitle(item.title, item.parentTitle);
    work.hash =
        WorkspaceIndex::stableHash(work.title + QChar(0x0001) + item.kind + QChar(0x0001) + item.text.value_or(QString()));
    const bool hasText = item.text && !item.text->isEmpty();
    if (WorkspaceIndex::isIgnoredPath(item.path)) {
        work.pieces = std::nullopt;
        work.title.clear();
        work.hash = 0;
    } else if (!hasText) {
        work.pieces = std::vector<WorkspaceIndex::Piece>{{std::nullopt, QString()}};
    } else {
        work.pieces = WorkspaceIndex::pieces(*item.text);
        work.prose = WorkspaceIndex::isProse(item.kind, WorkspaceIndex::extensionOf(item.path), item.source);
    }
}

// Cuts every read item of the batch into its Work, in place, so that the
// batch keeps its queue order, on this thread and a few cutters.
void cutAll(std::vector<WorkspaceIndex::Work>& batch, const std::vector<std::optional<ItemRow>>& items)
{
    const size_t n = batch.size();
    // A helper for every few items: an item takes some tens of microseconds.
    PoolShare::each(worker().cutters, int(n / 4), n, [&](size_t i) { cutItem(batch[i], items[i]); });
}

// The full-text segments there are, read one segment id at a time from the
// segment index's key rather than row by row through its pages.
const char* const segmentCountSQL =
    "WITH RECURSIVE s(id) AS (SELECT min(segid) FROM chunk_fts_idx UNION ALL"
    " SELECT (SELECT min(segid) FROM chunk_fts_idx WHERE segid > s.id) FROM s WHERE s.id IS NOT NULL)"
    " SELECT count(id) FROM s";

// While batches follow one another the full-text index merges its segments
// sixteen at a time. Once the queue is empty, segments are merged until no
// more than sixteen remain, so that a query with many terms looks each up in
// a few segments rather than in dozens: a pasted passage takes about 1.4 ms
// more for every segment. It stops there rather than merge them all into
// one, which rewrote the whole index each time the queue emptied: FTS5
// merges the level holding the most segments first, as a rule the last
// batches' small ones, and those alone are usually enough. It merges 64
// pages at a time, FTS5's own unit of work, so that it stops little past
// the point where few enough are left; a merge it leaves begun goes on with
// the next batches.
void mergeSegments(SQLite& db)
{
    while (count(db, segmentCountSQL) > mostSegmentsAtRest) {
        const qint64 before = sqlite3_total_changes64(db.handle());
        if (sqlite3_exec(db.handle(), "INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('merge', 64)", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            return;
        // A merge with nothing left to do changes no more than its own command row.
        if (sqlite3_total_changes64(db.handle()) - before < 2) return;
    }
}

} // namespace

WorkspaceIndex& WorkspaceIndex::shared()
{
    static WorkspaceIndex* instance = new WorkspaceIndex;
    return *instance;
}

void WorkspaceIndex::start(Library& library)
{
    if (isToolServer()) return;
    {
        std::lock_guard held(worker().pathLock);
        worker().databasePath = library.databasePath();
    }
    schedule();
    setUpSmartSearch([] { schedule(); });
    const QString path = library.databasePath();
    worker().queue.async([path] {
        try {
            SQLite db(path, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
            relabelPicturesAndVideos(db);
        } catch (const SQLite::Failure&) {
            return;
        }
        onMain([] {
            if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
        });
    });
    // One listener for the process, however often a library opens.
    static const bool listening = [this] {
        listenForTestVerbs();
        return true;
    }();
    (void)listening;
}

void WorkspaceIndex::schedule()
{
    if (databasePath().isEmpty()) return;
    Worker& w = worker();
    {
        std::lock_guard held(w.scheduleLock);
        if (w.running) {
            w.again = true;
            return;
        }
        if (w.scheduled) return;
        w.scheduled = true;
    }
    onMain([] {
        QTimer::singleShot(scheduleDelayMs, QCoreApplication::instance(), [] { worker().queue.async(runWorker); });
    });
}

void WorkspaceIndex::hold()
{
    ++worker().holds;
}

void WorkspaceIndex::release()
{
    if (--worker().holds == 0) schedule();
}

int WorkspaceIndex::drainQueue(SQLite& db)
{
    QHash<QString, qint64>& parked = worker().parked;
    std::vector<std::pair<qint64, QString>> rows;
    // The batches follow one another on the index's own connection: its
    // write-ahead log is copied into the database every 64 MB rather than
    // every 4 MB, and once more when the queue is empty, so that the pages
    // every batch changes again (the full-text segments, the last pages of
    // the chunk tables) are copied once for many batches, not once for each.
    // Each copy waits for the disk three times (the log before it, the
    // database after it, the restarted log's header): 10,000 documents wait
    // 9 times rather than 15. The log restarted after a copy keeps the disk
    // space it has up to those 64 MB: cut back to 4 MB each time, it grew
    // again by allocating every block anew. The next write of another
    // connection still cuts it back to that connection's own limit.
    // The merges of the full-text segments and the copies read back pages a
    // batch wrote a moment before: 16 MB of cache keeps most of them, where
    // a connection's own 2 MB read a third more pages back from the disk;
    // the pass gives the memory back when it ends.
    sqlite3_exec(db.handle(), "PRAGMA wal_autocheckpoint=16384; PRAGMA journal_size_limit=67108864; PRAGMA cache_size=-16384",
                 nullptr, nullptr, nullptr);
    try {
        rows = db.query<std::pair<qint64, QString>>(
            QStringLiteral("SELECT seq, node_id FROM chunk_queue ORDER BY seq LIMIT ?"), {batchRows + int(parked.size())},
            [](SQLite::Statement& s) { return std::pair(s.int_(0), s.string(1)); });
    } catch (const SQLite::Failure&) {
        return 0;
    }
    std::erase_if(rows, [&](const auto& row) { return parked.value(row.second, -1) == row.first; });
    if (rows.size() > size_t(batchRows)) rows.resize(batchRows);
    if (rows.empty()) {
        if (std::exchange(worker().unmerged, false)) mergeSegments(db);
        sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return 0;
    }
    std::vector<Work> batch;
    std::vector<std::optional<ItemRow>> items;
    {
        // The batch's items are read in one read transaction: on its own each
        // read would take and give back a snapshot of the log.
        const bool reading = sqlite3_get_autocommit(db.handle()) &&
                             sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        const auto readDone = qScopeGuard([&] {
            if (reading) sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
        });
        std::unique_ptr<SQLite::Statement> item;
        try {
            item = db.prepare(QString::fromLatin1(itemSQL));
        } catch (const SQLite::Failure&) {
        }
        qint64 bytes = 0;
        for (const auto& [seq, id] : rows) {
            if (bytes > batchBytes) break;
            WorkspaceIndex::Work& work = batch.emplace_back();
            work.seq = seq;
            work.nodeID = id;
            items.push_back(readItem(item.get(), id, bytes));
        }
    }
    // Only the rows taken are cut, once they are all read.
    cutAll(batch, items);
    items.clear();
    try {
        db.transaction([&] { storeChunks(db, batch); });
        worker().unmerged = true;
        for (const Work& work : batch) parked.remove(work.nodeID);
        return int(batch.size());
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("workspace index: ") + failure.description());
        // Another writer held the database: no item is at fault, and the
        // whole batch waits for the next pass.
        if (failure.busy()) return 0;
    }
    // The batch went back whole; each item on its own keeps one that fails
    // every time from holding up the rest behind it.
    int stored = 0;
    for (const Work& work : batch) {
        try {
            db.transaction([&] { storeChunks(db, {work}); });
            worker().unmerged = true;
            parked.remove(work.nodeID);
            ++stored;
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("workspace index: ") + work.nodeID + QStringLiteral(" is left out: ") +
                failure.description());
            if (failure.busy()) break;
            parked.insert(work.nodeID, work.seq);
        }
    }
    return stored;
}

WorkspaceIndex::Counts WorkspaceIndex::readCounts(SQLite& db)
{
    Counts out;
    out.items = count(db, "SELECT count(*) FROM chunk_state");
    out.waiting = count(db, "SELECT count(*) FROM chunk_queue");
    out.chunks = count(db, "SELECT coalesce(max(id), 0) FROM chunks");
    out.unembedded = count(db, "SELECT count(*) FROM chunks WHERE prose = 1 AND vec IS NULL");
    out.reading = count(db, "SELECT count(*) FROM nodes n LEFT JOIN node_text t ON t.node_id = n.id WHERE n.kind = "
                            "'file' AND n.deleted_at IS NULL AND n.path IS NOT NULL AND (t.node_id IS NULL OR t.source "
                            "= 'scan')");
    return out;
}

void WorkspaceIndex::publishCounts(SQLite& db, double seconds)
{
    Counts next = readCounts(db);
    next.seconds = seconds;
    onMain([next] { shared().setCounts(next); });
}

void WorkspaceIndex::setCounts(Counts next)
{
    next.backlog = next.unembedded == 0 ? 0 : std::max(next.unembedded, m_counts.backlog);
    if (next == m_counts) return;
    m_counts = next;
    Q_EMIT countsChanged();
}

} // namespace corbelia
