// Page saving and the indexed text of pages and links, on a real library.

#include "EditsFixture.h"

#include "library/PageSaving.h"
#include "platform/SerialQueue.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <future>

namespace corbelia::test {
namespace {

using Edits = EditsFixture;

// The text goes into the JSON as it is, so it must hold no quotes, backslashes or line breaks.
QString pageDoc(const QString& text)
{
    return QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":")") +
           text + QStringLiteral(R"("}]}]})");
}

// None stands for both a missing row and a NULL text; an empty text is a value of its own, and
// several tests rely on that difference.
std::optional<QString> storedText(SQLite& db, const QString& id)
{
    auto rows = db.query<std::optional<QString>>(QStringLiteral("SELECT text FROM node_text WHERE node_id = ?"), {id},
                                                 [](SQLite::Statement& s) { return s.text(0); });
    return rows.empty() ? std::nullopt : rows.front();
}

// A missing row reads as an empty string, the same as an empty document.
QString storedDoc(SQLite& db, const QString& id)
{
    auto rows = db.query<QString>(QStringLiteral("SELECT doc FROM pages WHERE node_id = ?"), {id},
                                  [](SQLite::Statement& s) { return s.string(0); });
    return rows.empty() ? QString() : rows.front();
}

// Holds the page-index queue until released, so that tests can line work up behind it.
struct QueueGate {
    explicit QueueGate(Library& library)
    {
        // The job blocks the queue until the promise is kept. The shared future can be copied, so
        // the lambda that holds it can be copied too.
        library.work().pageIndex().async([f = opened.get_future().share()] { f.wait(); });
    }
    // Releases on every way out, so a failed assertion cannot leave the queue blocked.
    ~QueueGate() { release(); }
    void release()
    {
        // A promise may be kept only once; the flag lets a test release early and the destructor
        // run afterwards.
        if (!done) opened.set_value();
        done = true;
    }
    std::promise<void> opened;
    bool done = false;
};

// One save has to reach the page row, the stamps, the node, the excerpts and the revision at once,
// and the search text a little later through the queue.
TEST_F(Edits, SavingAPageKeepsRowsTextAndBookkeepingInStep)
{
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    const PageSaving::ExcerptLines lines{{Block::h1, QStringLiteral("Title")}};
    const qint64 revision = lib->revision();
    ASSERT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("Hello")), std::nullopt, lines));
    // The one time of this save; the checks below expect the very same value in each place that
    // keeps it.
    const double stamp = lib->pageStamps().value(page.id);
    EXPECT_EQ(lib->pageUpdatedAt(page.id), stamp);
    EXPECT_EQ(lib->node(page.id)->updatedAt.seconds, stamp);
    EXPECT_EQ(lib->pageExcerpts().value(page.id), lines);
    EXPECT_EQ(lib->keptExcerpts().value(page.id).stamp, stamp);
    EXPECT_EQ(lib->revision(), revision + 1);
    // The text is written on the page-index queue, so it can be read only after waiting.
    lib->waitForPageWrites();
    EXPECT_EQ(storedText(db(), page.id), QStringLiteral("Hello"));

    // Not JSON: stored all the same, with an empty search text; no excerpt.
    ASSERT_TRUE(lib->savePage(page.id, QStringLiteral("{not json")));
    lib->waitForPageWrites();
    EXPECT_EQ(storedDoc(db(), page.id), QStringLiteral("{not json"));
    // An empty text, not a missing one: the row is there.
    EXPECT_EQ(storedText(db(), page.id), QString());
    // This save passed no excerpt, so the one from the save before is dropped and not left to
    // describe older words.
    EXPECT_FALSE(lib->pageExcerpts().contains(page.id));

    // A given text is cut to 200000 characters.
    ASSERT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("x")), QString(200005, u'y')));
    lib->waitForPageWrites();
    // Each "y" is one code unit, so the size equals the number of characters.
    EXPECT_EQ(storedText(db(), page.id)->size(), 200000);

    // A page missing from memory still gets its rows.
    ASSERT_TRUE(lib->savePage(QStringLiteral("orphan"), pageDoc(QStringLiteral("o"))));
    lib->waitForPageWrites();
    EXPECT_EQ(storedText(db(), QStringLiteral("orphan")), QStringLiteral("o"));
}

