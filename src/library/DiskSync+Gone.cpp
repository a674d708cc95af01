// Items whose files were deleted in Files go to the library's Trash, with one
// notice after a large burst.

#include "library/DiskSync.h"

#include "library/Library.h"
#include "platform/PlatformWords.h"
#include "library/LibraryNotices.h"
#include "library/CanvasHost.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

#include <QFile>
#include <QLocale>
#include <sys/stat.h>

namespace corbelia {

namespace {

// Moves nodes to the Trash when their files have gone from disk, and tells the user once if there
// were many. trashGoneFiles checks each id again before moving it, then the moved ids gather until
// deletions have been quiet for a while, and announceDeletedInFinder counts them and decides on
// the notice.
constexpr int noticeQuiet = 2000; // milliseconds without deletions before the notice
// The limit itself stays silent: 50 items give no notice, 51 do.
constexpr qint64 noticeAbove = 50;
const char* const noticeID = "deleted-in-finder";

} // namespace

// Needs an open database, which trashGoneFiles makes sure of. The disk is asked only after memory
// and the stored row agree on the path, since a stale path would make a file that merely moved
// look deleted.
bool DiskSync::isGoneFromDisk(const QString& id)
{
    CORBELIA_ASSERT_MAIN();
    const Node* node = m_library.nodePtr(id);
    if (!node || node->deletedAt || !node->path) return false;
    const QString path = *node->path;
    bool agrees = false;
    try {
        const auto rows =
            m_library.db()->query<std::optional<QString>>(QStringLiteral("SELECT path FROM nodes WHERE id = ?"), {id},
                                                          [](SQLite::Statement& s) { return s.text(0); });
        agrees = !rows.empty() && rows.front() && *rows.front() == path;
    } catch (const SQLite::Failure&) {
    }
    // A failed query counts as disagreement too: the node stays and the library is loaded again.
    if (!agrees) {
        m_library.reloadSoon();
        return false;
    }
    // A stored path that leads outside tells nothing about the library's disk.
    const std::optional<QString> place = m_library.url(path, m_library.root(), QStringLiteral("item ") + id);
    if (!place) return false;
    struct stat status;
    return ::lstat(QFile::encodeName(*place).constData(), &status) != 0;
}

void DiskSync::trashGoneFiles(const QStringList& ids)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return;
    QStringList gone;
    for (const QString& id : ids)
        if (isGoneFromDisk(id)) gone.push_back(id);
    if (gone.isEmpty()) return;
    queueDeletedInFinder(m_library.moveToTrash(gone, false, {}));
}

void DiskSync::queueDeletedInFinder(const QStringList& ids)
{
    CORBELIA_ASSERT_MAIN();
    if (ids.isEmpty() || isToolServer()) return;
    for (const QString& id : ids) m_deletedInFinderPending.insert(id);
    // Each batch restarts the wait: a long deletion gives one notice.
    arm(m_deletedInFinderWork, noticeQuiet, [this] { announceDeletedInFinder(); });
}

void DiskSync::announceDeletedInFinder()
{
    CORBELIA_ASSERT_MAIN();
    qint64 count = 0;
    for (const QString& id : std::as_const(m_deletedInFinderPending)) {
        const Node* node = m_library.nodePtr(id);
        // Items restored or removed for good during the wait are not counted.
        if (node && node->deletedAt) ++count;
    }
    m_deletedInFinderPending.clear();
    m_deletedInFinderWork.stop();
    const QString id = QString::fromLatin1(noticeID);
    LibraryNotices* notices = LibraryNotices::current();
    const bool showing = notices && notices->isShowing(id);
    // A standing notice is added to: 60 deletions show it, and 10 more raise it to 70 under the
    // same id. Once it has been closed, those 10 count alone and stay below the limit.
    const qint64 total = (showing ? m_deletedInFinderShown : 0) + count;
    m_deletedInFinderShown = total;
    if (total <= noticeAbove || !notices) return;
    notices->show(
        QLocale().toString(total) + platformWords(QStringLiteral(" items deleted in Finder are in the Trash")),
        std::nullopt, QStringLiteral("trash"),
        LibraryNotices::Action{QStringLiteral("Show"),
                       [] {
                           if (CanvasHost* canvas = CanvasHost::current()) canvas->showTrash();
                       }},
        id);
}

} // namespace corbelia
