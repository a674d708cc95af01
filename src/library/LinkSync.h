#pragma once

#include "library/FolderWatcher.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace corbelia {

class Library;

// The state of watching the items linked into the library from outside its
// folder: one folder watcher per linked root, the pending batches of changes
// of each root, the linked folders being scanned, and the items that went
// away. One belongs to the library; everything in it is used on the main
// thread, except the event tests, which run on the watchers' queues.
class LinkSync : public QObject {
    Q_OBJECT
public:
    // Paths that changed under a root or folder; none means all of it.
    using Batch = std::optional<QSet<QString>>;
    // A first-level item name -> whether it is hidden; one per watcher.
    using HiddenCache = QHash<QString, bool>;

    // Event flags that make a root's whole tree be looked at again.
    static constexpr quint32 eventMask = 0x27;
    // Flags that keep an event whatever its path.
    static constexpr quint32 alwaysKept = 0x21;
    // Seconds.
    static constexpr double quietInterval = 0.6;
    static constexpr double startInterval = 0.05;
    static constexpr double longestWait = 2.0;

    LinkSync();
    ~LinkSync() override;

    std::map<QString, std::unique_ptr<FolderWatcher>>& watchers() { return m_watchers; }
    QSet<QString>& starting() { return m_starting; }
    QList<QMetaObject::Connection>& volumes() { return m_volumes; }
    QHash<QString, QStringList>& roots() { return m_roots; }
    std::map<QString, std::unique_ptr<QTimer>>& soon() { return m_soon; }
    QHash<QString, Date>& since() { return m_since; }
    QHash<QString, Batch>& changed() { return m_changed; }
    QSet<QString>& running() { return m_running; }
    QHash<QString, Batch>& again() { return m_again; }
    // Item id -> the moment a sync moved it into the Trash because it was gone.
    QHash<QString, Date>& wentAway() { return m_wentAway; }

    // A pending batch with a new one merged in; no pending batch is `pending` none.
    static Batch merged(const std::optional<Batch>& pending, const Batch& incoming);

    // Whether a watcher's event matters to the linked items (not junk, not
    // the library folder's own).
    static bool keepsEvent(const QString& path, quint32 flags, const QString& watched, const QString& libraryRoot);
    // Whether the first-level item under `watched` that holds `path` is hidden.
    static bool isHiddenItem(const QString& path, const QString& watched, HiddenCache& cache);
    // The batch a watcher's events make, or none when every event was dropped.
    static std::optional<Batch> filterEvents(const QList<FolderWatcher::Event>& events, const QString& watched,
                                             const QString& libraryRoot, HiddenCache& cache);
    // The handler of one root's watcher; runs on the watcher's queue and hands
    // the kept events to `library` on the main thread.
    static FolderWatcher::Handler handleEvents(Library* library, const QString& watched, const QString& libraryRoot,
                                               const QString& root);
    // The completion of a root's watcher start (main thread).
    void watcherStarted(std::unique_ptr<FolderWatcher> watcher, const QString& root, Library& library);
    // Stops a root's watcher and drops its pending batch.
    void stopRoot(const QString& root);

private:
    std::map<QString, std::unique_ptr<FolderWatcher>> m_watchers;
    QSet<QString> m_starting;
    QList<QMetaObject::Connection> m_volumes;
    QHash<QString, QStringList> m_roots;
    std::map<QString, std::unique_ptr<QTimer>> m_soon;
    QHash<QString, Date> m_since;
    QHash<QString, Batch> m_changed;
    QSet<QString> m_running;
    QHash<QString, Batch> m_again;
    QHash<QString, Date> m_wentAway;
};

} // namespace corbelia
