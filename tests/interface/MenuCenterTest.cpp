/*
 * Drives the shared menu centre through opening, toggling, choosing, refreshing, keys and mouse
 * presses, then checks the arithmetic that places menus and submenus. The centre is one object for
 * the whole process, so the fixture closes it and waits for it to empty after each test. Two
 * states matter throughout: current() is empty as soon as a menu closes, while shown() keeps the
 * menu until the closing animation has been cleaned up. Nothing here draws a menu, so the tests
 * report row and panel frames themselves where a behaviour depends on them. The placement tests at
 * the end use plain rectangles and need no open menu.
 */
#include "interface/MenuCenter.h"
#include "interface/MenuPlacer.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The id doubles as the title, so a test can name a row once and compare highlighted() with the
// same text.
MenuEntry item(const QString& id, bool disabled = false, bool checked = false, std::function<void()> action = {})
{
    MenuItem i;
    i.id = id;
    i.title = id;
    i.disabled = disabled;
    // Set only when asked for, so other rows keep the field's default instead of being marked as
    // explicitly unchecked.
    if (checked) i.checked = true;
    i.action = std::move(action);
    return MenuEntry::makeItem(i);
}

// Hands a press straight to the centre, past the application's event filter. The result is true
// when the menu takes the key and false when the key is left for whoever would get it otherwise; a
// key can close the menu and still give false.
bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, k, mods);
    return MenuCenter::shared().handleKey(&e);
}

class MenuCenterTest : public ::testing::Test {
protected:
    // The test body's locals are already destroyed when this runs. A menu left open at the end of
    // a test must therefore not carry a dismissal callback that captures them by reference.
    void TearDown() override
    {
        MenuCenter::shared().close();
        // close() only starts the closing; without this wait the next test could begin with the
        // old menu still in shown().
        test::waitUntil([] { return !MenuCenter::shared().shown(); });
        // The routing function is shared as well, and one that refuses keys would make the key
        // tests after it fail.
        WindowServices::setKeyRouting(nullptr);
    }
    MenuCenter& c = MenuCenter::shared();
    void openMenu(const QString& id, std::vector<MenuEntry> entries, std::function<void()> dismissed = {},
                  bool light = false)
    {
        // The anchor covers x 100 to 140 and y 100 to 120; the click test picks its points and
        // panel frame by these numbers.
        c.open(id, QRectF(100, 100, 40, 20), MenuPlacement::bottomStart, 220, std::move(entries), std::nullopt, light,
               false, std::nullopt, std::move(dismissed));
    }
};

TEST_F(MenuCenterTest, OpeningOverAnotherMenuTellsItsOwnerOnce)
{
    int dismissedA = 0;
    openMenu(QStringLiteral("a"), {item("x")}, [&] { ++dismissedA; });
    // Read while the first menu is open: replacing it with another must leave this number alone.
    const int mount = c.mount();
    EXPECT_TRUE(c.monitorsInstalled());
    c.setHighlighted(QStringLiteral("x"));
    // No close() comes between the two, so opening itself has to dismiss the first menu and drop
    // its highlight.
    openMenu(QStringLiteral("b"), {item("y")});
    EXPECT_EQ(dismissedA, 1);
    EXPECT_EQ(c.mount(), mount);
    EXPECT_FALSE(c.highlighted());
    EXPECT_TRUE(c.isOpen(QStringLiteral("b")));
}

TEST_F(MenuCenterTest, ToggleClosesTheOpenIdAndOpensAnother)
{
    int dismissed = 0;
    openMenu(QStringLiteral("a"), {item("x")}, [&] { ++dismissed; });
    // Toggling the id that is open counts as a dismissal, so the owner hears of it. The menu stops
    // being current and stops listening at once, but stays in shown() while it closes.
    c.toggle(QStringLiteral("a"), QRectF(), MenuPlacement::bottomStart, 200, {item("x")});
    EXPECT_FALSE(c.current());
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(c.closing());
    EXPECT_TRUE(c.shown());
    EXPECT_FALSE(c.monitorsInstalled());
    // Opened while the first menu is still closing, which must end the closing state rather than
    // wait for it.
    c.toggle(QStringLiteral("b"), QRectF(), MenuPlacement::bottomStart, 200, {item("x")});
    EXPECT_TRUE(c.isOpen(QStringLiteral("b")));
    EXPECT_FALSE(c.closing());
}

