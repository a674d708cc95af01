#include "platform/QuitSignals.h"

#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <cstring>
#include <unistd.h>

namespace corbelia::QuitSignals {

namespace {

// The handler's end and the main thread's end of one socket pair.
int ends[2] = {-1, -1};
// Milliseconds the process has left once a request comes.
std::atomic<std::int64_t> boundMs{0};

std::function<void()>& quitter()
{
    static std::function<void()> quit;
    return quit;
}

extern "C" void noteSignal(int number)
{
    // Only async-signal-safe work here: one byte says which signal came.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(ends[0], &byte, 1);
    QuitDeadline::armFromSignal(std::chrono::milliseconds(boundMs.load()));
    errno = saved;
}

} // namespace

void install(std::function<void()> quit, std::chrono::milliseconds bound)
{
    CORBELIA_ASSERT_MAIN();
    quitter() = std::move(quit);
    boundMs.store(bound.count());
    QuitDeadline::prepare();
    if (ends[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        log(QStringLiteral("quit signals: no socket pair (%@); the system's requests to quit end the process at once"),
            QString::fromLocal8Bit(strerror(errno)));
        ends[0] = ends[1] = -1;
        return;
    }
    // The sockets stay open for the process (a signal may come at any time
    // until it ends); the notifier goes with the application object.
    auto* notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(ends[1], bytes, sizeof bytes) > 0) {
        }
        if (const std::function<void()> quit = quitter()) quit();
    });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // The handler gives way to the default at once: a second request ends
    // the process even if quitting hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGTERM, SIGINT}) ::sigaction(number, &action, nullptr);
}

} // namespace corbelia::QuitSignals
