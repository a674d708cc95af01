/*
 * Drives the canvas model through fans, spreads, the Trash, new and added items, arrow keys and
 * selection, then reads the outcome back from the model, the library, the shared fans and the
 * shared toasts. Nodes go into the library first and are then shown; a fan made afterwards needs
 * the cards refreshed before the model can open it by its key. Closing the undo event group after
 * a change keeps that change a step of its own. Folding spreads, the gliding camera and file
 * imports finish later, so those outcomes are waited for.
 */
#include "canvas/CanvasFixture.h"

#include "interface/KeyCodes.h"
#include "interface/Motion.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QTemporaryDir>


namespace corbelia::test {

class CanvasItemsTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        // The toasts are one shared object that outlives a test, so without the reset latest()
        // could still return a toast from an earlier one.
        Toasts::shared().resetForTesting();
    }
    void TearDown() override
    {
        // The override is not part of the fixture's own state. Lifting it here rather than in the
        // test that sets it also covers a test that stops early at a failed ASSERT.
        setReduceMotionOverride(std::nullopt);
        CanvasFixture::TearDown();
    }
    // No toast and a toast without a title both give an empty string, so a check that no toast
    // came up has to compare latest() with nullptr instead.
    QString toastTitle() const
    {
        const Toasts::Toast* t = Toasts::shared().latest();
        return t ? t->title : QString();
    }
    // Goes straight to the shared fans, not through a model command. Closing the event group keeps
    // the making of the fan out of the undo step under test, and refreshing lets the model know
    // the new fan card. If no fan is made the failure is recorded and an empty id returned, so the
    // test runs on.
    QString makeFan(const QStringList& ids, const QString& title = QString(), QPointF at = QPointF(0, 0))
    {
        const std::optional<QString> id = Fans::shared().make(ids, title, at);
        EXPECT_TRUE(id);
        library->undo().closeEventGroup();
        model->refreshCards();
        return id.value_or(QString());
    }
    // An unknown id reads as (0, 0), the same as a card lying at the origin.
    QPointF at(const QString& id) const
    {
        const Node* n = library->nodePtr(id);
        return n ? QPointF(n->x, n->y) : QPointF();
    }
};

TEST_F(CanvasItemsTest, OpeningAndClosingASpread)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    showTopLevel();
    const QString fan = makeFan({a.id, b.id});
    const QString key = CanvasModel::fanKey(fan);
    // Selected beforehand so that the empty selection below is the work of openSpread.
    model->select({a.id}, true);
    model->openSpread(key);
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_EQ(model->spread().fan, fan);
    EXPECT_TRUE(model->spread().shown);
    EXPECT_EQ(model->spread().title, QString("Fan")); // no title of its own
    EXPECT_EQ(model->spread().focus, 0);
    EXPECT_FALSE(model->spread().byKeys);
    EXPECT_FALSE(model->spread().origin.isEmpty()); // the fan card is drawn
    EXPECT_EQ(model->spreadMembers().size(), 2);

    // Folding, then opening again within the fold, keeps the spread.
    model->closeSpread(true);
    EXPECT_FALSE(model->spread().shown);
    EXPECT_EQ(model->spread().fan, fan);
    model->openSpread(key);
    // A fold whose end was not called off by the second opening would clear the fan within this
    // time. The 260 ms are stretched by slowMotion(), as a slowed fold ends later.
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(int(260 * slowMotion())))); // past the fold's end
    EXPECT_EQ(model->spread().fan, fan);
    EXPECT_TRUE(model->spread().shown);

    model->closeSpread(true);
    // shown turns false at once, but fan stays set until the fold has ended, so its clearing has
    // to be waited for.
    EXPECT_TRUE(waitUntil([&] { return !model->spread().fan; }));
    model->closeSpread(false); // nothing open: nothing happens
    EXPECT_FALSE(model->spread().fan);
}

