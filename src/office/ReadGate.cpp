#include "office/ReadGate.h"

#include "platform/ZipArchive.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corbelia {

namespace {

struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    qint64 inFlight = 0;
    int waiting = 0;
    // Tickets in arrival order: the waiter whose ticket is next goes first,
    // so a heavy read is not passed over for ever by lighter ones.
    quint64 issued = 0;
    quint64 next = 0;
    // Tickets whose reads went in out of turn, given up by their callers.
    std::vector<quint64> abandoned;
};

Gate& gate()
{
    static Gate shared;
    return shared;
}

// Passes this thread holds, outermost first.
thread_local int held = 0;
// The flag that says this thread's read is no longer wanted.
thread_local const std::atomic<bool>* unwantedFlag = nullptr;

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool isXml(const QString& path)
{
    return path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive);
}

} // namespace

ReadGate::Pass::Pass(qint64 weight)
{
    if (held++ > 0 || weight < lightWeight)
        return;
    m_outer = true;
    const qint64 wanted = std::min(weight, room);
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    if (!onMainThread()) {
        const quint64 ticket = g.issued++;
        ++g.waiting;
        const std::atomic<bool>* unwanted = unwantedFlag;
        const auto abandoned = [&] { return unwanted && unwanted->load(); };
        g.changed.wait(lock, [&] {
            return abandoned() || (ticket == g.next && (g.inFlight == 0 || g.inFlight + wanted <= room));
        });
        --g.waiting;
        m_givenUp = abandoned();
        // A read given up leaves the line out of turn: its place is passed
        // over when the line comes to it.
        if (ticket == g.next)
            ++g.next;
        else
            g.abandoned.push_back(ticket);
        while (std::erase(g.abandoned, g.next) > 0)
            ++g.next;
        // The next in line may fit beside this one.
        g.changed.notify_all();
        if (m_givenUp) {
            // Nothing will be read, so nothing is counted or given back.
            m_outer = false;
            return;
        }
    }
    g.inFlight += wanted;
    m_taken = wanted;
}

ReadGate::Pass::~Pass()
{
    --held;
    if (!m_outer)
        return;
#ifdef __GLIBC__
    // What the read freed stays in its thread's own arena, where no other
    // thread's read would use it again: given back before the next read
    // goes in, each large read costs the process its own peak, not the sum
    // of every reader thread's.
    malloc_trim(0);
#endif
    Gate& g = gate();
    {
        std::lock_guard lock(g.mutex);
        g.inFlight -= m_taken;
    }
    g.changed.notify_all();
}

ReadGate::GiveUp::GiveUp(const std::atomic<bool>& flag) : m_outer(unwantedFlag)
{
    unwantedFlag = &flag;
}

ReadGate::GiveUp::~GiveUp()
{
    unwantedFlag = m_outer;
}

void ReadGate::wake()
{
    Gate& g = gate();
    // Taken and let go so that no waiter misses the change between its
    // test and its sleep.
    { const std::lock_guard lock(g.mutex); }
    g.changed.notify_all();
}

qint64 ReadGate::weightOf(const ZipArchive& zip)
{
    qint64 total = 0;
    for (auto it = zip.entries().cbegin(); it != zip.entries().cend(); ++it)
        if (isXml(it.key()))
            total += std::max<qint64>(it->size, 0);
    return total;
}

qint64 ReadGate::weightOf(const ZipArchive& zip, const QStringList& paths)
{
    qint64 total = 0;
    for (const QString& path : paths) {
        const auto found = zip.entries().constFind(path);
        if (found != zip.entries().cend())
            total += std::max<qint64>(found->size, 0);
    }
    return total;
}

qint64 ReadGate::inFlight()
{
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    return g.inFlight;
}

int ReadGate::waiting()
{
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    return g.waiting;
}

} // namespace corbelia
