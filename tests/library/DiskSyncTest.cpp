// The library folder's watch on a real library: file operations made with
// the shell below the library folder, followed by the library through the
// folder watcher.

#include "LibraryProbe.h"
#include "EditsFixture.h"

#include "interface/Toasts.h"
#include "library/DiskSync.h"
#include "library/RedrawCount.h"
#include "platform/FileIdentity.h"
#include "platform/Notifications.h"
#include "support/LibraryStandIns.h"
#include "platform/SerialQueue.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>

namespace corbelia::test {
namespace {

using namespace std::chrono_literals;

// Changes that need a settled second look arrive about 2 s after the file
// operation: 0.5 s of the watch's batching, 0.2 s of the library's, 1.2 s of
// settling, then two passes and a commit. Under a full parallel test run the
// passes themselves can take seconds, so the deadline (only ever waited out
// when something is wrong) is generous.
constexpr auto followed = 20s;

// Shared pattern of the tests: create files together with their rows, let the watch go idle,
// change the disk through the shell, then poll the library until the change shows. Waiting for
// idle first matters because a rename can be told from a deletion plus a new file only once the
// file's identity has been recorded.
class DiskSyncTest : public EditsFixture {
protected:
    void SetUp() override
    {
        EditsFixture::SetUp();
        // The toasts are shared by the whole process, so one left by an earlier test would end a
        // wait for the first toast too soon.
        Toasts::shared().resetForTesting();
        // A single file operation may be followed over several passes, so the ids are united here
        // instead of replaced. The set therefore holds what was announced since the start of the
        // test, not just the latest announcement.
        Notifications::shared().observe(filesChangedOnDiskNotification(), &context, [this](const QVariant& object) {
            announced.unite(object.value<QSet<QString>>());
        });
    }
    void TearDown() override
    {
        // The library may be absent if the setup failed. The empty blocks run synchronously on the
        // serial queues, so they return only after the work queued earlier has finished and
        // nothing is still writing when the base class tears down.
        if (lib) {
            lib->work().seen().sync([] {});
            lib->work().redraws().sync([] {});
        }
        Toasts::shared().resetForTesting();
        EditsFixture::TearDown();
    }

    // Runs shell commands in the library folder: the user's own file operations.
    void sh(const QString& script)
    {
        // A failed ASSERT in this helper ends only the helper. The test is marked as failed but
        // its body continues with the next statement.
        QProcess shell;
        shell.setWorkingDirectory(root());
        // With -e the shell stops at the first failing command and returns its status, so a
        // mistyped script shows up in the exit code below.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), script});
        ASSERT_TRUE(shell.waitForFinished(30000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }

    // A file node with its facts as the library records them at adding.
    Node addFile(const QString& rel, const QByteArray& bytes, const std::optional<QString>& parent = std::nullopt,
                 const QString& mime = QStringLiteral("text/plain"))
    {
        // The file is written before its row is stored, so a pass that sees the row also finds the
        // file. No identity is set on the node; recording it is left to the watch, which
        // waitForWatch then checks.
        makeFile(rel, bytes);
        Node n;
        n.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        n.spaceID = lib->space()->id;
        n.parentID = parent;
        // The title is the full file name with its extension. Tests that need a title without one
        // change the row themselves.
        n.title = QFileInfo(rel).fileName();
        n.position = lib->nextOrderKey(parent);
        n.path = rel;
        n.mime = mime;
        n.byteSize = bytes.size();
        n.createdAt = n.updatedAt = Date::now();
        return store(n);
    }

    // Waits until the watch is running, its passes are done and every given
    // node's file identity is known, so that moves can be followed.
    void waitForWatch(const QStringList& ids = {})
    {
        DiskSync& sync = lib->diskSync();
        ASSERT_TRUE(waitUntil(
            [&] {
                // Idle means that the watcher exists, no pass is running or queued, and neither
                // timer that can start another pass is active. Checking only for a running pass
                // would succeed in the pause between two passes.
                if (!lib->watcher() || sync.running() || sync.next() || sync.soon().isActive() ||
                    DiskSyncProbe(sync).settleWork().isActive())
                    return false;
                // Being idle is not enough, since that can also be true before a pass has looked
                // at files just added. Requiring the identities proves that these nodes have been
                // visited.
                for (const QString& id : ids)
                    if (!lib->fileIDs().contains(id)) return false;
                return true;
            },
            30s));
    }

    // T selects the reader for the single column: optional text, optional 64-bit integer, and
    // otherwise a date. A new result type needs its own branch, or it falls through to the date.
    template <typename T>
    T column(const QString& sql, const QString& id)
    {
        auto rows = db().query<T>(sql, {id}, [](SQLite::Statement& s) {
            if constexpr (std::is_same_v<T, std::optional<QString>>)
                return s.text(0);
            else if constexpr (std::is_same_v<T, std::optional<qint64>>)
                return s.int64(0);
            else
                return s.date(0);
        });
        // No matching row gives an empty T instead of a failure.
        return rows.empty() ? T() : rows.front();
    }
    std::optional<qint64> storedInteger(const QString& field, const QString& id)
    {
        // The column name is joined into the text because SQL parameters can stand for values
        // only; the id is bound as usual.
        return column<std::optional<qint64>>(QStringLiteral("SELECT ") + field + QStringLiteral(" FROM nodes WHERE id = ?"),
                                             id);
    }
    qint64 count(const QString& sql)
    {
        // Taking the front is valid for the queries used here, since count(*) without grouping
        // returns exactly one row even when nothing matches.
        return db().query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); }).front();
    }
    // Reads the identity from disk at the moment of the call and dereferences the result, so the
    // path must exist by then.
    quint64 identityOf(const QString& rel) { return FileIdentity::of(abs(rel))->fileIdentifier(); }

