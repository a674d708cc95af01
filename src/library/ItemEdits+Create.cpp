// New folders, pages and links.

#include "library/ItemEdits.h"

#include "library/EditRecord.h"
#include "library/FolderFailure.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QDir>

namespace corbelia {

namespace {

// Makes one new folder, page or link inside a given parent or at the top level. A folder is made
// on disk first, then the rows are written in one transaction, and only after that do the
// library's memory and the undo journal learn of the node. A failure at any step therefore leaves
// memory as it was, and a folder already made is removed again. Refusals come back as an empty
// result, with the reason handed to the library.
const char* const emptyPageDocument = R"({"type":"doc","content":[{"type":"paragraph"}]})";

// Runs inside the caller's transaction, so a page's node row and its document row are stored
// together or not at all. Folders and links get no row in `pages`.
void storeNewNode(const Node& node, SQLite& db)
{
    Library::insertNodeRows(std::span<const Node>(&node, 1), db);
    if (node.kind == NodeKind::page)
        db.run(QStringLiteral("INSERT OR REPLACE INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
               {node.id, QString::fromUtf8(emptyPageDocument), node.createdAt});
}

} // namespace

bool ItemEdits::canAddItems(const std::optional<QString>& parent)
{
    // The top level has no node to look up, so it is accepted at once.
    if (!parent) return true;
    const Node* n = m_library.nodePtr(*parent);
    if (n && n->kind == NodeKind::folder && !m_library.isTrashed(*parent)) return true;
    if (!n)
        m_library.reportFailure(QStringLiteral("That folder no longer exists. Choose another folder."));
    else
        m_library.reportFailure(
            QStringLiteral("That folder is in the Trash. Put it back first, or choose another folder."));
    return false;
}

// Main thread. Returns a copy of the stored node, or nothing after a refusal.
std::optional<Node> ItemEdits::newNode(NodeKind kind, const std::optional<QString>& title,
                                       const std::optional<QString>& parentID, QPointF at,
                                       std::optional<NodeColor> color, bool undoable)
{
    CORBELIA_ASSERT_MAIN();
    m_library.refreshIfToolServer();
    const std::optional<Space> firstSpace = m_library.space();
    // Nothing is shown: a window always has both. The reason is kept for a
    // caller that words its own refusal, as the tool server does for a
    // library no window has set up.
    if (!m_library.db() && m_library.loadError()) {
        m_library.recordFailure(QStringLiteral("The library couldn’t be opened, so nothing can be made in it."));
        return std::nullopt;
    }
    // A root the tool server found with no data folder is no library yet.
    if (!firstSpace || !m_library.db()) {
        m_library.recordFailure(QStringLiteral("This library has no space yet: open it in Corbelia once, then try again."));
        return std::nullopt;
    }
    // `canAddItems` has already reported its reason, so nothing is added here.
    if (!canAddItems(parentID)) return std::nullopt;
    const Date now = Date::now();
    Node node;
    node.id = newNodeID();
    node.spaceID = firstSpace->id;
    node.parentID = parentID;
    node.kind = kind;
    node.title = title.value_or(kind == NodeKind::folder ? QStringLiteral("New folder") : QStringLiteral("Corbelia"));
    const QString failure = kind == NodeKind::folder
                                ? QStringLiteral("Couldn’t make the folder. Try again.")
                                : QStringLiteral("Couldn’t make the ") +
                                      (kind == NodeKind::link ? QStringLiteral("link") : QStringLiteral("page")) +
                                      QStringLiteral(". Try again.");
    // Set for folders alone, and only once the directory exists: it tells the failure branch below
    // what to take away.
    std::optional<QString> madeFolder;
    if (kind == NodeKind::folder) {
        const QString parentFolder = m_library.itemPlaces().folderURL(parentID);
        if (!m_library.itemPlaces().checkSpaceFolder(parentFolder)) return std::nullopt;
        // The name must be free, because `mkpath` also succeeds on a folder that is already there.
        // The new node would then share that folder, and the clean-up below would remove it. Only
        // the path takes the unique name; the title stays as asked.
        const QString folder = parentFolder + u'/' + m_library.itemPlaces().uniqueName(node.title, parentFolder);
        if (!QDir().mkpath(folder)) {
            log(QStringLiteral("mkdir: couldn’t create ") + folder);
            m_library.reportFailure(failureIn(parentFolder, failure));
            return std::nullopt;
        }
        madeFolder = folder;
        // Stored relative to the library root, not as the full path made above.
        node.path = relativePath(folder, m_library.root());
    }
    node.color = color ? *color : (kind == NodeKind::folder ? randomFolderColor() : NodeColor::gray);
    node.x = at.x();
    node.y = at.y();
    node.position = m_library.nextOrderKey(parentID);
    node.createdAt = now;
    node.updatedAt = now;
    try {
        m_library.db()->transaction([&] { storeNewNode(node, *m_library.db()); });
    } catch (const SQLite::Failure& error) {
        log(QStringLiteral("create: ") + error.description());
        // Without its rows the new folder would stay on disk with no node pointing to it.
        if (madeFolder) removeItem(*madeFolder);
        m_library.reportFailure(error.readOnly() ? unchangeableIn(m_library.root(), failure) : failure);
        return std::nullopt;
    }
    // Uses the same moment as the node's `updatedAt` and the page row.
    if (kind == NodeKind::page) m_library.cardCaches().setStamp(node.id, now.seconds);
    m_library.setNode(node);
    // Only the parent's list of children has changed, so the others are left alone.
    m_library.rebuildChildren(QSet<std::optional<QString>>{parentID});
    // With `undoable` false the node is made just the same, but the journal gets no entry.
    if (undoable) {
        recordEdit(m_library, UndoJournal::Made{{node.id}});
        UndoJournal::shared().setActionName(kind == NodeKind::folder ? QStringLiteral("New Folder")
                                            : kind == NodeKind::link ? QStringLiteral("Add Link")
                                                                     : QStringLiteral("New Page"));
    }
    return node;
}

} // namespace corbelia
