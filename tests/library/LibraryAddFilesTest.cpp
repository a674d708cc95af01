// Adding files and folders from outside the library: what becomes an item,
// where it lands, what is copied and what is linked, and what is refused.

#include "AddFilesFixture.h"
#include "library/OrderKeys.h"

#include "library/CardGeometry.h"
#include "platform/FileIdentity.h"

#include <mutex>

#include <QDirIterator>
#include <QLocale>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace corbelia::test {
namespace {

// Where the dropped folder lies decides how it comes in: from `temporary` and `insideLibrary` the
// files are expected to be copied into the target folder, from `ordinary` they stay in place and
// the items point at them. The nested-folder test runs once for each value with the same tree and
// the same expectations otherwise.
enum class Source { temporary, ordinary, insideLibrary };

class AddFolderTest : public AddFilesFixture, public ::testing::WithParamInterface<Source> {};

// What one item should look like. The table of these is keyed by title alone, so the titles in the
// dropped tree have to differ from each other even across folders; a second `a.txt` deeper down
// would need another key.
struct Expected {
    QString parent; // relative path of the parent inside the dropped folder; "" for the top
    NodeKind kind;
    // An empty string on a file means its type is not checked, as with `pyvenv.cfg`. Folders are
    // left empty too, and are expected to hold no type at all.
    QString mime;
};

TEST_P(AddFolderTest, ANestedFolderBecomesItemsWithTheirPlacesAndKinds)
{
    const Source source = GetParam();
    // `docs()` stands for a folder the user keeps files in, which is linked. The third place lies
    // under the library's root but is not an item yet, so adding it still copies it into the
    // target.
    const QString base = source == Source::temporary ? temporary()
                         : source == Source::ordinary ? docs()
                                                      : abs(QStringLiteral("Outside"));
    const QString project = base + QStringLiteral("/Project");
    put(project + QStringLiteral("/a.txt"), "alpha");
    put(project + QStringLiteral("/B.md"), "# B\n");
    put(project + QStringLiteral("/file2.txt"), "2");
    put(project + QStringLiteral("/file10.txt"), "10");
    putPicture(project + QStringLiteral("/pic.png"), 40, 30);
    // A `.part` in the middle of a name does not make a file junk. Its counterpart `report.PART`
    // in the junk list ends that way and is left out, although in capitals.
    put(project + QStringLiteral("/report.part.pdf"), "%PDF-1.4");
    // `Venv` comes in while `venv` in the junk list does not, though both hold a `pyvenv.cfg`, so
    // the folder's name is matched by case. The two need a volume that tells upper from lower
    // case; elsewhere they would be one folder.
    put(project + QStringLiteral("/Venv/pyvenv.cfg"), "home = /usr");
    put(project + QStringLiteral("/sub/inner.json"), "{}");
    // A plain file called `node_modules` is kept. The folder of that name in the junk list is left
    // out, so the rule depends on the kind of entry as well as its name.
    put(project + QStringLiteral("/sub/node_modules"), "a file by that name");
    put(project + QStringLiteral("/sub/deeper/x.py"), "print(1)\n");
    // Junk and tool folders, none of which may come in.
    for (const char* junk : {".DS_Store", "~$memo.docx", "notes.txt~", "report.PART", "x.sb-1a2b", "Icon\r",
                             "dl.crdownload", ".hidden/y.txt", "node_modules/pkg/index.js", "__pycache__/m.pyc",
                             "Pods/P.txt", "DerivedData/d.txt", "venv/pyvenv.cfg", "venv/lib.py"})
        put(project + u'/' + QString::fromUtf8(junk));

    const Node inbox = *lib->newNode(NodeKind::folder, QStringLiteral("Inbox"), std::nullopt, {0, 0});
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("Notes"), inbox.id, {0, 0});
    // Making the two items above leaves undo steps of its own. Clearing them lets the later checks
    // count the addition's single step and be sure that `undo()` takes back the addition.
    lib->undo().removeAllActions();

    const Added added = addAndWait({project}, inbox.id);
    ASSERT_EQ(added.returned.size(), 1);
    ASSERT_EQ(added.completions, 1);
    // The ids handed back at once and those given to the completion must be the same list, so a
    // caller may use the returned ids before the copies have arrived.
    EXPECT_EQ(*added.completed, added.returned);
    const QString topID = added.returned.front();

    const std::map<QString, Expected> expected = {
        {QStringLiteral("Project"), {QString(), NodeKind::folder, QString()}},
        {QStringLiteral("a.txt"), {QStringLiteral("Project"), NodeKind::file, QStringLiteral("text/plain")}},
        {QStringLiteral("B.md"), {QStringLiteral("Project"), NodeKind::file, QStringLiteral("text/markdown")}},
        {QStringLiteral("file2.txt"), {QStringLiteral("Project"), NodeKind::file, QStringLiteral("text/plain")}},
        {QStringLiteral("file10.txt"), {QStringLiteral("Project"), NodeKind::file, QStringLiteral("text/plain")}},
        {QStringLiteral("pic.png"), {QStringLiteral("Project"), NodeKind::file, QStringLiteral("image/png")}},
        {QStringLiteral("report.part.pdf"),
         {QStringLiteral("Project"), NodeKind::file, QStringLiteral("application/pdf")}},
        {QStringLiteral("Venv"), {QStringLiteral("Project"), NodeKind::folder, QString()}},
        {QStringLiteral("pyvenv.cfg"), {QStringLiteral("Project/Venv"), NodeKind::file, QString()}},
        {QStringLiteral("sub"), {QStringLiteral("Project"), NodeKind::folder, QString()}},
        {QStringLiteral("inner.json"),
         {QStringLiteral("Project/sub"), NodeKind::file, QStringLiteral("application/json")}},
        {QStringLiteral("node_modules"), {QStringLiteral("Project/sub"), NodeKind::file, QString()}},
        {QStringLiteral("deeper"), {QStringLiteral("Project/sub"), NodeKind::folder, QString()}},
        {QStringLiteral("x.py"), {QStringLiteral("Project/sub/deeper"), NodeKind::file, QStringLiteral("text/x-python")}},
    };

    // Every item under the top, by its path inside the dropped folder.
    std::map<QString, Node> found;
    // Walks the items from the top down and joins their titles into a path such as
    // `Project/sub/inner.json`. The lambda is held in a `std::function` because it calls itself.
    // Finding a path already present means two siblings share a title, which would otherwise
    // silently overwrite one of them in the map.
    std::function<void(const Node&, const QString&)> gather = [&](const Node& n, const QString& inside) {
        const QString here = inside.isEmpty() ? n.title : inside + u'/' + n.title;
        EXPECT_FALSE(found.count(here)) << here.toStdString();
        found[here] = n;
        for (const Node& c : lib->children(n.id)) gather(c, here);
    };
    gather(*lib->node(topID), QString());
    // Equal counts here, together with the lookup of each title below, show that no junk came in:
    // an extra item would break the count, and one in place of another would not be found in the
    // table.
    ASSERT_EQ(found.size(), expected.size());

