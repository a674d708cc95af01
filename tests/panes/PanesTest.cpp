/*
 * Checks the strip of panes beside the main view without any window: which columns show at a
 * width, how widths and weights follow, and how opening, closing and keys move the active column.
 * Tests on the plain Panes suite need no library, while those on PanesOnLibrary put nodes into the
 * shared library first, because titles, toasts and pruning read them. Widths are handed in as
 * numbers through setLastLayout(), setLayoutWidth() or setFrame(), in place of a real layout.
 * Expected values rest on a minimum column of 308 and a gap of 8.8.
 */
#include "SharedLibrary.h"
#include "support/TestSupport.h"

#include "interface/Toasts.h"
#include "panes/PaneServices.h"
#include "panes/Panes.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The main view's id stands beside pane ids in the same lists, widths and weights, though panes()
// does not hold it.
const QString mainID = QStringLiteral("main");

// With no parent given the item lies at the top level; fields not set here keep Node's defaults.
Node item(const QString& id, NodeKind kind, const QString& title, std::optional<QString> parent = std::nullopt)
{
    Node node;
    node.id = id;
    node.kind = kind;
    node.title = title;
    node.parentID = std::move(parent);
    return node;
}

// A strip of panes on the given items, opened in that order.
QStringList openAll(Panes& panes, const std::vector<std::pair<QString, NodeKind>>& items)
{
    // An opened pane becomes the active one, so activeID() right after open() is its id. The last
    // item of the list is therefore the active column when this returns.
    QStringList ids;
    for (const auto& [id, kind] : items) {
        panes.open(id, kind, std::nullopt);
        ids.append(panes.activeID());
    }
    return ids;
}

QKeyEvent key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return QKeyEvent(QEvent::KeyPress, qtKey, mods);
}

} // namespace

// One column shows below 700, two from 700 and three from 1200, with no fourth even at 4000. The
// pane opened last, c, is the active one and so the one that stays below 700.
TEST(Panes, VisibleColumnsFollowTheThresholds)
{
    Panes panes;
    EXPECT_EQ(panes.visible(300), QStringList{mainID}) << "no panes: the main view at any width";
    const QStringList ids = openAll(panes, {{"a", NodeKind::page}, {"b", NodeKind::page}, {"c", NodeKind::page}});
    const QString &a = ids[0], &b = ids[1], &c = ids[2];
    const struct {
        double width;
        QStringList visible;
    } cases[] = {
        {699.9, {c}},           {700, {mainID, c}},     {1199.9, {mainID, c}},
        {1200, {mainID, b, c}}, {4000, {mainID, b, c}},
    };
    for (const auto& t : cases) EXPECT_EQ(panes.visible(t.width), t.visible) << t.width;

    // Activation order picks the panes, strip order shows them.
    panes.activate(a);
    // The activations now run a, c, b from the newest, so a and c take the two places beside the
    // main view and b drops out.
    EXPECT_EQ(panes.visible(1200), (QStringList{mainID, a, c}));
    panes.activate(mainID);
    EXPECT_EQ(panes.visible(500), QStringList{mainID});

    panes.toggleFullscreen(b);
    // An expanded pane hides the other columns whatever the width, so neither threshold matters
    // here.
    for (double width : {300.0, 900.0, 2000.0}) EXPECT_EQ(panes.visible(width), QStringList{b});
    panes.activate(c);
    EXPECT_EQ(panes.fullscreenID(), c) << "the expanded pane follows the activation";
    panes.activate(mainID);
    // The main view cannot take over the expansion as c did, so activating it ends the expanded
    // state.
    EXPECT_EQ(panes.fullscreenID(), std::nullopt);
}

// Gaps are taken off first, then the rest is shared by weight, and a column that would fall below
// 308 gets 308 while the others share what is left. For two columns that is 1000 - 8.8 = 991.2,
// and 991.2 - 308 = 683.2 for the main view.
TEST(Panes, ColumnWidthsPinNarrowColumnsAtTheMinimum)
{
    Panes panes;
    const QString folder = openAll(panes, {{"f", NodeKind::folder}})[0];
    const QHash<QString, double> two = panes.widths({mainID, folder}, 1000);
    EXPECT_DOUBLE_EQ(two[folder], 308) << "991.2 x 0.32 / 1.32 = 240.3 is pinned";
    EXPECT_NEAR(two[mainID], 683.2, 1e-9);
    EXPECT_DOUBLE_EQ(panes.widths({folder}, 1000)[folder], 1000) << "one column: no gap, no minimum";
    EXPECT_TRUE(panes.widths({}, 1000).isEmpty());

    const QString page = openAll(panes, {{"p", NodeKind::page}})[0];
    const QHash<QString, double> three = panes.widths({mainID, folder, page}, 1600);
    // Three columns have two gaps, which leaves 1582.4. The folder is pinned at 308, and the main
    // view and the page share the remaining 1274.4 as 637.2 each.
    const double available = 1600 - 2 * 8.8;
    EXPECT_NEAR(three[mainID] + three[folder] + three[page], available, 1e-9);
    EXPECT_DOUBLE_EQ(three[folder], 308);
    EXPECT_NEAR(three[mainID], three[page], 1e-9);
}

