#include "canvas/CanvasFixture.h"

#include "library/Library.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>

namespace corbelia::test {

using CanvasCardsTest = CanvasFixture;

TEST_F(CanvasCardsTest, NothingIsDrawnBeforeTheCanvasHasASize)
{
    add(NodeKind::page, {0, 0});
    model->refreshCards();
    EXPECT_TRUE(model->cards().isEmpty());
    EXPECT_TRUE(model->cull().isNull());
}

// A fresh folder shows every card inside the view at once; only cards that
// meet the cull window are placed at all.
TEST_F(CanvasCardsTest, EnteringAFolderDrawsTheViewAtOnceAndCullsTheRest)
{
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, "F");
    QList<QPointF> points;
    for (int i = 0; i < 10; ++i) points.append(QPointF((i % 5) * 180 - 360, (i / 5) * 240 - 120));
    points.append(QPointF(5000, 0)); // far outside the cull window
    addMany(NodeKind::page, points, folder.id);
    model->setViewport(QSizeF(1600, 1000));
    model->show(folder.id);
    model->moveCamera({0, 0, 1}, false, std::nullopt);
    EXPECT_EQ(model->cards().size(), 10);
    EXPECT_TRUE(model->pending().isEmpty());
    EXPECT_EQ(model->cullCount(), 10);
    EXPECT_FALSE(drawnIDs().contains(model->folderNodes().last().id));
}

// How a folder's first view meets its items: there before the view has a
// size (a launch onto a known library), or arriving after a first pass that
// found none (a launch whose first pass comes before the library has loaded
// the folder, a folder entered before its items came), and arriving where
// the first camera is then placed anew.
struct FirstView {
    const char* name;
    bool inFolder;   // entered, or the top level the window opens on
    bool itemsFirst; // in the library before the view has a size
    double offset;   // of the items from where an empty folder's camera looks
};

class CanvasFirstViewTest : public CanvasFixture, public ::testing::WithParamInterface<FirstView> {};

// The first pass with cards to bring brings every card inside the view at
// once, at the camera the folder is shown with, leaving the margin around
// the view to come a few cards a pass.
TEST_P(CanvasFirstViewTest, TheFirstPassWithCardsBringsTheWholeView)
{
    const FirstView c = GetParam();
    const double dx = c.offset;
    // The first 12, which the first camera fits (at zoom 1, centred on
    // them), six more inside the view beside them, four in the margin below
    // it and two far away: 18 inside the view of a 1600 x 1000 canvas.
    QList<QPointF> points;
    for (int i = 0; i < 12; ++i) points.append(QPointF(dx + (i % 4) * 220 - 330, (i / 4) * 250 - 250));
    for (int i = 0; i < 6; ++i) points.append(QPointF(dx + (i % 2 ? 560 : -560), (i / 2) * 250 - 250));
    for (int i = 0; i < 4; ++i) points.append(QPointF(dx + i * 220 - 330, 650));
    points.append(QPointF(dx + 5000, 0));
    points.append(QPointF(dx - 5000, 0));
    const Camera fitted{dx, 0, 1};

    struct Pass {
        Camera camera;
        QStringList drawn;
    };
    QList<Pass> passes;
    const QObject scope;
    QObject::connect(model.get(), &CanvasModel::cardsChanged, &scope, [&] {
        passes.append({model->camera(), drawnIDs()});
    });

    std::optional<QString> folder;
    if (c.inFolder) folder = add(NodeKind::folder, {0, 0}, std::nullopt, "F").id;
    QStringList ids;
    if (c.itemsFirst) ids = addMany(NodeKind::page, points, folder);
    model->setViewport(QSizeF(1600, 1000));
    if (folder) model->show(folder);
    if (!c.itemsFirst) {
        // What the empty pass queued runs before the items come.
        QCoreApplication::processEvents();
        EXPECT_TRUE(model->cards().isEmpty());
        ids = addMany(NodeKind::page, points, folder);
    }
    ASSERT_TRUE(waitUntil([&] {
        return model->camera() == fitted && model->pending().isEmpty() && model->cards().size() > 18;
    })) << model->cards().size();

    // The first pass that drew the folder's items at its camera: the 18
    // inside the view, and of the margin's cards not drawn before it the
    // three a pass brings in.
    const auto shown = std::find_if(passes.cbegin(), passes.cend(), [&](const Pass& p) {
        return p.camera == fitted &&
               std::any_of(ids.cbegin(), ids.cend(), [&](const QString& id) { return p.drawn.contains(id); });
    });
    ASSERT_NE(shown, passes.cend());
    for (int i = 0; i < 18; ++i) EXPECT_TRUE(shown->drawn.contains(ids[i])) << i;
    const QStringList before = shown == passes.cbegin() ? QStringList() : std::prev(shown)->drawn;
    int waited = 0, brought = 0;
    for (int i = 18; i < 22; ++i) {
        if (before.contains(ids[i])) continue;
        ++waited;
        if (shown->drawn.contains(ids[i])) ++brought;
    }
    EXPECT_EQ(brought, std::min(waited, 3));
    EXPECT_FALSE(drawnIDs().contains(ids[22]));
}

