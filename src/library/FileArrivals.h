#pragma once

#include "library/Node.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace corbelia {

class ImportProgress;
class Library;
class SQLite;

// Adding files and folders, and the arrivals of the folder sync and the
// linked items: the checks and staging on the main thread, the walk that
// copies or records each item on the import queue without touching the
// database, then the commit on the main thread, which writes the rows (large
// batches in chunks on the arrivals queue) and applies them to the model with
// their undo step, or takes back what a failed batch copied. One belongs to
// each library; main thread only, except the static functions, which any
// thread may call.
class FileArrivals {
public:
    // The file identity and content modification time of an item brought in.
    struct Seen {
        quint64 inode = 0;
        double modified = 0;
        bool operator==(const Seen&) const = default;
    };
    // What walking added items gathered: every record made (a folder before
    // what is inside it), the places of the top-level items, their ids, the
    // identities read, the names that failed to come in, and whether a copy
    // failed for want of room.
    struct Arrivals {
        std::vector<Node> nodes;
        QStringList placed;
        QStringList tops;
        QHash<QString, Seen> seen;
        QStringList missed;
        bool full = false;
    };
    // One dropped item: the id of its new node, where to read it, its card's point.
    struct ImportItem {
        QString id;
        QString url;
        QPointF at;
    };
    using Progress = std::function<void(int count)>;
    using IDsCompletion = std::function<void(const QStringList& ids)>;
    // The files of a folder tree copied ahead of the walk, on several threads.
    class CopyAhead;
    // What every step of one batch's walk shares.
    struct Walk {
        bool copy = false;
        Arrivals arrivals;
        QString root;
        std::optional<qint64> estimate;
        QString spaceID;
        int count = 0;
        double lastReport = 0;
        QStringList rootPaths; // the root's clean path and its real path
        Progress progress;
        // Folders entered below the current top-level item, by identity, so
        // that none is walked twice (links, a copy made inside its source).
        QSet<std::pair<quint64, quint64>> entered;
        // What the current top-level folder's copies ahead hold, when it has any.
        CopyAhead* ahead = nullptr;
    };
    // A file of a folder copied ahead of the walk, beside its neighbours.
    struct Copied;
    // A batch to commit and the folder it goes into.
    using Batch = std::pair<std::optional<QString>, Arrivals>;
    enum class BatchWrite { written, takenBack, partlyLeft };
    // Batches above this many records are written on the arrivals queue, in chunks.
    static constexpr int foregroundLimit = 200;
    static constexpr int chunkSize = 2000;

    explicit FileArrivals(Library& library);
    FileArrivals(const FileArrivals&) = delete;
    FileArrivals& operator=(const FileArrivals&) = delete;

    // Adds dropped files and folders into `into` (the canvas when none);
    // returns the new top-level ids at once, and hands the ids committed
    // (none when refused or failed) to `completion` later.
    QStringList addFiles(const QStringList& urls, const std::optional<QString>& into, bool undoable = true,
                         IDsCompletion completion = {}, QPointF at = {});
    // The dropped paths whose addition is still under way (cleaned paths).
    const QSet<QString>& importing() const { return m_importing; }

    // Lays the top-level cards of a batch out in rows of four, by size.
    Arrivals arrangeTops(const Arrivals& arrivals) const;
    // Writes the batch and hands the ids added (none when refused or failed) to `then`.
    void commitArrivals(const Arrivals& arrivals, const std::optional<QString>& into,
                        const std::optional<QString>& undoName, bool undoable, bool allowTrashedParent,
                        const IDsCompletion& then);
    // The list form: this batch, then the further ones, one after another.
    void commitArrivals(const Arrivals& arrivals, const std::optional<QString>& into, bool allowTrashedParent,
                        std::vector<Batch> further, bool flag, std::function<void()> completion);
    void commitAll(std::vector<Batch> batches, bool flag, std::function<void()> completion);
    // The walk's end, back on the main thread: arranges and commits what it gathered.
    void finishImport(const Arrivals& arrivals, const std::optional<QString>& parent, bool undoable,
                      const QStringList& busy, const std::shared_ptr<ImportProgress>& progress,
                      const IDsCompletion& completion);
    // The end of a batch written on the arrivals queue.
    void finishBackgroundCommit(const std::function<void()>& done, BatchWrite outcome, const Arrivals& arrivals,
                                const std::optional<QString>& actionName, const IDsCompletion& completion,
                                const std::vector<Node>& nodes, bool recordUndo);

    // The walk (any thread; reads no state of the library).
    static Arrivals collectArrivals(const std::vector<ImportItem>& items, const QString& into,
                                    const std::optional<QString>& under, const QString& space, const QString& root,
                                    bool copy, const Progress& progress = {});
    static void bringIn(const QString& item, const QString& id, const std::optional<QString>& parentID,
                        const QString& into, const QString& position, QPointF at, bool top, Walk& walk,
                        const Copied* made = nullptr);
    // Stored paths of top-level items being copied in and not yet committed,
    // and of the items the folder sync found and records; the caller's own
    // copy, which shares no storage with the set noted into.
    static QSet<QString> arrivingPaths();
    static void noteArriving(const QString& path);
    static void forgetArriving(const QStringList& paths);
    // How many times arriving paths were forgotten (committed or taken
    // back): a change since a reading says that what was arriving then may
    // since be an item, or gone.
    static quint64 arrivalsEnded();
    static bool hasRoom(qint64 size, const QString& folder, std::optional<qint64>& estimate);
    static qint64 availableCapacity(const QString& folder);
    static std::function<qint64(const QString&)>& availableCapacityForTesting();
    static bool isOutOfSpace(int error);
    // Folders of tools (node_modules and the like) whose contents nobody made.
    static bool isToolFolder(const QString& name, const QString& path);
    static QString guessMimeType(const QString& name, const std::optional<QString>& declared);
    // The rows of a batch with their file identities; throws SQLite::Failure.
    static void writeArrivalRows(std::span<const Node> nodes, const QHash<QString, Seen>& seen, SQLite& db);

private:
    // The children of a folder brought in, `made` when made ahead of the walk.
    static void bringInChildren(const QString& item, const QString& id, const QString& placed, const Copied* made,
                                Walk& walk);
    // Gives the top-level folder filled at `built` the first free form of
    // `name` in `into`, and its records from `first` on the paths under it;
    // takes them back, with the folder, when it cannot be placed.
    static void placeFolderWhole(const QString& built, const QString& into, const QString& name, size_t first,
                                 Walk& walk);
    std::optional<QString> stageIfTemporary(const QString& url, const QString& temporaryPrefix,
                                            const QStringList& rootPrefixes, QStringList& stagingFolders,
                                            QSet<QString>& copySet) const;
    void forgetForgottenLinks(const QStringList& urls);
    void endImport(const QStringList& ids, const QStringList& busy, const std::shared_ptr<ImportProgress>& progress,
                   const Arrivals& arrivals, const IDsCompletion& completion);
    void commitInBackground(const std::vector<Node>& nodes, const Arrivals& arrivals, const QString& databasePath,
                            std::function<void()> done, const std::optional<QString>& actionName,
                            IDsCompletion completion, bool recordUndo);
    QStringList applyArrivals(const std::vector<Node>& nodes, const Arrivals& arrivals,
                              const std::optional<QString>& actionName, bool recordUndo);
    void takeBackCopies(const Arrivals& arrivals, const std::optional<QString>& actionName, const QString& failure,
                        const QSet<QString>& keep = {});

    Library& m_library;
    QSet<QString> m_importing;
};

} // namespace corbelia
