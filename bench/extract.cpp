// Text extraction of a 300-page PDF whose text stays under the reading
// budget, beside pdftotext on the same file; and the title stage of keyword
// search over 100,000 items, beside the sqlite3 shell's LIKE query over the
// same titles. Both pairs run in the same process run.
#include "BenchFiles.h"
#include "support/MiniPDF.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "search/PdfText.h"
#include "search/Search.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include "PeerRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace corbelia;
using bench::folder;

namespace {

// Sizes both the library and the database, so the two sides of the title comparison search the
// same rows.
constexpr int titleCount = 100'000;

// The file is written on the first call and its path reused after that. Both PDF benchmarks call
// this before their timed loops, so writing the file is never part of a measurement.
const QString& longPDF()
{
    // 300 pages of nine lines: about 190,000 characters, all read.
    static const QString path = bench::writtenFile(QStringLiteral("pages300.pdf"), test::MiniPDF::text(300, 9).bytes());
    return path;
}

// The number itself is in the title, so no two titles are alike. For i = 4217, 4217 % 8 = 1 picks
// "Invoice" and 4217 % 97 = 46, giving "Invoice 4217 of project 46.pdf", which the first query
// matches once case is ignored. The second query matches as a prefix of longer numbers: 12340 % 8
// = 4 gives "Budget 12340 of project 21.pdf". Changing the words or their order can leave a query
// without a match, and the benchmarks then report an error.
QString titleOf(int i)
{
    static const char* const words[] = {"Report", "Invoice", "Notes", "Draft", "Budget", "Plan", "Minutes", "Letter"};
    return QStringLiteral("%1 %2 of project %3.pdf").arg(QString::fromLatin1(words[i % 8])).arg(i).arg(i % 97);
}

// A library of 100,000 items, and the same titles in a database for the shell.
Library& titledLibrary()
{
    // Built once and held by a plain pointer that nothing here deletes, so the library lasts until
    // the process ends and its destructor does not run at exit.
    static Library* library = [] {
        const QString root = folder().filePath(QStringLiteral("library"));
        QDir().mkpath(root);
        auto* made = new Library(root);
        made->open();
        QHash<QString, Node> nodes;
        nodes.reserve(titleCount);
        for (int i = 0; i < titleCount; ++i) {
            Node node;
            node.id = QStringLiteral("n%1").arg(i);
            node.title = titleOf(i);
            // The same i goes into updated_at in the database, so both sides hold identical ages,
            // with higher numbers newer.
            node.updatedAt = Date::fromSeconds(i);
            nodes.insert(node.id, node);
        }
        made->setNodes(std::move(nodes));
        made->bumpTreeRevision();
        return made;
    }();
    return *library;
}

// The database handle is local to the initializer, so it is destroyed before a caller receives the
// path and hands it to the shell.
const QString& titlesDatabase()
{
    static const QString path = [] {
        const QString made = folder().filePath(QStringLiteral("titles.sqlite"));
        SQLite db(made);
        db.exec(QStringLiteral("CREATE TABLE nodes (id TEXT PRIMARY KEY, title TEXT, updated_at REAL)"));
        db.transaction([&] {
            // Prepared once and bound again for each row, which spares parsing the same SQL
            // 100,000 times.
            auto insert = db.prepare(QStringLiteral("INSERT INTO nodes VALUES (?, ?, ?)"));
            for (int i = 0; i < titleCount; ++i) {
                insert->bind({QStringLiteral("n%1").arg(i), titleOf(i), double(i)});
                insert->run();
            }
        });
        return made;
    }();
    return path;
}

// Two queries in turn, neither extending the other, so that every
// keystroke tests every title.
const QString queries[] = {QStringLiteral("invoice 4217"), QStringLiteral("budget 1234")};

void BM_PdfText(benchmark::State& state)
{
    const QString path = longPDF();
    for (auto _ : state) {
        const TextExtraction::Result result = PdfText::pdfText(path, false);
        // The marker of the last page shows that the text was not cut short, since a partial read
        // would look faster than it is. The optional is tested first, so a missing text is
        // reported rather than dereferenced.
        if (!result.text || !result.text->contains(QStringLiteral("[page 300]"))) state.SkipWithError("not every page was read");
        benchmark::DoNotOptimize(result);
    }
}
// Wall time is what compares fairly here: the peer works in a child process, whose CPU time the
// benchmark's own clock does not include.
BENCHMARK(BM_PdfText)->Name("PdfText")->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration starts a new process and writes the text to the same output file, so the figure
// includes process start and file output.
void BM_PdfTextPdftotext(benchmark::State& state)
{
    const QString path = longPDF();
    const QString out = folder().filePath(QStringLiteral("pages300.txt"));
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, out});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) state.SkipWithError("pdftotext failed");
    }
}
BENCHMARK(BM_PdfTextPdftotext)->Name("PdfTextPdftotext")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TitleStage(benchmark::State& state)
{
    // Fetched before the loop, so building the 100,000 items stays out of the timing.
    Search& search = Search::of(titledLibrary());
    int turn = 0;
    for (auto _ : state) {
        // The limit of 30 matches LIMIT 30 in the shell's query.
        const Search::Hits hits = search.hits(queries[turn++ % 2], true, std::nullopt, std::nullopt, 30);
        if (hits.isEmpty()) state.SkipWithError("no title found");
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TitleStage)->Name("TitleStage")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TitleStageSqlite3(benchmark::State& state)
{
    const QString db = titlesDatabase();
    int turn = 0;
    for (auto _ : state) {
        QProcess process;
        // The leading % rules out an index lookup, so LIKE tests the titles row by row; it ignores
        // ASCII case, which lets the lowercase queries match. The query text is pasted straight
        // into the SQL literal, so entries in queries must contain no single quote.
        process.start(QStringLiteral("sqlite3"),
                      {db, QStringLiteral("SELECT id, title FROM nodes WHERE title LIKE '%") + queries[turn++ % 2] +
                               QStringLiteral("%' ORDER BY updated_at DESC LIMIT 30;")});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) state.SkipWithError("sqlite3 failed");
        // The shell also exits with 0 when no row matches, so empty output needs a check of its
        // own.
        if (process.readAllStandardOutput().isEmpty()) state.SkipWithError("sqlite3 found nothing");
    }
}
BENCHMARK(BM_TitleStageSqlite3)->Name("TitleStageSqlite3")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corbelia::bench::PeerRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first two strings repeat the names given with Name() at registration, so a renamed
    // benchmark has to be renamed here too. Printing comes after the run because the reporter has
    // no results before it.
    reporter.print("PdfText", "PdfTextPdftotext", "pdftotext", "PDF text", "under 0.6");
    reporter.print("TitleStage", "TitleStageSqlite3", "sqlite3", "the title stage of a search", "-");
    benchmark::Shutdown();
    return 0;
}
