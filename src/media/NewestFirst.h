#pragma once

#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThreadPool;

namespace corbelia {

// A worker queue that runs its newest waiting job first: each added job
// starts one run, and each run takes whichever job is newest when it starts.
// So at most `width` jobs run at once and every job runs exactly once, while
// what was asked for last (what is on screen now) goes ahead of a backlog.
class NewestFirst {
public:
    NewestFirst(const QString& name, int width, QThread::Priority quality);
    ~NewestFirst();

    void add(std::function<void()> job);
    // Waits until no job waits or runs (tests and benchmarks).
    void waitForDone();
    // Drops the waiting jobs and takes no more; the running ones go on
    // (waitForDone() waits for them).
    void stop();

private:
    std::unique_ptr<QThreadPool> m_pool;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_waiting; // oldest first
    bool m_stopped = false;
};

} // namespace corbelia
