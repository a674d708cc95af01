/*
 * Runs the app as a separate process and checks its index from outside. Commands are appended to
 * the app's command file, answers are read from a log of the same name ending in .index, and
 * progress is also followed with SQL on the library's database. The app works in the background,
 * so each step waits for a line or a row to appear before the next one relies on it. The log grows
 * through a test, and a wait therefore looks for a distinct text or a running count of answers.
 */
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/FakeEmbeddingServer.h"
#include "support/MiniPDF.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// Returns the first column of the first row. A failure of the database, such as a table that does
// not exist yet, gives the same nullopt as a query without rows, so a wait can call this while the
// app is still starting and simply ask again. Each call opens its own connection and closes it on
// return, holding nothing open between polls.
std::optional<QString> firstText(const QString& database, const QString& sql)
{
    try {
        SQLite db(database);
        const auto rows = db.query<QString>(sql, {}, [](SQLite::Statement& s) { return s.string(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

QList<QByteArray> lines(const QString& log)
{
    QList<QByteArray> out = test::readFile(log).split('\n');
    // Text ending in a line end splits into one empty piece too many. Dropping it makes the size
    // the number of lines, and makes an empty log an empty list, which the waits test for.
    if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
    return out;
}

TEST(WorkspaceIndexEndToEnd, StatusOfAFreshLibraryIsAllZero)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({QStringLiteral("index status")}));
    const QString log = app.commandFile() + QStringLiteral(".index");
    ASSERT_TRUE(test::waitUntil([&] { return !lines(log).isEmpty(); }, std::chrono::seconds(30))) << app.output().toStdString();
    EXPECT_EQ(lines(log), QList<QByteArray>{"status items 0 waiting 0 chunks 0 unembedded 0 seconds 0.0"});
    // Commands without a verb, with an unknown one or with too few words
    // write nothing; within and an id alone search for the id; a last page
    // before the first reads nothing.
    QFile::remove(log);
    // Seven commands, three answers: the within line, the text line for pages 3 to 2, and the
    // status. The other four must stay silent, which nothing can signal; the status goes last, so
    // its line comes after they had their turn.
    for (const char* line : {"index", "index bogus words", "index text abc 2", "index image abc", "index within abc",
                             "index text abc 3 2", "index status"})
        app.append(QString::fromLatin1(line));
    ASSERT_TRUE(test::waitUntil([&] { return lines(log).size() >= 3; }, std::chrono::seconds(30))) << app.output().toStdString();
    // The search's line comes when it ends, maybe after those given later.
    QList<QByteArray> got = lines(log);
    // An exact count, since an answer to one of the silent commands would show up as a fourth
    // line.
    ASSERT_EQ(got.size(), 3) << test::readFile(log).constData();
    const auto within = std::find_if(got.begin(), got.end(), [](const QByteArray& l) { return l.startsWith("within "); });
    ASSERT_NE(within, got.end()) << test::readFile(log).constData();
    EXPECT_TRUE(within->startsWith("within \"abc\" ") && within->endsWith(" ms, 0 hits")) << within->constData();
    // Taking the search's line out, wherever it landed, leaves the two others in the order they
    // were asked.
    got.erase(within);
    // The first pass may have run by now and taken some time of its own.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], "text abc 3...2: nil");
    EXPECT_TRUE(got[1].startsWith("status items 0 waiting 0 chunks 0 unembedded 0 seconds ")) << got[1].constData();
    app.stop();
}

// Follows two files through the index: a Markdown note found by its words, and a PDF read and
// drawn page by page. The steps share one running app and one log, so later waits must not be met
// by earlier answers.
TEST(WorkspaceIndexEndToEnd, ChunksAFileAndFindsItsWordsAndPages)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space);
    QString notes = QStringLiteral("Garden notes\n\n");
    for (int i = 0; i < 40; ++i) notes += QStringLiteral("Line %1 about seeds and soil in the spring.\n").arg(i);
    // The rare word comes after forty filler lines, so a passage holding it shows that the file
    // was read to its end.
    notes += QStringLiteral("The quincunx planting of the orchard trees.\n");
    test::writeFile(space + QStringLiteral("/Garden.md"), notes.toUtf8());
    test::MiniPDF pdf;
    // A quarter-turned page, a portrait one and one ten times as tall as wide.
    pdf.pages.push_back({.rotate = 90, .lines = {QStringLiteral("Plan page 1 of the beds")}});
    pdf.pages.push_back({.lines = {QStringLiteral("Plan page 2 of the beds")}});
    pdf.pages.push_back({.height = 6120, .lines = {QStringLiteral("Plan page 3 of the beds")}});
    test::writeFile(space + QStringLiteral("/Plan.pdf"), pdf.bytes());
    ASSERT_TRUE(app.start());
    const QString db = app.databasePath();
    // Both conditions are needed: the ready mark speaks for the index as a whole, the joined row
    // for the passage that the search below has to find.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return firstText(db, QStringLiteral("SELECT value FROM index_meta WHERE key = 'chunks.ready'")) &&
                   firstText(db, QStringLiteral("SELECT c.node_id FROM chunks c JOIN nodes n ON n.id = c.node_id "
                                                "WHERE n.title = 'Garden.md' AND c.body LIKE '%quincunx%'"));
        },
        std::chrono::seconds(90)))
        << app.output().toStdString();
    // Can be read without a check, because the wait above has already seen a row of this title.
    const QString id = *firstText(db, QStringLiteral("SELECT id FROM nodes WHERE title = 'Garden.md'"));
    // Without the embedding server no model gives vectors here: the prose
    // passages wait for one, and nothing is stored under the system
    // sentence model's tag.
    const auto count = [&](const QString& sql) { return firstText(db, sql).value_or(QStringLiteral("-1")).toInt(); };
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return firstText(db, QStringLiteral("SELECT value FROM index_meta WHERE key = 'vectors.model'")) ==
                       QStringLiteral("nl-sentence-en-512") &&
                   count(QStringLiteral("SELECT count(*) FROM chunks WHERE prose = 1 AND vec IS NULL")) >= 2;
        },
        std::chrono::seconds(90)))
        << app.output().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE vec IS NOT NULL")), 0);
    const QString log = app.commandFile() + QStringLiteral(".index");
    // The note says "orchard" and "planting", never the two forms asked for, so the hit also shows
    // that words match across their endings.
    app.append(QStringLiteral("index search orchards planted"));
    // The first line sums up the search and each hit has its own after it: one hit makes two
    // lines.
    ASSERT_TRUE(test::waitUntil([&] { return lines(log).size() >= 2; }, std::chrono::seconds(30))) << app.output().toStdString();
    QList<QByteArray> got = lines(log);
    EXPECT_TRUE(got[0].startsWith("search \"orchards planted\" ")) << got[0].constData();
    EXPECT_TRUE(got[0].endsWith(" ms, 1 hits")) << got[0].constData();
    // One hit, so its keyword score is the best, and with no vector its
    // score is that alone: 0.7 of the mix.
    EXPECT_TRUE(got[1].contains(" Garden.md p- · ")) << got[1].constData();
    // The score is padded on the left, hence the trimming.
    EXPECT_TRUE(got[1].trimmed().startsWith("0.700 ")) << got[1].constData();
    EXPECT_TRUE(got[1].contains("quincunx planting of the orchard")) << got[1].constData();

    app.append(QStringLiteral("index within ") + id + QStringLiteral(" seeds"));
    app.append(QStringLiteral("index text ") + id + QStringLiteral(" 1 1"));
    app.append(QStringLiteral("index text nothing-here 2 3"));
    // Waits for texts, not for a number of lines: the search may answer after the commands given
    // later, and a page's text can itself run over several lines.
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("within \"seeds\""); }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("text nothing-here"); }, std::chrono::seconds(30)));
    const QByteArray all = test::readFile(log);
    EXPECT_TRUE(all.contains(("text " + id + " 1...1: Garden notes").toUtf8())) << all.constData();
    EXPECT_TRUE(all.contains("text nothing-here 2...3: nil\n")) << all.constData();
    EXPECT_TRUE(all.contains("within \"seeds\" ")) << all.constData();
    // Pages of the PDF as pictures, drawn once into the pages folder.
    ASSERT_TRUE(test::waitUntil([&] { return firstText(db, QStringLiteral("SELECT id FROM nodes WHERE title = 'Plan.pdf'")).has_value(); },
                                std::chrono::seconds(30)));
    const QString plan = *firstText(db, QStringLiteral("SELECT id FROM nodes WHERE title = 'Plan.pdf'"));
    // The text of chosen pages: each page's marker line, then its words.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // QString::arg does not treat a doubled percent sign as an escape, so both reach
            // SQLite, where two wildcards in a row match the same as one. The third page's marker
            // shows that the text of the whole PDF is stored.
            return firstText(db, QStringLiteral("SELECT node_id FROM node_text WHERE node_id = '%1' AND text LIKE '%%[page 3]%%'")
                                     .arg(plan))
                .has_value();
        },
        std::chrono::seconds(60)));
    app.append(QStringLiteral("index text ") + plan + QStringLiteral(" 2 3"));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains(("text " + plan + " 2...3: ").toUtf8()); },
                                std::chrono::seconds(30)));
    EXPECT_TRUE(test::readFile(log).contains(
        ("text " + plan + " 2...3: [page 2]\nPlan page 2 of the beds\n\n[page 3]\nPlan page 3 of the beds\n").toUtf8()))
        << test::readFile(log).constData();
    // Page 4 is past the end and 0 before the start, so both give nil. The word "one" is not a
    // number and falls back to page 1, though the answer repeats it as asked: "pone" with the
    // picture of page 1.
    for (const char* page : {"1", "2", "3", "4", "one", "0"})
        app.append(QStringLiteral("index image ") + plan + u' ' + QLatin1String(page));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).count("image ") >= 6; }, std::chrono::seconds(60)))
        << test::readFile(log).constData();
    const QString pages = app.libraryRoot() + QStringLiteral("/.corbelia/pages/");
    const QByteArray pictures = test::readFile(log);
    // Both values go into one call of arg, which fills the places in a single pass, so a percent
    // sign in the id or the folder would not be taken for a place.
    for (const QString& line : {QStringLiteral("image %1 p1: %2%1-1-1600.png"), QStringLiteral("image %1 p2: %2%1-2-1600.png"),
                                QStringLiteral("image %1 p3: %2%1-3-1600.png"), QStringLiteral("image %1 p4: nil"),
                                QStringLiteral("image %1 pone: %2%1-1-1600.png"), QStringLiteral("image %1 p0: nil")})
        EXPECT_TRUE(pictures.contains((line.arg(plan, pages) + u'\n').toUtf8())) << line.toStdString() << "\n" << pictures.constData();
    // Each page fills the width it was asked for, keeping its shape as it is
    // shown; a very tall page fits a box four widths high instead.
    const struct {
        int page;
        QSize size;
    } drawn[] = {{1, {1600, 1236}}, {2, {1600, 2071}}, {3, {640, 6400}}};
    // The turned page shows 792 by 612 points, so 1600 wide makes 1600 × 612 / 792 = 1236 high;
    // upright it is 1600 × 792 / 612 = 2071. The third would be 16,000 high, so the box of 4 ×
    // 1600 = 6400 decides, and a tenth of that is its width. Two pixels either way allow for
    // rounding.
    for (const auto& d : drawn) {
        const QImage picture(pages + plan + QStringLiteral("-%1-1600.png").arg(d.page));
        EXPECT_NEAR(picture.width(), d.size.width(), 2) << "page " << d.page;
        EXPECT_NEAR(picture.height(), d.size.height(), 2) << "page " << d.page;
    }
    app.append(QStringLiteral("index image ") + id + QStringLiteral(" 1"));
    // Ends at the colon: the note must get an answer, be it a picture or nil.
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains(("image " + id + " p1: ").toUtf8()); },
                                std::chrono::seconds(60)));

    app.append(QStringLiteral("index status"));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("status items"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(test::readFile(log).contains("waiting 0 chunks")) << test::readFile(log).constData();
    app.stop();
}

