/*
 * Runs the SQLite wrapper against real database files in temporary folders, from opening and
 * binding to transactions and failing disks. The fixture opens one connection before each of its
 * tests, and statements, queries and transactions go through it; two tests outside the fixture
 * build their own databases. Errors arrive as SQLite::Failure, after which the transaction tests
 * count rows and ask SQLite whether a transaction is still open. The test on a failing disk needs
 * root and loop devices and is skipped without them.
 */
#include "library/SQLite.h"

#include "support/ReadOnlyDisk.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sched.h>
#include <sys/mount.h>

using namespace corbelia;

namespace {

class SQLiteTest : public ::testing::Test {
protected:
    void SetUp() override { db = std::make_unique<SQLite>(path()); }
    QString path() const { return dir.path() + QStringLiteral("/t.sqlite"); }
    // The table name is joined into the SQL, since SQLite can't bind a name as a value; pass fixed
    // names only. An aggregate without GROUP BY gives exactly one row, so front() has something to
    // return.
    int count(const QString& table)
    {
        return static_cast<int>(
            db->query<qint64>(QStringLiteral("SELECT count(*) FROM ") + table, {}, [](auto& s) { return s.int_(0); })
                .front());
    }
    // Declared before the connection and so destroyed after it: the database is closed before its
    // folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<SQLite> db;
};

TEST_F(SQLiteTest, OpensWithTheFixedSettings)
{
    auto mode = db->query<QString>(QStringLiteral("PRAGMA journal_mode"), {}, [](auto& s) { return s.string(0); });
    EXPECT_EQ(mode.front(), QStringLiteral("wal"));
    // SQLite keeps this setting per connection, not in the file, so the wrapper has to set it at
    // each opening. The deferred key test below relies on it.
    auto fk = db->query<qint64>(QStringLiteral("PRAGMA foreign_keys"), {}, [](auto& s) { return s.int_(0); });
    EXPECT_EQ(fk.front(), 1);
    auto limit = db->query<qint64>(QStringLiteral("PRAGMA journal_size_limit"), {}, [](auto& s) { return s.int_(0); });
    // 4 MiB, that is 4 × 1024 × 1024 bytes.
    EXPECT_EQ(limit.front(), 4194304);
}

TEST_F(SQLiteTest, BindsEachValueByItsType)
{
    // Columns without a declared type convert nothing, so typeof() shows the type each value was
    // bound with.
    db->exec(QStringLiteral("CREATE TABLE t (a, b, c, d, e, f, g)"));
    db->run(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {nullptr, "a", 7, 2.5, true, QByteArray(""), Date{0}});
    auto types = db->query<QStringList>(
        QStringLiteral("SELECT typeof(a), typeof(b), typeof(c), typeof(d), typeof(e), typeof(f), typeof(g), "
                       "b, c, d, e, length(f), g FROM t"),
        {}, [](SQLite::Statement& s) {
            QStringList out;
            // Seven type names and six values make 13 columns. The blob is read by its length,
            // because its text would look the same as that of a null.
            for (int i = 0; i < 13; ++i) out << s.string(i);
            return out;
        });
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0], (QStringList{"null", "text", "integer", "real", "integer", "blob", "real", "a", "7", "2.5",
                                     "1", "0", "0.0"}));
}

