// Rename, colour and icon, and the disk machinery under them, on a real
// library with files on disk.

#include "EditsFixture.h"

#include "support/LibraryStandIns.h"
#include "library/PageTexts.h"

#include <QFile>
#include <functional>
#include <sys/stat.h>

namespace corbelia::test {
namespace {

using Edits = EditsFixture;

// Each case renames a fresh report.pdf and then compares the title, the node's path, the stored
// path and the file on disk, which have to agree after the rename and, in the main, after its undo
// and redo.
TEST_F(Edits, RenamingAFileKeepsItsExtensionOnDisk)
{
    struct Case {
        QString title;
        QString storedTitle;
        QString onDisk;
    };
    // The stored title is the typed one with its ends trimmed and inner whitespace folded to
    // single spaces. The name on disk is derived from it: ".pdf" is added unless the title already
    // ends in it in whatever case, so "Budget.PDF" stays and "Budget.txt" becomes
    // "Budget.txt.pdf". Only on disk does a slash turn into a hyphen and do leading dots go.
    const Case cases[] = {
        {QStringLiteral("Budget"), QStringLiteral("Budget"), QStringLiteral("Budget.pdf")},
        {QStringLiteral("Budget.PDF"), QStringLiteral("Budget.PDF"), QStringLiteral("Budget.PDF")},
        {QStringLiteral("Budget.txt"), QStringLiteral("Budget.txt"), QStringLiteral("Budget.txt.pdf")},
        {QStringLiteral("  Q3\nplan \t"), QStringLiteral("Q3 plan"), QStringLiteral("Q3 plan.pdf")},
        {QStringLiteral("a/b"), QStringLiteral("a/b"), QStringLiteral("a-b.pdf")},
        {QStringLiteral("..hidden"), QStringLiteral("..hidden"), QStringLiteral("hidden.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const Node file = add(NodeKind::file, QStringLiteral("report.pdf"), std::nullopt,
                              QStringLiteral("My Space/report.pdf"));
        ASSERT_TRUE(lib->rename(file.id, c.title));
        const QString expected = QStringLiteral("My Space/") + c.onDisk;
        EXPECT_EQ(lib->node(file.id)->title, c.storedTitle);
        EXPECT_EQ(pathOf(file.id), expected);
        EXPECT_EQ(storedPath(file.id), expected);
        EXPECT_TRUE(exists(expected));
        EXPECT_FALSE(exists(QStringLiteral("My Space/report.pdf")));
        // Title, path and file change together as one undo step, so a single undo below has to
        // bring all of them back.
        EXPECT_EQ(undoSteps(), 1);
        EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Rename"));

        lib->undo().undo();
        EXPECT_EQ(lib->node(file.id)->title, QStringLiteral("report.pdf"));
        EXPECT_TRUE(exists(QStringLiteral("My Space/report.pdf")));
        EXPECT_EQ(storedPath(file.id), QStringLiteral("My Space/report.pdf"));
        lib->undo().redo();
        EXPECT_EQ(lib->node(file.id)->title, c.storedTitle);
        EXPECT_TRUE(exists(expected));

        // The renamed file has to go before the next case: on a volume that ignores case, a
        // leftover Budget.pdf would take the name Budget.PDF. Emptying the journal lets the next
        // case count one undo step again.
        lib->deleteForGood(lib->moveToTrash({file.id}, false));
        lib->undo().removeAllActions();
    }
}

// The data folder deleted, or moved away, while the library is open: the
// database lives on only in a file no later open finds, so every write is
// refused with the one sentence that says so, before any of it lands.
TEST_F(Edits, WritesAfterTheDataFolderWentAreRefusedWithOneSentence)
{
    const QString doc = QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})");
    struct Case {
        const char* name;
        bool movedAway; // else deleted
    };
    for (const Case& c : {Case{"Deleted", false}, Case{"Moved", true}}) {
        SCOPED_TRACE(c.name);
        const QString root = dir.path() + u'/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(QDir().mkpath(root));
        // Each case opens a library in a root of its own, because its data folder is about to be
        // taken away while the fixture's library stays whole.
        Library library(root);
        library.open();
        ASSERT_NE(library.db(), nullptr);
        const Node page = *library.newNode(NodeKind::page, QStringLiteral("Plan"), std::nullopt, QPointF());
        ASSERT_TRUE(library.savePage(page.id, doc));
        // Page writes land in the background. This one must be in the database before the folder
        // goes, since the moved file is later expected to hold exactly this text.
        library.waitForPageWrites();
        EXPECT_FALSE(library.dataFolderGone());

        const QString aside = dir.path() + QStringLiteral("/aside-") + QString::fromLatin1(c.name);
        if (c.movedAway)
            ASSERT_TRUE(QDir().rename(library.dataDir(), aside));
        else
            // The library's background work (its search index, the page
            // texts) may still be making a file there as the folder goes:
            // deleted again, as a person would, until it is gone.
            ASSERT_TRUE(test::waitUntil([&] { return QDir(library.dataDir()).removeRecursively(); }));
        // The collector is put in place only now, after the folder has gone, so it gathers what
        // the refused writes say.
        SaidNotices notices;
        ScopedProvider<LibraryNotices> told(&notices);

        const QString sentence = QStringLiteral("Corbelia’s data folder in “") + QString::fromLatin1(c.name) +
                                 QStringLiteral("” was removed, so nothing more can be saved. Quit, put the folder "
                                                "back, and open the library again.");
        EXPECT_FALSE(library.newNode(NodeKind::page, QStringLiteral("Lost"), std::nullopt, QPointF()));
        EXPECT_EQ(library.lastFailure(), sentence);
        // Cleared after each refusal, so that the same sentence found next time must come from the
        // next write and is not left over from this one.
        library.clearFailure();
        EXPECT_FALSE(library.savePage(page.id, QStringLiteral(R"({"type":"doc","content":[]})")));
        EXPECT_EQ(library.lastFailure(), sentence);
        library.clearFailure();
        EXPECT_FALSE(library.rename(page.id, QStringLiteral("Renamed")));
        EXPECT_EQ(library.lastFailure(), sentence);
        // The refusal comes before the library's own state changes too: the page keeps its title,
        // and the page "Lost" is not among the top level's children, which still number one.
        EXPECT_EQ(library.node(page.id)->title, QStringLiteral("Plan"));
        EXPECT_EQ(library.children(std::nullopt).size(), 1);
        EXPECT_TRUE(library.dataFolderGone());
        // One alert says it whole, however many writes were refused, and no
        // notice cuts it short.
        EXPECT_EQ(notices.alerts, QStringList{sentence});
        EXPECT_TRUE(notices.said.isEmpty()) << notices.said.join(u'|').toStdString();
        // Page writes run in the background, so whatever the refused save might have queued has to
        // be done before the moved database is read.
        library.waitForPageWrites();

        if (c.movedAway) {
            // Nothing refused reached the file where it went either.
            SQLite moved(aside + QStringLiteral("/library.sqlite"));
            // One row titled "Plan" rules out both refused changes at once: "Lost" would be a
            // second row, and "Renamed" would stand in place of the title.
            const auto titles = moved.query<QString>(QStringLiteral("SELECT title FROM nodes WHERE kind = 'page'"), {},
                                                     [](SQLite::Statement& s) { return s.string(0); });
            EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Plan")});
            const auto docs = moved.query<QString>(QStringLiteral("SELECT doc FROM pages"), {},
                                                   [](SQLite::Statement& s) { return s.string(0); });
            EXPECT_EQ(docs, std::vector<QString>{doc});
        }
    }
}

// The siblings "Plans 2", "Plans-old" and "Plans.txt" all begin with the renamed folder's name. A
// rewrite that matched the bare prefix "My Space/Plans" would drag them along, so the match has to
// end at a path separator.
TEST_F(Edits, RenamingAFolderRewritesItsSubtreeAndNothingElse)
{
    const auto [plans, a, sub, b] = addPlansTree();
    const Node plans2 = add(NodeKind::folder, QStringLiteral("Plans 2"), std::nullopt, QStringLiteral("My Space/Plans 2"));
    const Node old = add(NodeKind::folder, QStringLiteral("Plans-old"), std::nullopt, QStringLiteral("My Space/Plans-old"));
    const Node txt = add(NodeKind::file, QStringLiteral("Plans.txt"), std::nullopt, QStringLiteral("My Space/Plans.txt"));

    // The name is taken on disk by a sibling: the card keeps the typed title.
    ASSERT_TRUE(lib->rename(plans.id, QStringLiteral("Plans-old")));
    // Title and folder name may differ: "Plans-old" is taken on disk, so the folder becomes
    // "Plans-old 2" while the card shows what was typed.
    EXPECT_EQ(lib->node(plans.id)->title, QStringLiteral("Plans-old"));
    const QHash<QString, QString> expected = {
        {plans.id, QStringLiteral("My Space/Plans-old 2")},
        {a.id, QStringLiteral("My Space/Plans-old 2/a.txt")},
        {sub.id, QStringLiteral("My Space/Plans-old 2/2024")},
        {b.id, QStringLiteral("My Space/Plans-old 2/2024/b.txt")},
        {plans2.id, QStringLiteral("My Space/Plans 2")},
        {old.id, QStringLiteral("My Space/Plans-old")},
        {txt.id, QStringLiteral("My Space/Plans.txt")},
    };
    // The map holds the four items that move and the three that must not, and each is looked up in
    // the stored rows, in the library and on disk.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(storedPath(it.key()), it.value());
        EXPECT_EQ(pathOf(it.key()), it.value());
        EXPECT_TRUE(exists(it.value())) << it.value().toStdString();
    }
    lib->undo().undo();
    // b.txt lies two levels below the renamed folder, so its path coming back shows that undo
    // rewrites the whole subtree and not just the direct children.
    EXPECT_EQ(pathOf(b.id), QStringLiteral("My Space/Plans/2024/b.txt"));
    EXPECT_EQ(storedPath(b.id), QStringLiteral("My Space/Plans/2024/b.txt"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/2024/b.txt")));
    EXPECT_EQ(storedPath(plans2.id), QStringLiteral("My Space/Plans 2"));
}

TEST_F(Edits, RenameThatWritesNothing)
{
    const Node file = add(NodeKind::file, QStringLiteral("notes.txt"), std::nullopt, QStringLiteral("My Space/notes.txt"));
    const qint64 revision = lib->revision();
    // Three ways to change nothing: a title that is empty once trimmed, the title the item already
    // has, and an id that no node has. Each returns false without raising the revision or leaving
    // an undo step.
    EXPECT_FALSE(lib->rename(file.id, QStringLiteral("   ")));
    EXPECT_FALSE(lib->rename(file.id, QStringLiteral("notes.txt")));
    EXPECT_FALSE(lib->rename(QStringLiteral("no-such-id"), QStringLiteral("x")));
    EXPECT_EQ(lib->revision(), revision);
    EXPECT_EQ(undoSteps(), 0);

    // An item in the Trash changes only its title.
    lib->moveToTrash({file.id}, false);
    // Read after the move to the Trash, because this is the path the rename has to leave alone.
    const QString trashed = pathOf(file.id);
    ASSERT_TRUE(lib->rename(file.id, QStringLiteral("Later")));
    EXPECT_EQ(pathOf(file.id), trashed);
    EXPECT_TRUE(exists(trashed));
}

TEST_F(Edits, FailedRenameLeavesDiskAndDatabaseAsTheyWere)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, QStringLiteral("My Space/Plans"));
    const Node inner = add(NodeKind::file, QStringLiteral("a.txt"), folder.id, QStringLiteral("My Space/Plans/a.txt"));
    // Lets the database refuse the title update for the one value 'Boom'. The rename then fails
    // partway for a reason that has nothing to do with the disk, and whatever it has done by then
    // must be taken back.
    failWhen(QStringLiteral("UPDATE OF title"), QStringLiteral("new.title = 'Boom'"));
    const qint64 revision = lib->revision();

