// Writing gathered batches: on the main connection up to 200 rows, in chunks
// on the arrivals queue above that, taken back whole when a chunk fails.

#include "AddFilesFixture.h"

#include "library/SearchIndexing.h"

#include <atomic>
#include <thread>

namespace corbelia::test {
namespace {

using ArrivalsTest = AddFilesFixture;

// A folder inside the library (not an item) holding `count` small files.
QString makeBigFolder(const QString& at, int count)
{
    QDir().mkpath(at);
    for (int i = 0; i < count; ++i) {
        QFile file(at + QStringLiteral("/f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(QByteArray::number(i));
    }
    return at;
}

TEST_F(ArrivalsTest, ALargeBatchIsWrittenInChunksAndTakenBackWholeWhenOneFails)
{
    constexpr int files = 2100; // with the folder: chunks of 2000 and 101 records
    const QString big = makeBigFolder(abs(QStringLiteral("Outside/Big")), files);
    ASSERT_FALSE(big.isEmpty());
    const Node target = *lib->newNode(NodeKind::folder, QStringLiteral("Target"), std::nullopt, {}, {}, false);
    // Seen by every connection: the second chunk fails; a side table shows what the first chunk committed.
    db().exec(QStringLiteral("CREATE TABLE written (id TEXT); "
                             "CREATE TRIGGER note_written AFTER INSERT ON nodes BEGIN INSERT INTO written VALUES "
                             "(NEW.id); END; "
                             "CREATE TRIGGER fail_late BEFORE INSERT ON nodes WHEN NEW.title = 'f02050.txt' BEGIN "
                             "SELECT RAISE(ABORT, 'injected failure'); END;"));
    const int before = rowCount();

    const Added failed = addAndWait({big}, target.id);
    ASSERT_EQ(failed.completions, 1);
    EXPECT_TRUE(failed.completed->isEmpty());
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t add these files. Try again."));
    const auto committed = db().query<qint64>(QStringLiteral("SELECT count(*) FROM written"), {},
                                              [](SQLite::Statement& s) { return s.int_(0); });
    EXPECT_EQ(committed.front(), 2000) << "the first chunk was committed before the second failed";
    EXPECT_EQ(rowCount(), before) << "and its rows were taken back";
    EXPECT_FALSE(lib->node(failed.returned.front()));
    EXPECT_TRUE(lib->children(target.id).isEmpty());
    EXPECT_TRUE(QDir(abs(*target.path)).isEmpty()) << "every copy is gone";
    EXPECT_EQ(QDir(big).entryList(QDir::Files).size(), files) << "the sources stay";
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_TRUE(lib->fileArrivals().importing().isEmpty());
    EXPECT_TRUE(FileArrivals::arrivingPaths().isEmpty());

    // The same batch without the fault lands whole, as one undo step.
    db().exec(QStringLiteral("DROP TRIGGER fail_late"));
    lib->undo().removeAllActions();
    const Added added = addAndWait({big}, target.id);
    ASSERT_EQ(added.completed->size(), 1);
    const QString top = added.completed->front();
    EXPECT_EQ(rowCount(), before + files + 1);
    EXPECT_EQ(lib->children(top).size(), files);
    EXPECT_EQ(lib->node(top)->path, *target.path + QStringLiteral("/Big"));
    EXPECT_EQ(readFile(abs(*target.path + QStringLiteral("/Big/f02099.txt"))), "2099");
    int withIdentity = 0;
    for (const Node& n : lib->children(top)) withIdentity += lib->fileIDs().contains(n.id) ? 1 : 0;
    EXPECT_EQ(withIdentity, files);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(lib->undo().undoActionName(), QStringLiteral("Add Files"));
}

TEST_F(ArrivalsTest, ATakeBackThatFailsOnALibraryThatCannotBeReadEndsInTheToast)
{
    const QString big = makeBigFolder(abs(QStringLiteral("Outside/Big")), 2100);
    ASSERT_FALSE(big.isEmpty());
    const Node target = *lib->newNode(NodeKind::folder, QStringLiteral("Target"), std::nullopt, {}, {}, false);
    // The second chunk fails, the first cannot be taken back, and the whole
    // library can no longer be read back into the model.
    db().exec(QStringLiteral("CREATE TRIGGER fail_late BEFORE INSERT ON nodes WHEN NEW.title = 'f02050.txt' BEGIN "
                             "SELECT RAISE(ABORT, 'injected failure'); END; "
                             "CREATE TRIGGER no_take_back BEFORE DELETE ON nodes BEGIN "
                             "SELECT RAISE(ABORT, 'injected failure'); END; "
                             "ALTER TABLE pages RENAME TO pages_aside;"));
    const int before = rowCount();

    const Added failed = addAndWait({big}, target.id);
    ASSERT_EQ(failed.completions, 1);
    EXPECT_TRUE(failed.completed->isEmpty());
    EXPECT_EQ(lib->lastFailure(), QStringLiteral("Couldn’t add these files. Try again."));
    EXPECT_EQ(rowCount(), before + 2000) << "the first chunk's rows stay";
    EXPECT_TRUE(QFileInfo::exists(abs(*target.path + QStringLiteral("/Big/f00000.txt"))))
        << "rows still name the copy, so it stays";
}

TEST_F(ArrivalsTest, UpTo200RowsAreWrittenOnTheMainConnectionAndMoreOnTheirOwn)
{
    // A fault on the main connection alone tells which connection wrote.
    failWhen(QStringLiteral("INSERT"), QStringLiteral("NEW.title LIKE 'f%'"));
    struct Case {
        int files; // plus the folder's own record
        bool written;
    };
    for (const Case& c : {Case{199, false}, Case{200, true}}) {
        SCOPED_TRACE(c.files + 1);
        const QString folder = makeBigFolder(abs(QStringLiteral("Outside/%1").arg(c.files)), c.files);
        const Added added = addAndWait({folder});
        EXPECT_EQ(added.completed->size(), c.written ? 1 : 0);
        EXPECT_EQ(lib->node(added.returned.front()).has_value(), c.written);
    }
}

TEST_F(ArrivalsTest, BatchesOfTheFolderWatchAreCommittedOneAfterAnotherWithoutUndoOrToasts)
{
    // How many top-level items there were at each indexer pass asked for (the
    // upkeep at open may ask too).
    struct Passes : TextIndexer {
        Library* library = nullptr;
        QList<qsizetype> tops;
        void schedule() override { tops.push_back(library->children(std::nullopt).size()); }
    } indexer;
    indexer.library = lib.get();
    const QList<qsizetype>& indexerPasses = indexer.tops;
    const ScopedProvider<TextIndexer> counting(&indexer);
    std::vector<FileArrivals::Batch> batches;
    for (const char* name : {"first.txt", "second.txt", "third.txt"}) {
        const QString path = docs() + u'/' + QString::fromUtf8(name);
        put(path);
        const FileArrivals::ImportItem item{QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), path, {}};
        FileArrivals::Batch batch;
        batch.second = FileArrivals::collectArrivals({item}, abs(QStringLiteral("My Space")), std::nullopt,
                                                lib->space()->id, root(), false);
        batches.push_back(std::move(batch));
    }
    // The second batch's parent is gone: refused without a word, and the third still follows.
    batches[1].first = QStringLiteral("no-such-folder");
    int completions = 0;
    lib->fileArrivals().commitAll(batches, false, [&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(childTitles(std::nullopt), (QStringList{QStringLiteral("first.txt"), QStringLiteral("third.txt")}));
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_FALSE(lib->lastFailure());
    EXPECT_TRUE(Toasts::shared().items().empty());
    EXPECT_TRUE(indexerPasses.contains(1) && indexerPasses.contains(2)) << "after each batch written";
    Provided<TextIndexer>::set(nullptr);

    bool done = false;
    lib->fileArrivals().commitAll({}, false, [&] { done = true; });
    EXPECT_TRUE(done) << "an empty list completes at once";
}

TEST_F(ArrivalsTest, AFileIdentityAboveTheSignedRangeKeepsItsBits)
{
    Node n;
    n.id = QStringLiteral("big-inode");
    n.spaceID = lib->space()->id;
    n.title = QStringLiteral("x.txt");
    n.position = QStringLiteral("a0");
    Node plain = n;
    plain.id = QStringLiteral("no-identity");
    const std::vector<Node> nodes = {n, plain};
    const QHash<QString, FileArrivals::Seen> seen = {{n.id, {0x8000000000000001ULL, 12.5}}};
    db().transaction([&] { FileArrivals::writeArrivalRows(nodes, seen, db()); });
    const auto rows = db().query<std::pair<std::optional<qint64>, std::optional<double>>>(
        QStringLiteral("SELECT file_id, file_modified FROM nodes WHERE id IN ('big-inode', 'no-identity') ORDER BY id"),
        {}, [](SQLite::Statement& s) { return std::pair(s.int64(0), s.isNull(1) ? std::nullopt : std::optional(s.double_(1))); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, std::numeric_limits<qint64>::min() + 1);
    EXPECT_EQ(rows[0].second, 12.5);
    EXPECT_FALSE(rows[1].first);
    EXPECT_FALSE(rows[1].second);
}

// The arriving paths are read on the main thread while the import queue
// notes and forgets its copies. The reader's set is one of its own: one that
// shared the storage of the set the walk writes would leave the walk, once
// the reader let go of it, writing in place where the reader had read, with
// nothing between the two but a count the sanitizer cannot see ordered.
// The two threads below take turns by a flag that orders nothing either.
TEST(ArrivingPaths, AReaderLetsGoOfWhatItReadBeforeTheWalkWritesAgain)
{
    const QString first = QStringLiteral("My Space/first.txt");
    const QString second = QStringLiteral("My Space/second.txt");
    std::atomic<int> turn{0};
    FileArrivals::noteArriving(first);
    std::thread walk([&] {
        while (turn.load(std::memory_order_relaxed) != 1) std::this_thread::yield();
        FileArrivals::noteArriving(second);
        turn.store(2, std::memory_order_relaxed);
    });
    QStringList read;
    for (const QString& path : FileArrivals::arrivingPaths()) read.push_back(path);
    turn.store(1, std::memory_order_relaxed);
    while (turn.load(std::memory_order_relaxed) != 2) std::this_thread::yield();
    walk.join();
    EXPECT_TRUE(read.contains(first));
    EXPECT_FALSE(read.contains(second));
    EXPECT_TRUE(FileArrivals::arrivingPaths().contains(second));
    FileArrivals::forgetArriving({first, second});
    EXPECT_FALSE(FileArrivals::arrivingPaths().contains(first));
}

} // namespace
} // namespace corbelia::test