TEST_F(CanvasItemsTest, OpeningFromASpread)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node folder = add(NodeKind::folder, {300, 0});
    showTopLevel();
    const QString fan = makeFan({a.id, folder.id});
    // Forced off whatever the system setting is: with Reduce Motion on, the spread would close
    // first and there would be no leaving state to see.
    setReduceMotionOverride(false);
    model->openSpread(CanvasModel::fanKey(fan));
    model->openFromSpread(a, QRectF(10, 10, 100, 100));
    EXPECT_TRUE(model->spread().leaving);
    // The page is already open while the spread is still leaving; the two overlap until the fan is
    // cleared.
    EXPECT_EQ(model->openPage()->id, a.id);
    EXPECT_TRUE(waitUntil([&] { return !model->spread().fan; }));
    EXPECT_TRUE(model->spread().shown == false);

    // A folder, or any item with Reduce Motion on, closes the spread first.
    model->setOpenPage(std::nullopt);
    model->openSpread(CanvasModel::fanKey(fan));
    model->openFromSpread(folder, QRectF(10, 10, 100, 100));
    // Checked without a wait: for a folder the spread must be gone by the time the call returns.
    EXPECT_FALSE(model->spread().fan);
    EXPECT_EQ(model->folderID(), folder.id);
}

TEST_F(CanvasItemsTest, TakingCardsOutOfASpread)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const Node c = add(NodeKind::page, {600, 0});
    showTopLevel();
    const QString fan = makeFan({a.id, b.id, c.id});
    model->openSpread(CanvasModel::fanKey(fan));

    // Dragged out: lands at the drop point, selected, undone as one step.
    model->takeOutOfSpread(c.id, model->viewPoint(QPointF(400, 300)));
    // The drop point was turned from canvas to view coordinates for the call, so the card must
    // come back to exactly (400, 300) wherever the camera stands. The group is closed before the
    // undo name is read.
    library->undo().closeEventGroup();
    EXPECT_EQ(at(c.id), QPointF(400, 300));
    EXPECT_EQ(model->selection(), QSet<QString>{c.id});
    EXPECT_EQ(library->undo().undoActionName(), QString("Take Out of Fan"));
    EXPECT_FALSE(model->spread().shown);

    // Taken out beside the fan: the free spot nearest (fan x + 176 + 32, fan y).
    model->openSpread(CanvasModel::fanKey(fan));
    model->takeOutOfFan(b.id);
    library->undo().closeEventGroup();
    // makeFan put the fan at (0, 0), so x is 0 + 176 + 32 = 208. That spot is free: a card 176
    // wide there ends at 296, and the one dropped at 400 begins at 312.
    EXPECT_EQ(at(b.id), QPointF(208, 0));
    EXPECT_FALSE(Fans::shared().fan(fan)); // one card left: dissolved
    // The folding spread still shows what was left.
    EXPECT_EQ(model->spread().left, (QStringList{a.id}));
    // With the fan dissolved there is no fan left to list members from, so during the fold they
    // come from the ids the spread kept.
    ASSERT_EQ(model->spreadMembers().size(), 1);
    EXPECT_EQ(model->spreadMembers().front().id, a.id);
}

TEST_F(CanvasItemsTest, FanMenuAndUnstack)
{
    QStringList ids;
    // The cards start far from both fans, at y 2000, so a card that unstacking merely put back in
    // its old place would fail the position check below.
    for (int i = 0; i < 5; ++i) ids.append(add(NodeKind::page, {i * 300.0, 2000}).id);
    showTopLevel();
    const QString fan = makeFan(ids.mid(0, 3), QStringLiteral("Ideas"));
    const QString other = makeFan(ids.mid(3, 2), QString(), QPointF(900, 0));
    const QString key = CanvasModel::fanKey(fan);
    model->openSpread(key);
    EXPECT_EQ(model->spread().title, QString("Ideas"));
    model->closeSpread(false);

    model->unstack(key);
    library->undo().closeEventGroup();
    EXPECT_FALSE(Fans::shared().stored(fan));
    EXPECT_EQ(library->undo().undoActionName(), QString("Unstack"));
    EXPECT_TRUE(model->selection().isEmpty());
    // The first card lay at (0, 2000). It now lies in line with the fan's own place, (0, 0), and
    // 204 to the left of it.
    EXPECT_EQ(at(ids[0]), QPointF(-204, 0));
    EXPECT_TRUE(Fans::shared().fan(other));
}

