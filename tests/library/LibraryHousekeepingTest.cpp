#include "LibraryFixture.h"
#include "support/TestSupport.h"

#include "library/FileEdits.h"
#include "library/Housekeeping.h"
#include "platform/AtomicFile.h"
#include "platform/Defaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>
#include <utime.h>

namespace corbelia::test {

using namespace Qt::StringLiterals;

namespace {

constexpr double day = 86400;

void age(const QString& path, double days)
{
    const double when = Date::now().seconds - days * day;
    struct utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

double changed(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return double(st.st_ctim.tv_sec) + double(st.st_ctim.tv_nsec) / 1e9;
}

// The clock the housekeeping's pass reads when it begins.
double coarseNow()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

qint64 allocated(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
}

class LibraryHousekeepingTest : public LibraryFixture {
protected:
    QString key() const { return QStringLiteral("trashAutoDeleteFrom.") + library->root(); }
    void trashed(const QString& id, const std::optional<QString>& parent, double daysAgo)
    {
        insertNode(id, parent, NodeKind::folder, id, QStringLiteral("a0"));
        if (daysAgo >= 0)
            library->db()->run(QStringLiteral("UPDATE nodes SET deleted_at = ? WHERE id = ?"),
                               {Date::now().seconds - daysAgo * day, id});
    }
    bool stored(const QString& id)
    {
        return !library->db()
                    ->query<QString>(QStringLiteral("SELECT id FROM nodes WHERE id = ?"), {id},
                                     [](SQLite::Statement& s) { return s.string(0); })
                    .empty();
    }
    // Opens the library again, as the next launch does, once the file clock
    // has moved past `last`, and waits for the open's pass.
    void relaunchAfter(const QString& last)
    {
        library.reset();
        ASSERT_TRUE(waitUntil([&] { return coarseNow() > changed(last); }));
        library = std::make_unique<Library>(root);
        library->open();
        ASSERT_TRUE(library->db());
        ASSERT_TRUE(library->work().pool().waitForDone(30000));
    }
    std::optional<qint64> integer(const QString& sql, SQLite& db)
    {
        auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
};

} // namespace

TEST_F(LibraryHousekeepingTest, TheTrashExpiresThirtyDaysAfterTheFirstRun)
{
    trashed(QStringLiteral("old-folder"), std::nullopt, 60);
    trashed(QStringLiteral("inside"), QStringLiteral("old-folder"), 90); // goes with its folder
    trashed(QStringLiteral("live-folder"), std::nullopt, -1);
    trashed(QStringLiteral("old-in-live"), QStringLiteral("live-folder"), 45);
    trashed(QStringLiteral("recent"), std::nullopt, 10);
    refresh();

    // The open already ran housekeeping once: the clock started, nothing went.
    ASSERT_EQ(Defaults::shared().value(key()).typeId(), QMetaType::QDateTime);
    library->housekeeping().expireTrash();
    EXPECT_TRUE(stored(QStringLiteral("old-folder")));

    Defaults::shared().set(key(), QDateTime::currentDateTimeUtc().addDays(-31));
    library->housekeeping().expireTrash();
    for (const char* gone : {"old-folder", "inside", "old-in-live"}) EXPECT_FALSE(stored(QString::fromLatin1(gone))) << gone;
    for (const char* kept : {"live-folder", "recent"}) EXPECT_TRUE(stored(QString::fromLatin1(kept))) << kept;
}

TEST_F(LibraryHousekeepingTest, AStoredValueThatIsNotADateStartsTheClock)
{
    trashed(QStringLiteral("old"), std::nullopt, 60);
    refresh();
    Defaults::shared().set(key(), QStringLiteral("not a date"));
    library->housekeeping().expireTrash();
    const QVariant now = Defaults::shared().value(key());
    ASSERT_EQ(now.typeId(), QMetaType::QDateTime);
    EXPECT_LT(std::abs(now.toDateTime().secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_TRUE(stored(QStringLiteral("old")));
    // The clock now runs: once its date lies 30 days back the item goes.
    Defaults::shared().set(key(), now.toDateTime().addDays(-31));
    library->housekeeping().expireTrash();
    EXPECT_FALSE(stored(QStringLiteral("old")));
}

TEST_F(LibraryHousekeepingTest, ThumbnailsAreTrimmedOldestFirstToFourFifths)
{
    const QString thumbs = dir.path() + QStringLiteral("/thumbs");
    ASSERT_TRUE(QDir().mkpath(thumbs));
    qint64 total = 0;
    for (int i = 0; i < 10; ++i) {
        const QString path = thumbs + QStringLiteral("/t%1.jpg").arg(i);
        ASSERT_TRUE(writeFile(path, QByteArray(16384, 'x')));
        age(path, 10 - i); // t0 is the oldest
        total += allocated(path);
    }
    ASSERT_GT(total, 0);
    EXPECT_TRUE(Housekeeping::trimThumbnails(thumbs, total).isEmpty()); // exactly at the cap: left alone

    const qint64 cap = total - 1;
    const QStringList removed = Housekeeping::trimThumbnails(thumbs, cap);
    qint64 left = 0;
    for (const QString& name : QDir(thumbs).entryList(QDir::Files)) left += allocated(thumbs + u'/' + name);
    EXPECT_LE(left, cap * 4 / 5);
    ASSERT_FALSE(removed.isEmpty());
    // Only the oldest went, and no more than needed.
    for (int i = 0; i < removed.size(); ++i) EXPECT_EQ(removed[i], thumbs + QStringLiteral("/t%1.jpg").arg(i));
    EXPECT_GT(left + allocated(thumbs + QStringLiteral("/t%1.jpg").arg(removed.size())), 0);
    EXPECT_EQ(Housekeeping::thumbnailCap, 536870912);
}

TEST_F(LibraryHousekeepingTest, DataFoldersAreCleared)
{
    // Folders of their own: the open's pass cleans the library's at the same time.
    const QString data = dir.path() + QStringLiteral("/data");
    for (const char* f : {"versions/a/b", "edits/keep", "edits/stray", "edits/.hidden", "pages", "coworker"})
        ASSERT_TRUE(QDir().mkpath(data + u'/' + QString::fromLatin1(f)));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/versions/v1"), "x"));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/pages/p-1-1.png"), "x"));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/pages/p-2-1.png"), "x"));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/coworker/old.txt"), "x"));
    age(data + QStringLiteral("/pages/p-1-1.png"), 31);
    age(data + QStringLiteral("/pages/p-2-1.png"), 29);
    age(data + QStringLiteral("/coworker/old.txt"), 40);

    Housekeeping::cleanDataFolders(true, data + QStringLiteral("/versions"), Date::now().seconds + day,
                              data + QStringLiteral("/edits"), {QStringLiteral("keep")}, data + QStringLiteral("/thumbs"),
                              data + QStringLiteral("/coworker"), data + QStringLiteral("/pages"));
    EXPECT_TRUE(QDir(data + QStringLiteral("/versions")).isEmpty());
    EXPECT_EQ(QDir(data + QStringLiteral("/edits")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("keep")}));
    EXPECT_EQ(QDir(data + QStringLiteral("/pages")).entryList(QDir::Files), QStringList{QStringLiteral("p-2-1.png")});
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/coworker/old.txt")));
    // An empty folder path is never taken for the working directory.
    Housekeeping::removeOldFiles(QString(), 0);
    Housekeeping::pruneVersions(QString(), Date::now().seconds + day);
}

