// Linked items found again: bookmarks kept beside their paths, following a
// bookmark to where the item went, and relinking an item the user located.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "platform/Log.h"
#include "library/SearchIndexing.h"
#include "library/AppControl.h"
#include "library/SQLite.h"
#include "platform/Bookmark.h"
#include "library/VouchedPlaces.h"
#include "platform/Notifications.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

namespace corbelia {

namespace {

// Whether a path lies in a trash folder of this platform or of a volume.
bool isInTrash(const QString& path)
{
    // The per-user and per-volume folders are found anywhere in the path, so
    // "/mnt/d/.Trash-1000/files/a.txt" counts as trash. Only the last test is tied to the home
    // folder.
    return path.contains(QStringLiteral("/.Trash/")) || path.contains(QStringLiteral("/.Trashes/")) ||
           path.contains(QStringLiteral("/.Trash-")) ||
           path.startsWith(QDir::homePath() + QStringLiteral("/.local/share/Trash/"));
}

void postFilesChanged(const QSet<QString>& ids)
{
    Notifications::shared().post(filesChangedOnDiskNotification(), QVariant::fromValue(ids));
}

} // namespace

// Looks the ids up in the library, so insertPlanned calls it only after its rows are in m_nodes.
// Ids that are unknown or not linked are dropped, and with none left nothing is stored or watched.
void LinkSync::saveLinkBookmarks(const QStringList& ids)
{
    QList<Node> linked;
    for (const QString& id : ids)
        if (const Node* n = m_library.nodePtr(id); n && n->isLinked()) linked.push_back(*n);
    if (!db() || linked.isEmpty()) return;
    try {
        storeLinkBookmarks(linked, *db());
    } catch (const SQLite::Failure& failure) {
        // A failed write is only logged. The roots are still watched below, since watching needs
        // the items' paths and not their bookmarks.
        log(QStringLiteral("link bookmarks: ") + failure.description());
    }
    watchLinkedRoots();
}

void LinkSync::refreshBookmark(const QString& id)
{
    const Node* n = m_library.nodePtr(id);
    if (!db() || !n || !n->isLinked()) return;
    try {
        const auto rows = db()->query<int>(QStringLiteral("SELECT 1 FROM link_bookmarks WHERE node_id = ?"), {id},
                                           [](SQLite::Statement& s) { return static_cast<int>(s.int_(0)); });
        // Only a bookmark that is already stored gets renewed; an item without a row gains none
        // here, unlike in relink.
        if (rows.empty()) return;
        const std::optional<QByteArray> bookmark = Bookmark::data(*n->path);
        if (!bookmark) return;
        db()->run(QStringLiteral("UPDATE link_bookmarks SET bookmark = ? WHERE node_id = ?"), {*bookmark, id});
    } catch (const SQLite::Failure&) {
        // A bookmark that cannot be refreshed keeps the one it had.
    }
}

// Returns the new path once rows and memory both hold it, or nothing when the item could not be
// followed. syncLinkedFolder relies on that difference: on an empty result it marks the folder and
// everything linked under it as missing.
std::optional<QString> LinkSync::followLink(const QString& id)
{
    const Node* found = m_library.nodePtr(id);
    if (!db() || !found || !found->isLinked()) return std::nullopt;
    const Node node = *found;
    const QString oldPath = *node.path;
    // Only a place the user linked is followed; where it went is theirs too.
    if (!VouchedPlaces::covers(oldPath)) return std::nullopt;
    std::optional<QByteArray> stored;
    try {
        const auto rows = db()->query<std::optional<QByteArray>>(
            QStringLiteral("SELECT bookmark FROM link_bookmarks WHERE node_id = ?"), {id},
            [](SQLite::Statement& s) { return s.data(0); });
        if (!rows.empty()) stored = rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
    if (!stored) return std::nullopt;
    const std::optional<Bookmark::Resolved> resolved = Bookmark::resolve(*stored);
    if (!resolved) return std::nullopt;
    const QString newPath = QDir::cleanPath(resolved->path);
    // An unchanged path means there is nothing to follow. An item moved to the trash is treated as
    // gone, not as moved, and the disk is asked last, after the plain text tests.
    if (newPath == oldPath || !newPath.startsWith(u'/') || isInTrash(newPath) || !QFileInfo::exists(newPath))
        return std::nullopt;
    const QString title = titleAfterRename(node.title, oldPath, newPath);
    const std::optional<QByteArray> bookmark = Bookmark::data(newPath);
    const bool folder = node.kind == NodeKind::folder;
    // Comes before the item gets its new path, because isMissing reports a linked item at an
    // uncovered place as missing and watchLinkedRoots skips it.
    VouchedPlaces::vouch({newPath});
    try {
        // Paths, title and bookmark change together or not at all. Memory is touched only after
        // this succeeds, so a failure leaves the library's nodes agreeing with the table.
        db()->transaction([&] {
            m_library.itemPlaces().rewriteStoredPaths(id, folder, oldPath, newPath);
            db()->run(QStringLiteral("UPDATE nodes SET title = ? WHERE id = ?"), {title, id});
            // When no new bookmark could be made, the row keeps the one that has just led to the
            // item.
            if (bookmark)
                db()->run(QStringLiteral("UPDATE link_bookmarks SET bookmark = ? WHERE node_id = ?"), {*bookmark, id});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("follow link: ") + failure.description());
        return std::nullopt;
    }
    m_library.itemPlaces().applyMovedPaths(id, folder, oldPath, newPath);
    // Looked up again because applyMovedPaths has run since the first copy was taken. Writing that
    // older copy back would bring the old path with it.
    if (const Node* moved = m_library.nodePtr(id)) {
        Node changed = *moved;
        changed.title = title;
        m_library.setNode(changed);
    }
    // Must follow applyMovedPaths: linkedIDs compares the paths in memory, and only now do the
    // item and the linked items below it carry the new one.
    setMissing(linkedIDs(newPath), false);
    m_library.bumpTreeRevision();
    m_library.bumpRevision();
    postFilesChanged({id});
    return newPath;
}

// Moves an item to a place the user picked. Unlike followLink it leaves the title alone. It
// returns false when the place does not exist, is of the wrong kind or cannot be stored, and
// locate turns that into a message.
bool LinkSync::relink(const QString& id, const QString& url)
{
    const Node* found = m_library.nodePtr(id);
    if (!db() || !found || !found->isLinked()) return false;
    const Node node = *found;
    const QString oldPath = *node.path;
    const QFileInfo info(url);
    if (!info.exists()) return false;
    // No folder here is a package: a folder fits only a folder item.
    const bool folder = node.kind == NodeKind::folder;
    if (info.isDir() != folder) return false;
    const QString newPath = QDir::cleanPath(info.absoluteFilePath());
    const std::optional<QByteArray> bookmark = Bookmark::data(newPath);
    VouchedPlaces::vouch({newPath}); // the person chose it
    try {
        db()->transaction([&] {
            m_library.itemPlaces().rewriteStoredPaths(id, folder, oldPath, newPath);
            // Inserts as well as replaces, so an item that never had a bookmark gets one here.
            if (bookmark)
                db()->run(QStringLiteral("INSERT OR REPLACE INTO link_bookmarks (node_id, bookmark) VALUES (?, ?)"),
                          {id, *bookmark});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("relink: ") + failure.description());
        return false;
    }
    m_library.itemPlaces().applyMovedPaths(id, folder, oldPath, newPath);
    // These facts describe what was at the old place. Left in, the next scan would pass them to
    // DiskPlan as the known inode and time of the newly chosen item.
    m_library.m_fileIDs.remove(id);
    m_library.m_fileTimes.remove(id);
    setMissing(linkedIDs(newPath), false);
    m_library.bumpTreeRevision();
    m_library.bumpRevision();
    // A file is brought up to date at once from its facts on disk; a folder gets a full sync at
    // the end instead, after its root is being watched.
    if (!folder) {
        if (const std::optional<DiskPlan::Entry> entry = DiskPlan::facts(newPath, newPath)) {
            m_library.refreshChangedFiles({{id, *entry}}, std::nullopt);
            if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
        }
    }
    postFilesChanged({id});
    watchLinkedRoots();
    if (folder) syncLinkedFolder(id, std::nullopt);
    return true;
}

// Ends quietly when there is no app to ask or the user picks nothing. Only a choice that relink
// refuses leads to a message.
void LinkSync::locate(const QString& id)
{
    const Node* found = m_library.nodePtr(id);
    if (!found || !found->isLinked()) return;
    const Node node = *found;
    const QString title = node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
    const bool folder = node.kind == NodeKind::folder;
    LocateRequest request;
    request.message = QStringLiteral("Where is “") + title + QStringLiteral("” now?");
    request.prompt = QStringLiteral("Locate");
    request.directory = DiskPlan::parentPath(*node.path);
    // Exactly one of the two is set, matching relink, which refuses a folder for a file item and a
    // file for a folder item.
    request.files = !folder;
    request.folders = folder;
    AppControl* app = AppControl::current();
    if (!app) return;
    const std::optional<QString> chosen = app->locateItem(request);
    if (!chosen) return;
    if (relink(id, *chosen)) return;
    m_library.reportFailure(QStringLiteral("Couldn’t use that ") +
                            (folder ? QStringLiteral("folder") : QStringLiteral("file")) + QStringLiteral(" for “") +
                            title + QStringLiteral("”. Try again."));
}

} // namespace corbelia