TEST_F(CanvasItemsTest, TrashWithItsToastAndUndo)
{
    const Node notes = add(NodeKind::page, {0, 0}, std::nullopt, QStringLiteral("Notes"));
    const Node blank = add(NodeKind::page, {300, 0}, std::nullopt, QString());
    // An empty title is what makes the toast fall back to a fixed name, so the title is emptied
    // once more by a rename.
    library->rename(blank.id, QString());
    QStringList members;
    for (int i = 0; i < 3; ++i) members.append(add(NodeKind::page, {600.0 + i, 0}).id);
    showTopLevel();
    const QString fan = makeFan(members);

    model->moveToTrash({notes.id});
    EXPECT_EQ(toastTitle(), QString("“Notes” moved to Trash"));
    model->moveToTrash({blank.id});
    EXPECT_EQ(toastTitle(), QString("“Corbelia” moved to Trash"));

    const QString key = CanvasModel::fanKey(fan);
    model->select({key, notes.id}, true);
    model->moveToTrash({key});
    // A fan's key stands for its members: one key was passed, and three cards are counted and
    // trashed.
    EXPECT_EQ(toastTitle(), QString("3 items moved to Trash"));
    EXPECT_FALSE(model->selection().contains(key));
    for (const QString& id : members) EXPECT_TRUE(library->nodePtr(id)->deletedAt);

    // The toast carries its own undo. One run must bring back the three cards and the fan they
    // formed.
    Toasts::shared().latest()->action->run();
    for (const QString& id : members) EXPECT_FALSE(library->nodePtr(id)->deletedAt);
    EXPECT_TRUE(Fans::shared().fan(fan));

    // No toast when asked for none, nor when nothing moved.
    Toasts::shared().resetForTesting();
    model->moveToTrash({members[0]}, false);
    // An id the library does not know moves nothing, and so must raise no toast even though one
    // was allowed.
    model->moveToTrash({QStringLiteral("nothing")});
    EXPECT_EQ(Toasts::shared().latest(), nullptr);
}

TEST_F(CanvasItemsTest, TrashFromAnOpenSpread)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const Node c = add(NodeKind::page, {600, 0});
    showTopLevel();
    const QString fan = makeFan({a.id, b.id, c.id});
    model->openSpread(CanvasModel::fanKey(fan));
    // Index 2 is the last of three. Once that card is trashed only 0 and 1 remain, so the focus
    // has to step back.
    model->setSpreadFocus(2, true);
    model->trashFromSpread(c.id);
    EXPECT_EQ(model->spread().focus, 1); // never past the last member
    EXPECT_TRUE(model->spread().shown);
    EXPECT_EQ(Toasts::shared().latest(), nullptr);
    // Two members were left; trashing one leaves a single card, which cannot make up a fan.
    model->trashFromSpread(b.id);
    EXPECT_FALSE(model->spread().shown); // the fan went: folded
    EXPECT_EQ(model->spreadMembers().size(), 1);
}

TEST_F(CanvasItemsTest, NewItemsFindTheirPlaces)
{
    showTopLevel();
    // A new item is at once being renamed, which is how its id is found here. Reading renaming()
    // without a check relies on that.
    const auto made = [&] {
        model->newItem(NodeKind::page, std::nullopt);
        library->undo().closeEventGroup();
        return *model->renaming();
    };
    const QString first = made();
    EXPECT_EQ(at(first), QPointF(0, 0));
    EXPECT_EQ(model->selection(), QSet<QString>{first});
    EXPECT_FALSE(model->deliberate());
    // With the middle taken, the next places tried are 260 to the right, 260 to the left, then 250
    // down.
    EXPECT_EQ(at(made()), QPointF(260, 0));
    EXPECT_EQ(at(made()), QPointF(-260, 0));
    const QString fourth = made();
    EXPECT_EQ(at(fourth), QPointF(0, 250));
    // The fourth reaches below the view's inset: the camera goes to it.
    EXPECT_TRUE(waitUntil([&] { return !model->gliding(); }));
    // The camera's y ends equal to the card's y, so it moves to the card itself and not just by
    // the part that was out of view.
    EXPECT_EQ(model->camera().y, 250);

    // At a given point even on top of another card.
    model->newItem(NodeKind::folder, QPointF(0, 0));
    EXPECT_EQ(at(*model->renaming()), QPointF(0, 0));
    EXPECT_EQ(library->node(*model->renaming())->kind, NodeKind::folder);
}