    const bool copied = source != Source::ordinary;
    const QString targetFolder = abs(*inbox.path);
    for (const auto& [inside, n] : found) {
        SCOPED_TRACE(inside.toStdString());
        const auto want = expected.find(n.title);
        ASSERT_NE(want, expected.end());
        // `lastIndexOf` gives -1 for the top, which has no slash, and `left(-1)` returns the whole
        // string; the `max` turns that into an empty parent. For `Project/sub/inner.json` the last
        // slash is at 11, which leaves `Project/sub`.
        const QString parentInside = inside.left(std::max<qsizetype>(0, inside.lastIndexOf(u'/')));
        EXPECT_EQ(parentInside, want->second.parent);
        EXPECT_EQ(n.kind, want->second.kind);
        EXPECT_EQ(n.spaceID, lib->space()->id);
        const QString from = base + u'/' + inside;
        // `placed` is the file the item should now stand for: the copy under the target folder, or
        // the source itself when linked. A copied item stores its path relative to the library's
        // root, a linked one stores the absolute path.
        const QString placed = copied ? targetFolder + u'/' + inside : from;
        EXPECT_EQ(n.path, copied ? relativePath(placed, root()) : from);
        if (n.kind == NodeKind::file) {
            if (!want->second.mime.isEmpty()) {
                EXPECT_EQ(n.mime, want->second.mime);
            }
            EXPECT_EQ(n.byteSize, QFileInfo(from).size());
            EXPECT_EQ(readFile(placed), readFile(from));
            EXPECT_EQ(n.color, NodeColor::gray);
        } else {
            EXPECT_NE(n.color, NodeColor::gray);
            EXPECT_FALSE(n.mime);
        }
        EXPECT_TRUE(QFileInfo::exists(from)) << "the source stays where it was";
        // Reads the stored row instead of the `Node`, so that the file's identity and time are
        // known to have reached the database. SQLite integers are signed, hence the identifier is
        // cast to `qint64` before it is compared.
        const auto row = db().query<std::pair<qint64, double>>(
            QStringLiteral("SELECT file_id, file_modified FROM nodes WHERE id = ?"), {n.id},
            [](SQLite::Statement& s) { return std::pair(s.int_(0), s.double_(1)); });
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row.front().first, static_cast<qint64>(FileIdentity::of(placed)->fileIdentifier()));
        // A folder's time moves on while its contents arrive; a file's is the one it was placed with.
        if (n.kind == NodeKind::file) {
            // The column holds seconds with a fraction while Qt gives whole milliseconds, so the
            // two can differ by a rounding. Two milliseconds of slack absorb that and still catch
            // a time taken from another moment.
            EXPECT_NEAR(row.front().second, QFileInfo(placed).lastModified().toMSecsSinceEpoch() / 1000.0, 0.002);
        }
        // The library's table of file identities must agree with the row just read, since both
        // describe the file where it was placed.
        EXPECT_EQ(lib->fileIDs().value(n.id), FileIdentity::of(placed)->fileIdentifier());
    }
    EXPECT_EQ(found[QStringLiteral("Project/pic.png")].width, 40);
    EXPECT_EQ(found[QStringLiteral("Project/pic.png")].height, 30);

    // The file manager's order, four to a row.
    const QStringList order = {QStringLiteral("a.txt"),           QStringLiteral("B.md"),
                               QStringLiteral("file2.txt"),       QStringLiteral("file10.txt"),
                               QStringLiteral("pic.png"),         QStringLiteral("report.part.pdf"),
                               QStringLiteral("sub"),             QStringLiteral("Venv")};
    // Case is ignored and numbers are compared by value, with folders standing among the files. By
    // plain character codes `B.md` and `Venv` would come before `a.txt`, and `file10.txt` before
    // `file2.txt`.
    EXPECT_EQ(childTitles(topID), order);
    // Starts empty, so the first call to `orderKeyAfter` gives the key of a first child. Each
    // later key must be exactly the one after its predecessor, not merely a larger one.
    std::optional<QString> key;
    for (int i = 0; i < order.size(); ++i) {
        const Node& n = found[QStringLiteral("Project/") + order[i]];
        key = orderKeyAfter(key);
        EXPECT_EQ(n.position, *key);
        // Columns are 256 apart and rows 264, counted from the folder's own origin. Item 5,
        // `report.part.pdf`, has remainder 1 and quotient 1, so it lies at (256, 264). The
        // quotient must be a whole-number division, or cards would slide down along a row.
        EXPECT_EQ(QPointF(n.x, n.y), QPointF((i % 4) * 256, (i / 4) * 264));
    }

    const Node top = *lib->node(topID);
    EXPECT_EQ(top.parentID, inbox.id);
    // The dropped folder goes after the last item already in the target, so its key follows that
    // of the page.
    EXPECT_EQ(top.position, orderKeyAfter(page.position));
    EXPECT_EQ(QPointF(top.x, top.y), QPointF(100, 100));
    EXPECT_EQ(childTitles(inbox.id), (QStringList{QStringLiteral("Notes"), QStringLiteral("Project")}));

    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Add Files"));
    EXPECT_TRUE(lib->fileArrivals().importing().isEmpty());
    EXPECT_TRUE(FileArrivals::arrivingPaths().isEmpty());
    EXPECT_EQ(lib->importProgress(), nullptr);
    EXPECT_FALSE(lib->lastFailure()) << lib->lastFailure().value_or(QString()).toStdString();
    EXPECT_TRUE(QDir(root() + QStringLiteral("/.corbelia/staging")).isEmpty()) << "staging folders are gone";

    // Undoing takes the addition back as one step.
    lib->undo().undo();
    // Undo puts the added top in the Trash instead of erasing it, so its id can still be asked
    // about here.
    EXPECT_TRUE(lib->isTrashed(topID));
    EXPECT_EQ(childTitles(inbox.id), (QStringList{QStringLiteral("Notes")}));
}

INSTANTIATE_TEST_SUITE_P(Places, AddFolderTest,
                         ::testing::Values(Source::temporary, Source::ordinary, Source::insideLibrary),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             // These strings become part of the test's name, and GoogleTest allows
                             // only letters, digits and underscores there.
                             switch (info.param) {
                             case Source::temporary:
                                 return std::string("FromTheTemporaryFolderIsCopied");
                             case Source::ordinary:
                                 return std::string("FromAnOrdinaryFolderIsLinked");
                             case Source::insideLibrary:
                                 return std::string("FromInsideTheLibraryIsCopied");
                             }
                             // Each enumerator returns above; this line gives the lambda a value
                             // for the path the compiler still sees after the switch.
                             return std::string();
                         });

using AddFilesTest = AddFilesFixture;

TEST_F(AddFilesTest, NamesThatClashGetFreeNamesAndTheFirstFileIsUntouched)
{
    const Node inbox = *lib->newNode(NodeKind::folder, QStringLiteral("Inbox"), std::nullopt, {0, 0});
    const Node present =
        add(NodeKind::file, QStringLiteral("a.txt"), inbox.id, *inbox.path + QStringLiteral("/a.txt"));
    // Both dropped files are called `a.txt`, so a free name has to be free of the item already
    // there and also of the file placed just before. The number goes ahead of the extension: the
    // first becomes `a 2.txt`, the second `a 3.txt`.
    put(temporary() + QStringLiteral("/one/a.txt"), "one");
    put(temporary() + QStringLiteral("/two/a.txt"), "two");

    const Added added = addAndWait({temporary() + QStringLiteral("/one/a.txt"), temporary() + QStringLiteral("/two/a.txt")},
                                   inbox.id);
    ASSERT_EQ(added.completed->size(), 2);
    EXPECT_EQ(lib->node(added.returned[0])->title, QStringLiteral("a 2.txt"));
    EXPECT_EQ(lib->node(added.returned[1])->title, QStringLiteral("a 3.txt"));
    EXPECT_EQ(readFile(abs(*inbox.path + QStringLiteral("/a 2.txt"))), "one");
    EXPECT_EQ(readFile(abs(*inbox.path + QStringLiteral("/a 3.txt"))), "two");
    // The file that was there first keeps its contents as well as its name; a copy written over it
    // would show "one" or "two" here.
    EXPECT_EQ(readFile(abs(*present.path)), "x");
    EXPECT_EQ(lib->node(present.id)->title, QStringLiteral("a.txt"));
}