TEST_F(MenuCenterTest, ChoosingClosesWithoutDismissalThenRunsTheAction)
{
    int dismissed = 0;
    // Starts false and is written by the action itself, so the later check proves both that the
    // action ran and that the menu had closed before it.
    bool closedWhenRun = false;
    MenuItem keep;
    keep.id = QStringLiteral("keep");
    keep.keepsOpen = true;
    int kept = 0;
    keep.action = [&] { ++kept; };
    openMenu(QStringLiteral("a"),
             {item("go", false, false, [&] { closedWhenRun = !c.current(); }), MenuEntry::makeItem(keep)},
             [&] { ++dismissed; });
    // An item with keepsOpen runs its action and leaves the menu current.
    c.activate(keep);
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(c.isOpen(QStringLiteral("a")));
    c.activate(c.current()->entries[0].item);
    EXPECT_TRUE(closedWhenRun);
    // Choosing an item is not a dismissal, so an owner that needs to know of both has to listen to
    // the action too.
    EXPECT_EQ(dismissed, 0);
    // A disabled item does nothing.
    openMenu(QStringLiteral("b"), {item("off", true, false, [&] { ++kept; })});
    // The count stays at 1 and the menu stays open: a disabled row neither runs nor closes.
    c.activate(c.current()->entries[0].item);
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(c.current());
}

TEST_F(MenuCenterTest, ReopeningDuringTheCloseAnimationSurvivesTheCleanUp)
{
    openMenu(QStringLiteral("a"), {item("x")});
    // Leaves a clean-up pending, which comes due while menu b is open.
    c.close();
    openMenu(QStringLiteral("b"), {item("y")});
    // Taken after the reopening, so an equal number later shows that no further close took place.
    // The wait that follows is about 150 ms when slowMotion() is 1 and 240 ms when it is 2.
    const int turn = c.closeTurn();
    // Past the first close's clean-up.
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(int(0.09 * slowMotion() * 1000) + 60)));
    EXPECT_TRUE(c.shown());
    EXPECT_EQ(c.shown()->id, QStringLiteral("b"));
    EXPECT_EQ(c.closeTurn(), turn);
    // An ordinary close must still empty the centre after the first clean-up was passed over.
    c.close();
    EXPECT_TRUE(test::waitUntil([&] { return !c.shown() && !c.closing(); }));
}

TEST_F(MenuCenterTest, ArrowKeysWalkEnabledItemsFromTheCheckedOne)
{
    // The rows that can be highlighted are one, three and four; the label, the disabled row, the
    // separator and the swatches are passed over. With nothing highlighted yet, Down counts from
    // the checked row three and lands on four.
    openMenu(QStringLiteral("a"), {MenuEntry::label(QStringLiteral("Sort")), item("one"), item("two", true),
                                   MenuEntry::separator(QStringLiteral("s")), item("three", false, true), item("four"),
                                   MenuEntry::swatches(std::nullopt, [](NodeColor) {})});
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(c.highlighted(), QStringLiteral("four"));
    EXPECT_TRUE(c.highlightByKey());
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(c.highlighted(), QStringLiteral("one"));  // wraps, skipping the rest
    // Wraps the other way, from the first enabled row to the last.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(c.highlighted(), QStringLiteral("four"));
    EXPECT_TRUE(key(Qt::Key_Home));
    EXPECT_EQ(c.highlighted(), QStringLiteral("one"));
    EXPECT_TRUE(key(Qt::Key_End));
    EXPECT_EQ(c.highlighted(), QStringLiteral("four"));

    openMenu(QStringLiteral("b"), {item("p"), item("q", false, true), item("r")});
    // Up counts from the checked row as well: from q it goes to p. Without the checked row as its
    // start it could not be told from a menu that begins at an end.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(c.highlighted(), QStringLiteral("p"));
    // A light menu ignores the checked row.
    openMenu(QStringLiteral("c"), {item("p"), item("q", false, true), item("r")}, {}, true);
    // With q ignored, Down begins at the first enabled row; counting from q would have given r.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(c.highlighted(), QStringLiteral("p"));
}

