#pragma once

#include "library/Block.h"
#include "library/FolderPeek.h"
#include "library/Node.h"
#include "library/NodeList.h"
#include "library/Space.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

class DiskSync;
class FolderWatcher;
class LinkSync;
class SQLite;
class UndoManager;

// True in the coworker's tool-server process (the arguments hold "--mcp").
bool isToolServer();
// Lets a test or the tool-server entry decide the flag before first use.
void setToolServer(bool on);

// The library root used when nothing else is chosen: CORBELIA_LIBRARY, else
// the default "libraryPath", else ~/Corbelia.
QString defaultLibraryRoot();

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

    UndoManager& undo() const { return *m_undo; }
    DiskSync& diskSync() const { return *m_diskSync; }
    LinkSync& linkSync() const { return *m_linkSync; }
    FolderWatcher* watcher() const { return m_watcher.get(); }

    // Caches the edits and the cards share.
    QHash<QString, QList<ExcerptLine>>& pageExcerpts() { return m_pageExcerpts; }
    QHash<QString, KeptExcerpt>& keptExcerpts() { return m_keptExcerpts; }
    QHash<QString, double>& pageStamps() { return m_pageStamps; }
    QHash<QString, WritingPage>& writingPages() { return m_writingPages; }
    QSet<QString>& nativeShots() { return m_nativeShots; }
    QHash<QString, quint64>& fileIDs() { return m_fileIDs; }
    QHash<QString, double>& fileTimes() { return m_fileTimes; }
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
    static QString url(const QString& path, const QString& root);
    std::optional<QString> url(const Node& node) const;
    QString shotURL(const QString& id) const;
    QString thumbURL(const QString& id) const;

    void rebuildChildren(const std::optional<QSet<std::optional<QString>>>& parents = std::nullopt);
    void savePositions(const QHash<QString, QPointF>& points, bool undoable = true);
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
    static void relaunchForLibrary();
    void checkOfficeThumbnails();

    // Schema.
    static void makeSchema(SQLite& db);

    // Snapshot and reload.
    static Snapshot readSnapshot(SQLite& db);
    static std::optional<Snapshot> readSnapshotInBackground(const QString& path);
    void refresh();
    void refreshIfToolServer();
    void reloadSoon();
    void reload(const std::vector<Space>& spaces, const std::vector<Node>& nodes,
                const QHash<QString, double>& pageStamps);
    void reload(Snapshot&& snapshot);
    static bool sameMoment(const std::optional<Date>& a, const std::optional<Date>& b);
    static bool nodeDiffers(const Node& old, const Node& now);
    static bool trashStateChanged(const Node& old, const Node& now);

    // Disk sync and linked files (grown by their own code).
    void startWatching();
    void watchLinkedRoots();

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

private:
    void startServices();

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
    std::unique_ptr<FolderWatcher> m_watcher;
    QSet<QString> m_nativeShots;
    QHash<QString, quint64> m_fileIDs;
    QHash<QString, double> m_fileTimes;
    std::unique_ptr<DiskSync> m_diskSync;
    std::unique_ptr<LinkSync> m_linkSync;
    QSet<QString> m_missingLinks;
    QSet<QString> m_importing;
    std::optional<qint32> m_heldBy;
};

} // namespace corbelia
