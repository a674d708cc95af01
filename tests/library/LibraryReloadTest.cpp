#include "LibraryFixture.h"

#include "library/LinkCaptures.h"
#include "library/Upkeep.h"
#include "platform/Notifications.h"
#include "support/LibraryStandIns.h"
#include "support/TestSupport.h"

#include <QThreadPool>
#include <QTimer>
#include <future>
#include <sqlite3.h>

using namespace corbelia;
using corbelia::test::LibraryFixture;

namespace {

class LibraryReloadTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        other = std::make_unique<SQLite>(root + QStringLiteral("/.corbelia/library.sqlite"));
    }
    void TearDown() override
    {
        other.reset();
        LibraryFixture::TearDown();
    }
    std::unique_ptr<SQLite> other; // stands in for the tool-server process
};

TEST_F(LibraryReloadTest, ATitleChangedElsewhereArrivesWithoutRebuildingTheTree)
{
    insertNode("a", std::nullopt, NodeKind::page, "Old", "a0");
    refresh();
    int childrenWrites = 0;
    QObject::connect(library.get(), &Library::childrenChanged, [&] { ++childrenWrites; });
    const qint64 revision = library->revision(), tree = library->treeRevision(), edit = library->editRevision();
    other->run(QStringLiteral("UPDATE nodes SET title = 'New' WHERE id = 'a'"));
    library->reloadSoon();
    ASSERT_TRUE(test::waitUntil([&] { return library->node(QStringLiteral("a"))->title == u"New"; }));
    EXPECT_EQ(library->revision(), revision + 1);
    EXPECT_EQ(library->treeRevision(), tree + 1);
    EXPECT_EQ(library->editRevision(), edit + 1);
    EXPECT_EQ(childrenWrites, 0);
}

TEST_F(LibraryReloadTest, MovesAndDeletionsElsewhereRebuildTheChildLists)
{
    insertNode("f", std::nullopt, NodeKind::folder, "F", "a0");
    insertNode("a", std::nullopt, NodeKind::page, "A", "a1");
    insertNode("b", std::nullopt, NodeKind::page, "B", "a2");
    refresh();
    // A card read lines of "b" while it had no stamp.
    library->cardCaches().linesRead(QStringLiteral("b"), 0, {ExcerptLine{Block::p, QStringLiteral("x")}});
    other->run(QStringLiteral("UPDATE nodes SET parent_id = 'f' WHERE id = 'a'"));
    other->run(QStringLiteral("DELETE FROM nodes WHERE id = 'b'"));
    library->reloadSoon();
    ASSERT_TRUE(test::waitUntil([&] { return !library->node(QStringLiteral("b")); }));
    EXPECT_EQ(library->children().value(QString()), QStringList{"f"});
    EXPECT_EQ(library->children().value(QStringLiteral("f")), QStringList{"a"});
    EXPECT_FALSE(library->pageExcerpts().contains(QStringLiteral("b")));
}

TEST_F(LibraryReloadTest, PagesSavedElsewhereAreAnnouncedButNewPagesAreNot)
{
    insertNode("p", std::nullopt, NodeKind::page, "P", "a0");
    library->db()->run(QStringLiteral("INSERT INTO pages VALUES ('p', '{}', 100)"));
    refresh();
    QSet<QString> announced;
    int posts = 0;
    QObject context;
    Notifications::shared().observe(QStringLiteral("app.corbelia.pages-changed-elsewhere"), &context,
                                    [&](const QVariant& object) {
                                        announced = object.value<QSet<QString>>();
                                        ++posts;
                                    });
    other->run(QStringLiteral("UPDATE pages SET updated_at = 200 WHERE node_id = 'p'"));
    other->run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, created_at, updated_at) "
                              "VALUES ('q', 's', 'page', 'Q', 'a1', 0, 0)"));
    other->run(QStringLiteral("INSERT INTO pages VALUES ('q', '{}', 300)"));
    library->reloadSoon();
    ASSERT_TRUE(test::waitUntil([&] { return posts > 0; }));
    EXPECT_EQ(announced, QSet<QString>{QStringLiteral("p")});
    EXPECT_TRUE(library->node(QStringLiteral("q")));
}

