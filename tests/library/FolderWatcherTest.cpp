/*
 * Runs the folder watcher on real folders and checks what the kernel's notifications turn into. A
 * Collector hands out the callback, gathers batches as they are delivered, and is polled by the
 * test until the expected flags have come for a path. Most tests go through FolderWatcher; the one
 * that needs a tiny limit on watches drives InotifyWatch directly. Since an event that never comes
 * cannot be waited for, absence is shown by a later change that does arrive, or by a wait that has
 * to run out.
 */
#include "library/FolderWatcher.h"
#include "platform/FileEvents.h"
#include "platform/InotifyWatch.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corbelia {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Gathers what a watcher delivers, from its queue.
class Collector {
public:
    // The callback keeps a pointer to this collector, so the collector has to outlive the
    // deliveries.
    FolderWatcher::Handler handler()
    {
        return [this](const QList<FolderWatcher::Event>& batch) {
            std::lock_guard guard(m_lock);
            m_batches.append({Clock::now(), batch});
            if (isMainThread()) m_onMain = true;
        };
    }
    // The lower layer reports paths as bytes; they are decoded into the same event type, so the
    // queries below serve both layers.
    InotifyWatch::Deliver deliver()
    {
        return [this](std::vector<InotifyWatch::Event> batch) {
            QList<FolderWatcher::Event> events;
            for (const auto& e : batch) events.append({QFile::decodeName(e.path), e.flags});
            std::lock_guard guard(m_lock);
            m_batches.append({Clock::now(), events});
        };
    }
    quint32 flagsOf(const QString& path) const
    {
        std::lock_guard guard(m_lock);
        // Joins the flags of all events for the path, because creation and modification may come
        // in separate events or batches. The order in which they came is lost.
        quint32 flags = 0;
        for (const auto& batch : m_batches)
            for (const auto& e : batch.events)
                if (e.path == path) flags |= e.flags;
        return flags;
    }
    // Every bit asked for must have been seen, though not in one event: created in one batch and
    // modified in the next satisfies a wait for both.
    bool saw(const QString& path, quint32 flags) const { return (flagsOf(path) & flags) == flags; }
    bool waitFor(const QString& path, quint32 flags, std::chrono::milliseconds deadline = 10s) const
    {
        return test::waitUntil([&] { return saw(path, flags); }, deadline);
    }
    QList<FolderWatcher::Event> all() const
    {
        // The copy is made under the lock, so a caller can walk it while more batches arrive.
        std::lock_guard guard(m_lock);
        QList<FolderWatcher::Event> events;
        for (const auto& batch : m_batches) events += batch.events;
        return events;
    }
    std::optional<Clock::time_point> firstArrival() const
    {
        std::lock_guard guard(m_lock);
        if (m_batches.isEmpty()) return std::nullopt;
        return m_batches.first().at;
    }
    int batchCount() const
    {
        std::lock_guard guard(m_lock);
        return static_cast<int>(m_batches.size());
    }
    bool deliveredOnMain() const
    {
        std::lock_guard guard(m_lock);
        return m_onMain;
    }

private:
    // The time is when the batch reached the collector, not when the files changed.
    struct Batch {
        Clock::time_point at;
        QList<FolderWatcher::Event> events;
    };
    mutable std::mutex m_lock;
    QList<Batch> m_batches;
    bool m_onMain = false;
};

void write(const QString& path, const QByteArray& bytes = "x")
{
    ASSERT_TRUE(test::writeFile(path, bytes)) << path.toStdString();
}

