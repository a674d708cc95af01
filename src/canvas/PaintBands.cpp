#include "canvas/PaintBands.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace corbelia {

namespace {

// A screen drawn whole in bands takes every core but one for the short
// while it lasts: now that the bands share no counts, each thread more
// shortens the frame (fourteen threads drew it about a tenth sooner than
// eight). The machine keeps a core for other work (the raster engine's
// threads among it).
int helpers()
{
    static const int count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 2, 0, 15);
    return count;
}

QThreadPool& pool();

// The helpers' threads end with the application: each keeps font engines
// for the text it drew in Qt's storage for its thread, which is gone by the
// time statics are destroyed, so threads ending then would leak them.
void endHelpers()
{
    pool().waitForDone(); // also ends and removes the pool's threads
}

// Our own pool, its threads kept for the next frame.
struct Helpers {
    QThreadPool pool;
    Helpers()
    {
        pool.setMaxThreadCount(std::max(helpers(), 1));
        pool.setExpiryTimeout(-1);
        if (QCoreApplication::instance()) qAddPostRoutine(endHelpers);
    }
};

QThreadPool& pool()
{
    static Helpers made;
    return made.pool;
}

thread_local bool drawingBand = false;
std::atomic<bool> bandMissed{false};
std::mutex laterLock;
std::vector<std::function<void()>> kept;

} // namespace

bool PaintBands::inBand()
{
    return drawingBand;
}

PaintBands::InBand::InBand()
    : m_was(drawingBand)
{
    drawingBand = true;
}

PaintBands::InBand::~InBand()
{
    drawingBand = m_was;
}

void PaintBands::missed()
{
    bandMissed.store(true, std::memory_order_relaxed);
}

bool PaintBands::takeMissed()
{
    CORBELIA_ASSERT_MAIN();
    return bandMissed.exchange(false, std::memory_order_relaxed);
}

void PaintBands::later(std::function<void()> work)
{
    if (!work) return;
    if (!drawingBand) {
        work();
        return;
    }
    const std::lock_guard<std::mutex> held(laterLock);
    kept.push_back(std::move(work));
}

void PaintBands::runLater()
{
    CORBELIA_ASSERT_MAIN();
    std::vector<std::function<void()>> now;
    {
        const std::lock_guard<std::mutex> held(laterLock);
        now.swap(kept);
    }
    for (const std::function<void()>& work : now) work();
}

int PaintBands::threads()
{
    return helpers() + 1;
}

void PaintBands::run(int count, const std::function<void(int)>& part, const std::function<void(int)>& done)
{
    CORBELIA_ASSERT_MAIN();
    const auto hand = [&](int i) {
        if (done) done(i);
    };
    const int helping = std::min(count - 1, helpers());
    if (helping <= 0) {
        for (int i = 0; i < count; ++i) {
            part(i);
            hand(i);
        }
        return;
    }
    std::atomic<int> next{0};
    // The helpers' finished parts, handed over under the lock. A helper
    // says it is done under the lock and touches nothing of this run after:
    // the caller returns only once it holds the lock again.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> finished, handing;
    int busy = helping;
    for (int h = 0; h < helping; ++h)
        pool().start([&] {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                part(i);
                const std::lock_guard<std::mutex> held(lock);
                finished.push_back(i);
                changed.notify_one();
            }
            const std::lock_guard<std::mutex> held(lock);
            --busy;
            changed.notify_one();
        });
    const auto handFinished = [&] {
        {
            const std::lock_guard<std::mutex> held(lock);
            handing.swap(finished);
        }
        for (int i : handing) hand(i);
        handing.clear();
    };
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        handFinished();
        part(i);
        hand(i);
    }
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait(held, [&] { return busy == 0 || !finished.empty(); });
        if (finished.empty()) break;
        handing.swap(finished);
        held.unlock();
        for (int i : handing) hand(i);
        handing.clear();
        held.lock();
    }
}

} // namespace corbelia
