// The disk sync's steps one at a time: titles and places, the event filter,
// the pass requests, the fact writers, following and the redraw throttle.

#include "EditsFixture.h"
#include "LibraryProbe.h"

#include "library/CardGeometry.h"
#include "library/LinkSync.h"
#include "library/DiskSync.h"
#include "library/FileArrivals.h"
#include "library/RedrawCount.h"
#include "platform/FileEvents.h"
#include "platform/FileIdentity.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QThreadPool>
#include <future>

namespace corbelia::test {
namespace {

using namespace std::chrono_literals;

// The cases show three outcomes: a title equal to the whole file name takes the whole new name,
// one equal to the name without its extension takes the new name without its extension, and a
// title that matches neither is replaced by the whole new name.
TEST(DiskSyncRules, TitlesFollowTheNewNameAsTheOldTitleDid)
{
    // The old title, the two library paths of the rename and the title wanted afterwards. The
    // title is compared with the last part of the path, so the folders in front matter just for
    // telling a move from a rename.
    struct Case {
        const char* title;
        const char* from;
        const char* to;
        const char* expected;
    };
    // Traced: "Report" is "Report.pdf" without its extension, so "Final.pdf" gives "Final". "My
    // report" is neither form, so it becomes "Final.pdf". With the same file name on both sides
    // the title stays, even one that has nothing to do with the name.
    const Case cases[] = {
        {"Report.pdf", "S/Report.pdf", "S/Final.pdf", "Final.pdf"},
        {"Report", "S/Report.pdf", "S/Final.pdf", "Final"},
        {"My report", "S/Report.pdf", "S/Final.pdf", "Final.pdf"},
        {"Anything", "S/Drafts", "S/Old drafts", "Old drafts"},
        {"Kept title", "S/a/Report.pdf", "S/b/Report.pdf", "Kept title"}, // only the folder changed
        {"Report", "S/Report.pdf", "S/Final", "Final"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleAfterRename(QString::fromUtf8(c.title), QString::fromUtf8(c.from), QString::fromUtf8(c.to)),
                  QString::fromUtf8(c.expected))
            << c.title << " " << c.to;
}

// Inside means equal to a folder's path or continuing it after a slash. A bare prefix comparison
// would take "My Spaces/a.txt" for a path in "My Space".
TEST(DiskSyncRules, PathsAreInsideTheirFoldersOnly)
{
    const QSet<QString> folders{QStringLiteral("My Space"), QStringLiteral("Work")};
    EXPECT_TRUE(isInside(QStringLiteral("My Space"), folders));
    EXPECT_TRUE(isInside(QStringLiteral("My Space/a/b.txt"), folders));
    EXPECT_FALSE(isInside(QStringLiteral("My Spaces/a.txt"), folders));
    // A null path, like a name at the top level of the library, belongs to no space folder.
    EXPECT_FALSE(isInside(QString(), folders));
    EXPECT_FALSE(isInside(QStringLiteral("top.txt"), folders));
    // The same question can be asked with a list of folders instead of a set.
    EXPECT_TRUE(isInside(QStringLiteral("Work/x"), QStringList{QStringLiteral("Work")}));
}

// The stored time is compared with a tolerance: 100.0 against 100.5 is half a second apart and
// counts as the same, 99.0 against 100.5 is a second and a half and counts as a change.
TEST(DiskSyncRules, ContentChangesBySizeOrByMoreThanASecond)
{
    Node file;
    file.kind = NodeKind::file;
    file.byteSize = 10;
    DiskPlan::Entry entry;
    entry.size = 10;
    entry.modified = Date{100.5};
    EXPECT_FALSE(fileContentChanged(file, 100.0, entry));
    EXPECT_FALSE(fileContentChanged(file, std::nullopt, entry)); // no known time: unchanged
    EXPECT_TRUE(fileContentChanged(file, 99.0, entry));
    // A different size is enough by itself: 11 against the stored 10, with the times still just
    // half a second apart.
    entry.size = 11;
    EXPECT_TRUE(fileContentChanged(file, 100.0, entry));
    // Without a stored size there is nothing for the 11 bytes to differ from, so the half second
    // decides and the file is unchanged.
    file.byteSize.reset();
    EXPECT_FALSE(fileContentChanged(file, 100.0, entry));
    // A folder has no content of its own here: a time 100.5 seconds off does not count for it, nor
    // for an item that does not exist.
    file.kind = NodeKind::folder;
    EXPECT_FALSE(fileContentChanged(file, 0.0, entry));
    EXPECT_FALSE(fileContentChanged(std::nullopt, 0.0, entry));
}

// The filter turns absolute event paths into library paths and drops what the library does not
// follow. A flag saying that events were lost replaces the single paths by a request to look at
// everything.
TEST(DiskSyncRules, TheEventFilterKeepsPathsBelowTheRootAndNoticesRescans)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The environment folder exists on disk with its pyvenv.cfg, the file that marks a Python
    // virtual environment, so the filter can recognise it by looking below the root it is given.
    QDir().mkpath(root + QStringLiteral("/S/venv"));
    writeFile(root + QStringLiteral("/S/venv/pyvenv.cfg"), "x");
    const QString prefix = root + u'/';
    const auto filter = [&](const QList<FolderWatcher::Event>& events) {
        return DiskSync::filterFolderEvents(events, 0x27, prefix, root);
    };
    // Two of these eight get through. Names beginning with ".corbelia" are dropped at the top
    // level, as are the contents of node_modules and of the virtual environment, the root itself,
    // and a path that does not begin with the root and a slash.
    const QList<FolderWatcher::Event> ordinary{
        {prefix + QStringLiteral("S/a.txt"), FileEvents::itemModified},
        {prefix + QStringLiteral(".corbelia/library.sqlite"), FileEvents::itemModified},
        {prefix + QStringLiteral(".corbelia-other"), FileEvents::itemCreated},
        {prefix + QStringLiteral("S/node_modules/x/i.js"), FileEvents::itemCreated},
        {prefix + QStringLiteral("S/venv/lib/site.py"), FileEvents::itemCreated},
        {root, FileEvents::itemModified},
        {QStringLiteral("/elsewhere/b.txt"), FileEvents::itemModified},
        {prefix + QStringLiteral("S/b c/Ä.txt"), FileEvents::itemRenamed},
    };
    // The root is cut off the front, while spaces and letters outside ASCII come through
    // unchanged.
    const DiskSync::FolderChanges changes = filter(ordinary);
    EXPECT_FALSE(changes.everything);
    EXPECT_EQ(changes.paths, (QSet<QString>{QStringLiteral("S/a.txt"), QStringLiteral("S/b c/Ä.txt")}));

    // Each flag must be enough by itself, and its path is of no account: "/elsewhere" would be
    // dropped as an ordinary event, yet here it sets the request for everything and adds no path.
    for (quint32 flag :
         {FileEvents::mustScanSubDirs, FileEvents::userDropped, FileEvents::kernelDropped, FileEvents::rootChanged}) {
        const DiskSync::FolderChanges rescan = filter({{QStringLiteral("/elsewhere"), flag}});
        EXPECT_TRUE(rescan.everything) << flag;
        EXPECT_TRUE(rescan.paths.isEmpty());
    }
}

class DiskSyncSteps : public EditsFixture {
protected:
    // Stores an item without a path at a given spot, so card geometry can be tested with no file
    // on disk. With a pixel size the item becomes a PNG picture; those fields are set after the
    // item was added, which is why it is stored a second time.
    Node placed(NodeKind kind, const std::optional<QString>& parent, double x, double y,
                std::optional<QSize> pixels = std::nullopt)
    {
        Node n = add(kind, QStringLiteral("n"), parent, std::nullopt, x, y);
        if (pixels) {
            n.mime = QStringLiteral("image/png");
            n.width = pixels->width();
            n.height = pixels->height();
            n = store(n);
        }
        return n;
    }
};

// Positions are card centres. The first free spot takes its x from the leftmost card and its y
// from the lowest one: centre, plus half that card's height, plus 160. Further cards fill rows of
// four, 256 apart across and 264 apart down.
TEST_F(DiskSyncSteps, ArrivingCardsTakeGridPlacesBelowTheLowestCard)
{
    // Both maps are handed to every call of one batch: they carry how many spots a parent has
    // given out and where its grid began, so cards not yet stored do not land on each other.
    SpotCounts counts;
    SpotOrigins origins;
    const Node folder = add(NodeKind::folder, QStringLiteral("Empty"), std::nullopt);
    QList<QPointF> spots;
    // With an empty folder the grid begins at 0, 0. Index 3 is the last column, 3 × 256 = 768;
    // index 4 wraps to the second row at 264, and index 5 is one column further.
    for (int i = 0; i < 6; ++i) spots.push_back(lib->diskSync().nextSpot(folder.id, counts, origins));
    EXPECT_EQ(spots[0], QPointF(0, 0));
    EXPECT_EQ(spots[3], QPointF(768, 0));
    EXPECT_EQ(spots[4], QPointF(0, 264));
    EXPECT_EQ(spots[5], QPointF(256, 264));

    const Node links = add(NodeKind::folder, QStringLiteral("Links"), std::nullopt);
    // The link is the lowest card and sets the row; the page lies further left and sets the column
    // at -20. Neither card alone gives the expected spot.
    placed(NodeKind::link, links.id, 50, 100);
    placed(NodeKind::page, links.id, -20, -300);
    EXPECT_EQ(lib->freeSpot(links.id), QPointF(-20, 335)); // 100 + 75 + 28 + 132

    // A 4000 × 1000 picture counts as 96 points high.
    const Node pictures = add(NodeKind::folder, QStringLiteral("Pictures"), std::nullopt);
    placed(NodeKind::file, pictures.id, 10, 0, QSize(4000, 1000));
    // Half of the 96 points is 48, and the picture's centre is at 0, so the spot is at 208.
    EXPECT_EQ(lib->freeSpot(pictures.id), QPointF(10, 48 + 160));

    // A picture without a known size is measured later; meanwhile it counts as 224.
    const Node unmeasured = add(NodeKind::folder, QStringLiteral("Unmeasured"), std::nullopt);
    // The type is set without width and height, which leaves the picture's height to be measured.
    Node picture = placed(NodeKind::file, unmeasured.id, 0, 0);
    picture.mime = QStringLiteral("image/png");
    picture = store(picture);
    // Asking for the spot has a side effect: the unmeasured picture is queued. Until its size is
    // known, half of 224 gives 112.
    EXPECT_EQ(lib->freeSpot(unmeasured.id), QPointF(0, 112 + 160));
    EXPECT_TRUE(CardGeometry::inFlight().contains(picture.id)); // queued for measuring
    // Puts in the size that measuring would give. Its height of 100 replaces the assumed 224, so
    // the same question now gets 50 + 160.
    CardGeometry::measuredSizes().insert(picture.id, QSizeF(200, 100));
    EXPECT_EQ(lib->freeSpot(unmeasured.id), QPointF(0, 50 + 160));
    // The measured sizes are not reached through the library object, so the entry is taken out
    // again by hand.
    CardGeometry::measuredSizes().remove(picture.id);

    // The per-call counters continue for a parent; a new call starts afresh.
    SpotCounts again;
    SpotOrigins againOrigins;
    // New maps begin at the folder's free spot, since none of the spots given out earlier was
    // stored as a card. The second call moves one column on: -20 + 256 = 236.
    EXPECT_EQ(lib->diskSync().nextSpot(links.id, again, againOrigins), QPointF(-20, 335));
    EXPECT_EQ(lib->diskSync().nextSpot(links.id, again, againOrigins), QPointF(236, 335));
    // Counters are kept per parent, so the two spots given out in the other folder do not shift
    // the top level's first one.
    EXPECT_EQ(lib->diskSync().nextSpot(std::nullopt, again, againOrigins), lib->freeSpot(std::nullopt));
}

// While a pass runs, a request is recorded in next() instead of being started. Merging joins the
// folders of both requests, lets "all folders" absorb any set, and keeps the structural mark once
// one request had it.
TEST_F(DiskSyncSteps, PassRequestsWhileOneRunsMergeIntoOne)
{
    DiskSync& sync = lib->diskSync();
    DiskSyncProbe probe(sync);
    // The library's own pass after opening has to be over first; its end would otherwise interfere
    // with the running flag set by hand below.
    ASSERT_TRUE(waitUntil([&] { return !sync.running(); }, 10s));
    probe.setRunning(true);
    lib->diskSync().syncDisk(QSet<QString>{QStringLiteral("My Space/a")}, false);
    lib->diskSync().syncDisk(QSet<QString>{QStringLiteral("My Space/b")}, false);
    ASSERT_TRUE(sync.next());
    EXPECT_EQ(sync.next()->dirs, (QSet<QString>{QStringLiteral("My Space/a"), QStringLiteral("My Space/b")}));
    EXPECT_FALSE(sync.next()->structural);
    // No set at all means all folders, which is different from an empty set. The request for "My
    // Space/c" that follows must not narrow it again.
    lib->diskSync().syncDisk(std::nullopt, false);
    lib->diskSync().syncDisk(QSet<QString>{QStringLiteral("My Space/c")}, true);
    EXPECT_FALSE(sync.next()->dirs); // all folders win the merge
    EXPECT_TRUE(sync.next()->structural);
    // The recorded request is dropped before the flag is released, so nothing from this part can
    // start a pass in the next.
    probe.next().reset();
    probe.setRunning(false);

    // Folders outside every space folder ask for no pass.
    lib->diskSync().syncDisk(QSet<QString>{QString(), QStringLiteral("top.txt"), QStringLiteral("Other/x")}, false);
    EXPECT_FALSE(sync.running());
    // With the flag released, a request for a space folder starts a pass within the call itself,
    // without waiting in next().
    lib->diskSync().syncDisk(QSet<QString>{QStringLiteral("My Space")}, false);
    EXPECT_TRUE(sync.running());
    ASSERT_TRUE(waitUntil([&] { return !sync.running(); }, 10s));
}

// The first change starts the timer and later ones join its batch without restarting it. Under a
// steady stream of changes a restarting timer would put the pass off without end.
TEST_F(DiskSyncSteps, BatchesFlushOnceTwoTenthsAfterTheirFirstChange)
{
    DiskSync& sync = lib->diskSync();
    DiskSyncProbe probe(sync);
    ASSERT_TRUE(waitUntil([&] { return !sync.running(); }, 10s));
    lib->diskSync().queueDiskChanges({QStringLiteral("My Space/a.txt")}, false);
    EXPECT_TRUE(sync.soon().isActive());
    // Kept for the comparison further down; the range leaves up to 50 milliseconds for the time
    // between starting the timer and reading it.
    const int first = sync.soon().remainingTime();
    EXPECT_GT(first, 150);
    EXPECT_LE(first, 200);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return clock.elapsed() >= 100; }));
    lib->diskSync().queueDiskChanges({QStringLiteral("My Space/b/c.txt")}, false);
    // Worked example: with 195 left at first, about 95 remain after 100 milliseconds, well below
    // 145. A restarted timer would show close to 200 and fail.
    EXPECT_LT(sync.soon().remainingTime(), first - 50); // not extended
    EXPECT_EQ(sync.paths().size(), 2);
    probe.setRunning(true); // hold the pass to see what it asks for
    ASSERT_TRUE(waitUntil([&] { return !sync.soon().isActive(); }, 2s));
    EXPECT_TRUE(sync.paths().isEmpty());
    ASSERT_TRUE(sync.next());
    // Each changed path asks for itself and for the folder it is in: the path itself may be a
    // folder, and its parent's listing tells whether it came or went.
    EXPECT_EQ(sync.next()->dirs, (QSet<QString>{QStringLiteral("My Space"), QStringLiteral("My Space/a.txt"),
                                                QStringLiteral("My Space/b"), QStringLiteral("My Space/b/c.txt")}));
    EXPECT_FALSE(sync.next()->structural);

    probe.next().reset();
    // The second argument says that single paths are not enough. The flush then asks for all
    // folders with a structural pass, and "My Space/d.txt" no longer appears in the request.
    lib->diskSync().queueDiskChanges({QStringLiteral("My Space/d.txt")}, true);
    ASSERT_TRUE(waitUntil([&] { return !sync.soon().isActive(); }, 2s));
    ASSERT_TRUE(sync.next());
    EXPECT_FALSE(sync.next()->dirs);
    EXPECT_TRUE(sync.next()->structural);
    // The flag belongs to one batch. Left set, it would turn each later small batch into a full
    // pass.
    EXPECT_FALSE(sync.everything());
    probe.next().reset();
    probe.setRunning(false);
}

