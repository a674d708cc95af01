// Deleting trashed items for good: their rows, their memory and every file
// the data folder keeps for them. Not undoable.

#include "library/ItemEdits.h"

#include "library/FolderFailure.h"
#include "library/Library.h"

#include "library/LinkSync.h"
#include "library/PictureStore.h"
#include "library/SQLite.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace corbelia {

namespace {
// Removes trashed items together with everything inside them, in a fixed order: rows first, then
// memory, then files. The rows go in one transaction, and if it fails neither memory nor disk has
// been touched. The file paths are worked out on the main thread, while the removal itself runs on
// the library's thread pool with its own copies of the lists. Linked paths are also written to
// `forgotten_links`, reduced to the topmost ones.
void deleteStoredRows(const QStringList& ids, const QStringList& forgetting, SQLite& db);
} // namespace

namespace {

// The data folder's places of one item, each checked to lie in its folder
// inside the data folder, links followed.
QStringList sideFiles(const QString& dataDir, const QString& id)
{
    const std::pair<const char*, QString> places[] = {
        {"Trash", id},
        {"thumbs", id + QStringLiteral(".jpg")},
        {"thumbs", id + QStringLiteral(".none")},
        {"versions", id},
        {"shots", id + QStringLiteral(".jpg")},
        {"shots", id + QStringLiteral(".webp")},
        {"shots", id + QStringLiteral(".none")},
        {"linked", id},
        {"edits", id},
        {"drafts", id + QStringLiteral(".json")},
        {"sketches", id + QStringLiteral(".json")},
    };
    QStringList files;
    // Places that `removablePlace` refuses are left out, so the caller gets only paths it may
    // remove.
    for (const auto& [folder, name] : places)
        if (std::optional<QString> place = removablePlace(dataDir, QString::fromLatin1(folder), name))
            files.push_back(*place);
    return files;
}

} // namespace

// Climbs from `path` one folder at a time and looks each ancestor up in `among`. With "/a/b" and
// "/a/b/c" in the set, "/a/b/c" meets "/a/b" and is not topmost, while "/a/b" climbs to "/a" and
// then to nothing, and is. The path itself is not looked up, so its own presence in the set does
// no harm.
bool isTopmostPath(const QString& path, const QSet<QString>& among)
{
    QString ancestor = path;
    for (;;) {
        const qsizetype slash = ancestor.lastIndexOf(u'/');
        if (slash < 0) return true;
        ancestor.truncate(slash);
        if (ancestor.isEmpty() || ancestor == u"/") return true;
        if (among.contains(ancestor)) return false;
    }
}

// Called on a pool thread: it works from its arguments alone and must not reach into the library.
void removeItemFiles(const QStringList& urls, const QStringList& ids, const QString& pagesFolder)
{
    for (const QString& url : urls) removeItem(url);
    const QSet<QString> deleted(ids.begin(), ids.end());
    const QStringList names = QDir(pagesFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QStringList pieces = name.split(u'-', Qt::KeepEmptyParts);
        if (pieces.size() <= 2) continue;
        // A page file's name is the item's id followed by two more pieces joined with hyphens. The
        // id may hold hyphens itself, so the last two pieces are cut off instead of the first
        // being taken: "ab-cd-1-2.png" gives "ab-cd". Names with two pieces or fewer cannot carry
        // an id and are skipped.
        pieces.resize(pieces.size() - 2);
        if (deleted.contains(pieces.join(u'-'))) QFile::remove(pagesFolder + u'/' + name);
    }
}

