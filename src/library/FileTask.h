#pragma once

#include "platform/MainThread.h"

#include <QThreadPool>
#include <functional>
#include <vector>

namespace corbelia {

// The end of one save or put-back of a file, which later work on the same
// file waits for. Its value says whether the work succeeded. Main thread only.
class FileTask {
public:
    bool finished() const { return m_finished; }
    bool value() const { return m_value; }
    // Runs `next` with the value once the task has finished (at once when it has).
    void then(std::function<void(bool)> next);
    void finish(bool value);

private:
    bool m_finished = false;
    bool m_value = false;
    std::vector<std::function<void(bool)>> m_waiting;
};

// Runs `work` on a thread of `pool` and hands its outcome to `done` on the
// main thread. `work` never throws: its failures are part of its outcome.
template <typename Outcome>
void detachFileWork(QThreadPool& pool, std::function<Outcome()> work, std::function<void(const Outcome&)> done)
{
    pool.start([work = std::move(work), done = std::move(done)] {
        onMain([done, outcome = work()] { done(outcome); });
    });
}

} // namespace corbelia
