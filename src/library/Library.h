#pragma once

#include "library/BackgroundWork.h"
#include "library/CardCaches.h"
#include "library/CardNotes.h"
#include "library/DiskSync.h"
#include "library/FileArrivals.h"
#include "library/FileEdits.h"
#include "library/LinkSync.h"
#include "library/FolderPeek.h"
#include "library/ItemFiles.h"
#include "library/ItemPlaces.h"
#include "library/Node.h"
#include "library/LibrarySnapshot.h"
#include "library/NodeText.h"
#include "library/PageSaving.h"
#include "library/Space.h"
#include "library/ToolServer.h"
#include "library/UndoJournal.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corbelia {

class EarlySnapshot;
class ImportProgress;
class Housekeeping;
class ItemEdits;
class KeptConnection;
class SQLite;
class StoredPlaces;
class UndoManager;
class Upkeep;

// The in-memory model of the open library: every space and node of its
// database, the ordered child lists the canvases draw and the change counters
// views key on. Each other concern is a part it owns (the edits, the card
// caches, the syncs, ...). Main thread only; one per process.
class Library : public QObject {
    Q_OBJECT
public:
    using Snapshot = LibrarySnapshot;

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
    const QSet<QString>& missingLinks() const { return m_missingLinks; }
    const std::optional<qint32>& heldBy() const { return m_heldBy; }
    const std::optional<QString>& lastFailure() const { return m_lastFailure; }
    const std::shared_ptr<ImportProgress>& importProgress() const { return m_importProgress; }

    UndoManager& undo() const { return *m_undo; }
    DiskSync& diskSync() const { return *m_diskSync; }
    LinkSync& linkSync() const { return *m_linkSync; }
    BackgroundWork& work() const { return *m_work; }

    // What the cards show without reading again: CardCaches owns it; the
    // fields other subsystems read, kept here under their names.
    CardCaches& cardCaches() { return m_cardCaches; }
    const QHash<QString, QList<ExcerptLine>>& pageExcerpts() const { return m_cardCaches.pageExcerpts(); }
    const QHash<QString, CardCaches::KeptExcerpt>& keptExcerpts() const { return m_cardCaches.keptExcerpts(); }
    const QHash<QString, double>& pageStamps() const { return m_cardCaches.pageStamps(); }
    const QSet<QString>& nativeShots() const { return m_cardCaches.nativeShots(); }
    // File identities and content times by node id; the folder sync, the
    // linked items and the file edits keep them.
    const QHash<QString, quint64>& fileIDs() const { return m_fileIDs; }
    const QHash<QString, double>& fileTimes() const { return m_fileTimes; }

    // Setters of observed fields; each notifies only when the value differs.
    void setSpaces(const std::vector<Space>& spaces);
    void setNodes(QHash<QString, Node> nodes);
    void setNode(const Node& node); // one observed write of nodes
    void removeNode(const QString& id);
    void setLoadError(const std::optional<QString>& error);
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
    // The same within a pass over many items, whose folders `places`
    // resolves once; `places` is over root().
    static std::optional<QString> url(const Node& node, StoredPlaces& places);
    // Whether the item is a symbolic link in the library that leads outside
    // it, which url() refuses to follow.
    bool leadsOutside(const Node& node) const;
    QString shotURL(const QString& id) const;
    QString thumbURL(const QString& id) const;

    void rebuildChildren(const std::optional<QSet<std::optional<QString>>>& parents = std::nullopt);
    // Sets a loaded node's address after a caller stored it.
    void setLoadedURL(const QString& id, const QString& url);
    // Shows the sentence as a toast, kept as the last failure and logged;
    // with the data folder gone, the sentence that says so instead.
    void reportFailure(const QString& sentence);
    // Whether the data folder (with the database) was removed or moved away
    // under the open library: every write is refused from then on.
    bool dataFolderGone() const;
    QString dataFolderGoneSentence() const;
    // The same for the library named `name`; any thread.
    static QString dataFolderGoneSentence(const QString& name);
    // Keeps the sentence as the last failure and logs it, with no toast: for
    // a refusal its caller words itself.
    void recordFailure(const QString& sentence);
    // Forgets the last failure, so that one found afterwards is new.
    void clearFailure() { m_lastFailure.reset(); }