TEST_F(LibraryHousekeepingTest, VersionsOfThisRunOutliveTheOpensPruning)
{
    // The open's pass runs beside the first saves and undos: what they keep or
    // bring back after it began is named by a live step and stays.
    const QString versions = dir.path() + QStringLiteral("/data/versions");
    ASSERT_TRUE(QDir().mkpath(versions + QStringLiteral("/old/deeper")));
    ASSERT_TRUE(QDir().mkpath(versions + QStringLiteral("/n1")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/data/undo")));
    for (const char* f : {"old/deeper/v", "old/v", "n1/earlier"}) ASSERT_TRUE(writeFile(versions + u'/' + QString::fromLatin1(f), "x"));
    const QString stored = dir.path() + QStringLiteral("/data/undo/stored");
    ASSERT_TRUE(writeFile(stored, "x"));
    age(stored, 3);
    // The pass begins once the file clock has moved past the earlier files.
    const QString probe = dir.path() + QStringLiteral("/probe");
    double keptSince = 0;
    ASSERT_TRUE(waitUntil([&] {
        QFile::remove(probe);
        writeFile(probe, "x");
        keptSince = changed(probe);
        return keptSince > changed(versions + QStringLiteral("/n1/earlier"));
    }));
    ASSERT_TRUE(writeFile(versions + QStringLiteral("/n1/saved"), "x"));
    ASSERT_TRUE(QFile::rename(stored, versions + QStringLiteral("/n1/brought back")));

    Housekeeping::pruneVersions(versions, keptSince);
    EXPECT_FALSE(QFileInfo::exists(versions + QStringLiteral("/old")));
    EXPECT_EQ(QDir(versions + QStringLiteral("/n1")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("brought back"), QStringLiteral("saved")}));
}

TEST_F(LibraryHousekeepingTest, EditCopiesOfThisRunOutliveTheOpensPruning)
{
    // The open's pass runs beside the first saves of files outside the
    // library: a copy made or taken up again after it began is what its item
    // now shows, though the item was not among those kept. What earlier runs
    // left, or a copy made before the pass began, goes.
    const QString edits = dir.path() + QStringLiteral("/data/edits");
    const QString outsideFile = dir.path() + QStringLiteral("/Report.txt");
    ASSERT_TRUE(writeFile(outsideFile, "finder"));
    for (const char* f : {"left/Report.txt", "again/Report.txt"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(edits + u'/' + QString::fromLatin1(f)).path()));
        ASSERT_TRUE(writeFile(edits + u'/' + QString::fromLatin1(f), "edited before"));
    }
    FileEdits::copyToEdit(outsideFile, edits + QStringLiteral("/earlier/Report.txt"));
    // The pass begins once the clock it reads has moved past that copy.
    const double copied = coarseNow();
    double keptSince = 0;
    ASSERT_TRUE(waitUntil([&] { return (keptSince = coarseNow()) > copied; }));
    FileEdits::copyToEdit(outsideFile, edits + QStringLiteral("/made/Report.txt"));
    FileEdits::copyToEdit(outsideFile, edits + QStringLiteral("/again/Report.txt"));

    Housekeeping::pruneEditFolders(edits, {}, keptSince);
    EXPECT_EQ(QDir(edits).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("again"), QStringLiteral("made")}));
    EXPECT_EQ(readFile(edits + QStringLiteral("/made/Report.txt")), QByteArray("finder"));
    EXPECT_EQ(readFile(edits + QStringLiteral("/again/Report.txt")), QByteArray("edited before"));
}

