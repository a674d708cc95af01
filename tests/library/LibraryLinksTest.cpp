// Linked items outside the library: roots, watching, following what a shell
// does to linked files and folders, gone and returning items, bookmarks,
// relinking, refreshing files, batching and volumes.

#include "EditsFixture.h"

#include "library/AppControl.h"
#include "library/LinkSync.h"
#include "library/VouchedPlaces.h"
#include "platform/FileIdentity.h"
#include "platform/Notifications.h"
#include "platform/VolumeMounts.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <cmath>

namespace corbelia::test {

namespace {

using namespace std::chrono_literals;

// Gives each test a temporary folder outside the library and helpers to link items in it. Most
// tests link items, wait until their root is watched, change the disk with real shell commands,
// then poll until the library has caught up.
class LinkedFixture : public EditsFixture {
protected:
    void SetUp() override
    {
        EditsFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // build paths from an empty folder name.
        ASSERT_TRUE(outside.isValid());
        // The person linked this place on this computer.
        VouchedPlaces::vouch({QDir::cleanPath(outside.path())});
    }

    // Only the folder's own path is cleaned. A trailing slash in `rel` stays, which the `mv`
    // commands use to name a directory as their target.
    QString out(const QString& rel) const { return QDir::cleanPath(outside.path()) + u'/' + rel; }
    LinkSync& links() { return lib->linkSync(); }

    // A node for an item outside the library, made on disk first.
    Node link(NodeKind kind, const QString& rel, const std::optional<QString>& parent)
    {
        // The item is made on disk before its node. The returned Node is a copy from that moment,
        // so tests look the id up again after each sync to see new paths and titles.
        const QString path = out(rel);
        if (kind == NodeKind::folder) {
            QDir().mkpath(path);
        } else {
            QDir().mkpath(QFileInfo(path).path());
            writeFile(path, "x");
        }
        Node n = add(kind, QFileInfo(path).fileName(), parent, path);
        if (kind == NodeKind::file) {
            n.byteSize = 1;
            // The file holds the single byte "x", so the stored size is set to 1 to agree with the
            // disk. The UPDATE goes straight to the database, and the refresh brings the loaded
            // nodes in line with it.
            db().run(QStringLiteral("UPDATE nodes SET byte_size = 1 WHERE id = ?"), {n.id});
            lib->refresh();
        }
        return *lib->node(n.id);
    }

    // Blocks until the shell has ended, and is true only for exit code 0. Callers put single
    // quotes around the paths themselves.
    static bool sh(const QString& command) { return QProcess::execute(QStringLiteral("/bin/sh"), {"-c", command}) == 0; }

    // Watches the roots and waits until the first sync of `root` has noted every item in it.
    void watch(const QString& root, const QStringList& ids)
    {
        // Calling this starts watchers that come later, so the wait needs three things at once: a
        // watcher for `root`, no scan running or scheduled, and a file identity for each listed
        // item below the root. A failed ASSERT here leaves only this helper, not the test that
        // called it.
        lib->linkSync().watchLinkedRoots();
        ASSERT_TRUE(waitUntil([&] {
            if (!links().watchers().count(root) || !links().running().isEmpty() || !links().soon().empty())
                return false;
            for (const QString& id : ids) // the folder item itself has no identity noted
                if (lib->node(id)->path != root && !lib->fileIDs().contains(id)) return false;
            return true;
        })) << root.toStdString();
    }

    // True also before a disk event has arrived. Waits that depend on a watcher therefore look for
    // the expected result as well.
    bool idle() { return links().running().isEmpty() && links().soon().empty(); }

    // Reads the table itself, so a test can compare it with the set in memory that `wentAway()`
    // returns. No value means there is no row.
    std::optional<double> wentAwayRow(const QString& id)
    {
        auto rows = db().query<double>(QStringLiteral("SELECT at FROM went_away WHERE node_id = ?"), {id},
                                       [](SQLite::Statement& s) { return s.double_(0); });
        return rows.empty() ? std::nullopt : std::optional(rows.front());
    }