// Scores along the arrow plus twice across; less than 1 ahead never counts.
// Files added without a point go below the lowest card (by its half
// height) with a gap of 160, lined up with the leftmost card: into a folder
// card from its contents, onto the shown canvas from its cards.
TEST_F(CanvasItemsTest, AddedFilesGoBelowTheLowestCard)
{
    QTemporaryDir outside;
    const QString file = outside.filePath(QStringLiteral("Added.txt"));
    ASSERT_TRUE(writeFile(file, "text"));
    // Imports arrive later, so the library is refreshed on each try until a card titled Added.txt
    // turns up under the parent. The ids given are passed over. If time runs out the result is
    // empty, which fails the comparison at the call.
    const auto placeOf = [&](const QStringList& ids, const QString& parent) -> std::optional<QPointF> {
        std::optional<QPointF> at;
        waitUntil([&] {
            library->refresh();
            for (const Node& n : library->children(parent))
                if (n.title == u"Added.txt" && !ids.contains(n.id)) at = QPointF(n.x, n.y);
            return at.has_value();
        });
        return at;
    };
    const Node folder = add(NodeKind::folder, {600, 0}, std::nullopt, QStringLiteral("Box"));
    const Node link = add(NodeKind::link, {-40, 100}, folder.id);
    const Node page = add(NodeKind::page, {200, 0}, folder.id);
    showTopLevel();
    // The folder is not the one shown, and the call then returns no ids although the file does
    // come in.
    EXPECT_TRUE(model->addFiles({file}, std::nullopt, folder.id).isEmpty());
    // The link's lower edge, 175, lies below the page's, 112, so the sum is 175 + 160 = 335. This
    // is the new card's centre, its own half height not being added. Its x is the smaller of -40
    // and 200.
    EXPECT_EQ(placeOf({link.id, page.id}, folder.id), QPointF(-40, 335)); // max(100 + 75, 0 + 112) + 160

    const Node shown = add(NodeKind::folder, {0, 0}, std::nullopt, QStringLiteral("Shown"));
    const Node only = add(NodeKind::page, {50, 0}, shown.id);
    model->show(shown.id);
    settle();
    const QStringList ids = model->addFiles({file}, std::nullopt);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(placeOf({only.id}, shown.id), QPointF(50, 272)); // 112 + 160 below the page's centre
}

TEST_F(CanvasItemsTest, ArrowKeyScores)
{
    const auto node = [](const QString& id, double x, double y) {
        Node n;
        n.id = id;
        n.x = x;
        n.y = y;
        return n;
    };
    const Node from = node("from", 0, 0);
    // The order of placed matters: cards with equal scores are settled by it, and the step
    // returned is an index into it. Cards a and b both score 100 + 2 * 10 = 120.
    struct Case {
        QList<Node> placed;
        int key;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{from, node("near", 300, 0), node("low", 200, 150)}, KeyCodes::right, "near"}, // 300 against 500
        {{from, node("level", 0, 300), node("half", 0.5, 0)}, KeyCodes::right, std::nullopt},
        {{from, node("a", -100, 10), node("b", -100, -10)}, KeyCodes::left, "a"}, // a tie: the earlier
        {{from, node("up", 0, -50), node("down", 0, 50)}, KeyCodes::up, "up"},
        {{from, node("up", 0, -50), node("down", 0, 50)}, KeyCodes::down, "down"},
        {{from, node("right", 100, 0)}, KeyCodes::left, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<qsizetype> step = CanvasModel::arrowStep(c.placed, from, c.key);
        EXPECT_EQ(step ? std::optional<QString>(c.placed[*step].id) : std::nullopt, c.expected);
    }
}

