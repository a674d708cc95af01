/*
 * Keeps a stack of jobs beside a thread pool: add() pushes a job and queues a pool task, which
 * pops whatever is on top once it starts. One mutex guards the stack and the stop flag, and jobs
 * run outside it.
 */
#include "media/NewestFirst.h"

#include <QThreadPool>

namespace corbelia {

NewestFirst::NewestFirst(const QString& name, int width, QThread::Priority quality)
    : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setObjectName(name);
    m_pool->setMaxThreadCount(width);
    m_pool->setThreadPriority(quality);
}

NewestFirst::~NewestFirst()
{
    // Pool tasks use the mutex and the stack, which are destroyed before the pool, so they must
    // finish first.
    m_pool->waitForDone();
}

void NewestFirst::add(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_waiting.push_back(std::move(job));
    }
    m_pool->start([this] {
        std::function<void()> next;
        {
            std::lock_guard lock(m_mutex);
            // Tasks queued before stop() still start, and find the stack emptied.
            if (m_waiting.empty()) return;
            next = std::move(m_waiting.back());
            m_waiting.pop_back();
        }
        next();
    });
}

void NewestFirst::waitForDone()
{
    m_pool->waitForDone();
}

void NewestFirst::stop()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_waiting);
    }
    // Let go outside the lock: what a job holds may do anything when it goes.
    dropped.clear();
}

} // namespace corbelia