TEST_F(SQLiteTest, ExtraValuesAreDroppedAndMissingOnesStayNull)
{
    db->exec(QStringLiteral("CREATE TABLE t (a, b)"));
    auto insert = db->prepare(QStringLiteral("INSERT INTO t VALUES (?, ?)"));
    // The statement has two places, so 3 and 4 have nowhere to go and must not raise an error.
    insert->bind({1, 2, 3, 4});
    insert->run();
    // SQLite refuses to bind to a statement that was stepped and not reset, so the wrapper must
    // reset it between run() and this call.
    insert->bind({5}); // rebinding clears the earlier second value
    insert->run();
    auto rows = db->query<std::pair<std::optional<qint64>, std::optional<qint64>>>(
        QStringLiteral("SELECT a, b FROM t ORDER BY rowid"), {},
        [](auto& s) { return std::make_pair(s.int64(0), s.int64(1)); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, 1);
    EXPECT_EQ(rows[0].second, 2);
    EXPECT_EQ(rows[1].first, 5);
    EXPECT_FALSE(rows[1].second.has_value());
}

TEST_F(SQLiteTest, ColumnReadersKeepNulsRepairBadUtf8AndTellNullFromEmpty)
{
    db->exec(QStringLiteral("CREATE TABLE t (k, v)"));
    // A zero character in the middle shows that lengths are passed both ways: text taken up to the
    // first zero would come back as "a".
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    db->run(QStringLiteral("INSERT INTO t VALUES ('nul', ?)"), {withNul});
    // The byte ff can't occur in UTF-8, and the cast stores it unchecked. Reading gives "a", the
    // replacement character and "b" instead of failing.
    db->exec(QStringLiteral("INSERT INTO t VALUES ('bad', CAST(x'61ff62' AS TEXT))"));
    db->exec(QStringLiteral("INSERT INTO t VALUES ('null', NULL)"));
    db->exec(QStringLiteral("INSERT INTO t VALUES ('empty', x'')"));
    auto read = [&](const char* key) {
        auto s = db->prepare(QStringLiteral("SELECT v FROM t WHERE k = ?"));
        s->bind({key});
        EXPECT_TRUE(s->step());
        return std::make_tuple(s->text(0), s->string(0), s->data(0));
    };
    EXPECT_EQ(std::get<0>(read("nul")), withNul);
    EXPECT_EQ(std::get<0>(read("nul"))->size(), 3);
    EXPECT_EQ(std::get<0>(read("bad")), QStringLiteral("a\uFFFDb"));
    auto [nullText, nullString, nullData] = read("null");
    EXPECT_FALSE(nullText.has_value());
    // QString compares null and empty as equal, so string() hides the difference here that text()
    // and data() keep.
    EXPECT_EQ(nullString, QString());
    EXPECT_FALSE(nullData.has_value());
    // SQLite hands out a null pointer for a zero-length blob as well as for NULL, so the pointer
    // alone can't tell them apart.
    auto emptyData = std::get<2>(read("empty"));
    ASSERT_TRUE(emptyData.has_value());
    EXPECT_TRUE(emptyData->isEmpty());
}

TEST_F(SQLiteTest, UlowerFoldsComposedAndDecomposedText)
{
    struct Case {
        SQLite::Value input;
        std::optional<QString> expected;
    };
    // SQLite's own lower() changes ASCII letters only. Here a letter followed by a combining
    // accent must also come out as the one composed character, a number becomes text, and null
    // stays null.
    const Case cases[] = {
        {nullptr, std::nullopt},
        {QStringLiteral("ÀBC"), QStringLiteral("àbc")},
        {QStringLiteral("A\u0300"), QStringLiteral("\u00E0")},
        {42, QStringLiteral("42")},
        {QStringLiteral("ПРИВЕТ Мир"), QStringLiteral("привет мир")},
    };
    for (const Case& c : cases) {
        auto out = db->query<std::optional<QString>>(QStringLiteral("SELECT ulower(?)"), {c.input},
                                                     [](auto& s) { return s.text(0); });
        EXPECT_EQ(out.front(), c.expected);
    }
    // instr() compares text as stored, so the decomposed accents are found only because ulower()
    // composes them to match the search word.
    auto found = db->query<qint64>(QStringLiteral("SELECT instr(ulower(?), ?) > 0"),
                                   {QStringLiteral("Re\u0301SUME\u0301"), QStringLiteral("résumé")},
                                   [](auto& s) { return s.int_(0); });
    EXPECT_EQ(found.front(), 1);
}

TEST_F(SQLiteTest, FailuresDescribeThemselves)
{
    try {
        db->prepare(QStringLiteral("SELEKT 1"));
        // FAIL() returns from the test and throws nothing, so the catch below can't swallow it.
        FAIL() << "prepare should fail";
    } catch (const SQLite::Failure& f) {
        EXPECT_EQ(f.kind(), SQLite::Failure::Kind::prepare);
        EXPECT_TRUE(f.description().startsWith(QStringLiteral("prepare: ")));
        EXPECT_TRUE(f.description().endsWith(QStringLiteral(" — SELEKT 1")));
    }
    try {
        // The first statement succeeds and the second meets the table it made. Whatever goes wrong
        // inside exec() is expected under the kind "step".
        db->exec(QStringLiteral("CREATE TABLE t (a); CREATE TABLE t (a);"));
        FAIL() << "exec should fail";
    } catch (const SQLite::Failure& f) {
        EXPECT_EQ(f.kind(), SQLite::Failure::Kind::step);
        EXPECT_TRUE(f.description().startsWith(QStringLiteral("step: ")));
    }
    // For text without a statement SQLite reports success and gives no statement, so the wrapper
    // has to turn that into a failure itself.
    EXPECT_THROW(db->prepare(QStringLiteral("-- only a comment")), SQLite::Failure);
}

TEST_F(SQLiteTest, TransactionsCommitRollBackAndJoin)
{
    db->exec(QStringLiteral("CREATE TABLE t (a)"));
    db->transaction([&] { db->run(QStringLiteral("INSERT INTO t VALUES (1)")); });
    EXPECT_EQ(count(QStringLiteral("t")), 1);

    EXPECT_THROW(db->transaction([&] {
        db->run(QStringLiteral("INSERT INTO t VALUES (2)"));
        throw SQLite::Failure(SQLite::Failure::Kind::step, QStringLiteral("boom"));
    }),
                 SQLite::Failure);
    EXPECT_EQ(count(QStringLiteral("t")), 1);
    // Autocommit is on only while no transaction is open. Checking it catches a rollback that was
    // missed, which the row count, read on the same connection, might not explain.
    EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));

    // An inner call joins the outer transaction; its failure, passed on,
    // rolls everything back once.
    EXPECT_THROW(db->transaction([&] {
        db->run(QStringLiteral("INSERT INTO t VALUES (3)"));
        // SQLite has no nested BEGIN, so the inner call must neither begin nor end anything. Rows
        // 3 and 4 are both in when the missing table throws, and both are gone afterwards, leaving
        // the count at 1.
        db->transaction([&] {
            db->run(QStringLiteral("INSERT INTO t VALUES (4)"));
            db->run(QStringLiteral("INSERT INTO missing VALUES (5)"));
        });
    }),
                 SQLite::Failure);
    EXPECT_EQ(count(QStringLiteral("t")), 1);
    EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));
}