    // Opening and the schema; the choice of the library folder is LibraryChoice's.
    static QString defaultFolder();
    bool isMissing() const;
    bool rootIsMissing() const { return isMissing(); }
    static bool canHoldLibrary(const QString& folder);
    bool hasDatabase() const;
    void open();
    // Begins the load open() will need on a thread of its own, so that it
    // reads while the window builds; open() takes it when it still holds.
    void readAhead();
    static void switchLibrary(const std::optional<QString>& folder);
    static void makeSchema(SQLite& db);

    // Card notes: CardNotes owns them; the operations other subsystems call.
    CardNotes& cardNotes() const { return *m_cardNotes; }
    std::optional<QString> linkNotes(const QString& id) { return m_cardNotes->linkNotes(id); }
    std::optional<QString> fileNotes(const QString& id) { return m_cardNotes->fileNotes(id); }
    QString saveLinkNotes(const QString& id, const QString& text) { return m_cardNotes->saveLinkNotes(id, text); }
    QString saveFileNotes(const QString& id, const QString& text) { return m_cardNotes->saveFileNotes(id, text); }
    std::optional<QString> notesText(const QString& id, bool isLink) { return m_cardNotes->notesText(id, isLink); }

    // The Trash's expiry, leftovers, pictures and compaction at quit; the
    // repairs and upgrades of every open.
    Housekeeping& housekeeping() const { return *m_housekeeping; }
    Upkeep& upkeep() const { return *m_upkeep; }

    // Reload: the snapshot read (Snapshot::read) applied to the model.
    void refresh();
    void refreshIfToolServer();
    void reloadSoon();
    void reload(Snapshot&& snapshot);

    // ---- The library folder's watch: DiskSync owns it ----

    void startWatching() { m_diskSync->start(); }
    FolderWatcher* watcher() const { return m_diskSync->watcher(); }
    // Below a canvas's cards: where an item that moves or appears there goes.
    QPointF freeSpot(const std::optional<QString>& below) const;
    // How often the item's thumbnail was made again (card faces key on it).
    int redrawCount(const QString& key);
    // The file edits and linked items call it after they changed files.
    QSet<QString> refreshChangedFiles(const QList<DiskSync::ChangedEntry>& files,
                                      const std::optional<QHash<QString, QSizeF>>& shapes);

    // ---- Item edits: ItemEdits owns them; the operations other subsystems call ----

    using FileError = corbelia::FileError;
    ItemEdits& itemEdits() const { return *m_edits; }
    bool rename(const QString& id, const QString& title);
    void setColor(const QStringList& ids, NodeColor color);
    void setIcon(const QString& id, const std::optional<QString>& icon);
    bool savePositions(const QHash<QString, QPointF>& points, bool undoable = true);
    QStringList move(const QStringList& ids, const std::optional<QString>& to);
    void restorePlaces(const QHash<QString, UndoJournal::Place>& places);
    QStringList moveToTrash(const QStringList& ids, bool undoable = true, const QHash<QString, Date>& moments = {});
    QStringList putBack(const QStringList& ids, bool undoable = true, bool rescanLinked = true);
    void deleteForGood(const QStringList& ids);
    bool canAddItems(const std::optional<QString>& parent);
    std::optional<Node> newNode(NodeKind kind, const std::optional<QString>& title,
                                const std::optional<QString>& parentID, QPointF at,
                                std::optional<NodeColor> color = std::nullopt, bool undoable = true);
    QString nextOrderKey(const std::optional<QString>& parent) const;
    static void insertNodeRows(std::span<const Node> nodes, SQLite& db);

    // The items' files on disk and their stored paths: ItemPlaces owns them.
    ItemPlaces& itemPlaces() const { return *m_places; }

    // Page saving: PageSaving owns it; the operations other subsystems call.
    PageSaving& pageSaving() const { return *m_pageSaving; }
    bool savePage(const QString& id, const QString& doc, const std::optional<QString>& text = std::nullopt,
                  const std::optional<PageSaving::ExcerptLines>& excerpt = std::nullopt);
    std::optional<QString> pageDoc(const QString& id) const { return m_pageSaving->pageDoc(id); }
    std::optional<double> pageUpdatedAt(const QString& id) const { return m_pageSaving->pageUpdatedAt(id); }
    QHash<QString, PageSaving::WritingPage>& writingPages() { return m_pageSaving->writingPages(); }
    void waitForPageWrites() const { m_pageSaving->waitForPageWrites(); }