TEST(Panes, SharesClampAndSteppedResizing)
{
    Panes panes;
    const QStringList ids = openAll(panes, {{"a", NodeKind::page}, {"b", NodeKind::page}});
    const QString &a = ids[0], &b = ids[1];
    // The share is held so that neither column falls below 308, but the limit never goes above
    // 0.45. At a joint width of 1000 the limit is 308 / 1000 = 0.308; at 600 it would be 0.513,
    // more than half, so 0.45 to 0.55 applies instead.
    const struct {
        double joint;
        double share;
        double left; // share of the left column after setShare
    } cases[] = {
        {600, 0.0, 0.45}, {600, 1.0, 0.55}, {600, 0.5, 0.5}, {1000, 0.0, 0.308}, {1000, 1.0, 0.692}, {1000, 0.4, 0.4},
    };
    for (const auto& t : cases) {
        // setShare() works on the widths of the last layout, so the joint width has to be set
        // before it.
        panes.setLastLayout({{mainID, a}, {{mainID, t.joint / 2}, {a, t.joint / 2}}});
        panes.setShare(mainID, a, t.share);
        const double main = panes.weights()[mainID], pane = panes.weights()[a];
        EXPECT_NEAR(main / (main + pane), t.left, 1e-9) << t.joint << " " << t.share;
        EXPECT_NEAR((main + pane) / 2, 1.0, 1e-9) << "weights have mean 1";
    }

    // "wider" takes 88 from the others, shared out, none below 308.
    QSignalSpy weights(&panes, &Panes::weightsChanged);
    panes.resize(a, QStringLiteral("wider"), {mainID, a, b}, {{mainID, 600}, {a, 400}, {b, 400}});
    // The pane grows from 400 to 488 and the two others give 44 each, 600 to 556 and 400 to 356.
    // The total stays 1400, and dividing by the mean, 466.7, turns widths into weights.
    const double mean = (556.0 + 488.0 + 356.0) / 3;
    EXPECT_NEAR(panes.weights()[mainID], 556 / mean, 1e-9);
    EXPECT_NEAR(panes.weights()[a], 488 / mean, 1e-9);
    EXPECT_NEAR(panes.weights()[b], 356 / mean, 1e-9);
    EXPECT_GT(weights.count(), 0);
    panes.resize(a, QStringLiteral("narrower"), {mainID, a}, {{mainID, 700}, {a, 350}});
    // 350 - 88 = 262 is below the minimum, so the pane stops at 308, while the main view still
    // gets the full step: 700 + 88 = 788.
    EXPECT_NEAR(panes.weights()[a] / panes.weights()[mainID], 308.0 / 788.0, 1e-9) << "held at 308";
    // Equal weights need no measured widths, so the empty map is enough here.
    panes.resize(a, QStringLiteral("equal"), {mainID, a, b}, {});
    for (const QString& id : {mainID, a, b}) EXPECT_DOUBLE_EQ(panes.weights()[id], 1.0);

    // Weights from widths: only positive widths count.
    EXPECT_DOUBLE_EQ(panes.setWeights({{a, 300}, {b, 0}}, {a, b}), 300);
    EXPECT_DOUBLE_EQ(panes.weights()[a], 1.0);
    EXPECT_DOUBLE_EQ(panes.weights()[b], 1.0);
}

// A fixture of its own name is needed because GoogleTest does not allow TEST and TEST_F in one
// suite. SharedLibrary's SetUp gives the tests an emptied library and no toasts.
class PanesOnLibrary : public test::SharedLibrary {};