TEST_F(LibraryHousekeepingTest, TheOpenRemovesTheTemporariesOfSavesAKillCutOff)
{
    const QString folder = root + QStringLiteral("/My Space");
    const QString file = folder + QStringLiteral("/notes.txt");
    const QString longName = QString(70, u'n') + QStringLiteral(".txt");
    ASSERT_TRUE(writeFile(file, "mine"));
    ASSERT_TRUE(writeFile(folder + u'/' + longName, "long"));
    insertNode(QStringLiteral("notes"), std::nullopt, NodeKind::file, QStringLiteral("notes.txt"), QStringLiteral("a0"),
               QStringLiteral("My Space/notes.txt"));
    insertNode(QStringLiteral("long"), std::nullopt, NodeKind::file, longName, QStringLiteral("a1"),
               QStringLiteral("My Space/") + longName);

    // A real save killed half-way, as many times as it takes to leave its temporary.
    const auto temporaries = [&] {
        return QDir(folder).entryList({QStringLiteral(".notes.txt.*.tmp")}, QDir::Files | QDir::Hidden);
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess child;
            child.start(buildDir() + QStringLiteral("/tests/library/file_save_child"), {root, file});
            if (!child.waitForStarted()) return false;
            // Past its first save, the child is always in the midst of the next one.
            QByteArray out;
            while (!out.contains('\n') && child.waitForReadyRead(10000)) out += child.readAllStandardOutput();
            child.kill();
            child.waitForFinished();
            return !temporaries().isEmpty();
        },
        std::chrono::seconds(60)));
    const QStringList killed = temporaries();
    const QByteArray saved = readFile(file);
    ASSERT_TRUE(saved.size() == 2 << 20 || saved.size() == 3 << 20);

    const QStringList gone = {QStringLiteral(".notes.txt.0123abcd.tmp"),
                              u'.' + longName.left(64) + QStringLiteral(".89abcdef.tmp")};
    const QStringList kept = {
        QStringLiteral(".notes.txt.0123abc.tmp"),    // seven digits
        QStringLiteral(".notes.txt.0123ABCD.tmp"),   // not how the writer spells them
        QStringLiteral(".notes.txt.0123abcg.tmp"),   // not hex
        QStringLiteral("notes.txt.0123abcd.tmp"),    // not hidden
        QStringLiteral(".notes.txt.0123abcd.tmp.1"), // another ending
        QStringLiteral(".other.txt.0123abcd.tmp"),   // no item's file
        u'.' + longName + QStringLiteral(".89abcdef.tmp"), // the name not cut as the writer cuts it
    };
    for (const QString& name : gone + kept) ASSERT_TRUE(writeFile(folder + u'/' + name, "x")) << name.toStdString();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.notes.txt.00000000.tmp"))); // a folder
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Other")));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Other/.notes.txt.0123abcd.tmp"), "x")); // no item lives there
    relaunchAfter(root + QStringLiteral("/Other/.notes.txt.0123abcd.tmp"));

    for (const QString& name : killed + gone) EXPECT_FALSE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/.notes.txt.00000000.tmp")).isDir());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Other/.notes.txt.0123abcd.tmp")));
    EXPECT_EQ(readFile(file), saved);
    EXPECT_EQ(readFile(folder + u'/' + longName), "long");

    // One of a save that began after the launch is being written: it stays.
    const QString fresh = folder + QStringLiteral("/.notes.txt.fedcba98.tmp");
    const double launch = coarseNow();
    ASSERT_TRUE(waitUntil([&] { return coarseNow() > launch; }));
    ASSERT_TRUE(writeFile(fresh, "x"));
    Housekeeping::removeSaveLeftovers(root, {QStringLiteral("My Space/notes.txt")}, launch);
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

