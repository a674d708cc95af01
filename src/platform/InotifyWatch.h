#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

struct inotify_event;

namespace corbelia {

// A recursive watch of one folder tree through inotify, as a stream of
// batches: events are gathered for a latency after
// the first one and handed over as one batch of (path, flags) with the flags
// of FileEvents.h. Folders made later are watched as they appear (with
// creation events for what they already hold), a full kernel queue becomes a
// must-rescan of the whole root, and folders beyond the system's limit on
// watches are reported as must-rescan at a fixed interval instead.
class InotifyWatch {
public:
    struct Event {
        QByteArray path; // absolute, in the file system's bytes
        quint32 flags = 0;
        bool operator==(const Event&) const = default;
    };
    struct Options {
        double latency = 0.5;           // seconds from a batch's first event to its delivery
        QList<QByteArray> excluded;     // absolute paths left out, with all below them
        double fallbackInterval = 10.0; // seconds between rescans of folders that have no watch
        // Stops adding watches after this many, as if the system's limit were
        // reached there; 0 leaves only the system's limit. For tests.
        int watchLimit = 0;
        // Called once, from any thread, when a folder could not be watched for
        // want of watches.
        std::function<void()> limitReached;
    };
    // Called on the reader thread with each batch, events in the order they happened.
    using Deliver = std::function<void(std::vector<Event>)>;

    // Watches `root` and everything below it; none when the root cannot be
    // watched (missing, not a folder, no inotify instance left).
    static std::unique_ptr<InotifyWatch> start(const QByteArray& root, Options options, Deliver deliver);
    // Stops the reader thread and joins it; no delivery runs after it returns.
    ~InotifyWatch();
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    bool limitWasReached() const { return m_limitWasReached.load(); }
    // While held the kernel's queue is not read, so that tests can fill it.
    void holdReading(bool hold);

private:
    using Clock = std::chrono::steady_clock;

    InotifyWatch(const QByteArray& root, Options options, Deliver deliver, int fd, int wake);
    bool watchTree(const QByteArray& top, bool reportContents);
    bool addWatch(const QByteArray& folder, bool isRoot);
    void forgetTree(const QByteArray& top);
    void renameTree(const QByteArray& from, const QByteArray& to);
    bool isExcluded(const QByteArray& path) const;
    void handle(const inotify_event& event, const inotify_event* next);
    void readEvents();
    void note(const QByteArray& path, quint32 flags);
    void deliverDue(Clock::time_point now);
    void rescanUnwatched();
    void run();

    QByteArray m_root;
    Options m_options;
    Deliver m_deliver;
    int m_fd = -1;
    int m_wake = -1; // eventfd: stop and hold changes wake the reader
    int m_rootWatch = -1;

    // Reader-thread state (the constructor fills it before the thread starts).
    std::unordered_map<int, QByteArray> m_folders; // watch descriptor -> folder path
    std::vector<Event> m_pending;
    QHash<QByteArray, size_t> m_pendingIndex;
    std::optional<Clock::time_point> m_deadline;
    std::vector<QByteArray> m_unwatched;
    Clock::time_point m_nextRescan;
    QByteArray m_movedTo; // a folder whose watches moved with it, until its arrival is read
    bool m_rewatch = false;

    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_limitWasReached{false};
    std::atomic<int> m_watchCount{0};
    std::thread m_thread;
};

} // namespace corbelia