TEST_F(CanvasItemsTest, ArrowKeysMoveAndExtendTheSelection)
{
    QStringList ids;
    for (int i = 0; i < 4; ++i) ids.append(add(NodeKind::page, {i * 300.0, 0}).id);
    showTopLevel(QSizeF(2000, 900));
    model->moveSelection(KeyCodes::right, false); // nothing selected: the first card
    EXPECT_EQ(model->selection(), QSet<QString>{ids[0]});
    EXPECT_TRUE(model->deliberate());
    // Extending adds the card reached and moves the focus to it, so three steps from the first
    // card select all four.
    for (int i = 0; i < 3; ++i) model->moveSelection(KeyCodes::right, true);
    EXPECT_EQ(model->selection().size(), 4);
    EXPECT_EQ(model->focus(), ids[3]);
    model->moveSelection(KeyCodes::right, false); // at the edge: nothing
    EXPECT_EQ(model->selection().size(), 4);
    // The step starts from the focus, the fourth card, and without extending it replaces the whole
    // selection by the third.
    model->moveSelection(KeyCodes::left, false);
    EXPECT_EQ(model->selection(), QSet<QString>{ids[2]});
    // Cleared, the next arrow selects the focus card again.
    model->setSelection({});
    // The four cards share one y, so nothing lies below; the result can only come from the
    // remembered focus.
    model->moveSelection(KeyCodes::down, false);
    EXPECT_EQ(model->selection(), QSet<QString>{ids[2]});
}

TEST_F(CanvasItemsTest, StaleSelectionAndVanishedFolders)
{
    const Node top = add(NodeKind::folder, {0, 0});
    const Node mid = add(NodeKind::folder, {0, 0}, top.id);
    const Node shown = add(NodeKind::folder, {0, 0}, mid.id);
    const Node a = add(NodeKind::page, {0, 0}, shown.id);
    const Node b = add(NodeKind::page, {300, 0}, shown.id);
    const Node c = add(NodeKind::page, {600, 0}, shown.id);
    model->setViewport(QSizeF(1000, 700));
    model->show(shown.id);
    model->refreshCards();

    model->select({a.id, b.id, c.id}, true);
    model->setRenaming(c.id);
    // Counts signals, as an equal selection assigned again would look the same from outside but
    // still wake the listeners.
    int changes = 0;
    QObject::connect(model.get(), &CanvasModel::selectionChanged, [&] { ++changes; });
    model->pruneSelection();
    EXPECT_EQ(changes, 0); // nothing stale: not reassigned
    // Trashed through the library and not through the model, which leaves a stale id in the
    // selection and in the rename until pruneSelection runs.
    library->moveToTrash({c.id});
    model->pruneSelection();
    EXPECT_EQ(model->selection(), (QSet<QString>{a.id, b.id}));
    EXPECT_FALSE(model->renaming());

    // The shown folder and its parent go to the Trash: the grandparent shows.
    library->moveToTrash({mid.id});
    model->leaveVanishedFolder();
    // Only mid was named for the Trash. The folder shown lies inside it, so the way up passes both
    // and stops at the first folder still there.
    EXPECT_EQ(model->folderID(), top.id);
    model->show(shown.id);
    library->moveToTrash({top.id});
    model->leaveVanishedFolder();
    // With the outermost folder gone too, the climb ends at the top level, which has no folder id.
    EXPECT_EQ(model->folderID(), std::nullopt);
}

TEST_F(CanvasItemsTest, SelectAllTakesEveryPlacedCard)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const Node c = add(NodeKind::page, {600, 0});
    showTopLevel();
    // Two of the three cards go into the fan, so the canvas has two placed cards left, and the fan
    // counts as one by its key.
    const QString fan = makeFan({b.id, c.id}, QString(), QPointF(300, 0));
    model->selectAll();
    EXPECT_EQ(model->selection(), (QSet<QString>{a.id, CanvasModel::fanKey(fan)}));
    EXPECT_TRUE(model->deliberate());
}

} // namespace corbelia::test
