// One frame of the canvas screen drawn offscreen with 2,000 cards in view,
// on a screen of two pixels a point: at zoom 1 (paper, dots and every
// card's own face, cards packed so that all are visible) and at the overview zoom (paper and the per-colour
// shapes). The aim is a 120 Hz frame: under 8 ms each.
//
// At zoom 1 the screen keeps its paper and cards as a picture from frame
// to frame, so three frames are measured apart:
// - Frame/0: every frame after a face's content changed, which draws the
//   whole screen again (a zoom's frames, the first frame after a jump);
// - Frame/2: frames in which nothing on the cards changed (the marquee, a
//   hint fading, the chrome), which put down the kept picture;
// - Frame/3: frames in which one front card's selection turns on and off,
//   which draw again only that card's rectangle;
// - Frame/4: a pan's frames, the camera moved by a few whole points each
//   frame (back and forth, so that the cards stay in view), which move the
//   kept picture and draw the strips it leaves bare.
// The counters `whole` and `parts` tell how many frames of the run drew
// the screen whole and in parts, `moves` how many moved the kept picture,
// `bands` how many whole frames were drawn in bands of rows on several
// threads and `missed` how many of those were drawn again on one. With
// BANDS_OFF set, every frame is drawn on one thread: the figure before, to
// compare in the same minute.

#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardFace.h"
#include "canvas/cards/Fans.h"
#include "canvas/cards/KindFaces.h"
#include "canvas/view/ScreenPicture.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/Upkeep.h"
#include "search/WorkspaceIndex.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace corbelia;

namespace {

constexpr int cardCount = 2000;
constexpr int columns = 50;

std::unique_ptr<QTemporaryDir> dir;
std::unique_ptr<Library> made;

// 2,000 items of mixed kinds in a 50 x 40 grid `step` apart, made once per step.
Library& library(QSizeF step)
{
    dir = std::make_unique<QTemporaryDir>();
    const QString root = dir->path() + QStringLiteral("/Library");
    QDir().mkpath(root);
    WorkspaceIndex::registerWithLibrary();
    made = std::make_unique<Library>(root);
    made->open();
    Upkeep::waitForUpkeep();
    SQLite& db = *made->db();
    const QString space = made->space()->id;
    const char* kinds[] = {"page", "folder", "link", "file"};
    db.transaction([&] {
        auto insert = db.prepare(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, "
                                                "x, y, color, created_at, updated_at) VALUES (?, ?, NULL, ?, ?, ?, ?, "
                                                "?, ?, 0, 0)"));
        const char* colours[] = {"gray", "blue", "green", "orange", "purple"};
        for (int i = 0; i < cardCount; ++i) {
            insert->bind({newNodeID(), space, QString::fromLatin1(kinds[i % 4]),
                          QStringLiteral("Card number %1").arg(i),
                          QStringLiteral("a%1").arg(i, 6, 10, QLatin1Char('0')), (i % columns) * step.width(),
                          (i / columns) * step.height(), QString::fromLatin1(colours[i % 5])});
            insert->run();
        }
    });
    made->refresh();
    Fans::shared().setLibrary(made.get());
    return *made;
}