INSTANTIATE_TEST_SUITE_P(Launches, CanvasFirstViewTest,
                         ::testing::Values(FirstView{"TopLevelKnownBeforeTheViewHasASize", false, true, 0},
                                           FirstView{"TopLevelLoadedAfterAnEmptyPass", false, false, 0},
                                           FirstView{"FolderEnteredBeforeItsItemsCame", true, false, 0},
                                           FirstView{"FolderWhoseItemsMoveTheFirstCamera", true, false, 600}),
                         [](const ::testing::TestParamInfo<FirstView>& info) { return std::string(info.param.name); });

// Once the person has moved the camera, the folder's first view is over,
// even one that had nothing to show: items that arrive in view later come
// a few a pass, as any other new cards do.
TEST_F(CanvasCardsTest, ItemsArrivingAfterTheFirstViewComeAFewAPass)
{
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, "F");
    model->setViewport(QSizeF(1600, 1000));
    model->show(folder.id);
    QCoreApplication::processEvents();
    ASSERT_TRUE(model->cards().isEmpty());
    model->setCamera({200, 0, 1});

    QList<QStringList> passes;
    const QObject scope;
    QObject::connect(model.get(), &CanvasModel::cardsChanged, &scope, [&] { passes.append(drawnIDs()); });
    QList<QPointF> points;
    for (int i = 0; i < 12; ++i) points.append(QPointF(200 + (i % 4) * 220 - 330, (i / 4) * 250 - 250));
    addMany(NodeKind::page, points, folder.id);
    ASSERT_TRUE(waitUntil([&] { return model->cards().size() == 12; })) << model->cards().size();
    ASSERT_FALSE(passes.isEmpty());
    EXPECT_EQ(passes.first().size(), 3);
}

// A camera move that brings 20 undrawn cards into view draws the three
// nearest the centre and lets the others come in three per pass (six when
// zoomed out).
TEST_F(CanvasCardsTest, NewCardsComeInAFewPerPassNearestFirst)
{
    QList<QPointF> points;
    for (int i = 0; i < 20; ++i) points.append(QPointF(10000 + (i % 5) * 190 - 380, (i / 5) * 240 - 360));
    const QStringList ids = addMany(NodeKind::page, points);
    showTopLevel(QSizeF(1400, 1000));
    EXPECT_TRUE(model->cards().isEmpty());

    model->moveCamera({10000, 0, 1}, false, std::nullopt);
    ASSERT_EQ(model->cards().size(), 3);
    EXPECT_EQ(model->pending().size(), 17);
    // The nearest three to (10000, 0): the middle of the second and third rows.
    for (const DrawnCard& card : model->cards()) EXPECT_LE(std::abs(card.node.x - 10000), 190) << card.node.x;
    for (int pass = 1; !model->pending().isEmpty(); ++pass) {
        model->frameTick();
        EXPECT_EQ(model->cards().size(), std::min(20, 3 + 3 * pass));
    }
    // Placement order is kept among the drawn cards.
    EXPECT_EQ(drawnIDs(), ids);

    model->moveCamera({0, 0, 0.5}, false, std::nullopt);
    model->moveCamera({10000, 0, 0.5}, false, std::nullopt);
    EXPECT_EQ(model->cards().size(), 6);
}

