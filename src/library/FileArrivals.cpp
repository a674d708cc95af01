// Adding files and folders from the file manager: the checks and staging on
// the main thread, then counting and walking on the import queue.

#include "library/FileArrivals.h"

#include "library/Library.h"

#include "library/ImportProgress.h"
#include "library/ItemFiles.h"
#include "library/LinkedPaths.h"
#include "library/SQLite.h"
#include "library/VouchedPlaces.h"
#include "platform/FileClone.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>

namespace corbelia {

namespace {
// Counts the dropped items and what their folders hold; `found` hears
// running counts now and then.
int countImportItems(const QStringList& urls, const FileArrivals::Progress& found = {});
} // namespace

namespace {

// Works on the text alone: the disk is not read and no link is resolved. The entries of
// m_importing are made this way, so a path must be cleaned before it is looked up there.
QString cleanPath(const QString& path)
{
    return QDir::cleanPath(path);
}

// Cleaning comes first because QFileInfo finds no name in a path that ends with a slash: “/a/b/”
// would give an empty name, while the cleaned “/a/b” gives “b”.
QString lastComponent(const QString& path)
{
    return QFileInfo(cleanPath(path)).fileName();
}

// Everything the main thread hands the background half of an addition.
struct ImportJob {
    // Tested and used only once the job is back on the main thread. The library may go away while
    // the queue works, and the pointer is then null.
    QPointer<Library> library;
    // In the order dropped. copyList and inPlaceList hold these same items, split by whether the
    // walk copies them or records them where they are.
    std::vector<FileArrivals::ImportItem> items;
    std::shared_ptr<ImportProgress> progress;
    std::vector<FileArrivals::ImportItem> copyList;
    std::optional<QString> parent;
    // Taken from the library on the main thread, like spaceID and root, so that the queue need not
    // ask the library for them.
    QString target;
    QString spaceID;
    QString root;
    std::vector<FileArrivals::ImportItem> inPlaceList;
    // Folders holding nothing but staged copies, which runImport deletes after both walks.
    QStringList stagingFolders;
    bool undoable = true;
    // The cleaned paths entered in m_importing. For a staged item this is the path it came from,
    // not the item's url, which points into the staging folder.
    QStringList busy;
    FileArrivals::IDsCompletion completion;
};

// The progress object is changed on the main thread only, so the queue sends each change there as
// a small function that keeps the object alive until it has run.
void postToProgress(const std::shared_ptr<ImportProgress>& progress, std::function<void(ImportProgress&)> change)
{
    onMain([progress, change = std::move(change)] { change(*progress); });
}

// Runs on the import queue with nothing but the job. It counts first, so that the total is posted
// before any finished count, then walks the items to copy, then those left in place, and hands one
// joined result to finishImport.
void runImport(ImportJob job)
{
    QStringList urls;
    for (const auto& item : job.items) urls.push_back(item.url);
    FileArrivals::Arrivals result;
    {
        // Every copy of the progress made here is let go before the job moves on.
        const std::shared_ptr<ImportProgress> progress = job.progress;
        const int total = countImportItems(
            urls, [progress](int n) { postToProgress(progress, [n](ImportProgress& p) { p.noteFound(n); }); });
        postToProgress(progress, [total](ImportProgress& p) { p.setTotal(total); });

        if (!job.copyList.empty())
            result = FileArrivals::collectArrivals(
                job.copyList, job.target, job.parent, job.spaceID, job.root, true,
                [progress](int n) { postToProgress(progress, [n](ImportProgress& p) { p.noteDone(n); }); });
        if (!job.inPlaceList.empty()) {
            // The second walk counts from zero again, so its reports are raised by what the first
            // one gathered: after 12 copied records, a report of 3 is shown as 15.
            const int before = static_cast<int>(result.nodes.size());
            const auto report = [progress, before](int n) {
                postToProgress(progress, [done = n + before](ImportProgress& p) { p.noteDone(done); });
            };
            FileArrivals::Arrivals second =
                FileArrivals::collectArrivals(job.inPlaceList, job.target, job.parent, job.spaceID, job.root, false, report);
            // One more report with the real number of records, whatever count the walk itself
            // reported last.
            report(static_cast<int>(second.nodes.size()));
            result.nodes.insert(result.nodes.end(), std::make_move_iterator(second.nodes.begin()),
                                std::make_move_iterator(second.nodes.end()));
            result.placed += second.placed;
            result.tops += second.tops;
            result.missed += second.missed;
            result.seen.insert(second.seen);
        }
    }

    // Copied items were walked before those left in place, so the top-level ids are put back in
    // the order dropped. With A and C in place and B copied, the walks give B, A, C and the sort
    // gives A, B, C. Only tops is sorted; nodes keeps the walk's order, a folder before its
    // contents.
    QHash<QString, int> order;
    for (int i = 0; i < static_cast<int>(job.items.size()); ++i) order.insert(job.items[i].id, i);
    std::stable_sort(result.tops.begin(), result.tops.end(),
                     [&](const QString& a, const QString& b) { return order.value(a) < order.value(b); });

    // Only now, since the copying walk reads the staged items from these folders.
    for (const QString& folder : std::as_const(job.stagingFolders)) QDir(folder).removeRecursively();

    // The job moves on whole, so that the progress is let go on the main thread.
    onMain([job = std::move(job), result = std::move(result)] {
        // When the library is gone nothing is committed, but the caller still gets its answer, an
        // empty list.
        if (job.library)
            job.library->fileArrivals().finishImport(result, job.parent, job.undoable, job.busy, job.progress, job.completion);
        else if (job.completion)
            job.completion({});
    });
}

} // namespace

FileArrivals::FileArrivals(Library& library) : m_library(library) {}

QStringList Library::addFiles(const QStringList& urls, const std::optional<QString>& into, bool undoable,
                              FileArrivals::IDsCompletion completion, QPointF at)
{
    return m_fileArrivals->addFiles(urls, into, undoable, std::move(completion), at);
}

QStringList FileArrivals::addFiles(const QStringList& dropped, const std::optional<QString>& into, bool undoable,
                              IDsCompletion completion, QPointF at)
{
    // m_importing has no lock; it relies on being used from this one thread.
    CORBELIA_ASSERT_MAIN();
    // A symbolic link is this platform's alias: the item it points to is added.
    QStringList urls;
    // A link whose target cannot be found has an empty canonical path, so the link's own cleaned
    // path is kept instead.
    for (const QString& url : dropped) {
        const QFileInfo info(url);
        const QString target = info.isSymLink() ? info.canonicalFilePath() : QString();
        urls.push_back(target.isEmpty() ? cleanPath(url) : target);
    }

    // The library's own folder cannot be added to itself. It is compared both as written and with
    // links resolved, because either side may be reached through a link. Items inside it stay in
    // the list and are copied.
    const QString rootClean = cleanPath(m_library.root());
    const QString rootReal = realPath(m_library.root());
    urls.erase(std::remove_if(urls.begin(), urls.end(),
                              [&](const QString& url) {
                                  const QString clean = cleanPath(url);
                                  const QString real = realPath(url);
                                  return clean == rootClean || clean == rootReal || real == rootClean ||
                                         real == rootReal;
                              }),
               urls.end());

    // An item whose earlier addition has not ended is left out and named in a message; the rest of
    // the drop goes on.
    QStringList busyNames;
    urls.erase(std::remove_if(urls.begin(), urls.end(),
                              [&](const QString& url) {
                                  if (!m_importing.contains(cleanPath(url))) return false;
                                  busyNames.push_back(lastComponent(url));
                                  return true;
                              }),
               urls.end());
    if (!busyNames.isEmpty())
        m_library.reportFailure(failureSentence(busyNames, QStringLiteral("“%1” is still being added."),
                                      QStringLiteral("%1 of these are still being added.")));

    // A refusal calls the completion before addFiles returns, so a caller must be ready for it to
    // run inside the call.
    const auto refuse = [&] {
        if (completion) completion({});
        return QStringList();
    };
    // The list may be empty by now even if something was dropped, when it held only the library's
    // folder or busy items.
    if (!m_library.db() || !m_library.space() || urls.isEmpty()) return refuse();
    if (!m_library.canAddItems(into)) return refuse();
    if (!m_library.itemPlaces().checkSpaceFolder(m_library.itemPlaces().folderURL(into))) return refuse();

    // Entered after the last possible refusal, so that a refused call leaves no path marked as
    // busy.
    QStringList busy;
    for (const QString& url : std::as_const(urls)) {
        busy.push_back(cleanPath(url));
        m_importing.insert(busy.back());
    }

    // The closing slash keeps a neighbour from matching: “/tmp/” is no prefix of “/tmpfiles/a”.
    const QString temporaryPrefix = realPath(QDir::tempPath()) + u'/';
    const QStringList rootPrefixes = {rootClean + u'/', rootReal + u'/'};
    QStringList stagingFolders;
    QSet<QString> copySet;
    std::vector<ImportItem> items;
    for (int i = 0; i < urls.size(); ++i) {
        const std::optional<QString> staged =
            stageIfTemporary(urls[i], temporaryPrefix, rootPrefixes, stagingFolders, copySet);
        // The new ids are fixed here, before anything is read, which is why they can be returned
        // at once. Cards go in rows of four: item 5 (i % 4 = 1, i / 4 = 1) lies 256 right of and
        // 264 below the drop point.
        items.push_back(ImportItem{newNodeID(), staged.value_or(urls[i]),
                                   QPointF(at.x() + (i % 4) * 256.0, at.y() + (i / 4) * 264.0)});
    }
    std::vector<ImportItem> copyList;
    std::vector<ImportItem> inPlaceList;
    // copySet holds the urls as they are after staging, the same form as item.url; a path in
    // another form would be taken as in place.
    for (const ImportItem& item : items) (copySet.contains(item.url) ? copyList : inPlaceList).push_back(item);

    if (!inPlaceList.empty()) {
        QStringList linked;
        for (const ImportItem& item : inPlaceList) linked.push_back(item.url);
        // The person put these here: their places may be read from now on.
        VouchedPlaces::vouch(linked);
        try {
            m_library.db()->transaction([&] { forgetForgottenLinks(linked); });
        } catch (const SQLite::Failure&) {
            // The rows only keep the linked-files code from bringing a path
            // back; the addition itself does not depend on them.
        }
    }

    const QString target = m_library.itemPlaces().folderURL(into);
    m_library.itemPlaces().volumeIgnoresCase(); // probed here, so the walk only reads it

    auto progress = std::make_shared<ImportProgress>();
    m_library.setImportProgress(progress);
    // The weak pointer lets the progress go if the import ends before the timer fires, and the
    // timer is dropped with the library, its context object.
    QTimer::singleShot(1050, &m_library, [weak = std::weak_ptr<ImportProgress>(progress)] {
        if (auto p = weak.lock()) p->noteFound(0);
    });

    QStringList ids;
    for (const ImportItem& item : items) ids.push_back(item.id);
    // Filled by position, so the order must follow the fields of ImportJob. target, the space's id
    // and root are neighbours of one type, and swapping them would still compile.
    ImportJob job{&m_library,
                  items,
                  progress,
                  std::move(copyList),
                  into,
                  target,
                  m_library.space()->id,
                  m_library.root(),
                  std::move(inPlaceList),
                  stagingFolders,
                  undoable,
                  busy,
                  std::move(completion)};
    m_library.work().imports().async([job = std::move(job)]() mutable { runImport(std::move(job)); });
    return ids;
}

// Decides how one item comes in. A returned path replaces the dropped one; none means the dropped
// path is used. An entry in copySet marks the item for copying, and an item without one is
// recorded where it is.
std::optional<QString> FileArrivals::stageIfTemporary(const QString& url, const QString& temporaryPrefix,
                                                 const QStringList& rootPrefixes, QStringList& stagingFolders,
                                                 QSet<QString>& copySet) const
{
    const QString real = realPath(url);
    // A temporary item is copied at once, so that the import no longer depends on it still being
    // there when the queue reaches it.
    if (real.startsWith(temporaryPrefix)) {
        // A folder of its own for each item, so that two items with the same name do not meet and
        // the staged copy can keep its name.
        const QString folder =
            m_library.dataDir() + QStringLiteral("/staging/") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString destination = folder + u'/' + lastComponent(url);
        // Never the data folder itself: one removed under the open library
        // stays gone.
        if (makeFolderWithin(m_library.dataDir(), folder) && FileClone::copyItem(url, destination) == 0) {
            stagingFolders.push_back(folder);
            copySet.insert(destination);
            return destination;
        }
        // Staging failed: what was begun is cleared away, and the walk copies straight from the
        // temporary place.
        QDir(folder).removeRecursively();
        copySet.insert(url);
        return std::nullopt;
    }
    const QString clean = cleanPath(url);
    // An item already under the library's folder is copied, whether its path or its resolved path
    // shows it to be there.
    for (const QString& prefix : rootPrefixes) {
        if (clean.startsWith(prefix) || real.startsWith(prefix)) {
            copySet.insert(url);
            return std::nullopt;
        }
    }
    if (m_library.linkSync().isIgnoredPlace(url)) copySet.insert(url);
    return std::nullopt;
}

void FileArrivals::forgetForgottenLinks(const QStringList& urls)
{
    for (const QString& url : urls) {
        if (!m_library.db()) return;
        // Takes the path and what lies under it: “/a/b” matches “/a/b/c” but not “/a/bc”, since
        // the first five characters must be “/a/b/”. Comparing with substr rather than LIKE keeps
        // % and _ in names literal.
        m_library.db()->run(QStringLiteral("DELETE FROM forgotten_links WHERE path = ?1 OR substr(path, 1, length(?1) + 1) = "
                                 "?1 || '/'"),
                  {cleanPath(url)});
    }
}

namespace {

int countImportItems(const QStringList& urls, const FileArrivals::Progress& found)
{
    int count = 0;
    double lastReport = Date::now().seconds;
    const auto add = [&] {
        ++count;
        // The clock is read only at each 64th item, and reports are more than 0.1 seconds apart. A
        // small drop may give no report, so the caller relies on the returned count.
        if (count % 64 != 0 || !found) return;
        const double now = Date::now().seconds;
        if (now - lastReport <= 0.1) return;
        lastReport = now;
        found(count);
    };
    for (const QString& url : urls) {
        add();
        // A dropped folder is entered whatever its name; the test for tool folders applies only to
        // what is found inside. A folder with two plain files counts as 3.
        if (!QFileInfo(url).isDir()) continue;
        QStringList folders{url};
        // A list of folders still to read stands in for recursion, so depth does not use up the
        // stack.
        while (!folders.isEmpty()) {
            const QString folder = folders.takeLast();
            // Hidden entries are neither counted nor entered; links to
            // folders are counted but not entered, so no cycle can form.
            QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
            while (it.hasNext()) {
                it.next();
                const QFileInfo& entry = it.fileInfo();
                const bool isFolder = entry.isDir();
                if (isFolder && FileArrivals::isToolFolder(entry.fileName(), entry.filePath())) continue;
                add();
                if (isFolder && !entry.isSymLink()) folders.push_back(entry.filePath());
            }
        }
    }
    return count;
}

} // namespace

FileArrivals::Arrivals FileArrivals::collectArrivals(const std::vector<ImportItem>& items, const QString& into,
                                           const std::optional<QString>& under, const QString& space,
                                           const QString& root, bool copy, const Progress& progress)
{
    // One Walk serves the whole list, so records, counts and the time of the last report carry
    // over from item to item.
    Walk walk;
    walk.copy = copy;
    walk.root = root;
    walk.spaceID = space;
    walk.lastReport = Date::now().seconds;
    walk.rootPaths = {cleanPath(root), realPath(root)};
    walk.progress = progress;
    // Passes on the id made in addFiles, so that the new node answers to the id the caller already
    // holds.
    for (const ImportItem& item : items) bringIn(item.url, item.id, under, into, QString(), item.at, true, walk);
    // The move is spelled out because a member of a local object would otherwise be copied on
    // return.
    return std::move(walk.arrivals);
}

} // namespace corbelia