TEST_F(MenuCenterTest, MenusWithoutEnabledItemsSwallowArrowsAndChangeNothing)
{
    openMenu(QStringLiteral("a"), {item("x", true), MenuEntry::separator(QStringLiteral("s"))});
    // True although there is nowhere to go, so the arrow does not reach the views behind the menu.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_FALSE(c.highlighted());
}

TEST_F(MenuCenterTest, TypingReachesACustomRowAndCommandKeysClose)
{
    openMenu(QStringLiteral("a"), {item("x")});
    EXPECT_TRUE(key(Qt::Key_A));  // swallowed: the menu takes all keys
    EXPECT_FALSE(key(Qt::Key_C, Qt::ControlModifier));  // closes, and still copies
    EXPECT_FALSE(c.current());
    openMenu(QStringLiteral("b"), {item("x")});
    // Unlike the copy key above, this one is taken as well as closing the menu.
    EXPECT_TRUE(key(Qt::Key_BracketLeft, Qt::ControlModifier));
    EXPECT_FALSE(c.current());
    // Beside the same item x that had A swallowed above, the custom row makes the menu let letters
    // and the Left key through, and stay open.
    openMenu(QStringLiteral("c"), {MenuEntry::custom(QStringLiteral("search"), [] { return new QLineEdit; }), item("x")});
    EXPECT_FALSE(key(Qt::Key_A));  // reaches the field
    EXPECT_FALSE(key(Qt::Key_Left));
    EXPECT_TRUE(c.current());
}

// Keys reach an open menu through the application's event filter, as the
// window system delivers them; a key that closes the menu takes that filter
// away while it is still answering for the key.
TEST_F(MenuCenterTest, KeysThatCloseTheMenuThroughTheApplicationsFilterCloseItCleanly)
{
    // Only a receiver for the events; an application filter sees them before the widget does.
    QWidget window;
    // Escape cancels, Return chooses the highlighted row, and the bracket arrives as a
    // ShortcutOverride, the event Qt sends to ask whether a widget wants a key before shortcuts
    // get it. Each leads to a close from inside the filter.
    const struct {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
    } closers[] = {
        {QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier},
        {QEvent::ShortcutOverride, Qt::Key_BracketLeft, Qt::ControlModifier},
    };
    for (const auto& closer : closers) {
        int chosen = 0;
        openMenu(QStringLiteral("a"), {item("x", false, false, [&] { ++chosen; })});
        // Return needs a highlighted row to choose; for the other two keys the highlight must make
        // no difference.
        c.setHighlighted(QStringLiteral("x"));
        ASSERT_TRUE(c.monitorsInstalled());
        QKeyEvent event(closer.type, closer.key, closer.modifiers);
        // sendEvent returns after the filters have run, so the outcome can be checked without
        // waiting.
        QApplication::sendEvent(&window, &event);
        EXPECT_FALSE(c.current()) << closer.key;
        EXPECT_FALSE(c.monitorsInstalled()) << closer.key;
        EXPECT_EQ(chosen, closer.key == Qt::Key_Return ? 1 : 0);
        // The next menu's keys are heard again.
        openMenu(QStringLiteral("b"), {item("y")});
        // Closing took the filter away and opening must put it back; this Escape closes menu b
        // only if that happened.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &escape);
        EXPECT_FALSE(c.current()) << closer.key;
    }
}

