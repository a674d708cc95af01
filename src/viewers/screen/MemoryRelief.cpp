#include "viewers/screen/MemoryRelief.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <malloc.h>

namespace corbelia {

namespace {

std::atomic<int> reliefs{0};

// Decoded pictures and page renders are megabytes and go mapped; smaller
// blocks (rows, text, card-sized pictures) stay in the arenas, whose free
// tops go back once past 128 KiB.
constexpr int mmapThreshold = 1024 * 1024;
constexpr int trimThreshold = 128 * 1024;

QTimer& reliefTimer()
{
    // Parented to the application, so it goes when the application does.
    static QTimer* timer = [] {
        auto* t = new QTimer(QCoreApplication::instance());
        t->setSingleShot(true);
        t->setInterval(memoryReliefDelayMs);
        QObject::connect(t, &QTimer::timeout, [] {
            QThreadPool::globalInstance()->start([] {
                malloc_trim(0);
                reliefs.fetch_add(1);
            });
        });
        return t;
    }();
    return *timer;
}

} // namespace

void fixAllocatorThresholds()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

void scheduleMemoryRelief()
{
    CORBELIA_ASSERT_MAIN();
    // A pending relief waits again from now, but not past three waits since
    // it was first asked for: closing viewer after viewer faster than the
    // wait would otherwise keep every one's freed memory until the person
    // stops.
    static QElapsedTimer pending;
    QTimer& timer = reliefTimer();
    if (!timer.isActive()) pending.start();
    if (pending.elapsed() + memoryReliefDelayMs > 3 * memoryReliefDelayMs) return;
    timer.start();
}

int memoryReliefsRun()
{
    return reliefs.load();
}

} // namespace corbelia
