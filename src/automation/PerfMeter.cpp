/*
 * Splits the main thread's CPU time between start() and stop() into event-loop passes. start()
 * takes a CPU and a wall baseline and registers a handler that feeds observe() with the CPU clock
 * at the loop's sleeps and wakes. stop() removes the handler, has reportLine() turn the
 * differences and collected passes into one line, and appends it to a file. The CPU clock is per
 * thread, so start(), stop() and the handler must share one thread for the subtractions to mean
 * anything.
 */
#include "automation/PerfMeter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

PerfMeter& PerfMeter::shared()
{
    static PerfMeter meter;
    return meter;
}

double PerfMeter::threadCPU()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1'000'000.0;
}

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PerfMeter::observe(RunLoopObserver::Activity activity, double cpu)
{
    // A wake that follows a wake without a sleep between ends the pass that
    // was running (Qt's loop does not always block between passes).
    const bool waking = activity == RunLoopObserver::Activity::afterWaiting;
    // A wake at CPU 100 ms followed by a sleep at 104 ms stores a pass of 4.
    if (!waking || m_inPass) m_passes.push_back(cpu - m_passStart);
    m_inPass = waking;
    if (waking) m_passStart = cpu;
}

void PerfMeter::start()
{
    m_passes.clear();
    m_startCPU = threadCPU();
    m_startWall = monotonicSeconds();
    m_passStart = m_startCPU;
    // The meter opens as if the loop had just woken, so a wake that comes before any sleep still
    // closes this first stretch.
    m_inPass = true;
    // Without this, a second start() with no stop() between would leave two handlers, and each
    // moment would be observed twice.
    if (m_observer) RunLoopObserver::remove(*m_observer);
    m_observer = RunLoopObserver::add([](RunLoopObserver::Activity activity) {
        PerfMeter::shared().observe(activity, threadCPU());
    });
}

double percentile(const std::vector<double>& sorted, double fraction)
{
    const size_t n = sorted.size();
    if (n == 0) return 0;
    // Ten values at 0.5 give index 5, the sixth; at 1.0 the product is 10, which the clamp below
    // turns into 9.
    const auto scaled = static_cast<size_t>(fraction * static_cast<double>(n));
    return sorted[std::min(n - 1, scaled)];
}

QString PerfMeter::reportLine(const QString& label, double cpu, double wall, std::vector<double> passes)
{
    // Passes of 1 ms or less are left out, so idle wake-ups do not pull the percentiles down;
    // their CPU is still in `cpu`.
    std::vector<double> busy;
    for (double pass : passes)
        if (pass > 1.0) busy.push_back(pass);
    std::sort(busy.begin(), busy.end());
    const double median = percentile(busy, 0.5);
    const double upper = percentile(busy, 0.9);
    const double longest = busy.empty() ? 0 : busy.back();
    return QString::asprintf("%s main CPU %.0f ms over %.0f ms wall (%.0f%%); busy passes %d: p50 %.1f p90 %.1f "
                             "max %.1f ms\n",
                             label.toUtf8().constData(), cpu, wall, cpu / wall * 100, static_cast<int>(busy.size()),
                             median, upper, longest);
}

void PerfMeter::stop(const QString& label, const QString& appendingTo)
{
    if (m_observer) RunLoopObserver::remove(*m_observer);
    m_observer.reset();
    // The pass that calls stop() has not been closed: its CPU is in this total but not among
    // m_passes.
    const double cpu = threadCPU() - m_startCPU;
    const double wall = (monotonicSeconds() - m_startWall) * 1000;
    const QByteArray bytes = reportLine(label, cpu, wall, m_passes).toUtf8();
    // Append creates the report when it does not exist yet; a failed write is
    // dropped. Never through a symbolic link, and only into a regular file of
    // this user: the report's place is named from outside.
    const int fd = ::open(QFile::encodeName(appendingTo).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat facts {};
    if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == geteuid()) {
        const char* at = bytes.constData();
        qsizetype left = bytes.size();
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped and
        // repeats a call that a signal interrupted.
        while (left > 0) {
            const ssize_t wrote = ::write(fd, at, size_t(left));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            at += wrote;
            left -= wrote;
        }
    }
    ::close(fd);
}

} // namespace corbelia