// Hints written with key glyphs read as this desktop's shortcut labels, in a
// menu and its submenu, when it opens and when it is rebuilt in place; other
// hints are left as they are.
TEST_F(MenuCenterTest, HintsReadAsThisPlatformsShortcutLabels)
{
    const auto hinted = [](const char* id, const char* hint) {
        MenuItem i;
        i.id = QString::fromLatin1(id);
        i.title = i.id;
        // The glyphs take several bytes each in UTF-8, so Latin-1 decoding, enough for the ids,
        // would break them.
        i.hint = QString::fromUtf8(hint);
        return i;
    };
    MenuItem more = hinted("more", "⇧⌘G");
    more.submenu = std::vector<MenuEntry>{MenuEntry::makeItem(hinted("inner", "⌥B"))};
    // Builds the glyph hints afresh on each call, so refresh() is given unconverted text and has
    // to convert it itself.
    const auto entries = [&] {
        return std::vector<MenuEntry>{MenuEntry::makeItem(hinted("dup", "⌘D")), MenuEntry::makeItem(hinted("bin", "⌫")),
                                      MenuEntry::makeItem(hinted("rename", "F2")), MenuEntry::makeItem(more)};
    };
    const auto hints = [&] {
        QStringList out;
        for (const MenuEntry& e : c.current()->entries) out.append(e.item.hint.value_or(QString()));
        // Relies on the row with the submenu being the last entry; a row added after it would
        // break this lookup.
        out.append(c.current()->entries.back().item.submenu->front().item.hint.value_or(QString()));
        return out;
    };
    // In the order hints() collects them, the submenu's hint last. The modifiers follow the
    // desktop's order, not the glyphs': Shift then Command becomes Ctrl+Shift.
    const QStringList shown{"Ctrl+D", "Backspace", "F2", "Ctrl+Shift+G", "Alt+B"};
    openMenu(QStringLiteral("a"), entries());
    ASSERT_TRUE(c.current());
    EXPECT_EQ(hints(), shown);
    c.refresh(QStringLiteral("a"), entries());
    EXPECT_EQ(hints(), shown);
}

TEST_F(MenuCenterTest, KeysForOtherWindowsAreLeftAlone)
{
    openMenu(QStringLiteral("a"), {item("x")});
    // Stands for a key meant for another window. Even Escape must then be refused and the menu
    // left open.
    WindowServices::setKeyRouting([](const QKeyEvent*) { return false; });
    EXPECT_FALSE(key(Qt::Key_Down));
    EXPECT_FALSE(c.highlighted());
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_TRUE(c.current());
}

TEST_F(MenuCenterTest, SubmenusOpenByKeysAndEscapeClosesOnlyThem)
{
    MenuItem more;
    more.id = QStringLiteral("more");
    more.title = QStringLiteral("More");
    more.submenu = std::vector<MenuEntry>{item("s1", true), item("s2"), item("s3")};
    openMenu(QStringLiteral("a"), {item("x"), MenuEntry::makeItem(more)});
    // Without a reported row frame nothing opens.
    c.openSub(more, true);
    EXPECT_FALSE(c.sub());
    // A submenu is anchored to its row's frame, so that frame has to be reported before the row
    // can open one.
    c.reportRowFrame(QStringLiteral("more"), QRectF(10, 40, 200, 35.2));
    c.setHighlighted(QStringLiteral("more"));
    EXPECT_TRUE(key(Qt::Key_Right));
    ASSERT_TRUE(c.sub());
    EXPECT_EQ(c.sub()->anchor, QRectF(10, 40, 200, 35.2));
    // The first row, s1, is disabled, so opening by key highlights s2.
    EXPECT_EQ(c.highlighted(), QStringLiteral("s2"));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(c.highlighted(), QStringLiteral("s3"));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(c.sub());
    // The highlight goes back to the parent row, which is why Return right below can open the
    // submenu again.
    EXPECT_EQ(c.highlighted(), QStringLiteral("more"));
    EXPECT_TRUE(c.current());
    EXPECT_TRUE(key(Qt::Key_Return));  // opens the submenu again
    EXPECT_TRUE(c.sub());
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_FALSE(c.sub());
    // No submenu is open by now; the call must leave the menu itself open for the next Escape to
    // close.
    c.closeSub(QString());
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(c.current());
}