// In this mode the search text is written within the save itself and does not go through the
// queue.
TEST_F(Edits, TheToolServerWritesThePageTextAtOnce)
{
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    setToolServer(true);
    {
        QueueGate gate(*lib); // nothing may wait on the page-index queue
        // The gate is still closed here. A save that queued its text would leave the new words
        // unread below, and one that waited for the queue would never return.
        EXPECT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("served"))));
        EXPECT_EQ(storedText(db(), page.id), QStringLiteral("served"));
        // A text that fails to land leaves a stored page saved all the same:
        // answered so, with its stamp, node and revision kept up, and no failure told.
        db().exec(QStringLiteral("CREATE TEMP TRIGGER no_text BEFORE UPDATE ON node_text BEGIN SELECT RAISE(ABORT, "
                                 "'no'); END"));
        // Cleared first, so that the check at the end speaks for this save alone.
        lib->clearFailure();
        const qint64 revision = lib->revision();
        EXPECT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("later"))));
        EXPECT_EQ(storedDoc(db(), page.id), pageDoc(QStringLiteral("later")));
        // The document has moved on to "later" while the search text stays at the last one that
        // could be written.
        EXPECT_EQ(storedText(db(), page.id), QStringLiteral("served"));
        const std::optional<double> stamp = lib->pageUpdatedAt(page.id);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(lib->pageStamps().value(page.id), *stamp);
        EXPECT_EQ(lib->node(page.id)->updatedAt.seconds, *stamp);
        EXPECT_EQ(lib->revision(), revision + 1);
        EXPECT_FALSE(lib->lastFailure());
    }
    setToolServer(false);
}

// A text write carries the stamp of its save, and one that is older than the page's present stamp
// is ignored.
TEST_F(Edits, AStaleTextNeverReplacesANewerOne)
{
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    const QString dbPath = lib->dataDir() + QStringLiteral("/library.sqlite");
    ASSERT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("old"))));
    lib->waitForPageWrites();
    // Taken before the second save replaces it, to be handed to the late write below.
    const double oldStamp = lib->pageStamps().value(page.id);
    ASSERT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("new"))));
    lib->waitForPageWrites();
    // The older save's text write arrives late, on the queue.
    lib->work().pageIndex().async([&] {
        // Writes through the database path, as a queued job does. The captured references hold
        // because the test waits for the queue before it leaves the scope.
        PageSaving::writePageText(page.id, pageDoc(QStringLiteral("old")), std::nullopt, dbPath, oldStamp);
    });
    lib->waitForPageWrites();
    EXPECT_EQ(storedText(db(), page.id), QStringLiteral("new"));
}

