// Adding a folder of 10,000 small files in 500 folders from inside the
// library (so every file is copied), beside `cp -r` of the same folder in the
// same run. Each side starts with nothing left to write to the disk (the
// source just made, the other side's copies): the library's commits wait for
// the disk, and on a file system that writes files' data before the commit
// that names them they would otherwise write out what the setup or cp left.

#include "PeerRatio.h"
#include "library/Library.h"
#include "search/WorkspaceIndex.h"
#include "media/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>

using namespace corbelia;

namespace {

void makeSource(const QString& at, int folders, int filesEach)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = at + QStringLiteral("/folder %1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < filesEach; ++i) {
            QFile file(folder + QStringLiteral("/note %1.txt").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray("some words of a note ") + QByteArray::number(i));
        }
    }
}

double secondsOfCopy(const QString& from, const QString& to)
{
    ::sync();
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to});
    return timer.nsecsElapsed() / 1e9;
}

void BM_AddFolderOf10000Files(benchmark::State& state)
{
    QTemporaryDir scratch;
    // The library must not lie in the temporary folder, whose items are staged first.
    QDir().mkpath(scratch.path() + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (scratch.path() + QStringLiteral("/tmp")).toUtf8());
    QDir dir(scratch.path() + QStringLiteral("/library"));
    dir.mkpath(QStringLiteral("."));
    Library library(dir.path());
    library.open();
    const QString source = dir.path() + QStringLiteral("/Source");
    makeSource(source, 500, 20);
    double copying = 0;
    double adding = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const QString target = QStringLiteral("Round %1").arg(round);
        const std::optional<Node> folder =
            library.newNode(NodeKind::folder, target, std::nullopt, {}, std::nullopt, false);
        if (!folder) {
            state.SkipWithError("no target folder");
            break;
        }
        ::sync();
        QElapsedTimer timer;
        timer.start();
        bool finished = false;
        QStringList added;
        // Waits in an event loop: processEvents with a time limit never
        // sleeps, and its spinning took a core from the addition it timed.
        QEventLoop waiting;
        library.addFiles({source}, folder->id, false, [&](const QStringList& ids) {
            added = ids;
            finished = true;
            waiting.quit();
        });
        if (!finished) waiting.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        adding += seconds;
        if (added.size() != 1) state.SkipWithError("the folder was not added");
        // Beside the library on the same disk, not inside it: copies inside
        // would be found by the library's folder watch and brought in while
        // the next round is timed.
        copying += secondsOfCopy(source, scratch.path() + QStringLiteral("/cp %1").arg(round));
    }
    state.counters["items"] = 10500;
    state.counters["cp_r_s"] = copying / round;
    state.counters["add_s"] = adding / round;
    state.counters["ratio"] = copying > 0 ? adding / copying : 0;
    if (round > 0 && copying > 0)
        bench::tableRow("adding a folder of 10,000 files", "cp -r", adding / round * 1e3, copying / round * 1e3,
                        "at most 1.5");
}

} // namespace

BENCHMARK(BM_AddFolderOf10000Files)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
