// A job shared between its caller and a pool: every item done once, the
// caller never held up by a pool whose threads are busy, and a helper that
// starts after the job leaves without touching it.

#include "platform/PoolShare.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corbelia::test {
namespace {

// Keeps every thread of a pool busy until let go, so that what is started
// on the pool after it waits in the pool's queue.
class Hold {
public:
    explicit Hold(QThreadPool& pool)
        : m_pool(pool)
    {
        for (int t = 0; t < pool.maxThreadCount(); ++t)
            pool.start([this] {
                std::unique_lock held(m_mutex);
                m_changed.wait(held, [this] { return m_let; });
            });
    }
    ~Hold()
    {
        letGo();
        m_pool.waitForDone();
    }
    void letGo()
    {
        const std::lock_guard held(m_mutex);
        m_let = true;
        m_changed.notify_all();
    }

private:
    QThreadPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_let = false;
};

// How often each item was done, and on which threads.
struct Tally {
    explicit Tally(size_t n)
        : times(n)
        , threads(n)
    {
    }
    void done(size_t i)
    {
        ++times[i];
        threads[i] = std::this_thread::get_id();
    }
    size_t onOtherThreads(std::thread::id caller) const
    {
        size_t other = 0;
        for (const std::thread::id& id : threads) other += id != caller;
        return other;
    }
    std::vector<std::atomic<int>> times;
    std::vector<std::thread::id> threads;
};

void expectEachOnce(const Tally& tally)
{
    for (size_t i = 0; i < tally.times.size(); ++i) EXPECT_EQ(tally.times[i].load(), 1) << "item " << i;
}

TEST(PoolShare, HelpersThatStartLateTakeUpTheItemsLeftAndEveryItemIsDoneOnce)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    auto hold = std::make_unique<Hold>(pool);
    const size_t n = 200;
    Tally tally(n);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable helped;
    bool helperDidOne = false;
    PoolShare::each(pool, 3, n, [&](size_t i) {
        tally.done(i);
        if (std::this_thread::get_id() != caller) {
            const std::lock_guard held(mutex);
            helperDidOne = true;
            helped.notify_all();
        } else if (i == 0) {
            // The pool frees its threads while the job is under way: the
            // helpers start now, and this thread waits until one has an item.
            hold->letGo();
            std::unique_lock held(mutex);
            helped.wait(held, [&] { return helperDidOne; });
        }
    });
    expectEachOnce(tally);
    EXPECT_GT(tally.onOtherThreads(caller), 0u);
    EXPECT_EQ(tally.threads[0], caller);
    hold.reset();
}

TEST(PoolShare, ReturnsWithoutWaitingForHelpersTheBusyPoolNeverStarted)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    Hold hold(pool);
    const std::thread::id caller = std::this_thread::get_id();
    const size_t n = 50;
    Tally tally(n);
    PoolShare::each(pool, 2, n, [&](size_t i) { tally.done(i); });
    expectEachOnce(tally);
    EXPECT_EQ(tally.onOtherThreads(caller), 0u);

    std::atomic<int> helped{0};
    bool owned = false;
    PoolShare::run(pool, 2, [&] { ++helped; }, [&] { owned = true; });
    EXPECT_TRUE(owned);

    // Let go, the pool starts the helpers both calls left queued: they leave
    // without running anything of a job that is over.
    hold.letGo();
    pool.waitForDone();
    expectEachOnce(tally);
    EXPECT_EQ(tally.onOtherThreads(caller), 0u);
    EXPECT_EQ(helped.load(), 0);
}

TEST(PoolShare, SmallPoolsAndFewItems)
{
    struct Case {
        int threads;
        size_t items;
    } cases[] = {{0, 0}, {0, 1}, {0, 5}, {1, 0}, {1, 1}, {1, 2}, {1, 100}, {4, 0}, {4, 1}, {4, 3}};
    const std::thread::id caller = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.items << " items");
        QThreadPool pool;
        pool.setMaxThreadCount(c.threads);
        Tally tally(c.items);
        PoolShare::each(pool, 8, c.items, [&](size_t i) { tally.done(i); });
        expectEachOnce(tally);
        // A pool of no threads starts no helper: the caller does them all.
        if (c.threads == 0) {
            EXPECT_EQ(tally.onOtherThreads(caller), 0u);
        }
        pool.waitForDone();
        expectEachOnce(tally);
    }
}

TEST(PoolShare, WhatAHelperThrowsReachesTheCallerOnceTheHelpersHaveStopped)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool helperIn = false;
    bool helperOut = false;
    const auto item = [&](size_t i) {
        if (std::this_thread::get_id() == caller) {
            // The caller's first item waits until the helper has one, so
            // that the helper surely takes part.
            if (i == 0) {
                std::unique_lock held(mutex);
                changed.wait(held, [&] { return helperIn; });
            }
            return;
        }
        {
            const std::lock_guard held(mutex);
            helperIn = true;
            changed.notify_all();
        }
        // Its first item throws.
        const std::lock_guard held(mutex);
        helperOut = true;
        throw std::runtime_error("helper failed");
    };
    EXPECT_THROW(PoolShare::each(pool, 1, 1000, item), std::runtime_error);
    {
        const std::lock_guard held(mutex);
        EXPECT_TRUE(helperOut);
    }

    // What the caller's own part throws is thrown after a running helper ends.
    bool started = false;
    bool go = false;
    bool ended = false;
    const auto help = [&] {
        std::unique_lock held(mutex);
        started = true;
        changed.notify_all();
        changed.wait(held, [&] { return go; });
        ended = true;
    };
    const auto own = [&] {
        std::unique_lock held(mutex);
        changed.wait(held, [&] { return started; });
        go = true;
        changed.notify_all();
        throw std::logic_error("own failed");
    };
    EXPECT_THROW(PoolShare::run(pool, 1, help, own), std::logic_error);
    const std::lock_guard held(mutex);
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace corbelia::test
