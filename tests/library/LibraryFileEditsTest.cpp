/*
 * Saves files through the library and checks the bytes on disk together with the rows, cached
 * facts and kept versions that must match them. A save first keeps the earlier content under
 * .corbelia/versions, and putVersionBack exchanges such a version with the present content. A
 * linked file is first copied into .corbelia/edits, and from then on the copy is written and the
 * original left alone. Work on one file is queued, so tests wait for callbacks or for the queue to
 * empty. Save stamps, the queue and the size limit are static, which is why setup and teardown
 * reset them.
 */
#include "EditsFixture.h"

#include "library/DiskSync.h"
#include "library/FileTask.h"
#include "platform/Notifications.h"
#include "library/VouchedPlaces.h"
#include "platform/Bookmark.h"
#include "platform/FileIdentity.h"

#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>
#include <sys/time.h>

namespace corbelia::test {

namespace {

// Hidden files are listed too, so that leftovers beside the versions are noticed. A folder that
// does not exist gives an empty list, which tests use to show that no version was made.
QStringList versionNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The versions' names without the temporaries beside them.
QStringList madeVersions(const QString& folder)
{
    // A version's name begins with the year, so a leading digit tells it from names such as
    // ".hidden" or "restoring-1". Sorting by name therefore puts the oldest version first.
    return versionNames(folder).filter(QRegularExpression(QStringLiteral("^\\d")));
}

} // namespace

class FileEditsTest : public EditsFixture {
protected:
    void SetUp() override
    {
        EditsFixture::SetUp();
        // Both are static and outlive a test. A stamp or a queued turn left by an earlier test
        // would otherwise influence the saves of this one.
        FileEdits::savedStamps().clear();
        FileEdits::fileTurns().clear();
        ASSERT_TRUE(outside.isValid());
        file = add(NodeKind::file, QStringLiteral("notes.txt"), std::nullopt, QStringLiteral("My Space/notes.txt"));
        makeFile(QStringLiteral("My Space/notes.txt"), "one");
    }
    void TearDown() override
    {
        // One test lowers this limit, and being static it would stay low for the tests that
        // follow.
        FileEdits::largeVersionSize() = 104857600;
        // Queued work still uses the library, so it has to finish before the base class takes the
        // fixture down.
        waitUntil([] { return FileEdits::fileTurns().isEmpty(); });
        EditsFixture::TearDown();
    }

    QString filePath() const { return abs(QStringLiteral("My Space/notes.txt")); }
    QString versionsOf(const QString& id) const { return abs(QStringLiteral(".corbelia/versions/") + id); }
    // The count is checked with EXPECT because an ASSERT cannot be used in a function that returns
    // a value. With no version the result is an empty path.
    QString onlyVersion(const QString& id) const
    {
        const QStringList names = madeVersions(versionsOf(id));
        EXPECT_EQ(names.size(), 1);
        return names.isEmpty() ? QString() : versionsOf(id) + u'/' + names.front();
    }

    // Saves and waits; the failure's text, or none.
    std::optional<QString> save(const QString& id, const QByteArray& data, std::optional<double> expecting)
    {
        bool ended = false;
        std::optional<Library::SaveFailure> failure;
        // The callback fills local variables, so the helper waits for it before it looks at the
        // failure.
        lib->saveFile(id, data, expecting, [&](const std::optional<Library::SaveFailure>& f) {
            failure = f;
            ended = true;
        });
        EXPECT_TRUE(waitUntil([&] { return ended; }));
        if (!failure) return std::nullopt;
        // This refusal gets a fixed marker, which keeps it apart from a SaveError, whose sentence
        // for the person is returned as it stands.
        if (std::holds_alternative<Library::ChangedElsewhere>(*failure)) return QStringLiteral("changed elsewhere");
        if (const auto* error = std::get_if<Library::SaveError>(&*failure))
            return error->errorDescription().value_or(QStringLiteral("(no description)"));
        return QStringLiteral("(unknown failure)");
    }

    // A linked file outside the library, its node pointing at it. The
    // person linked the file itself, as adding it where it is vouches for it.
    Node addLinked(const QString& name, const QByteArray& bytes)
    {
        // The path is cleaned because tests compare it as text with the paths the library stores
        // and returns.
        const QString path = QDir::cleanPath(outside.path()) + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeFile(path, bytes));
        VouchedPlaces::vouch({path});
        return add(NodeKind::file, QFileInfo(name).fileName(), std::nullopt, path);
    }
    // Runs work that throws instead of calling back, and returns the sentence of a SaveError. If
    // nothing is thrown the result is empty; other exceptions pass through.
    std::optional<QString> describe(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const Library::SaveError& error) {
            return error.errorDescription();
        }
        return std::nullopt;
    }

    // A temporary folder apart from the library's root, so that files made in it count as linked
    // and not as the library's own.
    QTemporaryDir outside;
    Node file;
};

