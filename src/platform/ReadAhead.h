#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corbelia {

// A read made on a thread of its own, waited for by any thread. The wait is
// a plain lock and condition, which tools that watch threads (valgrind's
// helgrind) see as the threads do; a future's wait they cannot see.
class ReadAhead {
public:
    ReadAhead() = default;
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Qt's font list, which the launch reads ahead (interface/FontsAhead):
    // Qt looks a family up in the list without its lock, so a lookup from
    // any folder, on any thread, waits here first. Below the folders that
    // draw text, so that each of them can wait without reaching up.
    static ReadAhead& fontList();

    // False when a read was started before.
    bool start(std::function<void()> work);
    // Until the read is done, when one was started.
    void wait();

private:
    std::mutex m_lock;
    std::condition_variable m_finished;
    bool m_started = false;
    bool m_running = false;
    std::thread m_thread;
};

} // namespace corbelia