TEST_F(MenuCenterTest, PointerHoverNeedsRealMovementAndKeepsKeyHighlights)
{
    openMenu(QStringLiteral("a"), {item("x"), item("y")});
    c.hover(QStringLiteral("x"), QPointF(50, 50));
    EXPECT_EQ(c.highlighted(), QStringLiteral("x"));
    // The pointer moved 0.3, less than the 0.5 that counts as movement, so a row sliding under a
    // resting pointer does not take the highlight.
    c.hover(QStringLiteral("y"), QPointF(50.3, 50));  // under half a point: no move
    EXPECT_EQ(c.highlighted(), QStringLiteral("x"));
    // A hover without a position drops the highlight the pointer made; further down, the same call
    // leaves one made by a key.
    c.hover(QStringLiteral("x"), std::nullopt);
    EXPECT_FALSE(c.highlighted());
    key(Qt::Key_Down);
    EXPECT_EQ(c.highlighted(), QStringLiteral("x"));
    c.hover(QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(c.highlighted(), QStringLiteral("x"));
}

TEST_F(MenuCenterTest, RefreshReplacesOnlyTheOpenMenu)
{
    openMenu(QStringLiteral("a"), {item("x")});
    const int turn = c.updateTurn();
    // A refresh for an id that is not open is ignored, so a late update from another owner cannot
    // replace this menu's rows.
    c.refresh(QStringLiteral("other"), {item("z")});
    EXPECT_EQ(c.updateTurn(), turn);
    c.refresh(QStringLiteral("a"), {item("y"), item("z")});
    EXPECT_EQ(c.updateTurn(), turn + 1);
    // Both states must get the new rows, since shown() is what remains during the closing.
    EXPECT_EQ(c.shown()->entries.size(), 2u);
    EXPECT_EQ(c.current()->entries.size(), 2u);
}

TEST_F(MenuCenterTest, ClicksOnTheAnchorAndPanelsKeepTheMenu)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The centre now refers to a local widget, so the reset at the end of the test must be
    // reached: use EXPECT here, as a failing ASSERT would return before it.
    WindowServices::setMainWindow(&window);
    auto press = [&](QPointF p, Qt::MouseButton b) {
        QMouseEvent e(QEvent::MouseButtonPress, p, p, window.mapToGlobal(p), b, b, Qt::NoModifier);
        c.handleMouse(&e);
    };
    openMenu(QStringLiteral("a"), {item("x")});
    // What a real panel would report: 8.8 below the anchor's bottom edge at 120, and 220 times 1.1
    // wide.
    c.setPanelFrame(QRectF(100, 128.8, 242, 60));
    // If this press closed the menu, a toggle of the same id by the anchor's click would open it
    // again.
    press(QPointF(110, 110), Qt::LeftButton);  // on the anchor
    EXPECT_TRUE(c.current());
    press(QPointF(150, 150), Qt::RightButton);  // inside the panel
    EXPECT_TRUE(c.current());
    press(QPointF(110, 110), Qt::RightButton);  // right click on the anchor
    EXPECT_FALSE(c.current());
    openMenu(QStringLiteral("b"), {item("x")});
    c.setPanelFrame(QRectF(100, 128.8, 242, 60));
    // Outside both the anchor and the panel, so the menu closes.
    press(QPointF(600, 500), Qt::LeftButton);
    EXPECT_FALSE(c.current());
    WindowServices::setMainWindow(nullptr);
}

TEST_F(MenuCenterTest, OpeningAMenuDropsTheTooltipAtOnce)
{
    TooltipCenter& t = TooltipCenter::shared();
    t.show({QStringLiteral("Zoom in"), std::nullopt, TooltipSide::bottom, QRectF(0, 0, 10, 10), QUuid::createUuid()});
    ASSERT_TRUE(t.shown());
    openMenu(QStringLiteral("a"), {item("x")});
    EXPECT_FALSE(t.shown());
}

// Placement ----------------------------------------------------------------

MenuCenter::Open menuAt(QRectF anchor, MenuPlacement placement, double width = 200)
{
    // Fields not set here keep their defaults; maxHeight in particular stays unset unless a test
    // fills it in.
    MenuCenter::Open o;
    o.anchor = anchor;
    o.placement = placement;
    o.width = width;
    return o;
}

