/*
 * Checks the notes of file and link cards, which are kept in two forms: plain text and an editor
 * document. Writes come either as text or as a document, and the tests read back the plain notes,
 * the document, the search text and the posted change notices to see that they agree. They also
 * cover writes that fail halfway, plain notes changed behind the document's back, and a library
 * that was never opened. The page services have to be registered with the library first, which the
 * fixture does before its base set-up.
 */
#include "LibraryFixture.h"

#include "library/CardNotes.h"
#include "library/ItemNotes.h"
#include "pages/document/NotesText.h"
#include "pages/document/PageServices.h"
#include "platform/Notifications.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corbelia::test {

namespace {

// A library with one file card and one link card, and a record of the change notices that each
// test causes.
class LibraryNotesTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        // Registered ahead of the base set-up, so that the library made there finds the services
        // in place.
        PageServices::registerWithLibrary();
        LibraryFixture::SetUp();
        insertNode(QStringLiteral("file-1"), std::nullopt, NodeKind::file, QStringLiteral("Report.pdf"),
                   QStringLiteral("a0"), QStringLiteral("My Space/Report.pdf"));
        insertNode(QStringLiteral("link-1"), std::nullopt, NodeKind::link, QStringLiteral("Site"), QStringLiteral("a1"));
        // Written straight to the database, past the library, hence the refresh that follows.
        library->db()->run(QStringLiteral("INSERT INTO links (node_id, url, excerpt) VALUES ('link-1', 'https://x.org', "
                                          "'An excerpt')"));
        refresh();
        // Observed only after the rows are in place, so that the record starts empty for each
        // test.
        for (const char* name : {"app.corbelia.file-notes-changed", "app.corbelia.link-notes-changed"}) {
            const QString n = QString::fromLatin1(name);
            // Each notice becomes one string, name and item id, so that a single comparison checks
            // both. The name is captured by value because n ends with the loop pass.
            Notifications::shared().observe(n, &context, [this, n](const QVariant& object) {
                posted.push_back(n + u' ' + object.toString());
            });
        }
    }

    // Gives the first column of the first row as text. No row and a NULL both come back as none,
    // so a test that must tell them apart has to do so in its SQL.
    std::optional<QString> one(const QString& sql)
    {
        auto rows = library->db()->query<std::optional<QString>>(sql, {},
                                                                 [](SQLite::Statement& s) { return s.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }

    QObject context;
    QStringList posted;
};

// A level 2 heading and a ticked task, whose plain form is "## Plan" and "- [x] call". Both would
// lose something if the document were rebuilt as bare paragraphs.
const QString headingDoc = QStringLiteral(
    R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Plan"}]},)"
    R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"call"}]}]}]}]})");

} // namespace

// The "*" bullet becomes "-", and the mention takes the file's present title in place of the old
// name written in it.
TEST_F(LibraryNotesTest, CoworkerTextIsStoredNormalisedAndIndexed)
{
    const QString stored =
        library->saveLinkNotes(QStringLiteral("link-1"), QStringLiteral("* [ ] ask\nsee [@Old name](node:file-1)"));
    EXPECT_EQ(stored, QStringLiteral("- [ ] ask\nsee @Report.pdf"));
    EXPECT_EQ(library->linkNotes(QStringLiteral("link-1")), stored);
    // The search text of a link is its notes followed by its excerpt on a new line.
    EXPECT_EQ(one(QStringLiteral("SELECT text FROM node_text WHERE node_id = 'link-1' AND source = 'link'")),
              stored + QStringLiteral("\nAn excerpt"));
    // With true the mention keeps its target as a link, where the stored notes hold only the name.
    EXPECT_EQ(library->notesText(QStringLiteral("link-1"), true),
              QStringLiteral("- [ ] ask\nsee [@Report.pdf](node:file-1)"));
    EXPECT_EQ(posted, QStringList{QStringLiteral("app.corbelia.link-notes-changed link-1")});
}