// A settle wait starts again with each request, so that a busy folder is left alone, but just for
// three seconds counted from the first request. After that the timer runs out whatever else
// arrives.
TEST_F(DiskSyncSteps, ASettleWaitIsPostponedOnlyWithinItsFirstThreeSeconds)
{
    DiskSync& sync = lib->diskSync();
    DiskSyncProbe probe(sync);
    ASSERT_TRUE(waitUntil([&] { return !sync.running(); }, 10s));
    lib->diskSync().settleLater({QStringLiteral("My Space/a")});
    EXPECT_TRUE(probe.settleWork().isActive());
    ASSERT_TRUE(probe.settleSince());
    EXPECT_GT(probe.settleWork().remainingTime(), 1100);

    // Three seconds into the wait, a request only adds its folder.
    probe.settleSince() = Date{Date::now().seconds - 3.1};
    probe.settleWork().start(500);
    lib->diskSync().settleLater({QStringLiteral("My Space/b")});
    EXPECT_LE(probe.settleWork().remainingTime(), 500);
    EXPECT_EQ(sync.settle(), (QSet<QString>{QStringLiteral("My Space/a"), QStringLiteral("My Space/b")}));

    // Holds the coming pass back, so its request stays in next() to be read.
    probe.setRunning(true);
    ASSERT_TRUE(waitUntil([&] { return !probe.settleWork().isActive(); }, 2s));
    // Folders and start time are cleared together when the timer fires. A start time left behind
    // would make the next wait look more than three seconds old from its beginning.
    EXPECT_TRUE(sync.settle().isEmpty());
    EXPECT_FALSE(probe.settleSince());
    ASSERT_TRUE(sync.next());
    EXPECT_EQ(sync.next()->dirs, (QSet<QString>{QStringLiteral("My Space/a"), QStringLiteral("My Space/b")}));
    // The pass after a settle wait is structural, unlike the one an ordinary batch asks for.
    EXPECT_TRUE(sync.next()->structural);
    probe.next().reset();
    probe.setRunning(false);
}