// The reload reads the database, then this process renames an item before
// the read is taken in: the snapshot, older than the rename, is dropped and
// the database read again, so the rename stays and the other process's
// change still arrives.
TEST_F(LibraryReloadTest, AReadThatRacesAnEditOfThisProcessIsReadAgain)
{
    insertNode("a", std::nullopt, NodeKind::page, "A", "a0");
    insertNode("b", std::nullopt, NodeKind::page, "B", "a1");
    refresh();
    other->run(QStringLiteral("UPDATE nodes SET title = 'Elsewhere' WHERE id = 'a'"));
    other->run(QStringLiteral("UPDATE nodes SET title = 'Theirs' WHERE id = 'b'"));
    // The read waits for a free worker until the reload has started it.
    QThreadPool& pool = library->work().pool();
    std::promise<void> go;
    const std::shared_future<void> released = go.get_future().share();
    for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([released] { released.wait(); });
    library->reloadSoon();
    // A timer due after the reload's own: by then the read is asked for.
    bool started = false;
    QTimer::singleShot(400, [&] { started = true; });
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    go.set_value();
    // The read runs to its end while this thread takes no events, so that
    // its result waits in the queue while the rename lands.
    pool.waitForDone();
    ASSERT_TRUE(library->rename(QStringLiteral("a"), QStringLiteral("Mine")));
    ASSERT_TRUE(test::waitUntil([&] { return library->node(QStringLiteral("b"))->title == u"Theirs"; }));
    EXPECT_EQ(library->node(QStringLiteral("a"))->title, QStringLiteral("Mine"));
}

TEST_F(LibraryReloadTest, NothingNewMovesNoCounter)
{
    insertNode("a", std::nullopt, NodeKind::page, "A", "a0");
    refresh();
    const qint64 revision = library->revision();
    // A drift below a millisecond is the same moment.
    other->run(QStringLiteral("UPDATE nodes SET updated_at = updated_at + 0.0004 WHERE id = 'a'"));
    refresh();
    EXPECT_EQ(library->revision(), revision);
}

TEST_F(LibraryReloadTest, UnknownKindsAndColoursAndNullDatesLoad)
{
    other->run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, color, position, created_at, updated_at) "
                              "VALUES ('w', 's', 'widget', 'W', 'chartreuse', 'a0', 0, 0)"));
    refresh();
    const auto w = library->node(QStringLiteral("w"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kind, NodeKind::file);
    EXPECT_EQ(w->color, NodeColor::gray);
}

TEST_F(LibraryReloadTest, SizeChangesElsewhereMakeThePictureCacheForgetTheFile)
{
    insertNode("img", std::nullopt, NodeKind::file, "a.png", "a0", QStringLiteral("My Space/a.png"));
    refresh();
    struct Forgetting : test::PicturesOver {
        QStringList forgotten;
        void forget(const QString& path) override { forgotten << path; }
    } pictures;
    const QStringList& forgotten = pictures.forgotten;
    const ScopedProvider<PictureStore> watching(&pictures);
    other->run(QStringLiteral("UPDATE nodes SET byte_size = 10 WHERE id = 'img'"));
    refresh();
    EXPECT_EQ(forgotten, (QStringList{root + QStringLiteral("/My Space/a.png"), library->thumbURL(QStringLiteral("img"))}));
}

