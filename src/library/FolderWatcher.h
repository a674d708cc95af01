#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QThreadPool;

namespace corbelia {

class InotifyWatch;
class SerialQueue;

// Watches one folder tree and hands its changes, in batches of (path, event
// flags), to a handler on a serial queue of its own; the library's data
// folder ".corbelia" is left out. The library keeps one on its own folder and
// one per linked root. Releasing the watcher stops it: no delivery starts
// after its destructor returns.
class FolderWatcher {
public:
    struct Event {
        QString path;  // absolute
        quint32 flags; // FileEvents.h
        bool operator==(const Event&) const = default;
    };
    // Called on the watcher's queue, never on the main thread.
    using Handler = std::function<void(const QList<Event>&)>;

    // Seconds from the first change of a batch to its delivery.
    static constexpr double latency = 0.5;

    // Starts watching `path` (absolute); none when it cannot be watched.
    static std::unique_ptr<FolderWatcher> make(const QString& path, Handler handler);
    // Makes the watcher on `pool` and hands it, or none, to `then` on the
    // main thread (the library's own pool, so that it is waited for when the
    // library goes).
    static void start(QThreadPool& pool, const QString& path, Handler handler,
                      std::function<void(std::unique_ptr<FolderWatcher>)> then);

    // Joins the watcher's queue; released by its own handler, the queue's
    // worker is joined on the main thread once the handler has returned.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    const QString& path() const { return m_path; }
    // Whether some folders had no watch for want of system watches; changes
    // there arrive as must-rescan events of those folders every few seconds.
    bool limitWasReached() const;
    InotifyWatch& stream() const { return *m_stream; } // for tests

private:
    struct Delivery;
    FolderWatcher(const QString& path, Handler handler);

    QString m_path;
    std::unique_ptr<InotifyWatch> m_stream;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Delivery> m_delivery; // the handler, shared with queued deliveries
};

} // namespace corbelia
