// A linked folder's sync, its main-thread half: the plan's actions become
// changes of the library, and items that are gone, missing or back again are
// settled.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "platform/Log.h"
#include "library/SearchIndexing.h"
#include "library/LinkSync.h"
#include "library/LinkedPaths.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

namespace corbelia {

namespace {

// Whether `path`, or a folder above it inside `folder`, is forgotten.
bool isForgotten(const QString& path, const QString& folder, const QSet<QString>& forgotten)
{
    // Climbs from the item to the folder's edge, so one forgotten folder covers all below it: with
    // "/Pics/old" forgotten, "/Pics/old/a/b.png" is tested, then "/Pics/old/a", then "/Pics/old",
    // which matches.
    if (forgotten.isEmpty()) return false;
    QString current = path;
    for (int step = 0; step < 512 && isInside(current, folder); ++step) {
        if (forgotten.contains(current)) return true;
        current = DiskPlan::parentPath(current);
    }
    return false;
}

bool isInsideAny(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders)
        if (path == folder || path.startsWith(folder + u'/')) return true;
    return false;
}

} // namespace

// The plan was made from an earlier state, so nodes and files are looked up again before they are
// acted on. Changes and moves come first, then missing marks, the Trash, items that came back and
// finally new items. Both ways out lead to linkedFolderSyncEnded, directly or once the new items
// are in.
void LinkSync::applyLinkedFolderPlan(const LinkedFolderPlan& plan)
{
    CORBELIA_ASSERT_MAIN();
    // Plan paths are relative to the folder above the linked one, so they begin with its own name:
    // for "/Users/me/Pics", the entry "Pics/a.png" becomes "/Users/me/Pics/a.png". Above a folder
    // at the top is "/", which must not get a second slash.
    const QString parent = DiskPlan::parentPath(plan.folderPath);
    const auto absolute = [&parent](const QString& relative) {
        return parent == u"/" ? parent + relative : parent + u'/' + relative;
    };
    const auto relativeOf = [&parent](const QString& path) {
        return parent == u"/" ? path.mid(1) : path.mid(parent.size() + 1);
    };
    const auto key = [&plan](const QString& path) { return DiskPlan::pathKey(path, plan.ignoresCase); };
    const auto absoluteEntry = [&absolute](DiskPlan::Entry entry) {
        entry.path = absolute(entry.path);
        return entry;
    };
    // Both spellings of the library's own folder, so that its files are not linked when it lies
    // inside the linked folder.
    const QStringList libraryPaths{QDir::cleanPath(m_library.root()), realPath(m_library.root())};

    QSet<QString> touched;
    QSet<QString> removed;
    QStringList gone;
    QList<NotedFile> identities;
    QList<std::pair<QString, DiskPlan::Entry>> movedAndChanged;
    struct NewItem {
        QString parent;
        QPointF place;
        DiskPlan::Entry entry;
    };
    QList<NewItem> newItems;
    bool treeChanged = false;
    QHash<quint64, DiskPlan::Entry> movedTargets;
    QHash<QString, QString> earlierPaths;
    LinkedPlacement placement;
    EditedOriginals originals;
    MoveSources sources;
    VolumeCache volume;

    QList<std::pair<QString, DiskPlan::Entry>> changes;
    for (const DiskPlan::Action& action : plan.actions)
        if (action.kind == DiskPlan::Action::Kind::changed) changes.push_back({action.id, absoluteEntry(action.entry)});
    // Assigns `touched`, so it has to come before anything is inserted there.
    touched = m_library.refreshChangedFiles(changes, plan.shapes);
    // Keyed by inode, for further cards of a moved file: the plan may list those as removed, and
    // they follow to the same target.
    for (const DiskPlan::Action& action : plan.actions)
        if (action.kind == DiskPlan::Action::Kind::moved) movedTargets.insert(action.entry.inode, absoluteEntry(action.entry));
    // The paths before any move, which later tell whether an item's path was already rewritten by
    // another item's move.
    if (!movedTargets.isEmpty())
        for (const QString& id : plan.liveIDs)
            if (const Node* n = m_library.nodePtr(id); n && n->path) earlierPaths.insert(id, *n->path);

    // Compares the content before following, because followLinkedMove overwrites the known time.
    // Files that both moved and changed are refreshed after the loop, at their new paths.
    const auto follow = [&](const QString& id, const DiskPlan::Entry& entry, const std::optional<QString>& to) {
        const QHash<QString, double>& times = m_library.m_fileTimes;
        const auto known = times.constFind(id);
        const std::optional<double> before = known == times.constEnd() ? std::nullopt : std::optional(*known);
        const bool content = fileContentChanged(m_library.node(id), before, entry);
        if (!followLinkedMove(id, entry, parent, plan.liveFolders, to, placement, plan.ignoresCase)) return;
        touched.insert(id);
        treeChanged = true;
        if (content) movedAndChanged.push_back({id, entry});
    };

    bool nodesTouched = false;
    for (const DiskPlan::Action& action : plan.actions) {
        switch (action.kind) {
        // Changed files were refreshed above, and items that came back are settled from `cameBack`
        // near the end.
        case DiskPlan::Action::Kind::changed:
        case DiskPlan::Action::Kind::restored:
            break;
        case DiskPlan::Action::Kind::identity: {
            const DiskPlan::Entry entry = absoluteEntry(action.entry);
            m_library.m_fileIDs.insert(action.id, entry.inode);
            bool sizeChanged = false;
            auto n = m_library.m_nodes.find(action.id);
            if (n != m_library.m_nodes.end() && n->kind == NodeKind::file) {
                m_library.m_fileTimes.insert(action.id, entry.modified.seconds);
                if (n->byteSize && *n->byteSize != entry.size) {
                    n->byteSize = entry.size;
                    sizeChanged = nodesTouched = true;
                }
            }
            identities.push_back({action.id, entry, sizeChanged});
            break;
        }
        case DiskPlan::Action::Kind::moved:
            follow(action.id, absoluteEntry(action.entry), std::nullopt);
            break;
        case DiskPlan::Action::Kind::added: {
            const DiskPlan::Entry entry = absoluteEntry(action.entry);
            // Asked before the forgotten test, because it also updates the stored path or inode of
            // an original, which may itself be a forgotten path.
            if (editedOriginalMoved(entry, originals)) break;
            const QString parentKey = key(relativeOf(DiskPlan::parentPath(entry.path)));
            // Live cards of the folder come before trashed ones, so front() is a live card if
            // there is one.
            const QStringList parents = plan.liveFolders.value(parentKey) + plan.trashedFolders.value(parentKey);
            if (isForgotten(entry.path, plan.folderPath, plan.forgotten) || isInsideAny(entry.path, libraryPaths) ||
                parents.isEmpty())
                break;
            if (const std::optional<QString> from = movedFrom(entry, sources, plan.folderPath, volume)) {
                // An item trashed because it went away leaves the Trash before it follows its
                // file, and loses its mark so that it is not put back a second time.
                if (m_wentAway.contains(*from)) {
                    m_library.putBack({*from}, false, false);
                    clearWentAway({*from});
                }
                follow(*from, entry, parents.front());
                setMissing(QSet<QString>{*from}, false);
                break;
            }
            // Each card of the folder gets its own item for the new file: two cards make two
            // items, each with its own place.
            for (const QString& holder : parents) newItems.push_back({holder, nextLinkedPlace(holder, placement), entry});
            break;
        }
        case DiskPlan::Action::Kind::removed: {
            const QString& id = action.id;
            // An item the plan does not count as live is not trashed, only marked missing.
            if (!plan.liveIDs.contains(id)) {
                removed.insert(id);
                break;
            }
            const auto identity = m_library.m_fileIDs.constFind(id);
            if (identity != m_library.m_fileIDs.constEnd()) {
                const auto target = movedTargets.constFind(*identity);
                const Node* n = m_library.nodePtr(id);
                // If the path is already the target's, another card's move has rewritten it, and
                // only the title may be left to adjust below.
                if (target != movedTargets.constEnd() && (!n || n->path != target->path)) {
                    follow(id, *target, std::nullopt);
                    break;
                }
            }
            const Node* n = m_library.nodePtr(id);
            if (!n || !n->path || !QFileInfo::exists(*n->path)) {
                gone.push_back(id);
                removed.insert(id);
                break;
            }
            const auto earlier = earlierPaths.constFind(id);
            // An unchanged path that still exists means that the file is there after all, so
            // nothing is done.
            if (earlier == earlierPaths.constEnd() || *earlier == *n->path) break;
            const QString title = titleAfterRename(n->title, *earlier, *n->path);
            if (title == n->title || !db()) break;
            try {
                db()->run(QStringLiteral("UPDATE nodes SET title = ? WHERE id = ?"), {title, id});
            } catch (const SQLite::Failure&) {
                break; // the title stays as it was
            }
            m_library.m_nodes[id].title = title;
            nodesTouched = true;
            m_library.bumpTreeRevision();
            touched.insert(id);
            break;
        }
        }
    }
    if (nodesTouched) Q_EMIT m_library.nodesChanged();

    if (!movedAndChanged.isEmpty()) touched.unite(m_library.refreshChangedFiles(movedAndChanged, std::nullopt));

    // Missing marks: what this sync looked at and found lose theirs.
    {
        // A partial sync clears missing marks only for the paths it looked at; without a scope the
        // whole folder was looked at. The ids are collected first, so that the marks do not change
        // while they are walked.
        std::optional<QSet<QString>> scopePaths;
        if (plan.scope) {
            scopePaths.emplace();
            for (const QString& relative : *plan.scope) scopePaths->insert(absolute(relative));
        }
        QSet<QString> back;
        for (const QString& id : std::as_const(m_library.missingLinks()))
            if (isAffectedLink(id, removed, plan.folderPath, plan.folderPath + u'/', scopePaths)) back.insert(id);
        setMissing(back, false);
        setMissing(removed, true);
    }

    if (!identities.isEmpty()) m_library.diskSync().queueNoteFiles(identities, m_library.databasePath());
    // Once for all moves, which changed only the parent ids.
    if (treeChanged) m_library.rebuildChildren();
    if (!touched.isEmpty()) {
        m_library.bumpRevision();
        if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
        Notifications::shared().post(filesChangedOnDiskNotification(), QVariant::fromValue(touched));
    }

    // Gone items: into the Trash while their folder is there; else left in place.
    if (!gone.isEmpty()) {
        // If the linked folder itself is gone, as with a drive that is not mounted, its items were
        // not necessarily deleted, so they are only marked missing.
        if (QFileInfo::exists(plan.folderPath)) {
            const QStringList trashed = m_library.moveToTrash(gone, false);
            QList<std::pair<QString, Date>> records;
            for (const QString& id : trashed) {
                const Node* n = m_library.nodePtr(id);
                if (!n || !n->deletedAt) continue;
                // The deletion time is read back from the node, as isTrashedByWentAway compares it
                // with this record later.
                m_wentAway.insert(id, *n->deletedAt);
                records.push_back({id, *n->deletedAt});
            }
            m_library.diskSync().queueDeletedInFinder(trashed);
            if (db() && !records.isEmpty()) {
                try {
                    db()->transaction([&] { recordWentAway(records); });
                } catch (const SQLite::Failure& failure) {
                    log(QStringLiteral("went away: ") + failure.description());
                }
            }
        } else {
            log(QString::number(gone.size()) +
                QStringLiteral(" linked items are missing with their folder; leaving them in place"));
        }
    }

    // Items that went away and are back at their old places.
    if (!plan.cameBack.isEmpty()) {
        // Has to be filled before the marks are cleared, since the test reads them. An item the
        // person trashed at another time loses its mark but stays in the Trash.
        QStringList restore;
        for (const QString& id : plan.cameBack)
            if (isTrashedByWentAway(id)) restore.push_back(id);
        clearWentAway(plan.cameBack);
        if (!restore.isEmpty()) m_library.putBack(restore, false, false);
    }

    if (!newItems.isEmpty() && m_library.space()) {
        // One group for each card: items for P1, P2 and P1 again make two groups, the first with
        // two items. The first item's folder serves the whole group, since a card only receives
        // files of the folder it shows.
        QList<ItemGroup> groups;
        QHash<QString, qsizetype> groupOf;
        for (const NewItem& item : newItems) {
            auto at = groupOf.constFind(item.parent);
            if (at == groupOf.constEnd()) {
                at = groupOf.insert(item.parent, groups.size());
                groups.push_back(ItemGroup{item.parent, DiskPlan::parentPath(item.entry.path), {}});
            }
            groups[*at].items.push_back({newNodeID(), item.entry.path, item.place});
        }
        // Copied because the plan is only a reference and may be gone when the callback runs. The
        // folder stays marked as running until its new items are inserted.
        const QString folderID = plan.folderID;
        linkNewItems(groups, [this, folderID] { linkedFolderSyncEnded(folderID); });
        return;
    }
    linkedFolderSyncEnded(plan.folderID);
}

// The running mark goes first, as a waiting request starts the next sync from here. That request
// is copied and erased before the start, so it runs once and a newer one can be noted meanwhile.
void LinkSync::linkedFolderSyncEnded(const QString& id)
{
    m_running.remove(id);
    auto waiting = m_again.find(id);
    if (waiting == m_again.end()) return;
    const Batch paths = *waiting;
    m_again.erase(waiting);
    syncLinkedFolder(id, paths);
}

} // namespace corbelia
