#pragma once

#include <QThreadPool>
#include <cstddef>
#include <functional>

namespace corbelia {

// One job shared between the thread that asks for it and a few threads of a
// pool. The caller always takes part and never waits for a helper the pool
// has not started: a pool busy with other work only makes the job slower,
// never holds it up, and a helper the pool starts after the job is over
// leaves at once. So a job may share a pool that its own caller runs on, or
// that many jobs share, without waiting on itself. No instances.
//
// Threads: the functions are called on the calling thread and, at once, on
// pool threads; nothing runs on a pool thread after the call returns, so
// they may refer to the caller's locals. Lifetime: the pool must outlive the
// call's late helpers (a pool kept for the process does); what a late
// helper holds is the job's bookkeeping alone, never the caller's functions.
class PoolShare {
public:
    PoolShare() = delete;

    // Runs `help` on up to `helpers` threads of `pool` (no more than the
    // pool's thread count) while this thread runs `own`, and returns once
    // `own` has returned and every helper that began `help` has returned.
    // Since a helper may never begin, `own` must not wait for what only
    // `help` does. What `own` threw is thrown here after that wait, or else
    // the first thing a helper threw.
    static void run(QThreadPool& pool, int helpers, const std::function<void()>& help,
                    const std::function<void()>& own);

    // Hands each of `count` items to `item` once: this thread and up to
    // `helpers` threads of `pool` (no more than the items) each claim the
    // next item nobody has, until none is left, so items finish in no set
    // order and each should write only its own result. Returns once every
    // item is done. Once an item throws, the items nobody has claimed yet
    // are dropped and the throw is passed on as run() passes it.
    static void each(QThreadPool& pool, int helpers, size_t count, const std::function<void(size_t)>& item);
};

} // namespace corbelia
