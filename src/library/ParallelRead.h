#pragma once

#include "library/RowDecoder.h"
#include "library/SQLite.h"

#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace corbelia {

class RowChunk;

// Steps a statement on a thread of `pool` into chunks of rows, decodes the
// chunks on more threads of the pool, and hands them decoded to the calling
// thread in the statement's order, so that what the calling thread builds
// out of them comes out as a read on one thread would. A reader that gets
// ahead waits, so that few rows are held twice. With no pool, or when the
// pool has not begun the read soon, the calling thread reads and decodes
// too, a chunk at a time; a chunk no decoder of the pool has begun when its
// turn comes is decoded by the calling thread.
//
// Threads and lifetimes: the thread that steps holds the connection for the
// whole read (see HeldConnection), and after the rows it runs `then`, a
// smaller read of the same connection, while the calling thread finishes
// with the last rows. Decoder 0 is the calling thread's; decoder i, from 1
// on, is used only by the i-th job of the pool. The jobs keep the state they
// share with the read, since they may begin after the read has ended; they
// touch the statement or a decoder only once they claimed work, and the
// read's end waits for every job that did. The read, the statement, the
// decoders and the pool outlive its destructor.
class ParallelRead {
public:
    ParallelRead(SQLite& db, SQLite::Statement& statement, QThreadPool* pool, std::function<void()> then);
    ~ParallelRead();
    ParallelRead(const ParallelRead&) = delete;
    ParallelRead& operator=(const ParallelRead&) = delete;

    // Hands every row to `take` decoded, a chunk at a time, in the
    // statement's order; the pool decodes with decoders[1] on.
    void run(std::vector<RowDecoder>& decoders, const std::function<void(RowDecoder::Rows&)>& take);
    // Waits for `then` to end, after run().
    void finish();

private:
    struct State;

    void readOnPool();
    void decodeOnPool(RowDecoder& decoder);
    // Steps the statement to its end, handing each full chunk and the last
    // one to `hand`, which leaves in it the chunk to fill next and answers
    // false to stop the read. The caller holds the connection.
    void stepChunks(const std::function<bool(RowChunk&)>& hand);

    SQLite& m_db;
    SQLite::Statement& m_statement;
    QThreadPool* m_pool;
    std::function<void()> m_then;
    std::shared_ptr<State> m_state;
};

} // namespace corbelia
