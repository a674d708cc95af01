#include "interface/MenuCenter.h"
#include "interface/TooltipCenter.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class TooltipCenterTest : public ::testing::Test {
protected:
    void TearDown() override { t.dismiss(); }
    TooltipCenter& t = TooltipCenter::shared();
    TooltipCenter::Tip tip(const QString& label, QUuid owner, QRectF anchor = QRectF(100, 100, 40, 30))
    {
        return {label, std::nullopt, TooltipSide::bottom, anchor, owner};
    }
    QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
};

// Timers never fire early, and none fires while the event loop does not run:
// the waits below hold on a loaded machine, which only makes them longer.
// `passLoop` runs the loop until at least `ms` have passed.
void passLoop(int ms)
{
    QElapsedTimer clock;
    clock.start();
    test::waitUntil([&] { return clock.elapsed() >= ms; }, std::chrono::milliseconds(ms + 5000));
}

TEST_F(TooltipCenterTest, ShowsAfterTheDelayAndOnlyForTheLastControl)
{
    QElapsedTimer clock;
    clock.start();
    t.hover(tip("A", a));
    // Time passes without the loop running, so A's wait cannot end in it.
    while (clock.elapsed() < 300) {
    }
    EXPECT_FALSE(t.shown());
    QElapsedTimer sinceB;
    sinceB.start();
    t.hover(tip("B", b));  // restarts the wait
    t.leave(a, false);     // the old control's late exit changes nothing
    EXPECT_EQ(t.pendingOwner(), b);
    ASSERT_TRUE(test::waitUntil([&] { return t.shown().has_value(); }));
    EXPECT_GE(sinceB.elapsed(), TooltipCenter::showDelayMs - 5);
    EXPECT_EQ(t.shown()->label, QStringLiteral("B"));
    EXPECT_TRUE(t.isOpen());
}

TEST_F(TooltipCenterTest, ShortcutsReadAsThisPlatformsLabels)
{
    QWidget control;
    TooltipAttachment* reset =
        tooltip(&control, QStringLiteral("Reset zoom"), QString::fromUtf8("⌘0"), TooltipSide::top);
    EXPECT_EQ(reset->shortcut(), QStringLiteral("Ctrl+0"));
    reset->setShortcut(QString::fromUtf8("⇧⌘G"));
    EXPECT_EQ(reset->shortcut(), QStringLiteral("Ctrl+Shift+G"));
    reset->setShortcut(std::nullopt);
    EXPECT_FALSE(reset->shortcut());
}

TEST_F(TooltipCenterTest, LeavingBeforeTheDelayShowsNothing)
{
    t.hover(tip("A", a));
    t.leave(a, false);
    EXPECT_FALSE(t.pendingOwner());
    passLoop(TooltipCenter::showDelayMs + 100);
    EXPECT_FALSE(t.shown());
}

TEST_F(TooltipCenterTest, OpenTipsSwitchAtOnceAndKeepTheirMount)
{
    t.show(tip("A", a));
    const int mount = t.mount();
    t.hover(tip("B", b));
    EXPECT_EQ(t.shown()->label, QStringLiteral("B"));
    EXPECT_EQ(t.mount(), mount);
    // Leave and re-enter within the grace (the loop does not run between
    // them, so the grace cannot end there): no change.
    t.leave(b, false);
    t.hover(tip("B", b));
    passLoop(TooltipCenter::graceMs + 60);
    EXPECT_FALSE(t.closing());
    EXPECT_EQ(t.mount(), mount);
}

TEST_F(TooltipCenterTest, GraceThenClosingThenGoneAndAPopInDuringClosing)
{
    t.show(tip("A", a));
    const int mount = t.mount();
    t.leave(a, false);
    EXPECT_FALSE(t.closing());
    ASSERT_TRUE(test::waitUntil([&] { return t.closing(); }));
    EXPECT_FALSE(t.isShowing(a));
    // Entering another control while closing switches with a fresh pop-in.
    t.hover(tip("B", b));
    EXPECT_FALSE(t.closing());
    EXPECT_EQ(t.mount(), mount + 1);
    t.leave(b, true);  // removed: straight into the closing phase
    EXPECT_TRUE(t.closing());
    ASSERT_TRUE(test::waitUntil([&] { return !t.shown(); }));
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(TooltipCenter::closingMs(), int(150 * slowMotion()));
}

TEST_F(TooltipCenterTest, DismissDropsEverythingAtOnce)
{
    t.hover(tip("A", a));
    t.dismiss();
    EXPECT_FALSE(t.pendingOwner());
    passLoop(TooltipCenter::showDelayMs + 60);
    EXPECT_FALSE(t.shown());
    t.show(tip("A", a));
    t.dismiss();
    EXPECT_FALSE(t.shown());
    EXPECT_FALSE(t.closing());
}

TEST_F(TooltipCenterTest, ControlsBehindAnOpenMenuShowNothing)
{
    MenuCenter& menus = MenuCenter::shared();
    MenuItem i;
    i.id = QStringLiteral("x");
    menus.open(QStringLiteral("m"), QRectF(0, 0, 10, 10), MenuPlacement::bottomStart, 200, {MenuEntry::makeItem(i)});
    menus.setPanelFrame(QRectF(0, 20, 242, 200));
    t.hover(tip("Behind", a, QRectF(500, 500, 40, 30)));
    EXPECT_FALSE(t.pendingOwner());
    t.hover(tip("Row", b, QRectF(10, 30, 200, 35)));
    EXPECT_EQ(t.pendingOwner(), b);
    menus.close();
}

} // namespace
