/*
 * Filters raw folder-watcher events into batches of changed paths and hands them to the main
 * thread. The handler runs on the watcher's queue, where it works on its own copies and cache;
 * linkEventsArrived is then called on the main thread. Two layers of optional are in play: an
 * empty outer one means nothing happened, while an inner Batch without a set means the whole root
 * changed. State per root sits in maps keyed by the root's path, touched on the main thread.
 */
#include "library/LinkSync.h"

#include "library/DiskPlan.h"
#include "library/Library.h"
#include "platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace corbelia {

LinkSync::LinkSync(Library& library)
    : m_library(library)
{
}

LinkSync::~LinkSync() = default;

SQLite* LinkSync::db() const
{
    return m_library.db();
}

LinkSync::Batch LinkSync::merged(const std::optional<Batch>& pending, const Batch& incoming)
{
    if (!pending) return incoming;
    // A batch without a set covers the whole root, so it absorbs a list of paths: {a} with {b}
    // gives {a, b}, but {a} with none gives none.
    if (!*pending || !incoming) return std::nullopt;
    QSet<QString> both = **pending;
    both.unite(*incoming);
    return both;
}

bool LinkSync::keepsEvent(const QString& path, quint32 flags, const QString& watched, const QString& libraryRoot)
{
    if (flags & alwaysKept) return true;
    // The added slash keeps siblings apart: with the library at "/a/lib", "/a/lib/x" is dropped
    // and "/a/lib2/x" goes on.
    if (path == libraryRoot || path.startsWith(libraryRoot + u'/')) return false;
    const QString prefix = watched == u"/" ? watched : watched + u'/';
    // The watched folder itself lands here too, since "/a" does not begin with "/a/"; there is no
    // relative path to judge, so the event is kept.
    if (!path.startsWith(prefix)) return true;
    const QString relative = path.mid(prefix.size());
    const QStringList components = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString& component : components)
        if (DiskPlan::isJunk(component)) return false;
    return !DiskPlan::isInsideGenerated(relative, watched == u"/" ? QString() : watched);
}

bool LinkSync::isHiddenItem(const QString& path, const QString& watched, HiddenCache& cache)
{
    const QString prefix = watched == u"/" ? watched : watched + u'/';
    if (!path.startsWith(prefix)) return false;
    const qsizetype end = path.indexOf(u'/', prefix.size());
    // For "/a/b/c" watched at "/a", the name is "b"; without a further slash the rest of the path
    // is taken.
    const QString name = path.mid(prefix.size(), end < 0 ? -1 : end - prefix.size());
    const auto known = cache.constFind(name);
    if (known != cache.constEnd()) return *known;
    const bool hidden = QFileInfo(prefix + name).isHidden();
    cache.insert(name, hidden);
    return hidden;
}

std::optional<LinkSync::Batch> LinkSync::filterEvents(const QList<FolderWatcher::Event>& events,
                                                      const QString& watched, const QString& libraryRoot,
                                                      HiddenCache& cache)
{
    QSet<QString> paths;
    bool wholeRoot = false;
    for (const FolderWatcher::Event& event : events) {
        if (!keepsEvent(event.path, event.flags, watched, libraryRoot)) continue;
        if (isHiddenItem(event.path, watched, cache)) continue;
        if (event.flags & eventMask)
            wholeRoot = true;
        else
            paths.insert(event.path);
    }
    // An engaged result holding no set: the whole root is to be looked at, so the paths collected
    // so far are not needed.
    if (wholeRoot) return Batch();
    if (paths.isEmpty()) return std::nullopt;
    return Batch(std::move(paths));
}

FolderWatcher::Handler LinkSync::handleEvents(LinkSync* links, const QString& watched, const QString& libraryRoot,
                                              const QString& root)
{
    // The cache belongs to this one handler, which one queue calls one batch at a time.
    auto cache = std::make_shared<HiddenCache>();
    // The guard is tested on the main thread, so a batch posted before the LinkSync was destroyed
    // is dropped.
    QPointer<LinkSync> guard(links);
    return [guard, watched, libraryRoot, root, cache](const QList<FolderWatcher::Event>& events) {
        std::optional<Batch> batch = filterEvents(events, watched, libraryRoot, *cache);
        if (!batch) return;
        onMain([guard, root, batch = std::move(*batch)] {
            if (guard) guard->linkEventsArrived(root, batch);
        });
    };
}

void LinkSync::watcherStarted(std::unique_ptr<FolderWatcher> watcher, const QString& root)
{
    // Cleared before the checks, so a watcher that is turned away does not leave its root marked
    // as starting.
    m_starting.remove(root);
    if (!watcher || m_stopped || !m_roots.contains(root) || m_watchers.count(root)) return; // the new watcher is let go
    m_watchers.emplace(root, std::move(watcher));
    // Looks at the whole root once, which takes in changes made before the watcher was running.
    scheduleLinkSync(root, std::nullopt, startInterval);
}

void LinkSync::stopRoot(const QString& root)
{
    m_watchers.erase(root);
    m_soon.erase(root);
    m_since.remove(root);
    m_changed.remove(root);
}

void LinkSync::stopWatching()
{
    m_stopped = true;
    // The names are copied because stopRoot erases from m_watchers, which would invalidate the
    // iterator of a loop over that map.
    QStringList roots;
    for (const auto& [root, watcher] : m_watchers) roots.push_back(root);
    for (const QString& root : std::as_const(roots)) stopRoot(root);
}

} // namespace corbelia
