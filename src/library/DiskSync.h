#pragma once

#include "library/DiskPlan.h"
#include "library/FolderWatcher.h"
#include "library/Node.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

// The name of the notification posted after a pass that changed items; its
// object is the QSet<QString> of the changed node ids.
QString filesChangedOnDiskNotification();

// Whether a path key equals one of the folder keys or lies below one.
bool isInside(const QString& key, const QSet<QString>& folders);
bool isInside(const QString& key, const QStringList& folders);

// Where a folder's items go: nowhere, the top level of a space, or a folder node.
struct FolderParent {
    enum class Kind { unplaced, topLevel, folder };
    Kind kind = Kind::unplaced;
    QString id; // the folder node's id for Kind::folder

    static FolderParent unplaced() { return {}; }
    static FolderParent topLevel() { return {Kind::topLevel, {}}; }
    static FolderParent folder(const QString& id) { return {Kind::folder, id}; }
    std::optional<QString> parentID() const { return kind == Kind::folder ? std::optional<QString>(id) : std::nullopt; }
    bool operator==(const FolderParent&) const = default;
};

// A file whose content changed, with what is known of it for the fact writer.
struct ChangedFile {
    QString id;
    DiskPlan::Entry entry;
    Node node; // as it was before the change
    QString url;
    std::optional<QSizeF> shape; // pixel size, when known
};

// A file matched at its known path whose identity facts are written.
struct NotedFile {
    QString id;
    DiskPlan::Entry entry;
    bool size = false; // whether the byte size is written too
};

// The per-call placing state of the cards that arrive in folders, keyed by
// parent id ("" for the top level).
using SpotCounts = QHash<QString, int>;
using SpotOrigins = QHash<QString, QPointF>;

class FolderWatcher;
class Library;
class RedrawCount;
class SQLite;

// The library folder's watch: the paths collected from the folder watcher
// until they are flushed into a pass, the one pass that runs at a time and
// the request queued behind it, the folders waiting to settle, following the
// files moved, changed, deleted and added in Files, and the two throttles the
// passes feed (card redraws after renewed thumbnails, the notice of files
// deleted in Files). One per library; main thread only, apart from the
// static passes, which run on value copies.
class DiskSync : public QObject {
    Q_OBJECT
public:
    // A pass asked for while another runs; no dirs means every space folder.
    struct Request {
        std::optional<QSet<QString>> dirs;
        bool structural = false;
    };
    // What the filter gives for a batch of events: library-relative paths
    // and whether it asks for a full rescan.
    struct FolderChanges {
        QSet<QString> paths;
        bool everything = false;
    };
    struct WentAwayRow {
        QString id;
        std::optional<Date> at;
    };
    // Stored identities, read and made into the library's own tables in the
    // background at start: filling them takes milliseconds a 10,000 files,
    // which the main thread would pay right as the window first draws.
    struct StoredFileFacts {
        QHash<QString, quint64> fileIDs;  // node id -> file id
        QHash<QString, double> fileTimes; // node id -> the file's stored modification time
        QList<WentAwayRow> wentAway;
    };
    // What a pass hands back to the main thread.
    struct DiskPassResult {
        QHash<QString, QString> folders; // folder key -> folder node id
        QList<DiskPlan::Action> actions;
        QStringList settle;
        QHash<QString, QSizeF> shapes;
    };
    using ChangedEntry = std::pair<QString, DiskPlan::Entry>;

    explicit DiskSync(Library& library);
    ~DiskSync() override;

    // Starts the watch of the library folder and the start-up read of the
    // stored identities, which lets the first full pass run.
    void start();
    // Ends the watch for good (the application's quit): the watcher's thread
    // is joined before this returns, and a watcher still being made is let go
    // when it arrives, so that no watch runs while the process ends.
    void stop();
    // Whether the watch was started (the watcher is made off the main thread and set later).
    bool watching() const { return m_watching; }
    FolderWatcher* watcher() const { return m_watcher.get(); }

    // Batching. The filter runs on the watch queue.
    static FolderChanges filterFolderEvents(const QList<FolderWatcher::Event>& events, quint32 mask,
                                            const QString& prefix, const QString& root);
    void queueDiskChanges(const QSet<QString>& paths, bool everything);
    void syncDisk(const std::optional<QSet<QString>>& dirs, bool structural);
    void settleLater(const QStringList& folders);
    // The key by which the sync matches paths (folded only where the
    // library's volume ignores letter case).
    QString diskKey(const QString& path) const;

    static StoredFileFacts loadFileFacts(const QString& databasePath);
    void seedFileFacts(StoredFileFacts facts);

    // The reconciliation pass (off the main thread, on value copies).
    static DiskPassResult diskPass(const QSet<QString>& keys, const QHash<QString, Node>& nodes,
                                   const QHash<QString, quint64>& fileIDs, const QHash<QString, double>& fileTimes,
                                   const std::optional<QSet<QString>>& dirs, const QString& root,
                                   const QStringList& folders, bool structural, bool ignoresCase);
    // `libraryChanged`: the library's items changed, or arrivals ended,
    // while the pass ran, so what it found new may be what the application
    // itself made, copied in or took away since it read them.
    void applyDiskPlan(const QList<DiskPlan::Action>& actions, const QHash<QString, QSizeF>& shapes,
                       bool libraryChanged = false);

