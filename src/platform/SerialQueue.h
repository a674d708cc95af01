#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace corbelia {

// A named serial queue: one worker thread that runs submitted work items in
// order. Results go back to the main thread with onMain().
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    ~SerialQueue(); // finish()
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& name() const { return m_name; }
    // Queues `work`; an exception it throws is logged, never passed on.
    void async(std::function<void()> work);
    // Runs `work` on the queue and waits for it; never call from the queue
    // itself. Rethrows, on the calling thread, what `work` threw.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;
    // Drops the async() work not yet started, finishes the running item and
    // what sync() callers wait for, and joins the worker; later work is
    // dropped (sync() then returns without running it).
    // For a queue that outlives the application object: its worker must be
    // gone before the process tears down what the work uses. Never call it
    // from the queue itself.
    void stop();
    // Runs the work queued so far, and what that work queues on its own
    // queue while it runs, then joins the worker; later work is dropped.
    // For a queue whose owner goes before the process does, or that must
    // not outlive the application object and holds work worth keeping.
    // Never call it from the queue itself.
    void finish();

private:
    void loop();
    void run(const std::function<void()>& item) const;

    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    struct Item {
        std::function<void()> work;
        bool waited = false; // a sync() caller waits for it
    };
    std::deque<Item> m_items;
    bool m_stopping = false;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace corbelia