    QObject context;
    QSet<QString> announced;
};

TEST_F(DiskSyncTest, TheFirstPassRecordsTheIdentitiesOfFilesAndFolders)
{
    const Node plans = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
    const Node a = addFile(QStringLiteral("My Space/Plans/a.txt"), "alpha", plans.id);
    // 12 is a marker no real file here would have as its time; if the pass wrote a time for the
    // folder, the later comparison with 12 would fail.
    db().run(QStringLiteral("UPDATE nodes SET file_modified = 12 WHERE id = ?"), {plans.id});
    waitForWatch({plans.id, a.id});

    EXPECT_EQ(lib->fileIDs().value(a.id), identityOf(QStringLiteral("My Space/Plans/a.txt")));
    EXPECT_EQ(lib->fileIDs().value(plans.id), identityOf(QStringLiteral("My Space/Plans")));
    EXPECT_FALSE(lib->fileTimes().contains(plans.id)); // folders record no time
    // waitForWatch looks at the identities held in memory. This drains the queue so that the rows
    // read next have been written as well.
    lib->work().seen().sync([] {});
    // SQLite integers are signed 64-bit, so an identity with its top bit set is stored as a
    // negative number. The cast back to unsigned restores the value for the comparison.
    EXPECT_EQ(static_cast<quint64>(*storedInteger(QStringLiteral("file_id"), a.id)),
              identityOf(QStringLiteral("My Space/Plans/a.txt")));
    EXPECT_EQ(static_cast<quint64>(*storedInteger(QStringLiteral("file_id"), plans.id)),
              identityOf(QStringLiteral("My Space/Plans")));
    // A folder's stored time stays as it was; a file's is the one on disk.
    EXPECT_EQ(column<std::optional<Date>>(QStringLiteral("SELECT file_modified FROM nodes WHERE id = ?"), plans.id),
              Date{12});
    EXPECT_NEAR(column<std::optional<Date>>(QStringLiteral("SELECT file_modified FROM nodes WHERE id = ?"), a.id)
                    ->seconds,
                QFileInfo(abs(QStringLiteral("My Space/Plans/a.txt"))).lastModified().toMSecsSinceEpoch() / 1000.0,
                0.01);
    EXPECT_TRUE(announced.isEmpty()); // identities alone announce nothing
}

TEST_F(DiskSyncTest, ARewrittenFileGetsItsNewFactsAndLosesItsExtractedText)
{
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    // Seeds extracted text that matches the old content, so its disappearance below can only come
    // from following the rewrite.
    db().run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'file', 'alpha')"), {a.id});
    waitForWatch({a.id});
    const qint64 editsBefore = lib->editRevision();

