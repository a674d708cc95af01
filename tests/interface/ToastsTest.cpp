/*
 * Drives the one shared Toasts object through showing, refreshing, pausing and dismissing, and
 * reads the outcome from its items, its child timers and the Announcer's count. Two kinds of time
 * are at work: the lifetime left is reckoned from the fixture's clock, which tests move by hand,
 * while arrival steps and timers run on the real event loop. A test that needs a toast to have
 * arrived must therefore call turn() after show().
 */
#include "interface/Announcer.h"
#include "interface/Toasts.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class ToastsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Toasts::shared().resetForTesting();
        Toasts::shared().setClockForTesting([this] { return clock; });
    }
    void TearDown() override
    {
        Toasts::shared().resetForTesting();
        // The clock lambda holds a pointer to this fixture, and the shared object outlives it, so
        // the lambda must be taken out before the fixture goes.
        Toasts::shared().setClockForTesting(nullptr);
    }
    static void turn() { QCoreApplication::processEvents(); }
    // The wait in milliseconds of the running timer that takes the toast
    // `id` away, as its timer says; -1 while none runs.
    static int runningWait(const QString& id)
    {
        // A timer carries its toast's id as object name. Only an active one counts, as a stopped
        // timer may still be a child.
        for (const QTimer* timer : Toasts::shared().findChildren<QTimer*>(id, Qt::FindDirectChildrenOnly))
            if (timer->isActive()) return timer->interval();
        return -1;
    }
    static QStringList ids()
    {
        QStringList out;
        for (const auto& t : Toasts::shared().items()) out << t.id;
        return out;
    }
    // In seconds. The starting value is arbitrary, since only the differences count.
    double clock = 100.0;
};

TEST_F(ToastsTest, FourthArrivalKeepsTheThreeNewestAndForgetsTheOldest)
{
    Toasts& t = Toasts::shared();
    const QString first = t.show(QStringLiteral("One"));
    t.show(QStringLiteral("Two"));
    t.show(QStringLiteral("Three"));
    turn();
    t.show(QStringLiteral("Four"));
    // Until its arrival step the newcomer is a fourth toast, not yet arrived.
    ASSERT_EQ(t.items().size(), 4u);
    EXPECT_FALSE(t.items().back().arrived);
    // The oldest is let go at the newcomer's arrival step, not in show(), so its timer still runs
    // here.
    EXPECT_EQ(runningWait(first), 5000);
    turn();
    ASSERT_EQ(t.items().size(), 3u);
    EXPECT_EQ(t.items().front().title, QStringLiteral("Two"));
    EXPECT_TRUE(t.items().back().arrived);
    // The toast let go keeps no timer that could fire later.
    EXPECT_EQ(runningWait(first), -1);
    EXPECT_FALSE(t.remaining(first));
}

