#include "canvas/CanvasFixture.h"

#include "canvas/model/CleanUpLayout.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

namespace corbelia::test {

namespace {

CleanUpLayout::Card card(const QString& id, QPointF at, QSizeF size = QSizeF(176, 224),
                         NodeKind kind = NodeKind::page, const QString& title = QString())
{
    Node node;
    node.id = id;
    node.kind = kind;
    node.title = title.isEmpty() ? id : title;
    node.x = at.x();
    node.y = at.y();
    return {node, size};
}

QStringList sortedIDs(QList<CleanUpLayout::Card> cards, CleanUpOrder order)
{
    CleanUpLayout::sort(cards, order);
    QStringList ids;
    for (const CleanUpLayout::Card& c : cards) ids.append(c.node.id);
    return ids;
}

} // namespace

// The grid's worked examples: columns from the view's shape, rows filled
// left to right, the block centred where the cards were.
TEST(CleanUpLayoutTest, ColumnsRowsAndFraming)
{
    struct Case {
        int cards;
        QSizeF viewport;
        int columns;
        double width;
        double height;
    };
    const Case cases[] = {
        {4, QSizeF(1500, 1000), 3, 3 * 204 - 28, 2 * 252 - 28}, // round(2.72) = 3: rows of 3 and 1
        {4, QSizeF(1500, 0), 3, 3 * 204 - 28, 2 * 252 - 28},    // no height yet: aspect 1.5
        {10, QSizeF(1200, 800), 4, 788, 728},                   // rows of 4, 4 and 2
        {1, QSizeF(1200, 800), 1, 176, 224},
    };
    for (const Case& c : cases) {
        QList<CleanUpLayout::Card> cards;
        // Far apart on one band, so that position order is index order.
        for (int i = 0; i < c.cards; ++i) cards.append(card(QString::number(i), QPointF(i * 1000.5, 0.5)));
        const CleanUpLayout layout = CleanUpLayout::make(cards, CleanUpOrder::position, c.viewport);
        EXPECT_EQ(layout.count, c.cards);
        EXPECT_EQ(layout.height, c.height) << c.cards;
        const double centreX = (c.cards - 1) * 1000.5 / 2;
        EXPECT_EQ(layout.centreX, centreX);
        EXPECT_EQ(layout.top, 0.5 - c.height / 2);
        // The first card sits in the top-left cell, the last of the first row c.columns - 1 cells on.
        const double left = centreX - c.width / 2;
        EXPECT_EQ(layout.moves.value(QStringLiteral("0")), QPointF(std::round(left + 88), std::round(layout.top + 112)));
        if (c.cards > c.columns) {
            const QPointF next = layout.moves.value(QString::number(c.columns));
            EXPECT_EQ(next.x(), std::round(left + 88)) << c.cards; // the second row starts again on the left
            EXPECT_EQ(next.y(), std::round(layout.top + 252 + 112));
        }
    }
}

TEST(CleanUpLayoutTest, CardsAlreadyInPlaceStay)
{
    // A card at whole coordinates is its own cell: no move at all.
    EXPECT_TRUE(CleanUpLayout::make({card("a", QPointF(10, 20))}, CleanUpOrder::position, QSizeF(1000, 700))
                    .moves.isEmpty());
    const CleanUpLayout moved =
        CleanUpLayout::make({card("a", QPointF(10.4, 20))}, CleanUpOrder::position, QSizeF(1000, 700));
    EXPECT_EQ(moved.moves.value(QStringLiteral("a")), QPointF(10, 20));
    EXPECT_TRUE(CleanUpLayout::make({}, CleanUpOrder::position, QSizeF(1000, 700)).moves.isEmpty());
}

TEST(CleanUpLayoutTest, MixedShapesShareTheRowsCentreLine)
{
    const CleanUpLayout layout = CleanUpLayout::make(
        {card("tall", QPointF(0, 0), QSizeF(176, 300)), card("short", QPointF(500, 0), QSizeF(240, 150))},
        CleanUpOrder::position, QSizeF(4000, 100));
    ASSERT_EQ(layout.height, 300);
    EXPECT_EQ(layout.moves.value(QStringLiteral("tall")).y(), layout.moves.value(QStringLiteral("short")).y());
    // Cells are as wide as the widest card (240) plus the gap.
    EXPECT_EQ(layout.moves.value(QStringLiteral("short")).x() - layout.moves.value(QStringLiteral("tall")).x(), 268);
}

TEST(CleanUpLayoutTest, Orders)
{
    // Bands of 200, halves away from zero: 99 and -99 in band 0, 100 in 1, -100 in -1.
    EXPECT_EQ(sortedIDs({card("b0", {50, 99}), card("b1", {0, 100}), card("bm", {0, -100}), card("a0", {10, -99})},
                        CleanUpOrder::position),
              (QStringList{"bm", "a0", "b0", "b1"}));
    // Names: numbers by value, case ignored.
    EXPECT_EQ(sortedIDs({card("p10", {}, {}, NodeKind::page, "Page 10"), card("p2", {}, {}, NodeKind::page, "page 2")},
                        CleanUpOrder::name),
              (QStringList{"p2", "p10"}));
    // Kinds: folders, pages, files, websites; names within a kind.
    EXPECT_EQ(sortedIDs({card("l", {}, {}, NodeKind::link, "A"), card("f", {}, {}, NodeKind::file, "A"),
                         card("p", {}, {}, NodeKind::page, "Z"), card("d", {}, {}, NodeKind::folder, "Z"),
                         card("p0", {}, {}, NodeKind::page, "B")},
                        CleanUpOrder::kind),
              (QStringList{"d", "p0", "p", "f", "l"}));
    // Newest edit first; equal times keep the placement's order.
    QList<CleanUpLayout::Card> dated = {card("old", {}), card("same1", {}), card("new", {}), card("same2", {})};
    dated[0].node.updatedAt = Date{100};
    dated[1].node.updatedAt = Date{200};
    dated[2].node.updatedAt = Date{300};
    dated[3].node.updatedAt = Date{200};
    EXPECT_EQ(sortedIDs(dated, CleanUpOrder::dateEdited), (QStringList{"new", "same1", "same2", "old"}));
}

class CanvasCleanUpTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        Toasts::shared().resetForTesting();
    }
    QString toastTitle() const
    {
        const Toasts::Toast* t = Toasts::shared().latest();
        return t ? t->title : QString();
    }
    // Whether the stack shows a clean-up's toast.
    static bool cleanUpToastShown()
    {
        for (const Toasts::Toast& t : Toasts::shared().items())
            if (t.title.startsWith(QStringLiteral("Cleaned up"))) return true;
        return false;
    }
};