// A name cut inside a character would be written with a replacement
// character in the cut's place, and the temporary would never match its
// file's name again.
TEST_F(LibraryHousekeepingTest, TheTemporariesOfNamesCutAtAManyUnitCharacterGoToo)
{
    const QString folder = root + QStringLiteral("/My Space");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    struct Case {
        const char* what;
        QString name;
    };
    const Case cases[] = {
        {"a pair split by the cut", QString(63, u'a') + smile + QStringLiteral(".txt")},
        {"a pair ending at the cut", QString(62, u'b') + smile + QStringLiteral(".txt")},
        {"pairs all the way", QString(31, u'c') + smile.repeated(20) + QStringLiteral(".txt")},
        {"a character of three bytes at the cut", QString(63, u'd') + QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC.txt")},
        {"a combining mark after the cut", QString(64, u'e') + QString(QChar(0x0301)) + QStringLiteral(".txt")},
    };
    QStringList stored;
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(folder + u'/' + c.name, "mine")) << c.what;
        stored << QStringLiteral("My Space/") + c.name;
        // Spelled on disk as the writer spells its temporaries.
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/.") + AtomicFile::temporaryStem(c.name) +
                                  QStringLiteral(".0123abcd.tmp"),
                              "x"))
            << c.what;
    }
    // The launch comes after the temporaries were made.
    const double written = coarseNow();
    ASSERT_TRUE(waitUntil([&] { return coarseNow() > written; }));
    Housekeeping::removeSaveLeftovers(root, stored, coarseNow());

    const QStringList left = QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    for (const Case& c : cases) EXPECT_EQ(readFile(folder + u'/' + c.name), "mine") << c.what;
}