    EXPECT_FALSE(lib->rename(folder.id, QStringLiteral("Boom")));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t rename “Plans”. Try again."));
    EXPECT_TRUE(exists(QStringLiteral("My Space/Plans/a.txt")));
    EXPECT_FALSE(exists(QStringLiteral("My Space/Boom")));
    // The file inside is checked as well, since renaming its folder would have changed its path
    // along with the folder's.
    EXPECT_EQ(storedPath(inner.id), QStringLiteral("My Space/Plans/a.txt"));
    EXPECT_EQ(pathOf(inner.id), QStringLiteral("My Space/Plans/a.txt"));
    EXPECT_EQ(lib->node(folder.id)->title, QStringLiteral("Plans"));
    EXPECT_EQ(lib->revision(), revision);
    EXPECT_EQ(undoSteps(), 0);
}

// A folder that cannot be written (a read-only disk, or one not the
// person's): trying again cannot help, so the sentence names the folder.
TEST_F(Edits, ChangesInAFolderThatCannotBeWrittenNameIt)
{
    // Permission bits do not hold back root, so the folder made read-only below would still be
    // writable for it. The body is left when this call returns true.
    if (test::ranAsUnprivileged()) return;
    const Node notes = add(NodeKind::file, QStringLiteral("notes.txt"), std::nullopt, QStringLiteral("My Space/notes.txt"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.filePath(QStringLiteral("report.txt")), "from another program"));
    // chmod takes the path as bytes in the file system's encoding. The array is kept in a variable
    // because the pointer passed on points into it.
    const QByteArray space = QFile::encodeName(abs(QStringLiteral("My Space")));
    ASSERT_EQ(::chmod(space.constData(), 0555), 0);
    // A destructor gives the write permission back even when an ASSERT leaves the test early.
    // Without it the entries of the folder could not be removed when the temporary library is
    // cleared away.
    struct Reopen {
        QByteArray path;
        ~Reopen() { ::chmod(path.constData(), 0755); }
    } reopen{space};

    const QString closing = QStringLiteral(" The folder “My Space” can’t be changed.");
    // Each case pairs a change with the whole sentence it must leave, ending in the folder's name
    // instead of "Try again."
    struct Case {
        const char* what;
        std::function<void()> change;
        QString sentence;
    };
    const Case cases[] = {
        {"a new folder", [&] { EXPECT_FALSE(lib->newNode(NodeKind::folder, QStringLiteral("Plans"), std::nullopt, {})); },
         QStringLiteral("Couldn’t make the folder.") + closing},
        {"a rename", [&] { EXPECT_FALSE(lib->rename(notes.id, QStringLiteral("ideas"))); },
         QStringLiteral("Couldn’t rename “notes.txt”.") + closing},
        {"to the Trash", [&] { EXPECT_TRUE(lib->moveToTrash({notes.id}).isEmpty()); },
         QStringLiteral("Couldn’t move “notes.txt” to the Trash.") + closing},
        {"an add",
         [&] {
             // The result arrives later through the callback. An optional tells "not called yet"
             // apart from "called with an empty list", which is the answer expected here.
             std::optional<QStringList> added;
             lib->addFiles({elsewhere.filePath(QStringLiteral("report.txt"))}, std::nullopt, true,
                           [&](const QStringList& ids) { added = ids; });
             ASSERT_TRUE(waitUntil([&] { return added.has_value(); }, std::chrono::seconds(20)));
             EXPECT_TRUE(added->isEmpty());
         },
         QStringLiteral("Couldn’t add “report.txt”.") + closing},
    };
    for (const Case& c : cases) {
        // Without this, a change that failed silently could pass on the sentence of the case
        // before it.
        lib->clearFailure();
        c.change();
        EXPECT_EQ(lib->lastFailure(), c.sentence) << c.what;
    }
    EXPECT_EQ(lib->node(notes.id)->title, QStringLiteral("notes.txt"));
    EXPECT_TRUE(exists(QStringLiteral("My Space/notes.txt")));
}