// A folder large enough to be written in the background, which keeps the
// index waiting until the last of it is in: every item still reaches the index.
TEST(WorkspaceIndexEndToEnd, EveryItemOfAFolderAddedInTheBackgroundIsIndexed)
{
    QTemporaryDir outside;
    const QString folder = outside.filePath(QStringLiteral("Fieldwork"));
    constexpr int files = 300;
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/note %1.txt").arg(i),
                                    QStringLiteral("observation %1 of the marsh").arg(i).toUtf8()));
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    app.append(QStringLiteral("lib link top ") + folder);
    const QString db = app.databasePath();
    const auto count = [&](const QString& sql) { return firstText(db, sql).value_or(QStringLiteral("-1")).toInt(); };
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // One more than the files, because the folder is an item with a state of its own: 300
            // notes make 301 rows. The queue must be empty as well, or items could still be
            // waiting to be done again.
            return count(QStringLiteral("SELECT count(*) FROM chunk_state s JOIN nodes n ON n.id = s.node_id "
                                        "WHERE n.path LIKE '%Fieldwork%'")) == files + 1 &&
                   count(QStringLiteral("SELECT count(*) FROM chunk_queue")) == 0;
        },
        std::chrono::seconds(90)))
        << app.output().toStdString();
}

TEST(WorkspaceIndexEndToEnd, ASavedWebsitesPictureIsShownInSlicesDrawnOnce)
{
    test::AppProcess app;
    // This first run is there to create the library and its database; the status line tells that
    // the app is up. It is stopped before the rows are written, so the test and the app do not
    // write at the same time.
    ASSERT_TRUE(app.start({QStringLiteral("index status")}));
    const QString log = app.commandFile() + QStringLiteral(".index");
    ASSERT_TRUE(test::waitUntil([&] { return !lines(log).isEmpty(); }, std::chrono::seconds(30))) << app.output().toStdString();
    app.stop();
    // A website saved with its captured picture, 1000 pixels wide and 3000 high.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // Its address goes nowhere: the picture is all the test reads.
        SQLite db(app.databasePath());
        // Takes the space from whichever row comes first. Without a space the statement would
        // insert nothing and report no error, which is why the kind is read back below. The block
        // around it closes the connection before the app starts again.
        db.run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, url, created_at, updated_at) "
                              "SELECT ?, id, 'link', 'Garden centre', 'a0', 'http://127.0.0.1:9/', 0, 0 FROM spaces LIMIT 1"),
               {id});
        db.run(QStringLiteral("INSERT INTO links (node_id, url) VALUES (?, 'http://127.0.0.1:9/')"), {id});
    }
    ASSERT_EQ(firstText(app.databasePath(), QStringLiteral("SELECT kind FROM nodes WHERE id = '%1'").arg(id)), QStringLiteral("link"));
    // The picture is tied to its item by name alone: the item's id with .jpg.
    const QString shots = app.libraryRoot() + QStringLiteral("/.corbelia/shots/");
    QDir().mkpath(shots);
    QImage shot(1000, 3000, QImage::Format_RGB32);
    shot.fill(Qt::darkGreen);
    ASSERT_TRUE(shot.save(shots + id + QStringLiteral(".jpg")));
    ASSERT_TRUE(app.start());
    for (const char* page : {"1", "2", "3", "4"}) app.append(QStringLiteral("index image ") + id + u' ' + QLatin1String(page));
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).count("image ") >= 4; }, std::chrono::seconds(60)))
        << test::readFile(log).constData();
    const QString pages = app.libraryRoot() + QStringLiteral("/.corbelia/pages/");
    EXPECT_TRUE(test::readFile(log).contains(("image " + id + " p4: nil\n").toUtf8())) << test::readFile(log).constData();
    // Slices as tall as 1.4 widths, the last one what is left, none enlarged.
    const struct {
        int page;
        QSize size;
    } slices[] = {{1, {1000, 1400}}, {2, {1000, 1400}}, {3, {1000, 200}}};
    // 3000 rows of pixels make 1400 + 1400 + 200, so the fourth page is nil. The names still carry
    // 1600, the width asked for, though the slices stay 1000 wide.
    for (const auto& slice : slices) {
        const QString file = pages + id + QStringLiteral("-%1-1600.png").arg(slice.page);
        EXPECT_TRUE(test::readFile(log).contains(("image " + id + " p" + QString::number(slice.page) + ": " + file + "\n").toUtf8()));
        EXPECT_EQ(QImage(file).size(), slice.size) << "page " << slice.page;
    }
    // Asked again, the picture drawn is reused while its source is older;
    // a source changed since makes it be drawn again.
    const QString first = pages + id + QStringLiteral("-1-1600.png");
    // Makes a new QFileInfo at each call, since one kept around may go on giving the time it read
    // first.
    const auto drawnAt = [&] { return QFileInfo(first).lastModified(); };
    // The count covers the whole log, where the loop above already left one answer for page 1. The
    // first repeat therefore waits for 2 and the next for 3; a lower number would be met at once,
    // before the app had answered.
    const auto ask = [&](int answers) {
        app.append(QStringLiteral("index image ") + id + QStringLiteral(" 1"));
        return test::waitUntil([&] { return test::readFile(log).count(("image " + id + " p1: ").toUtf8()) >= answers; },
                               std::chrono::seconds(60));
    };
    const QDateTime shotAt = QFileInfo(shots + id + QStringLiteral(".jpg")).lastModified();
    {
        QFile picture(first);
        ASSERT_TRUE(picture.open(QIODevice::ReadWrite));
        // Dates the picture five seconds after its source, a time that drawing it now would
        // overwrite. Finding the same time after asking proves that the file was left alone. Qt
        // sets times on an open file, and the block closes it before the app is asked.
        ASSERT_TRUE(picture.setFileTime(shotAt.addSecs(5), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(ask(2));
    EXPECT_EQ(drawnAt(), shotAt.addSecs(5));
    {
        QFile picture(first);
        ASSERT_TRUE(picture.open(QIODevice::ReadWrite));
        // Now the picture is five seconds older than its source, as if the website had been
        // captured again. A redrawn file gets the present time, which cannot be before the
        // source's.
        ASSERT_TRUE(picture.setFileTime(shotAt.addSecs(-5), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(ask(3));
    EXPECT_GE(drawnAt(), shotAt);
    EXPECT_EQ(QImage(first).size(), QSize(1000, 1400));
    app.stop();
}

// Gives 0 when the read fails, unlike the -1 used above. That suits a wait for a count to grow,
// but a check that something is 0 would pass on a failed read.
qint64 countOf(const QString& database, const QString& sql)
{
    return firstText(database, sql).value_or(QStringLiteral("0")).toLongLong();
}

TEST(WorkspaceIndexEndToEnd, TheAppStartsTheEmbeddingServerAndSearchFindsByMeaning)
{
    test::AppProcess app;
    // The stand-in server and a model file where the app keeps smart search.
    const QString models = app.home() + QStringLiteral("/.local/share/Corbelia/models");
    // Must be in place before the app starts, as it is the app that launches the server.
    ASSERT_TRUE(test::installFakeEmbeddingServer(app, test::fakeEmbeddingServer()));
    app.setEnvironment(QStringLiteral("FAKE_LLAMA_LOG"), app.home() + QStringLiteral("/starts.jsonl"));
    const QString space = app.libraryRoot() + QStringLiteral("/My Space");
    QDir().mkpath(space);
    for (int i = 0; i < 30; ++i)
        test::writeFile(space + QStringLiteral("/Minutes %1.md").arg(i),
                        QStringLiteral("Minutes of meeting %1 about budgets, schedules and the quarterly figures.").arg(i).toUtf8());
    // Shares no word with the query "puppies" further down, so a keyword search alone could not
    // find it.
    test::writeFile(space + QStringLiteral("/Walk.md"), "We took the canines along the river path before breakfast today.");
    ASSERT_TRUE(app.start());
    const QString db = app.databasePath();
    // Thirty minutes and the walk make at least 31 passages. Searching sooner could miss the walk
    // for want of its vector.
    ASSERT_TRUE(test::waitUntil(
        [&] { return countOf(db, QStringLiteral("SELECT count(*) FROM chunks WHERE length(vec) = 260")) >= 31; },
        std::chrono::seconds(120)))
        << app.output().toStdString();
    EXPECT_EQ(firstText(db, QStringLiteral("SELECT value FROM index_meta WHERE key = 'vectors.model'")),
              QStringLiteral("gemma2-text-q4:256"));
    const QString log = app.commandFile() + QStringLiteral(".index");
    app.append(QStringLiteral("index search puppies"));
    ASSERT_TRUE(test::waitUntil([&] { return lines(log).size() >= 2; }, std::chrono::seconds(30))) << app.output().toStdString();
    const QList<QByteArray> got = lines(log);
    EXPECT_TRUE(got[0].endsWith(" ms, 1 hits")) << got[0].constData();
    // No keyword matched, so the 0.7 that a best keyword hit brings is absent and the score comes
    // from meaning alone. The thirty minutes get no hit at all.
    EXPECT_TRUE(got[1].startsWith("  0.2")) << got[1].constData();
    EXPECT_TRUE(got[1].contains(" Walk.md p- · We took the canines")) << got[1].constData();
    EXPECT_TRUE(app.output().contains(QStringLiteral("smart search: EmbeddingGemma 2 server on :"))) << app.output().toStdString();
    const QByteArray portFile = test::readFile(models + QStringLiteral("/server.port"));
    const qint64 shell = portFile.split(' ').value(1).toLongLong();
    // The second word of the port file is a process number, and a missing or unreadable one turns
    // into 0. Stopping here matters: /proc/0 does not exist, so the wait after quitting would pass
    // without having watched anything.
    ASSERT_GT(shell, 0) << portFile.constData();
    app.stop();
    // Quitting stops the watchdog and the server with it.
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(shell)); }, std::chrono::seconds(10)));
    EXPECT_FALSE(QFile::exists(models + QStringLiteral("/server.port")));
}

} // namespace
} // namespace corbelia
