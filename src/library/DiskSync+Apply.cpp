// Applying a pass's plan on the main thread: each action to the step that
// handles its kind, then one announcement of what changed on disk.

#include "library/Library.h"

#include "library/DiskSync.h"
#include "library/LibraryServices.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QVariant>

namespace corbelia {

void Library::applyDiskPlan(const QList<DiskPlan::Action>& actions, const QHash<QString, QSizeF>& shapes)
{
    CORBELIA_ASSERT_MAIN();
    if (actions.isEmpty()) return;
    QStringList arriving;
    for (const QString& path : arrivingPaths()) arriving.push_back(diskKey(path));

    using Kind = DiskPlan::Action::Kind;
    QList<ChangedEntry> changedFiles;
    for (const DiskPlan::Action& action : actions)
        if (action.kind == Kind::changed) changedFiles.push_back({action.id, action.entry});
    QSet<QString> changed = refreshChangedFiles(changedFiles, shapes);

    SpotCounts counts;
    SpotOrigins origins;
    QStringList removed;
    QList<DiskPlan::Entry> added;
    QList<ChangedEntry> movedAndChanged;
    QList<NotedFile> noted;
    bool treeChanged = false;
    for (const DiskPlan::Action& action : actions) {
        switch (action.kind) {
        case Kind::changed:
            break;
        case Kind::identity: {
            m_fileIDs.insert(action.id, action.entry.inode);
            const Node* node = nodePtr(action.id);
            if (node && node->kind == NodeKind::file) {
                m_fileTimes.insert(action.id, action.entry.modified.seconds);
                if (node->byteSize && *node->byteSize != action.entry.size) {
                    Node resized = *node;
                    resized.byteSize = action.entry.size;
                    setNode(resized);
                    noted.push_back({action.id, action.entry, true});
                } else {
                    noted.push_back({action.id, action.entry, false});
                }
            } else {
                noted.push_back({action.id, action.entry, false});
            }
            break;
        }
        case Kind::moved: {
            const auto time = m_fileTimes.constFind(action.id);
            const bool contentChanged = fileContentChanged(
                node(action.id), time == m_fileTimes.cend() ? std::nullopt : std::optional<double>(*time),
                action.entry);
            if (!followMove(action.id, action.entry, counts, origins)) break;
            changed.insert(action.id);
            treeChanged = true;
            if (contentChanged) movedAndChanged.push_back({action.id, action.entry});
            break;
        }
        case Kind::restored:
            if (!followPutBack(action.id, action.entry, counts, origins)) break;
            changed.insert(action.id);
            treeChanged = true;
            break;
        case Kind::added:
            // The application is putting it there itself.
            if (isInside(diskKey(action.entry.path), arriving)) break;
            added.push_back(action.entry);
            break;
        case Kind::removed:
            removed.push_back(action.id);
            break;
        }
    }
    if (!movedAndChanged.isEmpty()) changed.unite(refreshChangedFiles(movedAndChanged, std::nullopt));
    if (!noted.isEmpty()) queueNoteFiles(noted, m_dataDir + QStringLiteral("/library.sqlite"));
    if (treeChanged) rebuildChildren();
    if (!changed.isEmpty()) {
        bumpRevision();
        if (auto& schedule = LibraryServices::shared().scheduleIndexer) schedule();
        Notifications::shared().post(filesChangedOnDiskNotification(), QVariant::fromValue(changed));
    }
    if (!added.isEmpty()) addFound(added, counts, origins);
    if (!removed.isEmpty()) trashGoneFiles(removed);
}

} // namespace corbelia
