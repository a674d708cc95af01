#pragma once

#include "library/DiskPlan.h"
#include "library/FolderWatcher.h"
#include "library/Node.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTimer;

namespace corbelia {

class Library;
class SQLite;

// The items linked into the library from outside its folder: one folder
// watcher per linked root, the pending batches of changes of each root, the
// scans of linked folders and the plans they give, following moved and
// renamed originals, bookmarks and relinking, and the items that went away.
// One belongs to each library; main thread only, except the static scans and
// event tests, which run on background threads and the watchers' queues on
// value copies.
class LinkSync : public QObject {
    Q_OBJECT
public:
    // Paths that changed under a root or folder; none means all of it.
    using Batch = std::optional<QSet<QString>>;
    // A first-level item name -> whether it is hidden; one per watcher.
    using HiddenCache = QHash<QString, bool>;
    // Where one sync puts the cards it moves or links, per parent id.
    struct LinkedPlacement {
        QHash<QString, int> counts;
        QHash<QString, QPointF> bases;
    };
    // What one linked folder's background scan works on: copies.
    struct LinkedScan {
        QHash<QString, Node> nodes;
        QString folderPath;
        QString folderName;
        QString folderID;
        QHash<QString, quint64> fileIDs;
        QHash<QString, double> fileTimes;
        QHash<QString, Date> wentAway;
        Batch paths;
        QString realPath;
        QString base; // the folder holding the real path
        QSet<QString> forgotten;
        bool ignoresCase = false;
    };
    // What the scan hands back to the main thread.
    struct LinkedFolderPlan {
        QList<DiskPlan::Action> actions;
        QHash<QString, QSizeF> shapes;
        QString folderPath;
        QString folderID;
        QHash<QString, QStringList> liveFolders;    // folder key -> live folder ids
        QHash<QString, QStringList> trashedFolders; // folder key -> trashed folder ids
        QSet<QString> liveIDs;
        // None after a whole-folder scan that read the folder; else the
        // relative folders that were listed (empty when the folder was unreadable).
        std::optional<QSet<QString>> scope;
        QStringList cameBack;
        QSet<QString> forgotten;
        bool ignoresCase = false;
    };
    // One look at a linked file.
    struct LinkedFileLook {
        QString id;
        QString path;
        bool here = false;
        std::optional<DiskPlan::Entry> entry;
        std::optional<QSizeF> shape;
    };
    // Caches of one plan's application, filled on first use.
    struct EditedOriginals {
        bool filled = false;
        QHash<QString, std::pair<QString, std::optional<quint64>>> byPath; // path -> (node id, file id)
        QHash<quint64, std::pair<QString, QString>> byIdentity;             // file id -> (node id, path)
    };
    struct MoveSources {
        bool filled = false;
        QHash<quint64, QStringList> byIdentity;
    };
    using VolumeCache = std::optional<std::optional<QString>>;
    // New items to insert under one parent.
    struct PlannedItem {
        QString id;
        QString url;
        QPointF place;
    };
    struct ItemGroup {
        std::optional<QString> parent;
        QString folder;
        QList<PlannedItem> items;
    };
    struct PreparedItems {
        std::optional<QString> parent;
        std::vector<Node> nodes;
        QHash<QString, quint64> fileIDs;
        QHash<QString, double> fileTimes;
    };

    // Event flags that make a root's whole tree be looked at again.
    static constexpr quint32 eventMask = 0x27;
    // Flags that keep an event whatever its path.
    static constexpr quint32 alwaysKept = 0x21;
    // Seconds.
    static constexpr double quietInterval = 0.6;
    static constexpr double startInterval = 0.05;
    static constexpr double longestWait = 2.0;

    explicit LinkSync(Library& library);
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
    static FolderWatcher::Handler handleEvents(LinkSync* links, const QString& watched, const QString& libraryRoot,
                                               const QString& root);
    // The completion of a root's watcher start (main thread).
    void watcherStarted(std::unique_ptr<FolderWatcher> watcher, const QString& root);
    // Stops a root's watcher and drops its pending batch.
    void stopRoot(const QString& root);
    // Stops every root's watcher for good (the application's quit); a watcher
    // still being made is let go when it arrives.
    void stopWatching();

