#include "platform/MainThread.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace corbelia {

void onMain(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        log(QStringLiteral("main thread: no application object; dropped work meant for the main thread"));
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool mainThreadChecks()
{
#ifdef CORBELIA_MAIN_THREAD_CHECKS
    return true;
#else
    return false;
#endif
}

void assertMainThread(const char* where)
{
#ifdef CORBELIA_MAIN_THREAD_CHECKS
    if (isMainThread()) return;
    std::fprintf(stderr, "main-thread check failed: %s ran off the main thread\n", where);
    std::fflush(stderr);
    std::abort();
#else
    (void)where;
#endif
}

} // namespace corbelia
