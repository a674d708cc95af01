#pragma once

#include "library/BackgroundWork.h"
#include "library/Block.h"
#include "library/DiskPlan.h"
#include "library/DiskSync.h"
#include "library/FileEdits.h"
#include "library/LinkSync.h"
#include "library/FolderPeek.h"
#include "library/FolderWatcher.h"
#include "library/Node.h"
#include "library/NodeList.h"
#include "library/Space.h"
#include "library/UndoJournal.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

class QJsonObject;
class QImage;

namespace corbelia {

class ImportProgress;
class FileTask;
class SQLite;
class SerialQueue;
class UndoManager;

// True in the coworker's tool-server process (the arguments hold "--mcp").
bool isToolServer();
// Lets a test or the tool-server entry decide the flag before first use.
void setToolServer(bool on);

// The library root used when nothing else is chosen: CORBELIA_LIBRARY, else
// the default "libraryPath", else ~/Corbelia.
QString defaultLibraryRoot();

// Order keys: the key just after `lower` ("a0" when there is none).
QString orderKeyAfter(const std::optional<QString>& lower);

// Indexed text of pages and links (node_text). A text row is (node id, text).
using NodeTextRow = std::pair<QString, QString>;
// The first `count` user-perceived characters (grapheme clusters).
QString firstCharacters(const QString& text, qsizetype count);
QString linkText(const QString& notes, const QString& excerpt, const QString& readable);
QString plainLines(const QString& pageJSON);
QString blockLineText(const QJsonObject& block);
// Writes in batches of 200, each its own transaction; failures are only logged.
void storeNodeTexts(const std::vector<NodeTextRow>& rows, const QString& source, SQLite& db, bool upsert);
// Sets the items' text to none and drops their index chunks; throws SQLite::Failure.
void clearNodeText(const QStringList& ids, SQLite& db);

// The indexer's text-like file extensions (lower case, without the dot).
const QSet<QString>& indexerTextExtensions();

// Deleting for good: whether no proper ancestor of `path` is in `among`.
bool isTopmostPath(const QString& path, const QSet<QString>& among);
// Removes the side files of deleted items and their page pictures; never fails.
void removeItemFiles(const QStringList& urls, const QStringList& ids, const QString& pagesFolder);

// The in-memory model of the open library: every space and node of its
// database, the ordered child lists the canvases draw, a few caches and the
// change counters views key on. Main thread only; one per process.
class Library : public QObject {
    Q_OBJECT
public:
    struct Snapshot {
        std::vector<Space> spaces;
        NodeList nodes; // in the order the database returns the rows
        QHash<QString, double> pageStamps;
    };
    struct KeptExcerpt {
        double stamp = 0;
        QList<ExcerptLine> lines;
    };
    struct WritingPage {
        QString doc;
        double stamp = 0;
    };

    explicit Library(const QString& root, QObject* parent = nullptr);
    ~Library() override;

    static Library& shared();

    // Places.
    const QString& root() const { return m_root; }       // no trailing slash
    const QString& dataDir() const { return m_dataDir; } // root + "/.corbelia"
    QString name() const;                                // last path component of root
    QString databasePath() const { return m_dataDir + QStringLiteral("/library.sqlite"); }

