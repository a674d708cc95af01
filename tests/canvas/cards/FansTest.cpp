/*
 * Runs the shared Fans store through making, adding, taking out, renaming, unstacking, reloading
 * and a failed write. Results are checked in the store's memory, in the cards' positions and in
 * the library's undo steps, and in places against the database rows too. Edits gather in an open
 * undo group, so a test closes the group before it reads a step's name or count. Fans::shared() is
 * one object for the whole process, so the relaunch test has to detach it from the old library and
 * point it at the new one.
 */
#include "canvas/CanvasFixture.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

namespace corbelia::test {

class FansTest : public CanvasFixture {
protected:
    Fans& fans() { return Fans::shared(); }
    QString undoName() const { return library->undo().undoActionName(); }
    // Ends the open group, so the edits so far make one undo step and the next edit starts
    // another. Without it, neighbouring edits could share a step and the counts would mean
    // nothing.
    void closeUndoGroup() { library->undo().closeEventGroup(); }
    QPointF at(const QString& id) const
    {
        const Node* n = library->nodePtr(id);
        // A missing card gives a point no test expects, so the comparison fails instead of reading
        // through a null pointer.
        return n ? QPointF(n->x, n->y) : QPointF(-1e9, -1e9);
    }
    // Rows of the fans tables, as a second connection reads them.
    int storedMembers(const QString& fanID)
    {
        // COUNT(*) gives one row even when nothing matches, so front() is valid for a fan that has
        // been removed.
        return int(library->db()
                       ->query<qint64>(QStringLiteral("SELECT COUNT(*) FROM fan_members WHERE fan_id = ?"), {fanID},
                                       [](SQLite::Statement& s) { return s.int_(0); })
                       .front());
    }
};

TEST_F(FansTest, MakeAddTakeOutAndDissolve)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const Node c = add(NodeKind::page, {600, 0});
    const std::optional<QString> id = fans().make({a.id, b.id, a.id}, QString(), QPointF(50, 60));
    ASSERT_TRUE(id);
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Make Fan"));
    EXPECT_EQ(fans().fan(*id)->memberIDs, (QStringList{a.id, b.id})); // the repeat dropped
    EXPECT_EQ(at(a.id), QPointF(50, 60));
    EXPECT_EQ(at(b.id), QPointF(50, 60));

    // A card already in the fan goes to the front; added cards go to the stack.
    fans().add({c.id, b.id}, *id);
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Add to Fan"));
    // The cards passed in come first in the order given, then the remaining members: {c, b} before
    // {a, b} with b not repeated gives c, b, a.
    EXPECT_EQ(fans().fan(*id)->memberIDs, (QStringList{c.id, b.id, a.id}));
    EXPECT_EQ(at(c.id), QPointF(50, 60));

    fans().takeOut(c.id);
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Take Out of Fan"));
    EXPECT_EQ(at(c.id), QPointF(260, 60)); // 210 to the right of the stack
    EXPECT_EQ(fans().fan(*id)->memberIDs, (QStringList{b.id, a.id}));

    // Below two members the fan is removed; the last card stays at the stack.
    fans().takeOut(b.id);
    closeUndoGroup();
    EXPECT_FALSE(fans().stored(*id));
    EXPECT_EQ(storedMembers(*id), 0);
    // Card c already lies at (260, 60) and b lands on the same point: the place is a fixed offset
    // from the stack, not a search for a free spot.
    EXPECT_EQ(at(b.id), QPointF(260, 60));
    EXPECT_EQ(at(a.id), QPointF(50, 60));

    // Undo brings the fan and the card's place back in one step.
    library->undo().undo();
    ASSERT_TRUE(fans().fan(*id));
    // Only the last step is undone. Card c was taken out in an earlier group, so it stays out.
    EXPECT_EQ(fans().fan(*id)->memberIDs, (QStringList{b.id, a.id}));
    EXPECT_EQ(at(b.id), QPointF(50, 60));
    EXPECT_EQ(storedMembers(*id), 2);

    // Taking out a card in no fan does nothing and records nothing.
    const int steps = library->undo().undoCount();
    fans().takeOut(c.id);
    closeUndoGroup();
    EXPECT_EQ(library->undo().undoCount(), steps);
}

