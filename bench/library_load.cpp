// Opening and loading a library of 10,000 and 100,000 items, beside reading
// the same rows raw through the SQLite C interface.

#include "PeerRatio.h"
#include "library/Housekeeping.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "search/WorkspaceIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using namespace corbelia;

namespace {

long startKiB = 0;

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// One library folder per size, made once: folders, files and pages with
// titles and paths like a person's.
struct Fixture {
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
};

const QString& fixtureRoot(int count)
{
    static std::map<int, Fixture> made;
    auto it = made.find(count);
    if (it != made.end()) return it->second.root;
    Fixture f;
    f.dir = std::make_unique<QTemporaryDir>();
    f.root = f.dir->path() + QStringLiteral("/Library");
    QDir().mkpath(f.root + QStringLiteral("/.corbelia"));
    // Made in a child process, so that the making does not count in this
    // process's peak memory.
    const pid_t child = fork();
    if (child == 0) {
        SQLite db(f.root + QStringLiteral("/.corbelia/library.sqlite"));
        Library::makeSchema(db);
        db.run(QStringLiteral("INSERT INTO spaces VALUES ('space', 'personal', 'My Space', 'local', 'My Space', 0)"));
        static const char* words[] = {"Quarterly", "report", "budget", "draft", "Notes", "meeting", "design",
                                      "Invoice", "photo", "holiday", "research", "summary", "plan", "Letter",
                                      "contract", "review", "ideas", "project", "final", "v2"};
        static const char* exts[] = {"pdf", "docx", "jpg", "png", "md", "xlsx", "txt", "pptx", "mov", "csv"};
        static const char* mimes[] = {"application/pdf", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                      "image/jpeg", "image/png", "text/markdown",
                                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                                      "text/plain", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
                                      "video/quicktime", "text/csv"};
        QRandomGenerator rng(42);
        std::vector<std::pair<QString, QString>> folders = {{QString(), QStringLiteral("My Space")}};
        db.transaction([&] {
            auto insert = db.prepare(QStringLiteral(
                "INSERT INTO nodes (id, space_id, parent_id, kind, title, icon, color, x, y, position, path, "
                "created_at, updated_at, mime, byte_size, width, height) VALUES (?, 'space', ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?)"));
            auto page = db.prepare(QStringLiteral("INSERT INTO pages VALUES (?, ?, ?)"));
            for (int i = 0; i < count; ++i) {
                const auto& [parentID, parentPath] = folders[rng.bounded(static_cast<int>(folders.size()))];
                QString title;
                const int n = 2 + rng.bounded(4);
                for (int w = 0; w < n; ++w) title += (w ? QStringLiteral(" ") : QString()) + QString::fromLatin1(words[rng.bounded(20)]);
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                const int roll = rng.bounded(100);
                const std::optional<QString> parent = parentID.isEmpty() ? std::nullopt : std::optional<QString>(parentID);
                const QString position = QStringLiteral("a") + QString::number(i, 36);
                const double t = 1.7e9 + i;
                if (roll < 8) {
                    const QString path = parentPath + u'/' + title + u' ' + QString::number(i);
                    insert->bind({id, parent, "folder", title, nullptr, "blue", i % 40 * 260.0, i / 40 * 200.0, position,
                                  path, t, t, nullptr, nullptr, nullptr, nullptr});
                    folders.emplace_back(id, path);
                } else if (roll < 88) {
                    const int e = rng.bounded(10);
                    const QString name = title + u' ' + QString::number(i) + u'.' + QString::fromLatin1(exts[e]);
                    const bool picture = e == 2 || e == 3;
                    insert->bind({id, parent, "file", name, nullptr, "gray", i % 40 * 260.0, i / 40 * 200.0, position,
                                  parentPath + u'/' + name, t, t, mimes[e], qint64(rng.bounded(1 << 24)),
                                  picture ? SQLite::Value(4032) : SQLite::Value(), picture ? SQLite::Value(3024) : SQLite::Value()});
                } else {
                    insert->bind({id, parent, "page", title, i % 3 ? SQLite::Value() : SQLite::Value("📝"), "gray",
                                  i % 40 * 260.0, i / 40 * 200.0, position, nullptr, t, t, nullptr, nullptr, nullptr, nullptr});
                    page->bind({id, "{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\"}]}", t});
                    page->run();
                }
                insert->run();
            }
        });
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    made[count] = std::move(f);
    return made[count].root;
}

// The library's rows read through the C interface, every column touched.
void rawRead(const QString& root)
{
    const QByteArray path = (root + QStringLiteral("/.corbelia/library.sqlite")).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, space_id, parent_id, kind, title, icon, color, x, y, position, path, "
                       "created_at, updated_at, deleted_at, mime, byte_size, width, height, url FROM nodes",
                       -1, &s, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < 19; ++c) {
            if (c == 7 || c == 8 || c == 11 || c == 12 || c == 13)
                benchmark::DoNotOptimize(sqlite3_column_double(s, c));
            else if (c >= 15 && c <= 17)
                benchmark::DoNotOptimize(sqlite3_column_int64(s, c));
            else {
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                bytes += static_cast<size_t>(sqlite3_column_bytes(s, c));
            }
        }
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT node_id, updated_at FROM pages", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
        benchmark::DoNotOptimize(sqlite3_column_double(s, 1));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The later loads' and the raw reads' medians by library size, for the
// closing table.
std::map<int, std::pair<double, double>>& loadMedians()
{
    static std::map<int, std::pair<double, double>> medians;
    return medians;
}

// One open and load, the timed part of both benchmarks below, and how many
// raw reads of the same rows one load takes ("times_raw_read": the median
// load over the median of as many raw reads of the same rows, each timed
// after its load with the timing paused, so that a spell of load on the
// machine falls on both and one slow pass of either decides nothing). The
// memory figures are the process's own (resident size, its high-water
// mark), so they mean something only for the first large library this
// process opens.
void timeLoads(benchmark::State& state, const QString& root, bool countMemory)
{
    long retainedKiB = 0;
    std::vector<double> loads, reads;
    for (auto _ : state) {
        const long before = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        auto library = std::make_unique<Library>(root);
        library->open();
        loads.push_back(secondsSince(start));
        if (!library->db() || library->nodes().size() != state.range(0)) state.SkipWithError("load failed");
        retainedKiB = statusKiB("VmRSS") - before;
        benchmark::DoNotOptimize(library->children().size());
        state.PauseTiming();
        library.reset();
        // The raw read counts in no figure but the ratio.
        const auto read = std::chrono::steady_clock::now();
        rawRead(root);
        reads.push_back(secondsSince(read));
        state.ResumeTiming();
    }
    if (!loads.empty()) {
        const double load = median(loads), raw = median(reads);
        state.counters["median_load_ms"] = load * 1e3;
        state.counters["median_raw_read_ms"] = raw * 1e3;
        state.counters["times_raw_read"] = load / raw;
        if (!countMemory) loadMedians()[int(state.range(0))] = {load * 1e3, raw * 1e3};
    }
    if (!countMemory) return;
    state.counters["retained_MiB"] = retainedKiB / 1024.0;
    state.counters["peak_MiB"] = statusKiB("VmHWM") / 1024.0;
    state.counters["peak_over_start_MiB"] = (statusKiB("VmHWM") - startKiB) / 1024.0;
}

// The first launch after an upgrade: the one-time thumbnail checks walk
// every item, since no event loop runs here to record that they are done.
// Registered first, so that it is the run's first large library.
void BM_LibraryFirstLoad(benchmark::State& state)
{
    timeLoads(state, fixtureRoot(static_cast<int>(state.range(0))), true);
}

// Every later launch: one open first runs the one-time checks to their end
// and lets them record that they are done, as the application's loop does.
void BM_LibraryLoad(benchmark::State& state)
{
    const QString root = fixtureRoot(static_cast<int>(state.range(0)));
    {
        Library library(root);
        library.open();
        for (int turn = 0; turn < 3; ++turn) {
            library.work().pool().waitForDone();
            QCoreApplication::processEvents();
        }
    }
    timeLoads(state, root, false);
}

// The same rows read through the C interface, every column touched.
void BM_RawRead(benchmark::State& state)
{
    const QString root = fixtureRoot(static_cast<int>(state.range(0)));
    for (auto _ : state) rawRead(root);
}

// The snapshot read alone, all on one thread: a load with no pool to read on.
void BM_ReadSnapshot(benchmark::State& state)
{
    const QString root = fixtureRoot(static_cast<int>(state.range(0)));
    SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
    for (auto _ : state) {
        std::optional<Library::Snapshot> snapshot = Library::Snapshot::read(db);
        benchmark::DoNotOptimize(snapshot->nodes.size());
        state.PauseTiming();
        snapshot.reset();
        state.ResumeTiming();
    }
}

// A reload that finds every row as the model holds it: what the main thread
// pays for a reload after a change elsewhere. (Into an empty model a
// snapshot's map is taken as it is.)
void BM_ApplySnapshot(benchmark::State& state)
{
    const QString root = fixtureRoot(static_cast<int>(state.range(0)));
    SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
    const Library::Snapshot snapshot = Library::Snapshot::read(db);
    const auto copy = [&] {
        // A copy of its own, as a read hands it over.
        Library::Snapshot made = snapshot;
        made.nodes.detach();
        return made;
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto library = std::make_unique<Library>(root);
        library->reload(copy());
        Library::Snapshot again = copy();
        state.ResumeTiming();
        library->reload(std::move(again));
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
}

// The window's own refresh of a library it holds: with nothing written
// since the last one, after another process changed a row, and after this
// process changed one on the library's connection. A write makes the cache
// of the file stale in every connection but the writer's.
void BM_Refresh(benchmark::State& state)
{
    const QString root = fixtureRoot(static_cast<int>(state.range(0)));
    Library library(root);
    library.open();
    library.work().pool().waitForDone();
    SQLite other(root + QStringLiteral("/.corbelia/library.sqlite"));
    SQLite* writer = state.range(1) == 1 ? &other : state.range(1) == 2 ? library.db() : nullptr;
    const QString id = library.nodes().cbegin().key();
    int turn = 0;
    for (auto _ : state) {
        if (writer) {
            state.PauseTiming();
            writer->run(QStringLiteral("UPDATE nodes SET title = ? WHERE id = ?"), {QString::number(++turn), id});
            state.ResumeTiming();
        }
        library.refresh();
    }
    if (library.nodes().size() != state.range(0)) state.SkipWithError("refresh lost rows");
}

// What the launch's housekeeping pays to find the temporaries of cut-off
// saves beside every file item (here none are left).
void BM_SaveLeftovers(benchmark::State& state)
{
    const QString root = fixtureRoot(static_cast<int>(state.range(0)));
    SQLite db(root + QStringLiteral("/.corbelia/library.sqlite"));
    QStringList paths;
    for (QString& path : db.query<QString>(QStringLiteral("SELECT path FROM nodes WHERE kind = 'file'"), {},
                                           [](SQLite::Statement& s) { return s.string(0); }))
        paths.push_back(std::move(path));
    for (auto _ : state) Housekeeping::removeSaveLeftovers(root, paths, 0);
}

// A load reads its rows on a thread of the library's pool while it builds
// the model: their CPU time is the whole process's, beside the wall time.
// The first load runs once, so that its memory figures are one load's.
BENCHMARK(BM_LibraryFirstLoad)->Arg(100000)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// At least nine loads of each, whose median makes the ratio.
BENCHMARK(BM_LibraryLoad)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(9)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSnapshot)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySnapshot)->Arg(100000)->Unit(benchmark::kMillisecond);
// A few each: the first after the load, the others as every later one.
BENCHMARK(BM_Refresh)->Args({100000, 0})->Args({100000, 1})->Args({100000, 2})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLeftovers)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WorkspaceIndex::registerWithLibrary();
    startKiB = statusKiB("VmRSS");
    qputenv("CORBELIA_LIBRARY", QByteArray()); // the bench's own folders only
    // The fixtures are made in forked children, so they are all made before
    // any library has started its worker threads: a child forked while
    // another thread holds a lock would wait on it for ever.
    for (const int count : {10'000, 100'000}) fixtureRoot(count);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (const auto it = loadMedians().find(100'000); it != loadMedians().end())
        bench::tableRow("loading 100,000 items, median of 9", "the raw read of the same rows", it->second.first,
                        it->second.second, "at most 1");
    benchmark::Shutdown();
    return 0;
}