    // The roots to watch, from the live linked items; starts and stops watchers.
    void watchLinkedRoots();
    // The drop folder of a linked folder card, made when missing; none for an
    // id that cannot stand as one folder name.
    std::optional<QString> linkedDropFolder(const QString& id);
    // Link bookmarks: one row per linked item; throws SQLite::Failure.
    void storeLinkBookmarks(const QList<Node>& nodes, SQLite& db) const;

    // Roots, watchers and missing marks.
    void observeVolumes();
    bool isMissing(const Node& node) const;
    void setMissing(const QSet<QString>& ids, bool missing);
    void setMissing(const QStringList& ids, bool missing);
    QStringList linkedIDs(const QString& path) const;
    bool isIgnoredPlace(const QString& url) const;

    // Bookmarks, following and relinking.
    void saveLinkBookmarks(const QStringList& ids);
    void refreshBookmark(const QString& id);
    std::optional<QString> followLink(const QString& id);
    bool relink(const QString& id, const QString& url);
    void locate(const QString& id);

    // Requesting syncs and putting back.
    void syncLinkedFolder(const QString& id, const Batch& paths);
    void resyncPutBack(const QStringList& ids);
    void clearWentAway(const QStringList& ids);

    // Events of linked roots.
    void linkEventsArrived(const QString& root, const Batch& paths);
    void scheduleLinkSync(const QString& root, const Batch& paths, double after);
    void volumeChanged(const QString& path);
    void runLinkSync(const QString& root);
    bool isWithin(const QString& id, const QSet<QString>& anyOf) const;
    static bool pathIsWithin(const QString& path, const QSet<QString>& anyOf);

    // A linked folder's sync: the scan off the main thread, then the plan.
    static LinkedFolderPlan scanLinkedFolder(const LinkedScan& scan);
    void applyLinkedFolderPlan(const LinkedFolderPlan& plan);
    void linkedFolderSyncEnded(const QString& id);

    // Following linked moves.
    bool followLinkedMove(const QString& id, const DiskPlan::Entry& to, const QString& base,
                          const QHash<QString, QStringList>& folders, const std::optional<QString>& parent,
                          LinkedPlacement& placement, bool ignoresCase);
    std::optional<QString> movedFrom(const DiskPlan::Entry& entry, MoveSources& cache, const QString& root,
                                     VolumeCache& volume) const;
    bool couldHaveMoved(const QString& id, const DiskPlan::Entry& entry, const std::optional<QString>& volume) const;
    static std::optional<QString> volumePath(const QString& path);
    bool isTrashedByWentAway(const QString& id) const;
    bool editedOriginalMoved(const DiskPlan::Entry& entry, EditedOriginals& cache);
    void recordWentAway(const QList<std::pair<QString, Date>>& records);
    bool isAffectedLink(const QString& id, const QSet<QString>& skip, const QString& root, const QString& rootSlash,
                        const std::optional<QSet<QString>>& paths) const;
    void linkNewItems(const QList<ItemGroup>& groups, const std::function<void()>& then);
    static QStringList linkedFolderIDs(const QString& path, const QHash<QString, QStringList>& folders,
                                       const QString& base, bool ignoresCase);
    QString topLinkedFolder(const QString& id) const;
    bool isSelfOrInside(const QString& a, const QString& b) const;
    QPointF nextLinkedPlace(const std::optional<QString>& parent, LinkedPlacement& placement) const;

    // Refreshing linked files.
    void refreshLinkedFiles(const QStringList& ids, const std::optional<QString>& root, const Batch& paths);
    static LinkedFileLook lookAtLinkedFile(const QString& id, const QString& path, bool picture);
    void applyLinkedFileLooks(const QList<LinkedFileLook>& looks);

    // New items made in the background and inserted on the main thread.
    // Items linked where they are (nothing is copied); a folder brings what it holds.
    static PreparedItems planItems(const ItemGroup& group, const QString& spaceID);
    void insertPlanned(const QList<PreparedItems>& groups, bool linked, const std::function<void()>& then);
private:
    SQLite* db() const;

    Library& m_library;
    std::map<QString, std::unique_ptr<FolderWatcher>> m_watchers;
    bool m_stopped = false; // stopWatching() was called: no watcher starts again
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