TEST_F(SQLiteTest, CommitFailureIsRolledBackAndPassedOn)
{
    db->exec(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                            "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"));
    try {
        // The key is deferred, so the insert passes and the violation appears at COMMIT. SQLite
        // keeps the transaction open after such a failure, and the wrapper must roll it back.
        db->transaction([&] { db->run(QStringLiteral("INSERT INTO child VALUES (9)")); });
        FAIL() << "commit should fail on the deferred foreign key";
    } catch (const SQLite::Failure& f) {
        EXPECT_EQ(f.kind(), SQLite::Failure::Kind::step);
    }
    EXPECT_EQ(count(QStringLiteral("child")), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));
}

TEST_F(SQLiteTest, SecondWriterWaitsOnTheBusyTimeoutThenBeginFails)
{
    db->exec(QStringLiteral("CREATE TABLE t (a)"));
    SQLite other(path());
    // Takes the write lock at once, without waiting for a first write.
    db->exec(QStringLiteral("BEGIN IMMEDIATE"));
    bool ran = false;
    QElapsedTimer timer;
    timer.start();
    // The body never runs, so transaction() must ask for the write lock as it begins. A plain
    // BEGIN would succeed here and let the body start.
    EXPECT_THROW(other.transaction([&] { ran = true; }), SQLite::Failure);
    EXPECT_GE(timer.elapsed(), 2500); // it waited rather than failing at once
    EXPECT_FALSE(ran);
    db->exec(QStringLiteral("COMMIT"));
    // The connection that timed out is still usable once the lock is released, and its row is then
    // seen through the first one.
    other.transaction([&] { other.run(QStringLiteral("INSERT INTO t VALUES (1)")); });
    EXPECT_EQ(count(QStringLiteral("t")), 1);
}