// Stopping is final. The watcher is made on the pool and handed over on the main thread, so a stop
// has to hold both for a watcher already in place and for one still on its way.
TEST_F(DiskSyncSteps, AStoppedWatchLetsItsWatcherGoAndTakesNoOther)
{
    // Stopped once its watcher runs.
    DiskSync& sync = lib->diskSync();
    ASSERT_TRUE(waitUntil([&] { return sync.watcher() != nullptr; }, 10s));
    sync.stop();
    EXPECT_EQ(sync.watcher(), nullptr);
    sync.start();
    // A watcher made in spite of the stop would come in two steps, the pool's work and then a main
    // thread event. Both are run to their end before the check.
    lib->work().pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.watcher(), nullptr);

    // Stopped while the watcher is still being made: it is let go on arrival.
    QTemporaryDir other;
    Library second(other.path());
    second.open();
    ASSERT_NE(second.db(), nullptr);
    // The watch counts as on before its watcher has arrived. No events are processed between
    // opening and stopping, so the handover can happen no earlier than the processEvents call
    // below.
    ASSERT_TRUE(second.diskSync().watching());
    second.diskSync().stop();
    second.work().pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(second.diskSync().watcher(), nullptr);
}

// Seeding fills gaps from the database read at start-up, while changes seen since then are newer
// and win. Whether an identity is known decides for the file's time as well.
TEST_F(DiskSyncSteps, StoredIdentitiesSeedOnlyWhatIsNotKnownYet)
{
    ASSERT_TRUE(waitUntil([&] { return lib->watcher() && !lib->diskSync().running(); }, 10s));
    LibraryProbe::fileIDs(*lib).insert(QStringLiteral("a"), 7);
    lib->linkSync().wentAway().insert(QStringLiteral("w1"), Date{5});
    // The test does not clear this flag itself. The pass that seeding starts clears it at its end,
    // which is what the wait after the seeding relies on.
    DiskSyncProbe(lib->diskSync()).setRunning(true);
    // Times recorded since start for files whose identity was not: one
    // whose stored row has no time keeps it, one whose row has a time takes
    // the row's, as the first pass does.
    LibraryProbe::fileTimes(*lib).insert(QStringLiteral("b"), 20);
    LibraryProbe::fileTimes(*lib).insert(QStringLiteral("d"), 40);
    DiskSync::StoredFileFacts facts;
    facts.fileIDs = {
        {QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}, {QStringLiteral("d"), 4}};
    facts.fileTimes = {{QStringLiteral("a"), 10}, {QStringLiteral("c"), 30}, {QStringLiteral("d"), 45}};
    // One date already known in memory, one new, and one entry without a date, which must not be
    // taken over.
    facts.wentAway = {{QStringLiteral("w1"), Date{9}}, {QStringLiteral("w2"), Date{8}}, {QStringLiteral("w3"), {}}};
    lib->diskSync().seedFileFacts(std::move(facts));
    EXPECT_EQ(lib->fileIDs().value(QStringLiteral("a")), 7u);
    // The identity 7 was known, so the stored time 10 is left out together with the stored
    // identity 1; the two describe one state of the file and are not mixed.
    EXPECT_FALSE(lib->fileTimes().contains(QStringLiteral("a")));
    EXPECT_EQ(lib->fileIDs().value(QStringLiteral("b")), 2u);
    EXPECT_EQ(lib->fileTimes().value(QStringLiteral("b")), 20);
    EXPECT_EQ(lib->fileTimes().value(QStringLiteral("c")), 30);
    EXPECT_EQ(lib->fileIDs().value(QStringLiteral("d")), 4u);
    EXPECT_EQ(lib->fileTimes().value(QStringLiteral("d")), 45);
    EXPECT_EQ(lib->fileIDs().size(), 4);
    EXPECT_EQ(lib->linkSync().wentAway().value(QStringLiteral("w1")), Date{5});
    EXPECT_EQ(lib->linkSync().wentAway().value(QStringLiteral("w2")), Date{8});
    EXPECT_FALSE(lib->linkSync().wentAway().contains(QStringLiteral("w3")));
    EXPECT_TRUE(lib->diskSync().running()); // the first full pass started
    ASSERT_TRUE(waitUntil([&] { return !lib->diskSync().running(); }, 10s));

    // The stored rows the start-up read gives.
    const Node n = add(NodeKind::file, QStringLiteral("f"), std::nullopt);
    // SQLite integers are signed while identities are unsigned 64-bit numbers. Stored as -2, the
    // value comes back as 2^64 - 2, the largest one minus 1.
    db().run(QStringLiteral("UPDATE nodes SET file_id = -2, file_modified = 4.5 WHERE id = ?"), {n.id});
    db().run(QStringLiteral("INSERT INTO went_away (node_id, at) VALUES ('gone', 3)"));
    const DiskSync::StoredFileFacts stored =
        DiskSync::loadFileFacts(lib->dataDir() + QStringLiteral("/library.sqlite"));
    ASSERT_EQ(stored.fileIDs.size(), 1);
    EXPECT_EQ(stored.fileIDs.value(n.id), std::numeric_limits<quint64>::max() - 1);
    ASSERT_EQ(stored.fileTimes.size(), 1);
    EXPECT_EQ(stored.fileTimes.value(n.id), 4.5);
    ASSERT_EQ(stored.wentAway.size(), 1);
    EXPECT_EQ(stored.wentAway.front().at, Date{3});
    // A database that cannot be found gives empty facts instead of an error, so start-up can go on
    // without them.
    EXPECT_TRUE(DiskSync::loadFileFacts(dir.path() + QStringLiteral("/none/library.sqlite")).fileIDs.isEmpty());
}