    QTemporaryDir outside;
};

} // namespace

// A folder is watched at its own path and a file at the folder that holds it, and roots inside
// another root merge into the outer one. Here c gives /a/b/c, x gives /a/b and y gives /a, so all
// three end up under /a. Nothing is made on disk, as only the grouping is tested.
TEST_F(LinkedFixture, RootsMerge)
{
    VouchedPlaces::vouch({QStringLiteral("/a"), QStringLiteral("/top.txt"), QStringLiteral("/other"),
                          QStringLiteral("/trashed")});
    const Node c = add(NodeKind::folder, QStringLiteral("c"), std::nullopt, QStringLiteral("/a/b/c"));
    const Node x = add(NodeKind::file, QStringLiteral("x"), std::nullopt, QStringLiteral("/a/b/x"));
    const Node y = add(NodeKind::file, QStringLiteral("y"), std::nullopt, QStringLiteral("/a/y"));
    const Node inC = add(NodeKind::file, QStringLiteral("in"), std::nullopt, QStringLiteral("/a/b/c/in.txt")); // not its parent's folder node
    const Node top = add(NodeKind::file, QStringLiteral("top"), std::nullopt, QStringLiteral("/top.txt"));
    const Node other = add(NodeKind::folder, QStringLiteral("o"), std::nullopt, QStringLiteral("/other/o"));
    const Node page = add(NodeKind::page, QStringLiteral("p"), std::nullopt, QStringLiteral("/other/p.txt"));
    const Node gone = add(NodeKind::file, QStringLiteral("g"), std::nullopt, QStringLiteral("/trashed/g.txt"));
    lib->linkSync().watchLinkedRoots();
    const auto roots = links().roots();
    // The four are /a, /, /other/o and /trashed. The page adds none: had it counted, /other would
    // be a root and would have taken in /other/o.
    EXPECT_EQ(roots.size(), 4);
    QStringList underA = roots.value("/a");
    underA.sort();
    QStringList expected{c.id, x.id, y.id};
    expected.sort();
    EXPECT_EQ(underA, expected);
    // The file lies inside the linked folder c, whose root covers it already, so it is not listed
    // beside c even though it is not c's child in the library.
    EXPECT_FALSE(roots.value("/a").contains(inC.id));
    EXPECT_EQ(roots.value("/"), QStringList{top.id}); // "/" absorbs nothing
    EXPECT_EQ(roots.value("/other/o"), QStringList{other.id});
    Q_UNUSED(page);

    lib->moveToTrash({gone.id, other.id}, false);
    lib->linkSync().watchLinkedRoots();
    EXPECT_FALSE(links().roots().contains("/trashed"));
    EXPECT_FALSE(links().roots().contains("/other/o"));
    // No call to watchLinkedRoots follows, so putting an item back has to work out the roots again
    // by itself.
    lib->putBack({other.id}, false, false);
    EXPECT_TRUE(links().roots().contains("/other/o"));
}

TEST_F(LinkedFixture, WatcherStartsOnceAndStopsWithItsLastItem)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    lib->linkSync().watchLinkedRoots();
    lib->linkSync().watchLinkedRoots(); // while the first watcher is being made
    // Nothing has returned to the event loop yet, so the first watcher is still on its way and the
    // second call must find its root in `starting()` instead of asking for another.
    EXPECT_EQ(links().starting().size(), 1);
    watch(docs.path.value(), {docs.id});
    // A watcher that comes for a root that is no longer wanted is let go.
    links().watcherStarted(FolderWatcher::make(out("Docs"), [](const QList<FolderWatcher::Event>&) {}),
                           out("Docs"));
    // Docs is still linked and has its watcher from the wait above, so the extra one must not add
    // to the count.
    EXPECT_EQ(links().watchers().size(), 1u);
    // Leaves a whole-root sync pending. The event loop does not run before the next line, so the
    // timer cannot fire first, and trashing the root's last item has to drop the watcher, the
    // timer and the collected changes together.
    lib->linkSync().scheduleLinkSync(*docs.path, std::nullopt, 5);
    lib->moveToTrash({docs.id}, false);
    EXPECT_TRUE(links().watchers().empty());
    EXPECT_TRUE(links().soon().empty());
    EXPECT_FALSE(links().changed().contains(*docs.path));
}