TEST_F(PanesOnLibrary, OpeningMovesPanesAsideWithOneToast)
{
    Library::shared().setNodes({{"a", item("a", NodeKind::page, "Alpha")},
                                {"b", item("b", NodeKind::page, "Beta")},
                                {"c", item("c", NodeKind::page, "Gamma")}});
    Panes panes;
    panes.useLibrary(library());
    panes.open(QStringLiteral("a"), NodeKind::page, std::nullopt);
    EXPECT_TRUE(Toasts::shared().items().empty()) << "no layout yet: no toast";
    // At 1200 the main view and two panes fit, so opening b pushes nothing out. Opening c does,
    // and a goes as the pane activated longest ago.
    panes.setLayoutWidth(1200);
    panes.open(QStringLiteral("b"), NodeKind::page, std::nullopt);
    EXPECT_TRUE(Toasts::shared().items().empty());
    const QString a = panes.panes()[0].id;
    panes.open(QStringLiteral("c"), NodeKind::page, std::nullopt);
    ASSERT_EQ(Toasts::shared().items().size(), 1u);
    // This is a copy, so it stays usable even if running its action changes the list of toasts.
    const Toasts::Toast toast = Toasts::shared().items().front();
    EXPECT_EQ(toast.title, QStringLiteral("“Alpha” moved aside to make room"));
    EXPECT_EQ(toast.description, QStringLiteral("It’s still open: pick it from the pane’s name or from Browse references."));
    EXPECT_EQ(toast.icon, QStringLiteral("sidebar.right"));
    ASSERT_TRUE(toast.action);
    EXPECT_EQ(toast.action->label, QStringLiteral("Show"));
    toast.action->run();
    EXPECT_EQ(panes.activeID(), a);
    EXPECT_TRUE(panes.visible(1200).contains(a));

    // Opening what a pane shows makes no pane; a page given goes to it.
    const size_t count = panes.panes().size();
    // The pane of b is second in the strip; it takes page 4, becomes active and stays where it
    // was.
    panes.open(QStringLiteral("b"), NodeKind::page, 4);
    EXPECT_EQ(panes.panes().size(), count);
    EXPECT_EQ(panes.panes()[1].page, 4);
    EXPECT_EQ(panes.activeID(), panes.panes()[1].id);
    // No id stands for the top level. The second call finds the pane made by the first, so the
    // count grows by one only.
    panes.open(std::nullopt, NodeKind::folder, std::nullopt);
    panes.open(std::nullopt, NodeKind::folder, std::nullopt);
    EXPECT_EQ(panes.panes().size(), count + 1) << "one top-level pane";

    // An item the main view shows full-window only activates it.
    panes.setMainNodeIDs([] { return QStringList{QStringLiteral("c")}; });
    panes.open(QStringLiteral("c"), NodeKind::page, std::nullopt);
    EXPECT_EQ(panes.activeID(), mainID);
    EXPECT_EQ(panes.panes().size(), count + 1);
}

TEST_F(PanesOnLibrary, BelowTheOnePaneWidthOnlyAnActivePaneMovesAside)
{
    Library::shared().setNodes({{"a", item("a", NodeKind::page, "Alpha")}, {"b", item("b", NodeKind::page, "Beta")}});
    Panes panes;
    panes.useLibrary(library());
    panes.setLayoutWidth(600);
    panes.open(QStringLiteral("a"), NodeKind::page, std::nullopt);
    // At 600 there is room for one column, so a takes the main view's place. The main view is not
    // a pane and gets no toast; a is one, so opening b reports it.
    EXPECT_EQ(Toasts::shared().items().size(), 0u) << "only the main view was visible";
    panes.open(QStringLiteral("b"), NodeKind::page, std::nullopt);
    ASSERT_EQ(Toasts::shared().items().size(), 1u);
    EXPECT_EQ(Toasts::shared().items().front().title, QStringLiteral("“Alpha” moved aside to make room"));
}