// Which temporaries go by the kind of path of the item they were saved
// beside: the place of each is judged as reading the item judges it, so a
// temporary beside an item that leads out of the library stays.
TEST_F(LibraryHousekeepingTest, TheTemporariesOfSavesGoByWhereTheirItemLeads)
{
    const QString space = root + QStringLiteral("/My Space");
    const QString outside = dir.path() + QStringLiteral("/Outside");
    ASSERT_TRUE(QDir().mkpath(space + QStringLiteral("/Sub")));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/target.txt"), "far"));
    const auto link = [](const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
            << at.toStdString();
    };
    link(QStringLiteral("My Space/Sub"), root + QStringLiteral("/Inner"));
    link(outside, root + QStringLiteral("/Away"));
    link(outside + QStringLiteral("/target.txt"), space + QStringLiteral("/out.txt"));
    link(QStringLiteral("Sub/plain.txt"), space + QStringLiteral("/in.txt"));
    link(outside + QStringLiteral("/none.txt"), space + QStringLiteral("/dangling.txt"));
    const QString longName = QString(64, u'L');
    link(outside + QStringLiteral("/target.txt"), space + u'/' + longName + QStringLiteral("-out.txt"));

    struct Case {
        const char* what;
        QString stored;    // the item's path as the database holds it
        QString file;      // the item's file to make, below the root (none: as it is)
        QString temporary; // where its temporary was left
        bool goes;
    };
    const QString odd = QStringLiteral("Réunion été #1 %20 (copy)\t\n.txt");
    const std::vector<Case> cases = {
        {"an odd name", u"My Space/"_s + odd, u"My Space/"_s + odd, space + u"/."_s + odd, true},
        {"in a folder below", u"My Space/Sub/plain.txt"_s, u"My Space/Sub/plain.txt"_s, space + u"/Sub/.plain.txt"_s, true},
        {"through a folder link inside", u"Inner/via.txt"_s, u"My Space/Sub/via.txt"_s, space + u"/Sub/.via.txt"_s, true},
        {"through a folder link outside", u"Away/far.txt"_s, {}, outside + u"/.far.txt"_s, false},
        {"a link outside", u"My Space/out.txt"_s, {}, space + u"/.out.txt"_s, false},
        {"a link inside", u"My Space/in.txt"_s, {}, space + u"/.in.txt"_s, true},
        {"a dangling link", u"My Space/dangling.txt"_s, {}, space + u"/.dangling.txt"_s, false},
        {"a missing file", u"My Space/missing.txt"_s, {}, space + u"/.missing.txt"_s, true},
        {"a path that climbs", u"My Space/../up.txt"_s, {}, root + u"/.up.txt"_s, false},
        {"an absolute path linked nowhere", outside + u"/target.txt"_s, {}, outside + u"/.target.txt"_s, false},
        // Cut to the same name as the link outside beside it.
        {"a long name", u"My Space/"_s + longName + u"-plain.txt"_s, u"My Space/"_s + longName + u"-plain.txt"_s,
         space + u"/."_s + longName, true},
        {"a long link outside", u"My Space/"_s + longName + u"-out.txt"_s, {}, space + u"/."_s + longName, true},
    };
    QStringList stored;
    for (const Case& c : cases) {
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(writeFile(root + u'/' + c.file, "mine")) << c.what;
        }
        ASSERT_TRUE(writeFile(c.temporary + QStringLiteral(".0123abcd.tmp"), "x")) << c.what;
        stored.push_back(c.stored);
    }
    Housekeeping::removeSaveLeftovers(root, stored, coarseNow() + day);
    for (const Case& c : cases) {
        EXPECT_EQ(QFileInfo::exists(c.temporary + QStringLiteral(".0123abcd.tmp")), !c.goes) << c.what;
        if (!c.file.isEmpty()) {
            EXPECT_EQ(readFile(root + u'/' + c.file), "mine") << c.what;
        }
    }
    EXPECT_EQ(readFile(outside + QStringLiteral("/target.txt")), "far");
}

TEST_F(LibraryHousekeepingTest, TheOpenRemovesTrashFoldersOfItemsDeletedForGood)
{
    // An "Empty Trash" killed after its rows went leaves the items' folders
    // in the Trash, named by ids no row has.
    const QString trash = library->dataDir() + QStringLiteral("/Trash");
    trashed(QStringLiteral("still-trashed"), std::nullopt, 1);
    insertNode(QStringLiteral("live"), std::nullopt, NodeKind::folder, QStringLiteral("live"), QStringLiteral("a1"));
    for (const char* f : {"still-trashed/a.txt", "live/b.txt", "deleted-1/c.txt", "deleted-2/sub/d.txt", "deleted-3"})
        ASSERT_TRUE(QDir().mkpath(QFileInfo(trash + u'/' + QString::fromLatin1(f)).path()));
    for (const char* f : {"still-trashed/a.txt", "live/b.txt", "deleted-1/c.txt", "deleted-2/sub/d.txt"})
        ASSERT_TRUE(writeFile(trash + u'/' + QString::fromLatin1(f), "x"));
    ASSERT_TRUE(writeFile(trash + QStringLiteral("/deleted-3"), "a file, not a folder of an item"));
    relaunchAfter(trash + QStringLiteral("/deleted-3"));

    EXPECT_EQ(QDir(trash).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("deleted-3"), QStringLiteral("live"), QStringLiteral("still-trashed")}));
    EXPECT_EQ(readFile(trash + QStringLiteral("/still-trashed/a.txt")), "x");

    // One made since the launch is an item's on its way in: it stays.
    const double launch = coarseNow();
    ASSERT_TRUE(waitUntil([&] { return coarseNow() > launch; }));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/arriving")));
    Housekeeping::removeTrashLeftovers(library->dataDir(), {}, launch);
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/arriving")).isDir());
}

