/*
 * Runs one piece of work per object on its own thread; waiters block until a flag is cleared under
 * the lock, or pass at once if nothing was started.
 */
#include "platform/ReadAhead.h"

namespace corbelia {

ReadAhead::~ReadAhead()
{
    wait();
    // The flag clears before the thread has exited, and destroying a joinable std::thread would
    // terminate the process.
    if (m_thread.joinable()) m_thread.join();
}

ReadAhead& ReadAhead::fontList()
{
    static ReadAhead read;
    return read;
}

bool ReadAhead::start(std::function<void()> work)
{
    const std::lock_guard<std::mutex> locked(m_lock);
    if (m_started) return false;
    m_started = true;
    m_running = true;
    m_thread = std::thread([this, work = std::move(work)] {
        work();
        const std::lock_guard<std::mutex> done(m_lock);
        m_running = false;
        m_finished.notify_all();
    });
    return true;
}

void ReadAhead::wait()
{
    std::unique_lock<std::mutex> locked(m_lock);
    m_finished.wait(locked, [this] { return !m_running; });
}

} // namespace corbelia
