// Importing exports of 200,000 pages in the shapes that make the parent walks
// long: one chain listed deepest first, the same chain under a deleted top,
// all at the top, and one long cycle.

#include "library/Importer.h"
#include "search/WorkspaceIndex.h"
#include "media/ImageStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace corbelia;

namespace {

constexpr int items = 200000;

enum class Shape { Chain, DeletedChain, Flat, Cycle };

QByteArray id(int n)
{
    return QStringLiteral("6f1a0c4e-0000-4000-8000-%1").arg(n, 12, 16, QChar(u'0')).toLatin1();
}

// Node n's parent is n - 1 in a chain, n + 1 around the cycle; the deepest
// node comes first in the file.
QByteArray exportOf(Shape shape)
{
    QByteArray out = "{\"spaces\": [{\"id\": \"s\", \"name\": \"Work\"}], \"nodes\": [";
    for (int i = items - 1; i >= 0; --i) {
        out += "{\"id\": \"" + id(i) + "\", \"space_id\": \"s\", \"kind\": \"page\", \"title\": \"Page\"";
        if ((shape == Shape::Chain || shape == Shape::DeletedChain) && i > 0)
            out += ", \"parent_node_id\": \"" + id(i - 1) + '"';
        if (shape == Shape::Cycle) out += ", \"parent_node_id\": \"" + id((i + 1) % items) + '"';
        if (shape == Shape::DeletedChain && i == 0) out += ", \"deleted_at\": \"2024-03-01T10:00:00Z\"";
        out += i > 0 ? "}, " : "}";
    }
    return out + "]}";
}

void BM_Import200000Pages(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    QTemporaryDir scratch;
    Importer importer;
    importer.exportFile = scratch.path() + QStringLiteral("/export.json");
    importer.uploads = scratch.path() + QStringLiteral("/uploads");
    QFile file(importer.exportFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(exportOf(shape)) < 0) {
        state.SkipWithError("the export couldn't be written");
        return;
    }
    file.close();
    int run = 0;
    for (auto _ : state) {
        importer.root = scratch.path() + QStringLiteral("/library %1").arg(run++);
        QElapsedTimer timer;
        timer.start();
        const Importer::Counts counts = importer.run();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (counts.pages + counts.inTrash != items) state.SkipWithError("not every page was imported");
    }
}

} // namespace

BENCHMARK(BM_Import200000Pages)
    ->ArgName("shape") // 0 chain, 1 chain under a deleted top, 2 flat, 3 cycle
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