// Makes missing parents as well and accepts a folder that exists. It hides the system call of the
// same name, which the tests reach as ::mkdir.
void mkdir(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// A rename works only within one file system, so both paths have to lie on the same one.
void move(const QString& from, const QString& to)
{
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
        << from.toStdString();
}

constexpr quint32 kCreatedFile = FileEvents::itemCreated | FileEvents::itemIsFile;
constexpr quint32 kCreatedFolder = FileEvents::itemCreated | FileEvents::itemIsDir;

TEST(FolderWatcher, RealFileOperationsArriveWithTheirFlagsAfterTheLatency)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The hidden folder and old.txt exist before the watcher starts. What is written into the
    // folder later must stay unreported, and old.txt can only show up through its move.
    mkdir(root + u"/.corbelia"_qs);
    write(root + u"/old.txt"_qs);
    Collector seen;
    auto watcher = FolderWatcher::make(root, seen.handler());
    ASSERT_TRUE(watcher);

    // Taken before the first change, so the measured wait covers the whole latency.
    const auto started = Clock::now();
    write(root + u"/a.txt"_qs, "first");
    mkdir(root + u"/Sub"_qs);
    write(root + u"/Sub/b.txt"_qs);
    // A new folder can be watched only once it exists, so x, y and c.txt may be there before any
    // watch on Deep. They must be reported all the same.
    mkdir(root + u"/Deep/x/y"_qs); // a chain of new folders, filled at once
    write(root + u"/Deep/x/y/c.txt"_qs);
    write(root + u"/.corbelia/library.sqlite"_qs);
    mkdir(root + u"/.corbelia/thumbs"_qs);
    write(root + u"/.corbelia/thumbs/t.jpg"_qs);
    EXPECT_TRUE(seen.waitFor(root + u"/a.txt"_qs, kCreatedFile | FileEvents::itemModified));
    EXPECT_TRUE(seen.waitFor(root + u"/Sub"_qs, kCreatedFolder));
    EXPECT_TRUE(seen.waitFor(root + u"/Sub/b.txt"_qs, kCreatedFile));
    EXPECT_TRUE(seen.waitFor(root + u"/Deep/x/y"_qs, kCreatedFolder));
    EXPECT_TRUE(seen.waitFor(root + u"/Deep/x/y/c.txt"_qs, kCreatedFile));

    // The second round begins only after the first has arrived; otherwise b.txt could be made and
    // removed within one batch.
    move(root + u"/old.txt"_qs, root + u"/Sub/new.txt"_qs);
    ASSERT_EQ(::unlink(QFile::encodeName(root + u"/Sub/b.txt"_qs).constData()), 0);
    write(root + u"/Deep/x/y/c.txt"_qs, "longer now");
    ASSERT_EQ(::chmod(QFile::encodeName(root + u"/a.txt"_qs).constData(), 0600), 0);
    // A move inside the tree is reported for both its old and its new path.
    EXPECT_TRUE(seen.waitFor(root + u"/old.txt"_qs, FileEvents::itemRenamed | FileEvents::itemIsFile));
    EXPECT_TRUE(seen.waitFor(root + u"/Sub/new.txt"_qs, FileEvents::itemRenamed | FileEvents::itemIsFile));
    EXPECT_TRUE(seen.waitFor(root + u"/Sub/b.txt"_qs, FileEvents::itemRemoved | FileEvents::itemIsFile));
    EXPECT_TRUE(seen.waitFor(root + u"/Deep/x/y/c.txt"_qs, FileEvents::itemModified));
    EXPECT_TRUE(seen.waitFor(root + u"/a.txt"_qs, FileEvents::itemInodeMetaMod));

    // The first batch waits for the latency, and not much longer.
    const auto first = seen.firstArrival();
    ASSERT_TRUE(first);
    const double waited = std::chrono::duration<double>(*first - started).count();
    // The margins allow 50 ms for timing that is slightly early and two seconds for a busy
    // machine.
    EXPECT_GE(waited, FolderWatcher::latency - 0.05);
    EXPECT_LT(waited, FolderWatcher::latency + 2.0);
    EXPECT_FALSE(seen.deliveredOnMain());
    // Checked last: changes made after those in the hidden folder have arrived by now, so an event
    // from it would have been delivered too.
    for (const auto& e : seen.all()) EXPECT_FALSE(e.path.contains(u"/.corbelia")) << e.path.toStdString();
}