TEST_F(FansTest, MakeRefusesCardsThatCannotJoin)
{
    const Node folder = add(NodeKind::folder, {0, 0});
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const Node inside = add(NodeKind::page, {0, 0}, folder.id);
    ASSERT_FALSE(library->moveToTrash({b.id}).isEmpty());
    // Moving to the Trash may leave a group open, so it is closed before the steps are counted;
    // the refused calls are then measured alone.
    closeUndoGroup();
    const int steps = library->undo().undoCount();
    EXPECT_FALSE(fans().make({a.id, b.id}, QString(), QPointF()));      // one in the Trash
    EXPECT_FALSE(fans().make({a.id, inside.id}, QString(), QPointF())); // two folders
    EXPECT_FALSE(fans().make({a.id}, QString(), QPointF()));            // one card
    EXPECT_FALSE(fans().make({QStringLiteral("nope"), a.id}, std::nullopt));
    closeUndoGroup();
    EXPECT_EQ(library->undo().undoCount(), steps);
    EXPECT_TRUE(fans().all().isEmpty());
}

TEST_F(FansTest, TwoTakenFromAFanOfThreeDissolveIt)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const Node c = add(NodeKind::page, {600, 0});
    const Node d = add(NodeKind::page, {900, 0});
    const std::optional<QString> old = fans().make({a.id, b.id, c.id}, QString(), QPointF(10, 20));
    ASSERT_TRUE(old);
    library->savePositions({{c.id, QPointF(10, 20)}}, false);
    // Making a fan from cards of another fan moves them over. The old one loses a and b, is left
    // with c alone, and so is removed; c keeps its place and does not follow to (900, 0).
    const std::optional<QString> made = fans().make({a.id, b.id, d.id}, QString(), QPointF(900, 0));
    ASSERT_TRUE(made);
    EXPECT_FALSE(fans().stored(*old));
    EXPECT_EQ(at(c.id), QPointF(10, 20));
    EXPECT_FALSE(fans().fanContaining(c.id));
}

TEST_F(FansTest, RenameTrimsAndSkipsNoChange)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const QString id = *fans().make({a.id, b.id}, QStringLiteral("Ideas"), QPointF());
    closeUndoGroup();
    const int steps = library->undo().undoCount();
    // The title is compared after trimming: this one becomes "Ideas", which is already stored, so
    // no step is recorded.
    fans().rename(id, QStringLiteral("  Ideas\n"));
    closeUndoGroup();
    EXPECT_EQ(library->undo().undoCount(), steps);
    fans().rename(id, QStringLiteral(" Trips \n"));
    closeUndoGroup();
    EXPECT_EQ(fans().fan(id)->title, QString("Trips"));
    EXPECT_EQ(undoName(), QString("Rename Fan"));
    // A title of spaces is not refused; it trims to nothing and clears the name.
    fans().rename(id, QStringLiteral("   "));
    EXPECT_EQ(fans().fan(id)->title, QString());
}

TEST_F(FansTest, UnstackLaysRowsOfFourAroundTheStack)
{
    QStringList ids;
    for (int i = 0; i < 5; ++i) ids.append(add(NodeKind::page, {i * 400.0, 3000}).id);
    const QString id = *fans().make(ids, QString(), QPointF(0, 0));
    closeUndoGroup();
    fans().unstack(id);
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Unstack"));
    EXPECT_FALSE(fans().stored(id));
    // Four 176-wide pages 28 apart: 788 wide; two rows 224 high: 476 high.
    const QList<QPointF> expected = {{-306, -126}, {-102, -126}, {102, -126}, {306, -126}, {0, 126}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(at(ids[i]), expected[i]) << i;

    library->undo().undo();
    ASSERT_TRUE(fans().fan(id));
    for (const QString& card : ids) EXPECT_EQ(at(card), QPointF(0, 0));
}

TEST_F(FansTest, UnstackShiftsAwayFromACardOnTheStack)
{
    const Node a = add(NodeKind::page, {0, 3000});
    const Node b = add(NodeKind::page, {400, 3000});
    const QString id = *fans().make({a.id, b.id}, QString(), QPointF(0, 0));
    add(NodeKind::page, {0, 0}); // a loose card on the stack's point
    fans().unstack(id);
    // One row 224 high: k = 1 moves the block by 224 + 56.
    EXPECT_EQ(at(a.id), QPointF(-102, 280));
    EXPECT_EQ(at(b.id), QPointF(102, 280));
}

TEST_F(FansTest, UnstackWithinARectangleStaysInside)
{
    const Node a = add(NodeKind::page, {0, 3000});
    const Node b = add(NodeKind::page, {400, 3000});
    const QString id = *fans().make({a.id, b.id}, QString(), QPointF(0, 0));
    // Centred on the stack, the pair would start at x = -190, 40 beyond this left edge, so the
    // block has to move right to fit. Its height, -112 to 112, already fits.
    const QRectF within(-150, -200, 1000, 400);
    fans().unstack(id, QPointF(0, 0), within);
    for (const QString& card : {a.id, b.id}) {
        const QPointF p = at(card);
        EXPECT_TRUE(within.contains(QRectF(p.x() - 88, p.y() - 112, 176, 224))) << p.x() << "," << p.y();
    }
}

TEST_F(FansTest, RereadsOnlyWhenTheDataVersionChanged)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    // Takes in whatever setting up the cards wrote, so the revision read next is a settled
    // starting point.
    fans().load();
    const int before = fans().revision();
    fans().load();
    EXPECT_EQ(fans().revision(), before);

    // Another connection writes a fan: the next load sees it.
    SQLite other(root + QStringLiteral("/.corbelia/library.sqlite"));
    other.run(QStringLiteral("INSERT INTO fans (id, space_id, parent_id, x, y, title, created_at) "
                             "VALUES ('f1', ?, NULL, 5, 6, 'Side', 1)"),
              {library->space()->id});
    // Card a is inserted first but has position 1, so the expected order b, a shows that members
    // are sorted by position and not by insertion.
    other.run(QStringLiteral("INSERT INTO fan_members (node_id, fan_id, position) VALUES (?, 'f1', 1), (?, 'f1', 0)"),
              {a.id, b.id});
    // A member row of a fan that is not there is ignored.
    other.run(QStringLiteral("INSERT INTO fan_members (node_id, fan_id, position) VALUES ('x', 'gone', 0)"));
    fans().load();
    // Three separate writes raise the revision by one, because it counts rereads and not the
    // writes behind them.
    EXPECT_EQ(fans().revision(), before + 1);
    ASSERT_TRUE(fans().fan(QStringLiteral("f1")));
    EXPECT_EQ(fans().fan(QStringLiteral("f1"))->memberIDs, (QStringList{b.id, a.id}));
    EXPECT_EQ(fans().all().size(), 1);
    fans().load();
    EXPECT_EQ(fans().revision(), before + 1);
}

