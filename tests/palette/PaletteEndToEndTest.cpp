/*
 * Runs the real program over a library folder written by the test and drives its palette with text
 * commands, reading the lines it prints in reply. Files are put in place before start(), and
 * background work is awaited by polling the library's database or the screen. After a query
 * command, rowsFor() holds the test until the palette has answered that very query, so the rows
 * checked are never those of the query before. Each test has its own program and library, and the
 * shots it keeps follow a short pause.
 */
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/FakeEmbeddingServer.h"
#include "support/MiniPDF.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Waits until the palette has answered `query` (it is no longer searching)
// and gives its rows.
QStringList rowsFor(test::AppProcess& app, const QString& query)
{
    // Kept outside the condition, so the last reading is returned even when the twenty seconds run
    // out. The wait's result is not passed on: callers have to check the rows themselves.
    QStringList rows;
    test::waitUntil(
        [&] {
            const QString state = app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: "));
            // Takes the number between "count=" and the next space; a reply without it gives 0 and
            // the poll goes round again.
            const int count = state.section(QStringLiteral("count="), 1).section(u' ', 0, 0).toInt();
            // Each poll reads the whole list anew, or rows from an earlier, unfinished answer
            // would stay in it.
            rows.clear();
            // The count says how many row lines follow the reply. The first four fields of each
            // are dropped and the rest is kept whole, so titles with spaces survive.
            for (int i = 0; i < count; ++i)
                if (const auto row = app.waitForReply(QStringLiteral("^TestDriver palette-row: ")))
                    rows.append(row->section(u' ', 4));
            // An empty list is taken as not ready yet, except for queries that begin with "qq",
            // which are the ones expected to find nothing. A new search without results needs that
            // prefix, or it waits the full time.
            return state.contains(QStringLiteral("searching=0")) && state.endsWith(QStringLiteral("query=") + query) &&
                   (!rows.isEmpty() || query.startsWith(u"qq"));
        },
        std::chrono::seconds(20));
    return rows;
}


} // namespace