TEST_F(LibraryReloadTest, LinksMadeElsewhereAreCapturedButNotOnTheFirstLoad)
{
    struct Capturing : LinkCaptures {
        QStringList captured;
        void captureIfNeeded(const QString& id, const QString&) override { captured << id; }
        void resumeMissing() override {}
        void retakeMissing(const QStringList&) override {}
    } captures;
    const QStringList& captured = captures.captured;
    const ScopedProvider<LinkCaptures> watching(&captures);
    insertNode("first", std::nullopt, NodeKind::link, "L", "a0");
    library->db()->run(QStringLiteral("UPDATE nodes SET url = 'https://example.com/' WHERE id = 'first'"));
    refresh(); // the library had no nodes before: nothing is captured
    EXPECT_TRUE(captured.isEmpty());
    other->run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, url, created_at, updated_at) "
                              "VALUES ('new', 's', 'link', 'N', 'a1', 'https://example.org/a', 0, 0)"));
    refresh();
    EXPECT_EQ(captured, QStringList{"new"});
}

} // namespace

// A read steps the database on a thread of a pool while the calling thread
// builds the model, in chunks of rows; when the pool does not begin soon,
// the calling thread reads alone. Enough rows for many chunks, of every
// sort the load sorts out, and the page stamps read after them: all three
// give one snapshot.
TEST_F(LibraryReloadTest, AReadBesideItsBuilderGivesTheSnapshotOfAReadAlone)
{
    SQLite& db = *library->db();
    db.transaction([&] {
        auto insert = db.prepare(QStringLiteral(
            "INSERT INTO nodes (id, space_id, parent_id, kind, title, icon, color, x, y, position, path, created_at, "
            "updated_at, deleted_at, mime, byte_size, width, height, url) "
            "VALUES (?, 's', ?, ?, ?, ?, 'blue', ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, NULL, ?)"));
        for (int i = 0; i < 3000; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            const bool folder = i % 50 == 0;
            const SQLite::Value parent = i < 50 ? SQLite::Value() : SQLite::Value(QStringLiteral("n%1").arg(i / 50 * 50 - 50));
            const QString name = i % 97 == 0   ? QStringLiteral("~$lock %1.docx").arg(i)
                                 : i % 89 == 0 ? QStringLiteral(".corbelia/edits/%1/copy.txt").arg(id)
                                               : QStringLiteral("Name %1 \u00E9\U0001F600.txt").arg(i);
            insert->bind({id, parent, folder ? "folder" : (i % 7 ? "file" : "page"), name,
                          i % 11 ? SQLite::Value() : SQLite::Value("📝"), i * 1.5, -i, QStringLiteral("a%1").arg(3000 - i, 0, 36),
                          i % 13 ? SQLite::Value(name) : SQLite::Value(), double(i),
                          i % 31 ? SQLite::Value() : SQLite::Value(2.0), i % 3 ? "text/plain" : "image/png",
                          i % 4 ? SQLite::Value(qint64(i) << 20) : SQLite::Value(), i, i % 17 ? SQLite::Value() : "https://a.org"});
            insert->run();
            if (i % 7 == 0) db.run(QStringLiteral("INSERT INTO pages VALUES (?, '{}', ?)"), {id, i + 0.25});
        }
    });
    const Library::Snapshot alone = Library::Snapshot::read(db);
    ASSERT_EQ(alone.nodes.size(), 3000);
    ASSERT_EQ(alone.pageStamps.size(), 429);
    EXPECT_EQ(alone.pageStamps.value(QStringLiteral("n2996")), 2996.25);
    ASSERT_TRUE(alone.children);
    EXPECT_FALSE(alone.lockFiles.isEmpty());
    EXPECT_FALSE(alone.editCopies.isEmpty());
    const auto expectSame = [&](const Library::Snapshot& read) {
        EXPECT_EQ(read.nodes, alone.nodes);
        EXPECT_EQ(read.children, alone.children);
        EXPECT_EQ(QSet<QString>(read.lockFiles.cbegin(), read.lockFiles.cend()),
                  QSet<QString>(alone.lockFiles.cbegin(), alone.lockFiles.cend()));
        EXPECT_EQ(read.editCopies, alone.editCopies);
        EXPECT_EQ(read.pageStamps, alone.pageStamps);
    };
    QThreadPool pool;
    expectSame(Library::Snapshot::read(db, &pool));
    // Pools too small for every decoder: with one thread, the pool reads
    // and this thread decodes every chunk; with two, one decoder of the
    // pool and this thread share the chunks.
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        QThreadPool few;
        few.setMaxThreadCount(threads);
        expectSame(Library::Snapshot::read(db, &few));
    }

    // A pool whose one thread is taken: the read happens on this thread, and
    // the job that begins afterwards leaves the ended read alone.
    QThreadPool busy;
    busy.setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    busy.start([released] { released.wait(); });
    expectSame(Library::Snapshot::read(db, &busy));
    release.set_value();
    busy.waitForDone();
}