TEST_F(AddFilesTest, AFolderWhoseNameIsTakenEvenByABrokenLinkGetsTheNextFreeName)
{
    const Node inbox = *lib->newNode(NodeKind::folder, QStringLiteral("Inbox"), std::nullopt, {0, 0});
    // `b` is made on disk alone and has no item, so the name must be looked for in the folder
    // itself and not just among the library's items.
    QDir().mkpath(abs(*inbox.path + QStringLiteral("/b")));
    // A link to a missing target counts as absent for `QFileInfo::exists`, though its name is
    // taken. A search relying on that call would settle on `b 2`; the folder must go on to `b 3`.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere/at/all"), abs(*inbox.path + QStringLiteral("/b 2"))));
    put(temporary() + QStringLiteral("/drop/b/inner.txt"), "in");

    const Added added = addAndWait({temporary() + QStringLiteral("/drop/b")}, inbox.id);
    ASSERT_EQ(added.completed->size(), 1);
    const Node folder = *lib->node(added.returned[0]);
    EXPECT_EQ(folder.title, QStringLiteral("b 3"));
    EXPECT_EQ(readFile(abs(*inbox.path + QStringLiteral("/b 3/inner.txt"))), "in");
    EXPECT_TRUE(QFileInfo(abs(*inbox.path + QStringLiteral("/b 2"))).isSymLink()) << "the link is left as it was";
    const QList<Node> inside = lib->children(folder.id);
    ASSERT_EQ(inside.size(), 1);
    // The items inside carry the name finally chosen, not the one the folder was dropped with.
    EXPECT_EQ(*inside.front().path, *inbox.path + QStringLiteral("/b 3/inner.txt"));
}

TEST_F(AddFilesTest, TheLibraryItselfIsLeftOutWithoutAWord)
{
    std::optional<QStringList> completed;
    // The root is given twice, once with a trailing slash, so the comparison must not depend on
    // how the path is spelled.
    const QStringList ids =
        lib->addFiles({root(), root() + QStringLiteral("/")}, std::nullopt, true,
                      [&](const QStringList& got) { completed = got; });
    EXPECT_TRUE(ids.isEmpty());
    // Checked without waiting: when nothing is left to add, the completion has already been called
    // by the time `addFiles` returns.
    ASSERT_TRUE(completed);
    EXPECT_TRUE(completed->isEmpty());
    EXPECT_TRUE(Toasts::shared().items().empty());
    EXPECT_FALSE(lib->lastFailure());
}

TEST_F(AddFilesTest, AnItemStillBeingAddedIsRefusedAndTheRestGoOn)
{
    put(docs() + QStringLiteral("/a.txt"));
    put(docs() + QStringLiteral("/b.txt"));
    put(docs() + QStringLiteral("/c.txt"));
    int finished = 0;
    // Shared by the three additions below. The third adds nothing, yet its completion must be
    // called too, or the wait for a count of 3 would run out.
    const auto count = [&](const QStringList&) { ++finished; };
    const QStringList first = lib->addFiles({docs() + QStringLiteral("/a.txt"), docs() + QStringLiteral("/c.txt")},
                                            std::nullopt, true, count);
    // The first addition has not been committed when this call is made, so `a.txt` is still on its
    // way and is refused, while `b.txt` goes on. One refused item is named in the sentence; two,
    // as in the third call, are counted.
    const QStringList second = lib->addFiles({docs() + QStringLiteral("/a.txt"), docs() + QStringLiteral("/b.txt")},
                                             std::nullopt, true, count);
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("“a.txt” is still being added."));
    const QStringList third = lib->addFiles({docs() + QStringLiteral("/a.txt"), docs() + QStringLiteral("/c.txt")},
                                            std::nullopt, true, count);
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("2 of these are still being added."));
    EXPECT_TRUE(third.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));
    EXPECT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 1);
    // The order is that of the calls: both items of the first addition, then the one the second
    // brought.
    EXPECT_EQ(childTitles(std::nullopt),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("b.txt")}));
    EXPECT_TRUE(lib->fileArrivals().importing().isEmpty());
}

