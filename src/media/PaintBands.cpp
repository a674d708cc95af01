#include "media/PaintBands.h"

#include "platform/HandOvers.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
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

// What a run gives its helpers: its parts, where they take the next, and
// where they hand back what they did. It lives on the caller's stack until
// every helper has said it is done with it.
struct Run {
    int count = 0;
    const std::function<void(int)>* part = nullptr;
    std::atomic<int> next{0};
    // The helpers' finished parts, handed over under the lock. A helper
    // says it is done under the lock and touches nothing of this run after:
    // the caller returns only once it holds the lock again.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> finished;
    int busy = 0;
};

// Our own helper threads, each waiting between runs on one word that
// changes for each run. Starting a pool's task for each helper cost the
// caller a wake-up each (and a fight over the pool's lock with the helpers
// it had woken); here the caller wakes two, and each helper woken wakes two
// more before it starts, so that the wake-ups spread over the helpers.
class Crew {
public:
    Crew()
    {
        HandOvers::atomic(&m_bell, sizeof m_bell);
        HandOvers::atomic(&m_posted, sizeof m_posted);
        HandOvers::atomic(&m_ending, sizeof m_ending);
        m_pool.setMaxThreadCount(std::max(helpers(), 1));
        m_pool.setExpiryTimeout(-1);
        for (int h = 0; h < helpers(); ++h) m_pool.start([this] { help(); });
    }
    ~Crew() { end(); }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Gives `run` to every helper, and wakes them. Main thread, one run at
    // a time.
    void post(Run& run)
    {
        run.busy = helpers();
        m_run = &run;
        HandOvers::given(&m_posted);
        m_posted.fetch_add(1, std::memory_order_release);
        ring(wakesEach);
    }
    // Whether helpers take part in runs: until end().
    bool helping() const { return !m_ending.load(std::memory_order_relaxed); }
    // Ends the helpers' threads, between runs.
    void end()
    {
        if (m_ending.exchange(true)) return;
        ring(INT_MAX);
        m_pool.waitForDone(); // also ends and removes the pool's threads
    }

private:
    static constexpr int wakesEach = 2;
    // Changes the bell and wakes `count` of the helpers asleep.
    void ring(int count)
    {
        m_bell.fetch_add(1, std::memory_order_release);
        wake(count);
    }
    void wake(int count)
    {
        syscall(SYS_futex, reinterpret_cast<unsigned*>(&m_bell), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
    }
    // Sleeps until the bell changes from `heard` (at once if it has), then
    // passes the wake-up on. A helper woken with the bell unchanged passes
    // nothing on: wakes without a run would wake each other for ever.
    void await(unsigned heard)
    {
        syscall(SYS_futex, reinterpret_cast<unsigned*>(&m_bell), FUTEX_WAIT_PRIVATE, heard, nullptr, nullptr, 0);
        if (m_bell.load(std::memory_order_acquire) != heard) wake(wakesEach);
    }
    void help()
    {
        unsigned done = 0; // runs this helper took part in
        for (;;) {
            const unsigned heard = m_bell.load(std::memory_order_acquire);
            if (m_ending.load(std::memory_order_acquire)) return;
            if (m_posted.load(std::memory_order_acquire) != done) {
                HandOvers::taken(&m_posted);
                ++done;
                take(*m_run);
                continue;
            }
            // Asleep, not awake on a spin: on a busy machine a helper
            // spinning between runs took the time the others drew in.
            await(heard);
        }
    }
    static void take(Run& run)
    {
        for (int i = run.next.fetch_add(1); i < run.count; i = run.next.fetch_add(1)) {
            (*run.part)(i);
            const std::lock_guard<std::mutex> held(run.lock);
            run.finished.push_back(i);
            run.changed.notify_one();
        }
        const std::lock_guard<std::mutex> held(run.lock);
        --run.busy;
        run.changed.notify_one();
    }

    QThreadPool m_pool;
    std::atomic<unsigned> m_bell{0};   // changes for each run posted, and at the end
    std::atomic<unsigned> m_posted{0}; // runs posted
    std::atomic<bool> m_ending{false};
    Run* m_run = nullptr; // the run posted last, read once m_posted shows it
};

Crew& crew();

// The helpers' threads end with the application: each keeps font engines
// for the text it drew in Qt's storage for its thread, which is gone by the
// time statics are destroyed, so threads ending then would leak them.
void endHelpers()
{
    crew().end();
}

std::atomic<bool> bandMissed{false};

Crew& crew()
{
    static Crew made;
    static const bool ends = [] {
        // Before the first run, the first band a helper draws.
        HandOvers::atomic(&bandMissed, sizeof bandMissed);
        if (QCoreApplication::instance()) qAddPostRoutine(endHelpers);
        return true;
    }();
    Q_UNUSED(ends);
    return made;
}

thread_local bool drawingBand = false;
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
    if (count <= 1 || helpers() == 0 || !crew().helping()) {
        for (int i = 0; i < count; ++i) {
            part(i);
            hand(i);
        }
        return;
    }
    Run run;
    run.count = count;
    run.part = &part;
    HandOvers::atomic(&run.next, sizeof run.next);
    crew().post(run);
    std::atomic<int>& next = run.next;
    std::mutex& lock = run.lock;
    std::condition_variable& changed = run.changed;
    std::vector<int>& finished = run.finished;
    int& busy = run.busy;
    std::vector<int> handing;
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
    // Every helper is done with the run: its place on the stack is plain
    // memory again once it returns.
    HandOvers::plain(&run.next, sizeof run.next);
}

} // namespace corbelia
