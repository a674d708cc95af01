// Page history within its limits, and the journal queue's transactions that
// both it and the undo journal write through.

#include "EditsFixture.h"

#include "library/PageHistory.h"
#include "library/UndoJournal.h"
#include "platform/SerialQueue.h"

#include <atomic>
#include <cstdlib>

namespace corbelia::test {

namespace {

// Tests the stored versions of a page against the real database: how they are numbered, which go
// when a limit on count or size is passed, and how matching versions are dropped, rewritten or
// replaced. Changes run either directly on the fixture's connection inside a transaction, or
// through the undo journal's serial queue on a connection of the writer's own. Queued work must be
// waited for before its rows are read. The last test takes the shared transaction helper alone,
// with failing bodies, two writers and a database that does not exist yet.
const bool logsOnStderr = (setenv("CORBELIA_DRIVER", "", 1), true);

constexpr qint64 MiB = 1024 * 1024;

struct Version {
    qint64 seq;
    QString doc;
    qint64 bytes;
};

} // namespace

class PageHistoryTest : public EditsFixture {
protected:
    // Reads the table itself, lowest seq first, so that a test sees the rows whatever
    // PageHistory::versions would answer.
    std::vector<Version> stored(const QString& page)
    {
        return db().query<Version>(QStringLiteral("SELECT seq, doc, bytes FROM page_history WHERE node_id = ? ORDER BY seq"),
                                   {page}, [](SQLite::Statement& s) { return Version{s.int_(0), s.string(1), s.int_(2)}; });
    }
    std::vector<qint64> seqs(const QString& page)
    {
        std::vector<qint64> out;
        for (const Version& v : stored(page)) out.push_back(v.seq);
        return out;
    }
    void append(const QString& page, const QString& doc, const std::optional<QString>& icon = std::nullopt)
    {
        db().transaction([&] { PageHistory::append(db(), page, doc, icon); });
    }
    // A row that only claims its size, so that the limits can be reached cheaply.
    void insertRow(const QString& page, qint64 seq, qint64 bytes, double at)
    {
        // The doc is a single byte while the bytes column may claim 20 MiB. This works because the
        // limits add up that column and do not measure the docs again.
        db().run(QStringLiteral("INSERT INTO page_history (node_id, seq, doc, icon, bytes, at) VALUES (?, ?, 'd', NULL, ?, ?)"),
                 {page, seq, bytes, at});
    }
};

TEST_F(PageHistoryTest, VersionsAreNumberedAfterTheHighestAndTheNewestFortyStay)
{
    const QString p = QStringLiteral("p");
    append(p, QStringLiteral("1"));
    append(p, QStringLiteral("2"));
    EXPECT_EQ(seqs(p), (std::vector<qint64>{1, 2}));
    // With seq 1 gone one row is left, numbered 2. Counting rows would give 2 again; the highest
    // number plus one gives 3.
    db().run(QStringLiteral("DELETE FROM page_history WHERE seq = 1"));
    append(p, QStringLiteral("3"));
    EXPECT_EQ(seqs(p), (std::vector<qint64>{2, 3}));
    // Numbers are not remembered once the rows are gone: an empty history starts again at 1.
    db().run(QStringLiteral("DELETE FROM page_history"));
    append(p, QStringLiteral("4"));
    EXPECT_EQ(seqs(p), (std::vector<qint64>{1}));

    for (int i = 0; i < 40; ++i) append(p, QString::number(i));
    const std::vector<Version> kept = stored(p);
    ASSERT_EQ(kept.size(), 40u);
    EXPECT_EQ(kept.front().seq, 2); // the 41st version pushed out the first
    EXPECT_EQ(kept.back().doc, QStringLiteral("39"));
}

TEST_F(PageHistoryTest, OneVersionIsAtMostFourMebibytes)
{
    const QString p = QStringLiteral("p");
    append(p, QStringLiteral("small"));
    // Exactly at the limit is still allowed, and with "small" the page holds 4 MiB and 5 bytes,
    // well below what a page may keep.
    append(p, QString(4 * MiB, u'a'));
    ASSERT_EQ(stored(p).size(), 2u);
    EXPECT_EQ(stored(p).back().bytes, 4 * MiB);
    // The string has exactly 4 MiB characters, but "é" takes two bytes, so a limit that counted
    // characters would let it through.
    append(p, QString(4 * MiB - 1, u'a') + QStringLiteral("é")); // 4 MiB + 1 bytes of UTF-8
    // A version that is too large is not merely left out: the older versions go as well, and the
    // page ends with no history.
    EXPECT_TRUE(stored(p).empty());
}

TEST_F(PageHistoryTest, APageKeepsEightMebibytesButAlwaysItsNewestVersion)
{
    const QString p = QStringLiteral("p");
    const double now = Date::now().seconds;
    insertRow(p, 1, 3 * MiB, now);
    insertRow(p, 2, 4 * MiB, now);
    // 3 + 4 + 2 MiB is over the page's 8; without the lowest seq 6 MiB remain, so trimming stops
    // there.
    append(p, QString(2 * MiB, u'x')); // 9 MiB: the 3 MiB version goes
    EXPECT_EQ(seqs(p), (std::vector<qint64>{2, 3}));

    const QString q = QStringLiteral("q");
    insertRow(q, 1, 20 * MiB, now);
    db().run(QStringLiteral("DELETE FROM page_history WHERE node_id = ?"), {p});
    // The new doc adds no bytes, so the 20 MiB row alone breaks the limit.
    append(q, QString()); // over the limit with two versions: the older goes, the newest stays alone
    EXPECT_EQ(seqs(q), (std::vector<qint64>{2}));
}

TEST_F(PageHistoryTest, AllPagesTogetherKeepThirtyTwoMebibytesOldestFirst)
{
    const double now = Date::now().seconds;
    // Each page stays below its own 8 MiB, so only the shared limit can act: 4 × 7 + 5 = 33 MiB.
    // Page b goes, leaving 26 MiB and the new doc. It is neither the first by name nor the first
    // inserted, so the time decides.
    insertRow(QStringLiteral("a"), 1, 7 * MiB, now - 30);
    insertRow(QStringLiteral("b"), 1, 7 * MiB, now - 40); // the oldest
    insertRow(QStringLiteral("c"), 1, 7 * MiB, now - 20);
    insertRow(QStringLiteral("d"), 1, 7 * MiB, now - 10);
    insertRow(QStringLiteral("e"), 1, 5 * MiB, now - 5);
    append(QStringLiteral("f"), QStringLiteral("new")); // 33 MiB and a little
    const auto pages = db().query<QString>(QStringLiteral("SELECT node_id FROM page_history ORDER BY node_id"), {},
                                           [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(pages, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"),
                                           QStringLiteral("e"), QStringLiteral("f")}));
}

TEST_F(PageHistoryTest, DropAfterRewriteResetAndAppendAfterBase)
{
    const QString p = QStringLiteral("p");
    append(p, QStringLiteral("one"));
    append(p, QStringLiteral("two"), QStringLiteral("📌"));
    append(p, QStringLiteral("three"));
    // Without a version that matches, dropAfter removes nothing; doc and icon both have to match.
    db().transaction([&] { PageHistory::dropAfter(db(), p, QStringLiteral("nothing"), std::nullopt); });
    EXPECT_EQ(stored(p).size(), 3u);
    db().transaction([&] { PageHistory::dropAfter(db(), p, QStringLiteral("two"), std::nullopt); }); // icon differs
    EXPECT_EQ(stored(p).size(), 3u);
    // The matching version itself stays and what follows it goes, here "three" with seq 3.
    db().transaction([&] { PageHistory::dropAfter(db(), p, QStringLiteral("two"), QStringLiteral("📌")); });
    EXPECT_EQ(seqs(p), (std::vector<qint64>{1, 2}));

    db().transaction(
        [&] { PageHistory::rewrite(db(), p, QStringLiteral("two"), QStringLiteral("📌"), QStringLiteral("2!")); });
    EXPECT_EQ(stored(p).back().doc, QStringLiteral("2!"));
    // The size is counted anew with the doc: "two" had three bytes, "2!" has two. Keeping the old
    // figure would falsify the limits.
    EXPECT_EQ(stored(p).back().bytes, 2);

    // The newest stored version is "2!", not "base", so the old rows are replaced by the base as
    // seq 1 and the new version after it.
    db().transaction([&] {
        PageHistory::appendAfterBase(db(), p, PageHistory::Version{QStringLiteral("base"), std::nullopt},
                                     QStringLiteral("next"), std::nullopt);
    });
    const std::vector<Version> rebased = stored(p);
    ASSERT_EQ(rebased.size(), 2u);
    EXPECT_EQ(rebased[0].doc, QStringLiteral("base"));
    EXPECT_EQ(rebased[0].seq, 1);
    EXPECT_EQ(rebased[1].doc, QStringLiteral("next"));
    db().transaction([&] { PageHistory::reset(db(), p, QStringLiteral("only"), std::nullopt); });
    EXPECT_EQ(stored(p).size(), 1u);
    // Usage is the sum of bytes first, then the number of versions: "only" is 4 bytes in 1
    // version.
    EXPECT_EQ(PageHistory::usage(db(), p), (std::pair<qint64, qint64>(4, 1)));
    EXPECT_EQ(PageHistory::usage(db(), QStringLiteral("none")), (std::pair<qint64, qint64>(0, 0)));
}

TEST_F(PageHistoryTest, WritesGoThroughTheQueueAndReadsSkipPagesWithoutHistory)
{
    const QString p = QStringLiteral("p");
    EXPECT_TRUE(PageHistory::versions(*lib, p).empty()); // loads the set, empty
    // The body runs later on the queue, so it captures p by value and uses the connection it is
    // handed, not the fixture's.
    PageHistory::write(*lib, p,
                       [p](SQLite& own) { PageHistory::append(own, p, QStringLiteral("doc"), QStringLiteral("i")); });
    UndoJournal::waitForWrites();
    EXPECT_EQ(PageHistory::versions(*lib, p),
              (std::vector<PageHistory::Version>{{QStringLiteral("doc"), QStringLiteral("i")}}));
    // A page not in the set is not looked up, even when rows were put there behind its back.
    insertRow(QStringLiteral("other"), 1, 1, Date::now().seconds);
    EXPECT_TRUE(PageHistory::versions(*lib, QStringLiteral("other")).empty());

    setToolServer(true);
    PageHistory::write(*lib, p, [p](SQLite& own) { PageHistory::append(own, p, QStringLiteral("no"), std::nullopt); });
    // The flag is cleared before the queue is waited for, so write has to heed it when called, not
    // when a body would run.
    setToolServer(false);
    UndoJournal::waitForWrites();
    EXPECT_EQ(stored(p).size(), 1u);
}

TEST_F(PageHistoryTest, TheSharedTransactionHelper)
{
    // The constant's initialiser sets the environment variable before any test runs; its comma
    // operator yields true whatever setenv returned. The captures of stderr below rely on it.
    ASSERT_TRUE(logsOnStderr);
    const QString path = lib->dataDir() + QStringLiteral("/library.sqlite");
    db().run(QStringLiteral("CREATE TABLE t (n INTEGER, writer TEXT)"));
    // The queued bodies hold these connections by reference, so the test must wait for the queue
    // before they go out of scope.
    PageHistory::Connection journal, pages;

    // A body failing on its second statement leaves nothing of its first.
    testing::internal::CaptureStderr();
    // The missing table makes the second statement fail. The helper does not pass the error on to
    // its caller: it rolls back and logs one line that begins with the writer's prefix.
    PageHistory::inTransaction(
        path,
        [](SQLite& own) {
            own.run(QStringLiteral("INSERT INTO t VALUES (1, 'x')"));
            own.run(QStringLiteral("INSERT INTO missing VALUES (1)"));
        },
        journal, QStringLiteral("undo journal: "));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("undo journal: "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const auto count = [&] {
        return db().query<qint64>(QStringLiteral("SELECT count(*) FROM t"), {}, [](SQLite::Statement& s) { return s.int_(0); })
            .front();
    };
    EXPECT_EQ(count(), 0);

    // Bodies run in order, each on its writer's own connection; waiting
    // returns after the last.
    std::atomic<const SQLite*> first{nullptr}, second{nullptr};
    const auto body = [](int n, const char* writer, std::atomic<const SQLite*>* seen) {
        // The inner closure copies n, writer and seen, because it outlives the call to body that
        // made it.
        return [=](SQLite& own) {
            if (seen) *seen = &own;
            own.run(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {n, writer});
        };
    };
    SerialQueue& queue = UndoJournal::queue();
    // This connection has just been through the failed body, so the insert also shows that a
    // rollback leaves it usable.
    queue.async([&] { PageHistory::inTransaction(path, body(1, "journal", &first), journal, QStringLiteral("undo journal: ")); });
    queue.async([&] { PageHistory::inTransaction(path, body(2, "pages", &second), pages, QStringLiteral("page history: ")); });
    queue.async([&] { PageHistory::inTransaction(path, body(3, "journal", nullptr), journal, QStringLiteral("undo journal: ")); });
    UndoJournal::waitForWrites();
    const auto order = db().query<QString>(QStringLiteral("SELECT n || writer FROM t ORDER BY rowid"), {},
                                           [](SQLite::Statement& s) { return s.string(0); });
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("1journal"), QStringLiteral("2pages"), QStringLiteral("3journal")}));
    EXPECT_NE(first.load(), second.load());
    EXPECT_NE(first.load(), lib->db());

    // A database that is not there skips the body without a word, and makes
    // no file; once the library has made it, the next body opens the
    // connection.
    PageHistory::Connection later;
    const QString elsewhere = dir.path() + QStringLiteral("/later/library.sqlite");
    bool ran = false;
    testing::internal::CaptureStderr();
    PageHistory::inTransaction(elsewhere, [&](SQLite&) { ran = true; }, later, QStringLiteral("page history: "));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
    EXPECT_FALSE(ran);
    // Now the folder exists but the file does not, a case in which opening SQLite in its usual way
    // would create an empty database.
    QDir().mkpath(dir.path() + QStringLiteral("/later"));
    PageHistory::inTransaction(elsewhere, [&](SQLite&) { ran = true; }, later, QStringLiteral("page history: "));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    // A temporary that creates the file and closes it at once. The braces matter: with parentheses
    // this would declare a variable named elsewhere.
    SQLite{elsewhere};
    // The same Connection object is used as in the two skipped calls, so a missing file must not
    // be remembered as a lasting failure.
    PageHistory::inTransaction(elsewhere, [&](SQLite&) { ran = true; }, later, QStringLiteral("page history: "));
    EXPECT_TRUE(ran);
}

} // namespace corbelia::test