    // Observed fields.
    SQLite* db() const { return m_db.get(); }
    const std::vector<Space>& spaces() const { return m_spaces; }
    const QHash<QString, Node>& nodes() const { return m_nodes; }
    const QHash<QString, QStringList>& children() const { return m_children; }
    qint64 revision() const { return m_revision; }
    qint64 treeRevision() const { return m_treeRevision; }
    qint64 editRevision() const { return m_editRevision; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& parentForImport() const { return m_parentForImport; }
    const QSet<QString>& missingLinks() const { return m_missingLinks; }
    const std::optional<qint32>& heldBy() const { return m_heldBy; }
    const std::optional<QString>& lastFailure() const { return m_lastFailure; }
    const std::shared_ptr<ImportProgress>& importProgress() const { return m_importProgress; }

    UndoManager& undo() const { return *m_undo; }
    DiskSync& diskSync() const { return *m_diskSync; }
    LinkSync& linkSync() const { return *m_linkSync; }
    BackgroundWork& work() const { return *m_work; }

    // Caches the edits and the cards share.
    QHash<QString, QList<ExcerptLine>>& pageExcerpts() { return m_pageExcerpts; }
    QHash<QString, KeptExcerpt>& keptExcerpts() { return m_keptExcerpts; }
    QHash<QString, double>& pageStamps() { return m_pageStamps; }
    QHash<QString, WritingPage>& writingPages() { return m_writingPages; }
    QSet<QString>& nativeShots() { return m_nativeShots; }
    // File identities and content times by node id; the folder sync, the
    // linked items and the file edits keep them.
    const QHash<QString, quint64>& fileIDs() const { return m_fileIDs; }
    const QHash<QString, double>& fileTimes() const { return m_fileTimes; }
    QSet<QString>& importing() { return m_importing; }

    // Setters of observed fields; each notifies only when the value differs.
    void setSpaces(const std::vector<Space>& spaces);
    void setNodes(QHash<QString, Node> nodes);
    void setNode(const Node& node); // one observed write of nodes
    void removeNode(const QString& id);
    void setLoadError(const std::optional<QString>& error);
    void setParentForImport(const std::optional<QString>& id);
    void setMissingLinks(const QSet<QString>& ids);
    void setHeldBy(const std::optional<qint32>& pid);
    void setImportProgress(std::shared_ptr<ImportProgress> progress); // notifies on every write
    void bumpRevision();
    void bumpTreeRevision() { ++m_treeRevision; }
    void bumpEditRevision() { ++m_editRevision; }

    // Lookups.
    std::optional<Node> node(const std::optional<QString>& id) const;
    const Node* nodePtr(const QString& id) const;
    QList<Node> children(const std::optional<QString>& parent) const;
    int childCount(const QString& parentKey) const;
    QList<FolderPeek> folderPeeks(const QString& parentKey) const;
    QList<Node> ancestors(const QString& id) const;
    static bool isTrashed(const QString& id, const QHash<QString, Node>& nodes);
    bool isTrashed(const QString& id) const { return isTrashed(id, m_nodes); }
    std::optional<Space> space() const;
    // Where a stored path leads: a linked item's absolute path as it is, a
    // relative one below `root` only when it stays inside (none otherwise,
    // logged under `what`).
    static std::optional<QString> url(const QString& path, const QString& root,
                                      const QString& what = QStringLiteral("stored path"));
    std::optional<QString> url(const Node& node) const;
    QString shotURL(const QString& id) const;
    QString thumbURL(const QString& id) const;

    void rebuildChildren(const std::optional<QSet<std::optional<QString>>>& parents = std::nullopt);
    // False when the write failed (reported already).
    bool savePositions(const QHash<QString, QPointF>& points, bool undoable = true);
    // The two halves of savePositions, for a caller that stores positions in
    // its own transaction: the rows (throws SQLite::Failure), then, once the
    // transaction committed, memory and the undo record.
    void writePositionRows(const QHash<QString, QPointF>& points);
    // Sets a loaded node's address after a caller stored it.
    void setLoadedURL(const QString& id, const QString& url);
    void positionsWritten(const QHash<QString, QPointF>& points, bool undoable);
    void reportFailure(const QString& sentence);

    // Opening.
    static QString defaultFolder();
    bool isMissing() const;
    bool rootIsMissing() const { return isMissing(); }
    static bool canHoldLibrary(const QString& folder);
    bool hasDatabase() const;
    void open();
    static std::optional<QString> pendingSwitch();
    static void switchLibrary(const std::optional<QString>& folder);
    // Drops a pending switch (the quit that would carry it out was cancelled).
    static void cancelSwitch();
    static void relaunchForLibrary();
    void checkOfficeThumbnails();

    // Schema.
    static void makeSchema(SQLite& db);

    // Schema upgrades and repairs, run at every open.
    struct RecentExcerpt {
        QString id;
        double updatedAt = 0;
        QList<ExcerptLine> lines;
    };
    void removeLockFiles();
    void startUpkeep();
    // The background pass on a connection of its own; returns the excerpts to keep.
    static std::vector<RecentExcerpt> runUpkeep(const QString& databasePath);
    // Blocks until the background upkeep passes started so far have ended.
    static void waitForUpkeep();
    static void upgradeToVersion2(SQLite& db);
    void keepRecentExcerpts(const std::vector<RecentExcerpt>& excerpts);
    void checkPDFThumbnails();
    void checkPptxThumbnails();
    static bool thumbnailLooksBlank(const QString& thumbnail);

    // Card notes.
    struct NotesDocRow {
        std::optional<QString> doc;
        QString plain;
        std::optional<QString> was;
    };
    std::optional<QString> linkNotes(const QString& id);
    std::optional<QString> fileNotes(const QString& id);
    std::optional<QString> notesDoc(const QString& id, bool isLink);
    void saveNotesDoc(const QString& id, bool isLink, const QString& doc);
    QString saveLinkNotes(const QString& id, const QString& text);
    QString saveFileNotes(const QString& id, const QString& text);
    std::optional<QString> notesText(const QString& id, bool isLink);
    QString mergeNotesText(const QString& id, const QString& text);
    void storeLinkNotes(const QString& id, const QString& text);
    void storeFileNotes(const QString& id, const QString& text);
    SQLite* notesDatabase();
    std::optional<NotesDocRow> notesDocRow(const QString& id);

    // Housekeeping: the Trash's expiry, leftovers, pictures, compaction at quit.
    void runHousekeeping(bool full);
    void expireTrash();
    // Off the main thread; returns the thumbnails it removed.
    // `keptSince`: versions and edit folders made or moved in since then
    // (seconds since the epoch) may be named by this run's undo steps or
    // saves and stay.
    static QStringList cleanDataFolders(bool full, const QString& versions, double keptSince, const QString& edits,
                                        const QSet<QString>& keeping, const QString& thumbs, const QString& coworker,
                                        const QString& pages);
    static constexpr qint64 thumbnailCap = 536870912;
    static void pruneVersions(const QString& folder, double keptSince);
    // Held while a version is written and while the pruning removes an empty
    // folder, so that a folder just made for a version is never taken away.
    static std::mutex& versionFolders();
    static QStringList trimThumbnails(const QString& folder, qint64 cap);
    static void removeOldFiles(const QString& folder, int days);
    static void pruneEditFolders(const QString& edits, const QSet<QString>& keeping, double keptSince);
    void forgetTrimmedThumbnails(const QStringList& urls);
    void compactAtQuit();
    static void compact(SQLite& db, const QString& stopKey, double budget);

    // Snapshot and reload.
    static Snapshot readSnapshot(SQLite& db);
    void refresh();
    void refreshIfToolServer();
    void reloadSoon();
    void reload(const std::vector<Space>& spaces, const std::vector<Node>& nodes,
                const QHash<QString, double>& pageStamps);
    void reload(Snapshot&& snapshot);

    // ---- Linked items: folders and files outside the library folder; LinkSync owns them ----

    // The operations other subsystems call, kept here under their names.
    void watchLinkedRoots() { m_linkSync->watchLinkedRoots(); }
    std::optional<QString> linkedDropFolder(const QString& id) { return m_linkSync->linkedDropFolder(id); }
    bool isMissing(const Node& node) const { return m_linkSync->isMissing(node); }
    bool isIgnoredPlace(const QString& url) const { return m_linkSync->isIgnoredPlace(url); }
    void saveLinkBookmarks(const QStringList& ids) { m_linkSync->saveLinkBookmarks(ids); }
    std::optional<QString> followLink(const QString& id) { return m_linkSync->followLink(id); }
    bool relink(const QString& id, const QString& url) { return m_linkSync->relink(id, url); }
    void locate(const QString& id) { m_linkSync->locate(id); }
    void resyncPutBack(const QStringList& ids) { m_linkSync->resyncPutBack(ids); }
    void clearWentAway(const QStringList& ids) { m_linkSync->clearWentAway(ids); }

    // ---- The library folder's watch: DiskSync owns it ----

    void startWatching() { m_diskSync->start(); }
    FolderWatcher* watcher() const { return m_diskSync->watcher(); }
    // Below a canvas's cards: where an item that moves or appears there goes.
    QPointF freeSpot(const std::optional<QString>& below) const;
    // How often the item's thumbnail was made again (card faces key on it).
    int redrawCount(const QString& key);
    SerialQueue& seenQueue() const { return m_work->seen(); }
    SerialQueue& redrawQueue() const { return m_work->redraws(); }
    // The file edits and linked items call these after they changed files.
    void queueNoteFiles(const QList<NotedFile>& noted, const QString& databasePath)
    {
        m_diskSync->queueNoteFiles(noted, databasePath);
    }
    QSet<QString> refreshChangedFiles(const QList<DiskSync::ChangedEntry>& files,
                                      const std::optional<QHash<QString, QSizeF>>& shapes)
    {
        return m_diskSync->refreshChangedFiles(files, shapes);
    }

    // ---- Item edits ----

    // A failed file operation of an edit; the code says which.
    class FileError : public std::exception {
    public:
        enum class Code { fileWriteNoPermission, fileNoSuchFile, fileWriteFileExists, io };
        FileError(Code code, QString description);
        Code code() const { return m_code; }
        const QString& description() const { return m_description; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        Code m_code;
        QString m_description;
        QByteArray m_what;
    };

    // The frame's simple edits.
    bool rename(const QString& id, const QString& title);
    void setColor(const QStringList& ids, NodeColor color);
    void setIcon(const QString& id, const std::optional<QString>& icon);

    // Files on disk and their stored paths. Paths here are absolute file paths.
    void moveOnDisk(const QString& id, const QString& destination, const std::function<void()>& body);
    void rewriteStoredPaths(const QString& id, bool isFolder, const QString& from, const QString& to);
    void applyMovedPaths(const QString& id, bool isFolder, const QString& from, const QString& to);
    static QString relativePath(const QString& url, const QString& root);
    QString uniqueName(const QString& title, const QString& folder,
                       const std::optional<QString>& except = std::nullopt) const;
    // The same off the main thread: `ignoresCase` is the library volume's fact.
    static QString uniqueName(const QString& title, const QString& folder, const std::optional<QString>& except,
                              bool ignoresCase);
    bool isOnDisk(const Node& node) const;
    std::optional<Space> missingSpaceFolder(const QString& url) const;
    bool checkSpaceFolder(const QString& url);
    QString folderURL(const std::optional<QString>& parent);
    std::optional<QString> makeFolderOnDisk(const Node& node);
    // Whether the library's volume ignores letter case (probed once).
    bool volumeIgnoresCase() const;
    // folder + "/" + name when name is one plain path component, else none:
    // every place built from an id goes through it before it is made or removed.
    static std::optional<QString> placeInside(const QString& folder, const QString& name);
    // Removes a file, link or folder tree without following links; false when something stays.
    static bool removeItem(const QString& path);
    // One failed title fills `one`'s %1; several fill `many`'s %1 with their count.
    static QString failureSentence(const QStringList& titles, const QString& one, const QString& many);

    // Moving.
    QStringList move(const QStringList& ids, const std::optional<QString>& to);
    bool canMove(const QString& id, const std::optional<QString>& into) const;
    void restorePlaces(const QHash<QString, UndoJournal::Place>& places);

    // The Trash.
    QStringList moveToTrash(const QStringList& ids, bool undoable = true, const QHash<QString, Date>& moments = {});
    QStringList putBack(const QStringList& ids, bool undoable = true, bool rescanLinked = true);
    std::optional<QString> putBackParent(const Node& node) const;
    void putBackContents(const QString& folder, Date trashedAt);

    // New items.
    QString nextOrderKey(const std::optional<QString>& parent) const;
    bool canAddItems(const std::optional<QString>& parent);
    std::optional<Node> newNode(NodeKind kind, const std::optional<QString>& title,
                                const std::optional<QString>& parentID, QPointF at,
                                std::optional<NodeColor> color = std::nullopt, bool undoable = true);
    static void insertNodeRows(std::span<const Node> nodes, SQLite& db);

    // Page saving.
    using ExcerptLines = QList<ExcerptLine>;
    bool savePage(const QString& id, const QString& doc, const std::optional<QString>& text = std::nullopt,
                  const std::optional<ExcerptLines>& excerpt = std::nullopt);
    std::optional<QString> pageDoc(const QString& id) const;
    std::optional<double> pageUpdatedAt(const QString& id) const;
    // Runs on the page-index queue; the caller has put (doc, stamp) into
    // writingPages first. The completion runs on the main thread.
    void savePageInBackground(const QString& id, const QString& doc, const std::optional<QString>& text, Date at,
                              const QString& dbPath, const std::optional<ExcerptLines>& excerpt,
                              std::function<void(bool)> completion);
    SerialQueue& pageIndexQueue() const { return m_work->pageIndex(); }
    static QString indexText(const QString& doc);
    void waitForPageWrites() const;
    static void writePageRow(const QString& id, const QString& doc, Date at, SQLite& db);
    void queuePageText(const QString& id, const QString& doc, const std::optional<QString>& text,
                       const QString& dbPath, double stamp);
    static void writePageText(const QString& id, const QString& doc, const std::optional<QString>& text,
                              const QString& dbPath, double stamp);
    void finishBackgroundSave(const QString& id, bool ok, Date at, const std::optional<ExcerptLines>& excerpt,
                              double stamp, const std::function<void(bool)>& completion);
    void notePageSaved(const QString& id, Date at, const std::optional<ExcerptLines>& excerpt);
    static QString plainText(const QJsonObject& node, const QSet<QString>& inlineTypes);

    // Indexed text upkeep.
    void refreshLinkText(const QString& id);
    static void backfillPageTexts(SQLite& db);
    static void backfillLinkTexts(SQLite& db);

    // Deleting for good (not undoable).
    void deleteForGood(const QStringList& ids);

    // ---- Adding files ----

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
    };

    QStringList addFiles(const QStringList& urls, const std::optional<QString>& into, bool undoable = true,
                         IDsCompletion completion = {}, QPointF at = {});
    static Arrivals collectArrivals(const std::vector<ImportItem>& items, const QString& into,
                                    const std::optional<QString>& under, const QString& space, const QString& root,
                                    bool copy, const Progress& progress = {});
    SerialQueue& importQueue() const { return m_work->imports(); }
    std::optional<QString> stageIfTemporary(const QString& url, const QString& temporaryPrefix,
                                            const QStringList& rootPrefixes, QStringList& stagingFolders,
                                            QSet<QString>& copySet) const;
    void forgetForgottenLinks(const QStringList& urls);

    // Bringing one item in (any thread; reads no state of the library).
    static void bringIn(const QString& item, const QString& id, const std::optional<QString>& parentID,
                        const QString& into, const QString& position, QPointF at, bool top, Walk& walk);
    // Stored paths of top-level items being copied in and not yet committed.
    static QSet<QString> arrivingPaths();
    static void noteArriving(const QString& path);
    static void forgetArriving(const QStringList& paths);
    static bool hasRoom(qint64 size, const QString& folder, std::optional<qint64>& estimate);
    static qint64 availableCapacity(const QString& folder);
    static std::function<qint64(const QString&)>& availableCapacityForTesting();
    static bool isOutOfSpace(int error);
    // Folders of tools (node_modules and the like) whose contents nobody made.
    static bool isToolFolder(const QString& name, const QString& path);
    static QString guessMimeType(const QString& name, const std::optional<QString>& declared);

    // Committing what was gathered (main thread).
    void finishImport(const Arrivals& arrivals, const std::optional<QString>& parent, bool undoable,
                      const QStringList& busy, const std::shared_ptr<ImportProgress>& progress,
                      const IDsCompletion& completion);
    Arrivals arrangeTops(const Arrivals& arrivals) const;
    // Writes the batch and hands the ids added (none when refused or failed) to `then`.
    void commitArrivals(const Arrivals& arrivals, const std::optional<QString>& into,
                        const std::optional<QString>& undoName, bool undoable, bool allowTrashedParent,
                        const IDsCompletion& then);
    using Batch = std::pair<std::optional<QString>, Arrivals>;
    // The list form: this batch, then the further ones, one after another.
    void commitArrivals(const Arrivals& arrivals, const std::optional<QString>& into, bool allowTrashedParent,
                        std::vector<Batch> further, bool flag, std::function<void()> completion);
    void endImport(const QStringList& ids, const QStringList& busy, const std::shared_ptr<ImportProgress>& progress,
                   const Arrivals& arrivals, const IDsCompletion& completion);

    // Writing and taking back arrivals.
    enum class BatchWrite { written, takenBack, partlyLeft };
    static void writeArrivalRows(std::span<const Node> nodes, const QHash<QString, Seen>& seen, SQLite& db);
    void commitInBackground(const std::vector<Node>& nodes, const Arrivals& arrivals, const QString& databasePath,
                            std::function<void()> done, const std::optional<QString>& actionName,
                            IDsCompletion completion, bool recordUndo);
    void finishBackgroundCommit(const std::function<void()>& done, BatchWrite outcome, const Arrivals& arrivals,
                                const std::optional<QString>& actionName, const IDsCompletion& completion,
                                const std::vector<Node>& nodes, bool recordUndo);
    QStringList applyArrivals(const std::vector<Node>& nodes, const Arrivals& arrivals,
                              const std::optional<QString>& actionName, bool recordUndo);
    void takeBackCopies(const Arrivals& arrivals, const std::optional<QString>& actionName, const QString& failure,
                        const QSet<QString>& keep = {});
    void commitAll(std::vector<Batch> batches, bool flag, std::function<void()> completion);
    SerialQueue& arrivalsQueue() const { return m_work->arrivals(); }
    // Batches above this many records are written on the arrivals queue, in chunks.
    static constexpr int foregroundLimit = 200;
    static constexpr int chunkSize = 2000;

    // ---- Editing files in place and versions: FileEdits owns them ----

    using SaveError = FileEdits::SaveError;
    using ChangedElsewhere = FileEdits::ChangedElsewhere;
    using SaveFailure = FileEdits::SaveFailure;
    using SaveCompletion = FileEdits::SaveCompletion;
    FileEdits& fileEdits() const { return *m_fileEdits; }
    // The operations other subsystems call, kept here under their names.
    void saveFile(const QString& id, const QByteArray& data, std::optional<double> expecting, SaveCompletion done)
    {
        m_fileEdits->saveFile(id, data, expecting, std::move(done));
    }
    void saveFileNow(const QString& id, const QByteArray& data) { m_fileEdits->saveFileNow(id, data); }
    std::optional<QString> putVersionBack(const QString& id, const QString& version, std::function<void()> onFailure)
    {
        return m_fileEdits->putVersionBack(id, version, std::move(onFailure));
    }
    void refreshFileFacts(const QString& id, qint64 byteSize) { m_fileEdits->refreshFileFacts(id, byteSize); }
    bool hasEditOriginal(const QString& id) const { return m_fileEdits->hasEditOriginal(id); }
    std::optional<QString> editOriginalURL(const QString& id) const { return m_fileEdits->editOriginalURL(id); }
    std::shared_ptr<FileTask> pendingFileTask(const QString& id) const { return m_fileEdits->pendingFileTask(id); }
    bool restoreFinderVersion(const QString& id) { return m_fileEdits->restoreFinderVersion(id); }
    void backToEditedCopy(const QString& id, const QString& copyPath, const QString& originalPath,
                          const std::optional<QByteArray>& bookmark, const QString& title)
    {
        m_fileEdits->backToEditedCopy(id, copyPath, originalPath, bookmark, title);
    }

Q_SIGNALS:
    void dbChanged();
    void spacesChanged();
    void nodesChanged();
    void childrenChanged();
    void revisionChanged(qint64 revision);
    void loadErrorChanged();
    void parentForImportChanged();
    void missingLinksChanged();
    void heldByChanged();
    void importProgressChanged();

private:
    // They write the nodes of a batch without a notice each and announce
    // the batch once, and keep the file identities and times.
    friend class DiskSync;
    friend class FileEdits;
    friend class LinkSync;
    // Seeds the file identities and times.
    friend class LibraryProbe;

    void startServices();
    // An item edit's write: its move on disk with the body when a destination
    // is given, else the body alone in one transaction. A failure is logged
    // with the tag and gives false.
    bool writeEdit(const QString& tag, const QString& id, const std::optional<QString>& destination,
                   const std::function<void()>& body);
    // `folder` + a free name there for the last component of a stored path.
    QString freePlace(const QString& folder, const QString& storedPath) const;

    QString m_root;
    QString m_dataDir;
    std::unique_ptr<SQLite> m_db;
    std::vector<Space> m_spaces;
    QHash<QString, Node> m_nodes;
    QHash<QString, QStringList> m_children;
    qint64 m_revision = 0;
    qint64 m_treeRevision = 0;
    qint64 m_editRevision = 0;
    std::optional<QString> m_loadError;
    std::unique_ptr<UndoManager> m_undo;
    QHash<QString, QList<ExcerptLine>> m_pageExcerpts;
    QHash<QString, KeptExcerpt> m_keptExcerpts;
    QHash<QString, double> m_pageStamps;
    QHash<QString, WritingPage> m_writingPages;
    std::optional<QString> m_parentForImport;
    std::optional<QString> m_lastFailure;
    quint64 m_reloadGeneration = 0; // a newer reloadSoon cancels an older one
    QSet<QString> m_nativeShots;
    QHash<QString, quint64> m_fileIDs;
    QHash<QString, double> m_fileTimes;
    std::unique_ptr<DiskSync> m_diskSync;
    std::unique_ptr<LinkSync> m_linkSync;
    std::unique_ptr<FileEdits> m_fileEdits;
    QSet<QString> m_missingLinks;
    QSet<QString> m_importing;
    std::shared_ptr<ImportProgress> m_importProgress;
    std::optional<qint32> m_heldBy;
    mutable std::optional<bool> m_volumeIgnoresCase;
    // Last, so that it goes first: queued work finishes while everything it
    // may call back into is still here.
    std::unique_ptr<BackgroundWork> m_work;
};

} // namespace corbelia