TEST_F(ToastsTest, SameIdRefreshesInPlaceAndRestartsTheLifetime)
{
    Toasts& t = Toasts::shared();
    t.show(QStringLiteral("A"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("x"));
    t.show(QStringLiteral("B"));
    turn();
    // Three of the five seconds pass, and expanding then freezes the two that are left.
    clock += 3;
    t.setExpanded(true);
    EXPECT_NEAR(*t.remaining(QStringLiteral("x")), 2.0, 1e-9);
    t.setExpanded(false);
    t.show(QStringLiteral("A again"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("x"));
    ASSERT_EQ(ids().size(), 2);
    EXPECT_EQ(ids().front(), QStringLiteral("x"));
    EXPECT_EQ(t.items().front().title, QStringLiteral("A again"));
    EXPECT_TRUE(t.items().front().arrived);
    // The refresh gives the full five seconds again, not the two left over from the pause.
    EXPECT_EQ(runningWait(QStringLiteral("x")), 5000);
}

TEST_F(ToastsTest, LifetimesFollowActionIconAndProgressTitle)
{
    Toasts& t = Toasts::shared();
    struct Case {
        QString title;
        std::optional<QString> icon;
        bool action;
        int ms;
    };
    const QString dots = QString(QChar(0x2026));
    // Only a title ending in an ellipsis, with neither icon nor action, gets 30 seconds; either of
    // the two brings it back to five.
    const Case cases[] = {
        {QStringLiteral("Saved"), std::nullopt, false, 5000},
        {QStringLiteral("Moved to Trash"), QStringLiteral("trash"), true, 5000},
        {QStringLiteral("Taking a new picture") + dots, std::nullopt, false, 30000},
        {QStringLiteral("Taking a new picture") + dots, QStringLiteral("exclamationmark.circle"), false, 5000},
        {QStringLiteral("Downloading") + dots, std::nullopt, true, 5000},
    };
    // No turn() between the rounds: the arrival steps that trim the stack to three stay queued, so
    // each timer can be read.
    for (const Case& c : cases) {
        std::optional<Toasts::Action> action;
        if (c.action) action = Toasts::Action{QStringLiteral("Undo"), [] {}};
        const QString id = t.show(c.title, std::nullopt, c.icon, action);
        EXPECT_EQ(runningWait(id), c.ms) << c.title.toStdString();
    }
}

TEST_F(ToastsTest, ProgressRefreshIsNotAnnouncedButChangedTextIs)
{
    Toasts& t = Toasts::shared();
    const QString dots = QString(QChar(0x2026));
    t.show(QStringLiteral("Copying 1 of 3") + dots, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("p"));
    // Counted after the first show, so only the refresh is measured.
    int before = Announcer::count();
    t.show(QStringLiteral("Copying 2 of 3") + dots, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("p"));
    EXPECT_EQ(Announcer::count(), before);
    t.show(QStringLiteral("Undo"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("u"));
    before = Announcer::count();
    // The same text under the same id refreshes the toast but is not spoken twice.
    t.show(QStringLiteral("Undo"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("u"));
    EXPECT_EQ(Announcer::count(), before);
    t.show(QStringLiteral("Undo"), QStringLiteral("Two steps"), std::nullopt, std::nullopt, QStringLiteral("u"));
    EXPECT_EQ(Announcer::count(), before + 1);
    EXPECT_EQ(Announcer::last(), QStringLiteral("Undo. Two steps"));
    t.show(QStringLiteral("Plain"));
    EXPECT_EQ(Announcer::last(), QStringLiteral("Plain"));
}

TEST_F(ToastsTest, PausingKeepsWhatIsLeftWithAHalfSecondFloor)
{
    Toasts& t = Toasts::shared();
    const QString a = t.show(QStringLiteral("A"));
    // 5 s less 2 s leaves 3 s, and the minute spent expanded is not taken off.
    clock += 2.0;
    t.setExpanded(true);
    EXPECT_TRUE(t.expanded());
    EXPECT_EQ(runningWait(a), -1);
    clock += 60;  // however long the pointer rests
    t.setExpanded(false);
    EXPECT_EQ(runningWait(a), 3000);

    const QString b = t.show(QStringLiteral("B"));
    // 5 s less 4.8 s leaves 0.2 s, which is raised to the floor of 0.5 s.
    clock += 4.8;
    t.setExpanded(true);
    EXPECT_NEAR(*t.remaining(b), 0.5, 1e-9);
    t.setExpanded(false);
    EXPECT_EQ(runningWait(b), 500);
    // The half second really runs out and takes the toast away.
    EXPECT_TRUE(test::waitUntil([&] { return !ids().contains(b); }));
    EXPECT_EQ(runningWait(b), -1);
}

TEST_F(ToastsTest, AToastShownWhileExpandedWaitsForTheCollapse)
{
    Toasts& t = Toasts::shared();
    t.show(QStringLiteral("A"));
    t.setExpanded(true);
    const QString b = t.show(QStringLiteral("B"));
    EXPECT_EQ(runningWait(b), -1);
    // Longer than a whole lifetime, yet B still gets its full five seconds, because its countdown
    // starts only at the collapse.
    clock += 10;
    t.setExpanded(false);
    EXPECT_EQ(runningWait(b), 5000);
}

TEST_F(ToastsTest, DismissTakesTheNewestAndCollapsesAnEmptyStack)
{
    Toasts& t = Toasts::shared();
    t.dismiss();  // nothing to do
    EXPECT_TRUE(t.items().empty());
    t.show(QStringLiteral("A"));
    const QString b = t.show(QStringLiteral("B"));
    t.setExpanded(true);
    // Without an id the newest goes, here B; an unknown id, as below, removes nothing.
    t.dismiss();
    ASSERT_EQ(t.items().size(), 1u);
    EXPECT_EQ(t.items().front().title, QStringLiteral("A"));
    EXPECT_EQ(runningWait(b), -1);
    EXPECT_FALSE(t.remaining(b));
    t.dismiss(QStringLiteral("not there"));
    EXPECT_EQ(t.items().size(), 1u);
    // Taking the last toast also ends the expanded state, with no call to setExpanded(false).
    t.dismiss();
    EXPECT_TRUE(t.items().empty());
    EXPECT_FALSE(t.expanded());
    // Expanding an empty stack stays collapsed.
    t.setExpanded(true);
    EXPECT_FALSE(t.expanded());
}

TEST_F(ToastsTest, ArrivalOfADismissedToastDoesNothing)
{
    Toasts& t = Toasts::shared();
    const QString a = t.show(QStringLiteral("A"));
    t.dismiss(a);
    // The arrival step queued by show() comes due only now, after its toast has gone, and must
    // neither fail nor bring it back.
    turn();
    EXPECT_TRUE(t.items().empty());
    EXPECT_EQ(t.latest(), nullptr);
}

} // namespace
