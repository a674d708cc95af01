#include "platform/PoolShare.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace corbelia {

namespace {

// What the caller and its helpers share; the helpers' runnables keep it
// alive, since a late one may start after the caller has returned.
struct Share {
    std::mutex mutex;
    std::condition_variable idle;
    int helping = 0;   // helpers inside help
    bool over = false; // the caller is done: helpers still to start leave
    std::function<void()> help;
    std::exception_ptr thrown;
};

// A helper's turn, on a pool thread: nothing once the job is over.
void helpWith(Share& share)
{
    {
        const std::lock_guard held(share.mutex);
        if (share.over) return;
        ++share.helping;
    }
    std::exception_ptr thrown;
    try {
        share.help();
    } catch (...) {
        thrown = std::current_exception();
    }
    const std::lock_guard held(share.mutex);
    if (thrown && !share.thrown) share.thrown = std::move(thrown);
    if (--share.helping == 0) share.idle.notify_all();
}

// Ends the job for the helpers: those still to start leave, and this waits
// for those inside help. None calls it again, so it is dropped here rather
// than with the last late runnable on a pool thread. Returns what a helper
// threw.
std::exception_ptr finish(Share& share)
{
    std::unique_lock held(share.mutex);
    share.over = true;
    share.idle.wait(held, [&] { return share.helping == 0; });
    share.help = nullptr;
    return std::exchange(share.thrown, nullptr);
}

} // namespace

void PoolShare::run(QThreadPool& pool, int helpers, const std::function<void()>& help, const std::function<void()>& own)
{
    helpers = std::min(helpers, pool.maxThreadCount());
    if (helpers <= 0) {
        own();
        return;
    }
    auto share = std::make_shared<Share>();
    share->help = help;
    try {
        for (int h = 0; h < helpers; ++h) pool.start([share] { helpWith(*share); });
    } catch (...) {
        // The helpers started so far must not outlive the call either.
        finish(*share);
        throw;
    }
    std::exception_ptr ownThrown;
    try {
        own();
    } catch (...) {
        ownThrown = std::current_exception();
    }
    const std::exception_ptr helperThrown = finish(*share);
    if (ownThrown) std::rethrow_exception(ownThrown);
    if (helperThrown) std::rethrow_exception(helperThrown);
}

void PoolShare::each(QThreadPool& pool, int helpers, size_t count, const std::function<void(size_t)>& item)
{
    std::atomic<size_t> next{0};
    const auto claim = [&] {
        try {
            for (size_t i = next++; i < count; i = next++) item(i);
        } catch (...) {
            next = count;
            throw;
        }
    };
    run(pool, int(std::min<size_t>(size_t(std::max(helpers, 0)), count)), claim, claim);
}

} // namespace corbelia
