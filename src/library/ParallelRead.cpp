#include "library/ParallelRead.h"

#include "library/HeldConnection.h"
#include "library/RowChunk.h"

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace corbelia {

namespace {

// Chunks read and not yet handed on: waiting, being decoded, decoded.
constexpr size_t mostInFlight = 8;

} // namespace

struct ParallelRead::State {
    std::mutex mutex;
    // To the calling thread: the pool claimed the read, read or decoded a
    // chunk, read the last row or ended, or a decoder ended.
    std::condition_variable changed;
    std::condition_variable space; // to the reader: a chunk was handed on, or the read stopped
    std::condition_variable work;  // to the decoders: a chunk was read, the rows ended, or the read stopped
    std::deque<std::pair<size_t, RowChunk>> read; // by number, in order; not yet begun
    // From chunk number `handed` on: the decoded ones, none while one is
    // waiting or being decoded.
    std::deque<std::optional<RowDecoder::Rows>> decoded;
    std::vector<RowChunk> emptyChunks;
    std::vector<RowDecoder::Rows> emptyRows;
    std::optional<SQLite::Failure> failure;
    size_t readCount = 0;   // chunks read
    size_t handed = 0;      // chunks handed to `take`
    size_t decoders = 0;    // jobs of the pool that claimed decoding and have not ended
    bool here = false;      // the calling thread reads
    bool onPool = false;    // a thread of the pool reads
    bool rowsEnded = false; // the statement stepped to its end
    bool ended = false;     // the reading job ended
    bool stopped = false;

    RowDecoder::Rows takeEmptyRows()
    {
        if (emptyRows.empty()) return {};
        RowDecoder::Rows rows = std::move(emptyRows.back());
        emptyRows.pop_back();
        return rows;
    }
};

ParallelRead::ParallelRead(SQLite& db, SQLite::Statement& statement, QThreadPool* pool, std::function<void()> then)
    : m_db(db), m_statement(statement), m_pool(pool), m_then(std::move(then)), m_state(std::make_shared<State>())
{
    if (!pool) {
        m_state->here = true;
        return;
    }
    pool->start([this, state = m_state] {
        {
            std::lock_guard lock(state->mutex);
            if (state->here) return;
            state->onPool = true;
            state->changed.notify_one();
        }
        readOnPool();
    });
}

ParallelRead::~ParallelRead()
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    if (!state.onPool) {
        state.here = true; // a job that begins late reads nothing
        return;
    }
    state.stopped = true;
    state.space.notify_one();
    state.work.notify_all();
    state.changed.wait(lock, [&] { return state.ended && state.decoders == 0; });
}

void ParallelRead::run(std::vector<RowDecoder>& decoders, const std::function<void(RowDecoder::Rows&)>& take)
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    if (!state.here && !state.changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return state.onPool; }))
        state.here = true;
    if (state.here) {
        lock.unlock();
        HeldConnection held(m_db);
        RowDecoder::Rows rows;
        stepChunks([&](RowChunk& chunk) {
            decoders.front().decode(chunk, rows);
            take(rows);
            chunk.clear();
            return true;
        });
        m_then();
        return;
    }
    for (size_t i = 1; i < decoders.size(); ++i)
        m_pool->start([this, state = m_state, decoder = &decoders[i]] {
            {
                std::lock_guard lock(state->mutex);
                if (state->stopped) return; // the read has ended
                ++state->decoders;
            }
            decodeOnPool(*decoder);
        });
    for (;;) {
        const auto ready = [&] { return !state.decoded.empty() && state.decoded.front(); };
        const auto ownTurn = [&] { return !state.read.empty() && state.read.front().first == state.handed; };
        state.changed.wait(lock, [&] {
            return ready() || ownTurn() || state.failure || (state.rowsEnded && state.handed == state.readCount);
        });
        RowDecoder::Rows rows;
        if (ready()) {
            rows = std::move(*state.decoded.front());
        } else if (ownTurn()) {
            // No decoder has begun the next chunk: waiting for one would
            // leave this thread idle.
            RowChunk chunk = std::move(state.read.front().second);
            state.read.pop_front();
            rows = state.takeEmptyRows();
            lock.unlock();
            decoders.front().decode(chunk, rows);
            chunk.clear();
            lock.lock();
            state.emptyChunks.push_back(std::move(chunk));
        } else if (state.failure) {
            throw *state.failure;
        } else {
            return; // every row handed on
        }
        if (!state.decoded.empty()) state.decoded.pop_front();
        ++state.handed;
        state.space.notify_one();
        lock.unlock();
        take(rows);
        rows.rows.clear();
        lock.lock();
        state.emptyRows.push_back(std::move(rows));
    }
}

void ParallelRead::finish()
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    if (!state.onPool) return;
    state.changed.wait(lock, [&] { return state.ended; });
    if (state.failure) throw *state.failure;
}

void ParallelRead::stepChunks(const std::function<bool(RowChunk&)>& hand)
{
    RowChunk chunk;
    for (;;) {
        const bool more = m_statement.step();
        if (more) chunk.add(m_statement.raw());
        if ((chunk.isFull() || (!more && !chunk.isEmpty())) && !hand(chunk)) return;
        if (!more) return;
    }
}

void ParallelRead::readOnPool()
{
    State& state = *m_state;
    try {
        HeldConnection held(m_db);
        bool stepped = true;
        stepChunks([&](RowChunk& chunk) {
            std::unique_lock lock(state.mutex);
            state.space.wait(lock, [&] { return state.stopped || state.readCount - state.handed < mostInFlight; });
            if (state.stopped) {
                stepped = false;
                return false;
            }
            state.read.emplace_back(state.readCount++, std::move(chunk));
            chunk = RowChunk();
            if (!state.emptyChunks.empty()) {
                chunk = std::move(state.emptyChunks.back());
                state.emptyChunks.pop_back();
            }
            state.work.notify_one();
            state.changed.notify_one();
            return true;
        });
        if (stepped) {
            {
                std::lock_guard lock(state.mutex);
                state.rowsEnded = true;
                state.work.notify_all();
                state.changed.notify_one();
            }
            m_then();
        }
    } catch (const SQLite::Failure& failure) {
        std::lock_guard lock(state.mutex);
        state.failure = failure;
    }
    // Told under the lock: once it is let go, the read may end and go.
    std::lock_guard lock(state.mutex);
    state.ended = true;
    state.work.notify_all();
    state.changed.notify_one();
}

void ParallelRead::decodeOnPool(RowDecoder& decoder)
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.work.wait(lock, [&] { return state.stopped || state.ended || state.rowsEnded || !state.read.empty(); });
        if (state.stopped || state.read.empty()) break;
        auto [number, chunk] = std::move(state.read.front());
        state.read.pop_front();
        RowDecoder::Rows rows = state.takeEmptyRows();
        lock.unlock();
        decoder.decode(chunk, rows);
        chunk.clear();
        lock.lock();
        const size_t at = number - state.handed;
        if (state.decoded.size() <= at) state.decoded.resize(at + 1);
        state.decoded[at] = std::move(rows);
        state.emptyChunks.push_back(std::move(chunk));
        state.changed.notify_one();
    }
    // Told under the lock: once it is let go, the read may end and go.
    --state.decoders;
    state.changed.notify_one();
}

} // namespace corbelia