TEST_F(LinkedFixture, FollowsWhatAShellDoes)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    const Node a = link(NodeKind::file, "Docs/a.txt", docs.id);
    const Node sub = link(NodeKind::folder, "Docs/sub", docs.id);
    const Node b = link(NodeKind::file, "Docs/sub/b.txt", sub.id);
    watch(*docs.path, {docs.id, a.id, sub.id, b.id});
    // Looks the node up by its id, so a match also shows that the same item was followed and not
    // replaced by a new one.
    const auto pathIs = [&](const Node& n, const QString& rel) {
        return waitUntil([&] { return lib->node(n.id) && lib->node(n.id)->path == out(rel) && idle(); });
    };

    ASSERT_TRUE(sh("mv '" + out("Docs/a.txt") + "' '" + out("Docs/renamed.txt") + "'"));
    ASSERT_TRUE(pathIs(a, "Docs/renamed.txt"));
    // The title was the file name to begin with, so it changes with the file.
    EXPECT_EQ(lib->node(a.id)->title, "renamed.txt");

    ASSERT_TRUE(sh("mv '" + out("Docs/renamed.txt") + "' '" + out("Docs/sub/") + "'"));
    ASSERT_TRUE(pathIs(a, "Docs/sub/renamed.txt"));
    EXPECT_EQ(lib->node(a.id)->parentID, sub.id); // the card follows into the subfolder's card

    // One rename of the folder has to move the paths of everything in it. The file b was not
    // touched by itself, yet its path must already be right when the folder's is.
    ASSERT_TRUE(sh("mv '" + out("Docs/sub") + "' '" + out("Docs/moved") + "'"));
    ASSERT_TRUE(pathIs(sub, "Docs/moved"));
    EXPECT_EQ(lib->node(b.id)->path, out("Docs/moved/b.txt"));
    EXPECT_EQ(lib->node(sub.id)->title, "moved");
    EXPECT_EQ(storedPath(b.id), out("Docs/moved/b.txt"));

    // A deletion puts the item into the Trash and remembers why.
    ASSERT_TRUE(sh("rm '" + out("Docs/moved/b.txt") + "'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(b.id)->deletedAt.has_value() && idle(); }));
    const double at = lib->node(b.id)->deletedAt->seconds;
    ASSERT_TRUE(wentAwayRow(b.id));
    // Both times are in seconds, so they must agree to within half a millisecond.
    EXPECT_NEAR(*wentAwayRow(b.id), at, 0.0005);
    EXPECT_TRUE(lib->linkSync().isMissing(*lib->node(b.id)));

    // Its return puts it back under the same id.
    ASSERT_TRUE(sh("echo back > '" + out("Docs/moved/b.txt") + "'"));
    ASSERT_TRUE(waitUntil([&] { return !lib->node(b.id)->deletedAt && idle(); }));
    EXPECT_FALSE(wentAwayRow(b.id));
    EXPECT_FALSE(links().wentAway().contains(b.id));
    EXPECT_FALSE(lib->linkSync().isMissing(*lib->node(b.id)));

    // A new file becomes a new linked item in its folder's card.
    ASSERT_TRUE(sh("echo new > '" + out("Docs/new.txt") + "'"));
    ASSERT_TRUE(waitUntil([&] {
        // The new item's id is not known, so it is searched for by path.
        for (const Node& n : lib->nodes())
            if (n.path == out("Docs/new.txt")) return n.parentID == docs.id;
        return false;
    }));
}

// New items in a linked folder are made by the walk that adds files, so they
// look as any added item does.
TEST_F(LinkedFixture, NewItemsOfALinkedFolderAreMadeAsAddedItemsAre)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    const Node a = link(NodeKind::file, "Docs/a.txt", docs.id);
    watch(*docs.path, {docs.id, a.id});
    // The picture is written outside the linked folder and then moved in. Within one file system a
    // move is a rename, so the watcher meets a complete PNG and the width and height can be read
    // on first sight.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(out("pic.png")));
    ASSERT_TRUE(sh("mkdir '" + out("Docs/New") + "' && echo x > '" + out("Docs/New/code.ts") + "' && mv '" +
                   out("pic.png") + "' '" + out("Docs/pic.png") + "'"));
    const auto linked = [&](const QString& rel) -> std::optional<Node> {
        for (const Node& n : lib->nodes())
            if (n.path == out(rel)) return n;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return linked("Docs/New/code.ts") && linked("Docs/pic.png") && idle(); }));
    const Node folder = *linked("Docs/New");
    const Node code = *linked("Docs/New/code.ts");
    const Node pic = *linked("Docs/pic.png");
    EXPECT_EQ(folder.parentID, docs.id);
    EXPECT_EQ(code.parentID, folder.id);
    EXPECT_NE(folder.color, NodeColor::gray); // a folder colour, as a folder added or made gets
    // Compared with the guess the app makes for added files rather than with a fixed string, since
    // the ending .ts is used both for TypeScript and for MPEG transport streams.
    EXPECT_EQ(code.mime, FileArrivals::guessMimeType(QStringLiteral("code.ts"), std::nullopt));
    EXPECT_EQ(pic.width, 30);
    EXPECT_EQ(pic.height, 20);
    EXPECT_EQ(pic.mime, QStringLiteral("image/png"));
    // With its identity noted on arrival, the new file can be followed like the items linked
    // earlier.
    EXPECT_TRUE(lib->fileIDs().contains(code.id));
}