// Ids stored again as bytes, far apart among many chunks, read as the ids of
// earlier rows: every way of reading keeps the last row of each, and gives
// no child lists, so that the model builds its own.
TEST_F(LibraryReloadTest, IdsReadTwiceAmongManyChunksKeepTheirLastRows)
{
    SQLite& db = *library->db();
    db.transaction([&] {
        auto insert = db.prepare(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, created_at, "
                                                "updated_at) VALUES (?, 's', 'page', 'first', ?, 0, 0)"));
        for (int i = 0; i < 3000; ++i) {
            insert->bind({QStringLiteral("n%1").arg(i), QStringLiteral("a%1").arg(i)});
            insert->run();
        }
    });
    const QStringList twice = {"n5", "n1500", "n2999"};
    db.run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, created_at, updated_at) "
                          "SELECT CAST(id AS BLOB), space_id, kind, 'last', position, 0, 0 FROM nodes "
                          "WHERE id IN ('n5', 'n1500', 'n2999')"));
    const Library::Snapshot alone = Library::Snapshot::read(db);
    EXPECT_FALSE(alone.children);
    for (const QString& id : twice) EXPECT_EQ(alone.nodes.value(id).title, QStringLiteral("last")) << id.toStdString();
    EXPECT_EQ(alone.nodes.value(QStringLiteral("n6")).title, QStringLiteral("first"));
    for (const int threads : {1, 2, 0}) {
        SCOPED_TRACE(threads);
        QThreadPool pool;
        if (threads) pool.setMaxThreadCount(threads);
        const Library::Snapshot read = Library::Snapshot::read(db, &pool);
        EXPECT_EQ(read.nodes, alone.nodes);
        EXPECT_FALSE(read.children);
    }
}

namespace {

// `count` pages titled "before", the first with a page row stamped 1.
void storePagesBefore(SQLite& db, int count, const QString& space)
{
    db.run(QStringLiteral("DELETE FROM nodes"));
    db.run(QStringLiteral("DELETE FROM pages"));
    db.transaction([&] {
        auto insert = db.prepare(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, "
                                                "created_at, updated_at) VALUES (?, ?, 'page', 'before', ?, 0, 0)"));
        for (int i = 0; i < count; ++i) {
            insert->bind({QStringLiteral("n%1").arg(i), space, QStringLiteral("a%1").arg(i)});
            insert->run();
        }
    });
    db.run(QStringLiteral("INSERT INTO pages VALUES ('n0', '{}', 1)"));
}

// The tool server's change: the first page's title and its stamp, together.
void writeTheChange(SQLite& other)
{
    other.transaction([&] {
        other.run(QStringLiteral("UPDATE nodes SET title = 'after' WHERE id = 'n0'"));
        other.run(QStringLiteral("UPDATE pages SET updated_at = 2 WHERE node_id = 'n0'"));
    });
}

} // namespace

