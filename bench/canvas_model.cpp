// The canvas model over a folder of 10,000 cards, at zoom 1 and at the
// overview zoom: one refresh pass (placement and culling), one pan step and
// one hit test.

#include "canvas/model/CanvasModel.h"
#include "canvas/cards/Fans.h"
#include "library/Library.h"
#include "library/Upkeep.h"
#include "library/SQLite.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace corbelia;

namespace {

constexpr int cardCount = 10000;
constexpr double overviewZoom = 0.3;

std::unique_ptr<QTemporaryDir> dir;
std::unique_ptr<Library> made;

// One library of 10,000 pages in a 100 x 100 grid, made once.
Library& library()
{
    if (made) return *made;
    dir = std::make_unique<QTemporaryDir>();
    const QString root = dir->path() + QStringLiteral("/Library");
    QDir().mkpath(root);
    WorkspaceIndex::registerWithLibrary();
    made = std::make_unique<Library>(root);
    made->open();
    Upkeep::waitForUpkeep();
    SQLite& db = *made->db();
    const QString space = made->space()->id;
    db.transaction([&] {
        auto insert = db.prepare(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, "
                                                "x, y, created_at, updated_at) VALUES (?, ?, NULL, 'page', ?, ?, ?, "
                                                "?, 0, 0)"));
        for (int i = 0; i < cardCount; ++i) {
            insert->bind({newNodeID(), space, QStringLiteral("Page %1").arg(i),
                          QStringLiteral("a%1").arg(i, 6, 10, QLatin1Char('0')), double((i % 100) * 220),
                          double((i / 100) * 270)});
            insert->run();
        }
    });
    made->refresh();
    Fans::shared().setLibrary(made.get());
    return *made;
}

// A 1440 x 900 canvas looking at the middle of the grid, its cards settled.
std::unique_ptr<CanvasModel> canvasAt(double zoom)
{
    auto model = std::make_unique<CanvasModel>(library());
    model->setViewport(QSizeF(1440, 900));
    model->moveCamera({11000, 13500, zoom}, false, std::nullopt);
    for (int i = 0; i < 10000 && !model->pending().isEmpty(); ++i) model->frameTick();
    return model;
}

void RefreshPass(benchmark::State& state)
{
    const double zoom = state.range(0) == 0 ? 1.0 : overviewZoom;
    auto model = canvasAt(zoom);
    for (auto _ : state) {
        // A library change: the placement is built again, then culled.
        library().bumpRevision();
        model->refreshCards();
        benchmark::DoNotOptimize(model->cards().size());
    }
    state.counters["drawn"] = double(model->cards().size());
    state.counters["inCull"] = double(model->cullCount());
    state.counters["overview"] = model->overview() ? 1 : 0;
}

void PanStep(benchmark::State& state)
{
    const double zoom = state.range(0) == 0 ? 1.0 : overviewZoom;
    auto model = canvasAt(zoom);
    double step = 6;
    for (auto _ : state) {
        model->pan(step, 2);
        step = -step;
    }
}

void HitTest(benchmark::State& state)
{
    const double zoom = state.range(0) == 0 ? 1.0 : overviewZoom;
    auto model = canvasAt(zoom);
    const QPointF centre(720, 450);
    for (auto _ : state) benchmark::DoNotOptimize(model->card(centre, {}));
}

} // namespace

// Argument 0: zoom 1; argument 1: the overview zoom.
BENCHMARK(RefreshPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(HitTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Fans::shared().setLibrary(nullptr);
    made.reset(); // before the application goes
    dir.reset();
    return 0;
}