TEST_F(LinkedFixture, GoneFolderLeavesItsItemsMissing)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    const Node a = link(NodeKind::file, "Docs/a.txt", docs.id);
    watch(*docs.path, {docs.id, a.id});
    ASSERT_TRUE(sh("rm -r '" + out("Docs") + "'"));
    const LinkSync& links = lib->linkSync();
    // The links are kept when the root itself is gone: both items are missing but neither is
    // trashed, so they can come back where they were.
    ASSERT_TRUE(waitUntil([&] { return links.isMissing(*lib->node(docs.id)) && links.isMissing(*lib->node(a.id)); }));
    EXPECT_FALSE(lib->node(a.id)->deletedAt);
    EXPECT_FALSE(lib->node(docs.id)->deletedAt);

    // Brought back, the folder is found again once the roots are watched anew.
    ASSERT_TRUE(QDir().mkpath(out("Docs")));
    ASSERT_TRUE(writeFile(out("Docs/a.txt"), "x"));
    // The test asks for the scan itself instead of waiting for a watcher. Passing no set of paths
    // means the whole folder is looked at.
    lib->linkSync().syncLinkedFolder(docs.id, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !lib->linkSync().isMissing(*lib->node(a.id)) && idle(); }));
}

TEST_F(LinkedFixture, FollowsAMovedFolderThroughItsBookmark)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    const Node a = link(NodeKind::file, "Docs/a.txt", docs.id);
    // Bookmarks have to be saved while the items are still at their old paths. The move renames
    // the root itself, so the new place lies outside what was being watched.
    lib->linkSync().saveLinkBookmarks({docs.id, a.id});
    watch(*docs.path, {docs.id, a.id});
    QStringList posted;
    // The notification carries a set of node ids, gathered here over any number of posts.
    Notifications::shared().observe(QStringLiteral("app.corbelia.files-changed-on-disk"), lib.get(),
                                    [&](const QVariant& v) { posted += v.value<QSet<QString>>().values(); });
    ASSERT_TRUE(sh("mv '" + out("Docs") + "' '" + out("Papers") + "'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(docs.id)->path == out("Papers") && idle(); }));
    EXPECT_EQ(lib->node(a.id)->path, out("Papers/a.txt"));
    EXPECT_EQ(lib->node(docs.id)->title, "Papers");
    EXPECT_TRUE(posted.contains(docs.id));
    // The watcher for the new root is started after the path has changed, so it needs a wait of
    // its own. Watchers are keyed by path, and the one for the old path has to be gone.
    ASSERT_TRUE(waitUntil([&] { return links().watchers().count(out("Papers")) == 1; }));
    EXPECT_EQ(links().watchers().count(out("Docs")), 0u);
    EXPECT_FALSE(lib->linkSync().isMissing(*lib->node(a.id)));
}

TEST_F(LinkedFixture, FollowsAndRelinksFiles)
{
    // Loose linked files, not watched: their bookmarks find them.
    const Node report = link(NodeKind::file, "in/Report.pdf", std::nullopt);
    Node renamed = *lib->node(report.id);
    // The title is now the file name without its ending. After the move to Summary.pdf it must
    // become "Summary" in the same style, not "Summary.pdf".
    renamed.title = "Report";
    store(renamed);
    lib->linkSync().saveLinkBookmarks({report.id});
    ASSERT_TRUE(sh("mv '" + out("in/Report.pdf") + "' '" + out("in/Summary.pdf") + "'"));
    // Returns the new path when the item was found elsewhere and has been updated, and nothing
    // when there is no move to follow.
    EXPECT_EQ(lib->linkSync().followLink(report.id), out("in/Summary.pdf"));
    EXPECT_EQ(lib->node(report.id)->title, "Summary");
    EXPECT_EQ(lib->linkSync().followLink(report.id), std::nullopt); // where it is already

    // Not into a trash folder.
    ASSERT_TRUE(QDir().mkpath(out("in/.Trash")));
    ASSERT_TRUE(sh("mv '" + out("in/Summary.pdf") + "' '" + out("in/.Trash/") + "'"));
    EXPECT_EQ(lib->linkSync().followLink(report.id), std::nullopt);

    // Relinking checks the kind and keeps the title.
    writeFile(out("elsewhere.pdf"), "12345");
    ASSERT_TRUE(QDir().mkpath(out("folder")));
    // The item is a file, so a folder is refused and the link stays as it was.
    EXPECT_FALSE(lib->linkSync().relink(report.id, out("folder")));
    EXPECT_TRUE(lib->linkSync().relink(report.id, out("elsewhere.pdf")));
    EXPECT_EQ(lib->node(report.id)->path, out("elsewhere.pdf"));
    // Unlike following a move, choosing another file by hand leaves the title alone, though the
    // file is now called elsewhere.pdf.
    EXPECT_EQ(lib->node(report.id)->title, "Summary");
    // The stored identity must be that of the chosen file, or later checks would still go by the
    // old one.
    EXPECT_EQ(lib->fileIDs().value(report.id), FileIdentity::of(out("elsewhere.pdf"))->fileIdentifier());

    // Locating asks with the item's title; a refused choice says so, a cancel says nothing.
    struct Panel : AppControl {
        std::optional<QString> answer;
        LocateRequest asked;
        void requestTerminate() override {}
        std::optional<QString> locateItem(const LocateRequest& r) override
        {
            asked = r;
            return answer;
        }
    } panel;
    std::optional<QString>& answer = panel.answer;
    const LocateRequest& asked = panel.asked;
    // Declared after `panel`, so it is destroyed first and the provider never outlives the object
    // it points to.
    const ScopedProvider<AppControl> asking(&panel);
    lib->linkSync().locate(report.id);
    EXPECT_EQ(asked.message, "Where is “Summary” now?");
    EXPECT_EQ(asked.prompt, "Locate");
    EXPECT_TRUE(asked.files && !asked.folders);
    // The dialog opens in the folder of the item's present path, which is elsewhere.pdf since the
    // relink.
    EXPECT_EQ(asked.directory, QDir::cleanPath(outside.path()));
    EXPECT_FALSE(lib->lastFailure());
    answer = out("folder");
    lib->linkSync().locate(report.id);
    EXPECT_EQ(lib->lastFailure(), "Couldn’t use that file for “Summary”. Try again.");
}

TEST_F(LinkedFixture, RefreshesLinkedFiles)
{
    const Node file = link(NodeKind::file, "loose/notes.txt", std::nullopt);
    QStringList posted;
    Notifications::shared().observe(QStringLiteral("app.corbelia.files-changed-on-disk"), lib.get(),
                                    [&](const QVariant& v) { posted += v.value<QSet<QString>>().values(); });
    // The first look notes the identity and tells nobody.
    lib->linkSync().refreshLinkedFiles({file.id}, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return lib->fileTimes().contains(file.id); }));
    EXPECT_TRUE(posted.isEmpty());

    // A changed size is a content change.
    writeFile(out("loose/notes.txt"), "longer text");
    lib->linkSync().refreshLinkedFiles({file.id}, out("loose"), QSet<QString>{out("loose/notes.txt")});
    ASSERT_TRUE(waitUntil([&] { return posted.contains(file.id); }));

    // A batch that does not name the file leaves it alone; a gone file is missing.
    QFile::remove(out("loose/notes.txt"));
    // This call names only other.txt and so passes over the file. The unfiltered call after it is
    // the one that finds it gone.
    lib->linkSync().refreshLinkedFiles({file.id}, out("loose"), QSet<QString>{out("loose/other.txt")});
    lib->linkSync().refreshLinkedFiles({file.id}, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return lib->linkSync().isMissing(*lib->node(file.id)); }));
}