// A real library of a PDF, a picture and a page: the palette finds them by
// title, by a word on the PDF's second page and by a word inside the page,
// shows each state and its preview, and Return opens the PDF at that page.
TEST(PaletteEndToEnd, FindsTitlesWordsInPDFsAndPagesAndOpensThePDFAtThePassage)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space + QStringLiteral("/Reports"));
    test::MiniPDF pdf;
    pdf.pages.push_back({.lines = {QStringLiteral("Quarterly report"), QStringLiteral("Opening summary")}});
    // The rare word stands on the second page only, so a row with page=2 can come from no other
    // place in the PDF.
    pdf.pages.push_back({.lines = {QStringLiteral("The zephyrine harvest figures"), QStringLiteral("rose again")}});
    pdf.pages.push_back({.lines = {QStringLiteral("Closing notes")}});
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("/Reports/Quarterly report.pdf"), pdf.bytes()));
    // A rival for "quarterly": this file has the word in its heading and text but not in its name,
    // so the PDF, which has it in its title, must still come first.
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("/Reports/readme.md"),
                                "# Quarterly plans\n\nThe *reports* folder holds the quarterly figures.\n"));
    ASSERT_TRUE(app.start());
    std::optional<QString> pdfID;
    // The first run takes the files into the library. The condition also stores the id, which the
    // later queries and row checks are matched against.
    ASSERT_TRUE(test::waitUntil([&] { return (pdfID = test::idOf(app, QStringLiteral("Quarterly report.pdf"))).has_value(); },
                                std::chrono::seconds(30)));
    app.stop();
    // A page with words of its own, as a saved page holds them; written while
    // the program is away, read when it opens the library again.
    const QString pageID = QStringLiteral("5d1c7c51-6a55-4c53-9a3f-2b7f0c1d9e01");
    {
        // The inner block ends this connection before the program opens the same database again.
        SQLite db(app.databasePath());
        const auto spaces = db.query<QString>(QStringLiteral("SELECT id FROM spaces LIMIT 1"), {},
                                              [](SQLite::Statement& s) { return s.string(0); });
        // The page needs a space to belong to, and the first run must have made it; going on
        // without one would make front() invalid.
        ASSERT_EQ(spaces.size(), 1u);
        const double now = double(QDateTime::currentSecsSinceEpoch());
        db.run(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, created_at, updated_at) "
                              "VALUES (?, ?, NULL, 'page', 'Marmalade notes', 'a5', ?, ?)"),
               {pageID, spaces.front(), now, now});
        // "quince" is in the text and not in the title, while "marmalade" is in the title and not
        // in the text, so each search below tests one way of finding the page.
        const QString doc = QStringLiteral(
            R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Committee"}]},)"
            R"({"type":"paragraph","content":[{"type":"text","text":"The committee tastes the quince preserves on Friday."}]}]})");
        db.run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"), {pageID, doc, now});
        // The same words as plain text, since the page was never edited in the program. A row
        // already there for this page is replaced instead of failing the insert.
        db.run(QStringLiteral("INSERT OR REPLACE INTO node_text (node_id, source, text) VALUES (?, 'page', ?)"),
               {pageID, QStringLiteral("Committee\nThe committee tastes the quince preserves on Friday.")});
    }
    ASSERT_TRUE(app.start());
    // What lies at this point of the window tells which screen is up; commands for the palette
    // wait until it is the canvas.
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(20)));
    // The PDF's text is read in the background before its words are found.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The program is using the same database, so a query that throws counts as "not yet"
            // and is tried again with a new connection.
            try {
                SQLite db(app.databasePath());
                return !db.query<QString>(QStringLiteral("SELECT text FROM node_text WHERE node_id = ? AND text LIKE '%zephyrine%'"),
                                          {*pdfID}, [](SQLite::Statement& s) { return s.string(0); })
                            .empty();
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(60)));

    app.append(QStringLiteral("palette-open"));
    const QStringList recents = rowsFor(app, QString());
    // The page is listed as recent although it was only written to the database; page=- means that
    // the row points at no page number.
    EXPECT_TRUE(recents.contains(QStringLiteral("recent:") + pageID + QStringLiteral(" page=- title=Marmalade notes")))
        << recents.join(u'\n').toStdString();
    test::keepShot(app, QStringLiteral("palette-recents"));

    app.append(QStringLiteral("palette quarterly"));
    const QStringList titles = rowsFor(app, QStringLiteral("quarterly"));
    ASSERT_FALSE(titles.isEmpty());
    // The title match has to stand before readme.md, which only mentions the word.
    EXPECT_TRUE(titles.first().startsWith(*pdfID)) << titles.join(u'\n').toStdString();
    app.append(QStringLiteral("wait 0.6"));
    test::keepShot(app, QStringLiteral("palette-results-file"));

    app.append(QStringLiteral("palette marmalade"));
    const QStringList byTitle = rowsFor(app, QStringLiteral("marmalade"));
    ASSERT_FALSE(byTitle.isEmpty());
    app.append(QStringLiteral("palette quince"));
    const QStringList inPage = rowsFor(app, QStringLiteral("quince"));
    ASSERT_FALSE(inPage.isEmpty());
    EXPECT_TRUE(inPage.first().startsWith(pageID)) << inPage.join(u'\n').toStdString();
    app.append(QStringLiteral("wait 0.8"));
    test::keepShot(app, QStringLiteral("palette-preview-page"));

    app.append(QStringLiteral("palette zephyrine"));
    const QStringList inPDF = rowsFor(app, QStringLiteral("zephyrine"));
    ASSERT_FALSE(inPDF.isEmpty());
    EXPECT_TRUE(inPDF.first().startsWith(*pdfID)) << inPDF.join(u'\n').toStdString();
    // Page numbers in the rows count from 1, so the second page pushed above is page 2.
    EXPECT_TRUE(inPDF.first().contains(QStringLiteral("page=2"))) << inPDF.first().toStdString();
    app.append(QStringLiteral("wait 0.8"));
    test::keepShot(app, QStringLiteral("palette-preview-pdf-passage"));

    app.append(QStringLiteral("palette qqqnothing"));
    // Called only for its wait; the shot then shows the finished state and not a search under way.
    rowsFor(app, QStringLiteral("qqqnothing"));
    app.append(QStringLiteral("wait 0.5"));
    test::keepShot(app, QStringLiteral("palette-no-results"));

    // Tab narrows the kind; an empty query then invites.
    app.append(QStringLiteral("palette-set"));
    // The kinds form a ring of five, with any kind first: four presses end on links and the fifth
    // comes round again.
    for (int i = 0; i < 4; ++i) app.append(QStringLiteral("key 48")); // pages, folders, files, links
    app.append(QStringLiteral("wait 0.3"));
    test::keepShot(app, QStringLiteral("palette-filters-empty"));
    // Without this press the next search would still be narrowed to links.
    app.append(QStringLiteral("key 48")); // back to any kind

    // Return on the passage opens the PDF at its page.
    app.append(QStringLiteral("palette zephyrine"));
    // Return acts on what the palette lists at that moment, so the rows have to be there before
    // the key is sent.
    rowsFor(app, QStringLiteral("zephyrine"));
    app.append(QStringLiteral("key 36"));
    // Leaving the canvas only shows that something opened; which page it is on is asked below.
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) != u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(10)));
    app.append(QStringLiteral("wait 1"));
    std::optional<QString> page;
    // The viewer may answer before it has reached the passage, so it is asked again until it says
    // 2. The wait's own result is left aside: the checks below use the last reply, so a failure
    // shows the page it stopped at.
    test::waitUntil(
        [&] {
            app.append(QStringLiteral("viewer page"));
            page = app.waitForReply(QStringLiteral("^TestDriver viewer page: "), std::chrono::seconds(2));
            return page && page->endsWith(QStringLiteral(": 2"));
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(page) << app.output().right(3000).toStdString();
    EXPECT_TRUE(page->endsWith(QStringLiteral(": 2"))) << page->toStdString();
    test::keepShot(app, QStringLiteral("palette-opened-pdf"));

    // Over the viewer, the shortcut opens the palette and closes it again.
    const auto open = [&] {
        return app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: ")).startsWith(u"open=1");
    };
    // Opening the PDF must have closed the palette. Otherwise the first press of the shortcut
    // would close it and the two checks would be the wrong way round.
    EXPECT_FALSE(open());
    app.append(QStringLiteral("key 40 cmd"));
    EXPECT_TRUE(test::waitUntil(open, std::chrono::seconds(5)));
    app.append(QStringLiteral("key 40 cmd"));
    EXPECT_TRUE(test::waitUntil([&] { return !open(); }, std::chrono::seconds(5)));
    app.stop();
}

// In a library with nothing in it yet, the palette opens on its invitation:
// no recent items, no groups, and nothing waiting.
TEST(PaletteEndToEnd, AnEmptyLibraryOpensOnTheInvitation)
{
    test::AppProcess app;
    QDir().mkpath(app.libraryRoot() + QStringLiteral("/My Space"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(20)));
    app.append(QStringLiteral("palette-open"));
    QString state;
    // rowsFor() would not do here: it takes an empty list as unfinished and would use up its whole
    // time. The state line is read directly, and the spaces around count=0 make it match the whole
    // field.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            state = app.ask(QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: "));
            return state.startsWith(u"open=1 searching=0") && state.contains(QStringLiteral(" count=0 "));
        },
        std::chrono::seconds(20)))
        << state.toStdString();
    app.append(QStringLiteral("wait 0.5"));
    test::keepShot(app, QStringLiteral("palette-empty"));
    app.stop();
}