TEST_F(FileEditsTest, SaveExpectingAnOlderTimeIsRefusedAndWritesNothing)
{
    const double seen = FileEdits::modificationTime(filePath());
    ASSERT_TRUE(writeFile(filePath(), "theirs"));
    // The time is set outright, since two writes in quick succession could carry the same
    // modification time and the change would go unseen.
    ASSERT_TRUE(setModified(filePath(), seen + 5));
    EXPECT_EQ(save(file.id, "mine", seen), QStringLiteral("changed elsewhere"));
    EXPECT_EQ(readFile(filePath()), QByteArray("theirs"));
    // The time is compared before the earlier content is kept, so a refused save leaves no version
    // either.
    EXPECT_TRUE(versionNames(versionsOf(file.id)).isEmpty());
    EXPECT_EQ(Library::ChangedElsewhere::description(),
              QStringLiteral("This file was changed by another app while it was being saved, so it wasn’t written over."));

    // A missing file reads as time 0: only an expected 0 matches it.
    QFile::remove(filePath());
    EXPECT_EQ(save(file.id, "mine", seen), QStringLiteral("changed elsewhere"));
    EXPECT_FALSE(QFileInfo::exists(filePath()));
    EXPECT_EQ(save(file.id, "mine", 0.0), std::nullopt);
    EXPECT_EQ(readFile(filePath()), QByteArray("mine"));
}

TEST_F(FileEditsTest, SaveKeepsTheEarlierContentAndRefreshesTheFileFacts)
{
    // Plants a text row for the old content, so that its removal by the save can be seen below.
    db().run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'file', 'one')"), {file.id});
    const qint64 edits = lib->editRevision();
    EXPECT_EQ(save(file.id, "two!", FileEdits::modificationTime(filePath())), std::nullopt);
    EXPECT_EQ(readFile(filePath()), QByteArray("two!"));
    const QString version = onlyVersion(file.id);
    EXPECT_EQ(readFile(version), QByteArray("one"));
    // The name is a time down to the millisecond, a space, six hexadecimal digits and the file's
    // extension. Colons are replaced by hyphens, and since the time leads, order by name is order
    // by age.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z [0-9A-F]{6}\.txt$)"))
                    .match(QFileInfo(version).fileName())
                    .hasMatch())
        << version.toStdString();

    // The facts of the file are the ones it has now.
    EXPECT_EQ(lib->node(file.id)->byteSize, 4);
    EXPECT_GT(lib->editRevision(), edits);
    const double now = FileEdits::modificationTime(filePath());
    // The stamp remembers the time of the library's own last write. putVersionBack compares it
    // with the file to notice a change made by another program.
    EXPECT_DOUBLE_EQ(FileEdits::savedStamps().value(filePath()), now);
    EXPECT_DOUBLE_EQ(lib->fileTimes().value(file.id), now);
    // The identity is compared with the file as it is after the save, because a save that puts a
    // new file in place would change it.
    EXPECT_EQ(lib->fileIDs().value(file.id), FileIdentity::of(filePath())->fileIdentifier());
    const auto rows = db().query<std::pair<qint64, double>>(
        QStringLiteral("SELECT byte_size, file_modified FROM nodes WHERE id = ?"), {file.id},
        [](SQLite::Statement& s) { return std::pair(s.int_(0), s.double_(1)); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().first, 4);
    EXPECT_DOUBLE_EQ(rows.front().second, now);
    // The stale text is gone (the indexer may already have read the new one).
    EXPECT_TRUE(db().query<int>(QStringLiteral("SELECT 1 FROM node_text WHERE node_id = ? AND text = 'one'"),
                                {file.id}, [](SQLite::Statement&) { return 1; })
                    .empty());

    // Without an expected time the file is written whatever it holds.
    ASSERT_TRUE(setModified(filePath(), now - 100));
    // The time on disk no longer matches the last save, so a save expecting that time would be
    // refused. With none given, the check is left out.
    EXPECT_EQ(save(file.id, "three", std::nullopt), std::nullopt);
    EXPECT_EQ(readFile(filePath()), QByteArray("three"));
}

