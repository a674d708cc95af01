/*
 * Checks how UndoManager groups, names, caps, replays and drops recorded actions. Counter supplies
 * undoable work: each change registers its own reversal, so running an undo records the matching
 * redo. Groups come about in two ways here, by themselves until the event loop turns, or between
 * explicit begin and end calls.
 */
#include "platform/UndoManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A value with undo that registers its own inverse, as the edits do.
struct Counter {
    UndoManager& undo;
    int value = 0;
    void set(int v)
    {
        const int old = value;
        value = v;
        // The reversal goes through set() again and so registers the opposite change while it
        // runs. It captures this, so the counter must stay in place for as long as the action can
        // run.
        undo.registerUndo([this, old] { set(old); });
    }
};

} // namespace

TEST(UndoManagerTest, GroupsCloseAtTheEndOfTheEventLoopTurn)
{
    UndoManager undo;
    Counter c{undo};
    c.set(1);
    c.set(2); // same turn: one group
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.setActionName(QStringLiteral("Change"));
    ASSERT_TRUE(test::waitUntil([&] { return undo.groupingLevel() == 0; }));
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Change"));
    undo.undo();
    // The reversals must run last first: set(1), then set(0), leaving 0. Run in the order
    // recorded, they would leave 1.
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(undo.redoCount(), 1);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Change"));
    undo.redo();
    EXPECT_EQ(c.value, 2);
    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.redoCount(), 0);
}

TEST(UndoManagerTest, NewWorkForgetsRedoAndLevelsCapTheStack)
{
    UndoManager undo;
    undo.setLevelsOfUndo(2);
    Counter c{undo};
    for (int i = 1; i <= 3; ++i) {
        undo.beginUndoGrouping();
        c.set(i);
        undo.endUndoGrouping();
    }
    // Three groups against a cap of two drop the oldest, so the one undo below takes 3 back to 2.
    EXPECT_EQ(undo.undoCount(), 2);
    undo.undo();
    EXPECT_EQ(c.value, 2);
    EXPECT_TRUE(undo.canRedo());
    undo.beginUndoGrouping();
    c.set(9);
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, DisabledRegistrationRecordsNothing)
{
    UndoManager undo;
    Counter c{undo};
    undo.disableUndoRegistration();
    undo.beginUndoGrouping();
    c.set(5);
    undo.endUndoGrouping();
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

TEST(UndoManagerTest, RemovingATargetsActionsLeavesTheOthersAndDropsEmptyGroups)
{
    UndoManager undo;
    int a = 0, b = 0;
    // Targets are told apart by address, so the equal values do not matter.
    const int targetA = 0, targetB = 0;
    for (int i = 0; i < 2; ++i) {
        undo.beginUndoGrouping();
        undo.registerUndo(&targetA, [&] { ++a; });
        if (i == 1) undo.registerUndo(&targetB, [&] { ++b; });
        undo.setActionName(QString::number(i));
        undo.endUndoGrouping();
    }
    undo.beginUndoGrouping();
    undo.registerUndo(&targetB, [&] { ++b; });
    undo.endUndoGrouping();
    undo.undo(); // the last group, targetB alone
    EXPECT_EQ(b, 1);
    // The undone action registers no reversal, so the group simply leaves the stack, with groups 0
    // and 1 remaining.
    ASSERT_EQ(undo.undoCount(), 2);

    undo.removeAllActions(&targetA);
    EXPECT_EQ(undo.undoCount(), 1); // group 0 held only targetA's action
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("1"));
    undo.undo();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    undo.removeAllActions(&targetB);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}