TEST_F(LibraryHousekeepingTest, TheOpenEmptiesTheStagingFolderOfAdditionsAKillCutOff)
{
    // An addition from the temporary folder killed before its walk moved the
    // copies into the library: its staging folders, and a stray file.
    const QString staging = library->dataDir() + QStringLiteral("/staging");
    const QString cutOff = staging + QStringLiteral("/0B5E2C1A-6F0D-4A57-9A3B-2D1C0E9F8A76");
    ASSERT_TRUE(QDir().mkpath(cutOff + QStringLiteral("/Project/sub")));
    ASSERT_TRUE(writeFile(cutOff + QStringLiteral("/Project/sub/big.bin"), QByteArray(1 << 20, 'x')));
    ASSERT_TRUE(writeFile(staging + QStringLiteral("/stray.txt"), "x"));
    relaunchAfter(staging + QStringLiteral("/stray.txt"));

    EXPECT_TRUE(QDir(staging).isEmpty()) << QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();

    // One made since the launch belongs to an addition under way: it stays.
    const double launch = coarseNow();
    ASSERT_TRUE(waitUntil([&] { return coarseNow() > launch; }));
    ASSERT_TRUE(QDir().mkpath(staging + QStringLiteral("/ADDING")));
    ASSERT_TRUE(writeFile(staging + QStringLiteral("/ADDING/dragged.txt"), "x"));
    Housekeeping::removeStagingLeftovers(library->dataDir(), launch);
    EXPECT_EQ(readFile(staging + QStringLiteral("/ADDING/dragged.txt")), "x");
}

TEST_F(LibraryHousekeepingTest, TheOpenRemovesTheCopiesAKillCutOffAndNothingElse)
{
    const std::optional<Node> box = library->newNode(NodeKind::folder, QStringLiteral("Box"), std::nullopt, {0, 0});
    ASSERT_TRUE(box && box->path);
    const QString space = root + QStringLiteral("/My Space");
    const QString folder = root + u'/' + *box->path;
    struct Case {
        QString path;
        bool folder; // a folder tree, else a file
        bool removed;
    };
    const Case cases[] = {
        {space + QStringLiteral("/.big.bin.0a1b2c3d.part"), false, true},    // cut off in the space's folder
        {folder + QStringLiteral("/.song.mp3.deadbeef.part"), false, true},  // in a folder item's
        {root + QStringLiteral("/.loose.txt.12345678.part"), false, true},   // in the root
        {space + QStringLiteral("/.Reports.0a1b2c3d.part"), true, true},     // a folder cut off
        {folder + QStringLiteral("/.Photos.cafe0123.part"), true, true},     // in a folder item's
        {space + QStringLiteral("/.notes.part"), false, false},              // no copy's name
        {space + QStringLiteral("/.notes.0A1B2C3D.part"), false, false},     // nor this
        {space + QStringLiteral("/.Drafts.part"), true, false},              // nor this folder's
        {space + QStringLiteral("/.draft.txt.1234abcd.tmp"), false, false},  // a save's, of no item
        {folder + QStringLiteral("/Kept.0a1b2c3d.part"), true, false},       // a folder of the person's
        {folder + QStringLiteral("/kept.part"), false, false},               // a file of the person's
    };
    for (const Case& c : cases) {
        const QString file = c.folder ? c.path + QStringLiteral("/inner/.half.bin.00000000.part") : c.path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(writeFile(file, "part"));
    }
    relaunchAfter(cases[std::size(cases) - 1].path);
    for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << c.path.toStdString();

    // One made since the launch is a copy under way: it stays, as does a
    // folder made before it that a copy fills now, however deep.
    const QString filling = folder + QStringLiteral("/.Old.fedcba98.part");
    ASSERT_TRUE(QDir().mkpath(filling + QStringLiteral("/inner")));
    const double launch = coarseNow();
    ASSERT_TRUE(waitUntil([&] { return coarseNow() > launch; }));
    const QString copying = folder + QStringLiteral("/.new.bin.abcdef01.part");
    ASSERT_TRUE(writeFile(copying, "part"));
    ASSERT_TRUE(writeFile(filling + QStringLiteral("/inner/now.bin"), "part"));
    Housekeeping::removeCopyLeftovers(root, root + QStringLiteral("/.corbelia"), {*box->path}, launch);
    EXPECT_TRUE(QFileInfo::exists(copying));
    EXPECT_TRUE(QFileInfo::exists(filling + QStringLiteral("/inner/now.bin")));
    // Once nothing in it is younger than the launch, it goes.
    ASSERT_TRUE(waitUntil([&] { return coarseNow() > changed(filling + QStringLiteral("/inner/now.bin")); }));
    Housekeeping::removeCopyLeftovers(root, root + QStringLiteral("/.corbelia"), {*box->path}, coarseNow());
    EXPECT_FALSE(QFileInfo::exists(filling));
}

