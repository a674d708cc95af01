// Indexing 10,000 documents of about 5 KB into chunks and full text, beside
// the sqlite3 shell inserting the same rows into a bare FTS5 table; and a
// keyword query over them beside a bare FTS5 MATCH ordered by bm25.
#include "PeerRatio.h"

#include "library/SQLite.h"
#include "search/WorkspaceIndex.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corbelia;

namespace {

constexpr int documents = 10000;

// The 30 plain words and term0 to term399 make 430 entries, built once. The texts draw from them
// evenly, so a given word such as "orchard" comes up about once in 430 draws.
const QStringList& vocabulary()
{
    static const QStringList words = [] {
        QStringList out;
        for (const char* w : {"garden", "water", "budget", "report", "meeting", "river", "stone", "window", "market",
                              "letter", "quarter", "figure", "planting", "orchard", "season", "harvest", "invoice",
                              "contract", "schedule", "travel", "museum", "station", "kitchen", "library", "evening",
                              "morning", "bridge", "mountain", "forest", "island"})
            out << QString::fromLatin1(w);
        for (int i = 0; i < 400; ++i) out << QStringLiteral("term%1").arg(i);
        return out;
    }();
    return words;
}

// Adds whole lines until the text reaches 5,000 characters. A line stops at the first word that
// takes it to 80 or more, so it adds at most 89 characters with its full stop and newline, and a
// document ends between 5,000 and 5,088. The generator is the caller's and moves on, so successive
// documents differ.
QString document(QRandomGenerator& random)
{
    QString text;
    while (text.size() < 5000) {
        QString line;
        while (line.size() < 80) line += vocabulary()[int(random.bounded(vocabulary().size()))] + u' ';
        text += line.trimmed() + QStringLiteral(".\n");
    }
    return text;
}

// Owns the folder that both databases live in; destroying the object deletes them, so connections
// to them should be closed by then.
struct Library {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }
    QString bare() const { return dir.filePath(QStringLiteral("bare.sqlite")); }
};

// A database with the library tables the index reads, every document queued.
std::unique_ptr<SQLite> queued(const Library& library)
{
    // A second iteration would otherwise meet the tables of the first, and CREATE TABLE would
    // fail. The earlier connection is closed by now, since it belonged to the previous pass of the
    // loop.
    QFile::remove(library.path());
    auto db = std::make_unique<SQLite>(library.path());
    db->exec(QStringLiteral("CREATE TABLE nodes (id TEXT PRIMARY KEY, parent_id TEXT, kind TEXT NOT NULL, title TEXT NOT "
                            "NULL, path TEXT, mime TEXT, updated_at REAL, deleted_at REAL);"
                            "CREATE TABLE node_text (node_id TEXT PRIMARY KEY, source TEXT, text TEXT);"));
    // Has to come before the inserts: nothing below queues a document by a statement of its own.
    WorkspaceIndex::createIndexSchema(*db);
    // The fixed seed gives every iteration and every run the same documents.
    QRandomGenerator random(7);
    // One transaction for all 20,000 inserts spares a commit for each row.
    db->transaction([&] {
        for (int i = 0; i < documents; ++i) {
            const QString id = QStringLiteral("doc%1").arg(i);
            db->run(QStringLiteral("INSERT INTO nodes (id, kind, title, updated_at) VALUES (?, 'page', ?, ?)"),
                    {id, QStringLiteral("Document %1").arg(i), i});
            db->run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'page', ?)"),
                    {id, document(random)});
        }
    });
    return db;
}

// One folder for the first four benchmarks, which hand their databases on: IndexDocuments leaves
// library.sqlite, from which IndexDocumentsBareFts5 takes its rows to fill bare.sqlite, and the
// two keyword queries then read one each.
Library& shared()
{
    static Library library;
    return library;
}

void IndexDocuments(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<SQLite> db = queued(shared());
        state.ResumeTiming();
        // One call need not empty the queue, so it is called until it reports nothing more done.
        // The work is all in the condition.
        while (WorkspaceIndex::drainQueue(*db) > 0) {
        }
    }
}

// The chunk rows the index made, as SQL for the shell.
QString insertScript(const QString& database)
{
    // Reads the chunks rather than the documents, so both sides store the same titles and bodies,
    // in the order of their ids. The script is one transaction, as separate commits would dominate
    // the shell's time.
    SQLite db(database);
    QString sql = QStringLiteral("CREATE VIRTUAL TABLE t USING fts5(title, body, tokenize='unicode61 remove_diacritics 2');\n"
                                 "BEGIN;\n");
    const auto rows = db.query<std::pair<QString, QString>>(QStringLiteral("SELECT title, body FROM chunks ORDER BY id"), {},
                                                            [](SQLite::Statement& s) { return std::pair(s.string(0), s.string(1)); });
    // SQL escapes a quote by doubling it: it's becomes 'it''s'. The argument is taken by value
    // because replace changes it in place.
    const auto quote = [](QString v) { return u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\''; };
    for (const auto& [title, body] : rows)
        sql += QStringLiteral("INSERT INTO t (title, body) VALUES (") + quote(title) + u',' + quote(body) + QStringLiteral(");\n");
    return sql + QStringLiteral("COMMIT;\n");
}

void IndexDocumentsBareFts5(benchmark::State& state)
{
    const QString script = shared().dir.filePath(QStringLiteral("insert.sql"));
    {
        // The inner block closes the file before the loop, so that the shell finds the whole
        // script on disk.
        QFile out(script);
        out.open(QIODevice::WriteOnly);
        out.write(insertScript(shared().path()).toUtf8());
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The script creates table t, which must not exist yet.
        QFile::remove(shared().bare());
        state.ResumeTiming();
        // The time covers the shell's start and its parsing of the script as well as the inserts.
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {shared().bare(), QStringLiteral(".read ") + script});
        shell.waitForFinished(-1);
        if (shell.exitCode() != 0) state.SkipWithError("sqlite3 failed");
    }
}