// Two saves of one page wait on the queue together. Both report success, but only the newer may
// close the entry that marks the page as being written.
TEST_F(Edits, BackgroundSavesAnswerReadsAndOnlyTheNewestEnds)
{
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    const QString dbPath = lib->dataDir() + QStringLiteral("/library.sqlite");
    std::vector<bool> results;
    // Starts a save in two steps: first the entry for the write in flight, then the job. The entry
    // must come first, or a read in between would show the old document.
    const auto startSave = [&](const QString& text, Date at) {
        const QString doc = pageDoc(text);
        // The map holds one entry per page, so the second save replaces the first one's document
        // and stamp.
        lib->writingPages().insert(page.id, PageSaving::WritingPage{doc, at.seconds});
        const std::optional<PageSaving::ExcerptLines> excerpt = PageSaving::ExcerptLines{{Block::p, text}};
        Library* library = lib.get();
        lib->work().pageIndex().async([=, &results] {
            library->pageSaving().savePageInBackground(page.id, doc, std::nullopt, at, dbPath, excerpt, std::nullopt,
                                          [&results](PageSaving::Written result) {
                                              results.push_back(result == PageSaving::Written::saved);
                                          });
        });
    };
    {
        // With the queue held, neither write can start until both are lined up and the reads below
        // are done.
        QueueGate gate(*lib);
        startSave(QStringLiteral("first"), Date{1000});
        startSave(QStringLiteral("second"), Date{2000});
        // Before anything is written, reads answer from the write in flight.
        EXPECT_EQ(lib->pageDoc(page.id), pageDoc(QStringLiteral("second")));
        EXPECT_EQ(lib->pageUpdatedAt(page.id), 2000.0);
    }
    // The answers come through a callback, so the test waits for their number and not just for the
    // queue.
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    // The end of the first save, with stamp 1000, must not remove the entry of the second, with
    // 2000. Once both are done, none is left.
    EXPECT_FALSE(lib->writingPages().contains(page.id));
    EXPECT_EQ(lib->pageStamps().value(page.id), 2000.0);
    EXPECT_EQ(lib->pageExcerpts().value(page.id).value(0).text, QStringLiteral("second"));
    EXPECT_EQ(storedText(db(), page.id), QStringLiteral("second"));
    EXPECT_FALSE(lib->lastFailure());

    // A synchronous save while a background one is queued: the background
    // write lands first, then the synchronous one.
    {
        QueueGate gate(*lib);
        startSave(QStringLiteral("queued"), Date{3000});
        // Released before the synchronous save, which has to let the queued write land ahead of
        // its own.
        gate.release();
        ASSERT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("now"))));
    }
    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    lib->waitForPageWrites();
    EXPECT_EQ(storedDoc(db(), page.id), pageDoc(QStringLiteral("now")));
    EXPECT_EQ(storedText(db(), page.id), QStringLiteral("now"));
    // The synchronous save is stamped with the real time, far above the small made-up stamps used
    // for the background ones.
    EXPECT_GT(lib->pageStamps().value(page.id), 3000.0);
}

// Another process stores the page while a save made from the version
// before waits on the queue: it writes nothing over that process's words
// and says so, without a failure; a save made from the version stored now
// goes through.
TEST_F(Edits, ABackgroundSaveWritesNothingOverAPageStoredSinceItsVersion)
{
    using Written = PageSaving::Written;
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    const QString dbPath = lib->databasePath();
    ASSERT_TRUE(lib->savePage(page.id, pageDoc(QStringLiteral("base"))));
    // The stamp of the stored version from which the first background save is made.
    const std::optional<double> base = lib->pageUpdatedAt(page.id);
    std::vector<Written> results;
    // Like the helper in the test above, but it also passes the version the save started from. The
    // write goes through only if the stored page still has that stamp.
    const auto startSave = [&](const QString& text, Date at, std::optional<double> from) {
        const QString doc = pageDoc(text);
        lib->writingPages().insert(page.id, PageSaving::WritingPage{doc, at.seconds});
        Library* library = lib.get();
        lib->work().pageIndex().async([=, &results] {
            library->pageSaving().savePageInBackground(page.id, doc, std::nullopt, at, dbPath, std::nullopt,
                                                       PageSaving::MadeFrom{from},
                                                       [&results](Written result) { results.push_back(result); });
        });
    };
    {
        QueueGate gate(*lib);
        startSave(QStringLiteral("mine"), Date{5000}, base);
        // A second connection to the same file plays the other process. It stores its page while
        // the gate still holds the first save back.
        SQLite other(dbPath);
        other.transaction([&] { PageSaving::writePageRow(page.id, pageDoc(QStringLiteral("theirs")), Date{5500}, other); });
    }
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
    // The save was made from the base version, but the stored stamp is now 5500, so it answers
    // that the page has changed.
    EXPECT_EQ(results.back(), Written::changed);
    EXPECT_EQ(storedDoc(db(), page.id), pageDoc(QStringLiteral("theirs")));
    // The entry is closed even though nothing was written; otherwise reads would go on answering
    // with words that were never stored.
    EXPECT_FALSE(lib->writingPages().contains(page.id));
    EXPECT_FALSE(lib->lastFailure());

    // 5500 is the stamp the other connection stored, so this save starts from the current version
    // and is accepted.
    startSave(QStringLiteral("both"), Date{7000}, 5500.0);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results.back(), Written::saved);
    EXPECT_EQ(storedDoc(db(), page.id), pageDoc(QStringLiteral("both")));
}