// The writer runs inside the caller's transaction. It stores the file's identity and time as read,
// but fits the item's own fields: a future date becomes now, a size is written where there was
// one, and pixel sizes lose their fractions.
TEST_F(DiskSyncSteps, ChangedFactsAreWrittenAsTheFileGivesThem)
{
    const Node sized = add(NodeKind::file, QStringLiteral("a.png"), std::nullopt);
    const Node unsized = add(NodeKind::file, QStringLiteral("b.txt"), std::nullopt);
    Node withSize = sized;
    withSize.byteSize = 5;
    withSize.width = 10;
    withSize.height = 20;
    withSize = store(withSize);
    // Text taken from the file's old content, which must be gone once the file has changed.
    db().run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'file', 'old')"), {sized.id});
    const Date now = Date::now();
    DiskPlan::Entry future;
    future.size = 9;
    // Larger than the signed 64-bit maximum, so it is negative in the column and has to be cast
    // back for the comparison.
    future.inode = 0xFFFF'FFFF'FFFF'FFF0ull;
    future.modified = Date{now.seconds + 3600};
    DiskPlan::Entry past = future;
    past.modified = Date{1000};
    db().transaction([&] {
        DiskSync::writeChangedFacts(
            db(), {{sized.id, future, withSize, {}, QSizeF(30.9, 40.2)}, {unsized.id, past, unsized, {}, std::nullopt}},
            now);
    });
    // Reads the stored row and not the library's copy in memory. Size, width and height are
    // optional, so that a null can be told from 0.
    const auto row = [&](const QString& id) {
        return db()
            .query<std::tuple<std::optional<qint64>, double, qint64, double, std::optional<qint64>,
                              std::optional<qint64>>>(
                QStringLiteral("SELECT byte_size, updated_at, file_id, file_modified, width, height FROM nodes "
                               "WHERE id = ?"),
                {id},
                [](SQLite::Statement& s) {
                    return std::tuple(s.int64(0), s.double_(1), s.int_(2), s.double_(3), s.int64(4), s.int64(5));
                })
            .front();
    };
    const auto [size, updated, fileID, modified, width, height] = row(sized.id);
    EXPECT_EQ(size, 9);
    EXPECT_DOUBLE_EQ(updated, now.seconds); // dated in the future: now
    EXPECT_EQ(static_cast<quint64>(fileID), future.inode);
    EXPECT_DOUBLE_EQ(modified, future.modified.seconds); // stored as read
    // 30.9 and 40.2 become 30 and 40: the fraction is cut off, since rounding would have given 31.
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 40);
    const auto [size2, updated2, fileID2, modified2, width2, height2] = row(unsized.id);
    EXPECT_FALSE(size2); // never had a size
    EXPECT_DOUBLE_EQ(updated2, 1000);
    // No pixel size was handed over for this file, so its width stays null.
    EXPECT_FALSE(width2);
    DiskPlan::Entry undated;
    undated.modified = Date::distantPast();
    EXPECT_EQ(DiskSync::factsDate(undated, now), now); // the distant past is no date
    EXPECT_TRUE(
        db().query<int>(QStringLiteral("SELECT 1 FROM node_text"), {}, [](SQLite::Statement&) { return 1; }).empty());
}

