// The library folder's watch through a churn of file operations: a library
// of 20,000 files in 800 folders, then a shell loop of 5,000 operations with
// 70 folder renames and moves among them while the library runs. Reports the
// resident memory before, at its highest during the churn, once the watch is
// quiet again, and after the allocator has been asked to give back what it
// keeps.

#include "library/DiskSync.h"
#include "library/Library.h"
#include "library/Upkeep.h"
#include "search/WorkspaceIndex.h"
#include "media/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <random>
#include <vector>

using namespace corbelia;

namespace {

constexpr int folderCount = 800;
constexpr int filesPerFolder = 25;
constexpr int operations = 5000;
constexpr int folderMoves = 70;

// Resident memory of this process in MiB, read from the kernel.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    if (fields.size() < 2) return 0;
    return fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool idle(Library& library)
{
    DiskSync& sync = library.diskSync();
    return library.watcher() && sync.quiet() && FileArrivals::arrivingPaths().isEmpty();
}

// Runs the event loop until the watch has been idle for `quiet` on end, or
// `limit` has passed; samples the resident memory meanwhile.
bool settle(Library& library, int quietMs, int limitMs, double& highest)
{
    QElapsedTimer total, calm;
    total.start();
    calm.start();
    while (total.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        highest = std::max(highest, residentMiB());
        if (!idle(library)) calm.restart();
        else if (calm.elapsed() >= quietMs) return true;
    }
    return false;
}

// The churn as one shell script (one command a line, stopping at the first
// that fails), from a model of the tree so that every
// command succeeds: creations, removals, renames of files, and folder renames
// and moves spread through it.
QString churnScript(std::mt19937& random)
{
    std::vector<QString> folders, files;
    for (int f = 0; f < folderCount; ++f) {
        folders.push_back(QStringLiteral("d%1").arg(f));
        for (int i = 0; i < filesPerFolder; ++i) files.push_back(QStringLiteral("d%1/f%2.txt").arg(f).arg(i));
    }
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    const auto quoted = [](const QString& path) { return u'\'' + path + u'\''; };
    QStringList script{QStringLiteral("cd 'My Space'")};
    int made = 0;
    for (int step = 0; step < operations; ++step) {
        if (step % (operations / folderMoves) == 0 && step / (operations / folderMoves) < folderMoves) {
            // A top folder renamed; every path below it follows.
            const size_t at = pick(folders.size());
            const QString from = folders[at];
            const QString to = QStringLiteral("r%1").arg(made++);
            script << QStringLiteral("mv ") + quoted(from) + u' ' + quoted(to);
            folders[at] = to;
            for (QString& file : files)
                if (file.startsWith(from + u'/')) file = to + file.mid(from.size());
            continue;
        }
        const int kind = std::uniform_int_distribution<int>(0, 2)(random);
        if (kind == 0 || files.empty()) {
            const QString file = folders[pick(folders.size())] + QStringLiteral("/n%1.txt").arg(made++);
            script << QStringLiteral("echo x > ") + quoted(file);
            files.push_back(file);
        } else if (kind == 1) {
            const size_t at = pick(files.size());
            script << QStringLiteral("rm ") + quoted(files[at]);
            files.erase(files.begin() + std::ptrdiff_t(at));
        } else {
            const size_t at = pick(files.size());
            const QString to = folders[pick(folders.size())] + QStringLiteral("/m%1.txt").arg(made++);
            script << QStringLiteral("mv ") + quoted(files[at]) + u' ' + quoted(to);
            files[at] = to;
        }
    }
    return script.join(u'\n') + u'\n';
}

void BM_SyncThroughAChurnOf5000Operations(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        double highest = 0;
        const double beforeOpen = residentMiB();
        Library library(dir.path());
        library.open();
        Upkeep::waitForUpkeep();
        // The tree arrives while the library watches, as a copy in Files would.
        const QString space = dir.path() + QStringLiteral("/My Space");
        for (int f = 0; f < folderCount; ++f) {
            const QString folder = space + QStringLiteral("/d%1").arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < filesPerFolder; ++i) {
                QFile file(folder + QStringLiteral("/f%1.txt").arg(i));
                if (file.open(QIODevice::WriteOnly)) file.write("some words " + QByteArray::number(i));
            }
        }
        if (!settle(library, 3000, 600000, highest)) {
            state.SkipWithError("the first sync did not finish");
            break;
        }
        const double opened = residentMiB();
        std::mt19937 random(18);
        const QString script = churnScript(random);
        QElapsedTimer timer;
        timer.start();
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        // Read from its input: as one argument the script is longer than
        // the kernel takes for a single argument.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-e")});
        shell.write(script.toUtf8());
        shell.closeWriteChannel();
        highest = opened;
        while (shell.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            highest = std::max(highest, residentMiB());
        }
        if (shell.exitCode() != 0) {
            state.SkipWithError("the churn script failed");
            break;
        }
        if (!settle(library, 5000, 600000, highest)) {
            state.SkipWithError("the watch did not go quiet");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        const double quiet = residentMiB();
        ::malloc_trim(0);
        const double trimmed = residentMiB();
        state.counters["items"] = double(library.nodes().size());
        state.counters["rss_before_open_MiB"] = beforeOpen;
        state.counters["rss_opened_MiB"] = opened;
        state.counters["rss_highest_MiB"] = highest;
        state.counters["rss_quiet_MiB"] = quiet;
        state.counters["rss_trimmed_MiB"] = trimmed;
    }
}

} // namespace

BENCHMARK(BM_SyncThroughAChurnOf5000Operations)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WorkspaceIndex::registerWithLibrary();
    ImageStore::registerServices(); // pictures measured as in the application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