TEST(FolderWatcher, FoldersMovedAndRenamedKeepBeingWatched)
{
    QTemporaryDir dir, outside;
    const QString root = dir.path();
    mkdir(root + u"/Old/Inner"_qs);
    mkdir(outside.path() + u"/Brought/Along"_qs);
    Collector seen;
    auto watcher = FolderWatcher::make(root, seen.handler());
    ASSERT_TRUE(watcher);

    // The kernel's watch stays with the folder itself, not with its name, so the watcher must
    // learn that paths below now begin with New.
    move(root + u"/Old"_qs, root + u"/New"_qs);
    // Only the arrival of Brought is announced by the kernel. Along came with it and has to be
    // found by listing the folder.
    move(outside.path() + u"/Brought"_qs, root + u"/Brought"_qs);
    write(root + u"/New/Inner/after.txt"_qs);
    write(root + u"/Brought/Along/after.txt"_qs);
    EXPECT_TRUE(seen.waitFor(root + u"/New/Inner/after.txt"_qs, kCreatedFile));
    EXPECT_TRUE(seen.waitFor(root + u"/Brought/Along"_qs, kCreatedFolder));
    EXPECT_TRUE(seen.waitFor(root + u"/Brought/Along/after.txt"_qs, kCreatedFile));

    // A folder moved out of the tree is no longer reported.
    move(root + u"/New"_qs, outside.path() + u"/New"_qs);
    write(outside.path() + u"/New/Inner/gone.txt"_qs);
    // Written after gone.txt: once the marker is seen, an event for the earlier file would have
    // come as well.
    write(root + u"/marker.txt"_qs);
    EXPECT_TRUE(seen.waitFor(root + u"/marker.txt"_qs, kCreatedFile));
    for (const auto& e : seen.all()) EXPECT_FALSE(e.path.endsWith(u"gone.txt")) << e.path.toStdString();
}

TEST(FolderWatcher, TheWatchedFolderItselfChanging)
{
    QTemporaryDir dir;
    const QString root = dir.path() + u"/Watched"_qs;
    mkdir(root);
    Collector seen;
    auto watcher = FolderWatcher::make(root, seen.handler());
    ASSERT_TRUE(watcher);
    move(root, dir.path() + u"/Renamed"_qs);
    // The change is reported under the path the watch was started with, although nothing has that
    // name any more.
    EXPECT_TRUE(seen.waitFor(root, FileEvents::rootChanged));
}

TEST(FolderWatcher, AFullKernelQueueBecomesAMustRescanOfTheRoot)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    // Text that is no number gives 0, which the next line treats as a reason to skip.
    const int queueLimit = limitFile.readAll().trimmed().toInt();
    if (queueLimit <= 0 || queueLimit > 200000) GTEST_SKIP() << "the kernel's queue is too large to fill here";

    QTemporaryDir dir;
    const QString root = dir.path();
    write(root + u"/a"_qs);
    write(root + u"/b"_qs);
    Collector seen;
    auto watcher = FolderWatcher::make(root, seen.handler());
    ASSERT_TRUE(watcher);
    // While reading is held nothing empties the kernel's queue, so it can be made to overflow.
    watcher->stream().holdReading(true);
    // Alternating between two files keeps the kernel from folding the events.
    const QByteArray a = QFile::encodeName(root + u"/a"_qs), b = QFile::encodeName(root + u"/b"_qs);
    // Each change of times queues at least one event. With a limit of 16384 that makes 17384
    // changes, more than the queue can hold.
    for (int i = 0; i < queueLimit + 1000; ++i)
        ASSERT_EQ(::utimensat(AT_FDCWD, (i % 2 ? a : b).constData(), nullptr, 0), 0);
    mkdir(root + u"/MadeWhileLost"_qs); // its creation is lost with the rest
    watcher->stream().holdReading(false);
    // An overflow does not say which folders lost events, so the root has to stand for all of
    // them.
    EXPECT_TRUE(seen.waitFor(root, FileEvents::mustScanSubDirs | FileEvents::kernelDropped));
    // After the rescan of the tree the folder made meanwhile is watched.
    write(root + u"/MadeWhileLost/later.txt"_qs);
    EXPECT_TRUE(seen.waitFor(root + u"/MadeWhileLost/later.txt"_qs, kCreatedFile));
}