void Frame(benchmark::State& state)
{
    const int mode = int(state.range(0));
    // Pictures drawn whole are drawn in bands, as the application draws them.
    ScreenPicture::setDrawsInBands(!qEnvironmentVariableIsSet("BANDS_OFF"));
    const bool overview = mode == 1;
    const double zoom = overview ? 0.3 : 1.0;
    // Packed so that the whole grid fits a 1440 x 900 view at the zoom.
    const QSizeF step = overview ? QSizeF(86, 66) : QSizeF(26, 20);
    Library& lib = library(step);
    installKindFaces(); // the cards' own faces, as the application draws them
    auto model = std::make_unique<CanvasModel>(lib);
    CanvasScreen screen(*model);
    screen.resize(1440, 900);
    model->setViewport(QSizeF(1440, 900));
    const QPointF middle((columns - 1) * step.width() / 2, (cardCount / columns - 1) * step.height() / 2);
    model->moveCamera({middle.x(), middle.y(), zoom}, false, std::nullopt);
    for (int i = 0; i < 10000 && !model->pending().isEmpty(); ++i) model->frameTick();
    for (int i = 0; i < 20 && model->overview() != overview; ++i) model->frameTick();
    QImage image(1440 * 2, 900 * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The first frame after a jump makes the faces' caches and fonts; the
    // aim is for the frames of a gesture, which find them made.
    {
        QPainter painter(&image);
        screen.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    QCoreApplication::processEvents();
    // The faces' loads and text pictures settle in the frames after a jump:
    // each drawn whole, until one misses nothing in its bands and makes
    // nothing (the dot field's picture is made on its second ask), so that
    // no frame measured does. So do the bands' cuts, which a new screen
    // learns from its first frames' times: they settle when a few frames in
    // a row leave them where they were.
    for (int i = 0, settled = 0; i < 60 && settled < 4; ++i) {
        ScreenPicture::lookChanged();
        const int missed = screen.picture().bandMisses();
        const quint64 look = ScreenPicture::revision();
        const QList<int> cuts = screen.picture().bandCuts();
        {
            QPainter painter(&image);
            screen.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        QCoreApplication::processEvents();
        const bool still = screen.picture().bandMisses() == missed && ScreenPicture::revision() == look &&
                           screen.picture().bandCuts() == cuts;
        settled = still ? settled + 1 : 0;
    }
    const QString front = model->cards().isEmpty() ? QString() : model->cards().constLast().id();
    const int wholeBefore = screen.picture().wholeDraws(), partsBefore = screen.picture().partDraws();
    const int movesBefore = screen.picture().moves();
    const int bandsBefore = screen.picture().bandDraws(), missedBefore = screen.picture().bandMisses();
    const Camera start = model->camera();
    int frame = 0;
    for (auto _ : state) {
        if (mode == 0) CardFaces::shared().notifyChanged();
        if (mode == 3) model->setSelection(++frame % 2 ? QSet<QString>{front} : QSet<QString>());
        if (mode == 4) {
            // As a drag pans: the start less the travel in canvas units,
            // 3 points right and 2 up a frame, turning every 8 frames.
            const int step = ++frame % 16 < 8 ? frame % 16 : 16 - frame % 16;
            const QPointF travel(3.0 * step, -2.0 * step);
            model->moveCamera({start.x - travel.x() / start.scale(), start.y - travel.y() / start.scale(), start.zoom},
                              false, std::nullopt);
        }
        QPainter painter(&image);
        screen.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    state.counters["drawn"] = double(model->cards().size());
    state.counters["overview"] = model->overview() ? 1 : 0;
    state.counters["whole"] = screen.picture().wholeDraws() - wholeBefore;
    state.counters["parts"] = screen.picture().partDraws() - partsBefore;
    state.counters["moves"] = screen.picture().moves() - movesBefore;
    state.counters["bands"] = screen.picture().bandDraws() - bandsBefore;
    state.counters["missed"] = screen.picture().bandMisses() - missedBefore;
    model.reset();
    Fans::shared().setLibrary(nullptr);
    made.reset();
    dir.reset();
}

} // namespace

// Argument 0: zoom 1, drawn whole; argument 1: the overview zoom; 2: zoom
// 1, nothing changed; 3: zoom 1, one card changing; 4: zoom 1, panned. A fixed count of
// frames: each run makes its library of 2,000 items again, which takes
// longer than its frames. FRAMES sets another count, for a profile of the
// frames that is not mostly the library's making.
int frames()
{
    const int asked = qEnvironmentVariableIntValue("FRAMES");
    return asked > 0 ? asked : 20;
}
BENCHMARK(Frame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(frames());
