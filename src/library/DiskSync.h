#pragma once

#include "library/DiskPlan.h"
#include "library/Node.h"
#include "platform/Date.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class RedrawCount;

// The library folder's watch state: the paths collected from the folder
// watcher until they are flushed into a pass, the one pass that runs at a
// time and the request queued behind it, the folders waiting to settle, and
// the two throttles the passes feed (card redraws after renewed thumbnails,
// the notice of files deleted in Files). One per library; main thread only.
class DiskSync : public QObject {
    Q_OBJECT
public:
    // A pass asked for while another runs; no dirs means every space folder.
    struct Request {
        std::optional<QSet<QString>> dirs;
        bool structural = false;
    };

    DiskSync();
    ~DiskSync() override;

    // Batching.
    QSet<QString>& paths() { return m_paths; }
    bool everything() const { return m_everything; }
    void setEverything(bool on) { m_everything = on; }
    QTimer& soon() { return m_soon; }

    // Passes.
    bool running() const { return m_running; }
    void setRunning(bool on) { m_running = on; }
    std::optional<Request>& next() { return m_next; }
    // Key of a folder's library-relative path -> the id of its folder node.
    QHash<QString, QString>& folders() { return m_folders; }

    // Settling.
    QSet<QString>& settle() { return m_settle; }
    std::optional<Date>& settleSince() { return m_settleSince; }
    QTimer& settleWork() { return m_settleWork; }

    // Whether the library's watch was started (the watcher is made off the
    // main thread and set later).
    bool watching() const { return m_watching; }
    void setWatching(bool on) { m_watching = on; }

    // Card redraws after renewed thumbnails.
    RedrawCount& redrawCount(const QString& key); // made on first read
    RedrawCount* existingRedrawCount(const QString& key) const;
    QSet<QString>& redrawPending() { return m_redrawPending; }
    bool redrawScheduled() const { return m_redrawScheduled; }
    void setRedrawScheduled(bool on) { m_redrawScheduled = on; }
    Date lastRedraw() const { return m_lastRedraw; }
    void setLastRedraw(Date at) { m_lastRedraw = at; }
    QTimer& redrawWork() { return m_redrawWork; }

    // The notice of items deleted in Files.
    QSet<QString>& deletedInFinderPending() { return m_deletedInFinderPending; }
    QTimer& deletedInFinderWork() { return m_deletedInFinderWork; }
    qint64 deletedInFinderShown() const { return m_deletedInFinderShown; }
    void setDeletedInFinderShown(qint64 count) { m_deletedInFinderShown = count; }

    // Arms a single-shot timer with `work` (replacing what it held and
    // restarting its wait).
    void arm(QTimer& timer, int milliseconds, std::function<void()> work);

private:
    QSet<QString> m_paths;
    bool m_everything = false;
    QTimer m_soon;
    bool m_running = false;
    std::optional<Request> m_next;
    QHash<QString, QString> m_folders;
    QSet<QString> m_settle;
    std::optional<Date> m_settleSince;
    QTimer m_settleWork;
    bool m_watching = false;
    QHash<QString, RedrawCount*> m_redrawCounts; // children of this object
    QSet<QString> m_redrawPending;
    bool m_redrawScheduled = false;
    Date m_lastRedraw = Date::distantPast();
    QTimer m_redrawWork;
    QSet<QString> m_deletedInFinderPending;
    QTimer m_deletedInFinderWork;
    qint64 m_deletedInFinderShown = 0;
};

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
    std::optional<QString> parentID() const
    {
        return kind == Kind::folder ? std::optional<QString>(id) : std::nullopt;
    }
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

// The title of an item whose file was renamed from one path to another.
QString titleAfterRename(const QString& title, const QString& from, const QString& to);
// The n-th place of a four-column grid from an origin.
QPointF gridSpot(int index, QPointF origin);
// Whether a known file's content differs from a scanned entry.
bool fileContentChanged(const std::optional<Node>& node, std::optional<double> knownTime,
                        const DiskPlan::Entry& entry);
// The pixel sizes of the pictures whose files changed, by node id.
QHash<QString, QSizeF> pictureShapes(const QList<DiskPlan::Action>& actions, const QHash<QString, Node>& nodes,
                                     const std::function<QString(const DiskPlan::Entry&)>& url);

} // namespace corbelia