// The database is written before memory is touched. If the write fails, identity, time and size
// keep their old values and no item is reported as changed, so memory cannot run ahead of the
// stored rows.
TEST_F(DiskSyncSteps, ARecordedChangeFailingToWriteChangesNothing)
{
    makeFile(QStringLiteral("My Space/a.txt"), "abc");
    Node a = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt);
    a.path = QStringLiteral("My Space/a.txt");
    a.byteSize = 3;
    a = store(a);
    LibraryProbe::fileIDs(*lib).insert(a.id, 5);
    LibraryProbe::fileTimes(*lib).insert(a.id, 50);
    // Makes each update of byte_size fail from here on, which the refresh needs to record 4 bytes
    // in place of 3.
    failWhen(QStringLiteral("UPDATE OF byte_size"), QStringLiteral("1"));
    DiskPlan::Entry entry;
    entry.path = *a.path;
    entry.size = 4;
    entry.inode = 6;
    entry.modified = Date{60};
    // The second change names an item that does not exist; it must be passed over without
    // disturbing the rest.
    EXPECT_TRUE(lib->refreshChangedFiles({{a.id, entry}, {QStringLiteral("gone"), entry}}, std::nullopt).isEmpty());
    EXPECT_EQ(lib->fileIDs().value(a.id), 5u);
    EXPECT_EQ(lib->fileTimes().value(a.id), 50);
    EXPECT_EQ(lib->node(a.id)->byteSize, 3);
    EXPECT_TRUE(lib->refreshChangedFiles({}, std::nullopt).isEmpty());
}

