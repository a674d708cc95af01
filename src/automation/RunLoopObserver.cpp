#include "automation/RunLoopObserver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <glib.h>
#include <utility>
#include <vector>

namespace corbelia {

namespace {

struct Entry {
    int token;
    RunLoopObserver::Handler handler;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

void notify(RunLoopObserver::Activity activity)
{
    // By index and without a copy: this runs twice per pass and must stay
    // small, and a handler that removes itself only ends the round early.
    const std::vector<Entry>& list = entries();
    for (size_t i = 0; i < list.size(); ++i) list[i].handler(activity);
}

GPollFunc previousPoll = nullptr;
GThread* mainGThread = nullptr;

// The loop waits only inside poll with a timeout other than zero; a poll that
// returns at once is part of the same pass.
gint pollHook(GPollFD* fds, guint count, gint timeout)
{
    const bool waits = timeout != 0 && g_thread_self() == mainGThread;
    if (waits) notify(RunLoopObserver::Activity::beforeWaiting);
    const gint result = previousPoll(fds, count, timeout);
    if (waits) notify(RunLoopObserver::Activity::afterWaiting);
    return result;
}

void install()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAbstractEventDispatcher* dispatcher =
        QCoreApplication::instance() ? QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())
                                     : nullptr;
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib")) {
        // Qt's main thread iterates the default GLib context; its poll is
        // where the loop sleeps.
        GMainContext* context = g_main_context_default();
        mainGThread = g_thread_self();
        previousPoll = g_main_context_get_poll_func(context);
        g_main_context_set_poll_func(context, pollHook);
        return;
    }
    if (!dispatcher) return;
    // Without GLib the dispatcher's own signals mark the same two moments,
    // less exactly (timers run after the wake-up signal of the next pass).
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     [] { notify(RunLoopObserver::Activity::beforeWaiting); }, Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                     [] { notify(RunLoopObserver::Activity::afterWaiting); }, Qt::DirectConnection);
}

} // namespace

int RunLoopObserver::add(Handler handler)
{
    static int next = 0;
    install();
    const int token = ++next;
    entries().push_back({token, std::move(handler)});
    return token;
}

void RunLoopObserver::remove(int token)
{
    auto& list = entries();
    std::erase_if(list, [token](const Entry& entry) { return entry.token == token; });
}

int RunLoopObserver::count()
{
    return static_cast<int>(entries().size());
}

} // namespace corbelia