// Empty content is told apart by kind of card: a file without notes reads as none, a link as an
// empty string.
TEST_F(LibraryNotesTest, EditorDocumentsAndEmptyNotes)
{
    const QString file = QStringLiteral("file-1");
    ASSERT_TRUE(ItemNotes::fileCard(*library, file).write(headingDoc));
    EXPECT_EQ(library->fileNotes(file), QStringLiteral("## Plan\n- [x] call"));
    // The flag names the kind of card: false for a file, true for a link.
    EXPECT_EQ(library->cardNotes().notesDoc(file, false), headingDoc);

    ASSERT_TRUE(ItemNotes::fileCard(*library, file).write(QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})")));
    EXPECT_EQ(library->fileNotes(file), std::nullopt);
    // The row stays with no document and an empty plain text. coalesce is needed because joining
    // NULL to a string gives NULL, which would look like a missing row.
    EXPECT_EQ(one(QStringLiteral("SELECT coalesce(doc, 'NULL') || '|' || plain FROM notes_docs WHERE node_id = 'file-1'")),
              QStringLiteral("NULL|"));
    EXPECT_EQ(library->cardNotes().notesDoc(file, false), std::nullopt);

    ASSERT_TRUE(ItemNotes::linkCard(*library, QStringLiteral("link-1")).write(QStringLiteral(R"({"type":"doc","content":[]})")));
    EXPECT_EQ(library->linkNotes(QStringLiteral("link-1")), QString(QStringLiteral("")));

    // Notes of only spaces: a document but no file_notes row, and nothing to show.
    library->saveFileNotes(file, QStringLiteral("   "));
    EXPECT_EQ(library->fileNotes(file), std::nullopt);
    EXPECT_EQ(library->cardNotes().notesDoc(file, false), std::nullopt);
    EXPECT_EQ(library->notesText(file, false), std::nullopt);
    // One notice for each of the four writes above, including those that emptied the notes.
    EXPECT_EQ(posted.size(), 4);
    EXPECT_EQ(posted.last(), QStringLiteral("app.corbelia.file-notes-changed file-1"));
}

// The document and the plain notes are stored together or not at all, and a notice is posted only
// once both are in.
TEST_F(LibraryNotesTest, AFailedEditorWriteKeepsWhatWasStoredAndSaysSo)
{
    const QString file = QStringLiteral("file-1");
    ASSERT_TRUE(storeNotesDocument(*library, file, false, headingDoc));
    // Drops the notice of the successful write above, so that the list can show that the refused
    // ones post nothing.
    posted.clear();
    const QString other = QStringLiteral(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"other"}]}]})");
    // Either half of the write failing leaves both halves as they were.
    for (const char* table : {"notes_docs", "file_notes"}) {
        const QString name = QString::fromLatin1(table);
        // All three kinds of statement are refused, so the test holds whichever of them the write
        // uses.
        for (const char* when : {"INSERT", "UPDATE", "DELETE"})
            library->db()->run(QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                              "'refused'); END")
                                   .arg(name, QString::fromLatin1(when)));
        EXPECT_FALSE(storeNotesDocument(*library, file, false, other)) << table;
        EXPECT_EQ(library->fileNotes(file), QStringLiteral("## Plan\n- [x] call")) << table;
        EXPECT_EQ(library->cardNotes().notesDoc(file, false), headingDoc) << table;
        // Removed before the next pass, so that each table is tried on its own and the last write
        // can succeed.
        for (const char* when : {"INSERT", "UPDATE", "DELETE"})
            library->db()->run(QStringLiteral("DROP TRIGGER refuse_%1_%2").arg(name, QString::fromLatin1(when)));
    }
    EXPECT_TRUE(posted.isEmpty()) << "a failed write posts nothing";
    EXPECT_TRUE(storeNotesDocument(*library, file, false, other));
    EXPECT_EQ(library->fileNotes(file), QStringLiteral("other"));
}

// Text saved without formatting is merged into the stored document, and the document it replaces
// is kept beside it in the row's second field.
TEST_F(LibraryNotesTest, FormattingSurvivesPlainTextTrips)
{
    const QString file = QStringLiteral("file-1");
    ASSERT_TRUE(ItemNotes::fileCard(*library, file).write(headingDoc));
    library->saveFileNotes(file, QStringLiteral("## Plan\n- [x] call\nnew line"));
    auto row = library->cardNotes().notesDocRow(file);
    ASSERT_TRUE(row && row->doc && row->was);
    EXPECT_EQ(*row->was, headingDoc);
    EXPECT_TRUE(row->doc->contains(QStringLiteral("heading")));
    EXPECT_TRUE(row->doc->contains(QStringLiteral("\"checked\":true")));

    // Copied before the notes are emptied, because the row is read anew below.
    const QString lastDoc = *row->doc;
    // Emptying clears the current document but moves it to the kept one, so its formatting is not
    // lost.
    library->saveFileNotes(file, QString());
    row = library->cardNotes().notesDocRow(file);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->doc);
    EXPECT_EQ(row->was, lastDoc);

    // Typed back later, the heading takes its form from the kept document.
    library->saveFileNotes(file, QStringLiteral("## Plan"));
    row = library->cardNotes().notesDocRow(file);
    ASSERT_TRUE(row && row->doc);
    EXPECT_TRUE(row->doc->contains(QStringLiteral("heading")));
    // There was no current document to keep this time, so the earlier one stays.
    EXPECT_EQ(row->was, lastDoc);
}