// Without a window the next-frame pass runs through the coalesced refresh,
// and a burst of library changes within a frame gives one pass.
TEST_F(CanvasCardsTest, ABurstOfChangesGivesOnePass)
{
    add(NodeKind::page, {0, 0});
    QList<double> times; // when each pass ran
    const QObject scope;
    QObject::connect(model.get(), &CanvasModel::refreshed, &scope,
                     [&] { times.append(Date::now().seconds); });
    showTopLevel();
    ASSERT_FALSE(times.isEmpty());
    QSignalSpy passes(model.get(), &CanvasModel::refreshed);
    for (int i = 0; i < 10; ++i) library->bumpRevision();
    EXPECT_EQ(passes.count(), 0); // library changes never refresh synchronously
    ASSERT_TRUE(waitUntil([&] { return passes.count() >= 1; }));
    // A frame after the pass before it, and no other pass follows.
    EXPECT_GE(times.last() - times[times.size() - 2], 1.0 / 60 - 0.002);
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(100)));
    EXPECT_EQ(passes.count(), 1);

    // Two requests for the next frame in one turn give one pass.
    passes.clear();
    model->startFrameTicker();
    model->startFrameTicker();
    ASSERT_TRUE(waitUntil([&] { return passes.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(passes.count(), 1);
}

TEST_F(CanvasCardsTest, AnIdlePassChangesNothing)
{
    addMany(NodeKind::page, {QPointF(0, 0), QPointF(300, 0)});
    showTopLevel();
    QSignalSpy cards(model.get(), &CanvasModel::cardsChanged);
    QSignalSpy pending(model.get(), &CanvasModel::pendingChanged);
    model->refreshCards();
    model->refreshCards();
    EXPECT_EQ(cards.count(), 0);
    EXPECT_EQ(pending.count(), 0);
}

// The overview replaces the card faces above 80 cards in the cull window
// and gives way only at 64 or fewer; cards are let go six per pass.
TEST_F(CanvasCardsTest, OverviewComesAndGoesWithHysteresis)
{
    QList<QPointF> points;
    for (int i = 0; i < 81; ++i) points.append(QPointF((i % 9) * 200 - 800, (i / 9) * 250 - 1000));
    const QStringList ids = addMany(NodeKind::page, points);
    model->setViewport(QSizeF(1600, 1000));
    model->moveCamera({0, 0, 1}, false, std::nullopt);
    settle();
    const qsizetype drawn = model->cards().size();
    model->moveCamera({0, 0, 0.5}, false, std::nullopt);
    EXPECT_EQ(model->cullCount(), 81);
    EXPECT_TRUE(model->overview());
    EXPECT_EQ(model->cards().size(), drawn - 6);

    const auto moveAway = [&](int keep) {
        QHash<QString, QPointF> away;
        for (qsizetype i = 0; i < ids.size(); ++i)
            away.insert(ids[i], i < keep ? points[i] : QPointF(100000 + i * 300, 0));
        library->savePositions(away, false);
        model->refreshCards();
    };
    struct Case {
        int inView;
        bool overview;
    };
    for (const Case& c : {Case{70, true}, Case{65, true}, Case{64, false}, Case{70, false}}) {
        moveAway(c.inView);
        EXPECT_EQ(model->cullCount(), c.inView);
        EXPECT_EQ(model->overview(), c.overview) << c.inView;
    }
    // Renaming or dragging holds the overview off.
    moveAway(81);
    EXPECT_TRUE(model->overview());
    model->setRenaming(ids.front());
    EXPECT_FALSE(model->overview());
}

// A dragged card that is in view at neither place is left behind; the
// lead card is drawn wherever it is; a card being renamed stays drawn.
TEST_F(CanvasCardsTest, DraggedAndRenamedCardsStayDrawn)
{
    const QStringList ids = addMany(NodeKind::page, {QPointF(0, 0), QPointF(5000, 0), QPointF(-5000, 0)});
    showTopLevel();
    model->select({ids[0], ids[1]}, true);
    model->pressCard(ids[0], QPointF(500, 350), QSizeF(0, 0));
    model->pressCard(ids[0], QPointF(520, 350), QSizeF(20, 0));
    EXPECT_TRUE(drawnIDs().contains(ids[0]));
    EXPECT_FALSE(drawnIDs().contains(ids[1]));
    // Carried on until its shown place comes into view, the card left
    // behind is drawn there.
    const double across = 5000 * model->camera().scale(); // from the far card's place to the pointer's
    model->pressCard(ids[0], QPointF(520 - across, 350), QSizeF(20 - across, 0));
    EXPECT_TRUE(waitUntil([&] { return drawnIDs().contains(ids[1]); }));

    model->callOffDrag();
    model->setRenaming(ids[2]);
    EXPECT_TRUE(drawnIDs().contains(ids[2]));
}

TEST_F(CanvasCardsTest, FansComeAfterLooseCardsOldestFirst)
{
    const QStringList ids = addMany(NodeKind::page, {QPointF(0, 0), QPointF(200, 0), QPointF(400, 0),
                                                     QPointF(600, 0), QPointF(800, 0)});
    const std::optional<QString> older = Fans::shared().make({ids[1], ids[2]}, QString("Older"), QPointF(100, 300));
    const std::optional<QString> newer = Fans::shared().make({ids[3], ids[4]}, QString("Newer"), QPointF(500, 300));
    ASSERT_TRUE(older && newer);
    const QList<Node> placed = model->placedNodes();
    ASSERT_EQ(placed.size(), 3);
    EXPECT_EQ(placed[0].id, ids[0]);
    EXPECT_EQ(placed[1].id, CanvasModel::fanKey(*older));
    EXPECT_EQ(placed[1].title, QString("Older"));
    EXPECT_EQ(placed[1].kind, NodeKind::page);
    EXPECT_EQ(placed[1].x, 100);
    EXPECT_EQ(placed[2].id, CanvasModel::fanKey(*newer));

    // Selecting a member selects its fan's card; the coworker hears node ids.
    StandInCoworker coworker;
    const ScopedProvider<CanvasCoworker> guard(&coworker);
    model->select({ids[3]}, true);
    EXPECT_EQ(model->selection(), QSet<QString>{CanvasModel::fanKey(*newer)});
    EXPECT_EQ(coworker.heard, (QStringList{ids[3], ids[4]}));
    model->select({}, true);
    EXPECT_TRUE(model->deliberate()); // the flag is set after the observer cleared it
}

} // namespace corbelia::test