TEST_F(PanesOnLibrary, ShowingBackReplacingAndTitles)
{
    Space studio;
    studio.id = QStringLiteral("s");
    studio.name = QStringLiteral("Studio");
    Library::shared().setSpaces({studio});
    Library::shared().setNodes({{"f", item("f", NodeKind::folder, "Folder")},
                                {"g", item("g", NodeKind::folder, "Other", QStringLiteral("f"))},
                                {"p", item("p", NodeKind::page, "Page", QStringLiteral("f"))}});
    Panes panes;
    panes.useLibrary(library());
    panes.open(std::nullopt, NodeKind::folder, std::nullopt);
    const QString id = panes.activeID();
    // A pane at the top level has no node to take a title from and shows the space's name.
    EXPECT_EQ(panes.title(panes.panes()[0]), QStringLiteral("Studio"));
    panes.show(id, *Library::shared().node(QStringLiteral("f")));
    EXPECT_TRUE(panes.panes()[0].back.empty()) << "folder over folder replaces in place";
    panes.show(id, *Library::shared().node(QStringLiteral("p")));
    // Going from a folder to a page does record the spot left behind, so back() can return to it.
    // The pane keeps its id throughout.
    ASSERT_EQ(panes.panes()[0].back.size(), 1u);
    EXPECT_EQ(panes.panes()[0].back[0], (Panes::Spot{QStringLiteral("f"), NodeKind::folder}));
    EXPECT_EQ(panes.panes()[0].id, id);
    EXPECT_EQ(panes.title(panes.panes()[0]), QStringLiteral("Page"));
    panes.back(id);
    EXPECT_EQ(panes.panes()[0].nodeID, QStringLiteral("f"));
    EXPECT_TRUE(panes.panes()[0].back.empty());
    panes.replace(id, QStringLiteral("missing"), NodeKind::page);
    // With no node of that id in the library, the title falls back to the application's name.
    EXPECT_EQ(panes.title(panes.panes()[0]), QStringLiteral("Corbelia"));

    // An unknown pane id opens the node as a new pane instead.
    panes.show(QStringLiteral("nope"), *Library::shared().node(QStringLiteral("g")));
    EXPECT_EQ(panes.panes().size(), 2u);
}

TEST_F(PanesOnLibrary, ClosingHandsOnTheActiveColumnAndPruningStepsBack)
{
    Library::shared().setNodes({{"a", item("a", NodeKind::page, "A")},
                                {"b", item("b", NodeKind::page, "B")},
                                {"c", item("c", NodeKind::page, "C")},
                                {"f", item("f", NodeKind::folder, "F")}});
    Panes panes;
    panes.useLibrary(library());
    const QStringList ids = openAll(panes, {{"a", NodeKind::page}, {"b", NodeKind::page}, {"c", NodeKind::page}});
    // The closed pane must have a weight beforehand, or the check that close() drops its entry
    // would prove nothing.
    panes.setWeights({{ids[0], 300}, {ids[2], 600}}, ids);
    panes.close(ids[2]);
    EXPECT_EQ(panes.activeID(), ids[1]) << "the most recent remaining pane";
    EXPECT_FALSE(panes.weights().contains(ids[2]));
    panes.close(ids[1]);
    EXPECT_EQ(panes.activeID(), ids[0]);
    // Only the main view has a width here, so the last close has to clear an entry that belongs to
    // no pane.
    panes.setWeights({{mainID, 600}}, {mainID});
    panes.close(ids[0]);
    EXPECT_EQ(panes.activeID(), mainID);
    EXPECT_TRUE(panes.weights().isEmpty()) << "the last close empties the weights, main included";

    // A trashed item steps back over trashed entries; with none left it closes.
    panes.open(QStringLiteral("f"), NodeKind::folder, std::nullopt);
    const QString pane = panes.activeID();
    panes.show(pane, *Library::shared().node(QStringLiteral("a")));
    panes.show(pane, *Library::shared().node(QStringLiteral("b")));
    panes.open(QStringLiteral("c"), NodeKind::page, std::nullopt);
    // The test edits a copy and hands it back whole. It covers both ways an item can be gone: a
    // stays in the map with deletedAt set, while b and c are missing from it.
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes[QStringLiteral("a")].deletedAt = Date(1.0);
    nodes.remove(QStringLiteral("b"));
    nodes.remove(QStringLiteral("c"));
    Library::shared().setNodes(nodes);
    panes.pruneGone();
    // The first pane showed b and steps back past a to f, which uses up its history. The pane of c
    // had nothing to go back to, so it closes.
    ASSERT_EQ(panes.panes().size(), 1u);
    EXPECT_EQ(panes.panes()[0].nodeID, QStringLiteral("f"));
    EXPECT_TRUE(panes.panes()[0].back.empty());
}

