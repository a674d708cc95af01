/*
 * Feeds a folder tree's inotify events through one reader thread and hands them on as batches.
 * inotify does not watch below a folder, so each folder needs its own watch, and the map from
 * descriptor to path turns an event back into a full path. The first walk runs on the caller's
 * thread before the reader starts; after that only the reader touches the map and the pending
 * batch, so neither has a lock. There, run polls, readEvents splits the queue, handle keeps the
 * watches in step with the tree, note merges flags by path, and deliverDue passes the batch on.
 * Folders refused for want of watches wait in a list that run retries on a timer.
 */
#include "platform/InotifyWatch.h"

#include "platform/FileEvents.h"

#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corbelia {

namespace {

// IN_ONLYDIR makes the add fail if a file has taken the folder's place since it was listed.
// IN_EXCL_UNLINK ends events for files that are unlinked but still open. Both halves of a move are
// asked for because handle pairs them.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
                                 | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR
                                 | IN_EXCL_UNLINK;

// A lone "/" stays as it is, while "/a//" becomes "/a".
QByteArray withoutTrailingSlash(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

// The slash test keeps siblings apart: with top "/a/b", "/a/b/c" is under it, but "/a/bc" is not,
// as its character at index 4 is 'c'. Expects `top` without a trailing slash.
bool isUnder(const QByteArray& path, const QByteArray& top)
{
    return path == top || (path.size() > top.size() && path.startsWith(top) && path.at(top.size()) == '/');
}

QByteArray joined(const QByteArray& folder, const char* name)
{
    QByteArray path = folder;
    if (!path.endsWith('/')) path += '/';
    path += name;
    return path;
}

std::chrono::steady_clock::time_point later(std::chrono::steady_clock::time_point from, double seconds)
{
    // Fractional seconds do not convert to the clock's integer ticks implicitly, hence the cast.
    return from + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(seconds));
}

} // namespace

