// Scanning a tree of 100,000 files in 5,000 folders beside find(1) on the same
// tree in the same run, and planning the scan against a library that knows
// the same 100,000 items.

#include "library/DiskPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

using namespace corbelia;

namespace {

constexpr int kTopFolders = 50;
constexpr int kSubFolders = 99; // 50 + 50 × 99 = 5,000 folders
// 5,000 folders of 20 files give the 100,000 files.
constexpr int kFilesPerFolder = 20;

// One tree for the whole run, in memory where the system has room for it:
// some disks take a minute to remove 100,000 files.
struct Tree {
    // Owns the folder on disk. The one Tree is a static local of `tree()`, so the files stay until
    // the process ends and are removed after `main` returns.
    std::unique_ptr<QTemporaryDir> dir;
    QString root;
    int files = 0;
};

// Builds the tree on the first call and hands back the same one afterwards. Each benchmark calls
// it before starting its timer, so making the files is never part of a measured time.
const Tree& tree()
{
    static Tree made = [] {
        Tree t;
        const QString place =
            ::access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm") : QDir::tempPath();
        t.dir = std::make_unique<QTemporaryDir>(place + QStringLiteral("/corbelia-bench-XXXXXX"));
        t.root = t.dir->path();
        static const char* words[] = {"Quarterly", "report", "budget", "draft", "Notes", "meeting", "design",
                                      "Invoice", "photo", "holiday", "research", "summary"};
        static const char* exts[] = {"pdf", "docx", "jpg", "png", "md", "xlsx", "txt", "pptx"};
        const QByteArray base = QFile::encodeName(t.root);
        int n = 0;
        const auto fill = [&](const QByteArray& folder) {
            ::mkdir(folder.constData(), 0755);
            // `n` runs on across folders, which keeps every file name distinct, and it picks the
            // words and the extension: file 13 is "report report 13.xlsx" (13 % 12 = 1, 13 / 12 =
            // 1, 13 % 8 = 5). It also advances when a file can't be opened, so such a gap shows up
            // in the entry check of `BM_Scan`.
            for (int f = 0; f < kFilesPerFolder; ++f, ++n) {
                const QByteArray name = folder + '/' + words[n % 12] + ' ' + words[(n / 12) % 12] + ' '
                                        + QByteArray::number(n) + '.' + exts[n % 8];
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t written = ::write(fd, name.constData(), n % 97);
                    ::close(fd);
                }
            }
        };
        for (int top = 0; top < kTopFolders; ++top) {
            const QByteArray folder = base + "/Folder " + QByteArray::number(top);
            // The top folder must be filled before its subfolders, because `mkdir` makes only one
            // level at a time.
            fill(folder);
            for (int sub = 0; sub < kSubFolders; ++sub) fill(folder + "/Sub " + QByteArray::number(sub));
        }
        t.files = n;
        std::fprintf(stderr, "tree: %d files in %d folders under %s\n", n, kTopFolders * (kSubFolders + 1),
                     qPrintable(place));
        return t;
    }();
    return made;
}

// Mean wall-clock seconds per iteration, left by the benchmarks for the closing line in `main`. A
// value stays 0 when its benchmark was filtered out.
double scanSeconds = 0, findSeconds = 0, planSeconds = 0;

void BM_Scan(benchmark::State& state)
{
    const Tree& t = tree();
    QElapsedTimer timer;
    qint64 entries = 0;
    timer.start();
    for (auto _ : state) {
        const DiskPlan::Listing listing = DiskPlan::walk({QString()}, t.root);
        // Starts again on each pass, so the check after the loop sees the count of one walk, not
        // the sum of all five.
        entries = 0;
        for (const auto& list : listing) entries += list.size();
        benchmark::DoNotOptimize(entries);
    }
    scanSeconds = timer.nsecsElapsed() / 1e9 / static_cast<double>(state.iterations());
    // Folders are entries too, but the root isn't: 100,000 files + 50 × 100 folders = 105,000.
    if (entries != t.files + kTopFolders * (kSubFolders + 1)) state.SkipWithError("the scan missed items");
    state.counters["entries"] = static_cast<double>(entries);
}

// The same facts (identity, size, time, path) of every item, written by find.
void BM_Find(benchmark::State& state)
{
    const Tree& t = tree();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        // A new process for each iteration, so find's start-up is part of its time.
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        // The doubled backslash leaves `\n` for find itself to turn into a line end.
        find.start(QStringLiteral("find"), {t.root, QStringLiteral("-printf"), QStringLiteral("%i %s %T@ %p\\n")});
        if (!find.waitForFinished(120000) || find.exitCode() != 0) state.SkipWithError("find failed");
    }
    findSeconds = timer.nsecsElapsed() / 1e9 / static_cast<double>(state.iterations());
}

// A library that knows every scanned item as it is on disk.
void BM_Plan(benchmark::State& state)
{
    const bool ignoresCase = state.range(0) != 0;
    const Tree& t = tree();
    const DiskPlan::Listing listing = DiskPlan::walk({QString()}, t.root);
    QList<DiskPlan::Known> known;
    QSet<QString> folders{QString()};
    int id = 0;
    for (const auto& list : listing)
        for (const DiskPlan::Entry& e : list) {
            // Made from the same listing that is planned against, so nothing differs between
            // library and disk. Folders carry no size.
            known.append({QString::number(id++), e.path, e.folder, e.inode,
                          e.folder ? std::nullopt : std::optional<qint64>(e.size), e.modified});
            // Keys must be made with the same `ignoresCase` that `plan` is given below.
            if (e.folder) folders.insert(DiskPlan::pathKey(e.path, ignoresCase));
        }
    QElapsedTimer timer;
    timer.start();
    qsizetype actions = 0;
    for (auto _ : state) {
        const auto result = DiskPlan::plan(listing, known, {}, folders, true, ignoresCase);
        actions = result.actions.size();
        benchmark::DoNotOptimize(actions);
    }
    // Only the case-sensitive run reaches the closing line; the other shows in the benchmark's own
    // table.
    if (!ignoresCase) planSeconds = timer.nsecsElapsed() / 1e9 / static_cast<double>(state.iterations());
    // Any action here means the plan saw a change where there was none, so its time would not be
    // that of an unchanged tree.
    if (actions != 0) state.SkipWithError("an unchanged tree gave actions");
    state.counters["known"] = static_cast<double>(known.size());
}

BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Plan)->ArgName("ignoresCase")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio needs both times. The plan's time isn't checked and prints as 0.000 if `BM_Plan`
    // didn't run.
    if (scanSeconds > 0 && findSeconds > 0)
        std::printf("disk_plan: scan %.3f s, find %.3f s, scan/find %.2f (aim: at most 2); plan %.3f s (aim: under 0.3 s)\n",
                    scanSeconds, findSeconds, scanSeconds / findSeconds, planSeconds);
    return 0;
}