namespace {

// A database of `live` MB of rows and `free` MB of free pages.
void fillDatabase(SQLite& db, int live, int free)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS filler (id INTEGER PRIMARY KEY, b BLOB)"));
    db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "INSERT INTO filler (b) SELECT zeroblob(1048576) FROM n"),
           {live + free});
    db.run(QStringLiteral("DELETE FROM filler WHERE id IN (SELECT id FROM filler ORDER BY id DESC LIMIT ?)"), {free});
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace

TEST_F(LibraryHousekeepingTest, CompactionOnlyWhereItPaysAndWithinItsBudget)
{
    const QString stopKey = QStringLiteral("compactStopped.test.") + dir.path();
    const auto freePages = [&](SQLite& db) { return *integer(QStringLiteral("PRAGMA freelist_count"), db); };
    struct Case {
        int live, free;
        bool compacted;
    };
    int n = 0;
    for (const Case c : {Case{7, 3, false}, Case{70, 30, false}, Case{20, 10, true}}) {
        SCOPED_TRACE(n);
        SQLite db(dir.path() + QStringLiteral("/c%1.sqlite").arg(n++));
        fillDatabase(db, c.live, c.free);
        const qint64 before = freePages(db);
        ASSERT_GT(before, 0);
        Housekeeping::compact(db, stopKey, 30.0);
        EXPECT_EQ(freePages(db) == 0, c.compacted);
    }
    EXPECT_FALSE(Defaults::shared().contains(stopKey));

    // Cut off by its budget: the database stays as it was, the marker holds
    // the free count, and nothing is tried until the free room has doubled.
    SQLite db(dir.path() + QStringLiteral("/cut.sqlite"));
    fillDatabase(db, 40, 15);
    const qint64 free = freePages(db);
    Housekeeping::compact(db, stopKey, 0.0005);
    ASSERT_EQ(Defaults::shared().value(stopKey).toLongLong(), free);
    EXPECT_EQ(freePages(db), free);
    EXPECT_EQ(integer(QStringLiteral("SELECT count(*) FROM filler"), db), 40);
    Housekeeping::compact(db, stopKey, 30.0);
    EXPECT_EQ(freePages(db), free);
    db.run(QStringLiteral("DELETE FROM filler WHERE id IN (SELECT id FROM filler LIMIT 20)"));
    Housekeeping::compact(db, stopKey, 30.0);
    EXPECT_EQ(freePages(db), 0);
    EXPECT_FALSE(Defaults::shared().contains(stopKey));

    // Another connection holding the database: fails at once, stores nothing.
    SQLite busy(dir.path() + QStringLiteral("/busy.sqlite"));
    fillDatabase(busy, 20, 10);
    SQLite holder(dir.path() + QStringLiteral("/busy.sqlite"));
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
    Housekeeping::compact(busy, stopKey, 30.0);
    holder.exec(QStringLiteral("ROLLBACK"));
    EXPECT_GT(freePages(busy), 0);
    EXPECT_FALSE(Defaults::shared().contains(stopKey));
}

TEST_F(LibraryHousekeepingTest, CompactionAtQuitUsesTheLibraryKey)
{
    fillDatabase(*library->db(), 20, 10);
    library->housekeeping().compactAtQuit();
    EXPECT_EQ(integer(QStringLiteral("PRAGMA freelist_count"), *library->db()), 0);
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("compactStopped.") + library->root()));
}

} // namespace corbelia::test
