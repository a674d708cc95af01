#include "platform/MemoryPressure.h"

#include "platform/Log.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corbelia {

namespace {

struct Watch {
    std::mutex mutex;
    std::vector<MemoryPressure::Handler> handlers;
    bool started = false;
};

// Made once and never torn down: the watching thread may still wait in
// poll() while the process ends.
Watch& watch()
{
    static Watch* kept = new Watch;
    return *kept;
}

// One trigger of the pressure file, or -1 when the kernel refuses it.
int trigger(const char* spec)
{
    const int fd = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // The kernel takes the trigger with its terminating zero.
    if (::write(fd, spec, std::strlen(spec) + 1) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void run(int warning, int critical)
{
    pollfd fds[2] = {{warning, POLLPRI, 0}, {critical, POLLPRI, 0}};
    const nfds_t count = critical >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        short events = 0;
        for (nfds_t i = 0; i < count; ++i) events |= fds[i].revents;
        if (events & (POLLERR | POLLNVAL)) break; // the file went away with its triggers
        // Both at once is one critical event: it is the stronger of the two.
        if (count > 1 && (fds[1].revents & POLLPRI)) MemoryPressure::post(MemoryPressure::Level::critical);
        else if (fds[0].revents & POLLPRI) MemoryPressure::post(MemoryPressure::Level::warning);
    }
    log(QStringLiteral("memory pressure: the watch ended"));
    ::close(warning);
    if (critical >= 0) ::close(critical);
}

void start()
{
    // Under the test driver, and in the test programs, only their own
    // events come: a machine running many programs at once runs short now
    // and then, and the kernel's word would empty the caches under a run
    // that looks at what they hold.
    if (qEnvironmentVariableIsSet("CORBELIA_DRIVER") || qEnvironmentVariableIsSet("CORBELIA_OWN_MEMORY_PRESSURE"))
        return;
    const int warning = trigger("some 150000 2000000");
    if (warning < 0) return; // no pressure file here, or triggers are not allowed
    const int critical = trigger("full 100000 2000000");
    std::thread(run, warning, critical).detach();
}

} // namespace

void MemoryPressure::observe(Handler handler)
{
    Watch& w = watch();
    bool first = false;
    {
        std::lock_guard lock(w.mutex);
        w.handlers.push_back(std::move(handler));
        first = !w.started;
        w.started = true;
    }
    if (first) start();
}

void MemoryPressure::post(Level level)
{
    Watch& w = watch();
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(w.mutex);
        handlers = w.handlers;
    }
    for (const Handler& handler : handlers) handler(level);
}

} // namespace corbelia
