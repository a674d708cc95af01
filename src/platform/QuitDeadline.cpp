#include "platform/QuitDeadline.h"

#include "platform/ConverterProcess.h"
#include "platform/Log.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace corbelia::QuitDeadline {

void arm(std::chrono::milliseconds after)
{
    static std::atomic<bool> armed{false};
    if (armed.exchange(true)) return;
    // Detached: a normal end takes the thread with the process.
    std::thread([after] {
        std::this_thread::sleep_for(after);
        log(QStringLiteral("quit: background work still running %1 ms after the quit's steps; ending now")
                .arg(after.count()));
        ConverterProcess::endAll();
        std::fflush(nullptr);
        ::_exit(0);
    }).detach();
}

} // namespace corbelia::QuitDeadline