TEST_F(CanvasCleanUpTest, MovesAsOneStepWithAToastAndItsUndo)
{
    const Node a = add(NodeKind::page, {0.3, 0});
    const Node b = add(NodeKind::page, {700, 40});
    const Node c = add(NodeKind::page, {1400, 0});
    const Node d = add(NodeKind::page, {2100, 0});
    const Node e = add(NodeKind::page, {2500, 300});
    const QString fan = *Fans::shared().make({d.id, e.id}, QString(), QPointF(2100, 0));
    library->undo().closeEventGroup();
    showTopLevel(QSizeF(1500, 1000));

    model->cleanUp(CleanUpOrder::position, true);
    library->undo().closeEventGroup();
    EXPECT_EQ(library->undo().undoActionName(), QString("Clean Up"));
    EXPECT_EQ(toastTitle(), QString("Cleaned up 4 items")); // the fan counts as one card
    ASSERT_TRUE(cleanUpToastShown());
    // Three a row: a, b, c, then the fan below the first.
    const Node movedA = *library->node(a.id);
    const std::optional<Fans::Fan> stack = Fans::shared().fan(fan);
    EXPECT_EQ(library->node(b.id)->y, movedA.y);
    EXPECT_EQ(library->node(b.id)->x - movedA.x, 204);
    EXPECT_EQ(stack->x, movedA.x);
    EXPECT_EQ(stack->y - movedA.y, 252);
    EXPECT_EQ(library->node(d.id)->x, stack->x); // its cards went with it
    // The camera went to 100 % over the block.
    EXPECT_TRUE(waitUntil([&] { return !model->gliding(); }));
    EXPECT_EQ(model->camera().zoom, 1);
    EXPECT_EQ(model->camera().x, 1050.15);

    // The toast's Undo takes the step back while it is on top.
    Toasts::shared().latest()->action->run();
    EXPECT_EQ(library->node(a.id)->x, 0.3);
    EXPECT_EQ(Fans::shared().fan(fan)->x, 2100);
    model->undoStackChanged(false);
    EXPECT_FALSE(cleanUpToastShown());
}