// A write that is already queued must not bring back the rows of a page that is then deleted for
// good.
TEST_F(Edits, DeletingAPageWaitsForItsWriteInFlight)
{
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    const QString dbPath = lib->dataDir() + QStringLiteral("/library.sqlite");
    // Declared outside the gate's scope because the callback may run after that scope has ended.
    bool finished = false;
    {
        QueueGate gate(*lib);
        const QString doc = pageDoc(QStringLiteral("late"));
        lib->writingPages().insert(page.id, PageSaving::WritingPage{doc, 5000});
        Library* library = lib.get();
        lib->work().pageIndex().async([=, &finished] {
            library->pageSaving().savePageInBackground(page.id, doc, std::nullopt, Date{5000}, dbPath, std::nullopt,
                                          std::nullopt, [&finished](PageSaving::Written) { finished = true; });
        });
        lib->moveToTrash({page.id}, false);
        // Opened before the deletion, which has to let the queued write finish first and then
        // remove what it stored.
        gate.release();
        lib->deleteForGood({page.id});
    }
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // No text, no document and no stamp are left, and the late save is not reported as a failure.
    EXPECT_FALSE(storedText(db(), page.id));
    EXPECT_TRUE(storedDoc(db(), page.id).isEmpty());
    EXPECT_FALSE(lib->pageStamps().contains(page.id));
    EXPECT_FALSE(lib->lastFailure());
}

// Inline pieces are joined without a gap and blocks by a line feed.
TEST(PageText, PlainTextOfDocuments)
{
    // A mention gives its label, and its title only where there is no label. A hard break is a
    // line feed and stays even at the end, table cells count as blocks, and input that is not a
    // document gives an empty text.
    const std::pair<const char*, QString> cases[] = {
        {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Hello"},)"
         R"({"type":"mention","attrs":{"label":"Ann","title":"Ann Lee"}},{"type":"hardBreak"}]}]})",
         QStringLiteral("HelloAnn\n")},
        {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"mention","attrs":{"title":"T"}}]}]})",
         QStringLiteral("T")},
        {R"({"type":"doc","content":[{"type":"table","content":[{"type":"tableRow","content":[)"
         R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]},)"
         R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]}]}]})",
         QStringLiteral("a\nb")},
        {R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},)"
         R"({"type":"heading","content":[{"type":"text","text":"b"}]}]})",
         QStringLiteral("a\nb")},
        {"[1, 2]", QString()},
        {"nonsense", QString()},
        {R"({"type":"doc","content":[1]})", QString()},
    };
    for (const auto& [doc, expected] : cases)
        EXPECT_EQ(PageSaving::indexText(QString::fromUtf8(doc)), expected) << doc;
}

// Covers the line form of a page, which keeps its blank lines, and the joined search text of a
// link.
TEST(PageText, LinesOfPagesAndLinkTexts)
{
    // The two text runs join to "AB". The blank paragraph between the blocks stays as an empty
    // line, while those at the start and the end are dropped.
    EXPECT_EQ(plainLines(QStringLiteral(
                  R"({"type":"doc","content":[{"type":"paragraph"},{"type":"paragraph","content":[{"type":"text","text":"A"},)"
                  R"({"type":"text","text":"B"}]},{"type":"paragraph"},{"type":"heading","content":[{"type":"text","text":"H"}]},)"
                  R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"}]}]}]})")),
              QStringLiteral("AB\n\nH"));
    EXPECT_EQ(plainLines(QStringLiteral("[]")), QString());
    EXPECT_EQ(plainLines(QStringLiteral("{oops")), QString());

    // The parts are joined by line feeds and empty ones are left out. A single space is not empty,
    // so it keeps a line of its own.
    EXPECT_EQ(linkText(QStringLiteral("notes"), QString(), QString()), QStringLiteral("notes"));
    EXPECT_EQ(linkText(QStringLiteral("n"), QString(), QStringLiteral("r")), QStringLiteral("n\nr"));
    EXPECT_EQ(linkText(QStringLiteral(" "), QStringLiteral("e"), QString()), QStringLiteral(" \ne"));
    EXPECT_EQ(linkText(QString(), QString(), QString()), QString());
    // Cut by user-perceived characters: a flag is two code points, four code units.
    const QString flag = QStringLiteral("🇫🇷");
    QString flags;
    for (int i = 0; i < 200001; ++i) flags += flag;
    // One flag of 200001 is cut. The result has 800000 code units, because the limit counts whole
    // flags of four units each.
    EXPECT_EQ(linkText(flags, QString(), QString()).size(), 200000 * flag.size());
}