TEST_F(AddFilesTest, AFolderGoneOrTrashedBeforeTheCommitTakesTheCopiesBack)
{
    struct Case {
        const char* name;
        bool deleteForGood;
        const char* sentence;
    };
    // Both cases follow the same course up to the commit; the second also deletes the folder for
    // good, which leads to a different sentence because there is nothing left to put back.
    for (const Case& c : {Case{"trashed", false,
                               "These files weren’t added: their folder is in the Trash. Put it back, or add them "
                               "to another folder."},
                          Case{"gone", true,
                               "These files weren’t added: their folder no longer exists. Add them to another "
                               "folder."}}) {
        SCOPED_TRACE(c.name);
        const Node folder = *lib->newNode(NodeKind::folder, QString::fromUtf8(c.name), std::nullopt, {0, 0});
        const QString file = temporary() + u'/' + QString::fromUtf8(c.name) + QStringLiteral(".txt");
        put(file, "data");
        const int rowsBefore = rowCount();
        std::optional<QStringList> completed;
        const QStringList ids =
            lib->addFiles({file}, folder.id, true, [&](const QStringList& got) { completed = got; });
        ASSERT_EQ(ids.size(), 1);
        lib->work().imports().sync([] {}); // walked and copied; the commit waits for the main thread
        const QString copy = abs(*folder.path) + u'/' + QFileInfo(file).fileName();
        EXPECT_TRUE(QFileInfo::exists(copy));
        // The folder goes in the gap between copy and commit: the copy exists on disk, but its row
        // has not been written. The commit must notice this, remove the copy and report the
        // failure.
        lib->moveToTrash({folder.id}, false);
        if (c.deleteForGood) lib->deleteForGood({folder.id});
        // Counted after the folder has been trashed or deleted, since that may itself change the
        // number of rows. An equal count after the completion then shows that the failed addition
        // wrote none.
        const int rowsThen = rowCount();
        ASSERT_TRUE(waitUntil([&] { return completed.has_value(); }));
        EXPECT_TRUE(completed->isEmpty());
        EXPECT_EQ(lib->lastFailure(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(rowCount(), rowsThen);
        EXPECT_LE(rowCount(), rowsBefore);
        // The id was handed out when the addition began, but it must lead to nothing once the
        // addition has failed.
        EXPECT_FALSE(lib->node(ids.front()));
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_TRUE(lib->fileArrivals().importing().isEmpty());
        const QSet<QString> arriving = FileArrivals::arrivingPaths();
        EXPECT_TRUE(arriving.isEmpty()) << QStringList(arriving.begin(), arriving.end()).join(u',').toStdString();
    }
}

TEST_F(AddFilesTest, ADropFromTheTemporaryFolderIsStagedAndTheStagingFolderGoes)
{
    const QString dragged = temporary() + QStringLiteral("/dragged out.txt");
    put(dragged, "from another program");
    bool sawStaging = false;
    // The staging copy exists while the walk has not run yet.
    std::mutex gate;
    // The job queued next stops at this locked mutex and holds up the walk queued after it, which
    // leaves time to look at the staging folder. Until the unlock below nothing here may leave the
    // test early, because the waiting job refers to a local variable.
    gate.lock();
    lib->work().imports().async([&] { std::lock_guard wait(gate); });
    std::optional<QStringList> completed;
    lib->addFiles({dragged}, std::nullopt, true, [&](const QStringList& got) { completed = got; });
    const QDir staging(root() + QStringLiteral("/.corbelia/staging"));
    const QStringList folders = staging.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Guards the call to `front()`. With no folder, or more than one, `sawStaging` stays false and
    // the check below fails, without ending the test while the gate is locked.
    if (folders.size() == 1) {
        sawStaging = QFile::exists(staging.filePath(folders.front()) + QStringLiteral("/dragged out.txt"));
        EXPECT_EQ(folders.front(), folders.front().toUpper()) << "the staging folder is named by an upper-case UUID";
    }
    EXPECT_TRUE(sawStaging);
    gate.unlock();
    ASSERT_TRUE(waitUntil([&] { return completed.has_value(); }));
    ASSERT_EQ(completed->size(), 1);
    const Node n = *lib->node(completed->front());
    // With no parent given, the file lands in the folder of the space itself.
    EXPECT_EQ(n.path, QStringLiteral("My Space/dragged out.txt"));
    EXPECT_EQ(readFile(abs(*n.path)), "from another program");
    EXPECT_TRUE(staging.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(AddFilesTest, AnAddAfterTheDataFolderWasRemovedMakesNothing)
{
    const QString dragged = temporary() + QStringLiteral("/dragged out.txt");
    put(dragged, "from another program");
    const QString data = root() + QStringLiteral("/.corbelia");
    // Staging a dropped temporary file would need a folder under this one. Making the missing
    // parents on the way would bring back an empty data folder, so the addition has to stop before
    // it creates anything.
    ASSERT_TRUE(QDir(data).removeRecursively());
    std::optional<QStringList> completed;
    lib->addFiles({dragged}, std::nullopt, true, [&](const QStringList& got) { completed = got; });
    ASSERT_TRUE(waitUntil([&] { return completed.has_value(); }));
    EXPECT_TRUE(completed->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/My Space/dragged out.txt")));
    EXPECT_EQ(lib->lastFailure(), lib->dataFolderGoneSentence());
}

TEST_F(AddFilesTest, LinkingAPathAgainForgetsItsForgottenLinks)
{
    const QString folder = docs() + QStringLiteral("/A");
    put(folder + QStringLiteral("/b.txt"));
    // Three remembered paths: the folder to be linked, a file inside it, and `Ab`, which merely
    // begins with the same letters. Linking `A` must clear the first two and leave the third, so
    // the match has to end at a path separator; a bare prefix would take `Ab` as well.
    for (const QString& path : {folder, folder + QStringLiteral("/b.txt"), docs() + QStringLiteral("/Ab")})
        db().run(QStringLiteral("INSERT INTO forgotten_links (path) VALUES (?)"), {path});
    addAndWait({folder});
    const auto rows = db().query<QString>(QStringLiteral("SELECT path FROM forgotten_links"), {},
                                          [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(rows, std::vector<QString>{docs() + QStringLiteral("/Ab")});
}

TEST_F(AddFilesTest, AFolderIsWalkedOnceThroughLinksAndIntoItsOwnSubfolder)
{
    // A library folder copied into its own subfolder.
    const PlansTree plans = addPlansTree();
    const int before = rowCount();
    // The target lies inside the folder being copied, so a walk that listed the target after the
    // copy was begun would meet its own copy and go on without end.
    const Added into = addAndWait({abs(*plans.plans.path)}, plans.sub.id);
    ASSERT_EQ(into.completed->size(), 1);
    const QString copy = into.completed->front();
    // Four new rows: the copied folder, its `a.txt`, its `2024`, and the `b.txt` in that. One more
    // would mean that the copy had been found inside itself.
    EXPECT_EQ(rowCount(), before + 4);
    EXPECT_EQ(childTitles(copy), (QStringList{QStringLiteral("2024"), QStringLiteral("a.txt")}));
    const Node innerSub = *child(copy, QStringLiteral("2024"));
    EXPECT_EQ(childTitles(innerSub.id), (QStringList{QStringLiteral("b.txt")}));
    EXPECT_EQ(QDir(abs(*innerSub.path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("b.txt")}));

    // A linked folder whose links lead back into it.
    const QString loop = docs() + QStringLiteral("/Loop");
    put(loop + QStringLiteral("/a.txt"));
    put(loop + QStringLiteral("/sub/b.txt"));
    // `back` leads to the folder the walk started from and `twin` to one of its subfolders. `twin`
    // sorts after `sub`, so `sub` has been walked by the time the link is met, and the link is
    // what gets left out.
    ASSERT_TRUE(QFile::link(loop, loop + QStringLiteral("/back")));
    ASSERT_TRUE(QFile::link(loop + QStringLiteral("/sub"), loop + QStringLiteral("/twin")));
    const Added linked = addAndWait({loop});
    ASSERT_EQ(linked.completed->size(), 1);
    EXPECT_EQ(childTitles(linked.completed->front()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}));
    EXPECT_EQ(childTitles(child(linked.completed->front(), QStringLiteral("sub"))->id),
              (QStringList{QStringLiteral("b.txt")}));
}

TEST_F(AddFilesTest, CopyingStopsWhenItWouldLeaveLessThanAGibibyteFree)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy needs room
    constexpr qint64 gibibyte = 1'073'741'824;
    struct Case {
        // Each call to the test's hook uses up one reading until a single one is left, which then
        // repeats.
        std::vector<qint64> free; // successive readings of the volume
        int added;
        const char* sentence;
    };
    int n = 0;
    // Each file has 200 bytes and must leave a full gibibyte free. In the first case 100 bytes are
    // to spare, so the first file does not fit and all three are refused. In the second, 250 are
    // to spare and `one.bin` fits; the next reading spares 50, so the other two are refused.
    for (const Case& c :
         {Case{{gibibyte + 100}, 0,
               "Couldn’t add 3 of these items: there isn’t enough space on the disk. Free up some space, then try "
               "again."},
          Case{{gibibyte + 250, gibibyte + 50}, 1,
               "Couldn’t add 2 of these items: there isn’t enough space on the disk. Free up some space, then try "
               "again."}}) {
        SCOPED_TRACE(n);
        // Held by a shared pointer and captured by value, because the hook is stored outside the
        // test and stays set after this round of the loop is over.
        auto readings = std::make_shared<std::vector<qint64>>(c.free);
        FileArrivals::availableCapacityForTesting() = [readings](const QString&) {
            const qint64 value = readings->front();
            if (readings->size() > 1) readings->erase(readings->begin());
            return value;
        };
        // `n` goes up here, so the folder and the source paths below use the same new number and
        // the rounds do not share names.
        const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Full %1").arg(++n), std::nullopt, {});
        QStringList files;
        for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
            files.push_back(temporary() + QStringLiteral("/%1/").arg(n) + QString::fromUtf8(name));
            put(files.back(), QByteArray(200, 'z'));
        }
        const Added added = addAndWait(files, folder.id);
        EXPECT_EQ(added.completed->size(), c.added);
        EXPECT_EQ(lib->lastFailure(), QString::fromUtf8(c.sentence));
        // Counts what is on disk as well as the ids, so that a refused file cannot leave a part of
        // its copy behind.
        EXPECT_EQ(QDir(abs(*folder.path)).entryList(QDir::Files).size(), c.added);
    }
    // Plenty of room from here on, so the failure below can only come from the broken link and not
    // from the disk.
    FileArrivals::availableCapacityForTesting() = [](const QString&) { return qint64(1) << 40; };

    // An item that cannot be read is named; the others come in.
    put(docs() + QStringLiteral("/here.txt"));
    ASSERT_TRUE(QFile::link(docs() + QStringLiteral("/nowhere"), docs() + QStringLiteral("/gone.txt")));
    const Added partly = addAndWait({docs() + QStringLiteral("/here.txt"), docs() + QStringLiteral("/gone.txt")});
    EXPECT_EQ(partly.completed->size(), 1);
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t add “gone.txt”. Try again."));
}

// The files of a folder are copied several at a time, yet what comes in is
// what copying one by one in order brings: once a file finds no room, none
// after it stays, even one whose copy was already made.
TEST_F(AddFilesTest, InAFolderNoFileAfterTheOneThatFoundNoRoomStays)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy needs room
    constexpr qint64 gibibyte = 1'073'741'824;
    const Restore capacity(FileArrivals::availableCapacityForTesting());
    // 500 bytes are to spare at each reading. `a.bin` needs 1000, but any of the 10-byte files
    // would fit, so only the rule about order can keep those out.
    FileArrivals::availableCapacityForTesting() = [](const QString&) { return gibibyte + 500; };
    const QString project = temporary() + QStringLiteral("/Project");
    put(project + QStringLiteral("/a.bin"), QByteArray(1000, 'a')); // never fits
    const QStringList small = {QStringLiteral("b.bin"), QStringLiteral("c.bin"), QStringLiteral("d.bin"),
                               QStringLiteral("e.bin"), QStringLiteral("f.bin")};
    for (const QString& name : small) put(project + u'/' + name, QByteArray(10, 'z'));
    const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Full"), std::nullopt, {});

    const Added added = addAndWait({project}, folder.id);
    ASSERT_EQ(added.completed->size(), 1);
    // The six are `a.bin` and the five small files behind it. The folder `Project` itself was made
    // before any of them was tried, so it is still added, empty.
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t add 6 of these items: there isn’t enough space on the disk. "
                                                 "Free up some space, then try again."));
    EXPECT_TRUE(lib->children(added.completed->front()).empty());
    EXPECT_EQ(QDir(abs(*folder.path) + QStringLiteral("/Project")).entryList(QDir::Files), QStringList());
}

// What lies under `folder` on disk, files and folders, by relative path, sorted.
QStringList treeOnDisk(const QString& folder)
{
    QStringList found;
    // Hidden entries are not asked for, so a copy still under a hidden name would not show up.
    // Links to folders are listed but not followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) found.push_back(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order. Sorting by character code puts a folder just before its
    // contents, as in `a`, `a/x1.bin`, `b`, and the expected lists have to be written in that
    // order.
    found.sort();
    return found;
}

// The bytes of the files under `folder`, as the volume would count them taken.
qint64 bytesUnder(const QString& folder)
{
    qint64 bytes = 0;
    // Hidden ones too: a copy takes its room under its hidden name first.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes += QFileInfo(it.next()).size();
    return bytes;
}

// The items under `top`, files and folders, by their path below it, sorted.
QStringList itemTree(Library& library, const QString& top)
{
    QStringList items;
    // `at` is either empty or ends in a slash, so adding a title gives the same relative path that
    // `treeOnDisk` produces. The two results can then be compared with one expected list.
    const std::function<void(const QString&, const QString&)> gather = [&](const QString& id, const QString& at) {
        for (const Node& node : library.children(id)) {
            items.push_back(at + node.title);
            if (node.kind == NodeKind::folder) gather(node.id, at + node.title + u'/');
        }
    };
    gather(top, QString());
    items.sort();
    return items;
}

// A folder's whole tree is copied ahead of the walk, across its folders, yet
// once a file finds no room nothing after it in the walk's order stays: not
// the files copied beside or after it, nor the folders made for them.
TEST_F(AddFilesTest, AcrossFoldersNothingAfterTheFileThatFoundNoRoomStays)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy needs room
    constexpr qint64 gibibyte = 1'073'741'824;
    const Restore capacity(FileArrivals::availableCapacityForTesting());
    FileArrivals::availableCapacityForTesting() = [](const QString&) { return gibibyte + 500; };
    // Listed in the order the walk meets them: folder by folder, with `b/deep` ahead of the files
    // of `b`, as it sorts first.
    const QStringList files = {QStringLiteral("a/x1.bin"), QStringLiteral("a/x2.bin"), QStringLiteral("b/deep/w.bin"),
                               QStringLiteral("b/y1.bin"), QStringLiteral("b/y2.bin"), QStringLiteral("c/z.bin")};
    struct Case {
        const char* big; // the one file that never fits
        QStringList kept; // what the copy holds afterwards, files and folders, in the walk's order
        const char* sentence;
    };
    const QString tail = QStringLiteral(": there isn’t enough space on the disk. Free up some space, then try again.");
    int n = 0;
    for (const Case& c : {
             // A folder the walk has not reached counts as one refused item, whatever it holds.
             // Here these are `x1.bin`, `x2.bin`, `b` and `c`, which makes 4. With `w.bin` too big
             // they are `w.bin`, `y1.bin`, `y2.bin` and `c`; with `y2.bin`, that file and `c`.
             // With `z.bin` it is the one file, which is named instead of counted.
             Case{"a/x1.bin", {QStringLiteral("a")}, "Couldn’t add 4 of these items"},
             Case{"b/deep/w.bin",
                  {QStringLiteral("a"), QStringLiteral("a/x1.bin"), QStringLiteral("a/x2.bin"), QStringLiteral("b"),
                   QStringLiteral("b/deep")},
                  "Couldn’t add 4 of these items"},
             Case{"b/y2.bin",
                  {QStringLiteral("a"), QStringLiteral("a/x1.bin"), QStringLiteral("a/x2.bin"), QStringLiteral("b"),
                   QStringLiteral("b/deep"), QStringLiteral("b/deep/w.bin"), QStringLiteral("b/y1.bin")},
                  "Couldn’t add 2 of these items"},
             Case{"c/z.bin",
                  {QStringLiteral("a"), QStringLiteral("a/x1.bin"), QStringLiteral("a/x2.bin"), QStringLiteral("b"),
                   QStringLiteral("b/deep"), QStringLiteral("b/deep/w.bin"), QStringLiteral("b/y1.bin"),
                   QStringLiteral("b/y2.bin"), QStringLiteral("c")},
                  "Couldn’t add “z.bin”"},
         }) {
        SCOPED_TRACE(c.big);
        const QString project = temporary() + QStringLiteral("/%1/Project").arg(++n);
        for (const QString& file : files)
            put(project + u'/' + file, file == QLatin1String(c.big) ? QByteArray(1000, 'b') : QByteArray(10, 's'));
        const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Full %1").arg(n), std::nullopt, {});

        const Added added = addAndWait({project}, folder.id);
        ASSERT_EQ(added.completed->size(), 1);
        EXPECT_EQ(lib->lastFailure(), QString::fromUtf8(c.sentence) + tail);
        // A folder entered before the failure stays even when empty, such as `a` in the first case
        // or `b/deep` in the second. One not yet entered must be gone, though files may have been
        // copied into it ahead of the walk.
        EXPECT_EQ(treeOnDisk(abs(*folder.path) + QStringLiteral("/Project")), c.kept);
        // The items are what is on disk, each in its folder.
        EXPECT_EQ(itemTree(*lib, added.completed->front()), c.kept);
    }
}