// A pass reads its facts on a worker: a file written again before the plan
// is applied (a save of the library's own, which records what it left) keeps
// the later facts, while facts that still describe the file are taken.
TEST_F(DiskSyncSteps, APlannedChangeTheFileNoLongerHasIsLeftOut)
{
    const QString path = QStringLiteral("My Space/a.txt");
    Node a = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, path);
    a.byteSize = 1;
    a = store(a);
    makeFile(path, "abc");
    const std::optional<DiskPlan::Entry> seen = DiskPlan::facts(abs(path), path);
    ASSERT_TRUE(seen);
    // The file still is as it was read, so the plan's facts are taken and the size goes from 1 to
    // 3.
    lib->diskSync().applyDiskPlan({DiskPlan::Action::changed(a.id, *seen)}, {});
    EXPECT_EQ(lib->node(a.id)->byteSize, 3);
    EXPECT_DOUBLE_EQ(lib->fileTimes().value(a.id), seen->modified.seconds);

    makeFile(path, "abcde");
    // Ten seconds is far beyond the one-second tolerance for times, so the file plainly differs
    // from what the plan holds.
    ASSERT_TRUE(setModified(abs(path), seen->modified.seconds + 10));
    lib->fileEdits().refreshFileFacts(a.id, 5);
    // The same plan again, now out of date: taking it would put the size back to 3 and the time
    // back by ten seconds.
    lib->diskSync().applyDiskPlan({DiskPlan::Action::changed(a.id, *seen)}, {});
    EXPECT_EQ(lib->node(a.id)->byteSize, 5);
    EXPECT_DOUBLE_EQ(lib->fileTimes().value(a.id), seen->modified.seconds + 10);
    EXPECT_EQ(db().query<qint64>(QStringLiteral("SELECT byte_size FROM nodes WHERE id = ?"), {a.id},
                                 [](SQLite::Statement& s) { return s.int_(0); }),
              std::vector<qint64>{5});
}

// Holds the library's pool on its one thread until opened (or gone), so
// that what the pool runs next waits at a known point.
class PoolHold {
public:
    explicit PoolHold(QThreadPool& pool)
        : m_opened(m_open.get_future().share())
    {
        // The task holds its own copy of the shared future, so it does not depend on this object's
        // members while it waits.
        pool.start([opened = m_opened] { opened.wait(); });
    }
    // A failed ASSERT leaves the test early; the destructor still lets the worker go on.
    ~PoolHold() { open(); }
    void open()
    {
        // Setting a promise twice throws. The destructor calls this again after an explicit open,
        // so the second call has to do nothing.
        if (!m_done) m_open.set_value();
        m_done = true;
    }

private:
    // Declared before the future, because members are initialised in this order and the future is
    // taken from the promise.
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    bool m_done = false;
};