    // The redirection truncates and refills the same file, so its identity stays while its size
    // goes from 5 to 17 bytes. The wait below relies on those 17 characters.
    sh(QStringLiteral("printf 'a longer text now' > 'My Space/a.txt'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(a.id)->byteSize == 17; }, followed));

    const QFileInfo info(abs(QStringLiteral("My Space/a.txt")));
    const double modified = info.lastModified().toMSecsSinceEpoch() / 1000.0;
    EXPECT_EQ(storedInteger(QStringLiteral("byte_size"), a.id), 17);
    EXPECT_NEAR(lib->fileTimes().value(a.id), modified, 0.01);
    // The node's update time is taken from the file's modification time, not from the moment the
    // pass noticed the change.
    EXPECT_NEAR(lib->node(a.id)->updatedAt.seconds, modified, 0.01);
    EXPECT_EQ(lib->fileIDs().value(a.id), identityOf(QStringLiteral("My Space/a.txt")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text")), 0);
    EXPECT_GT(lib->editRevision(), editsBefore);
    EXPECT_TRUE(announced.contains(a.id));
}

TEST_F(DiskSyncTest, ARenamedFileKeepsItsIdNotesAndPlaceAndTakesTheNewName)
{
    const Node a = addFile(QStringLiteral("My Space/Report.pdf"), "%PDF-", std::nullopt, QStringLiteral("application/pdf"));
    // The title is set without the extension to show that a rename respects this form, and the
    // place and colour get values that a newly made node would not have by chance.
    db().run(QStringLiteral("UPDATE nodes SET title = 'Report', x = 40, y = 70, color = 'red' WHERE id = ?"), {a.id});
    db().run(QStringLiteral("INSERT INTO links (node_id, url, notes) VALUES (?, 'x', 'my notes')"), {a.id});
    // The rows were changed directly in the database, so the library's copy in memory has to be
    // reloaded before it is used as the reference.
    lib->refresh();
    const Node before = *lib->node(a.id);
    waitForWatch({a.id});

    sh(QStringLiteral("mv 'My Space/Report.pdf' 'My Space/Final.pdf'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(a.id)->path == u"My Space/Final.pdf"; }, followed));

    const Node after = *lib->node(a.id);
    EXPECT_EQ(after.title, QStringLiteral("Final")); // titled without its extension, as before
    EXPECT_EQ(after.x, 40);
    EXPECT_EQ(after.y, 70);
    EXPECT_EQ(after.position, before.position);
    EXPECT_EQ(after.color, NodeColor::red);
    EXPECT_EQ(storedPath(a.id), QStringLiteral("My Space/Final.pdf"));
    EXPECT_EQ(column<std::optional<QString>>(QStringLiteral("SELECT notes FROM links WHERE node_id = ?"), a.id),
              QStringLiteral("my notes"));
    // Still one node in total: the rename was not taken as a deletion together with a new file,
    // which would leave two.
    EXPECT_EQ(lib->nodes().size(), 1);
    EXPECT_FALSE(after.deletedAt);
    EXPECT_TRUE(announced.contains(a.id));
}

TEST_F(DiskSyncTest, AFileMovedIntoAnotherFolderGoesToItsFreeSpotAndComesLast)
{
    const Node plans = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
    // This card occupies the folder at (30, 100), so the arriving file has to find a place around
    // it and an order key after it.
    const Node inside = add(NodeKind::link, QStringLiteral("l"), plans.id, std::nullopt, 30, 100);
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    waitForWatch({plans.id, a.id});

    sh(QStringLiteral("mv 'My Space/a.txt' 'My Space/Plans/a.txt'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(a.id)->parentID == plans.id; }, followed));

    // The expected y adds up as 100 + 75 + 28 = 203 for the top of the free row, plus 132 for half
    // a row, which makes 335. The x of 30 is that of the card above.
    const Node moved = *lib->node(a.id);
    EXPECT_EQ(moved.path, QStringLiteral("My Space/Plans/a.txt"));
    EXPECT_EQ(moved.title, QStringLiteral("a.txt"));
    // Below the link card (centre 100, half height 75), a gap of 28 and half a row.
    EXPECT_EQ(QPointF(moved.x, moved.y), QPointF(30, 335));
    // Order keys are compared as bytes, here through their UTF-8 form.
    EXPECT_GT(moved.position.toUtf8(), inside.position.toUtf8());
    EXPECT_EQ(lib->children(plans.id).size(), 2);
    EXPECT_TRUE(lib->children(std::nullopt).size() == 1);
}

TEST_F(DiskSyncTest, AMovedFolderOfAThousandFilesIsOneMoveOfOneItem)
{
    const Node big = add(NodeKind::folder, QStringLiteral("Big"), std::nullopt, QStringLiteral("My Space/Big"));
    std::vector<Node> files;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        makeFile(QStringLiteral("My Space/Big/") + name, "x");
        Node n;
        n.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        n.spaceID = lib->space()->id;
        n.parentID = big.id;
        n.title = name;
        // Zero padding to four digits, as in a0007 or a0123, makes the text order of the keys
        // agree with the numeric order of the files.
        n.position = QStringLiteral("a%1").arg(i, 4, 10, QChar(u'0'));
        n.path = QStringLiteral("My Space/Big/") + name;
        n.byteSize = 1;
        n.createdAt = n.updatedAt = Date::now();
        files.push_back(n);
    }
    // The rows go in as one transaction and bypass the library's memory, hence the refresh that
    // follows.
    db().transaction([&] { Library::insertNodeRows(files, db()); });
    lib->refresh();
    QStringList ids{big.id};
    for (const Node& n : files) ids.push_back(n.id);
    // Waits for all 1001 identities, the folder's included, as the folder's own is what links
    // Moved to Big.
    waitForWatch(ids);

    // The rename touches one directory entry. The files inside keep their names and parent, and
    // only the front part of their stored paths changes.
    sh(QStringLiteral("mv 'My Space/Big' 'My Space/Moved'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(big.id)->path == u"My Space/Moved"; }, followed));

    EXPECT_EQ(lib->nodes().size(), 1001);
    EXPECT_EQ(lib->node(big.id)->title, QStringLiteral("Moved"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM nodes WHERE deleted_at IS NOT NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM nodes WHERE path LIKE 'My Space/Moved/%'")), 1000);
    for (const Node& n : files) {
        const Node now = *lib->node(n.id);
        // ASSERT stops at the first wrong file instead of reporting up to a thousand of them.
        ASSERT_EQ(now.path, QStringLiteral("My Space/Moved/") + n.title);
        ASSERT_EQ(now.parentID, big.id);
        ASSERT_EQ(now.title, n.title);
    }
    // Compared for equality, not containment: the children's paths changed too, yet only the
    // folder is announced.
    EXPECT_EQ(announced, QSet<QString>{big.id});
}

TEST_F(DiskSyncTest, AFileDeletedInFilesGoesToTheTrashWithoutANotice)
{
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    const Node b = addFile(QStringLiteral("My Space/b.txt"), "beta");
    waitForWatch({a.id, b.id});

    sh(QStringLiteral("rm 'My Space/a.txt'"));
    ASSERT_TRUE(waitUntil([&] { return lib->node(a.id)->deletedAt.has_value(); }, followed));
    EXPECT_TRUE(column<std::optional<Date>>(QStringLiteral("SELECT deleted_at FROM nodes WHERE id = ?"), a.id));
    EXPECT_FALSE(lib->node(b.id)->deletedAt);
    EXPECT_EQ(lib->children(std::nullopt).size(), 1);
    EXPECT_FALSE(lib->undo().canUndo()); // not an edit of the user's in this application
    // The notice waits for a quiet time and counts only bursts above 50.
    ASSERT_TRUE(waitUntil([&] { return !DiskSyncProbe(lib->diskSync()).deletedInFinderWork().isActive(); }, followed));
    // Checked only once the timer has stopped, because the list would also be empty while a notice
    // was still pending.
    EXPECT_TRUE(Toasts::shared().items().empty());
}

TEST_F(DiskSyncTest, ManyFilesDeletedAtOnceGiveOneNoticeWithShow)
{
    const Node many = add(NodeKind::folder, QStringLiteral("Many"), std::nullopt, QStringLiteral("My Space/Many"));
    QStringList ids;
    // 60 files lie above the limit of 50, so this burst earns a notice.
    for (int i = 0; i < 60; ++i)
        ids.push_back(addFile(QStringLiteral("My Space/Many/f%1.txt").arg(i), "x", many.id).id);
    waitForWatch(ids);
    struct Canvas : QuietCanvas {
        int shown = 0;
        void showTrash() override { ++shown; }
    } canvas;
    const int& shown = canvas.shown;
    // Declared after the canvas, so it is destroyed first and the provided pointer never outlives
    // its object.
    const ScopedProvider<CanvasHost> showing(&canvas);

    // The asterisk stands outside the quotes so that the shell expands it. Only the files are
    // removed; the folder stays, as the last check confirms.
    sh(QStringLiteral("rm 'My Space/Many/'*.txt"));
    // The notice comes after 2 s without deletions, on top of the passes.
    ASSERT_TRUE(waitUntil([] { return !Toasts::shared().items().empty(); }, followed + 2s));

    const Toasts::Toast& toast = Toasts::shared().items().front();
    EXPECT_EQ(toast.id, QStringLiteral("deleted-in-finder"));
    EXPECT_EQ(toast.title, QStringLiteral("60 items deleted in Files are in the Trash"));
    EXPECT_EQ(toast.icon, QStringLiteral("trash"));
    ASSERT_TRUE(toast.action);
    EXPECT_EQ(toast.action->label, QStringLiteral("Show"));
    // Runs the action as a click would; it reaches the canvas provided above and raises its
    // counter to 1.
    toast.action->run();
    EXPECT_EQ(shown, 1);
    for (const QString& id : ids) EXPECT_TRUE(lib->node(id)->deletedAt);
    EXPECT_FALSE(lib->node(many.id)->deletedAt);
}

TEST_F(DiskSyncTest, AFileDeletedInFilesAndTakenBackOutOfTheSystemTrashIsPutBack)
{
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    waitForWatch({a.id});
    QTemporaryDir systemTrash;
    const QString away = systemTrash.path() + QStringLiteral("/a.txt");

    // A move within one file system is a rename and keeps the file's identity, which is what lets
    // the file be recognised when it returns under another name.
    sh(QStringLiteral("mv 'My Space/a.txt' '") + away + u'\'');
    // The deletion must have been followed before the file comes back. Otherwise both moves could
    // fall into one look at the disk and pass for a plain rename.
    ASSERT_TRUE(waitUntil([&] { return lib->node(a.id)->deletedAt.has_value(); }, followed));
    // Taken after the file went to the Trash, so the later comparison shows that putting it back
    // leaves the update time alone.
    const Date updated = lib->node(a.id)->updatedAt;
    EXPECT_TRUE(lib->children(std::nullopt).isEmpty());

    sh(QStringLiteral("mv '") + away + QStringLiteral("' 'My Space/back.txt'"));
    ASSERT_TRUE(waitUntil([&] { return !lib->node(a.id)->deletedAt; }, followed));

    const Node back = *lib->node(a.id);
    EXPECT_EQ(back.path, QStringLiteral("My Space/back.txt"));
    EXPECT_EQ(storedPath(a.id), QStringLiteral("My Space/back.txt"));
    EXPECT_EQ(back.title, QStringLiteral("back.txt"));
    EXPECT_EQ(back.updatedAt, updated);
    EXPECT_FALSE(column<std::optional<Date>>(QStringLiteral("SELECT deleted_at FROM nodes WHERE id = ?"), a.id));
    EXPECT_EQ(lib->nodes().size(), 1);
    EXPECT_EQ(lib->children(std::nullopt).size(), 1);
    EXPECT_TRUE(announced.contains(a.id));
}

TEST_F(DiskSyncTest, AChangedPictureGetsItsNewSizeARenewedThumbnailAndARedraw)
{
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString png = abs(QStringLiteral("My Space/p.png"));
    // QImage does not create missing folders when saving, so the space's folder has to exist
    // first.
    QDir().mkpath(QFileInfo(png).path());
    ASSERT_TRUE(small.save(png));
    // The picture's bytes are read before addFile writes them back to the same path, so the node
    // gets the true size of the PNG.
    const Node p = addFile(QStringLiteral("My Space/p.png"), readFile(png), std::nullopt, QStringLiteral("image/png"));
    db().run(QStringLiteral("UPDATE nodes SET width = 100, height = 50 WHERE id = ?"), {p.id});
    lib->refresh();
    // A red thumbnail of the old picture is put in place, so that a blue one found later must have
    // been made anew.
    ASSERT_TRUE(small.save(lib->thumbURL(p.id), "JPEG"));
    EXPECT_EQ(lib->redrawCount(p.id), 0);
    waitForWatch({p.id});
    const qint64 revision = lib->revision();

    QImage large(200, 80, QImage::Format_RGB32);
    large.fill(Qt::blue);
    const QString elsewhere = dir.path() + QStringLiteral("/large.png");
    ASSERT_TRUE(large.save(elsewhere));
    // The picture is encoded elsewhere and then copied over the old one, which keeps the file and
    // its identity while replacing its content.
    sh(QStringLiteral("cp '") + elsewhere + QStringLiteral("' 'My Space/p.png'"));
    ASSERT_TRUE(waitUntil([&] { return lib->redrawCount(p.id) == 1; }, followed));

    EXPECT_EQ(lib->node(p.id)->width, 200);
    EXPECT_EQ(lib->node(p.id)->height, 80);
    EXPECT_EQ(storedInteger(QStringLiteral("width"), p.id), 200);
    EXPECT_EQ(storedInteger(QStringLiteral("height"), p.id), 80);
    const QImage thumb(lib->thumbURL(p.id));
    EXPECT_EQ(thumb.size(), QSize(200, 80));
    // Samples the centre of the 200 by 80 thumbnail. A threshold is used because JPEG is lossy and
    // pure blue may not come back as exactly 255.
    EXPECT_GT(qBlue(thumb.pixel(100, 40)), 200);
    EXPECT_GT(lib->revision(), revision);
    // No half-written file is left beside the thumbnail.
    EXPECT_EQ(QDir(lib->dataDir() + QStringLiteral("/thumbs")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(DiskSyncTest, FilesAndFoldersThatAppearBecomeCardsInFreeSpots)
{
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    waitForWatch({a.id});

    sh(QStringLiteral("mkdir 'My Space/New' && cp 'My Space/a.txt' 'My Space/copy.txt' && "
                      "mkdir -p 'My Space/Tree/inner' && echo one > 'My Space/Tree/inner/one.txt'"));
    // Six nodes are a.txt, New, copy.txt, Tree, inner and one.txt; folders count as items just
    // like files.
    ASSERT_TRUE(waitUntil([&] { return lib->nodes().size() == 6; }, followed));

    // The library chose the ids of the new nodes, so they are looked up by path. An unknown path
    // gives a blank node, and the checks below then fail on its fields.
    const auto byPath = [&](const QString& path) {
        for (const Node& n : lib->nodes())
            if (n.path == path) return n;
        return Node();
    };
    const Node folder = byPath(QStringLiteral("My Space/New"));
    const Node copy = byPath(QStringLiteral("My Space/copy.txt"));
    const Node tree = byPath(QStringLiteral("My Space/Tree"));
    const Node inner = byPath(QStringLiteral("My Space/Tree/inner"));
    const Node one = byPath(QStringLiteral("My Space/Tree/inner/one.txt"));
    EXPECT_EQ(folder.kind, NodeKind::folder);
    EXPECT_EQ(folder.title, QStringLiteral("New"));
    EXPECT_FALSE(folder.parentID);
    EXPECT_EQ(copy.kind, NodeKind::file);
    EXPECT_EQ(copy.byteSize, 5);
    EXPECT_EQ(inner.parentID, tree.id);
    EXPECT_EQ(one.parentID, inner.id);
    // Below the card of a.txt (224 high), one after the other in the order of their paths.
    EXPECT_EQ(QPointF(folder.x, folder.y), QPointF(0, 112 + 160));
    // The columns are 256 apart, and y is 112 + 160 = 272 for all three. Paths sort with capitals
    // before small letters, so the order is New, Tree, copy.txt.
    EXPECT_EQ(QPointF(tree.x, tree.y), QPointF(256, 112 + 160));
    EXPECT_EQ(QPointF(copy.x, copy.y), QPointF(512, 112 + 160));
    EXPECT_EQ(static_cast<quint64>(*storedInteger(QStringLiteral("file_id"), copy.id)),
              identityOf(QStringLiteral("My Space/copy.txt")));
    // Only a.txt, New, Tree and copy.txt lie at the top level; inner and one.txt hang below Tree.
    EXPECT_EQ(lib->children(std::nullopt).size(), 4);
    EXPECT_TRUE(FileArrivals::arrivingPaths().isEmpty());
}

TEST_F(DiskSyncTest, AFileTheApplicationIsAddingItselfIsNotAddedTwice)
{
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    waitForWatch({a.id});
    // The claim on the folder covers its content as well: f.txt must stay out along with mine,
    // while theirs.txt beside it is taken in.
    FileArrivals::noteArriving(QStringLiteral("My Space/mine"));

    sh(QStringLiteral("mkdir 'My Space/mine' && echo x > 'My Space/mine/f.txt' && echo y > 'My Space/theirs.txt'"));
    ASSERT_TRUE(waitUntil([&] { return lib->nodes().size() == 2; }, followed));
    // The count may reach 2 while another pass is still due, so it is checked again once the watch
    // is idle.
    waitForWatch();
    EXPECT_EQ(lib->nodes().size(), 2);

    // Once the claim is given up, the next look takes the folder in.
    FileArrivals::forgetArriving({QStringLiteral("My Space/mine")});
    // A further file operation gives the watch a reason to look again.
    sh(QStringLiteral("echo z > 'My Space/later.txt'"));
    // Five nodes are a.txt, theirs.txt, later.txt, and now the folder mine with its f.txt.
    ASSERT_TRUE(waitUntil([&] { return lib->nodes().size() == 5; }, followed));
}

TEST_F(DiskSyncTest, NothingInsideTheDataFolderOrOutsideTheSpacesBecomesAnItem)
{
    const Node a = addFile(QStringLiteral("My Space/a.txt"), "alpha");
    waitForWatch({a.id});
    // Listed once the watch is idle, so that files made while the library started up count as
    // already there.
    const QStringList before = QDir(lib->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // Only real.txt should be taken in. It is created last, so its arrival shows that the watch
    // has looked at the disk after the others were written.
    sh(QStringLiteral("mkdir -p .corbelia/extra && echo x > .corbelia/extra/f.txt && echo y > .corbelia/g.txt && "
                      "echo z > top.txt && mkdir -p 'My Space/node_modules/pkg' && "
                      "echo x > 'My Space/node_modules/pkg/i.js' && echo r > 'My Space/real.txt'"));
    ASSERT_TRUE(waitUntil([&] { return lib->nodes().size() == 2; }, followed));
    waitForWatch();
    EXPECT_EQ(lib->nodes().size(), 2);
    for (const Node& n : lib->nodes()) EXPECT_TRUE(n.path == u"My Space/a.txt" || n.path == u"My Space/real.txt");
    // The sync writes nothing of its own into the data folder.
    QStringList after = QDir(lib->dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The two entries the script itself put directly into the data folder are taken out before
    // comparing; f.txt lies inside extra and is not listed separately.
    after.removeAll(QStringLiteral("extra"));
    after.removeAll(QStringLiteral("g.txt"));
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace corbelia::test
