// Reading everything a load takes of the database in one state of it.

#include "library/LibrarySnapshot.h"

#include "library/ParallelRead.h"
#include "library/RowChunk.h"
#include "library/RowDecoder.h"
#include "library/SQLite.h"
#include "library/SnapshotBuilder.h"

#include <QThreadPool>
#include <algorithm>
#include <sqlite3.h>
#include <vector>

namespace corbelia {

namespace {

// A load reserves room for the rows it will read: the largest row number
// is found without reading the table and is at least the number of rows as
// a rule. A library that numbered its rows far apart just grows as it reads.
qsizetype expectedRows(SQLite& db)
{
    const std::vector<qint64> largest = db.query<qint64>(QStringLiteral("SELECT max(rowid) FROM nodes"), {},
                                                         [](SQLite::Statement& s) { return s.int_(0); });
    const qint64 rows = largest.empty() ? 0 : largest.front();
    return static_cast<qsizetype>(std::clamp<qint64>(rows, 0, 1 << 21));
}

// The spaces, the rows and the page stamps read in one state of the
// database. Each read alone takes the state of its own moment, so a writer
// of another process (the tool server) that commits between two of them
// would leave the load with half of each. A deferred transaction takes its
// state at its first read and keeps it to its end. A connection that
// threads share is left as it is, since their statements would join the
// transaction, and so is one in a transaction already.
class OneState {
public:
    explicit OneState(SQLite& db)
        : m_db(db), m_began(sqlite3_db_mutex(db.handle()) == nullptr && sqlite3_get_autocommit(db.handle()))
    {
        if (m_began) db.exec(QStringLiteral("BEGIN"));
    }
    ~OneState()
    {
        if (!m_began) return;
        try {
            m_db.exec(QStringLiteral("COMMIT"));
        } catch (const SQLite::Failure&) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (const SQLite::Failure&) {
            }
        }
    }
    OneState(const OneState&) = delete;
    OneState& operator=(const OneState&) = delete;

private:
    SQLite& m_db;
    bool m_began;
};

} // namespace

LibrarySnapshot LibrarySnapshot::read(SQLite& db, QThreadPool* helpers)
{
    const OneState oneState(db); // its statements end before it does
    LibrarySnapshot snapshot;
    snapshot.spaces = db.query<Space>(QStringLiteral("SELECT id, slug, name, mode, folder FROM spaces ORDER BY created_at"),
                                      {}, [](SQLite::Statement& s) {
                                          return Space{s.string(0), s.string(1), s.string(2),
                                                       Space::modeFromText(s.string(3)).value_or(Space::Mode::local),
                                                       s.string(4)};
                                      });
    const qsizetype expected = expectedRows(db);
    // A few chunks are read at once on one thread. Beside the reading
    // thread, which is the longest part, two decoders of the pool keep up
    // with it; the calling thread's join of their rows is far lighter.
    const bool small = expected < qsizetype(4 * RowChunk::rowsPerChunk);
    QThreadPool* pool = small ? nullptr : helpers;
    const size_t poolDecoders = pool ? size_t(std::clamp(pool->maxThreadCount() - 1, 0, 2)) : 0;
    std::vector<RowDecoder> decoders;
    for (size_t i = 0; i <= poolDecoders; ++i) decoders.emplace_back(i);
    SnapshotBuilder builder(snapshot, expected, decoders.size());
    {
        auto statement = db.prepare(QString::fromUtf8(RowChunk::nodesSelect));
        statement->bind({});
        auto pages = db.prepare(QStringLiteral("SELECT node_id, updated_at FROM pages"));
        pages->bind({});
        // The page stamps are read on the reading thread once the rows are
        // read, while this thread builds the child lists.
        const auto readStamps = [&] {
            while (pages->step()) snapshot.pageStamps.insert(pages->string(0), pages->double_(1));
        };
        ParallelRead read(db, *statement, pool, readStamps);
        read.run(decoders, [&](RowDecoder::Rows& rows) { builder.take(rows); });
        builder.finish();
        read.finish();
    }
    return snapshot;
}

} // namespace corbelia