TEST(MenuPlacerTest, AnchoredMenusFlipAtTheWindowsEdges)
{
    // A panel must keep 8 from the edges, so its bottom may reach 692. The second case would end
    // at 630 + 8.8 + 200 = 838.8 and goes above, to 391.2. The third would start at 150 - 8.8 -
    // 600, far above the window, so it is pushed up to 92 instead.
    const QRectF bounds(0, 0, 1000, 700);
    // Room below: 8.8 under the anchor.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(100, 100, 50, 30), MenuPlacement::bottomStart), {}, {}, QSizeF(220, 200), bounds),
              QPointF(100, 138.8));
    // Would cross the bottom margin: above, since that position is at least 8.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(100, 600, 50, 30), MenuPlacement::bottomStart), {}, {}, QSizeF(220, 200), bounds),
              QPointF(100, 600 - 8.8 - 200));
    // No room above either: pushed up onto the bottom margin.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(100, 150, 50, 30), MenuPlacement::bottomStart), {}, {}, QSizeF(220, 600), bounds),
              QPointF(100, 700 - 8 - 600));
    // bottomEnd: the right edge on the anchor's right edge, drawn 1.1 wide.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(600, 100, 50, 30), MenuPlacement::bottomEnd), {}, {}, QSizeF(220, 100), bounds).x(),
              650 - 220);
    // topEnd near the top opens below.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(600, 20, 50, 30), MenuPlacement::topEnd), {}, {}, QSizeF(220, 100), bounds).y(),
              58.8);
    // Larger than the room: pinned to the left and top margins after the clamp.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(5, 5, 0, 0), MenuPlacement::at), {}, {}, QSizeF(1200, 900), bounds),
              QPointF(1000 - 8 - 1200, 700 - 8 - 900));
}

TEST(MenuPlacerTest, MenusAtAPointKeepOffChromeAndTheDock)
{
    // The first panel would reach 900 + 250 = 1150, past 992, so its right edge goes on the point.
    const QRectF bounds(0, 0, 1000, 700);
    // Near the right edge: to the left of the point.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(900, 200, 0, 0), MenuPlacement::at), {}, {}, QSizeF(250, 100), bounds).x(), 650);
    // Near the bottom: above the point, never above the floor of 70.4.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(300, 650, 0, 0), MenuPlacement::at), {}, {}, QSizeF(250, 300), bounds).y(), 350);
    // Below, the panel would end at 700, past 692; above, it would start at -100, so the floor
    // decides.
    EXPECT_EQ(MenuPlacer::origin(menuAt(QRectF(300, 300, 0, 0), MenuPlacement::at), {}, {}, QSizeF(250, 400), bounds).y(), 70.4);
    // A pill above the point raises the floor to 4.4 below it.
    const std::vector<QRectF> pills = {QRectF(250, 20, 200, 90)};
    // The pill ends at 110 and shares columns with the panel, which spans 300 to 550, so the floor
    // becomes 114.4. The tolerance absorbs rounding in the sums.
    EXPECT_NEAR(MenuPlacer::origin(menuAt(QRectF(300, 300, 0, 0), MenuPlacement::at), {}, pills, QSizeF(250, 400), bounds).y(),
                114.4, 1e-9);
    // The dock band below: the bottom stays 4.4 above it.
    const std::vector<QRectF> foot = {QRectF(0, 620, 1000, 60)};
    // The band allows a bottom of 615.6. Below the point the panel would end at 650, so it goes
    // above, ending at 550.
    EXPECT_NEAR(MenuPlacer::origin(menuAt(QRectF(300, 550, 0, 0), MenuPlacement::at), foot, {}, QSizeF(250, 100), bounds).y(),
                450, 1e-9);
    // Here even the place above the point ends at 640, inside the band, so the panel is moved up
    // further to 515.6.
    EXPECT_NEAR(MenuPlacer::origin(menuAt(QRectF(300, 640, 0, 0), MenuPlacement::at), foot, {}, QSizeF(250, 100), bounds).y(),
                620 - 4.4 - 100, 1e-9);
    // A band away from the panel's columns does not count.
    const std::vector<QRectF> aside = {QRectF(700, 620, 200, 60)};
    // The band spans 700 to 900 and the panel 300 to 550, so only the window's margin counts and
    // 650 is within it.
    EXPECT_NEAR(MenuPlacer::origin(menuAt(QRectF(300, 550, 0, 0), MenuPlacement::at), aside, {}, QSizeF(250, 100), bounds).y(),
                550, 1e-9);
}

