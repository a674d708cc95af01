/*
 * Keeps one database connection and one loaded vector matrix for searching, and lets the matrix go
 * when searches stop. The shared Reader has no lock, so work on it belongs on queue().
 * connection() comes before matrix(), since a change of path drops what was loaded for the old
 * library.
 */
#include "search/IndexReader.h"

#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <sqlite3.h>

namespace corbelia {

namespace {

constexpr int idleSeconds = 180;

struct Reader {
    QString path;
    std::unique_ptr<SQLite> db;
    std::shared_ptr<const Matrix> matrix;
    // The stamp and model of the last load that found no vector: reading the
    // whole chunks table again is pointless until the stamp moves, since
    // vectors arriving change the number of chunks still waiting for one.
    std::optional<std::pair<QString, QString>> foundNothing;
    QElapsedTimer lastSearch; // invalid until the first search
    SerialQueue queue{QStringLiteral("corbelia.workspace-index.search")};
};

Reader& reader()
{
    static Reader* made = [] {
        auto* r = new Reader;
        qAddPostRoutine([] { reader().queue.stop(); });
        return r;
    }();
    return *made;
}

void idleCheck()
{
    Reader& r = reader();
    // Each search sets its own timer, and an early one finds too little time gone: with searches
    // at 0 s and 100 s, the check at 181 s sees 81 s and leaves, and the one at 281 s clears.
    if (r.lastSearch.isValid() && r.lastSearch.elapsed() < qint64(idleSeconds) * 1000) return;
    r.matrix.reset();
    r.foundNothing.reset();
    if (r.db) sqlite3_db_release_memory(r.db->handle());
}

} // namespace

SerialQueue& IndexReader::queue()
{
    return reader().queue;
}

// The Reader keeps ownership, and the pointer ends when another path is asked for. Null when the
// database can't be opened.
SQLite* IndexReader::connection(const QString& path)
{
    Reader& r = reader();
    if (r.db && r.path == path) return r.db.get();
    r.db.reset();
    r.path.clear();
    // Another library's stamps say nothing about this one's vectors.
    r.matrix.reset();
    r.foundNothing.reset();
    try {
        r.db = std::make_unique<SQLite>(path, SQLite::Sharing::threads, SQLite::Opening::existingOnly);
        r.path = path;
    } catch (const SQLite::Failure&) {
        return nullptr;
    }
    return r.db.get();
}

std::shared_ptr<const Matrix> IndexReader::matrix(SQLite& db, const QString& stamp, const QString& model, double tolerance)
{
    Reader& r = reader();
    // A matrix of the same model serves while the stamp matches, or for `tolerance` seconds after
    // loading even if the stamp has moved: with 30, one loaded 12 s ago is used again.
    const bool fresh = r.matrix && r.matrix->model == model &&
                       (r.matrix->stamp == stamp ||
                        r.matrix->loaded.msecsTo(QDateTime::currentDateTimeUtc()) <= qint64(tolerance * 1000));
    const bool knownEmpty = !r.matrix && !stamp.isEmpty() && r.foundNothing == std::pair(stamp, model);
    if (!fresh && !knownEmpty) {
        r.matrix.reset();
        r.foundNothing.reset();
        if (std::optional<Matrix> loaded = Matrix::load(db, stamp, model))
            r.matrix = std::make_shared<const Matrix>(std::move(*loaded));
        else
            r.foundNothing = std::pair(stamp, model);
    }
    return r.matrix;
}

std::optional<QString> IndexReader::storedModel(SQLite& db)
{
    try {
        const auto rows = db.query<QString>(QStringLiteral("SELECT value FROM index_meta WHERE key = 'vectors.model'"), {},
                                            [](SQLite::Statement& s) { return s.string(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

void IndexReader::searched()
{
    reader().lastSearch.start();
    // The timer needs a thread with an event loop; the check itself then goes back to the queue.
    onMain([] {
        QTimer::singleShot((idleSeconds + 1) * 1000, QCoreApplication::instance(),
                           [] { reader().queue.async(idleCheck); });
    });
}

} // namespace corbelia