TEST_F(PanesOnLibrary, ClosingWithUnsavedEditsWaitsForTheQuestion)
{
    Library::shared().setNodes({{"x", item("x", NodeKind::file, "x.txt")}, {"y", item("y", NodeKind::page, "Y")}});
    std::function<void()> pending;
    // The hooks below sit in a shared object and one of them captures the local pending by
    // reference, so they must not outlive this test. Hence services comes before the hooks are set
    // and after pending, which is destroyed later.
    const test::Restore services(PaneServices::shared());
    PaneServices::shared().paneEditHoldsUnsaved = [](const QString& id) { return id == u"x"; };
    PaneServices::shared().paneEditRequestClose = [&](const QString&, std::function<void()> after) {
        // Keeps the continuation instead of asking anyone; calling it later plays the part of the
        // user agreeing to close.
        pending = std::move(after);
    };
    Panes panes;
    panes.useLibrary(library());
    openAll(panes, {{"x", NodeKind::file}, {"y", NodeKind::page}});
    panes.closeAll();
    // Nothing has closed yet, not even y, which has no unsaved edits. The focus goes to the file
    // in question.
    ASSERT_EQ(panes.panes().size(), 2u) << "stops at the file with unsaved edits";
    EXPECT_EQ(panes.focusID(), panes.panes()[0].id);
    ASSERT_TRUE(pending);
    pending();
    // The continuation closes x and then carries on with the rest of closeAll(), so y goes too.
    EXPECT_TRUE(panes.panes().empty());
}

TEST(Panes, DividerKeysAndClickActivation)
{
    Panes panes;
    const QString a = openAll(panes, {{"a", NodeKind::page}})[0];
    // Arrow steps are reckoned from the last layout: 500 of 1000 is a share of 0.5, and one press
    // of Right makes it 0.55.
    panes.setLastLayout({{mainID, a}, {{mainID, 500}, {a, 500}}});
    QKeyEvent right = key(Qt::Key_Right);
    EXPECT_FALSE(panes.handleDividerKey(&right)) << "no divider picked";
    panes.beginDividerKeys(mainID, a);
    // Picking a divider is not yet moving it: dividerKeyed() turns true only once a key has been
    // handled.
    EXPECT_FALSE(panes.dividerKeyed());
    EXPECT_TRUE(panes.handleDividerKey(&right));
    EXPECT_TRUE(panes.dividerKeyed());
    EXPECT_NEAR(panes.weights()[mainID] / (panes.weights()[mainID] + panes.weights()[a]), 0.55, 1e-9);
    QKeyEvent home = key(Qt::Key_Home);
    EXPECT_TRUE(panes.handleDividerKey(&home));
    // Home goes straight to the lowest share allowed, 308 / 1000.
    EXPECT_NEAR(panes.weights()[mainID] / (panes.weights()[mainID] + panes.weights()[a]), 0.308, 1e-9);
    QKeyEvent withCommand = key(Qt::Key_Left, Qt::ControlModifier);
    // The divider is still picked here, so it is the modifier alone that makes the handler pass
    // the key on.
    EXPECT_FALSE(panes.handleDividerKey(&withCommand));
    QKeyEvent other = key(Qt::Key_A);
    EXPECT_FALSE(panes.handleDividerKey(&other));
    QKeyEvent escape = key(Qt::Key_Escape);
    EXPECT_TRUE(panes.handleDividerKey(&escape));
    EXPECT_FALSE(panes.isKeyResizing());
    EXPECT_FALSE(panes.handleDividerKey(&escape)) << "with no divider picked Escape passes";

    // A click focuses and activates the column it lands in; any click ends
    // keyboard resizing.
    panes.setFrame(mainID, QRectF(0, 0, 500, 800));
    panes.setFrame(a, QRectF(508, 0, 500, 800));
    panes.activate(mainID);
    panes.beginDividerKeys(mainID, a);
    // The point lies right of both frames, which end at 500 and 1008. Keyboard resizing ends all
    // the same, but the active column stays.
    panes.activateAt(QPointF(2000, 10), true);
    EXPECT_FALSE(panes.isKeyResizing());
    EXPECT_EQ(panes.activeID(), mainID);
    panes.activateAt(QPointF(600, 10), true);
    EXPECT_EQ(panes.activeID(), a);
    EXPECT_EQ(panes.focusID(), a);
    panes.activateAt(QPointF(100, 10), true);
    EXPECT_EQ(panes.focusID(), mainID);

    // Option-B opens the top level, or activates it.
    QKeyEvent optionB = key(Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(panes.handlePaneShortcut(&optionB));
    // The new pane stands last in the strip and has no node id, which marks the top level.
    EXPECT_FALSE(panes.panes().back().nodeID.has_value());
    QKeyEvent shiftOptionB = key(Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(panes.handlePaneShortcut(&shiftOptionB));
}
