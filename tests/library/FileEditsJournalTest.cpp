#include "EditsFixture.h"

#include "library/BackgroundWork.h"
#include "library/UndoJournal.h"
#include "library/VouchedPlaces.h"

#include <QDirIterator>
#include <sys/time.h>

namespace corbelia::test {

namespace {

using J = UndoJournal;

QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out.push_back(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

} // namespace

class FileEditsJournal : public EditsFixture {
protected:
    void SetUp() override
    {
        EditsFixture::SetUp();
        FileEdits::savedStamps().clear();
        FileEdits::fileTurns().clear();
        ASSERT_TRUE(J::shared().started());
        file = add(NodeKind::file, QStringLiteral("notes.txt"), std::nullopt, QStringLiteral("My Space/notes.txt"));
        makeFile(QStringLiteral("My Space/notes.txt"), "one");
    }
    void TearDown() override
    {
        waitUntil([] { return FileEdits::fileTurns().isEmpty(); });
        EditsFixture::TearDown();
    }

    QString filePath() const { return abs(QStringLiteral("My Space/notes.txt")); }
    UndoManager& undo() { return lib->undo(); }

    void save(const QByteArray& data)
    {
        bool ended = false;
        lib->saveFile(file.id, data, FileEdits::modificationTime(filePath()), [&](const std::optional<Library::SaveFailure>& failure) {
            EXPECT_FALSE(failure);
            ended = true;
        });
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        endEdit();
    }
    void relaunch()
    {
        J::waitForWrites();
        lib.reset();
        FileEdits::savedStamps().clear();
        lib = std::make_unique<Library>(dir.path());
        lib->open();
        ASSERT_NE(lib->db(), nullptr);
    }
    void storeStep(qint64 seq, std::vector<J::Change> changes, bool undone = false)
    {
        J::Step step;
        step.name = QStringLiteral("Step %1").arg(seq);
        step.at = Date::now().seconds;
        step.changes = std::move(changes);
        db().run(QStringLiteral("INSERT INTO undo_journal (seq, name, at, undone, step) VALUES (?, ?, ?, ?, ?)"),
                 {seq, step.name, step.at, undone, QString::fromUtf8(*J::encode(step))});
    }
    // A version file of the given size that costs no disk space.
    QString sparseVersion(const QString& name, qint64 size)
    {
        const QString stored = QStringLiteral(".corbelia/versions/") + file.id + u'/' + name;
        makeFile(stored, "");
        EXPECT_TRUE(QFile::resize(abs(stored), size));
        return stored;
    }

    Node file;
};

TEST_F(FileEditsJournal, SavesUndoAndRedoWithTheRightBytesAcrossARelaunch)
{
    save("two");
    save("three");
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit File"));
    ASSERT_EQ(undo().undoCount(), 2);

    undo().undo();
    ASSERT_TRUE(waitUntil([&] { return readFile(filePath()) == "two" && FileEdits::fileTurns().isEmpty(); }));
    relaunch();
    // The versions the steps need now lie in the undo folder, out of the way of
    // housekeeping, which empties the versions folder at every opening.
    ASSERT_TRUE(waitUntil([&] { return filesUnder(abs(QStringLiteral(".corbelia/versions"))).isEmpty(); }));
    EXPECT_EQ(filesUnder(abs(QStringLiteral(".corbelia/undo/versions"))).size(), 2);
    ASSERT_EQ(undo().undoCount(), 1);
    ASSERT_EQ(undo().redoCount(), 1);

    undo().undo();
    ASSERT_TRUE(waitUntil([&] { return readFile(filePath()) == "one" && FileEdits::fileTurns().isEmpty(); }));
    undo().redo();
    ASSERT_TRUE(waitUntil([&] { return readFile(filePath()) == "two" && FileEdits::fileTurns().isEmpty(); }));
    undo().redo();
    ASSERT_TRUE(waitUntil([&] { return readFile(filePath()) == "three" && FileEdits::fileTurns().isEmpty(); }));
    EXPECT_EQ(lib->lastFailure(), std::nullopt);

    // Once more across a relaunch, all the way back.
    relaunch();
    undo().undo();
    ASSERT_TRUE(waitUntil([&] { return readFile(filePath()) == "two" && FileEdits::fileTurns().isEmpty(); }));
    undo().undo();
    ASSERT_TRUE(waitUntil([&] { return readFile(filePath()) == "one" && FileEdits::fileTurns().isEmpty(); }));
}

// Another connection holds the database's write lock while a file is saved:
// the step's row cannot be stored, but the step lives on in this run, and
// Undo takes the save back.
TEST_F(FileEditsJournal, ASaveWhileTheDatabaseIsLockedIsStillUndone)
{
    SQLite holder(lib->databasePath());
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
    save("two");
    J::waitForWrites(); // the row's write waited for the lock and gave up
    EXPECT_EQ(readFile(filePath()), "two");
    ASSERT_EQ(undo().undoCount(), 1);
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Edit File"));

    undo().undo();
    EXPECT_TRUE(waitUntil([&] { return readFile(filePath()) == "one" && FileEdits::fileTurns().isEmpty(); },
                          std::chrono::seconds(30)))
        << readFile(filePath()).constData();
    J::waitForWrites();
    holder.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(db().query<qint64>(QStringLiteral("SELECT count(*) FROM undo_journal"), {},
                                 [](SQLite::Statement& s) { return s.int_(0); }),
              std::vector<qint64>{0})
        << "no row of the step was stored: it lived in memory alone";
}

TEST_F(FileEditsJournal, AnEditChangedInAnotherProgramIsNotTakenBack)
{
    save("two");
    ASSERT_TRUE(writeFile(filePath(), "theirs"));
    struct timeval times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(filePath()).constData(), times), 0);
    undo().undo();
    EXPECT_TRUE(J::shared().skipped());
    EXPECT_EQ(undo().undoCount(), 0);
    EXPECT_EQ(readFile(filePath()), QByteArray("theirs"));
}

