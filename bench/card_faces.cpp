// Drawing card faces with warm caches: 1,000 page cards with their excerpts
// and 1,000 file cards with their text heads, each at zoom 1 on a canvas
// painter, as a canvas repaint would, at a screen scale of 2.2 (zoom 1 on
// a display of two pixels a point) and of 1.1 (one pixel a point). The aim
// is under 4 ms per 100 cards. Beside them, at each scale, what a canvas
// that keeps every card's face whole would pay: 100 cards' own finished
// pictures with their shadows, made beforehand and each copied once a frame
// (the peer); and the least a frame of cards can cost, one finished picture
// copied for every card, which never reads a second picture (the limit).

#include "PeerRatio.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/TextHeads.h"
#include "canvas/cards/TextPictures.h"
#include "media/ImageStore.h"
#include "library/Library.h"
#include "library/Upkeep.h"
#include "library/SQLite.h"
#include "pages/document/PageServices.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

using namespace corbelia;

namespace {

constexpr int cardCount = 1000;

std::unique_ptr<QTemporaryDir> dir;
std::unique_ptr<Library> made;
QList<Node> pages, files;

QString pageDoc(int i)
{
    return QStringLiteral(R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Week %1"}]},)"
                          R"({"type":"paragraph","content":[{"type":"text","text":"Notes on what was planted, watered and picked this week, and what comes next."}]},)"
                          R"({"type":"paragraph","content":[{"type":"text","text":"Beans, tomatoes and sunflowers."}]}]})")
        .arg(i);
}

Library& library()
{
    if (made) return *made;
    dir = std::make_unique<QTemporaryDir>();
    const QString root = dir->path() + QStringLiteral("/Library");
    QDir().mkpath(root);
    WorkspaceIndex::registerWithLibrary();
    PageServices::registerWithLibrary();
    made = std::make_unique<Library>(root);
    made->open();
    Upkeep::waitForUpkeep();
    SQLite& db = *made->db();
    const QString space = made->space()->id;
    db.transaction([&] {
        for (int i = 0; i < cardCount; ++i) {
            const QString page = newNodeID();
            db.run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, created_at, updated_at) "
                                  "VALUES (?, ?, 'page', ?, ?, 0, 0)"),
                   {page, space, QStringLiteral("Page %1").arg(i), QStringLiteral("a%1").arg(i)});
            db.run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, 0)"), {page, pageDoc(i)});
            const QString name = QStringLiteral("notes-%1.txt").arg(i);
            QFile file(root + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray("Line one of the notes\nline two\n\tand an indented third\n").repeated(4));
            file.close();
            db.run(QStringLiteral("INSERT INTO nodes (id, space_id, kind, title, position, path, mime, byte_size, "
                                  "created_at, updated_at) VALUES (?, ?, 'file', ?, ?, ?, 'text/plain', 200, 0, 0)"),
                   {newNodeID(), space, name, QStringLiteral("b%1").arg(i), name});
        }
    });
    made->refresh();
    for (const Node& node : made->nodes()) (node.kind == NodeKind::page ? pages : files).append(node);
    return *made;
}

// Milliseconds per 100 cards, by benchmark and scale (in hundredths), for
// the closing table.
std::map<std::pair<std::string, int>, double>& per100()
{
    static std::map<std::pair<std::string, int>, double> times;
    return times;
}