// A document counts only while its plain form matches the stored notes; otherwise it is built
// again from them.
TEST_F(LibraryNotesTest, StaleDocumentsAreRebuiltFromThePlainNotes)
{
    const QString link = QStringLiteral("link-1");
    ASSERT_TRUE(ItemNotes::linkCard(*library, link).write(headingDoc));
    // Trailing line feeds of the plain notes still match the document.
    library->db()->run(QStringLiteral("UPDATE links SET notes = notes || char(10, 10) WHERE node_id = 'link-1'"));
    // Two line feeds were added at the end, yet the very same document comes back.
    EXPECT_EQ(library->cardNotes().notesDoc(link, true), headingDoc);

    // A writer that does not know the documents (the importer, an upgrade).
    library->db()->run(QStringLiteral("UPDATE links SET notes = '## Plan' || char(10) || 'other' WHERE node_id = 'link-1'"));
    const std::optional<QString> rebuilt = library->cardNotes().notesDoc(link, true);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->contains(QStringLiteral("heading")));
    // Turned back into text, the rebuilt document gives exactly the changed notes, and the heading
    // is still a heading.
    EXPECT_EQ(NotesText::plain(*rebuilt, false), QStringLiteral("## Plan\nother"));
}

// Deleting a node leaves its notes readable for as long as the library stays open; the next
// opening clears them.
TEST_F(LibraryNotesTest, NotesOfItemsDeletedForGoodGoWithTheNextConnection)
{
    library->saveFileNotes(QStringLiteral("file-1"), QStringLiteral("keep me"));
    library->db()->run(QStringLiteral("DELETE FROM nodes WHERE id = 'file-1'"));
    EXPECT_EQ(library->fileNotes(QStringLiteral("file-1")), QStringLiteral("keep me")); // same connection

    // The old library goes before the new one is made on the same folder, so that the clearing is
    // seen through a fresh connection.
    library.reset();
    library = std::make_unique<Library>(root);
    library->open();
    ASSERT_TRUE(library->db());
    EXPECT_EQ(library->fileNotes(QStringLiteral("file-1")), std::nullopt);
    // The document row is gone as well as the plain notes. The count is compared as text because
    // one() reads text.
    EXPECT_EQ(one(QStringLiteral("SELECT count(*) FROM notes_docs")), QStringLiteral("0"));
}

// No fixture here, so the test registers the services itself, and the library is never opened.
TEST(LibraryNotesWithoutDatabase, ReadsGiveNoneAndPlainSavesStillPost)
{
    PageServices::registerWithLibrary();
    Library closed(QStringLiteral("/nonexistent/library"));
    QStringList posted;
    QObject context;
    Notifications::shared().observe(QStringLiteral("app.corbelia.file-notes-changed"), &context,
                                    [&](const QVariant& id) { posted.push_back(id.toString()); });
    EXPECT_EQ(closed.fileNotes(QStringLiteral("a")), std::nullopt);
    // With no stored document to merge into, the text comes back untouched: "* x" keeps its
    // bullet.
    EXPECT_EQ(closed.cardNotes().mergeNotesText(QStringLiteral("a"), QStringLiteral("* x")), QStringLiteral("* x"));
    // An editor save reports failure and posts nothing, whereas the plain save below returns its
    // text and does post.
    EXPECT_FALSE(storeNotesDocument(closed, QStringLiteral("a"), false, headingDoc));
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(closed.saveFileNotes(QStringLiteral("a"), QStringLiteral("text")), QStringLiteral("text"));
    EXPECT_EQ(posted, QStringList{QStringLiteral("a")});
}

} // namespace corbelia::test