// A pass reads the library's items on the main thread, then lists the disk
// on the pool. What the application itself makes, makes and deletes, or
// copies in and takes back, between the two is on the disk but not among the
// items read: it is no find, neither to claim and walk nor to reload the
// library for. What another program wrote meanwhile still is one, though the
// library changed too.
TEST_F(DiskSyncSteps, WhatTheApplicationMadeWhileAPassRanIsNoFind)
{
    enum class Made { folder, folderDeleted, copyTakenBack };
    struct Case {
        const char* name;
        Made made;
        const char* written; // a file another program writes in the meantime
    };
    const Case cases[] = {
        {"Kept", Made::folder, nullptr},
        {"Deleted", Made::folderDeleted, nullptr},
        {"Beside", Made::folder, "written.txt"},
        // Marked as arriving when listed, taken back before the plan is
        // applied, as a batch that fails to be written is: no item changed.
        {"Taken back.txt", Made::copyTakenBack, nullptr},
    };
    DiskSync& sync = lib->diskSync();
    QThreadPool& pool = lib->work().pool();
    const int threads = pool.maxThreadCount();
    // With one thread, a held task blocks everything queued after it; with two, the listing would
    // simply run beside the hold.
    pool.setMaxThreadCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil([&] { return lib->watcher() && sync.quiet(); }, 30s));
        const QString title = QString::fromUtf8(c.name);
        // Compared after the pass: the count must not have moved.
        const quint64 reloads = LibraryProbe::reloadsAsked(*lib);

        // The hold has to enter the pool before the pass is asked for. The pass then has its items
        // read but its listing still waiting, which is the gap this test works in.
        PoolHold listing(pool);
        sync.syncDisk(QSet<QString>{QStringLiteral("My Space")}, true); // final: it adds what it finds
        ASSERT_TRUE(sync.running());
        std::optional<Node> made;
        const QString copy = QStringLiteral("My Space/") + title;
        if (c.made == Made::copyTakenBack) {
            // Marked before the file is made, so the listing cannot meet it unmarked.
            FileArrivals::noteArriving(copy);
            makeFile(copy);
        } else {
            made = lib->newNode(NodeKind::folder, title, std::nullopt, {0, 0}, std::nullopt, false);
            ASSERT_TRUE(made && QFileInfo(abs(*made->path)).isDir());
        }
        const QString written = c.written ? QStringLiteral("My Space/") + QString::fromUtf8(c.written) : QString();
        if (c.written) makeFile(written);
        listing.open();
        // Blocks the main thread without processing its events, so the pass's result is ready but
        // not yet applied. What follows up to the next wait happens in exactly that gap.
        pool.waitForDone(); // listed; its end waits for the main thread
        if (c.made == Made::folderDeleted) {
            lib->moveToTrash({made->id}, false);
            lib->deleteForGood({made->id});
        } else if (c.made == Made::copyTakenBack) {
            ASSERT_TRUE(QFile::remove(abs(copy)));
            FileArrivals::forgetArriving({copy});
        }

        // The found items' walk waits, so that a claim would still show.
        PoolHold walk(pool);
        bool applied = false; // handed to the main thread after the pass's end
        onMain([&applied] { applied = true; });
        ASSERT_TRUE(waitUntil([&] { return applied; }, 10s));
        const QSet<QString> claimed = FileArrivals::arrivingPaths();
        // A claim shows as an arriving path. Just the other program's file may have one; the
        // application's own folder or copy would show here if it were taken for a find.
        EXPECT_EQ(claimed, c.written ? QSet<QString>{written} : QSet<QString>{})
            << QStringList(claimed.begin(), claimed.end()).join(u',').toStdString();
        EXPECT_EQ(LibraryProbe::reloadsAsked(*lib), reloads);
        walk.open();

        ASSERT_TRUE(waitUntil([&] { return sync.quiet() && FileArrivals::arrivingPaths().isEmpty(); }, 30s));
        QStringList titles;
        for (const Node& n : lib->children(std::nullopt)) titles.push_back(n.title);
        // A count of 1 also rules out a second item for the folder the listing saw, and 0 shows
        // that a deleted folder or a withdrawn copy does not come back.
        EXPECT_EQ(titles.count(title), c.made == Made::folder ? 1 : 0) << titles.join(u',').toStdString();
        if (c.written) {
            EXPECT_EQ(titles.count(QString::fromUtf8(c.written)), 1) << titles.join(u',').toStdString();
        }
    }
    pool.setMaxThreadCount(threads);
}

TEST_F(DiskSyncSteps, IdentitiesNotedOnTheirOwnConnection)
{
    const Node file = add(NodeKind::file, QStringLiteral("f"), std::nullopt);
    const Node folder = add(NodeKind::folder, QStringLiteral("d"), std::nullopt);
    // Gives both items the same known size and time, so what the notes leave alone can be told
    // from what they write.
    db().run(QStringLiteral("UPDATE nodes SET byte_size = 1, file_modified = 7"));
    DiskPlan::Entry entry;
    entry.inode = 42;
    entry.size = 99;
    entry.modified = Date{123};
    const QString database = lib->dataDir() + QStringLiteral("/library.sqlite");
    // Runs on the queue for such notes and waits for it, so the rows can be read right afterwards
    // through the test's own connection.
    lib->work().seen().sync([&] {
        // The last value of each note asks for the size to be written too: off for the file, which
        // keeps 1, and on for the folder, which gets 99.
        DiskSync::noteFiles(database, {{file.id, entry, false}, {folder.id, entry, true}});
    });
    const auto row = [&](const QString& id) {
        return db()
            .query<std::tuple<qint64, double, qint64>>(
                QStringLiteral("SELECT file_id, file_modified, byte_size FROM nodes WHERE id = ?"), {id},
                [](SQLite::Statement& s) { return std::tuple(s.int_(0), s.double_(1), s.int_(2)); })
            .front();
    };
    EXPECT_EQ(row(file.id), std::tuple(qint64(42), 123.0, qint64(1)));  // size not asked for
    EXPECT_EQ(row(folder.id), std::tuple(qint64(42), 7.0, qint64(99))); // a folder keeps its time
    // A database that cannot be opened writes nothing and does not throw.
    lib->work().seen().sync([&] {
        DiskSync::noteFiles(dir.path() + QStringLiteral("/missing/x/library.sqlite"), {{file.id, entry, true}});
    });
}