double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times the state's loop of frames of `cards` cards each, in this thread's
// processor time as the per_100 counter is, which a loaded machine leaves
// as it is.
template <typename Frame> void timeFrames(benchmark::State& state, const char* name, qsizetype cards, Frame frame)
{
    const double start = threadMilliseconds();
    for (auto _ : state) frame();
    const double ms = threadMilliseconds() - start;
    if (state.iterations() > 0 && cards > 0)
        per100()[{name, int(state.range(0))}] = ms / double(state.iterations()) / double(cards) * 100;
    state.SetItemsProcessed(state.iterations() * cards);
    // Seconds per 100 cards drawn.
    state.counters["per_100"] = benchmark::Counter(static_cast<double>(state.iterations()) * cards / 100.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double scaleOf(const benchmark::State& state)
{
    return static_cast<double>(state.range(0)) / 100;
}

template <typename Face, typename Paint>
void drawCards(benchmark::State& state, const char* name, const QList<Node>& nodes, Paint paint)
{
    const double scale = scaleOf(state);
    Library& lib = library();
    CardEnv env;
    env.library = &lib;
    std::vector<std::unique_ptr<Face>> faces;
    for (qsizetype i = 0; i < nodes.size(); ++i) faces.push_back(std::make_unique<Face>());
    QImage canvas(QSize(880, 1100), QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            p.save();
            p.translate((i % 2) * 200, 0);
            paint(*faces[static_cast<size_t>(i)], p, nodes[i], env);
            p.restore();
        }
        TextPictures::shared().frameDone(); // as the canvas does after each frame
    };
    // Warm every cache: excerpts, heads, shadow tiles, fonts.
    for (int round = 0; round < 4; ++round) {
        frame();
        ImageStore::shared().waitForWork();
        TextHeads::waitForLoads();
        PageCardView::waitForLoads();
        QCoreApplication::processEvents();
    }
    timeFrames(state, name, nodes.size(), frame);
}

void PageCards(benchmark::State& state)
{
    library();
    drawCards<PageCardView>(state, "PageCards", pages,
                            [](PageCardView& face, QPainter& p, const Node& node, const CardEnv& env) {
                                face.paint(p, QRectF(0, 0, 176, 224), node, 1, false, env);
                            });
}
BENCHMARK(PageCards)->Unit(benchmark::kMillisecond)->Arg(220)->Arg(110);

void FileCards(benchmark::State& state)
{
    library();
    drawCards<FileCardView>(state, "FileCards", files,
                            [](FileCardView& face, QPainter& p, const Node& node, const CardEnv& env) {
                                face.paint(p, QRectF(0, 0, 176, 224), node, 1, false, env);
                            });
}
BENCHMARK(FileCards)->Unit(benchmark::kMillisecond)->Arg(220)->Arg(110);

const QRectF shadowed(-60, -60, 296, 362); // a card and its shadow

// A page card's face drawn whole, with its shadow, into a picture at the
// screen's scale, once its excerpt has loaded.
QImage finishedPicture(const Node& node, double scale, const CardEnv& env)
{
    PageCardView face;
    QImage picture((shadowed.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    for (int round = 0; round < 4; ++round) {
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-shadowed.topLeft());
        face.paint(p, QRectF(0, 0, 176, 224), node, 1, false, env);
        p.end();
        PageCardView::waitForLoads();
        QCoreApplication::processEvents();
    }
    return picture;
}

// Copies `pictureOf(i)` for `cards` cards into a frame, where the cards
// stand in the frames of ours.
template <typename Picture> void copyFrames(benchmark::State& state, const char* name, qsizetype cards, Picture pictureOf)
{
    const double scale = scaleOf(state);
    QImage canvas(QSize(880, 1100), QImage::Format_ARGB32_Premultiplied);
    timeFrames(state, name, cards, [&] {
        QPainter p(&canvas);
        for (qsizetype i = 0; i < cards; ++i)
            p.drawImage(QPointF((i % 2) * 200 * scale, 0) + shadowed.topLeft() * scale, pictureOf(i));
    });
}

CardEnv benchEnv()
{
    CardEnv env;
    env.library = &library();
    return env;
}

// The peer: a canvas that keeps each card's own finished picture, made
// beforehand, and copies each once a frame.
void KeptPictures(benchmark::State& state)
{
    const CardEnv env = benchEnv();
    std::vector<QImage> kept;
    for (qsizetype i = 0; i < 100; ++i) kept.push_back(finishedPicture(pages[i], scaleOf(state), env));
    copyFrames(state, "KeptPictures", qsizetype(kept.size()), [&](qsizetype i) -> const QImage& { return kept[size_t(i)]; });
}
BENCHMARK(KeptPictures)->Unit(benchmark::kMillisecond)->Arg(220)->Arg(110);

// The limit: one card's finished picture copied for every card of the
// frame, always read from the nearest cache.
void FinishedPictures(benchmark::State& state)
{
    const CardEnv env = benchEnv();
    const QImage picture = finishedPicture(pages.front(), scaleOf(state), env);
    copyFrames(state, "FinishedPictures", pages.size(), [&](qsizetype) -> const QImage& { return picture; });
}
BENCHMARK(FinishedPictures)->Unit(benchmark::kMillisecond)->Arg(220)->Arg(110);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ImageStore::registerServices(); // pictures measured as in the application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto time = [](const char* name, int scale) {
        const auto it = per100().find({name, scale});
        return it == per100().end() ? 0.0 : it->second;
    };
    for (const auto& [scale, job] : {std::pair{110, "page card faces, 100 cards at 1.1 px/pt"},
                                     std::pair{220, "page card faces, 100 cards at 2.2 px/pt"}})
        for (const auto& [peer, name, aim] :
             {std::tuple{"each card's own finished picture", "KeptPictures", "at most 1"},
              std::tuple{"one finished picture (the limit)", "FinishedPictures", "-"}})
            if (time("PageCards", scale) > 0 && time(name, scale) > 0)
                bench::tableRow(job, peer, time("PageCards", scale), time(name, scale), aim);
    pages.clear();
    files.clear();
    made.reset(); // before the application goes
    dir.reset();
    return 0;
}