// A folder reached first through a link is not brought in again under its
// own name when the library copies it, though its copy was begun ahead.
TEST_F(AddFilesTest, ACopiedFolderMetAgainAfterALinkToItIsLeftOut)
{
    const QString loop = abs(QStringLiteral("Outside/Loop"));
    put(loop + QStringLiteral("/a.txt"));
    put(loop + QStringLiteral("/sub/b.txt"));
    put(loop + QStringLiteral("/sub/c.txt"));
    put(loop + QStringLiteral("/sub/inner/d.txt"));
    // `alias` sorts before `sub`, so the link is met first and brings the contents in under its
    // own name. When `sub` comes up its folder has already been visited, the reverse of the linked
    // `twin` above.
    ASSERT_TRUE(QFile::link(loop + QStringLiteral("/sub"), loop + QStringLiteral("/alias")));
    const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Copies"), std::nullopt, {});

    const Added added = addAndWait({loop}, folder.id);
    ASSERT_EQ(added.completed->size(), 1);
    const QString top = added.completed->front();
    EXPECT_EQ(childTitles(top), (QStringList{QStringLiteral("a.txt"), QStringLiteral("alias")}));
    const Node alias = *child(top, QStringLiteral("alias"));
    EXPECT_EQ(childTitles(alias.id), (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("inner")}));
    const QString copy = abs(*folder.path) + QStringLiteral("/Loop");
    // Looks on disk for what the items would not show: a `sub` left over from copying ahead.
    EXPECT_EQ(QDir(copy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("alias")}));
    EXPECT_EQ(QDir(copy + QStringLiteral("/alias")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("inner")}));
}