TEST_F(LinkedFixture, BatchingWaitsForQuietAndCaps)
{
    // No item is linked here, so only the collecting and timing of batches is at work.
    const QString root = QStringLiteral("/not/watched");
    const auto interval = [&] { return links().soon().at(root)->interval(); };
    lib->linkSync().scheduleLinkSync(root, QSet<QString>{"/not/watched/a"}, LinkSync::quietInterval);
    EXPECT_EQ(interval(), 600);
    // A batch that began 1.7 s ago runs 0.3 s from now; one older than 2.0 s at once.
    links().since()[root] = Date{Date::now().seconds - 1.7};
    lib->linkSync().scheduleLinkSync(root, QSet<QString>{"/not/watched/b"}, LinkSync::quietInterval);
    EXPECT_NEAR(interval(), 300, 20);
    EXPECT_EQ(links().changed().value(root), (LinkSync::Batch(QSet<QString>{"/not/watched/a", "/not/watched/b"})));
    // 2.0 - 3 is negative, so the interval is held at 0 and the timer fires on the next turn of
    // the event loop.
    links().since()[root] = Date{Date::now().seconds - 3};
    lib->linkSync().scheduleLinkSync(root, std::nullopt, LinkSync::quietInterval);
    EXPECT_EQ(interval(), 0);
    // A request without paths stands for the whole root and swallows the names gathered so far,
    // leaving a batch with no set in it.
    EXPECT_EQ(links().changed().value(root), LinkSync::Batch());
    ASSERT_TRUE(waitUntil([&] { return !links().changed().contains(root); }));
    EXPECT_TRUE(links().since().isEmpty());

    // A steady stream every 0.5 s runs about 2.0 s after its first batch.
    QElapsedTimer clock;
    clock.start();
    qint64 ranAt = -1;
    // Events come every 0.5 s, sooner than the quiet time of 0.6 s, so quiet alone would never
    // start a run. At 1.5 s only 0.5 s of the cap is left, which puts the run at about 2.0 s.
    for (int n = 0; ranAt < 0 && clock.elapsed() < 4000; ++n) {
        lib->linkSync().linkEventsArrived(root, QSet<QString>{QString::number(n)});
        // The result is ignored, as this wait only keeps the event loop going until the next event
        // is due. The due time is counted from the start of the clock, so delays do not add up
        // from round to round.
        waitUntil([&] {
            if (ranAt < 0 && !links().changed().contains(root)) ranAt = clock.elapsed();
            return ranAt >= 0 || clock.elapsed() >= 500 * (n + 1);
        }, 1s);
    }
    // Timers never fire much early, and a busy machine makes them late: the
    // cap shows as a run well before the stream ends, never before 2.0 s.
    EXPECT_GE(ranAt, 1650);
    EXPECT_LT(ranAt, 3500);

    // A single batch runs after the quiet time.
    clock.restart();
    lib->linkSync().linkEventsArrived(root, QSet<QString>{"x"});
    ASSERT_TRUE(waitUntil([&] { return !links().changed().contains(root); }));
    // Allows a timer to be up to a tenth early on 600 ms. The bound below keeps the run clear of
    // the 2.0 s cap, so it must come from the quiet time.
    EXPECT_GE(clock.elapsed(), 540);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(LinkedFixture, WaitingRequestsMergeIntoOneScan)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    // Marked as running by hand, so the calls below have to queue their requests and no real scan
    // can finish in between.
    links().running().insert(docs.id);
    lib->linkSync().syncLinkedFolder(docs.id, QSet<QString>{"A"});
    lib->linkSync().syncLinkedFolder(docs.id, QSet<QString>{"B"});
    EXPECT_EQ(links().again().value(docs.id), (LinkSync::Batch(QSet<QString>{"A", "B"})));
    lib->linkSync().syncLinkedFolder(docs.id, std::nullopt);
    lib->linkSync().syncLinkedFolder(docs.id, QSet<QString>{"C"});
    // Once a request for the whole folder is waiting, a later one that names only C must not
    // narrow it.
    EXPECT_EQ(links().again().value(docs.id), LinkSync::Batch());
    // Ending the scan takes the waiting batch out of `again()` and starts it at once, which is why
    // the folder counts as running again straight away.
    lib->linkSync().linkedFolderSyncEnded(docs.id); // starts the waiting scan
    EXPECT_TRUE(links().running().contains(docs.id));
    EXPECT_FALSE(links().again().contains(docs.id));
    // Lets the real scan finish before the fixture is taken down.
    ASSERT_TRUE(waitUntil([&] { return links().running().isEmpty(); }));
}