// moveOnDisk ties a move on disk to a body of work: it throws a FileError when it refuses, moves
// the file back when the body throws, and runs the body even if there is nothing to move.
TEST_F(Edits, MoveOnDiskRefusesAndUndoes)
{
    const Node file = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, QStringLiteral("My Space/a.txt"));
    makeFile(QStringLiteral("My Space/b.txt"));
    // Turns a thrown FileError into its code. If nothing is thrown the result is an empty
    // optional, which equals no code, so a move that wrongly succeeds fails the comparison.
    const auto code = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (const Library::FileError& error) {
            return std::optional(error.code());
        }
        return std::optional<Library::FileError::Code>();
    };
    // A destination taken by another file.
    EXPECT_EQ(code([&] { lib->itemPlaces().moveOnDisk(file.id, abs(QStringLiteral("My Space/b.txt")), [] {}); }),
              Library::FileError::Code::fileWriteFileExists);
    // A linked item is never moved.
    const Node linked = add(NodeKind::file, QStringLiteral("out.txt"), std::nullopt, QStringLiteral("/tmp/out.txt"));
    EXPECT_EQ(code([&] { lib->itemPlaces().moveOnDisk(linked.id, abs(QStringLiteral("My Space/out.txt")), [] {}); }),
              Library::FileError::Code::fileWriteNoPermission);

    // A body that fails, inside an open transaction: the file comes back.
    bool threw = false;
    try {
        db().transaction([&] {
            // SQLite accepts RAISE only inside a trigger, so this statement fails whatever the
            // tables hold. The exception passes through moveOnDisk, which has to put the file
            // back, and then through the transaction, which rolls back.
            lib->itemPlaces().moveOnDisk(file.id, abs(QStringLiteral("My Space/Deeper/c.txt")),
                            [&] { db().run(QStringLiteral("SELECT RAISE(ABORT, 'no')")); });
        });
    } catch (const SQLite::Failure&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_TRUE(exists(QStringLiteral("My Space/a.txt")));
    EXPECT_FALSE(exists(QStringLiteral("My Space/Deeper/c.txt")));
    EXPECT_EQ(storedPath(file.id), QStringLiteral("My Space/a.txt"));
    EXPECT_EQ(pathOf(file.id), QStringLiteral("My Space/a.txt"));

    // The same place: nothing on disk, the body still runs.
    bool ran = false;
    // "./" makes this another spelling of the file's present path. Compared as plain text it would
    // look like a move onto a name already taken and be refused.
    lib->itemPlaces().moveOnDisk(file.id, abs(QStringLiteral("My Space/./a.txt")), [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(Edits, FreeNamesAndRelativePaths)
{
    makeFile(QStringLiteral("My Space/Report.pdf"));
    makeFile(QStringLiteral("My Space/Report 2.pdf"));
    QDir().mkpath(abs(QStringLiteral("My Space/Plans")));
    const QString space = abs(QStringLiteral("My Space"));
    // The counter starts at 2 and goes before the extension: "Report.pdf" and "Report 2.pdf" both
    // exist, so 3 is the first free one. A folder has no extension, so there it goes at the end.
    EXPECT_EQ(lib->itemPlaces().uniqueName(QStringLiteral("Report.pdf"), space), QStringLiteral("Report 3.pdf"));
    EXPECT_EQ(lib->itemPlaces().uniqueName(QStringLiteral("Plans"), space), QStringLiteral("Plans 2"));
    // The third argument is a path that does not count as taken, which lets an item keep the name
    // it has.
    EXPECT_EQ(lib->itemPlaces().uniqueName(QStringLiteral("Report.pdf"), space, space + QStringLiteral("/Report.pdf")),
              QStringLiteral("Report.pdf"));
    EXPECT_EQ(lib->itemPlaces().uniqueName(QStringLiteral("Fresh"), space), QStringLiteral("Fresh"));
    if (!lib->itemPlaces().volumeIgnoresCase()) { // two names that differ in case are two files here
        EXPECT_EQ(lib->itemPlaces().uniqueName(QStringLiteral("report.pdf"), space), QStringLiteral("report.pdf"));
    }

    // Only a path inside the root is shortened; one outside comes back whole.
    EXPECT_EQ(relativePath(root() + QStringLiteral("/My Space/x"), root()), QStringLiteral("My Space/x"));
    EXPECT_EQ(relativePath(QStringLiteral("/elsewhere/x"), root()), QStringLiteral("/elsewhere/x"));
    // The root's path followed by "2" is a sibling that merely begins with the same characters, so
    // it must not be taken for a path inside.
    EXPECT_EQ(relativePath(root() + QStringLiteral("2/x"), root()), root() + QStringLiteral("2/x"));
}

TEST_F(Edits, FolderURLAndMissingSpaceFolder)
{
    const QString space = abs(QStringLiteral("My Space"));
    EXPECT_EQ(lib->itemPlaces().folderURL(std::nullopt), space);
    const Node linked = add(NodeKind::folder, QStringLiteral("Linked"), std::nullopt, QStringLiteral("/srv/linked"));
    // A linked folder lies outside the library, so files put into its card go to a folder in the
    // data folder named by the node's id. Asking for it also makes it.
    EXPECT_EQ(lib->itemPlaces().folderURL(linked.id), lib->dataDir() + QStringLiteral("/linked/") + linked.id);
    EXPECT_TRUE(QFileInfo(lib->dataDir() + QStringLiteral("/linked/") + linked.id).isDir());

    // A folder card without a folder gets one; a trashed one does not.
    const Node card = add(NodeKind::folder, QStringLiteral("Ideas"), std::nullopt);
    // Asking for the folder is not a plain lookup: it makes "Ideas" on disk and stores the path on
    // the node.
    EXPECT_EQ(lib->itemPlaces().folderURL(card.id), space + QStringLiteral("/Ideas"));
    EXPECT_EQ(storedPath(card.id), QStringLiteral("My Space/Ideas"));
    const Node gone = add(NodeKind::folder, QStringLiteral("Gone"), std::nullopt);
    lib->moveToTrash({gone.id}, false);
    // For the trashed card the answer falls back to the space folder, and no path is stored for
    // it.
    EXPECT_EQ(lib->itemPlaces().folderURL(gone.id), space);
    EXPECT_FALSE(storedPath(gone.id));

    // The space folder renamed away in the file manager: nothing moves.
    const Node file = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, QStringLiteral("Loose/a.txt"));
    // The file to move lies in "Loose", so it is still in its place after the rename below, and
    // only the space folder on the way to the destination is missing.
    const Node target = add(NodeKind::folder, QStringLiteral("T"), std::nullopt, QStringLiteral("My Space/T"));
    ASSERT_TRUE(QDir(root()).rename(QStringLiteral("My Space"), QStringLiteral("Renamed")));
    EXPECT_TRUE(lib->move({file.id}, target.id).isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("Loose/a.txt")));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Can’t find “My Space” in the library folder. If it was renamed or "
                                                 "moved in Files, put it back as it was."));
}