// Near a full disk the copies made side by side keep what the walk one by
// one would: the room an earlier file needs is never taken by a later one
// copied beside it, and the volume is read on the walk's thread alone.
TEST_F(AddFilesTest, NearAFullDiskAnEarlierFileKeepsItsRoomFromALaterOne)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy needs room
    constexpr qint64 gibibyte = 1'073'741'824;
    const QStringList files = {QStringLiteral("a/x1.bin"), QStringLiteral("a/x2.bin"), QStringLiteral("b/deep/w.bin"),
                               QStringLiteral("b/y1.bin"), QStringLiteral("b/y2.bin"), QStringLiteral("c/z.bin")};
    struct Case {
        std::map<QString, int> big; // the files above 10 bytes; 500 bytes are free beyond the 1 GiB kept
        QStringList kept;           // what the copy holds afterwards, files and folders
        const char* sentence;
    };
    const QString tail = QStringLiteral(": there isn’t enough space on the disk. Free up some space, then try again.");
    // In the walk's order, so that `mid(0, n)` cuts off at the first file that found no room and
    // keeps the folders entered before it.
    const QStringList all = {QStringLiteral("a"),        QStringLiteral("a/x1.bin"),     QStringLiteral("a/x2.bin"),
                             QStringLiteral("b"),        QStringLiteral("b/deep"),       QStringLiteral("b/deep/w.bin"),
                             QStringLiteral("b/y1.bin"), QStringLiteral("b/y2.bin"),     QStringLiteral("c"),
                             QStringLiteral("c/z.bin")};
    int n = 0;
    for (const Case& c : {
             // The 500 spare bytes are used up in the walk's order. First case: 400 and four times
             // 10 leave 60, too little for `z.bin`. Second: 10, 10, 300 and 10 leave 170, so
             // `y2.bin` fails and `c` is not reached. Third: 10, 250 and 10 leave 230, so `y1.bin`
             // fails, followed by `y2.bin` and `c`.
             Case{{{QStringLiteral("a/x1.bin"), 400}, {QStringLiteral("c/z.bin"), 400}},
                  all.mid(0, 9),
                  "Couldn’t add “z.bin”"},
             Case{{{QStringLiteral("b/deep/w.bin"), 300}, {QStringLiteral("b/y2.bin"), 300}},
                  all.mid(0, 7),
                  "Couldn’t add 2 of these items"},
             Case{{{QStringLiteral("a/x2.bin"), 250}, {QStringLiteral("b/y1.bin"), 250}},
                  all.mid(0, 6),
                  "Couldn’t add 3 of these items"},
         }) {
        SCOPED_TRACE(c.big.begin()->first.toStdString());
        const QString project = abs(QStringLiteral("Outside/%1/Project").arg(++n));
        for (const QString& file : files)
            put(project + u'/' + file, QByteArray(c.big.count(file) ? c.big.at(file) : 10, 'b'));
        const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Near full %1").arg(n), std::nullopt, {});
        const QString copies = abs(*folder.path);
        std::mutex lock;
        // Gathers the threads that ask for the free space. A copier asking for itself would add a
        // second id, and its answer would depend on how far its neighbours had got.
        std::set<std::thread::id> readers;
        const Restore capacity(FileArrivals::availableCapacityForTesting());
        FileArrivals::availableCapacityForTesting() = [&](const QString&) {
            {
                const std::lock_guard held(lock);
                readers.insert(std::this_thread::get_id());
            }
            // The spare room shrinks as the copies really arrive, hidden ones included, so a later
            // file copied too early would take room from an earlier one and change the result.
            return gibibyte + 500 - bytesUnder(copies);
        };

        const Added added = addAndWait({project}, folder.id);
        ASSERT_EQ(added.completed->size(), 1);
        EXPECT_EQ(lib->lastFailure(), QString::fromUtf8(c.sentence) + tail);
        EXPECT_EQ(treeOnDisk(copies + QStringLiteral("/Project")), c.kept);
        EXPECT_EQ(itemTree(*lib, added.completed->front()), c.kept);
        const std::lock_guard held(lock);
        EXPECT_EQ(readers.size(), 1u) << "the free space is the walk's to read";
    }
}

// A folder copied into its own subfolder is brought in a folder at a time,
// and there too the files copied side by side are only those ahead of the
// folder's first subfolder: the files after it would otherwise take the
// room its own files need first.
TEST_F(AddFilesTest, NearAFullDiskAFolderCopiedIntoItselfKeepsTheWalksOrder)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy needs room
    constexpr qint64 gibibyte = 1'073'741'824;
    const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, {});
    // The name sorts ahead of `A` and the files, so the walk meets the target folder first.
    const Node into = *lib->newNode(NodeKind::folder, QStringLiteral("0 Copies"), folder.id, {});
    const QString source = abs(*folder.path);
    // In the walk's order `A/a.bin` takes 300 of the 500 spare bytes and `b1.bin` 10, which leaves
    // 190, too few for the 300 of `b2.bin`. Were the two files of the top folder copied first,
    // they would take 310 and `a.bin` would be the one without room.
    put(source + QStringLiteral("/A/a.bin"), QByteArray(300, 'a'));
    put(source + QStringLiteral("/b1.bin"), QByteArray(10, 'b'));
    put(source + QStringLiteral("/b2.bin"), QByteArray(300, 'b'));
    const QString copies = abs(*into.path);
    const Restore capacity(FileArrivals::availableCapacityForTesting());
    FileArrivals::availableCapacityForTesting() = [&](const QString&) { return gibibyte + 500 - bytesUnder(copies); };

    const Added added = addAndWait({source}, into.id);
    ASSERT_EQ(added.completed->size(), 1);
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t add “b2.bin”: there isn’t enough space on the disk. "
                                                 "Free up some space, then try again."));
    // The copy of the folder it goes into is made, and left empty.
    const QStringList kept = {QStringLiteral("0 Copies"), QStringLiteral("A"), QStringLiteral("A/a.bin"),
                              QStringLiteral("b1.bin")};
    EXPECT_EQ(treeOnDisk(copies + QStringLiteral("/Plans")), kept);
    EXPECT_EQ(itemTree(*lib, added.completed->front()), kept);
}