std::unique_ptr<InotifyWatch> InotifyWatch::start(const QByteArray& root, Options options, Deliver deliver)
{
    const QByteArray top = withoutTrailingSlash(root);
    struct stat status;
    if (top.isEmpty() || ::stat(top.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        ::close(fd);
        return nullptr;
    }
    // From here the object owns both descriptors, so giving up on the next line closes them
    // through the destructor.
    std::unique_ptr<InotifyWatch> watch(new InotifyWatch(top, std::move(options), std::move(deliver), fd, wake));
    // Must finish before the thread starts, since it fills m_folders without a lock. What the tree
    // already holds is not reported. A limit reached in this walk calls limitReached on the
    // caller's thread.
    if (!watch->watchTree(top, false) || watch->m_rootWatch < 0) return nullptr;
    // The raw pointer stays valid because the destructor joins the thread before any member goes.
    watch->m_thread = std::thread([w = watch.get()] { w->run(); });
    pthread_setname_np(watch->m_thread.native_handle(), "corbelia.watch");
    return watch;
}

InotifyWatch::InotifyWatch(const QByteArray& root, Options options, Deliver deliver, int fd, int wake)
    : m_root(root)
    , m_options(std::move(options))
    , m_deliver(std::move(deliver))
    , m_fd(fd)
    , m_wake(wake)
{
    // isUnder compares against these paths and needs them without a trailing slash.
    for (QByteArray& path : m_options.excluded) path = withoutTrailingSlash(path);
}

InotifyWatch::~InotifyWatch()
{
    // Set before the wake-up, so that the reader finds it true once poll returns. The object must
    // not be destroyed from within a delivery, as the reader cannot join itself.
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    // There is no thread to join when start gave up early. The descriptors are closed only after
    // the join, because the reader polls them until then.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
    ::close(m_wake);
}

void InotifyWatch::holdReading(bool hold)
{
    // A reader asleep in poll still uses the old event set; the write makes it go round and build
    // a new one.
    m_hold = hold;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

bool InotifyWatch::isExcluded(const QByteArray& path) const
{
    for (const QByteArray& excluded : m_options.excluded)
        if (isUnder(path, excluded)) return true;
    return false;
}

// Only a lack of watches (ENOSPC) puts the folder on the retry list. Any other failure, such as a
// folder that is gone or unreadable, just returns false.
bool InotifyWatch::addWatch(const QByteArray& folder, bool isRoot)
{
    int wd = -1;
    if (m_options.watchLimit > 0 && static_cast<int>(m_folders.size()) >= m_options.watchLimit) {
        // Sends the configured limit down the same path as the kernel's own.
        errno = ENOSPC;
    } else {
        // The root may be reached through a symbolic link; below it, links
        // are not followed, as the folder scan does not follow them either.
        wd = ::inotify_add_watch(m_fd, folder.constData(), kFolderMask | (isRoot ? 0 : IN_DONT_FOLLOW));
    }
    if (wd < 0) {
        if (errno == ENOSPC) {
            // Only the first folder on an empty list starts the timer; later ones must not push
            // the rescan back.
            if (m_unwatched.empty())
                m_nextRescan = later(Clock::now(), m_options.fallbackInterval);
            m_unwatched.push_back(folder);
            // The exchange lets one caller through, so the callback runs once however many folders
            // are refused.
            if (!m_limitWasReached.exchange(true) && m_options.limitReached) m_options.limitReached();
        }
        return false;
    }
    m_folders[wd] = folder; // a folder watched again keeps its descriptor and gets its new path
    if (isRoot) m_rootWatch = wd;
    m_watchCount = static_cast<int>(m_folders.size());
    return true;
}

// Watches `top` and every folder below it. With `reportContents`, everything
// found is noted as created: those items may have appeared before their
// folder's watch existed, and a watch only sees what comes after it.
bool InotifyWatch::watchTree(const QByteArray& top, bool reportContents)
{
    std::vector<QByteArray> folders{top};
    bool first = true;
    while (!folders.empty()) {
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        const bool isRoot = first && top == m_root;
        // The watch comes before the listing: an item created in between is then listed, reported
        // as an event, or both, and note merges the doubles. Listing first could miss it.
        const bool watched = addWatch(folder, isRoot);
        // The result speaks for `top` alone. A folder further down that gets no watch is skipped
        // with its contents, and the walk goes on.
        if (first && !watched) return false;
        first = false;
        if (!watched) continue;
        DIR* dir = ::opendir(folder.constData());
        if (!dir) continue;
        while (const dirent* item = ::readdir(dir)) {
            const char* name = item->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            const QByteArray path = joined(folder, name);
            if (isExcluded(path)) continue;
            bool isFolder = item->d_type == DT_DIR;
            // Some file systems leave the type out of the listing. lstat keeps a link to a folder
            // counted as a file, so it is not descended into.
            if (item->d_type == DT_UNKNOWN) {
                struct stat status;
                isFolder = ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
            }
            if (reportContents)
                note(path, FileEvents::itemCreated | (isFolder ? FileEvents::itemIsDir : FileEvents::itemIsFile));
            if (isFolder) folders.push_back(path);
        }
        ::closedir(dir);
    }
    return true;
}

// Removing a watch makes the kernel queue IN_IGNORED for it; handle finds no entry by then and
// drops the event.
void InotifyWatch::forgetTree(const QByteArray& top)
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (isUnder(it->second, top)) {
            ::inotify_rm_watch(m_fd, it->first);
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
    m_watchCount = static_cast<int>(m_folders.size());
}

// Watches follow the folder itself, not its name, so only the stored paths change: from "/r/a" to
// "/r/b", "/r/a/x" becomes "/r/b" plus "/x". Events already noted keep their old path.
void InotifyWatch::renameTree(const QByteArray& from, const QByteArray& to)
{
    const auto renamed = [&](QByteArray& path) {
        if (isUnder(path, from)) path = to + path.mid(from.size());
    };
    for (auto& [wd, path] : m_folders) renamed(path);
    for (QByteArray& path : m_unwatched) renamed(path);
}

void InotifyWatch::note(const QByteArray& path, quint32 flags)
{
    // Set by a batch's first event and not moved by later ones, so a steady stream of changes
    // cannot put off delivery forever.
    if (m_pending.empty() && !m_deadline)
        m_deadline = later(Clock::now(), m_options.latency);
    // Several events of one path within a batch become one, with all their
    // flags, at the place of the first.
    const auto found = m_pendingIndex.constFind(path);
    if (found != m_pendingIndex.constEnd()) {
        m_pending[*found].flags |= flags;
        return;
    }
    // The index holds positions in m_pending, so it must be taken before the push, and the two are
    // emptied together in deliverDue.
    m_pendingIndex.insert(path, m_pending.size());
    m_pending.push_back(Event{path, flags});
}

void InotifyWatch::handle(const inotify_event& event, const inotify_event* next)
{
    // Tested before the lookup, because an overflow event belongs to no watch and carries
    // descriptor -1.
    if (event.mask & IN_Q_OVERFLOW) {
        note(m_root, FileEvents::mustScanSubDirs | FileEvents::kernelDropped);
        m_rewatch = true; // folders made while events were lost have no watch yet
        return;
    }
    const auto found = m_folders.find(event.wd);
    // Events queued before forgetTree removed their watch still arrive, and end here.
    if (found == m_folders.end()) return;
    const QByteArray folder = found->second;
    if (event.mask & IN_IGNORED) {
        m_folders.erase(found);
        m_watchCount = static_cast<int>(m_folders.size());
        return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // Below the root the parent folder reports the same change by name.
        if (event.wd == m_rootWatch) note(m_root, FileEvents::rootChanged | FileEvents::itemIsDir);
        return;
    }
    if (event.mask & IN_UNMOUNT) {
        note(folder, FileEvents::unmount | FileEvents::itemIsDir);
        return;
    }
    // Without a name the event is about the watched folder itself.
    if (event.len == 0) return;
    const QByteArray path = joined(folder, event.name);
    if (isExcluded(path)) return;
    const bool isFolder = event.mask & IN_ISDIR;
    quint32 flags = isFolder ? FileEvents::itemIsDir : FileEvents::itemIsFile;
    if (event.mask & IN_CREATE) flags |= FileEvents::itemCreated;
    if (event.mask & IN_DELETE) flags |= FileEvents::itemRemoved;
    if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= FileEvents::itemRenamed;
    if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) flags |= FileEvents::itemModified;
    if (event.mask & IN_ATTRIB) flags |= FileEvents::itemInodeMetaMod;
    // Noted before any walk below, so that a new folder precedes its contents in the batch.
    note(path, flags);
    if (!isFolder) return;
    if (event.mask & IN_CREATE) {
        watchTree(path, true);
    } else if (event.mask & IN_MOVED_FROM) {
        // The kernel queues a rename's arrival right behind its departure;
        // without one the folder left the tree, and nothing below it may be
        // reported under its old path.
        if (next && (next->mask & IN_MOVED_TO) && next->cookie == event.cookie && next->len > 0
            && m_folders.count(next->wd)) {
            m_movedTo = joined(m_folders[next->wd], next->name);
            renameTree(path, m_movedTo);
        } else {
            forgetTree(path);
        }
    } else if (event.mask & IN_MOVED_TO) {
        // A pair split between two reads also takes the else branch: the departure saw no next
        // event and dropped the watches, so the folder is walked afresh.
        if (m_movedTo == path)
            m_movedTo.clear(); // its watches moved with it
        else
            watchTree(path, true); // moved in from outside the tree
    }
}

void InotifyWatch::readEvents()
{
    // The alignment is needed for reading the bytes in place as event structures.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in size: `len` counts the name with its padding and is 0 when there is
            // none.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto* next = at < length ? reinterpret_cast<const inotify_event*>(buffer + at) : nullptr;
            handle(*event, next);
        }
    }
    // Waits until the queue is drained, so several overflows cost one walk. Contents are not
    // reported, as the note on the root already asks for a full rescan.
    if (m_rewatch) {
        m_rewatch = false;
        watchTree(m_root, false);
    }
}