TEST_F(Edits, ColourWritesKnownNodesAndRecordsRealChanges)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"), std::nullopt);
    const Node b = add(NodeKind::page, QStringLiteral("B"), std::nullopt);
    // "b" is blue before the test proper starts, and the journal is emptied, so the next call
    // really changes only "a".
    lib->setColor({b.id}, NodeColor::blue);
    lib->undo().removeAllActions();

    qint64 revision = lib->revision();
    // Of the three ids one is unknown and is passed over, and "b" has the colour already. The call
    // still counts as one step of the revision and one undo step.
    lib->setColor({a.id, QStringLiteral("missing"), b.id}, NodeColor::blue);
    EXPECT_EQ(lib->revision(), revision + 1);
    EXPECT_EQ(lib->node(a.id)->color, NodeColor::blue);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Change Colour"));
    lib->undo().undo();
    EXPECT_EQ(lib->node(a.id)->color, NodeColor::gray);
    // "b" stays blue after the undo because its colour was not changed by the step. Had it been
    // recorded, it would have to be restored to the colour it had then, which is blue too.
    EXPECT_EQ(lib->node(b.id)->color, NodeColor::blue);
    lib->undo().redo();
    EXPECT_EQ(lib->node(a.id)->color, NodeColor::blue);
    auto stored = db().query<QString>(QStringLiteral("SELECT color FROM nodes WHERE id = ?"), {a.id},
                                      [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(stored.front(), QStringLiteral("blue"));

    lib->undo().removeAllActions();
    revision = lib->revision();
    lib->setColor({a.id, b.id}, NodeColor::blue); // nothing changes colour
    lib->setColor({}, NodeColor::red);
    // The revision rises once for each call, even for the empty list, but a call that changes no
    // colour leaves nothing to undo.
    EXPECT_EQ(lib->revision(), revision + 2);
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(Edits, IconUndoLivesOnThePagesOwnHistory)
{
    // Stands in for the open pages: it hands out one history whatever page is asked for, and
    // writes each icon change down as "from>to", with "-" for no icon.
    struct Pages : PageHistories {
        UndoManager own;
        QStringList notes;
        UndoManager* history(const QString&) override { return &own; }
        void noteIconChange(const QString&, const std::optional<QString>& from,
                            const std::optional<QString>& to) override
        {
            notes.push_back(from.value_or(QStringLiteral("-")) + u'>' + to.value_or(QStringLiteral("-")));
        }
    } pages;
    UndoManager& history = pages.own;
    const QStringList& notes = pages.notes;
    const ScopedProvider<PageHistories> open(&pages);
    const Node page = add(NodeKind::page, QStringLiteral("P"), std::nullopt);
    // The icon is set twice to the same value. The second call must add neither an undo step nor a
    // note.
    lib->setIcon(page.id, QStringLiteral("🌱"));
    lib->setIcon(page.id, QStringLiteral("🌱"));
    // Ends the current group of steps, so that the count is settled here and the later removal
    // becomes a step of its own.
    history.closeEventGroup();
    EXPECT_EQ(history.undoCount(), 1);
    EXPECT_EQ(history.undoActionName(), QStringLiteral("Change Icon"));
    EXPECT_EQ(undoSteps(), 0); // never in the library's journal
    history.undo();
    EXPECT_FALSE(lib->node(page.id)->icon);
    EXPECT_TRUE(history.canRedo());
    history.redo();
    EXPECT_EQ(lib->node(page.id)->icon, QStringLiteral("🌱"));
    lib->setIcon(page.id, std::nullopt);
    history.closeEventGroup();
    EXPECT_EQ(history.undoActionName(), QStringLiteral("Remove Icon"));
    // The four notes are the set, its undo, its redo and the removal. Undo and redo therefore
    // report to the page as well, while the repeated set does not show up.
    EXPECT_EQ(notes, QStringList({QStringLiteral("->🌱"), QStringLiteral("🌱>-"), QStringLiteral("->🌱"),
                                  QStringLiteral("🌱>-")}));
}

} // namespace
} // namespace corbelia::test