// Each copy that takes room is shown to `copying` (which may throw), until the scope ends.
struct SeenCopies {
    // The hook is a single one for the whole program, so two of these must not be alive at once:
    // the later would replace the earlier, and the first to end would clear the hook for both.
    explicit SeenCopies(std::function<void(const QString&)> copying)
    {
        FileClone::setCopyingForTesting(std::move(copying));
    }
    // Clears the hook before the locals its function refers to are gone, provided the object is
    // declared after them.
    ~SeenCopies() { FileClone::setCopyingForTesting(nullptr); }
    // A copy would clear the hook at its own end, while the first object still counts on it.
    SeenCopies(const SeenCopies&) = delete;
    SeenCopies& operator=(const SeenCopies&) = delete;
};

// A folder is filled under a hidden name: its own name shows nothing half
// made, and one taken meanwhile sends the folder, and its items' places,
// to the next free name.
TEST_F(AddFilesTest, AFolderWhoseNameIsTakenWhileItIsFilledGetsTheNextFreeName)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy is shown to the hook
    const Node inbox = *lib->newNode(NodeKind::folder, QStringLiteral("Inbox"), std::nullopt, {0, 0});
    const QString project = abs(QStringLiteral("Outside/Project"));
    put(project + QStringLiteral("/a.txt"), "a");
    put(project + QStringLiteral("/sub/b.txt"), "b");
    const QString taken = abs(*inbox.path + QStringLiteral("/Project"));
    // Copies may be made on several threads, each calling the hook; this lets the rival folder be
    // made at the first copy and not again.
    std::once_flag once;
    bool seenUnderName = false;
    const SeenCopies taking([&](const QString&) {
        std::call_once(once, [&] {
            // Must come before the `put` below, which creates that very path and would make the
            // answer true in any case.
            seenUnderName = QFileInfo::exists(taken);
            put(taken + QStringLiteral("/theirs.txt"), "theirs");
        });
    });

    const Added added = addAndWait({project}, inbox.id);
    ASSERT_EQ(added.completed->size(), 1);
    EXPECT_FALSE(seenUnderName) << "the folder showed under its name before it was whole";
    // The rival folder holds just its own file, so the addition was neither merged into it nor
    // moved over it.
    EXPECT_EQ(treeOnDisk(taken), (QStringList{QStringLiteral("theirs.txt")}));
    const Node folder = *lib->node(added.returned[0]);
    EXPECT_EQ(folder.title, QStringLiteral("Project 2"));
    EXPECT_EQ(*folder.path, *inbox.path + QStringLiteral("/Project 2"));
    EXPECT_EQ(itemTree(*lib, folder.id),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("sub/b.txt")}));
    const Node sub = *child(folder.id, QStringLiteral("sub"));
    // The name changed after the places of the items had been worked out, so the new one must
    // reach the stored paths at each depth, not just that of the top folder.
    EXPECT_EQ(*sub.path, *folder.path + QStringLiteral("/sub"));
    EXPECT_EQ(*child(sub.id, QStringLiteral("b.txt"))->path, *folder.path + QStringLiteral("/sub/b.txt"));
    EXPECT_EQ(readFile(abs(*folder.path + QStringLiteral("/sub/b.txt"))), "b");
    // Asks for hidden entries too, so that the working folder would be seen if it had been left
    // behind under its hidden name.
    const QStringList hidden = QDir(abs(*inbox.path)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(hidden, (QStringList{QStringLiteral("Project"), QStringLiteral("Project 2")}));
}

// A copier that fails outright (out of memory) hands its file back, with
// nothing of its try left on disk: the walk copies it itself in its turn,
// and the addition ends whole.
TEST_F(AddFilesTest, AFileWhoseCopierFailsOutrightIsCopiedByTheWalk)
{
    FileClone::setMethodsForTesting(false, true); // no clone: every copy makes its file first
    const QString project = abs(QStringLiteral("Outside/Failing"));
    const QStringList files = {QStringLiteral("f.txt"), QStringLiteral("one/a.txt"), QStringLiteral("one/b.txt"),
                               QStringLiteral("one/c.txt"), QStringLiteral("two/d.txt"), QStringLiteral("two/e.txt")};
    for (const QString& file : files) put(project + u'/' + file, file.toUtf8());
    const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Copies"), std::nullopt, {});

    std::mutex lock;
    std::condition_variable changed;
    // Empty until the free space is first read. An empty value equals no thread id, so a copy
    // begun before that reading is taken for a copier's.
    std::optional<std::thread::id> walking;
    bool thrown = false;
    const Restore capacity(FileArrivals::availableCapacityForTesting());
    FileArrivals::availableCapacityForTesting() = [&](const QString&) {
        const std::lock_guard held(lock);
        walking = std::this_thread::get_id(); // only the walk reads the free space
        return qint64(1) << 40;
    };
    const SeenCopies failing([&](const QString& from) {
        // The hook sees copies from the whole program; those from outside this project go through
        // untouched.
        if (!from.startsWith(project + u'/')) return;
        std::unique_lock held(lock);
        // The two kinds of thread are told apart by the id noted when the free space was read. The
        // wait gives up the lock while it sleeps, without which a copier could not get in to set
        // `thrown`.
        if (walking == std::this_thread::get_id()) {
            // The walk copies nothing until a copier has failed, so that one does.
            changed.wait(held, [&] { return thrown; });
            return;
        }
        // The flag is set and the waiter woken before the throw, since nothing after it would run.
        // Each attempt by a copier throws, not just the first, so the files handed back have to be
        // copied by the walk.
        thrown = true;
        changed.notify_all();
        throw std::bad_alloc();
    });

    const Added added = addAndWait({project}, folder.id);
    ASSERT_EQ(added.completed->size(), 1);
    // Without this the test could pass with no copier having failed at all.
    EXPECT_TRUE(thrown);
    EXPECT_EQ(lib->lastFailure(), std::nullopt);
    const QString copy = abs(*folder.path) + QStringLiteral("/Failing");
    EXPECT_EQ(treeOnDisk(copy), (QStringList{QStringLiteral("f.txt"), QStringLiteral("one"), QStringLiteral("one/a.txt"),
                                             QStringLiteral("one/b.txt"), QStringLiteral("one/c.txt"),
                                             QStringLiteral("two"), QStringLiteral("two/d.txt"),
                                             QStringLiteral("two/e.txt")}));
    for (const QString& file : files) EXPECT_EQ(readFile(copy + u'/' + file), file.toUtf8()) << file.toStdString();
    EXPECT_EQ(childTitles(added.completed->front()),
              (QStringList{QStringLiteral("f.txt"), QStringLiteral("one"), QStringLiteral("two")}));
}

