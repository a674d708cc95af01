#include "platform/SerialQueue.h"

#include "platform/Log.h"

#include <exception>
#include <memory>
#include <pthread.h>

namespace corbelia {

SerialQueue::SerialQueue(QString name)
    : m_name(std::move(name))
{
    m_thread = std::thread([this] { loop(); });
    // Thread names are capped at 15 bytes; keep the distinctive tail.
    QByteArray short_ = m_name.toUtf8();
    if (short_.size() > 15) short_ = short_.right(15);
    pthread_setname_np(m_thread.native_handle(), short_.constData());
}

SerialQueue::~SerialQueue()
{
    finish();
}

void SerialQueue::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_items.push_back({std::move(work), false});
    }
    m_wake.notify_one();
}

namespace {

// What a sync() caller and the worker share: each holds it, so the worker's
// last steps, the unlock and the wake-up after it, touch memory that is still
// its own even when the caller has already seen `done` and returned.
struct Handoff {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::exception_ptr failure;
};

} // namespace

void SerialQueue::sync(const std::function<void()>& work)
{
    auto handoff = std::make_shared<Handoff>();
    {
        std::lock_guard lock(m_mutex);
        // A stopped queue drops the work, as async() does: no worker is
        // left to run it.
        if (m_stopped) return;
        // `work` stays the caller's: it is read only before `done`, while
        // the caller is still waiting for it.
        m_items.push_back({[handoff, work = &work] {
                               std::exception_ptr failure;
                               try {
                                   (*work)();
                               } catch (...) {
                                   failure = std::current_exception();
                               }
                               {
                                   std::lock_guard lock(handoff->mutex);
                                   handoff->failure = std::move(failure);
                                   handoff->done = true;
                               }
                               handoff->wake.notify_all();
                           },
                           true});
    }
    m_wake.notify_one();
    std::unique_lock lock(handoff->mutex);
    handoff->wake.wait(lock, [&] { return handoff->done; });
    if (handoff->failure) std::rethrow_exception(handoff->failure);
}

void SerialQueue::stop()
{
    std::deque<Item> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return;
        m_stopped = true;
        m_stopping = true;
        std::deque<Item> kept;
        for (Item& item : m_items) (item.waited ? kept : dropped).push_back(std::move(item));
        m_items.swap(kept);
    }
    // Released outside the lock: what the dropped work holds may do
    // anything when it goes, even let the running item finish.
    dropped.clear();
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SerialQueue::run(const std::function<void()>& item) const
{
    // One failed work item must not end the process or the queue: it is
    // logged, and the next item runs.
    try {
        item();
    } catch (const std::exception& failure) {
        log(QStringLiteral("queue %@: a work item failed: %@"), m_name, QString::fromUtf8(failure.what()));
    } catch (...) {
        log(QStringLiteral("queue %@: a work item failed"), m_name);
    }
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::loop()
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
            if (m_items.empty()) {
                // Stopping and drained: what comes later finds no worker, so
                // it is dropped rather than left waiting.
                m_stopped = true;
                return;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        run(item.work);
    }
}

} // namespace corbelia