TEST_F(LinkedFixture, ChainsOfParentsAreBounded)
{
    // 520 nested folders: an ancestor 511 levels up is found, 512 up is not.
    std::vector<Node> chain;
    std::optional<QString> parent;
    // The rows are inserted directly, in one transaction, and loaded by a single refresh
    // afterwards. Each folder is the only child of the one before it, so all can share the same
    // position.
    db().transaction([&] {
        for (int i = 0; i < 520; ++i) {
            Node n;
            n.id = QStringLiteral("n%1").arg(i);
            n.spaceID = lib->space()->id;
            n.parentID = parent;
            n.kind = NodeKind::folder;
            n.title = n.id;
            n.position = "a0";
            Library::insertNodeRows(std::span<const Node>(&n, 1), db());
            parent = n.id;
            chain.push_back(n);
        }
    });
    lib->refresh();
    // n519 is the deepest folder, and 519 - 8 = 511 steps lead up to n8 while n7 is one step too
    // far. The limit also means that a walk up the parents ends even if they form a ring.
    EXPECT_TRUE(lib->linkSync().isWithin("n519", {"n8"}));
    EXPECT_FALSE(lib->linkSync().isWithin("n519", {"n7"}));
    EXPECT_TRUE(lib->linkSync().isSelfOrInside("n519", "n8"));
    EXPECT_FALSE(lib->linkSync().isSelfOrInside("n519", "n7"));
    EXPECT_TRUE(LinkSync::pathIsWithin("/a/b/c", {"/a"}));
    EXPECT_TRUE(LinkSync::pathIsWithin("/a", {"/a"}));
    // Paths are compared by whole components, so sharing the first letters is not enough. A path
    // does count as within itself.
    EXPECT_FALSE(LinkSync::pathIsWithin("/ab", {"/a"}));
}