// Cutting by code units could split an emoji or part a letter from its accent, so both functions
// count what a reader sees as one character.
TEST(PageText, TextIsCutAndCountedByWholeCharacters)
{
    const QString grin = QStringLiteral("😀");                                // one code point, two units
    const QString family = QStringLiteral("👨‍👩‍👧");              // three joined by ZWJ
    const QString flag = QStringLiteral("🇫🇷");                               // two regional indicators
    const QString accented = QStringLiteral("é");                        // e and a combining acute
    // Each case gives a text, the number of characters to keep, the expected start and the length
    // of the whole text in characters.
    const struct {
        QString text;
        qsizetype count;
        QString cut;
        qsizetype characters;
    } cases[] = {
        {QStringLiteral("ab") + grin + QStringLiteral("cd"), 3, QStringLiteral("ab") + grin, 5},
        {QStringLiteral("ab") + grin + QStringLiteral("cd"), 2, QStringLiteral("ab"), 5},
        {u'a' + family + u'b', 2, u'a' + family, 3},
        {u'a' + family + u'b', 1, QStringLiteral("a"), 3},
        {flag + flag + flag, 2, flag + flag, 3},
        {QStringLiteral("ab") + accented + u'c', 3, QStringLiteral("ab") + accented, 4},
        {QStringLiteral("abćd"), 2, QStringLiteral("ab"), 4},
        {QStringLiteral("abćd"), 3, QStringLiteral("abć"), 4},
        {QStringLiteral("a\r\nb"), 2, QStringLiteral("a\r\n"), 3},
        {QStringLiteral("plain"), 3, QStringLiteral("pla"), 5},
        {QStringLiteral("plain"), 9, QStringLiteral("plain"), 5},
        {grin + grin, 0, QString(), 2},
        {QString(), 4, QString(), 0},
    };
    // For example, "ab😀cd" cut to 3 keeps four code units. A carriage return with its line feed
    // counts as one, a count past the end gives the whole text, and zero gives none.
    for (const auto& c : cases) {
        EXPECT_EQ(firstCharacters(c.text, c.count), c.cut) << c.text.toStdString() << " " << c.count;
        EXPECT_EQ(characterCount(c.text), c.characters) << c.text.toStdString();
    }
}