void InotifyWatch::deliverDue(Clock::time_point now)
{
    if (!m_deadline || now < *m_deadline) return;
    m_deadline.reset();
    std::vector<Event> batch;
    // State is emptied before the callback, so the next event noted starts a new batch with its
    // own deadline.
    batch.swap(m_pending);
    m_pendingIndex.clear();
    if (!batch.empty() && m_deliver) m_deliver(std::move(batch));
}

// Folders that have no watch are reported as must-rescan, and watched if the
// system now has room for them.
void InotifyWatch::rescanUnwatched()
{
    std::vector<QByteArray> folders;
    // Swapped out first because watchTree puts folders that still get no watch back on
    // m_unwatched.
    folders.swap(m_unwatched);
    std::vector<QByteArray> tops;
    for (const QByteArray& folder : folders) {
        bool covered = false;
        // A folder below an earlier one is dropped: "/r/a" followed by "/r/a/b" leaves "/r/a",
        // whose rescan and walk take in both.
        for (const QByteArray& top : tops) covered = covered || isUnder(folder, top);
        if (!covered) tops.push_back(folder);
    }
    for (const QByteArray& top : tops) {
        struct stat status;
        if (::lstat(top.constData(), &status) != 0) continue; // gone; its parent reported that
        note(top, FileEvents::mustScanSubDirs | FileEvents::userDropped | FileEvents::itemIsDir);
        watchTree(top, false);
    }
}

void InotifyWatch::run()
{
    while (!m_stopping) {
        const auto now = Clock::now();
        std::optional<Clock::time_point> wakeAt = m_deadline;
        if (!m_unwatched.empty() && (!wakeAt || m_nextRescan < *wakeAt)) wakeAt = m_nextRescan;
        int timeout = -1;
        if (wakeAt) {
            const double ms = std::chrono::duration<double, std::milli>(*wakeAt - now).count();
            // Rounded up, since 0.3 ms cut to 0 would make poll return at once, again and again,
            // until the deadline.
            timeout = ms <= 0 ? 0 : static_cast<int>(std::ceil(ms));
        }
        // While held, the queue is polled for no events; otherwise its unread data would end each
        // poll immediately.
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, static_cast<short>(m_hold ? 0 : POLLIN), 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            // Reading resets the eventfd's counter, without which it would stay readable and poll
            // would no longer sleep.
            [[maybe_unused]] const ssize_t got = ::read(m_wake, &count, sizeof count);
        }
        // Stopping leaves before deliverDue, so a batch still pending is dropped.
        if (m_stopping) break;
        if (!m_hold && (fds[1].revents & POLLIN)) readEvents();
        const auto after = Clock::now();
        if (!m_unwatched.empty() && after >= m_nextRescan) {
            rescanUnwatched();
            m_nextRescan = later(after, m_options.fallbackInterval);
        }
        deliverDue(after);
    }
}

} // namespace corbelia