// Following a move is refused one condition at a time, and a refusal leaves the item as it was in
// memory and in the database.
TEST_F(DiskSyncSteps, AMoveIsNotFollowedWhereAnotherItemHoldsTheOldName)
{
    makeFile(QStringLiteral("My Space/a.txt"), "old");
    makeFile(QStringLiteral("My Space/b.txt"), "other");
    Node a = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt);
    a.path = QStringLiteral("My Space/a.txt");
    a = store(a);
    DiskPlan::Entry to;
    to.path = QStringLiteral("My Space/b.txt");
    to.inode = FileIdentity::of(abs(to.path))->fileIdentifier();
    SpotCounts counts;
    SpotOrigins origins;
    EXPECT_FALSE(lib->diskSync().followMove(a.id, to, counts, origins)); // a.txt is still there: another item
    to.path = QStringLiteral("Elsewhere/b.txt");
    // With the old file gone the first reason for refusing falls away, so the next refusal comes
    // from the target, which lies in no space folder.
    QFile::remove(abs(QStringLiteral("My Space/a.txt")));
    EXPECT_FALSE(lib->diskSync().followMove(a.id, to, counts, origins)); // no place for it
    to.path = QStringLiteral("My Space/b.txt");
    // Old file gone and target valid, so the failing write is now the one thing in the way. The
    // new title "b.txt" is part of that write.
    failWhen(QStringLiteral("UPDATE OF title"), QStringLiteral("1"));
    EXPECT_FALSE(lib->diskSync().followMove(a.id, to, counts, origins)); // the write failed: nothing changes
    EXPECT_EQ(lib->node(a.id)->path, QStringLiteral("My Space/a.txt"));
    EXPECT_EQ(storedPath(a.id), QStringLiteral("My Space/a.txt"));
    // The identity is recorded after a successful write, so a refused move leaves none behind.
    EXPECT_FALSE(lib->fileIDs().contains(a.id));
    EXPECT_FALSE(lib->diskSync().followPutBack(a.id, to, counts, origins)); // not in the Trash
}

TEST_F(DiskSyncSteps, AMemoryBehindTheDatabaseIsReloadedInsteadOfFollowed)
{
    makeFile(QStringLiteral("My Space/a.txt"), "x");
    Node a = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt);
    a.path = QStringLiteral("My Space/a.txt");
    a = store(a);
    // Changes the row behind the library's back: memory still says a.txt while the database says
    // elsewhere.txt.
    db().run(QStringLiteral("UPDATE nodes SET path = 'My Space/elsewhere.txt' WHERE id = ?"), {a.id});
    DiskPlan::Entry to;
    to.path = QStringLiteral("My Space/b.txt");
    SpotCounts counts;
    SpotOrigins origins;
    EXPECT_FALSE(lib->diskSync().followMove(a.id, to, counts, origins));
    EXPECT_FALSE(lib->diskSync().isGoneFromDisk(a.id));
    // The reload comes later on the main thread, so the test waits for the stored path to appear
    // in memory.
    ASSERT_TRUE(waitUntil([&] { return lib->node(a.id)->path == u"My Space/elsewhere.txt"; }));
}

// A first mark redraws at once; marks that come within the next two tenths are collected and go
// out together, raising the revision once for all of them.
TEST_F(DiskSyncSteps, RedrawsComeAtMostOncePerTwoTenths)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    // Reading a count is what makes a key known. Marks for a key nobody has read are dropped, as
    // the last check shows.
    EXPECT_EQ(lib->redrawCount(a), 0);
    EXPECT_EQ(lib->redrawCount(b), 0);
    const qint64 revision = lib->revision();
    lib->diskSync().markRedraw(a); // the last redraw is long ago: at once
    EXPECT_EQ(lib->redrawCount(a), 1);
    EXPECT_EQ(lib->revision(), revision + 1);
    lib->diskSync().markRedraw(b);
    lib->diskSync().markRedraw(QStringLiteral("never read"));
    EXPECT_TRUE(DiskSyncProbe(lib->diskSync()).redrawScheduled());
    EXPECT_EQ(lib->redrawCount(b), 0);
    // "a" waits in the same group as "b". Both counts rise by one when it goes out, but the
    // revision moves from +1 to just +2.
    lib->diskSync().markRedraw(a);
    ASSERT_TRUE(waitUntil([&] { return !DiskSyncProbe(lib->diskSync()).redrawScheduled(); }, 2s));
    EXPECT_EQ(lib->redrawCount(a), 2);
    EXPECT_EQ(lib->redrawCount(b), 1);
    EXPECT_EQ(lib->revision(), revision + 2);
    EXPECT_FALSE(lib->diskSync().existingRedrawCount(QStringLiteral("never read")));
}

// An old thumbnail would go on showing the former picture, so it is removed even when no new one
// can be made, and the card is still told to redraw.
TEST_F(DiskSyncSteps, AThumbnailThatCannotBeMadeAgainIsRemovedAndTheCardStillRedraws)
{
    const QString thumbs = lib->dataDir() + QStringLiteral("/thumbs");
    const QString old = thumbs + QStringLiteral("/k.jpg");
    ASSERT_TRUE(writeFile(old, "old thumbnail"));
    writeFile(dir.path() + QStringLiteral("/broken.png"), "not a picture");
    EXPECT_EQ(lib->redrawCount(QStringLiteral("k")), 0);
    // A weak pointer, because the work runs on another queue and the sync object may be gone by
    // the time it reports back.
    QPointer<DiskSync> self(&lib->diskSync());
    lib->work().redraws().sync(
        [&] { DiskSync::renewThumbnail(dir.path() + QStringLiteral("/broken.png"), old, QStringLiteral("k"), self); });
    EXPECT_FALSE(QFileInfo::exists(old));
    // Hidden files are listed too, so a half-written temporary file left by the failed attempt
    // would be found.
    EXPECT_TRUE(QDir(thumbs).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The redraw is marked on the main thread after the queue's work, so the count rises some time
    // after the call above returns.
    ASSERT_TRUE(waitUntil([&] { return lib->redrawCount(QStringLiteral("k")) == 1; }));
}

} // namespace
} // namespace corbelia::test
