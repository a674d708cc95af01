/*
 * Keeps two monotonic deadlines in atomics that only ever move earlier, and one detached thread
 * that sleeps until the sooner of them and then ends the process. Arming lowers a deadline and
 * posts the semaphore, which makes the thread read both again. Ordinary callers start the thread
 * first through prepare(); the signal path does not, since a handler may neither lock nor create
 * threads.
 */
#include "platform/QuitDeadline.h"

#include "platform/ConverterProcess.h"
#include "platform/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace corbelia::QuitDeadline {

namespace {

constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// Monotonic nanoseconds; plain atomics and the semaphore's post are all a
// signal handler may touch.
std::atomic<std::int64_t> requestDue{never};
std::atomic<std::int64_t> stepsDue{never};
std::atomic<pid_t> watching{0}; // the process whose watch thread runs
std::atomic<void (*)()> lastStep{nullptr};
sem_t wake;

std::int64_t now() noexcept
{
    timespec at{};
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    return std::int64_t(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

void bringForward(std::atomic<std::int64_t>& due, std::chrono::milliseconds after) noexcept
{
    const std::int64_t at = now() + std::chrono::nanoseconds(after).count();
    std::int64_t current = due.load();
    // A failed exchange reloads `current`, so the loop ends once this deadline is stored or a
    // sooner one stands: with 12 s pending, 2 s replaces it, and 5 s after that changes nothing.
    while (at < current && !due.compare_exchange_weak(current, at)) {
    }
    // In a forked child that has not called prepare() the pid differs, so nothing is posted.
    if (watching.load() == ::getpid()) ::sem_post(&wake);
}

[[noreturn]] void watch()
{
    for (;;) {
        const std::int64_t at = std::min(requestDue.load(), stepsDue.load());
        if (at == never) {
            ::sem_wait(&wake);
            continue;
        }
        if (now() >= at) break;
        const timespec until{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
        ::sem_clockwait(&wake, CLOCK_MONOTONIC, &until);
    }
    if (stepsDue.load() <= now())
        log(QStringLiteral("quit: background work still running %1 ms after the quit's steps; ending now")
                .arg(grace.count()));
    else
        log(QStringLiteral("quit: the quit's steps did not finish in time; ending now"));
    ConverterProcess::endAll();
    if (void (*last)() = lastStep.load()) last();
    // _exit() does not flush stdio buffers, so that happens here.
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace

void prepare()
{
    static std::mutex starting;
    const std::lock_guard lock(starting);
    if (watching.load() == ::getpid()) return;
    ::sem_init(&wake, 0, 0);
    // Detached: a normal end takes the thread with the process.
    std::thread(watch).detach();
    // Stored after sem_init, so no handler posts to an uninitialised semaphore; the post below
    // covers a deadline set before this store.
    watching.store(::getpid());
    ::sem_post(&wake);
}

void arm(std::chrono::milliseconds after)
{
    prepare();
    bringForward(stepsDue, after);
}

void armAtRequest(std::chrono::milliseconds within)
{
    prepare();
    bringForward(requestDue, within);
}

void atEnd(void (*last)())
{
    lastStep.store(last);
}

void armFromSignal(std::chrono::milliseconds within) noexcept
{
    bringForward(requestDue, within);
}

} // namespace corbelia::QuitDeadline