TEST_F(FileEditsJournal, UsingTheOriginalIsAStepThatUndoesToTheCopy)
{
    QTemporaryDir outside;
    const QString original = QDir::cleanPath(outside.path()) + QStringLiteral("/a.txt");
    ASSERT_TRUE(writeFile(original, "finder"));
    VouchedPlaces::vouch({original});
    const Node linked = add(NodeKind::file, QStringLiteral("a.txt"), std::nullopt, original);
    lib->saveFileNow(linked.id, "edited");
    endEdit();
    const QString copy = pathOf(linked.id);
    ASSERT_TRUE(lib->restoreFinderVersion(linked.id));
    endEdit();
    EXPECT_EQ(undo().undoActionName(), QStringLiteral("Use the Version in Files"));
    EXPECT_EQ(pathOf(linked.id), original);

    // After a relaunch the copy waits in the undo folder and comes back from there.
    relaunch();
    // Housekeeping at the opening clears the item's edits folder, which no item shows.
    ASSERT_TRUE(waitUntil([&] { return !exists(QStringLiteral(".corbelia/edits/") + linked.id); }));
    EXPECT_TRUE(exists(QStringLiteral(".corbelia/undo/") + copy.mid(10)));
    undo().undo();
    EXPECT_EQ(pathOf(linked.id), copy);
    EXPECT_EQ(readFile(abs(copy)), QByteArray("edited"));
    EXPECT_TRUE(lib->hasEditOriginal(linked.id));
    undo().redo();
    EXPECT_EQ(pathOf(linked.id), original);
    EXPECT_EQ(lib->lastFailure(), std::nullopt);
}

TEST_F(FileEditsJournal, KeptFilesStayWithinTheirBudgetNewestFirst)
{
    const Node other = add(NodeKind::folder, QStringLiteral("F"), std::nullopt, QStringLiteral("My Space/F"));
    const auto renamed = [&](int n) {
        return J::Renamed{other.id, {QStringLiteral("F%1").arg(n), QStringLiteral("F%1").arg(n + 1)}};
    };
    const qint64 big = 300ll << 20;
    storeStep(1, {renamed(1)});
    storeStep(2, {J::FileEdit{file.id, sparseVersion(QStringLiteral("2.txt"), big), std::nullopt}});
    storeStep(3, {J::FileEdit{file.id, sparseVersion(QStringLiteral("3.txt"), big), std::nullopt}});
    storeStep(4, {J::FileEdit{file.id, sparseVersion(QStringLiteral("4.txt"), big), std::nullopt}});
    storeStep(5, {renamed(5)});
    // A copy the item shows is its live file: never counted, never moved.
    // Made by hand, it is not marked as taken up the way the application's
    // own copies are, so the opening's housekeeping, which may still be
    // running on a busy machine, must be over before it is made.
    lib->work().pool().waitForDone();
    const QString shown = QStringLiteral(".corbelia/edits/") + file.id + QStringLiteral("/notes.txt");
    db().run(QStringLiteral("UPDATE nodes SET path = ? WHERE id = ?"), {shown, file.id});
    makeFile(shown, QByteArray(16, 's'));
    storeStep(6, {J::FinderVersion{file.id, shown, QStringLiteral("/gone/notes.txt"), std::nullopt, QStringLiteral("n")}});
    makeFile(QStringLiteral(".corbelia/undo/versions/stray/old.txt"));
    relaunch();

    // Step 4 fits, step 3 goes over and is dropped, and so is every older step.
    EXPECT_EQ(J::shared().done(), (QList<qint64>{4, 5, 6}));
    EXPECT_EQ(undo().undoCount(), 3);
    EXPECT_EQ(filesUnder(abs(QStringLiteral(".corbelia/undo"))),
              QStringList{QStringLiteral("versions/") + file.id + QStringLiteral("/4.txt")});
    EXPECT_TRUE(QFileInfo(abs(QStringLiteral(".corbelia/undo/versions/stray"))).isDir());
    EXPECT_TRUE(exists(shown));
    J::waitForWrites();
    EXPECT_EQ(db().query<qint64>(QStringLiteral("SELECT seq FROM undo_journal ORDER BY seq"), {},
                                 [](SQLite::Statement& s) { return s.int_(0); }),
              (std::vector<qint64>{4, 5, 6}));

    // A second launch finds the kept file in place and keeps it.
    relaunch();
    EXPECT_EQ(J::shared().done(), (QList<qint64>{4, 5, 6}));
    EXPECT_EQ(filesUnder(abs(QStringLiteral(".corbelia/undo"))).size(), 1);
    EXPECT_EQ(J::keptFileURL(QStringLiteral(".corbelia/versions/") + file.id + QStringLiteral("/4.txt"), root()),
              abs(QStringLiteral(".corbelia/undo/versions/") + file.id + QStringLiteral("/4.txt")));
}

} // namespace corbelia::test
