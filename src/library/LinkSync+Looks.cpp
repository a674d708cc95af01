// Linked files looked at again after their root's events, a put back or a
// followed link: gone ones are followed or marked missing, changed ones are
// refreshed, and new identities are noted.

#include "library/LinkSync.h"

#include "library/Library.h"

#include "library/LinkedPaths.h"
#include "library/SearchIndexing.h"
#include "library/VouchedPlaces.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QVariant>
#include <cmath>

namespace corbelia {

// Works in three steps: the items to look at are picked here on the main thread, lookAtLinkedFile
// reads the disk on a pool thread, and applyLinkedFileLooks settles the results back on the main
// thread. With both a root and a batch, only items whose path key is in the batch are looked at;
// without either, all of `ids` are.
void LinkSync::refreshLinkedFiles(const QStringList& ids, const std::optional<QString>& root, const Batch& paths)
{
    CORBELIA_ASSERT_MAIN();
    QStringList targets;
    if (!root || !paths) {
        targets = ids;
    } else {
        const QString real = realPath(*root);
        const bool fold = m_library.itemPlaces().volumeIgnoresCase();
        const QStringList keys = pathKeys(*paths, real, *root, fold);
        const QSet<QString> wanted(keys.begin(), keys.end());
        for (const QString& id : ids)
            if (const Node* n = m_library.nodePtr(id);
                n && n->path && wanted.contains(DiskPlan::pathKey(*n->path, fold)))
                targets.push_back(id);
    }
    // Plain copies of what the pool thread needs, so that it never reads the library's nodes,
    // which belong to the main thread.
    struct Request {
        QString id;
        QString path;
        bool picture = false;
    };
    QList<Request> requests;
    for (const QString& id : targets) {
        const Node* n = m_library.nodePtr(id);
        if (!n || !n->isLinked() || n->kind != NodeKind::file || !VouchedPlaces::covers(*n->path)) continue;
        requests.push_back({id, *n->path, n->mime.value_or(QString()).startsWith(QStringLiteral("image/"))});
    }
    if (requests.isEmpty()) return;
    // This object may be gone by the time the looks are done, so the guard is tested on the main
    // thread before it is used.
    QPointer<LinkSync> guard(this);
    m_library.work().pool().start([guard, requests] {
        QList<LinkedFileLook> looks;
        for (const Request& request : requests) looks.push_back(lookAtLinkedFile(request.id, request.path, request.picture));
        onMain([guard, looks = std::move(looks)] {
            if (guard) guard->applyLinkedFileLooks(looks);
        });
    });
}

// Touches only the disk and its arguments, as it runs off the main thread. A file that is gone
// returns with neither entry nor shape; one that is there may still come without an entry, when
// its facts could not be read.
LinkSync::LinkedFileLook LinkSync::lookAtLinkedFile(const QString& id, const QString& path, bool picture)
{
    LinkedFileLook look;
    look.id = id;
    look.path = path;
    look.here = QFileInfo::exists(path);
    if (!look.here) return look;
    look.entry = DiskPlan::facts(path, path);
    if (look.entry && look.entry->folder) look.entry->size = 0;
    if (look.entry && picture) {
        // Asks the reader for the size alone, without decoding the picture; an invalid size leaves
        // the shape unset.
        QImageReader reader(path);
        if (reader.size().isValid()) look.shape = QSizeF(reader.size());
    }
    return look;
}

void LinkSync::applyLinkedFileLooks(const QList<LinkedFileLook>& looks)
{
    CORBELIA_ASSERT_MAIN();
    QList<NotedFile> identities;
    QList<std::pair<QString, DiskPlan::Entry>> changes;
    QHash<QString, QSizeF> shapes;
    QStringList followed;
    for (const LinkedFileLook& look : looks) {
        const Node* n = m_library.nodePtr(look.id);
        if (!n || !n->path || *n->path != look.path) continue; // moved while it was looked at
        if (!look.here) {
            if (followLink(look.id))
                followed.push_back(look.id);
            else
                setMissing(QSet<QString>{look.id}, true);
            continue;
        }
        // Being there is enough to lose the missing mark, even when the facts could not be read.
        setMissing(QSet<QString>{look.id}, false);
        if (!look.entry) continue;
        const DiskPlan::Entry& entry = *look.entry;
        const auto known = m_library.m_fileTimes.constFind(look.id);
        if (known != m_library.m_fileTimes.constEnd()) {
            // An unknown size counts as equal, and times may differ by up to a second: with 100.0
            // noted, 100.6 is the same file state and 101.5 is a change.
            const bool same = (!n->byteSize || *n->byteSize == entry.size) &&
                              std::fabs(entry.modified.seconds - *known) <= 1.0;
            if (!same) {
                changes.push_back({look.id, entry});
                if (look.shape) shapes.insert(look.id, *look.shape);
                continue;
            }
            const auto identity = m_library.m_fileIDs.constFind(look.id);
            if (identity != m_library.m_fileIDs.constEnd() && *identity == entry.inode) continue;
        }
        // Reached when no time was noted, so there is nothing to compare with, or when the content
        // is the same under another inode. Either way the facts are noted without reporting a
        // change.
        const auto identity = m_library.m_fileIDs.constFind(look.id);
        if (identity == m_library.m_fileIDs.constEnd() || *identity != entry.inode) refreshBookmark(look.id);
        m_library.m_fileIDs.insert(look.id, entry.inode);
        m_library.m_fileTimes.insert(look.id, entry.modified.seconds);
        identities.push_back({look.id, entry, false});
    }
    if (!identities.isEmpty()) m_library.diskSync().queueNoteFiles(identities, m_library.databasePath());
    const QSet<QString> changed = m_library.refreshChangedFiles(changes, shapes);
    if (!changed.isEmpty()) {
        for (const QString& id : changed) refreshBookmark(id);
        m_library.bumpRevision();
        if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
        Notifications::shared().post(filesChangedOnDiskNotification(), QVariant::fromValue(changed));
    }
    // Followed items now have other paths, so the watched roots are brought up to date and the
    // items are looked at once more, with no batch to narrow them.
    if (!followed.isEmpty()) {
        watchLinkedRoots();
        refreshLinkedFiles(followed, std::nullopt, std::nullopt);
    }
}

} // namespace corbelia