    // ---- Adding files and arrivals: FileArrivals owns them ----

    FileArrivals& fileArrivals() const { return *m_fileArrivals; }
    QStringList addFiles(const QStringList& urls, const std::optional<QString>& into, bool undoable = true,
                         FileArrivals::IDsCompletion completion = {}, QPointF at = {});

    // ---- Editing files in place and versions: FileEdits owns them; the operations
    //      other subsystems call stay here under their names ----

    using SaveError = FileEdits::SaveError;
    using ChangedElsewhere = FileEdits::ChangedElsewhere;
    using SaveFailure = FileEdits::SaveFailure;
    using SaveCompletion = FileEdits::SaveCompletion;
    FileEdits& fileEdits() const { return *m_fileEdits; }
    void saveFile(const QString& id, const QByteArray& data, std::optional<double> expecting, SaveCompletion done);
    void saveFileNow(const QString& id, const QByteArray& data);
    bool hasEditOriginal(const QString& id) const;
    std::optional<QString> editOriginalURL(const QString& id) const;
    bool restoreFinderVersion(const QString& id);

Q_SIGNALS:
    void dbChanged();
    void spacesChanged();
    void nodesChanged();
    void childrenChanged();
    void revisionChanged(qint64 revision);
    void loadErrorChanged();
    void missingLinksChanged();
    void heldByChanged();
    void importProgressChanged();

private:
    // They write the nodes of a batch without a notice each and announce
    // the batch once, and keep the file identities and times.
    friend class DiskSync;
    friend class FileArrivals;
    friend class FileEdits;
    friend class ItemEdits;
    friend class LinkSync;
    friend class Upkeep;
    // Seeds the file identities and times.
    friend class LibraryProbe;

    // The launch passes, given what the load found of lock files and edit copies.
    void startServices(const QStringList& lockFiles, const QSet<QString>& editCopies);
    void setChildren(QHash<QString, QStringList> built, const std::optional<QSet<QString>>& keys);

    QString m_root;
    QString m_dataDir;
    std::unique_ptr<SQLite> m_db;
    // The main thread's own reader for the load and refresh(): one thread's,
    // so their reads share one transaction. Closes before m_db.
    std::unique_ptr<KeptConnection> m_mainReader;
    std::vector<Space> m_spaces;
    QHash<QString, Node> m_nodes;
    QHash<QString, QStringList> m_children;
    qint64 m_revision = 0;
    qint64 m_treeRevision = 0;
    qint64 m_editRevision = 0;
    std::optional<QString> m_loadError;
    std::unique_ptr<UndoManager> m_undo;
    CardCaches m_cardCaches;
    std::optional<QString> m_lastFailure;
    quint64 m_reloadGeneration = 0; // a newer reloadSoon cancels an older one
    QHash<QString, quint64> m_fileIDs;
    QHash<QString, double> m_fileTimes;
    std::unique_ptr<DiskSync> m_diskSync;
    std::unique_ptr<LinkSync> m_linkSync;
    std::unique_ptr<FileEdits> m_fileEdits;
    std::unique_ptr<FileArrivals> m_fileArrivals;
    std::unique_ptr<ItemPlaces> m_places;
    std::unique_ptr<ItemEdits> m_edits;
    std::unique_ptr<CardNotes> m_cardNotes;
    std::unique_ptr<PageSaving> m_pageSaving;
    std::unique_ptr<Housekeeping> m_housekeeping;
    std::unique_ptr<Upkeep> m_upkeep;
    QSet<QString> m_missingLinks;
    std::shared_ptr<ImportProgress> m_importProgress;
    std::optional<qint32> m_heldBy;
    // Last, so that it goes first: queued work finishes while everything it
    // may call back into is still here.
    std::unique_ptr<BackgroundWork> m_work;
    // After the work, so that it goes before it: its read decodes on the
    // work's pool.
    std::unique_ptr<EarlySnapshot> m_early;
};

} // namespace corbelia
