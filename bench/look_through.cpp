// Proposing folders for a tree of 50,000 files (ten picked folders of 5,000
// documents each, the walk's own limit per folder) beside find(1) listing
// the same tree with its sizes. Aim: the look-through at most as long as find.
// Both walk a tree already written to the disk, after one walk of their own
// that is not timed, so that neither pays for the tree's writing or a first
// walk the other does not.
#include "PeerRatio.h"
#include "onboarding/MacScan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

struct Tree {
    QTemporaryDir dir;
    QStringList picked;
    Tree()
    {
        const char* kinds[] = {"pdf", "docx", "md", "xlsx", "pptx"};
        for (int f = 0; f < 10; ++f) {
            const QString top = dir.path() + QStringLiteral("/Top%1").arg(f);
            picked.append(top);
            for (int i = 0; i < 5000; ++i) {
                const QString folder = top + QStringLiteral("/A%1/B%2").arg(i % 7).arg(i % 31);
                if (i < 7 * 31) QDir().mkpath(folder);
                QFile file(folder + QStringLiteral("/doc%1.%2").arg(i).arg(QString::fromLatin1(kinds[i % 5])));
                if (!file.open(QIODevice::WriteOnly)) std::abort();
            }
        }
        ::sync();
    }
};

Tree& tree()
{
    static Tree t;
    return t;
}

void LookThrough(benchmark::State& state)
{
    Tree& t = tree();
    corbelia::MacScan::Snapshot library;
    library.root = t.dir.path() + QStringLiteral("/Library");
    std::atomic<bool> stop = false;
    int suggested = corbelia::MacScan::lookThrough(t.picked, library, stop).suggested;
    for (auto _ : state) suggested = corbelia::MacScan::lookThrough(t.picked, library, stop).suggested;
    if (suggested != 50000) state.SkipWithError("the look-through missed documents");
    state.counters["files"] = suggested;
}

bool found(const Tree& t)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), QStringList(t.picked) << QStringLiteral("-printf") << QStringLiteral("%s %p\\n"));
    return find.waitForFinished(120000) && find.exitCode() == 0;
}

void Find(benchmark::State& state)
{
    Tree& t = tree();
    found(t);
    for (auto _ : state)
        if (!found(t)) state.SkipWithError("find failed");
}

BENCHMARK(LookThrough)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Find)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corbelia::bench::PeerRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print("LookThrough", "Find", "find", "looking through picked folders", "at most 1");
    std::printf("look_through: aim at most as long as find\n");
    benchmark::Shutdown();
    return 0;
}