// Made before any thread starts, so that every thread of the process sees
// them: mounts of the process's own, which a run as root may make without
// touching the machine's.
const bool ownMounts = [] {
    // The order matters: the process first gets its own set of mounts, then marks them private
    // from the root down. Without the second step the mount made by the test could still spread to
    // the set it was copied from. Any step that fails gives false, and the test is skipped.
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// The folder copied into, mounted inside the folder being copied: the
// listing meets the copy itself there, which is left out as a folder met
// again rather than copied into itself.
TEST_F(AddFilesTest, ACopyWhosePlaceIsMountedInsideItsSourceIsNotCopiedIntoItself)
{
    if (!ownMounts) GTEST_SKIP() << "mounting a folder needs root";
    const QString project = abs(QStringLiteral("Outside/Mounted"));
    put(project + QStringLiteral("/a.txt"));
    put(project + QStringLiteral("/sub/b.txt"));
    const Node folder = *lib->newNode(NodeKind::folder, QStringLiteral("Copies"), std::nullopt, {});
    const QString copies = abs(*folder.path);
    // A file that is in the target beforehand. It should be copied through the mounted view, which
    // shows that the view is walked and that just the new copy within it is left out.
    put(copies + QStringLiteral("/kept.txt"));
    const QString view = project + QStringLiteral("/view");
    QDir().mkpath(view);
    // After the bind mount `view` and `copies` are one folder under two paths, so the copy being
    // made at `copies/Mounted` also appears as `view/Mounted` in the source.
    ASSERT_EQ(::mount(QFile::encodeName(copies).constData(), QFile::encodeName(view).constData(), nullptr, MS_BIND,
                      nullptr),
              0)
        << std::strerror(errno);
    // Takes the mount away at whatever point the test ends, including a failed assertion.
    // `MNT_DETACH` removes it from the tree at once even if something still has it in use.
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{view};
    std::mutex lock;
    QStringList copied;
    FileClone::setMethodsForTesting(false, true); // every copy is seen
    const SeenCopies watching([&](const QString& from) {
        const std::lock_guard held(lock);
        copied.push_back(from);
    });

    const Added added = addAndWait({project}, folder.id);
    ASSERT_EQ(added.completed->size(), 1);
    const QString copy = copies + QStringLiteral("/Mounted");
    EXPECT_EQ(treeOnDisk(copy), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("sub/b.txt"),
                                             QStringLiteral("view"), QStringLiteral("view/kept.txt")}));
    const Node view2 = *child(added.completed->front(), QStringLiteral("view"));
    EXPECT_EQ(childTitles(view2.id), QStringList{QStringLiteral("kept.txt")});
    const std::lock_guard held(lock);
    // The tree on disk cannot show a copy that was begun and then taken back, so the sources
    // themselves are checked: none may have been read from the copy through the mounted view.
    for (const QString& path : copied)
        EXPECT_FALSE(path.startsWith(view + QStringLiteral("/Mounted"))) << path.toStdString();
}

TEST_F(AddFilesTest, TheProgressToastShowsWhileALongAdditionLooksAndGoesAtTheEnd)
{
    put(docs() + QStringLiteral("/slow.txt"));
    // Keeps the queue busy as long as the main thread holds it, so that the addition lasts beyond
    // the second after which the toast may show.
    std::mutex gate;
    gate.lock();
    lib->work().imports().async([&] { std::lock_guard wait(gate); }); // the scan is held up
    std::optional<QStringList> completed;
    lib->addFiles({docs() + QStringLiteral("/slow.txt")}, std::nullopt, true,
                  [&](const QStringList& got) { completed = got; });
    // Keeping a share of the object lets its counts be read at the end, when the library no longer
    // hands it out.
    const std::shared_ptr<ImportProgress> progress = lib->importProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(Toasts::shared().items().empty()) << "nothing shows in the first second";
    const auto shown = [] {
        const Toasts::Toast* toast = Toasts::shared().latest();
        return toast && toast->title == QStringLiteral("Looking through what’s being added…");
    };
    // The toast appears only after its delay, so this waits up to five seconds with the gate still
    // locked; the title checked is the one shown during the scan, before anything is copied.
    EXPECT_TRUE(waitUntil(shown, std::chrono::seconds(5)));
    EXPECT_EQ(progress->toast(), Toasts::shared().latest()->id);
    gate.unlock();
    ASSERT_TRUE(waitUntil([&] { return completed.has_value(); }));
    EXPECT_TRUE(progress->finished());
    // The toast's id is dropped along with the toast, so nothing goes on referring to one that has
    // been removed.
    EXPECT_FALSE(progress->toast());
    EXPECT_EQ(lib->importProgress(), nullptr);
    EXPECT_EQ(progress->total(), 1);
    EXPECT_EQ(progress->done(), 1);
    EXPECT_TRUE(Toasts::shared().items().empty());
}

TEST_F(AddFilesTest, FileCardsAreLaidOutBySizeInRowsOfFour)
{
    struct Item {
        NodeKind kind;
        std::optional<QString> mime;
        std::optional<int> width, height;
        // If set, it is entered in the shared table of measured cards under the item's id before
        // arranging; if not, the table has no entry for that card.
        std::optional<QSizeF> measured;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<QPointF> points;
    };
    const Item file{NodeKind::file, QStringLiteral("text/plain"), {}, {}, {}};
    const Item folder{NodeKind::folder, {}, {}, {}, {}};
    const Item photo{NodeKind::file, QStringLiteral("image/jpeg"), 4000, 3000, {}};
    // Neither width nor height is known, and the card's measured size is tall and narrow. It is
    // still expected to take a wide place, which puts the next card 283 to the right.
    const Item unmeasured{NodeKind::file, QStringLiteral("image/png"), {}, {}, QSizeF(100, 300)};
    // The first card stays at (100, 100) in each case and the others follow from it. Plain files
    // are 256 apart across and 264 down, so the fifth starts a new row at (100, 364). The 4000 by
    // 3000 photos are 269 apart across but 212 down, which brings their fifth to (100, 312).
    const std::vector<Case> cases = {
        {"one card stays", {file}, {{100, 100}}},
        {"five files", {file, file, file, file, file}, {{100, 100}, {356, 100}, {612, 100}, {868, 100}, {100, 364}}},
        {"a folder widens the columns", {folder, file}, {{100, 100}, {364, 100}}},
        {"pictures by their shape", {photo, photo, photo, photo, photo},
         {{100, 100}, {369, 100}, {638, 100}, {907, 100}, {100, 312}}},
        {"a picture not measured is at least 3:2 wide", {unmeasured, file}, {{100, 100}, {383, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileArrivals::Arrivals arrivals;
        for (size_t i = 0; i < c.items.size(); ++i) {
            Node n;
            n.id = QStringLiteral("top-%1").arg(i);
            n.kind = c.items[i].kind;
            n.mime = c.items[i].mime;
            n.width = c.items[i].width;
            n.height = c.items[i].height;
            // The tops begin on the plain grid of 256 by 264, so cards of other sizes have to be
            // moved from it, while plain files should come out where they were.
            n.x = 100 + (i % 4) * 256.0;
            n.y = 100 + (i / 4) * 264.0;
            if (c.items[i].measured) CardGeometry::measuredSizes().insert(n.id, *c.items[i].measured);
            arrivals.nodes.push_back(n);
            arrivals.tops.push_back(n.id);
            // Stands for something inside a dropped folder: it is among the nodes but not among
            // the tops, so its place at (7, 7) must not change.
            Node inner = n;
            inner.id += QStringLiteral("-inner");
            inner.x = inner.y = 7;
            arrivals.nodes.push_back(inner);
        }
        const FileArrivals::Arrivals arranged = lib->fileArrivals().arrangeTops(arrivals);
        for (size_t i = 0; i < c.items.size(); ++i) {
            // Tops and inner nodes were added in turn, so top `i` is at `2 * i` and its inner node
            // right after it. This also requires that arranging keeps the order of the nodes.
            EXPECT_EQ(QPointF(arranged.nodes[2 * i].x, arranged.nodes[2 * i].y), c.points[i]) << i;
            EXPECT_EQ(QPointF(arranged.nodes[2 * i + 1].x, arranged.nodes[2 * i + 1].y), QPointF(7, 7));
        }
        // The table outlives the case and ids such as `top-0` are used again in the next one,
        // which would otherwise be laid out with a size left over from this one.
        CardGeometry::measuredSizes().clear();
    }
}

} // namespace
} // namespace corbelia::test