// A place for large trees: memory-backed where the system has one, since
// removing twenty thousand folders from some disks takes a minute.
// The inotify watches this process holds, as the kernel lists them.
int inotifyWatches()
{
    // Each watch is one line in the information on its descriptor. The count covers every inotify
    // descriptor of the process, so the tests compare two counts instead of using one alone.
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString& fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        // A descriptor can be closed between the listing and this read, such as the one used for
        // the listing itself.
        if (!info.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("inotify wd:")) ++count;
    }
    return count;
}

QString largeTreePlace()
{
    const QString shm = QStringLiteral("/dev/shm");
    // Without a writable shared memory folder the ordinary temporary folder has to do.
    return ::access(QFile::encodeName(shm).constData(), W_OK) == 0 ? shm : QDir::tempPath();
}

TEST(FolderWatcher, ATreeOfTwentyThousandFoldersIsWatchedOrFallsBack)
{
    QTemporaryDir dir(largeTreePlace() + u"/corbelia-watch-XXXXXX"_qs);
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    const QByteArray base = QFile::encodeName(root);
    for (int i = 0; i < 200; ++i) {
        const QByteArray outer = base + "/d" + QByteArray::number(i);
        ASSERT_EQ(::mkdir(outer.constData(), 0755), 0);
        for (int j = 0; j < 100; ++j)
            ASSERT_EQ(::mkdir((outer + "/e" + QByteArray::number(j)).constData(), 0755), 0);
    }
    Collector seen;
    const int before = inotifyWatches();
    auto watcher = FolderWatcher::make(root, seen.handler());
    ASSERT_TRUE(watcher);
    // The system's own limit on watches may be lower than the tree needs. Then it is enough that
    // fewer watches were taken than there are folders.
    if (watcher->limitWasReached()) {
        EXPECT_LT(inotifyWatches() - before, 20201);
        return; // what follows a reached limit is shown with a limit of our own below
    }
    // One watch for each folder: 200 outer ones, 200 times 100 inner ones and the root make 20201.
    EXPECT_EQ(inotifyWatches() - before, 20201);
    write(root + u"/d199/e99/deep.txt"_qs);
    EXPECT_TRUE(seen.waitFor(root + u"/d199/e99/deep.txt"_qs, kCreatedFile));
}

TEST(FolderWatcher, BeyondTheLimitOnWatchesFoldersAreRescanned)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    for (const char* folder : {"/A", "/A/B", "/A/B/C", "/D", "/D/E", "/D/F"})
        ASSERT_EQ(::mkdir((root + folder).constData(), 0755), 0);
    Collector seen;
    std::atomic<int> reports{0};
    InotifyWatch::Options options;
    options.latency = 0.1;
    options.fallbackInterval = 0.3;
    // The tree has seven folders with its root, so three get a watch and four are left to the
    // repeated rescans.
    options.watchLimit = 3;
    // Counts the calls: one is expected at the start, and still just one after the rescans have
    // repeated.
    options.limitReached = [&] { ++reports; };
    const int watchesBefore = inotifyWatches();
    auto watch = InotifyWatch::start(root, options, seen.deliver());
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->limitWasReached());
    EXPECT_EQ(inotifyWatches() - watchesBefore, 3);
    EXPECT_EQ(reports.load(), 1);

    // Folders without a watch are reported as must-rescan, over and over,
    // and a change below them is found that way.
    const QString top = QFile::decodeName(root);
    QStringList all;
    for (const char* folder : {"/A", "/A/B", "/A/B/C", "/D", "/D/E", "/D/F"}) all.append(top + QString::fromLatin1(folder));
    // Repeats are kept on purpose, since a growing list is what shows that the rescans go on.
    const auto rescanned = [&] {
        QStringList paths;
        for (const auto& e : seen.all())
            if (e.flags & FileEvents::mustScanSubDirs) paths.append(e.path);
        return paths;
    };
    ASSERT_TRUE(test::waitUntil([&] { return !rescanned().isEmpty(); }, 3s));
    // The root is not in the list, so a rescan reported for it would fail here; it must hold one
    // of the three watches.
    for (const QString& path : rescanned()) EXPECT_TRUE(all.contains(path)) << path.toStdString();
    const qsizetype before = rescanned().size();
    EXPECT_TRUE(test::waitUntil([&] { return rescanned().size() > before; }, 3s));
    EXPECT_EQ(reports.load(), 1);
}