// Takes the search texts through batched storing, the two backfills, a refresh and a clearing, all
// on the same tables, so leftovers are deleted between the steps.
TEST_F(Edits, BatchedTextWritesAndBackfills)
{
    const auto count = [&](const QString& sql) {
        return db().query<int>(sql, {}, [](SQLite::Statement& s) { return static_cast<int>(s.int_(0)); }).front();
    };
    std::vector<NodeTextRow> rows;
    for (int i = 0; i < 450; ++i) rows.push_back({QStringLiteral("n%1").arg(i), QStringLiteral("t%1").arg(i)});
    // Refuses a single row, which lies in the middle batch.
    db().exec(QStringLiteral("CREATE TEMP TRIGGER no_n300 BEFORE INSERT ON node_text WHEN new.node_id = 'n300' BEGIN "
                             "SELECT RAISE(ABORT, 'no'); END"));
    storeNodeTexts(rows, QStringLiteral("link"), db(), false);
    // Batches hold 200 rows. Rows 0 to 199 are stored, 200 to 399 go with n300, and the last 50
    // are stored: 200 + 50 = 250.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text")), 250); // the second batch rolled back
    // A row of the third batch, which shows that the failed one did not stop those after it.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text WHERE node_id = 'n449'")), 1);
    db().exec(QStringLiteral("DROP TRIGGER no_n300; DELETE FROM node_text; DELETE FROM chunk_queue"));

    // Links: recomputed at each pass, written only where they changed.
    const Node link = add(NodeKind::link, QStringLiteral("L"), std::nullopt);
    db().run(QStringLiteral("INSERT INTO links (node_id, url, notes, excerpt, readable) VALUES (?, 'https://x.test', "
                            "'notes', NULL, 'read')"),
             {link.id});
    const Node page = *lib->newNode(NodeKind::page, QStringLiteral("P"), std::nullopt, QPointF());
    // The new page's own text write has to be over before the table is emptied, or it could put a
    // row back afterwards.
    lib->waitForPageWrites();
    db().run(QStringLiteral("DELETE FROM node_text"));
    // Changed behind the library's back, so that only the backfill can produce the text.
    db().run(QStringLiteral("UPDATE pages SET doc = ? WHERE node_id = ?"), {pageDoc(QStringLiteral("page text")), page.id});
    db().run(QStringLiteral("DELETE FROM chunk_queue"));
    backfillLinkTexts(db());
    backfillPageTexts(db());
    // The excerpt is NULL and leaves no empty line between the notes and the readable text.
    EXPECT_EQ(storedText(db(), link.id), QStringLiteral("notes\nread"));
    EXPECT_EQ(storedText(db(), page.id), QStringLiteral("page text"));
    // Emptied so that a rewritten text in the second pass would show up as a new entry.
    db().run(QStringLiteral("DELETE FROM chunk_queue"));
    db().run(QStringLiteral("UPDATE pages SET doc = ? WHERE node_id = ?"), {pageDoc(QStringLiteral("changed")), page.id});
    backfillLinkTexts(db());
    backfillPageTexts(db());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_queue")), 0); // nothing rewritten
    EXPECT_EQ(storedText(db(), page.id), QStringLiteral("page text")); // an existing page row stays

    // A page stored past what the editor opens is not read for its words.
    const Node huge = *lib->newNode(NodeKind::page, QStringLiteral("H"), std::nullopt, QPointF());
    lib->waitForPageWrites();
    db().run(QStringLiteral("DELETE FROM node_text WHERE node_id = ?"), {huge.id});
    // "words " has six characters, so a sixth of the limit, rounded down, plus one repeats always
    // exceeds it. With a limit of 60 it would be 11 repeats, or 66 characters.
    db().run(QStringLiteral("UPDATE pages SET doc = ? WHERE node_id = ?"),
             {pageDoc(QStringLiteral("words ").repeated(PageSaving::storedLimit / 6 + 1)), huge.id});
    backfillPageTexts(db());
    // The page still gets its row, only with an empty text.
    EXPECT_EQ(storedText(db(), huge.id), QString());
    db().run(QStringLiteral("DELETE FROM chunk_queue"));

    db().run(QStringLiteral("UPDATE links SET notes = 'fresh' WHERE node_id = ?"), {link.id});
    // Recomputes the text of this one link from its row, which was changed directly above.
    lib->cardNotes().refreshLinkText(link.id);
    EXPECT_EQ(storedText(db(), link.id), QStringLiteral("fresh\nread"));

    // Clearing drops the text and the index chunks.
    db().run(QStringLiteral("INSERT INTO chunks (id, node_id, ord, title, body) VALUES (7, ?, 0, 'L', 'fresh read')"),
             {link.id});
    // The rowid matches the id of the chunk above; that number is what ties an index entry to its
    // chunk.
    db().run(QStringLiteral("INSERT INTO chunk_fts (rowid, title, body) VALUES (7, 'L', 'fresh read')"));
    db().run(QStringLiteral("INSERT INTO chunk_state (node_id, hash) VALUES (?, 1)"), {link.id});
    // The unknown id goes along to show that it neither stops the clearing nor gains a row.
    db().transaction([&] { clearNodeText({link.id, QStringLiteral("no-such")}, db()); });
    EXPECT_EQ(storedText(db(), link.id), std::nullopt);
    // The row of the link stays, marked "none" and without a text. The single match also shows
    // that nothing was added for the unknown id.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM node_text WHERE source = 'none'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_state")), 0);
    // Asks the full-text index itself, since an entry left there would still be found after its
    // chunk had gone.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunk_fts WHERE chunk_fts MATCH 'fresh'")), 0);
}

} // namespace
} // namespace corbelia::test