// With smart search running (the stand-in embedding server), the palette
// asks the workspace index by meaning: a walk with the canines answers
// "puppies" in a group of its own, after the file whose title holds the word,
// and that file is not shown twice.
TEST(PaletteEndToEnd, FindsByMeaningThroughTheWorkspaceIndex)
{
    test::AppProcess app;
    ASSERT_TRUE(test::installFakeEmbeddingServer(app, test::fakeEmbeddingServer()));
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space);
    // The text never says "puppies", so a search for the words alone cannot find this file.
    test::writeFile(space + QStringLiteral("/Walk.md"), "We took the canines along the river path before breakfast today.");
    test::writeFile(space + QStringLiteral("/Garage.md"), "The sedan needs new tyres before the long drive north.");
    // The other way round: the word is in the title and nowhere in the text.
    test::writeFile(space + QStringLiteral("/Puppies list.md"), "Names we liked: Biscuit, Pepper, Juniper.");
    // A meaning hit has to stand out from the rest of the library.
    for (int i = 0; i < 24; ++i)
        test::writeFile(space + QStringLiteral("/Minutes %1.md").arg(i),
                        QStringLiteral("Minutes of meeting %1 about budgets, schedules and the quarterly figures.").arg(i).toUtf8());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            try {
                SQLite db(app.databasePath());
                // The three notes above and the 24 minutes make 27 files, each giving at least one
                // chunk. Chunks whose vector is not stored yet do not match the length and are not
                // counted.
                return db.query<qint64>(QStringLiteral("SELECT count(*) FROM chunks WHERE length(vec) = 260"), {},
                                        [](SQLite::Statement& s) { return s.int_(0); })
                           .front() >= 27;
            } catch (const std::exception&) {
                return false;
            }
        },
        std::chrono::seconds(120)))
        << app.output().right(3000).toStdString();
    const std::optional<QString> walk = test::idOf(app, QStringLiteral("Walk.md"));
    const std::optional<QString> list = test::idOf(app, QStringLiteral("Puppies list.md"));
    ASSERT_TRUE(walk && list);

    app.append(QStringLiteral("palette puppies"));
    QStringList rows;
    // The title match can be there before the meaning search has answered, and rowsFor() is
    // content with one row. Asking again until there are two lets the second group arrive.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            rows = rowsFor(app, QStringLiteral("puppies"));
            return rows.size() >= 2;
        },
        std::chrono::seconds(30)))
        << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.first().startsWith(*list)) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.value(1), QStringLiteral("meaning:") + *walk + QStringLiteral(" page=- title=Walk.md"))
        << rows.join(u'\n').toStdString();
    // The list could be found by its title and by meaning alike, but its id may appear in one row
    // only.
    EXPECT_EQ(rows.filter(*list).size(), 1) << rows.join(u'\n').toStdString();
    // The program's own log confirms that the row came from a meaning search for this query.
    EXPECT_TRUE(app.output().contains(QStringLiteral("palette by meaning: puppies -> "))) << app.output().right(3000).toStdString();
    app.append(QStringLiteral("wait 0.6"));
    test::keepShot(app, QStringLiteral("palette-by-meaning"));
    app.stop();
}