TEST_F(LinkedFixture, VolumeChangesResyncOnlyTheirRoots)
{
    const Node work = link(NodeKind::folder, "Disk/Work", std::nullopt);
    // The name Disk2 begins with Disk, so a plain comparison of leading text would wrongly take
    // this root to be on the changed volume.
    const Node other = link(NodeKind::folder, "Disk2/Work", std::nullopt);
    watch(*work.path, {work.id});
    watch(*other.path, {other.id});
    lib->linkSync().volumeChanged(out("Disk"));
    EXPECT_TRUE(links().changed().contains(*work.path));
    EXPECT_FALSE(links().changed().contains(*other.path));
    // Volume changes use a much shorter delay than the 600 ms of ordinary file events.
    EXPECT_EQ(links().soon().at(*work.path)->interval(), 50);
}

TEST_F(LinkedFixture, UnmountedVolumeMarksItsItemsMissing)
{
    const QString mountPoint = out("vol");
    QDir().mkpath(mountPoint);
    QStringList mounted, unmounted;
    VolumeMounts& mounts = VolumeMounts::shared();
    // With the library as context object, Qt drops these connections when it is destroyed, so they
    // do not stay on the shared object for later tests.
    QObject::connect(&mounts, &VolumeMounts::mounted, lib.get(), [&](const QString& p) { mounted.push_back(p); });
    QObject::connect(&mounts, &VolumeMounts::unmounted, lib.get(), [&](const QString& p) { unmounted.push_back(p); });
    // Needs a real mount, which takes rights that many machines do not give, so the test is
    // skipped there instead of failing.
    if (QProcess::execute("mount", {"-t", "tmpfs", "none", mountPoint}) != 0) GTEST_SKIP() << "no mounting here";
    // The mount table wakes its watcher by itself.
    ASSERT_TRUE(waitUntil([&] { return mounted.contains(mountPoint); }));
    // Linked only after mounting, so that the files lie on the new volume and disappear with it.
    const Node work = link(NodeKind::folder, "vol/Work", std::nullopt);
    const Node file = link(NodeKind::file, "vol/Work/a.txt", work.id);
    watch(*work.path, {work.id, file.id});
    // The lazy option detaches the volume at once even if something still has it in use, where a
    // plain umount could fail as busy.
    ASSERT_EQ(QProcess::execute("umount", {"-l", mountPoint}), 0);
    ASSERT_TRUE(waitUntil([&] { return unmounted.contains(mountPoint); }));
    ASSERT_TRUE(waitUntil([&] {
        return lib->linkSync().isMissing(*lib->node(work.id)) && lib->linkSync().isMissing(*lib->node(file.id));
    }));
    // After the unmount the empty mount folder is still there, yet the file must count as missing
    // and not as deleted.
    EXPECT_FALSE(lib->node(file.id)->deletedAt);
}