void KeywordQuery(benchmark::State& state)
{
    SQLite db(shared().path());
    // Written before the loop and so not timed; OR IGNORE keeps a value that is already there.
    db.run(QStringLiteral("INSERT OR IGNORE INTO index_meta (key, value) VALUES ('chunks.ready', '1')"));
    for (auto _ : state) benchmark::DoNotOptimize(WorkspaceIndex::searchRows(db, QStringLiteral("orchard harvest"), 12, std::nullopt));
}

void KeywordQueryBareFts5(benchmark::State& state)
{
    SQLite db(shared().bare());
    // Both words must occur, each as a prefix: "orchard"* also matches "orchards".
    const QString match = QStringLiteral("\"orchard\"* AND \"harvest\"*");
    for (auto _ : state) {
        // The weights count a match in the title twice as much as one in the body. bm25 gives
        // better matches smaller values, so plain ascending order puts the best first.
        const auto rows = db.query<qint64>(QStringLiteral("SELECT rowid FROM t WHERE t MATCH ? ORDER BY bm25(t, 2.0, 1.0) LIMIT 200"),
                                           {match}, [](SQLite::Statement& s) { return s.int_(0); });
        benchmark::DoNotOptimize(rows);
    }
}

// Benchmarks run in the order they are registered, and these four depend on it: each query needs
// the database that an indexing run before it has left.
BENCHMARK(IndexDocuments)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(IndexDocumentsBareFts5)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(KeywordQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(KeywordQueryBareFts5)->Unit(benchmark::kMillisecond);

// The literal lookup of a pasted passage, 1,500 words of the notes' own
// vocabulary, and of one word repeated 1,500 times, beside one word, all on
// 20,000 notes.
const Library& literalNotes()
{
    // Ended with the program, so that its folder goes too.
    static Library library;
    // The initialiser of this static fills the database on the first call only; later calls return
    // the finished library. Its connection closes when the lambda returns, before literalQuery
    // opens another.
    static const bool filled = [] {
        SQLite db(library.path());
        db.exec(QStringLiteral("CREATE TABLE nodes (id TEXT PRIMARY KEY, parent_id TEXT, kind TEXT NOT NULL, title TEXT NOT "
                               "NULL, path TEXT, mime TEXT, updated_at REAL, deleted_at REAL);"
                               "CREATE TABLE node_text (node_id TEXT PRIMARY KEY, source TEXT, text TEXT);"));
        WorkspaceIndex::createIndexSchema(db);
        QRandomGenerator random(13);
        db.transaction([&] {
            for (int i = 0; i < 20000; ++i) {
                QString text;
                while (text.size() < 900) text += vocabulary()[int(random.bounded(vocabulary().size()))] + u' ';
                const QString id = QStringLiteral("note%1").arg(i);
                db.run(QStringLiteral("INSERT INTO nodes (id, kind, title, updated_at) VALUES (?, 'page', ?, ?)"),
                       {id, QStringLiteral("Note %1").arg(i), i});
                db.run(QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, 'page', ?)"), {id, text});
            }
        });
        // Indexing is finished here, so the queries find all 20,000 notes and none of this work
        // falls into their time.
        while (WorkspaceIndex::drainQueue(db) > 0) {
        }
        db.run(QStringLiteral("INSERT OR IGNORE INTO index_meta (key, value) VALUES ('chunks.ready', '1')"));
        return true;
    }();
    (void)filled;
    return library;
}

// Common body of the three literal benchmarks, which differ only in the query. The first call also
// builds the notes, before the timed loop starts.
void literalQuery(benchmark::State& state, const QString& query)
{
    SQLite db(literalNotes().path());
    for (auto _ : state) benchmark::DoNotOptimize(WorkspaceIndex::keywordRows(db, query, 120, 300, std::nullopt, std::nullopt));
}

void LiteralPassageQuery(benchmark::State& state)
{
    QRandomGenerator random(17);
    // 1,500 draws from 430 words must repeat some of them, about three and a half times each on
    // average.
    QStringList words;
    while (words.size() < 1500) words << vocabulary()[int(random.bounded(vocabulary().size()))];
    literalQuery(state, words.join(u' '));
}

void LiteralRepeatedWordQuery(benchmark::State& state)
{
    // As many words as the passage but only one distinct: 1,500 times seven letters and 1,499
    // spaces, 11,999 characters.
    literalQuery(state, QStringList(1500, QStringLiteral("orchard")).join(u' '));
}

void LiteralOneWordQuery(benchmark::State& state)
{
    literalQuery(state, QStringLiteral("orchard"));
}

BENCHMARK(LiteralPassageQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralRepeatedWordQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(LiteralOneWordQuery)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::PeerRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, as they pick the two results to compare.
    // Printing waits until the run has collected them.
    reporter.print("IndexDocuments", "IndexDocumentsBareFts5", "the sqlite3 shell into bare FTS5",
                   "indexing 10,000 documents", "at most 1");
    reporter.print("KeywordQuery", "KeywordQueryBareFts5", "a bare FTS5 MATCH by bm25", "a keyword query", "at most 1.2");
    reporter.print("LiteralPassageQuery", "LiteralOneWordQuery", "one word", "a pasted 1,500-word query",
                   "at most 2");
    reporter.print("LiteralRepeatedWordQuery", "LiteralOneWordQuery", "one word", "1,500 copies of one word",
                   "at most 2");
    benchmark::Shutdown();
    return 0;
}
