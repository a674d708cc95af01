// What the edits need of the linked-files code: drop folders of linked
// folder cards and the records of linked items that went away.

#include "library/Library.h"

#include "interface/Log.h"
#include "library/LinkSync.h"
#include "library/SQLite.h"

#include <QDir>

namespace corbelia {

std::optional<QString> Library::linkedDropFolder(const QString& id)
{
    std::optional<QString> folder = placeInside(m_dataDir + QStringLiteral("/linked"), id);
    if (folder) QDir().mkpath(*folder); // a failure shows when something is put there
    return folder;
}

void Library::forgetWentAway(const QStringList& ids)
{
    QStringList known;
    for (const QString& id : ids)
        if (m_linkSync->wentAway().remove(id)) known.push_back(id);
    if (known.isEmpty() || !m_db) return;
    try {
        m_db->transaction([&] {
            auto statement = m_db->prepare(QStringLiteral("DELETE FROM went_away WHERE node_id = ?"));
            for (const QString& id : known) {
                statement->bind({id});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("went away: ") + failure.description());
    }
}

void Library::bookmarkLinkedItems(const QStringList& ids)
{
    QList<Node> linked;
    for (const QString& id : ids)
        if (const Node* n = nodePtr(id); n && n->path && n->path->startsWith(u'/')) linked.push_back(*n);
    if (!linked.isEmpty() && m_db) {
        try {
            storeLinkBookmarks(linked, *m_db);
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("link bookmarks: ") + failure.description());
        }
    }
    watchLinkedRoots();
}

void Library::rescanLinkedFolders(const QStringList& ids)
{
    QStringList folders;
    for (const QString& id : ids) {
        const Node* n = nodePtr(id);
        if (n && n->kind == NodeKind::folder && n->path && n->path->startsWith(u'/') && !isTrashed(id))
            folders.push_back(id);
    }
    // The linked-folder synchronisation that brings these folders' contents
    // up to date belongs to the disk sync, which has not landed yet.
    (void)folders;
}

} // namespace corbelia