    // Changed file facts and seen identities.
    void queueNoteFiles(const QList<NotedFile>& noted, const QString& databasePath);
    QSet<QString> refreshChangedFiles(const QList<ChangedEntry>& files,
                                      const std::optional<QHash<QString, QSizeF>>& shapes);
    static Date factsDate(const DiskPlan::Entry& entry, Date now);
    static void writeChangedFacts(SQLite& db, const QList<ChangedFile>& items, Date now);
    static void noteFiles(const QString& databasePath, const QList<NotedFile>& items); // on the seen queue

    // Places of items that move or appear, and following moves and put-backs.
    QPointF nextSpot(const std::optional<QString>& in, SpotCounts& counts, SpotOrigins& origins) const;
    FolderParent parentID(const QString& ofFolder) const;
    bool followMove(const QString& id, const DiskPlan::Entry& to, SpotCounts& counts, SpotOrigins& origins);
    bool followPutBack(const QString& id, const DiskPlan::Entry& to, SpotCounts& counts, SpotOrigins& origins);

    // Files deleted in Files.
    bool isGoneFromDisk(const QString& id);
    void queueDeletedInFinder(const QStringList& ids);

    // Renewed thumbnails and the card redraws they cause.
    static void renewThumbnail(const QString& of, const QString& at, const QString& key, QPointer<DiskSync> sync);
    static bool makeThumbnail(const QString& of, const QString& into);
    void markRedraw(const QString& key);
    RedrawCount& redrawCount(const QString& key); // made on first read
    RedrawCount* existingRedrawCount(const QString& key) const;

    // What the state reads as, for the tests and benchmarks that wait for quiet.
    bool running() const { return m_running; }
    const std::optional<Request>& next() const { return m_next; }
    const QSet<QString>& paths() const { return m_paths; }
    bool everything() const { return m_everything; }
    const QTimer& soon() const { return m_soon; }
    const QSet<QString>& settle() const { return m_settle; }
    // Nothing running, queued, or waiting to run or to settle.
    bool quiet() const { return !m_running && !m_next && !m_soon.isActive() && !m_settleWork.isActive(); }

private:
    // Holds and releases passes, drops a queued request, moves a settle wait.
    friend class DiskSyncProbe;
    struct FoundGroup; // one parent's share of the items found

    void flushDiskChanges();
    void settleNow();
    void endDiskPass(const DiskPassResult& result, bool libraryChanged);
    // The entries a pass found new that are still new: neither an item's
    // path now nor gone from the disk since.
    QList<DiskPlan::Entry> stillNew(const QList<DiskPlan::Entry>& entries) const;
    void trashGoneFiles(const QStringList& ids);
    void announceDeletedInFinder();
    void addFound(const QList<DiskPlan::Entry>& entries, SpotCounts& counts, SpotOrigins& origins);
    // Off the main thread; hands the built batches to the commit on the main thread.
    static void buildFound(QPointer<DiskSync> sync, const QList<FoundGroup>& groups, const QString& space,
                           const QString& root, const QStringList& claimed);
    void foundCommitted(const QStringList& claimed, const QSet<QString>& folders);
    void thumbnailRenewed(const QString& thumb, const QString& key);
    void redrawNow();
    // Arms a single-shot timer with `work` (replacing what it held and
    // restarting its wait).
    void arm(QTimer& timer, int milliseconds, std::function<void()> work);

    Library& m_library;
    std::unique_ptr<FolderWatcher> m_watcher;
    bool m_watching = false;
    bool m_stopped = false;
    QSet<QString> m_paths;
    bool m_everything = false;
    QTimer m_soon;
    bool m_running = false;
    std::optional<Request> m_next;
    // Key of a folder's library-relative path -> the id of its folder node.
    QHash<QString, QString> m_folders;
    QSet<QString> m_settle;
    std::optional<Date> m_settleSince;
    QTimer m_settleWork;
    QHash<QString, RedrawCount*> m_redrawCounts; // children of this object
    QSet<QString> m_redrawPending;
    bool m_redrawScheduled = false;
    Date m_lastRedraw = Date::distantPast();
    QTimer m_redrawWork;
    QSet<QString> m_deletedInFinderPending;
    QTimer m_deletedInFinderWork;
    qint64 m_deletedInFinderShown = 0;
};

// The title of an item whose file was renamed from one path to another.
QString titleAfterRename(const QString& title, const QString& from, const QString& to);
// The n-th place of a four-column grid from an origin.
QPointF gridSpot(int index, QPointF origin);
// Whether a known file's content differs from a scanned entry.
bool fileContentChanged(const std::optional<Node>& node, std::optional<double> knownTime, const DiskPlan::Entry& entry);
// The pixel sizes of the pictures whose files changed, by node id.
QHash<QString, QSizeF> pictureShapes(const QList<DiskPlan::Action>& actions, const QHash<QString, Node>& nodes,
                                     const std::function<QString(const DiskPlan::Entry&)>& url);

} // namespace corbelia