// The tool server commits a change of a row and of its page's stamp just
// as a load, on a connection of its own, begins reading the page stamps,
// after its rows: the load shows both as they were, never the row before
// and the stamp after. A library small enough to read on one thread, and
// one read beside a pool.
TEST_F(LibraryReloadTest, AWriterBetweenTheRowsAndThePageStampsLandsInNeither)
{
    SQLite& db = *library->db();
    for (const int count : {10, 3000}) {
        SCOPED_TRACE(count);
        storePagesBefore(db, count, QStringLiteral("s"));
        SQLite own(root + QStringLiteral("/.corbelia/library.sqlite"), SQLite::Sharing::oneThreadAtATime);
        struct Writer {
            SQLite* other;
            bool wrote = false;
        } writer{other.get()};
        sqlite3_trace_v2(
            own.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                auto& w = *static_cast<Writer*>(context);
                const QByteArray sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
                if (w.wrote || !sql.startsWith("SELECT node_id, updated_at FROM pages")) return 0;
                w.wrote = true;
                writeTheChange(*w.other);
                return 0;
            },
            &writer);
        QThreadPool pool;
        const Library::Snapshot read = Library::Snapshot::read(own, &pool);
        EXPECT_TRUE(writer.wrote);
        EXPECT_EQ(read.nodes.value(QStringLiteral("n0")).title, QStringLiteral("before"));
        EXPECT_EQ(read.pageStamps.value(QStringLiteral("n0")), 1.0);
        // The next load shows both changes.
        sqlite3_trace_v2(own.handle(), 0, nullptr, nullptr);
        const Library::Snapshot later = Library::Snapshot::read(own, &pool);
        EXPECT_EQ(later.nodes.value(QStringLiteral("n0")).title, QStringLiteral("after"));
        EXPECT_EQ(later.pageStamps.value(QStringLiteral("n0")), 2.0);
    }
}

// The same writer just as the window's own refresh begins reading the page
// stamps: the model shows both as they were, and the next refresh both as
// they are. The statements are watched on every connection the library
// opens, whichever the refresh reads on.
namespace {

struct Writer {
    SQLite* other = nullptr;
    bool armed = false;
    bool wrote = false;
};
Writer* watching = nullptr;

int writeAtThePageStamps(unsigned, void*, void* statement, void*)
{
    if (!watching || !watching->armed || watching->wrote) return 0;
    if (!QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).startsWith("SELECT node_id, updated_at FROM pages"))
        return 0;
    Writer& w = *watching;
    w.wrote = true;
    writeTheChange(*w.other);
    return 0;
}

int watchOpened(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, writeAtThePageStamps, nullptr);
    return SQLITE_OK;
}

struct Watched {
    explicit Watched(Writer& writer)
    {
        watching = &writer;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchOpened));
    }
    ~Watched()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(watchOpened));
        watching = nullptr;
    }
};

} // namespace

TEST_F(LibraryReloadTest, AWriterBetweenTheRowsAndThePageStampsOfARefreshLandsInNeither)
{
    Writer writer{other.get()};
    const Watched watched(writer);
    library.reset();
    library = std::make_unique<Library>(root);
    library->open();
    ASSERT_TRUE(library->db());
    Upkeep::waitForUpkeep();
    SQLite& db = *library->db();
    const QString space = library->space() ? library->space()->id : QStringLiteral("s");
    for (const int count : {10, 3000}) {
        SCOPED_TRACE(count);
        storePagesBefore(db, count, space);
        writer.armed = true;
        writer.wrote = false;
        refresh();
        writer.armed = false;
        EXPECT_TRUE(writer.wrote);
        ASSERT_TRUE(library->nodePtr(QStringLiteral("n0")));
        EXPECT_EQ(library->nodePtr(QStringLiteral("n0"))->title, QStringLiteral("before"));
        EXPECT_EQ(library->pageStamps().value(QStringLiteral("n0")), 1.0);
        refresh();
        EXPECT_EQ(library->nodePtr(QStringLiteral("n0"))->title, QStringLiteral("after"));
        EXPECT_EQ(library->pageStamps().value(QStringLiteral("n0")), 2.0);
        EXPECT_EQ(library->nodes().size(), count);
    }
}
