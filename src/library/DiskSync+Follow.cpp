// Items moved, renamed or put back in Files keep their nodes: the node
// follows its file to its new path, title, parent and place.

#include "library/DiskSync.h"

#include "library/Library.h"
#include "platform/Log.h"
#include "library/SQLite.h"
#include "platform/FileIdentity.h"
#include "platform/MainThread.h"

#include <QFile>
#include <sys/stat.h>

namespace corbelia {

namespace {

// Lets a node follow its item to a new path, whether it was moved, renamed or put back from the
// Trash. followMove and followPutBack first check that the node may follow, then ask landing() for
// its title, parent, place and order key, commit paths and row in one transaction, and change
// memory last. A false return means the node did not follow, and applyDiskPlan then skips the
// action. The spot counts and origins are passed from item to item through one pass.
bool occupied(const QString& path)
{
    struct stat status;
    // lstat looks at the name itself, so a symbolic link counts as present even when its target is
    // gone.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Where a followed node lands: its title, parent, place and order key.
struct Landing {
    QString title;
    std::optional<QString> parent;
    double x = 0;
    double y = 0;
    QString position;
};

} // namespace

// Space folders are compared first, so an item directly inside one lands at the top level. A
// folder that is neither a space's nor in m_folders gives unplaced, on which landing() and
// addFound() leave the item alone.
FolderParent DiskSync::parentID(const QString& ofFolder) const
{
    const QString key = diskKey(ofFolder);
    for (const Space& space : m_library.spaces())
        if (diskKey(space.folder) == key) return FolderParent::topLevel();
    const auto folder = m_folders.constFind(key);
    if (folder != m_folders.cend()) return FolderParent::folder(*folder);
    return FolderParent::unplaced();
}

namespace {

// The node must have a path; both callers check that first. Gives nothing when the new parent
// folder has no place in the library.
std::optional<Landing> landing(const DiskSync& sync, const Library& library, const Node& node,
                               const DiskPlan::Entry& to, SpotCounts& counts, SpotOrigins& origins)
{
    const FolderParent parent = sync.parentID(DiskPlan::parentPath(to.path));
    if (parent.kind == FolderParent::Kind::unplaced) return std::nullopt;
    Landing land;
    land.title = titleAfterRename(node.title, *node.path, to.path);
    land.parent = parent.parentID();
    // A rename from "a/x.txt" to "a/y.txt" keeps the card's spot and order. A move to "b/x.txt"
    // takes the next spot and the last order key of the new parent, because the old coordinates
    // belong to another canvas.
    if (land.parent == node.parentID) {
        land.x = node.x;
        land.y = node.y;
        land.position = node.position;
    } else {
        const QPointF spot = sync.nextSpot(land.parent, counts, origins);
        land.x = spot.x();
        land.y = spot.y();
        land.position = library.nextOrderKey(land.parent);
    }
    return land;
}

SQLite::Value identityValue(quint64 inode)
{
    return static_cast<qint64>(inode); // the same 64 bits, read as signed
}

} // namespace

bool DiskSync::followMove(const QString& id, const DiskPlan::Entry& to, SpotCounts& counts, SpotOrigins& origins)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return false;
    const Node* found = m_library.nodePtr(id);
    if (!found || !found->path) return false;
    // A copy, because the old path is still needed after the library's nodes have been changed
    // below.
    const Node node = *found;
    try {
        const auto rows =
            m_library.db()->query<std::optional<QString>>(QStringLiteral("SELECT path FROM nodes WHERE id = ?"), {id},
                                                          [](SQLite::Statement& s) { return s.text(0); });
        // A row with another path means that memory is stale, and a move worked out from it would
        // start at the wrong place. A row that is absent or has no path does not stop the move
        // here.
        if (!rows.empty() && rows.front() && *rows.front() != *node.path) {
            m_library.reloadSoon(); // memory is behind the database
            return false;
        }
    } catch (const SQLite::Failure&) {
        // The row decides below.
    }
    if (*node.path == to.path) return false;
    const QString oldLocation = m_library.root() + u'/' + *node.path;
    if (occupied(oldLocation)) {
        // Only one item answering to both names (a change of letter case on a
        // volume that ignores it) is a move; anything else is another item.
        const std::optional<FileIdentity> identity = FileIdentity::of(oldLocation);
        // After "Notes.txt" becomes "notes.txt" on a volume that ignores case, the old name still
        // answers, with the identity of the scanned entry, and the move goes on. A different file
        // saved under the old name has another identity and ends it. An identity of 0 proves
        // nothing and also ends it.
        if (!identity || identity->fileIdentifier() == 0 || identity->fileIdentifier() != to.inode) return false;
    }
    const std::optional<Landing> land = landing(*this, m_library, node, to, counts, origins);
    if (!land) return false;
    // A move that leaves the title alone is no edit and keeps the date; a new title sets it to
    // now.
    const Date updatedAt = land->title == node.title ? node.updatedAt : Date::now();
    const bool isFolder = node.kind == NodeKind::folder;
    const bool isFile = node.kind == NodeKind::file;
    try {
        // The stored paths and the node's own row change together or not at all, so a failure
        // leaves the node at its old path in both.
        m_library.db()->transaction([&] {
            m_library.itemPlaces().rewriteStoredPaths(id, isFolder, *node.path, to.path);
            m_library.db()->run(QStringLiteral("UPDATE nodes SET title = ?, parent_id = ?, x = ?, y = ?, position = ?, "
                                               "updated_at = ?, file_id = ?, file_modified = ? WHERE id = ?"),
                                {land->title, land->parent, land->x, land->y, land->position, updatedAt,
                                 identityValue(to.inode), isFile ? SQLite::Value(to.modified) : SQLite::Value(), id});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("follow move: ") + failure.description());
        return false;
    }
    m_library.itemPlaces().applyMovedPaths(id, isFolder, *node.path, to.path);
    // Read again after applyMovedPaths: the copy in node still has the old path, and storing that
    // would undo the move in memory.
    Node moved = m_library.nodes().value(id, node);
    moved.title = land->title;
    moved.parentID = land->parent;
    moved.x = land->x;
    moved.y = land->y;
    moved.position = land->position;
    moved.updatedAt = updatedAt;
    m_library.setNode(moved);
    m_library.m_fileIDs.insert(id, to.inode);
    if (isFile) m_library.m_fileTimes.insert(id, to.modified.seconds);
    return true;
}

// Accepts only a node that is in the Trash and still has its path. Back in its former parent, it
// returns to its former spot, since landing() keeps the place when the parent is the same. Its
// update time stays as it was.
bool DiskSync::followPutBack(const QString& id, const DiskPlan::Entry& to, SpotCounts& counts, SpotOrigins& origins)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return false;
    const Node* found = m_library.nodePtr(id);
    if (!found || !found->deletedAt || !found->path) return false;
    const Node node = *found;
    const std::optional<Landing> land = landing(*this, m_library, node, to, counts, origins);
    if (!land) return false;
    const bool isFolder = node.kind == NodeKind::folder;
    const bool isFile = node.kind == NodeKind::file;
    try {
        m_library.db()->transaction([&] {
            m_library.itemPlaces().rewriteStoredPaths(id, isFolder, *node.path, to.path);
            m_library.db()->run(QStringLiteral("UPDATE nodes SET deleted_at = NULL, title = ?, parent_id = ?, x = ?, "
                                               "y = ?, position = ?, file_id = ?, file_modified = ? WHERE id = ?"),
                                {land->title, land->parent, land->x, land->y, land->position, identityValue(to.inode),
                                 isFile ? SQLite::Value(to.modified) : SQLite::Value(), id});
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("follow put back: ") + failure.description());
        return false;
    }
    m_library.itemPlaces().applyMovedPaths(id, isFolder, *node.path, to.path);
    Node back = m_library.nodes().value(id, node);
    back.deletedAt.reset();
    back.title = land->title;
    back.parentID = land->parent;
    back.x = land->x;
    back.y = land->y;
    back.position = land->position;
    m_library.setNode(back);
    return true;
}

} // namespace corbelia
