#pragma once

#include "platform/MainThread.h"

#include <QThreadPool>
#include <exception>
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

// Runs `work` on a thread of `pool` and hands its result, or the failure it
// threw, to `done` on the main thread.
template <typename T>
void detachFileWork(QThreadPool& pool, std::function<T()> work, std::function<void(T, std::exception_ptr)> done)
{
    pool.start([work = std::move(work), done = std::move(done)] {
        T result{};
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        onMain([done, result = std::move(result), failure] { done(result, failure); });
    });
}

} // namespace corbelia