TEST_F(CanvasCleanUpTest, AnotherChangeEndsTheToastAndItsUndoStandsBack)
{
    const Node a = add(NodeKind::page, {0.5, 0});
    const Node b = add(NodeKind::page, {900, 0});
    showTopLevel();
    model->cleanUp(CleanUpOrder::name, false);
    library->undo().closeEventGroup();
    ASSERT_TRUE(cleanUpToastShown());
    model->undoStackChanged(true); // its own step closing keeps it
    EXPECT_TRUE(cleanUpToastShown());
    const Toasts::Toast toast = *Toasts::shared().latest();
    library->rename(b.id, QStringLiteral("Other"));
    library->undo().closeEventGroup();
    model->undoStackChanged(true);
    EXPECT_FALSE(cleanUpToastShown());
    const double x = library->node(a.id)->x;
    toast.action->run(); // "Clean Up" is no longer on top: nothing
    EXPECT_EQ(library->node(a.id)->x, x);
    EXPECT_EQ(library->node(b.id)->title, QString("Other"));
}

TEST_F(CanvasCleanUpTest, NothingToMoveMakesNoStepAndNoToast)
{
    showTopLevel();
    model->cleanUp(CleanUpOrder::position, true); // an empty folder: not even the camera
    EXPECT_FALSE(model->gliding());
    add(NodeKind::page, {300, 200});
    model->refreshCards();
    library->undo().closeEventGroup();
    const int steps = library->undo().undoCount();
    model->cleanUp(CleanUpOrder::position, true);
    library->undo().closeEventGroup();
    EXPECT_EQ(library->undo().undoCount(), steps);
    EXPECT_EQ(Toasts::shared().latest(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !model->gliding(); }));
    EXPECT_EQ(model->camera().x, 300);
    EXPECT_EQ(model->camera().zoom, 1);
}

TEST_F(CanvasCleanUpTest, AFailedSaveIsReportedInsteadOfTheToast)
{
    add(NodeKind::page, {0.5, 0});
    add(NodeKind::page, {900, 0});
    showTopLevel();
    library->db()->run(QStringLiteral("CREATE TRIGGER no_moves BEFORE UPDATE OF x ON nodes "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    model->cleanUp(CleanUpOrder::position, false);
    EXPECT_EQ(library->lastFailure(), QString("Couldn’t save where the cards are. Try again."));
    EXPECT_FALSE(cleanUpToastShown());
    EXPECT_NE(toastTitle(), QString("Cleaned up 2 items"));
}

// One card laid out is one item, in the singular.
TEST_F(CanvasCleanUpTest, OneCardIsOneItem)
{
    add(NodeKind::page, {40.5, 17});
    showTopLevel();
    model->cleanUp(CleanUpOrder::position, false);
    library->undo().closeEventGroup();
    EXPECT_EQ(toastTitle(), QString("Cleaned up 1 item"));
}

} // namespace corbelia::test