TEST_F(FileEditsTest, RefreshWithoutAFileDropsItsIdentity)
{
    // The size is handed in by the caller and not read from the disk, as the later call with 0 for
    // a missing file also shows.
    lib->fileEdits().refreshFileFacts(file.id, 3);
    ASSERT_TRUE(lib->fileIDs().contains(file.id));
    QFile::remove(filePath());
    // With no file to look at, the identity and the time are dropped from memory and become NULL
    // in the row.
    lib->fileEdits().refreshFileFacts(file.id, 0);
    EXPECT_FALSE(lib->fileIDs().contains(file.id));
    EXPECT_FALSE(lib->fileTimes().contains(file.id));
    const auto rows = db().query<std::pair<std::optional<qint64>, bool>>(
        QStringLiteral("SELECT byte_size, file_id IS NULL AND file_modified IS NULL FROM nodes WHERE id = ?"),
        {file.id}, [](SQLite::Statement& s) { return std::pair(s.int64(0), s.int_(1) != 0); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().first, 0); // a size of 0 is a size, not NULL
    EXPECT_TRUE(rows.front().second);
}

TEST_F(FileEditsTest, VersionsAreKeptToTheNewestTenOrOneWhenLarge)
{
    // Each save keeps the content it replaces, so these eleven leave "one" and 0 to 9 as versions
    // and 10 in the file. Eleven versions are one too many, and the oldest, "one", goes.
    for (int i = 0; i < 11; ++i) lib->saveFileNow(file.id, QByteArray::number(i));
    QStringList versions = madeVersions(versionsOf(file.id));
    ASSERT_EQ(versions.size(), 10);
    // The oldest content ("one") was pruned; the newest kept is the 10th save's.
    EXPECT_EQ(readFile(versionsOf(file.id) + u'/' + versions.front()), QByteArray("0"));
    EXPECT_EQ(readFile(versionsOf(file.id) + u'/' + versions.back()), QByteArray("9"));

    // Temporaries are never counted or removed.
    makeFile(QStringLiteral(".corbelia/versions/") + file.id + QStringLiteral("/.hidden"));
    makeFile(QStringLiteral(".corbelia/versions/") + file.id + QStringLiteral("/restoring-1"));
    // The threshold is lowered so that the test need not write 100 MiB.
    FileEdits::largeVersionSize() = 1000;
    // This save replaces the content "10", so the version it makes is two bytes long and the limit
    // of ten still holds, although the file itself is now large.
    lib->saveFileNow(file.id, QByteArray(2000, 'x'));
    EXPECT_EQ(madeVersions(versionsOf(file.id)).size(), 10); // the version just made is small
    lib->saveFileNow(file.id, "small");
    // Now the 2000 bytes become the version. That is over the lowered limit of 1000, so only this
    // one is kept, and with the two temporaries the folder holds three names.
    EXPECT_EQ(versionNames(versionsOf(file.id)).size(), 3);
    EXPECT_EQ(readFile(onlyVersion(file.id)), QByteArray(2000, 'x'));
}

TEST_F(FileEditsTest, ANewFileIsWrittenWithoutAVersion)
{
    // Without a file there is no earlier content to keep.
    QFile::remove(filePath());
    EXPECT_EQ(save(file.id, "new", std::nullopt), std::nullopt);
    EXPECT_EQ(readFile(filePath()), QByteArray("new"));
    EXPECT_TRUE(versionNames(versionsOf(file.id)).isEmpty());
}

TEST_F(FileEditsTest, FailedWritesAreToldInOneSentence)
{
    const Node page = add(NodeKind::page, QStringLiteral("Page"), std::nullopt);
    // A page has no file of its own, so the save is refused before any path is looked at.
    EXPECT_EQ(save(page.id, "x", std::nullopt), QStringLiteral("This file isn’t on this computer."));
    const QString readOnly = QStringLiteral(
        "“r.txt” is read-only, so it can’t be saved. Allow changes to it in its Properties in Files, then try again.");
    // A location outside the library is never written.
    try {
        // writeChecked is called directly with the library's root as its bound. A place outside it
        // is reported as a system error, which reads to the person like a read-only file.
        FileEdits::writeChecked("x", outside.path() + QStringLiteral("/r.txt"), std::nullopt, root());
        ADD_FAILURE() << "wrote outside the library";
    } catch (const std::system_error& failure) {
        EXPECT_EQ(FileEdits::saveErrorText(failure.code(), QStringLiteral("/x/r.txt")), readOnly);
    }
    EXPECT_FALSE(QFileInfo::exists(outside.path() + QStringLiteral("/r.txt")));

    // Three codes for a missing permission share one sentence, and two for a full disk or quota
    // share another. A code without its own sentence, such as EIO, falls back to the general one.
    // Only the last part of the path is named.
    const struct {
        int error;
        QString sentence;
    } cases[] = {
        {EACCES, readOnly},
        {EROFS, readOnly},
        {EPERM, readOnly},
        {ENOENT, QStringLiteral("Can’t find “r.txt” on this computer.")},
        {ENOSPC, QStringLiteral("There isn’t enough space on the disk to save “r.txt”. Free up some space, then try again.")},
        {EDQUOT, QStringLiteral("There isn’t enough space on the disk to save “r.txt”. Free up some space, then try again.")},
        {EIO, QStringLiteral("Couldn’t save this file. Try again.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileEdits::saveErrorText(std::error_code(c.error, std::generic_category()), QStringLiteral("/a/r.txt")),
                  c.sentence)
            << c.error;

    // A folder where the file was: the write fails and the folder stays.
    QFile::remove(filePath());
    // A folder cannot be replaced by a file's content, so this makes the write itself fail, after
    // the checks for a missing file.
    QDir().mkpath(filePath());
    EXPECT_EQ(save(file.id, "x", std::nullopt), QStringLiteral("Couldn’t save this file. Try again."));
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
}

TEST_F(FileEditsTest, PuttingVersionsBackUndoesAndRedoesASave)
{
    lib->saveFileNow(file.id, "two");
    const QString first = onlyVersion(file.id);
    bool failed = false;
    // Undo: the earlier content comes back and the replaced one is kept.
    const std::optional<QString> replaced = lib->fileEdits().putVersionBack(file.id, first, [&] { failed = true; });
    // putVersionBack keeps the content it replaces as a new version and returns that version's
    // path. The path is all the opposite step needs, so undo and redo are the same call with the
    // last result passed in.
    EXPECT_EQ(readFile(filePath()), QByteArray("one"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(readFile(*replaced), QByteArray("two"));
    EXPECT_TRUE(QFileInfo::exists(first)); // the version put back is spared
    // Redo: the kept content goes back in the same way.
    const std::optional<QString> again = lib->fileEdits().putVersionBack(file.id, *replaced, [&] { failed = true; });
    EXPECT_EQ(readFile(filePath()), QByteArray("two"));
    ASSERT_TRUE(again);
    EXPECT_EQ(readFile(*again), QByteArray("one"));
    EXPECT_FALSE(failed);
    // Putting a version back leaves a stamp just as a save does. Otherwise the next put-back would
    // take the library's own write for another program's.
    EXPECT_DOUBLE_EQ(FileEdits::savedStamps().value(filePath()), FileEdits::modificationTime(filePath()));

    // Another program's change since the last write is never put over.
    ASSERT_TRUE(writeFile(filePath(), "theirs"));
    // Moves the time three seconds past the stamp, which is what marks the file as changed by
    // someone else.
    ASSERT_TRUE(setModified(filePath(), FileEdits::modificationTime(filePath()) + 3));
    EXPECT_EQ(describe([&] { lib->fileEdits().putVersionBack(file.id, first, {}); }),
              QStringLiteral("“notes.txt” changed since it was saved here, so it wasn’t put back."));
    EXPECT_EQ(readFile(filePath()), QByteArray("theirs"));

    // Without stamps the check for a foreign change has nothing to compare, so the refusal below
    // comes from the missing version and not from the time set above.
    FileEdits::savedStamps().clear();
    EXPECT_EQ(describe([&] { lib->fileEdits().putVersionBack(file.id, versionsOf(file.id) + QStringLiteral("/gone.txt"), {}); }),
              QStringLiteral("That version of the file is no longer kept."));
}

TEST_F(FileEditsTest, NewVersionNamesKeepOnlyARealExtension)
{
    const QString v = QStringLiteral("/v");
    const auto name = [&](const char* file) {
        // Cuts off the time before the first space. What remains is six digits and the extension,
        // so a length of 6 means that no extension was kept.
        return QFileInfo(FileEdits::newVersionURL(QStringLiteral("/a/") + QString::fromUtf8(file), QStringLiteral("n1"), v))
            .fileName()
            .section(u' ', 1);
    };
    EXPECT_TRUE(FileEdits::newVersionURL(QStringLiteral("/a/b.txt"), QStringLiteral("n1"), v).startsWith(QStringLiteral("/v/n1/")));
    // None of these has a real extension: the first has no dot, the second only a leading one, and
    // the third has nothing after its dot.
    for (const char* file : {"Makefile", ".bashrc", "end."}) EXPECT_EQ(name(file).size(), 6) << file;
    // Only the last part counts as the extension, so ".tar" is dropped.
    EXPECT_EQ(name("t.tar.gz").mid(6), QStringLiteral(".gz"));
}

TEST_F(FileEditsTest, APutBackAskedForDuringASaveWaitsForIt)
{
    lib->saveFileNow(file.id, "two");
    const QString first = onlyVersion(file.id);
    bool saved = false;
    // The save is started but not waited for, so its task is still pending when the put-backs are
    // asked for.
    lib->saveFile(file.id, "three", std::nullopt, [&](const std::optional<Library::SaveFailure>& failure) { saved = !failure; });
    ASSERT_TRUE(lib->fileEdits().pendingFileTask(file.id));
    // Queued behind the save: the result is named at once, the work comes later.
    bool failed = false;
    const std::optional<QString> replaced = lib->fileEdits().putVersionBack(file.id, first, [&] { failed = true; });
    ASSERT_TRUE(replaced);
    // The path is settled before there is a file behind it, so the caller can record the opposite
    // step at once.
    EXPECT_FALSE(QFileInfo::exists(*replaced));
    // Holding the task keeps its result readable after the queue has let go of it.
    const std::shared_ptr<FileTask> queued = lib->fileEdits().pendingFileTask(file.id);
    ASSERT_TRUE(queued);
    // A second put-back goes behind the first.
    const std::optional<QString> back = lib->fileEdits().putVersionBack(file.id, *replaced, [&] { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return !lib->fileEdits().pendingFileTask(file.id); }));
    EXPECT_TRUE(saved);
    EXPECT_FALSE(failed);
    // Saved "three", then "one" put back (keeping "three"), then "three" again.
    ASSERT_TRUE(back);
    EXPECT_EQ(readFile(*replaced), QByteArray("three"));
    EXPECT_EQ(readFile(*back), QByteArray("one"));
    EXPECT_EQ(readFile(filePath()), QByteArray("three"));
    EXPECT_TRUE(queued->finished() && queued->value());
}

TEST_F(FileEditsTest, AQueuedPutBackThatFailsTellsAndKeepsNothing)
{
    lib->saveFileNow(file.id, "two");
    bool saved = false;
    lib->saveFile(file.id, "three", std::nullopt, [&](const std::optional<Library::SaveFailure>& failure) { saved = !failure; });
    bool failed = false;
    // The version is missing, but the work is queued behind the save, so this call still returns a
    // path. The failure is told later, through the callback and lastFailure.
    const std::optional<QString> replaced =
        lib->fileEdits().putVersionBack(file.id, versionsOf(file.id) + QStringLiteral("/gone.txt"), [&] { failed = true; });
    // Waits for the queue to empty as well as for the callback, so that nothing is still at work
    // when the files are compared.
    ASSERT_TRUE(waitUntil([&] { return failed && FileEdits::fileTurns().isEmpty(); }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("That version of the file is no longer kept."));
    // The path promised at first stays without a file, and the save that ran before the failed
    // step keeps its effect.
    EXPECT_FALSE(QFileInfo::exists(*replaced));
    EXPECT_EQ(readFile(filePath()), QByteArray("three"));
}

TEST_F(FileEditsTest, ALinkedFileIsEditedThroughACopyInTheDataFolder)
{
    const Node linked = addLinked(QStringLiteral("docs/Report.txt"), "finder");
    const QString original = *linked.path;
    // Puts a row in place whose removal can be seen below: once the item shows the copy, it is no
    // longer a link with a bookmark of its own.
    db().run(QStringLiteral("INSERT INTO link_bookmarks (node_id, bookmark) VALUES (?, x'00')"), {linked.id});
    EXPECT_FALSE(lib->hasEditOriginal(linked.id));
    EXPECT_EQ(save(linked.id, "edited", FileEdits::modificationTime(original)), std::nullopt);

    const QString copy = QStringLiteral(".corbelia/edits/") + linked.id + QStringLiteral("/Report.txt");
    EXPECT_EQ(readFile(original), QByteArray("finder"));
    EXPECT_EQ(readFile(abs(copy)), QByteArray("edited"));
    // The item now points at the copy by a path relative to the library, where it held an absolute
    // one before.
    EXPECT_EQ(pathOf(linked.id), copy);
    EXPECT_EQ(storedPath(linked.id), copy);
    EXPECT_TRUE(lib->hasEditOriginal(linked.id));
    EXPECT_EQ(lib->editOriginalURL(linked.id), original);
    const auto rows = db().query<std::tuple<QString, bool, std::optional<qint64>>>(
        QStringLiteral("SELECT path, bookmark IS NOT NULL, file_id FROM edit_originals WHERE node_id = ?"),
        {linked.id}, [](SQLite::Statement& s) { return std::tuple(s.string(0), s.int_(1) != 0, s.int64(2)); });
    ASSERT_EQ(rows.size(), 1u);
    // The row in edit_originals holds what is needed to find the original again: its path, a
    // bookmark and the file's identity.
    EXPECT_EQ(std::get<0>(rows.front()), original);
    EXPECT_TRUE(std::get<1>(rows.front()));
    EXPECT_EQ(quint64(std::get<2>(rows.front()).value_or(0)), FileIdentity::of(original)->fileIdentifier());
    EXPECT_EQ(db().query<QString>(QStringLiteral("SELECT path FROM forgotten_links"), {},
                                  [](SQLite::Statement& s) { return s.string(0); }),
              std::vector<QString>{original});
    EXPECT_TRUE(db().query<int>(QStringLiteral("SELECT 1 FROM link_bookmarks WHERE node_id = ?"), {linked.id},
                                [](SQLite::Statement&) { return 1; })
                    .empty());

    // The version is the copy's first content, and putting it back goes into the copy.
    lib->fileEdits().putVersionBack(linked.id, onlyVersion(linked.id), {});
    // The file was copied before the edit was written, so the copy's first version holds "finder",
    // the content of the original.
    EXPECT_EQ(readFile(abs(copy)), QByteArray("finder"));
    EXPECT_EQ(readFile(original), QByteArray("finder"));

    // Later saves write into the copy; the file outside is never written.
    ASSERT_TRUE(writeFile(original, "changed in files"));
    EXPECT_EQ(save(linked.id, "again", std::nullopt), std::nullopt);
    EXPECT_EQ(readFile(abs(copy)), QByteArray("again"));
    EXPECT_EQ(readFile(original), QByteArray("changed in files"));
}

// The data folder removed under the open library: a file's save, which would
// keep its earlier content there (and a linked file's copy to edit), is
// refused with the sentence that says so, the file keeps its bytes, and the
// data folder is not built again in part; nor does a move to the Trash build it.
TEST_F(FileEditsTest, WithTheDataFolderGoneASaveIsRefusedAndTheFolderStaysGone)
{
    const Node linked = addLinked(QStringLiteral("docs/Report.txt"), "finder");
    // The open library's background work may still be writing there (the
    // linked file's first look, the index), so a removal can meet a file
    // made while it walks: it goes again until the folder is gone.
    ASSERT_TRUE(waitUntil([&] { return QDir(lib->dataDir()).removeRecursively(); }));
    const QString sentence = QStringLiteral("Corbelia’s data folder in “") + QDir(root()).dirName() +
                             QStringLiteral("” was removed, so nothing more can be saved. Quit, put the folder back, "
                                            "and open the library again.");
    const struct {
        const char* name;
        QString id;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"in the library", file.id, filePath(), "one"},
        {"linked", linked.id, *linked.path, "finder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal comes back as an ordinary save error with its sentence, for the library's
        // own file as well as for the linked one.
        EXPECT_EQ(save(c.id, "lost", std::nullopt), sentence);
        EXPECT_EQ(readFile(c.file), c.bytes);
        // Checked after each case, since keeping a version or making a copy would each need a
        // folder in there and could bring the data folder back.
        EXPECT_FALSE(QFileInfo::exists(lib->dataDir()));
    }
    lib->clearFailure();
    EXPECT_TRUE(lib->moveToTrash({file.id}, false).isEmpty());
    EXPECT_EQ(lib->lastFailure(), sentence);
    EXPECT_EQ(readFile(filePath()), QByteArray("one"));
    EXPECT_FALSE(QFileInfo::exists(lib->dataDir()));
}

TEST_F(FileEditsTest, ALinkedFileChangedSinceItWasReadIsNotCopied)
{
    const Node linked = addLinked(QStringLiteral("a.txt"), "finder");
    const double seen = FileEdits::modificationTime(*linked.path);
    // The content stays as it was and only the time moves, which is enough for a refusal.
    ASSERT_TRUE(setModified(*linked.path, seen + 10));
    EXPECT_EQ(save(linked.id, "edited", seen), QStringLiteral("changed elsewhere"));
    // The check comes before the copy is made, so no folder is left for it and the item still
    // shows the original.
    EXPECT_FALSE(QFileInfo::exists(abs(QStringLiteral(".corbelia/edits/") + linked.id)));
    EXPECT_EQ(pathOf(linked.id), *linked.path);

    QFile::remove(*linked.path);
    // A linked file that is gone leaves nothing to copy, so the save fails even without an
    // expected time. A missing file of the library's own is written anew in that case.
    EXPECT_EQ(save(linked.id, "edited", std::nullopt), QStringLiteral("Can’t find “a.txt” on this computer."));
}

TEST_F(FileEditsTest, AnExistingCopyIsNeverReplaced)
{
    const Node one = addLinked(QStringLiteral("x/Same.txt"), "first");
    const Node two = addLinked(QStringLiteral("y/Same.txt"), "second");
    // Puts a file at the very place where the first save would make its copy.
    makeFile(QStringLiteral(".corbelia/edits/") + one.id + QStringLiteral("/Same.txt"), "earlier copy");
    lib->saveFileNow(one.id, "a");
    lib->saveFileNow(two.id, "b");
    // The earlier copy was kept as the version, not a fresh copy of the file.
    EXPECT_EQ(readFile(onlyVersion(one.id)), QByteArray("earlier copy"));
    // Both files are called Same.txt, but each copy lies in a folder named by its node's id, so
    // the two do not meet.
    EXPECT_EQ(readFile(onlyVersion(two.id)), QByteArray("second"));
    EXPECT_EQ(readFile(abs(QStringLiteral(".corbelia/edits/") + two.id + QStringLiteral("/Same.txt"))), QByteArray("b"));
    EXPECT_EQ(readFile(*one.path), QByteArray("first"));
}

TEST_F(FileEditsTest, TheOriginalOfACopyIsFoundByBookmarkOrPath)
{
    const Node linked = addLinked(QStringLiteral("docs/Report.txt"), "finder");
    const QString original = *linked.path;
    lib->saveFileNow(linked.id, "edited");
    // Renamed in its folder: the bookmark follows it.
    const QString moved = QDir::cleanPath(outside.path()) + QStringLiteral("/docs/Renamed.txt");
    ASSERT_TRUE(QFile::rename(original, moved));
    EXPECT_EQ(lib->editOriginalURL(linked.id), moved);
    // A bookmark that does not resolve: the stored path, while a file is there.
    db().run(QStringLiteral("UPDATE edit_originals SET bookmark = x'00' WHERE node_id = ?"), {linked.id});
    // The stored path is no help either, because the file was renamed away from it. Once it is
    // renamed back, the path alone finds it.
    EXPECT_EQ(lib->editOriginalURL(linked.id), std::nullopt);
    ASSERT_TRUE(QFile::rename(moved, original));
    EXPECT_EQ(lib->editOriginalURL(linked.id), original);
    // In a Trash folder the file counts as gone, even in a place linked here.
    const QString trashed = QDir::cleanPath(outside.path()) + QStringLiteral("/.Trash/Report.txt");
    QDir().mkpath(QFileInfo(trashed).path());
    ASSERT_TRUE(QFile::rename(original, trashed));
    // Vouched for on purpose: the answer below must come from the rule about Trash folders and not
    // from a place that may not be read.
    VouchedPlaces::vouch({trashed});
    db().run(QStringLiteral("UPDATE edit_originals SET path = ?, bookmark = NULL WHERE node_id = ?"),
             {trashed, linked.id});
    EXPECT_EQ(lib->editOriginalURL(linked.id), std::nullopt);
    // Folders never show an edited copy.
    const Node folder = add(NodeKind::folder, QStringLiteral("F"), std::nullopt, QStringLiteral(".corbelia/edits/f"));
    // The row names a folder that does exist, so it is the item's kind that makes the answer
    // empty.
    db().run(QStringLiteral("INSERT INTO edit_originals (node_id, path) VALUES (?, ?)"), {folder.id, outside.path()});
    EXPECT_EQ(lib->editOriginalURL(folder.id), std::nullopt);
}

// The bookmark kept with the copy is followed to where the person renamed
// or moved the file they linked; a place that only the library's rows name
// is never read.
TEST_F(FileEditsTest, TheOriginalIsFollowedOnlyToTheFileThePersonLinked)
{
    QTemporaryDir elsewhere; // a place nobody linked
    ASSERT_TRUE(elsewhere.isValid());
    const QString other = QDir::cleanPath(elsewhere.path()) + QStringLiteral("/private.txt");
    ASSERT_TRUE(writeFile(other, "not linked"));
    const QString base = QDir::cleanPath(outside.path());
    struct Case {
        const char* what;
        std::function<void(const QString& original)> change;
        std::optional<QString> found;
    };
    // The first two cases move the linked file itself, and the bookmark may be followed. In the
    // last two the rows are made to name a file nobody linked, once by the bookmark alone and once
    // by path and bookmark together.
    const std::vector<Case> cases = {
        {"renamed in its folder", [&](const QString& original) { QFile::rename(original, base + "/a/Renamed.txt"); },
         base + "/a/Renamed.txt"},
        {"moved with its folder", [&](const QString&) { QDir(base).rename("b", "b moved"); },
         base + "/b moved/Report.txt"},
        {"gone, the bookmark naming another file",
         [&](const QString& original) {
             QFile::remove(original);
             // The updates have no WHERE because the loop empties the table first, so the row of
             // the present case is the only one.
             db().run(QStringLiteral("UPDATE edit_originals SET bookmark = ?"), {*Bookmark::data(other)});
         },
         std::nullopt},
        {"named only by the row",
         [&](const QString&) {
             db().run(QStringLiteral("UPDATE edit_originals SET path = ?, bookmark = ?"), {other, *Bookmark::data(other)});
         },
         std::nullopt},
    };
    // The order matters: the changes of the first two cases name the folders "a" and "b" in their
    // own paths.
    const char* folders[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        db().run(QStringLiteral("DELETE FROM edit_originals"));
        const Node linked = addLinked(QString::fromLatin1(folders[i]) + QStringLiteral("/Report.txt"), "finder");
        lib->saveFileNow(linked.id, "edited");
        // Shows that the original is found before the change, so an empty answer afterwards is due
        // to the change.
        ASSERT_EQ(lib->editOriginalURL(linked.id), *linked.path);
        c.change(*linked.path);
        EXPECT_EQ(lib->editOriginalURL(linked.id), c.found);
        // "Use the Version in Files" goes there and shows it, or keeps the copy.
        EXPECT_EQ(lib->restoreFinderVersion(linked.id), c.found.has_value());
        const Node now = *lib->node(linked.id);
        if (c.found) {
            EXPECT_EQ(now.path, c.found);
            EXPECT_EQ(lib->url(now), c.found);
            EXPECT_FALSE(lib->linkSync().isMissing(now));
        } else {
            EXPECT_TRUE(now.path->startsWith(QStringLiteral(".corbelia/edits/"))) << now.path->toStdString();
        }
        // Following a bookmark must not widen what may be read: a place named only by a row is not
        // vouched for as a side effect.
        EXPECT_FALSE(VouchedPlaces::covers(other)) << "a place nobody linked stays unread";
    }
}

TEST_F(FileEditsTest, APutBackOfAFileShowingTheOriginalIsRefused)
{
    const Node linked = addLinked(QStringLiteral("a.txt"), "finder");
    // The item was never edited, so it still shows the original and there is no copy to write
    // into. The path given as the version is that of another existing file, so the refusal is not
    // about a missing version.
    EXPECT_EQ(describe([&] { lib->fileEdits().putVersionBack(linked.id, filePath(), {}); }),
              QStringLiteral("“a.txt” shows the version in Files now, so the edit can’t be undone."));
}

TEST_F(FileEditsTest, UsingTheOriginalPointsTheItemBackAndTheCopyCanComeBack)
{
    const Node linked = addLinked(QStringLiteral("docs/Report.txt"), "finder");
    const QString original = *linked.path;
    lib->saveFileNow(linked.id, "edited");
    // Read now, because the item's path changes when the original is shown again, and the way back
    // needs the copy's path.
    const QString copy = pathOf(linked.id);
    // Collects one set of ids for each notice, so the length tells how many notices were sent.
    QList<QSet<QString>> announced;
    QObject context;
    Notifications::shared().observe(filesChangedOnDiskNotification(), &context,
                                    [&](const QVariant& object) { announced.push_back(object.value<QSet<QString>>()); });

    // The file was renamed meanwhile: its bookmark finds it and the title follows.
    const QString renamed = QDir::cleanPath(outside.path()) + QStringLiteral("/docs/Final.txt");
    ASSERT_TRUE(QFile::rename(original, renamed));
    EXPECT_TRUE(lib->restoreFinderVersion(linked.id));
    EXPECT_EQ(pathOf(linked.id), renamed);
    EXPECT_EQ(lib->node(linked.id)->title, QStringLiteral("Final.txt"));
    EXPECT_EQ(storedPath(linked.id), renamed);
    EXPECT_FALSE(lib->linkSync().isMissing(*lib->node(linked.id))) << "its new place is read from now on";
    EXPECT_EQ(lib->url(*lib->node(linked.id)), renamed);
    EXPECT_FALSE(lib->hasEditOriginal(linked.id));
    EXPECT_TRUE(db().query<int>(QStringLiteral("SELECT 1 FROM edit_originals"), {}, [](SQLite::Statement&) { return 1; })
                    .empty());
    // A place the item shows again must not be listed as forgotten.
    EXPECT_TRUE(db().query<int>(QStringLiteral("SELECT 1 FROM forgotten_links WHERE path = ?"), {renamed},
                                [](SQLite::Statement&) { return 1; })
                    .empty());
    // The item is a link once more, so it has exactly one bookmark row again, which the first edit
    // had taken away.
    EXPECT_EQ(db().query<int>(QStringLiteral("SELECT 1 FROM link_bookmarks WHERE node_id = ?"), {linked.id},
                              [](SQLite::Statement&) { return 1; })
                  .size(),
              1u);
    EXPECT_EQ(lib->fileIDs().value(linked.id), FileIdentity::of(renamed)->fileIdentifier());
    EXPECT_EQ(readFile(abs(copy)), QByteArray("edited")); // the copy stays for the way back
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front(), QSet<QString>{linked.id});

    // Back to the copy, as undoing the step does; no bookmark is kept as NULL.
    lib->fileEdits().backToEditedCopy(linked.id, copy, renamed, std::nullopt, QStringLiteral("Report.txt"));
    // The step back is given everything it needs: the copy's path, the original's path, its
    // bookmark if there is one, and the title to restore.
    EXPECT_EQ(pathOf(linked.id), copy);
    EXPECT_EQ(lib->node(linked.id)->title, QStringLiteral("Report.txt"));
    EXPECT_TRUE(lib->hasEditOriginal(linked.id));
    const auto rows = db().query<std::tuple<QString, bool, std::optional<qint64>>>(
        QStringLiteral("SELECT path, bookmark IS NULL, file_id FROM edit_originals WHERE node_id = ?"), {linked.id},
        [](SQLite::Statement& s) { return std::tuple(s.string(0), s.int_(1) != 0, s.int64(2)); });
    ASSERT_EQ(rows.size(), 1u);
    // The original is recorded where it was found last, under its new name, and not where it was
    // first linked.
    EXPECT_EQ(std::get<0>(rows.front()), renamed);
    EXPECT_TRUE(std::get<1>(rows.front()));
    EXPECT_EQ(quint64(std::get<2>(rows.front()).value_or(0)), FileIdentity::of(renamed)->fileIdentifier());
    EXPECT_EQ(db().query<int>(QStringLiteral("SELECT 1 FROM forgotten_links WHERE path = ?"), {renamed},
                              [](SQLite::Statement&) { return 1; })
                  .size(),
              1u);
    EXPECT_TRUE(db().query<int>(QStringLiteral("SELECT 1 FROM link_bookmarks"), {}, [](SQLite::Statement&) { return 1; })
                    .empty());
    // The identity kept in memory follows the file that is shown, which is the copy again.
    EXPECT_EQ(lib->fileIDs().value(linked.id), FileIdentity::of(abs(copy))->fileIdentifier());
    EXPECT_EQ(announced.size(), 2);

    // Once the item no longer shows the original, the copy cannot come back.
    lib->fileEdits().backToEditedCopy(linked.id, copy, renamed, std::nullopt, QStringLiteral("Report.txt"));
    // The second call finds the item showing the copy already. It is refused with a message, and
    // no further notice is sent.
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Corbelia’s copy of this file is no longer kept, so it can’t come back."));
    EXPECT_EQ(announced.size(), 2);
}

TEST_F(FileEditsTest, UsingAnOriginalThatIsGoneIsRefused)
{
    const Node linked = addLinked(QStringLiteral("a.txt"), "finder");
    // Without an edited copy there is nothing to go back from, so the call returns false and
    // leaves no message.
    EXPECT_FALSE(lib->restoreFinderVersion(linked.id)); // no edited copy: no message
    EXPECT_EQ(lib->lastFailure(), std::nullopt);
    lib->saveFileNow(linked.id, "edited");
    const QString copy = pathOf(linked.id);
    const QString trashed = QDir::cleanPath(outside.path()) + QStringLiteral("/.Trash/a.txt");
    QDir().mkpath(QFileInfo(trashed).path());
    // The file still exists and could be followed by its bookmark, but in a Trash folder it counts
    // as gone.
    ASSERT_TRUE(QFile::rename(*linked.path, trashed));
    EXPECT_FALSE(lib->restoreFinderVersion(linked.id));
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Can’t find the file “a.txt” came from in Files. It may have been "
                                                 "deleted, or be on a disk that isn’t connected."));
    // A refusal changes nothing: the item keeps showing the copy and the record of its original
    // stays.
    EXPECT_EQ(pathOf(linked.id), copy);
    EXPECT_TRUE(lib->hasEditOriginal(linked.id));
}

// A child process saves a file over and over until it is killed; the file is
// always one whole content, never a mix or a part.
TEST_F(FileEditsTest, ASaveKilledMidwayLeavesTheOldFileOrTheNew)
{
    // The contents differ in both letter and length, 3 MiB against 2 MiB, so a part of either or a
    // mix of the two equals neither.
    const QByteArray a(3 << 20, 'a');
    const QByteArray b(2 << 20, 'b');
    ASSERT_TRUE(writeFile(filePath(), a));
    for (int round = 1; round <= 3; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(buildDir() + QStringLiteral("/tests/library/file_save_child"), {root(), filePath()});
        ASSERT_TRUE(child.waitForStarted());
        // Each line the child prints is counted, and the rounds wait for 2, 4 and 6 lines, so the
        // kill comes after a different number of lines each time.
        int written = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                child.waitForReadyRead(10);
                written += int(child.readAll().count('\n'));
                return written >= round * 2;
            },
            std::chrono::seconds(30)));
        // On Unix this is SIGKILL, which the child cannot catch, so it has no chance to finish a
        // write or tidy up.
        child.kill();
        child.waitForFinished();
        // Read only after the child has ended, so no write can still be under way. The next round
        // starts from whichever content was left.
        const QByteArray now = readFile(filePath());
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

} // namespace corbelia::test