// The application, its tool server and the test driver's readers may all open
// a library's database in the same moment, the first time it is made.
TEST(SQLiteOpening, ConnectionsOpeningANewDatabaseTogetherAllSucceed)
{
    QTemporaryDir dir;
    constexpr int rounds = 40;
    constexpr int peers = 4;
    int failures = 0;
    QString firstFailure;
    for (int round = 0; round < rounds; ++round) {
        // A new file each round, because the contest is over creating the database and giving it
        // its settings, which happens once per file.
        const QString path = dir.path() + QStringLiteral("/r%1.sqlite").arg(round);
        std::atomic<int> ready = 0;
        std::mutex lock;
        std::vector<std::thread> threads;
        for (int p = 0; p < peers; ++p)
            threads.emplace_back([&] {
                // Each thread reports in and then spins until all four have, so that the openings
                // fall as close together as possible.
                ++ready;
                while (ready.load() < peers) std::this_thread::yield();
                try {
                    // Opened inside the try, since an exception that left the thread's function
                    // would end the whole test program.
                    SQLite db(path);
                    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (a)"));
                } catch (const SQLite::Failure& failure) {
                    // The count and the first message are shared by the threads of a round. After
                    // the joins they are read without the lock.
                    const std::lock_guard guard(lock);
                    if (failures++ == 0) firstFailure = failure.description();
                }
            });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(failures, 0) << firstFailure.toStdString();
}

TEST_F(SQLiteTest, OpeningSomethingThatIsNotADatabaseFails)
{
    const QString garbage = dir.path() + QStringLiteral("/garbage.sqlite");
    ASSERT_TRUE(test::writeFile(garbage, QByteArray(4096, 'x')));
    EXPECT_THROW(SQLite{garbage}, SQLite::Failure);
    // The refused file must be left byte for byte as it was, not made into a new database.
    EXPECT_EQ(test::readFile(garbage), QByteArray(4096, 'x'));
    EXPECT_THROW(SQLite{dir.path() + QStringLiteral("/no/such/folder/db.sqlite")}, SQLite::Failure);
}

} // namespace

namespace {

// A connection open on a disk the system then remounted read-only after an
// error: its next write fails as an input or output error, not as a
// read-only database, and still counts as read-only, since no retry helps.
TEST(SQLiteOnAFailingDisk, AWriteTheRemountedDiskRefusesCountsAsReadOnly)
{
    test::ErrorProneDisk disk;
    if (!disk.made()) GTEST_SKIP() << "no loop devices or not root here";
    // A mount namespace of this test's own, so that the disk is seen by it alone.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    // A new namespace may still pass its mounts on to the one it was copied from; making every
    // mount private stops that.
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    QTemporaryDir folder;
    // With this option ext4 turns itself read-only at the first error it finds.
    ASSERT_EQ(::mount(QFile::encodeName(disk.device()).constData(), QFile::encodeName(folder.path()).constData(),
                      "ext4", 0, "errors=remount-ro"),
              0)
        << std::strerror(errno);
    {
        // The inner scope closes the connection before the disk is unmounted.
        SQLite db(folder.filePath(QStringLiteral("library.sqlite")));
        db.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        db.run(QStringLiteral("INSERT INTO t VALUES (1)"));
        ASSERT_TRUE(disk.fail());
        try {
            db.run(QStringLiteral("INSERT INTO t VALUES (2)"));
            // Records the failure without returning, so that the unmount below is still reached.
            ADD_FAILURE() << "the write was not refused";
        } catch (const SQLite::Failure& failure) {
            // Read from the connection, which keeps the code of its latest failed call. It is a
            // write error and not SQLITE_READONLY, so readOnly() has to look further than that one
            // code.
            EXPECT_EQ(sqlite3_extended_errcode(db.handle()), SQLITE_IOERR_WRITE) << failure.description().toStdString();
            EXPECT_TRUE(failure.readOnly()) << failure.description().toStdString();
        }
    }
    ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
}

} // namespace