TEST(MenuPlacerTest, SubmenusGoRightElseLeftAndSitBesideTheirRow)
{
    const QRectF bounds(0, 0, 1000, 700);
    const QRectF row(110, 200, 220, 35.2), panel(100, 150, 242, 300);
    // The x is the panel's right edge, 342, plus 4.4; the y is 6.6 above the row's top.
    EXPECT_EQ(SubPlacer::origin(row, panel, QSizeF(242, 200), bounds), QPointF(346.4, 193.4));
    const QRectF farRow(700, 200, 220, 35.2), farPanel(690, 150, 242, 300);
    // On the right it would reach 932 + 4.4 + 242 = 1178.4, past the window, so it goes left of
    // the panel.
    EXPECT_EQ(SubPlacer::origin(farRow, farPanel, QSizeF(242, 200), bounds).x(), 690 - 4.4 - 242);
    // Top clamp: at least 8 below the window's top; bottom clamp.
    EXPECT_EQ(SubPlacer::origin(QRectF(110, 5, 220, 35.2), panel, QSizeF(242, 200), bounds).y(), 8);
    // Beside its row it would end at 643.4 + 200 = 843.4, so it is moved up to end at 692.
    EXPECT_EQ(SubPlacer::origin(QRectF(110, 650, 220, 35.2), panel, QSizeF(242, 200), bounds).y(), 700 - 8 - 200);
    // Without a panel frame yet, the row is the reference.
    EXPECT_EQ(SubPlacer::origin(row, QRectF(), QSizeF(242, 200), bounds).x(), 330 + 4.4);
}

TEST(MenuPlacerTest, HeightLimitsAndOpeningAnchors)
{
    MenuCenter::Open o = menuAt(QRectF(100, 100, 50, 30), MenuPlacement::bottomStart);
    // The larger of the room below, 253.2, and the room above, 83.2, but at least 132; here 253.2.
    EXPECT_DOUBLE_EQ(menuPanelLimit(o, 400), std::max({132.0, 400 - 8 - 138.8, 100 - 8.8 - 8}));
    o.maxHeight = 300;
    // The 300 asked for is cut down in a window 400 high.
    EXPECT_DOUBLE_EQ(*menuMaxHeight(o, 400), 240);
    // Without a maxHeight of its own a menu gets no value at all, not a zero.
    EXPECT_FALSE(menuMaxHeight(menuAt(QRectF(), MenuPlacement::at), 400));
    // The result is a fraction of the panel, 0 for left or top and 1 for right or bottom. This
    // panel lies below its anchor and is aligned to its end, so it opens from its top right
    // corner.
    EXPECT_EQ(menuOpeningAnchor(MenuPlacement::bottomEnd, QRectF(100, 100, 10, 10), QRectF(0, 120, 50, 50)), QPointF(1, 0));
    // The panel was flipped above the anchor, so it opens from its bottom edge although the
    // placement says bottom.
    EXPECT_EQ(menuOpeningAnchor(MenuPlacement::bottomStart, QRectF(100, 100, 10, 10), QRectF(100, 0, 50, 50)), QPointF(0, 1));
    // For a menu at a point the side comes from where the panel ended up: it starts at 40, left of
    // the point at 100, so it opens from its right edge.
    EXPECT_EQ(menuOpeningAnchor(MenuPlacement::at, QRectF(100, 100, 0, 0), QRectF(40, 100, 50, 50)), QPointF(1, 0));
    EXPECT_EQ(menuOpeningAnchor(MenuPlacement::at, QRectF(100, 100, 0, 0), QRectF(100, 40, 50, 50)), QPointF(0, 1));
}

} // namespace
