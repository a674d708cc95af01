#include "library/FolderWatcher.h"

#include "platform/Log.h"
#include "platform/InotifyWatch.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <atomic>

namespace corbelia {

// What queued deliveries share with the watcher: once the watcher is
// released, deliveries still queued find `live` off and do nothing.
struct FolderWatcher::Delivery {
    Handler handler;
    std::atomic<bool> live{true};
};

FolderWatcher::FolderWatcher(const QString& path, Handler handler)
    : m_path(path)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("app.corbelia.watch")))
    , m_delivery(std::make_shared<Delivery>())
{
    m_delivery->handler = std::move(handler);
}

std::unique_ptr<FolderWatcher> FolderWatcher::make(const QString& path, Handler handler)
{
    std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(path, std::move(handler)));
    InotifyWatch::Options options;
    options.latency = latency;
    QString root = path;
    while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
    options.excluded = {QFile::encodeName(root + QStringLiteral("/.corbelia"))};
    options.limitReached = [root] {
        log(QStringLiteral("folder watch: the system's limit on watched folders is reached under %@; "
                           "changes beyond it are found by rescans"),
            root);
    };
    SerialQueue* queue = watcher->m_queue.get();
    std::weak_ptr<Delivery> delivery = watcher->m_delivery;
    watcher->m_stream = InotifyWatch::start(
        QFile::encodeName(path), std::move(options), [queue, delivery](std::vector<InotifyWatch::Event> batch) {
            QList<Event> events;
            events.reserve(static_cast<qsizetype>(batch.size()));
            for (InotifyWatch::Event& event : batch) events.append({QFile::decodeName(event.path), event.flags});
            // The stream is stopped before the queue goes, so the queue is
            // still there whenever the stream delivers.
            queue->async([delivery, events = std::move(events)] {
                const auto shared = delivery.lock();
                if (shared && shared->live && shared->handler) shared->handler(events);
            });
        });
    if (!watcher->m_stream) return nullptr;
    return watcher;
}

void FolderWatcher::start(QThreadPool& pool, const QString& path, Handler handler,
                          std::function<void(std::unique_ptr<FolderWatcher>)> then)
{
    pool.start([path, handler = std::move(handler), then = std::move(then)]() mutable {
        // Handed on, not shared: the main thread holds the only count.
        auto made = std::make_shared<std::unique_ptr<FolderWatcher>>(make(path, std::move(handler)));
        onMain([made = std::move(made), then = std::move(then)] { then(std::move(*made)); });
    });
}

FolderWatcher::~FolderWatcher()
{
    m_delivery->live = false;
    m_stream.reset(); // joins the reader: nothing more is queued
    if (m_queue && m_queue->isCurrent()) {
        // Released by its own handler: the queue cannot join itself, so the
        // main thread lets it go, waiting there for the running delivery to
        // return (also when the application ends before it gets to it).
        // Work for the main thread can also be dropped where it is posted,
        // when the application is ending: the last hold on the queue may
        // then go on the queue's own thread, and there the queue is left to
        // the process instead of joining itself.
        if (!QCoreApplication::instance()) {
            (void)m_queue.release();
            return;
        }
        struct Release {
            std::unique_ptr<SerialQueue> queue;
            ~Release()
            {
                if (queue && queue->isCurrent()) (void)queue.release();
            }
        };
        auto release = std::make_shared<Release>();
        release->queue = std::move(m_queue);
        onMain([release] { release->queue.reset(); });
    }
}

bool FolderWatcher::limitWasReached() const
{
    return m_stream->limitWasReached();
}

} // namespace corbelia