TEST_F(LinkedFixture, IgnoredPlaces)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir().mkpath(home + "/.cache/app"));
    EXPECT_TRUE(lib->linkSync().isIgnoredPlace(home + "/.cache/app"));
    EXPECT_TRUE(lib->linkSync().isIgnoredPlace(home + "/.local/share/Trash/files/x"));
    EXPECT_TRUE(lib->linkSync().isIgnoredPlace(QDir::tempPath() + "/x"));
    EXPECT_FALSE(lib->linkSync().isIgnoredPlace("/opt/nowhere/Documents")); // the test's home lies in the temporary folder
    // Trash folders on other disks carry the user's id in their name, here 1000, and are
    // recognised outside the home folder too.
    EXPECT_TRUE(lib->linkSync().isIgnoredPlace("/media/disk/.Trash-1000/files/x"));
}

TEST_F(LinkedFixture, AnEditedFilesOriginalIsNeverLinked)
{
    const Node docs = link(NodeKind::folder, "Docs", std::nullopt);
    // The item's own path is the copy inside the library, while the file it was made from lies in
    // a linked folder. A scan that went by node paths alone would take that original for a new
    // file and link it.
    const Node edited = add(NodeKind::file, QStringLiteral("kept.txt"), std::nullopt, QStringLiteral(".corbelia/edits/k/kept.txt"));
    writeFile(out("Docs/kept.txt"), "original");
    db().run(QStringLiteral("INSERT INTO edit_originals (node_id, path, file_id) VALUES (?, ?, NULL)"),
             {edited.id, out("Docs/kept.txt")});
    db().run(QStringLiteral("INSERT INTO forgotten_links (path) VALUES (?)"), {out("Docs/kept.txt")});
    // An ordinary new file serves as a check that the scan really ran, since the absence of
    // kept.txt alone would prove nothing.
    writeFile(out("Docs/new.txt"), "new");
    lib->linkSync().syncLinkedFolder(docs.id, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return idle() && lib->linkSync().linkedIDs(out("Docs/new.txt")).size() == 1; }));
    EXPECT_TRUE(lib->linkSync().linkedIDs(out("Docs/kept.txt")).isEmpty());
    const auto ids = db().query<qint64>(QStringLiteral("SELECT file_id FROM edit_originals"), {},
                                        [](SQLite::Statement& s) { return s.int_(0); });
    // The row was inserted with no file_id, so the scan has filled it in. SQLite integers are
    // signed, so the value is cast back to unsigned before comparing.
    EXPECT_EQ(static_cast<quint64>(ids.front()), FileIdentity::of(out("Docs/kept.txt"))->fileIdentifier());

    // Moved within the folder, the original takes its record and its forgotten path along.
    ASSERT_TRUE(sh("mv '" + out("Docs/kept.txt") + "' '" + out("Docs/kept2.txt") + "'"));
    // The path no longer matches any record, so the identity noted by the first scan is what ties
    // the renamed file to its original.
    lib->linkSync().syncLinkedFolder(docs.id, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    const auto paths = db().query<QString>(QStringLiteral("SELECT path FROM edit_originals"), {},
                                           [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(paths.front(), out("Docs/kept2.txt"));
    EXPECT_TRUE(lib->linkSync().linkedIDs(out("Docs/kept2.txt")).isEmpty());
    const auto forgotten = db().query<QString>(QStringLiteral("SELECT path FROM forgotten_links"), {},
                                               [](SQLite::Statement& s) { return s.string(0); });
    // Comparing the whole list shows that the forgotten path was replaced and that the old one was
    // not left beside it.
    EXPECT_EQ(forgotten, std::vector<QString>{out("Docs/kept2.txt")});
}

} // namespace corbelia::test
