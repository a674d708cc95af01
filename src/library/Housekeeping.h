#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>

namespace corbelia {

class Library;
struct Node;
class SQLite;

// Keeps an open library from growing without bound: the Trash expires after
// 30 days, leftovers of file editing and old pictures go, the thumbnail
// folder is capped, and the database is compacted at quit. One belongs to
// each library; main thread only, except the static functions, which any
// thread may call. Silent apart from its log.
class Housekeeping {
public:
    explicit Housekeeping(Library& library);
    Housekeeping(const Housekeeping&) = delete;
    Housekeeping& operator=(const Housekeeping&) = delete;

    // One pass now (`full` also prunes versions and edit folders, keeping
    // those of `editCopies`, the items the load found to be edit copies),
    // and then a light one every day.
    void runHousekeeping(bool full, const QSet<QString>& editCopies = {});
    // An item whose stored file is its own copy in the edits folder
    // (".corbelia/edits/ID/..."). Any thread.
    static bool isEditCopy(const Node& node);
    void expireTrash();
    void compactAtQuit();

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
    // What a process killed half-way left for good, removed at the open:
    // the hidden temporaries of interrupted saves beside the files of the
    // items (`storedPaths`, as the database stores them), and the Trash
    // folders of items an interrupted "Empty Trash" deleted (no id of
    // `ids`). Only what was there before `since` (seconds since the epoch)
    // goes; nothing else is touched.
    static void removeSaveLeftovers(const QString& root, const QStringList& storedPaths, double since);
    static void removeTrashLeftovers(const QString& dataDir, const QSet<QString>& ids, double since);
    // The copies of additions from the temporary folder that a kill cut off:
    // every entry of the staging folder there before `since` (no running
    // addition stages before the launch).
    static void removeStagingLeftovers(const QString& dataDir, double since);
    // The hidden copies of additions a kill cut off before they were whole
    // (FileClone::isCopyTemporary()), files and folder trees, in the root,
    // in the library's folders the items name (`folderPaths`, stored paths
    // of folders and spaces) and in the drop folders of linked places,
    // where nothing in them changed since `since`. Linked places outside
    // the library are never looked in: no copy is made there, and what
    // bears such a name there is another program's.
    static void removeCopyLeftovers(const QString& root, const QString& dataDir, const QStringList& folderPaths,
                                    double since);
    // VACUUM within `budget` seconds when a fair share of the file is free;
    // an interrupted run is tried again once the free room has doubled.
    static void compact(SQLite& db, const QString& stopKey, double budget);

private:
    void forgetTrimmedThumbnails(const QStringList& urls);

    Library& m_library;
};

} // namespace corbelia
