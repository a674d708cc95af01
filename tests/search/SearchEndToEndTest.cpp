/*
 * Runs the real application as a separate process on a library of 2,001 files and follows it from
 * the outside. Files are written before the start; the test then polls the application's database
 * with countOf while commands appended to a file drive it. It waits for the nodes, then for their
 * text, and measures stalls in between. Last, it searches for a word that exists just as pixels in
 * a scanned letter, so a hit proves that recognition, indexing and search all worked.
 */
#include "ScannedPage.h"

#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// Opens its own connection for each call and reads the first column of the first row. A failure
// counts as 0, so a caller that polls simply tries again.
qint64 countOf(const QString& database, const QString& sql)
{
    try {
        SQLite db(database);
        const auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); });
        return rows.empty() ? 0 : rows.front();
    } catch (const SQLite::Failure&) {
        return 0; // the schema is still being written
    }
}

// Writes 2,000 files of several kinds below `folder`, in 20 folders, and
// one scanned page; gives how many files there are.
int writeMixedLibrary(const QString& folder)
{
    int written = 0;
    for (int f = 0; f < 20; ++f) {
        const QString sub = folder + QStringLiteral("/Project %1").arg(f);
        QDir().mkpath(sub);
        for (int i = 0; i < 100; ++i) {
            // The number is unique over all folders, from 0 to 1999, so no two files have the same
            // name. Its remainder by 5 gives 400 files of each kind.
            const int n = f * 100 + i;
            const QString base = sub + QStringLiteral("/item-%1").arg(n);
            switch (n % 5) {
            case 0: test::writeFile(base + QStringLiteral(".txt"), QStringLiteral("plain words %1 of the notes").arg(n).toUtf8()); break;
            case 1: test::writeFile(base + QStringLiteral(".md"), QStringLiteral("# Heading %1\n\nSome *markdown* text.").arg(n).toUtf8()); break;
            case 2: test::writeFile(base + QStringLiteral(".csv"), QStringLiteral("name,value\nrow,%1\n").arg(n).toUtf8()); break;
            case 3: test::writeFile(base + QStringLiteral(".json"), QStringLiteral("{\"entry\": %1}").arg(n).toUtf8()); break;
            case 4: {
                test::MiniPDF pdf;
                pdf.pages.push_back({.lines = {QStringLiteral("Report page %1").arg(n)}});
                pdf.pages.push_back({.lines = {QStringLiteral("Appendix of %1").arg(n)}});
                test::writeFile(base + QStringLiteral(".pdf"), pdf.bytes());
                break;
            }
            }
            ++written;
        }
    }
    // The scan is left out of the returned 2,000, so the caller adds one. It has no text layer,
    // and the word searched for later appears in no other file.
    test::writeScannedPage(folder + QStringLiteral("/Project 0/Scanned letter.pdf"),
                           {QStringLiteral("Dear neighbour,"), QStringLiteral("the quincunx orchard"), QStringLiteral("is ready.")});
    return written;
}

TEST(SearchEndToEnd, IndexesALibraryInTheBackgroundAndFindsAScannedWord)
{
    test::AppProcess app;
    // The library is complete before the application starts, so the first look at the folder meets
    // all the files at once.
    const int files = writeMixedLibrary(app.libraryRoot() + QStringLiteral("/My Space")) + 1;
    ASSERT_TRUE(app.start());
    const QString db = app.databasePath();
    ASSERT_TRUE(test::waitUntil([&] { return countOf(db, QStringLiteral("SELECT count(*) FROM nodes WHERE kind = 'file'")) >= files; },
                                std::chrono::seconds(120)))
        << app.output().toStdString();
    // The canvas draws its cards first; the measure starts once it has.
    app.append(QStringLiteral("wait 1.5"));
    app.append(QStringLiteral("shot ") + test::shotPath(QStringLiteral("search-library")));
    // The reply to the shot shows that the commands before it have been carried out.
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver: shot .*search-library")));
    app.append(QStringLiteral("wait 1"));
    app.append(QStringLiteral("stalls begin"));
    app.append(QStringLiteral("mark measuring"));
    // Commands are read by another process, so the test must see the mark in the output before it
    // takes the next count.
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark measuring ")));
    // Every file read, the scan recognised on its later pass; the measure
    // began while the text was still coming in.
    const QString read = QStringLiteral("SELECT count(*) FROM node_text t JOIN nodes n ON n.id = t.node_id "
                                        "WHERE n.kind = 'file' AND t.source <> 'scan'");
    // If all the text were in already, the stalls measured below would say nothing about indexing.
    EXPECT_LT(countOf(db, read), files);
    // Rows with source "scan" are left out of this count, so the total is reached just when the
    // letter has been read a second time and its source has changed.
    ASSERT_TRUE(test::waitUntil([&] { return countOf(db, read) >= files; }, std::chrono::seconds(600)))
        << countOf(db, read) << " of " << files << " read";
    app.append(QStringLiteral("stalls end index"));
    const auto stalls = app.waitForReply(QStringLiteral("^TestDriver stalls index: "));
    ASSERT_TRUE(stalls);
    // How many passes stalled is a figure of the machine's load, not a
    // result: the line is checked for its form, and printed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver stalls index: \\d+ passes of 40 ms or more over \\d+ ms; "))
                    .match(*stalls)
                    .hasMatch())
        << stalls->toStdString();
    std::printf("%s\n", qPrintable(*stalls));
    // Asks for the letter by itself: the count above would also accept it as "none", had
    // recognition found no words.
    EXPECT_EQ(countOf(db, QStringLiteral("SELECT count(*) FROM node_text t JOIN nodes n ON n.id = t.node_id "
                                         "WHERE n.title = 'Scanned letter.pdf' AND t.source = 'ocr'")),
              1);

    app.append(QStringLiteral("index palette quincunx"));
    // The answer to the index command goes into a file beside the command file, not into the
    // output. It is polled until the letter's name appears, which also covers the time before it
    // exists.
    const QString log = app.commandFile() + QStringLiteral(".index");
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(log).contains("Scanned letter.pdf"); }, std::chrono::seconds(30)))
        << test::readFile(log).constData();
    const QList<QByteArray> lines = test::readFile(log).split('\n');
    // The first line holds the query, the time and the number of hits, the second the hit itself.
    // Exactly one hit is expected, and its snippet must show words recognised in the picture.
    EXPECT_TRUE(lines[0].startsWith("palette \"quincunx\" ")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith(" ms, 1 hits")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith("  Scanned letter.pdf p- · ")) << lines[1].constData();
    EXPECT_TRUE(lines[1].contains("quincunx orchard")) << lines[1].constData();
    app.stop();
}

} // namespace
} // namespace corbelia