TEST_F(FansTest, AFailedWriteChangesNeitherMemoryNorUndo)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    closeUndoGroup();
    const int steps = library->undo().undoCount();
    // A trigger makes every write of a member row fail.
    library->db()->run(QStringLiteral("CREATE TRIGGER no_members BEFORE INSERT ON fan_members "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const int revision = fans().revision();
    // RAISE(ABORT) backs out only the failing statement. Whatever else the call wrote before it
    // disappears only if the whole transaction is rolled back.
    EXPECT_FALSE(fans().make({a.id, b.id}, QString(), QPointF(50, 50)));
    closeUndoGroup();
    EXPECT_TRUE(fans().all().isEmpty());
    EXPECT_EQ(fans().revision(), revision);
    EXPECT_EQ(library->undo().undoCount(), steps);
    // The cards' places were in the same transaction: they stay as they were.
    EXPECT_EQ(at(a.id), QPointF(0, 0));
    // Read from the table itself, since at() shows only the node the library hands out.
    const double storedX = library->db()
                               ->query<double>(QStringLiteral("SELECT x FROM nodes WHERE id = ?"), {a.id},
                                               [](SQLite::Statement& s) { return s.double_(0); })
                               .front();
    EXPECT_EQ(storedX, 0);
    EXPECT_EQ(library->lastFailure(), QString("Couldn’t save the fan. Try again."));
}

TEST_F(FansTest, AStoredFanStepSurvivesARelaunchAndItsUndo)
{
    const Node a = add(NodeKind::page, {0, 0});
    const Node b = add(NodeKind::page, {300, 0});
    const QString id = *fans().make({a.id, b.id}, QStringLiteral("Kept"), QPointF(40, 40));
    closeUndoGroup();

    // Relaunch: a new library on the same folder, the store pointed at it.
    UndoJournal::waitForWrites();
    model.reset();
    // The shared store outlives this library, so it lets go before the reset below destroys it.
    fans().setLibrary(nullptr);
    library.reset();
    library = std::make_unique<Library>(root);
    library->open();
    ASSERT_TRUE(library->db());
    fans().setLibrary(library.get());
    fans().load();
    ASSERT_TRUE(fans().fan(id));
    EXPECT_EQ(fans().fan(id)->title, QString("Kept"));
    // The new library made no edits itself, so this name can only come from the stored history. It
    // is asserted because the undo below relies on that step.
    ASSERT_EQ(undoName(), QString("Make Fan"));

    library->undo().undo();
    EXPECT_FALSE(fans().stored(id));
    EXPECT_EQ(storedMembers(id), 0);
    EXPECT_EQ(at(a.id), QPointF(0, 0));
    library->undo().redo();
    ASSERT_TRUE(fans().fan(id));
    EXPECT_EQ(at(b.id), QPointF(40, 40));
}

} // namespace corbelia::test
