// Item edits on a library with files on disk: moving a folder that holds
// 10,000 items (every stored path under it rewritten in one transaction), and
// trashing and putting back 1,000 items.

#include "library/Library.h"
#include "library/OrderKeys.h"
#include "library/SQLite.h"
#include "platform/UndoManager.h"
#include "search/WorkspaceIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

using namespace corbelia;

namespace {

// The library is declared after the temporary folder, so it is destroyed first and closes before
// its files are removed.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<Library> library;

    Bench()
    {
        library = std::make_unique<Library>(dir.path());
        library->open();
    }

    // Rows and files for `count` files under `folder` (a stored path), in one transaction.
    void addFiles(const std::optional<QString>& parent, const QString& folder, int count)
    {
        std::vector<Node> nodes;
        nodes.reserve(static_cast<size_t>(count));
        // The library is asked for a key once. Each later row takes the key after the one before
        // it, so the batch keeps the order of its numbers.
        QString key = library->nextOrderKey(parent);
        QDir().mkpath(dir.path() + u'/' + folder);
        for (int i = 0; i < count; ++i) {
            Node n;
            n.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            n.spaceID = library->space()->id;
            n.parentID = parent;
            n.title = QStringLiteral("note %1.txt").arg(i);
            n.position = key;
            // Stored paths are relative to the library's folder: with folder "My Space" and i = 3
            // this is "My Space/note 3.txt", and the file is written under that same path in the
            // temporary folder.
            n.path = folder + u'/' + n.title;
            n.createdAt = n.updatedAt = Date::now();
            key = orderKeyAfter(key);
            QFile file(dir.path() + u'/' + *n.path);
            if (file.open(QIODevice::WriteOnly)) file.write("x");
            nodes.push_back(n);
        }
        SQLite& db = *library->db();
        // The rows go straight into the database, past the library's model, so the refresh must
        // follow before a caller asks for the new items.
        db.transaction([&] { Library::insertNodeRows(nodes, db); });
        library->refresh();
    }
};

void BM_MoveFolderOf10000(benchmark::State& state)
{
    // Google Benchmark may call this function several times while it settles on an iteration
    // count; each call builds a new library, outside the timed loop.
    Bench bench;
    Library& library = *bench.library;
    const QString a = library.newNode(NodeKind::folder, QStringLiteral("A"), std::nullopt, {}, {}, false)->id;
    const QString b = library.newNode(NodeKind::folder, QStringLiteral("B"), std::nullopt, {}, {}, false)->id;
    const Node big = *library.newNode(NodeKind::folder, QStringLiteral("Big"), a, {}, {}, false);
    bench.addFiles(big.id, *big.path, static_cast<int>(state.range(0)));
    bool toB = true;
    for (auto _ : state) {
        // The target alternates, A to B and then B to A, so that each iteration really changes the
        // folder's parent.
        const QStringList moved = library.move({big.id}, toB ? b : a);
        // Only the folder passed in is counted in the result, not the items below it, hence 1.
        if (moved.size() != 1) state.SkipWithError("the folder did not move");
        toB = !toB;
        state.PauseTiming();
        // Cleared off the clock, so that undo actions do not pile up across iterations.
        library.undo().removeAllActions();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(state.range(0));
}

void BM_TrashAndPutBack1000(benchmark::State& state)
{
    Bench bench;
    Library& library = *bench.library;
    bench.addFiles(std::nullopt, QStringLiteral("My Space"), static_cast<int>(state.range(0)));
    QStringList ids;
    // The ids are read back from the model once; trashing and putting back keeps them valid for
    // the next iteration.
    for (const Node& n : library.children(std::nullopt)) ids.push_back(n.id);
    for (auto _ : state) {
        // The reported time covers both halves, the trashing and the return.
        if (library.moveToTrash(ids).size() != ids.size()) state.SkipWithError("not all were trashed");
        if (library.putBack(ids).size() != ids.size()) state.SkipWithError("not all came back");
        state.PauseTiming();
        library.undo().removeAllActions();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(BM_MoveFolderOf10000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrashAndPutBack1000)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Must come before the benchmarks run, as they construct their libraries themselves.
    WorkspaceIndex::registerWithLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