TEST(FolderWatcher, ReleasingStopsDeliveriesAtOnce)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    std::atomic<bool> released{false};
    // late counts handler calls that begin after the release has returned; batches only shows that
    // deliveries were under way before it.
    std::atomic<int> late{0}, batches{0};
    auto watcher = FolderWatcher::make(root, [&](const QList<FolderWatcher::Event>&) {
        ++batches;
        if (released) ++late;
        std::this_thread::sleep_for(20ms); // a slow handler leaves deliveries queued
    });
    ASSERT_TRUE(watcher);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing; ++i) {
            test::writeFile(root + u"/f"_qs + QString::number(i % 50), "x");
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_TRUE(test::waitUntil([&] { return batches.load() >= 2; }, 10s));
    watcher.reset();
    // Set only after reset() has returned, so a handler call that was already running during the
    // release is not counted as late.
    released = true;
    // Files keep changing for two latencies after the release; nothing more may arrive.
    EXPECT_FALSE(test::waitUntil([&] { return late.load() > 0; }, 1s));
    writing = false;
    // The writer uses variables of this test, so it has to end before they go out of scope.
    writer.join();
    EXPECT_EQ(late.load(), 0);
}

TEST(FolderWatcher, AHandlerMayReleaseItsOwnWatcher)
{
    QTemporaryDir dir;
    std::unique_ptr<FolderWatcher> watcher;
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    // What orders the handler's release after the test set what it releases:
    // the file written below reaches the watcher through the kernel, which
    // the sanitizer cannot see order anything.
    std::mutex holding;
    {
        const std::lock_guard hold(holding);
        watcher = FolderWatcher::make(dir.path(), [&](const QList<FolderWatcher::Event>&) {
            // Only the first batch releases the watcher; a further call returns before it touches
            // the lock or the pointer.
            if (started.exchange(true)) return;
            const std::lock_guard hold(holding);
            // Runs inside the watcher's own callback, so the release must not wait for that
            // callback to end. What the callback captured must also survive it, as the next line
            // still uses it.
            watcher.reset();
            released = true;
        });
        ASSERT_TRUE(watcher);
    }
    write(dir.path() + u"/x"_qs);
    // Until the release has returned, the handler still uses what the test
    // holds.
    EXPECT_TRUE(test::waitUntil([&] { return released.load(); }, 10s));
}

TEST(FolderWatcher, StartingOffTheMainThread)
{
    QTemporaryDir dir;
    write(dir.path() + u"/file.txt"_qs);
    // Neither a missing folder nor a plain file can be watched; both give a null watcher.
    EXPECT_FALSE(FolderWatcher::make(dir.path() + u"/missing"_qs, [](const QList<FolderWatcher::Event>&) {}));
    EXPECT_FALSE(FolderWatcher::make(dir.path() + u"/file.txt"_qs, [](const QList<FolderWatcher::Event>&) {}));

    int calls = 0;
    bool onMain = false;
    std::unique_ptr<FolderWatcher> made;
    bool gotNothing = false;
    QThreadPool pool;
    // A failed start must still call back, with a null watcher, so that its caller is not left
    // waiting.
    FolderWatcher::start(pool, dir.path() + u"/missing"_qs, [](const QList<FolderWatcher::Event>&) {},
                         [&](std::unique_ptr<FolderWatcher> watcher) {
                             ++calls;
                             gotNothing = !watcher;
                         });
    Collector seen;
    FolderWatcher::start(pool, dir.path(), seen.handler(), [&](std::unique_ptr<FolderWatcher> watcher) {
        ++calls;
        onMain = isMainThread();
        // The test takes over the watcher here; if it were dropped, watching would end before
        // new.txt is written.
        made = std::move(watcher);
    });
    // The two starts may finish in either order, so the wait is for the count and not for a
    // particular one.
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }, 10s));
    EXPECT_TRUE(gotNothing);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(made);
    write(dir.path() + u"/new.txt"_qs);
    EXPECT_TRUE(seen.waitFor(dir.path() + u"/new.txt"_qs, kCreatedFile));
}

} // namespace
} // namespace corbelia