namespace {

// Needs a transaction around it, since it throws partway on a failure and relies on the caller to
// roll back.
void deleteStoredRows(const QStringList& ids, const QStringList& forgetting, SQLite& db)
{
    // Each entry is spliced into the statement, between "DELETE FROM " and " = ?", so it holds the
    // table and its id column.
    static const char* const tables[] = {
        "nodes WHERE id",
        "pages WHERE node_id",
        "node_text WHERE node_id",
        "links WHERE node_id",
        "link_bookmarks WHERE node_id",
        "went_away WHERE node_id",
        "edit_originals WHERE node_id",
        "page_history WHERE node_id",
    };
    const auto deleteAll = [&ids](SQLite::Statement& statement) {
        for (const QString& id : ids) {
            statement.bind({id});
            statement.run();
        }
    };
    for (const char* table : tables)
        deleteAll(*db.prepare(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table) + QStringLiteral(" = ?")));
    std::unique_ptr<SQLite::Statement> notes;
    try {
        // Only the preparing may fail quietly. Running the statement stays outside the `try`, so a
        // failed delete still ends the transaction.
        notes = db.prepare(QStringLiteral("DELETE FROM file_notes WHERE node_id = ?"));
    } catch (const SQLite::Failure&) {
        // The notes table is made when notes are first used.
    }
    if (notes) deleteAll(*notes);
    // A path may have been forgotten before; the insert then passes over it.
    for (const QString& path : forgetting)
        db.run(QStringLiteral("INSERT OR IGNORE INTO forgotten_links (path) VALUES (?)"), {path});
}

} // namespace

void ItemEdits::deleteForGood(const QStringList& ids)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return;
    QHash<QString, QStringList> childrenOf;
    for (const Node& n : m_library.nodes())
        if (n.parentID) childrenOf[*n.parentID].push_back(n.id);
    QStringList collected;
    QSet<QString> walked; // guards against a circular parent chain
    for (const QString& id : ids) {
        const Node* n = m_library.nodePtr(id);
        // Each starting item must be in the Trash in its own right. The items below it are taken
        // along without that check.
        if (!n || !n->deletedAt) continue;
        QStringList stack{id};
        while (!stack.isEmpty()) {
            const QString taken = stack.takeLast();
            // An id can be collected twice, as when a folder and its child are both passed in. Its
            // children are still walked once, and the later steps can be repeated for the same id.
            collected.push_back(taken);
            if (walked.contains(taken)) continue;
            walked.insert(taken);
            stack.append(childrenOf.value(taken));
        }
    }
    if (collected.isEmpty()) return;
    const bool writing = std::any_of(collected.begin(), collected.end(), [this](const QString& id) {
        return m_library.pageSaving().writingPages().contains(id);
    });
    if (writing) {
        // A page write still running could otherwise finish after the delete and leave something
        // behind for an item that is gone.
        m_library.waitForPageWrites();
        for (const QString& id : collected) m_library.pageSaving().writingPages().remove(id);
    }
    // Gathered now because the nodes are needed for their paths, and they leave memory further
    // down.
    QSet<QString> linked;
    for (const QString& id : collected) {
        const Node* n = m_library.nodePtr(id);
        if (n && n->isLinked()) linked.insert(*n->path);
    }
    QStringList forgetting;
    for (const QString& path : linked)
        if (isTopmostPath(path, linked)) forgetting.push_back(path);
    forgetting.sort(); // a stable order of writes
    try {
        m_library.db()->transaction([&] { deleteStoredRows(collected, forgetting, *m_library.db()); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("delete: ") + failure.description());
        const QString sentence = QStringLiteral("Couldn’t delete these items. Try again.");
        m_library.reportFailure(failure.readOnly() ? unchangeableIn(m_library.root(), sentence) : sentence);
        return;
    }
    QStringList files;
    for (const QString& id : collected) {
        m_library.removeNode(id);
        m_library.cardCaches().forget(id);
        files.append(sideFiles(m_library.dataDir(), id));
        m_library.m_fileIDs.remove(id);
        m_library.m_fileTimes.remove(id);
        m_library.linkSync().wentAway().remove(id);
    }
    m_library.rebuildChildren();
    if (!linked.isEmpty()) m_library.linkSync().watchLinkedRoots();
    if (PictureStore* pictures = PictureStore::current())
        for (const QString& id : collected) pictures->forget(m_library.thumbURL(id));
    const QString pages = m_library.dataDir() + QStringLiteral("/pages");
    // The lists are captured by value, as this method returns before the files are gone.
    m_library.work().pool().start([files, collected, pages] { removeItemFiles(files, collected, pages); });
}

} // namespace corbelia
