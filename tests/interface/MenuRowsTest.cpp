/*
 * Checks how a menu panel scrolls, bounces and animates its rows, and what it tells a screen
 * reader. The panel tests share a fixture that keeps motion on and drive a MenuPanel directly:
 * entries go in through setMenu, made-up wheel events move it, and pulled() reads the bounce back
 * from the drawn frame. Springs run in real time, so values are read either straight after an
 * event or through waitUntil. The accessibility test goes the longer way, opening menus through
 * the shared MenuCenter and walking the QAccessible tree of the layer's main panel. The motion
 * override and the main window outlive a test, so both are put back.
 */
#include "interface/Accessibility.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/Motion.h"
#include "interface/WindowServices.h"
#include "support/PinnedMotion.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

using namespace corbelia;
using test::waitUntil;

namespace {

MenuEntry item(const QString& id, const QString& title, std::optional<QString> icon = std::nullopt)
{
    MenuItem m;
    m.id = id;
    m.title = title;
    m.icon = std::move(icon);
    return MenuEntry::makeItem(m);
}

// The ids are the row numbers as text, so they are unique within one list.
std::vector<MenuEntry> many(int n)
{
    std::vector<MenuEntry> list;
    for (int i = 0; i < n; ++i) list.push_back(item(QString::number(i), QStringLiteral("Row %1").arg(i)));
    return list;
}

// Positive pixels scroll towards the end of the list; Qt's deltas are positive the other way,
// hence the minus signs. int() drops fractions, so 640.5 is sent as -640. sendEvent delivers
// before it returns, so scroll and pull can be read right after the call.
void wheel(QWidget* w, double pixels)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(0, int(-pixels)), QPoint(0, int(-pixels * 2)), Qt::NoButton,
                  Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(w, &e);
}

// How far the first row is drawn past where the scroll alone puts it: the
// pull of a bounce, positive past the end.
double pulled(const MenuPanel* panel)
{
    // The row's frame is in content coordinates and entryFrame in drawn ones, so the shadow's room
    // is added and the scroll taken off first. If scroll alone puts the row at -430 and it is
    // drawn at -470, the pull is 40. The panel must have a row, since front() of an empty list is
    // undefined.
    const double rest = panel->rows().front().frame.top() + MenuPanel::shadowRoom - panel->scroll();
    return rest - panel->entryFrame(0).top();
}

class MenuPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything moves, so the springs run whatever the system's own motion setting
        // is.
        setReduceMotionOverride(false);
        window.resize(600, 800);
        // The window owns the panel as its child and deletes it.
        panel = new MenuPanel(false, &window);
        window.show();
    }
    // GoogleTest calls this after a failed ASSERT too, so a test that stops with reduced motion on
    // does not hand it to the next one.
    void TearDown() override { setReduceMotionOverride(std::nullopt); }
    QWidget window;
    MenuPanel* panel = nullptr;
};

} // namespace

TEST_F(MenuPanelTest, ScrollingPastTheEndBouncesBackOnlyWhenTheContentIsLarger)
{
    panel->setMenu(many(20), 220, 200.0, 1000, false, false);
    ASSERT_TRUE(panel->scrolls());
    // The furthest scroll: twenty rows with the padding above and below, less the view's height of
    // 200.
    const double end = 20 * MenuPanel::rowHeight + 2 * MenuPanel::padding - 200;
    // About 300 of this travel lies past the end. The scroll stops at the end, and what is left
    // over shows only as a damped pull.
    wheel(panel, end + 300);
    EXPECT_NEAR(panel->scroll(), end, 1e-9);
    // The pull shows with resistance: less than it travelled, never a view's height.
    EXPECT_GT(pulled(panel), 0);
    EXPECT_LT(pulled(panel), 300);
    EXPECT_LT(pulled(panel), 200);
    ASSERT_TRUE(waitUntil([&] { return std::abs(pulled(panel)) < 1e-9 && !panel->animating(); }));
    EXPECT_NEAR(panel->scroll(), end, 1e-9);
    // Starting from the end, this runs about 50 past the start, so the pull changes sign.
    wheel(panel, -(end + 50));
    EXPECT_EQ(panel->scroll(), 0);
    EXPECT_LT(pulled(panel), 0);
    ASSERT_TRUE(waitUntil([&] { return std::abs(pulled(panel)) < 1e-9; }));

    // Without motion the content stops at its ends.
    setReduceMotionOverride(true);
    wheel(panel, end + 300);
    EXPECT_NEAR(panel->scroll(), end, 1e-9);
    EXPECT_NEAR(pulled(panel), 0, 1e-9);
    // Motion has to be on again here, or the short menu below would stay still merely because
    // bounces are off.
    setReduceMotionOverride(false);

    // A short menu in a scroll view neither scrolls nor bounces.
    auto* small = new MenuPanel(false, &window);
    // The 600 is only a limit: the panel takes the height of its three rows and padding, which
    // leaves nothing to scroll.
    small->setMenu(many(3), 220, 600.0, 1000, false, false);
    small->show();
    wheel(small, 100);
    EXPECT_EQ(small->scroll(), 0);
    EXPECT_NEAR(pulled(small), 0, 1e-9);
    EXPECT_NEAR(small->panelSize().height(), 3 * MenuPanel::rowHeight + 2 * MenuPanel::padding, 1e-9);
}

TEST_F(MenuPanelTest, ACustomRowComesBackToRestWhenTheSpringEndsBetweenTwoFrames)
{
    std::vector<MenuEntry> entries = many(20);
    // Put first, the custom row becomes entry 0, so pulled() measures this very row and
    // customView(0) finds its widget.
    entries.insert(entries.begin(), MenuEntry::custom(QStringLiteral("header"), [] { return new QLabel(QStringLiteral("Header")); }));
    panel->setMenu(entries, 220, 200.0, 1000, false, false);
    ASSERT_TRUE(panel->scrolls());
    QWidget* header = panel->customView(0);
    ASSERT_NE(header, nullptr);
    // Taken from the last row's bottom, because the header need not be as high as an ordinary row.
    const double end = panel->rows().back().frame.bottom() + MenuPanel::padding - 200;
    wheel(panel, end + 300);
    const double pull = pulled(panel);
    ASSERT_GT(pull, 0);
    // The spring-back has begun...
    ASSERT_TRUE(waitUntil([&] { return pulled(panel) < pull; }));
    // ...and ends while no frame is drawn (a busy main thread).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Sleeping handles no events, so nothing is painted while the spring's time runs out. The
    // deadline turns a spring that never ends into a failure below instead of a hang.
    while (panel->animating() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(panel->animating());
    // The next frame puts the row where the content rests.
    EXPECT_TRUE(waitUntil([&] { return header->geometry() == panel->entryFrame(0).toRect(); }))
        << "the row stayed where the last frame of the spring left it";
    EXPECT_NEAR(pulled(panel), 0, 1e-9);
}

TEST_F(MenuPanelTest, ARefreshMorphsChangedIconsAndCrossFadesTitlesOfRowsThatStayOpen)
{
    MenuItem grid;
    grid.id = QStringLiteral("grid");
    grid.title = QStringLiteral("Show grid");
    grid.icon = QStringLiteral("eye");
    grid.keepsOpen = true;
    const std::vector<MenuEntry> before{MenuEntry::makeItem(grid), item(QStringLiteral("b"), QStringLiteral("Other"))};
    panel->setMenu(before, 220, std::nullopt, 1000, false, false);
    panel->show();
    EXPECT_FALSE(panel->animating()) << "a menu that opens shows its rows at rest";
    // The same entries again, now on a shown panel: a refresh by itself must not start an
    // animation.
    panel->setMenu(before, 220, std::nullopt, 1000, false, false);
    EXPECT_FALSE(panel->animating()) << "nothing changed, nothing moves";

    grid.title = QStringLiteral("Hide grid");
    grid.icon = QStringLiteral("eye.slash");
    // The row keeps its id while its title and icon change, and the second entry is passed
    // unchanged.
    panel->setMenu({MenuEntry::makeItem(grid), before[1]}, 220, std::nullopt, 1000, false, false);
    EXPECT_TRUE(panel->animating());
    EXPECT_FALSE(panel->grab().isNull());  // drawn half way, blur and all
    ASSERT_TRUE(waitUntil([&] { return !panel->animating(); }));

    // Left on at the end of the test; TearDown clears it.
    setReduceMotionOverride(true);
    grid.title = QStringLiteral("Show grid");
    panel->setMenu({MenuEntry::makeItem(grid), before[1]}, 220, std::nullopt, 1000, false, false);
    EXPECT_FALSE(panel->grab().isNull());  // a plain cross-fade
}

TEST(MenuAccessibilityTest, RowsCaptionsAndColoursAreElementsWithNamesStatesAndActions)
{
    const test::PinnedMotion pinned(false);
    QWidget window;
    window.resize(800, 600);
    WindowServices::setMainWindow(&window);
    // Declared after the window and so destroyed before it, also when an ASSERT leaves the test
    // early.
    const test::AtExit unmount([] { WindowServices::setMainWindow(nullptr); });
    auto* layer = new MenuLayer(&window);
    window.show();
    MenuCenter& center = MenuCenter::shared();

    // The menu's callbacks hold these two by reference, so they have to outlive the open menu.
    int opened = 0;
    std::optional<NodeColor> picked;
    MenuItem open;
    open.id = QStringLiteral("open");
    open.title = QStringLiteral("Open");
    open.action = [&] { ++opened; };
    MenuItem rename;
    rename.id = QStringLiteral("rename");
    rename.title = QStringLiteral("Rename");
    rename.detail = QStringLiteral("Report.pdf");
    MenuItem grid;
    grid.id = QStringLiteral("grid");
    grid.title = QStringLiteral("Grid");
    grid.toggle = true;
    MenuItem sort;
    sort.id = QStringLiteral("sort");
    sort.title = QStringLiteral("Sort");
    // False is not the same as unset: this row is reported as checkable but not checked, while
    // "Open", which sets nothing, is not checkable at all.
    sort.checked = false;
    sort.submenu = std::vector<MenuEntry>{item(QStringLiteral("s1"), QStringLiteral("By name"))};
    MenuItem off;
    off.id = QStringLiteral("off");
    off.title = QStringLiteral("Copy link");
    off.disabled = true;
    // Eight entries give sixteen elements: one for the label, five for the rows, none for the
    // separator, and ten for the swatches, a "Colour" heading and nine colours.
    center.open(QStringLiteral("acc"), QRectF(100, 100, 50, 20), MenuPlacement::bottomStart, 220,
                {MenuEntry::label(QStringLiteral("Card")), MenuEntry::makeItem(open), MenuEntry::makeItem(rename),
                 MenuEntry::makeItem(grid), MenuEntry::makeItem(sort), MenuEntry::makeItem(off),
                 MenuEntry::separator(QStringLiteral("sep")),
                 MenuEntry::swatches(NodeColor::blue, [&](NodeColor c) { picked = c; })});
    // Positions are compared further down, so the opening animation has to be over.
    ASSERT_TRUE(waitUntil([&] { return !layer->animating(); }));
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(layer->mainPanel());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);

    const struct {
        const char* name;
        QAccessible::Role role;
        bool selected, disabled, popup;
        // A switch or a tick is a check, which a reader hears as checked
        // or not; "selected" it says of a lit row as well.
        bool checkable = false, checked = false;
    } expected[] = {
        {"Card", QAccessible::Heading, false, false, false},
        {"Open", QAccessible::MenuItem, false, false, false},
        {"Rename, Report.pdf", QAccessible::MenuItem, false, false, false},
        {"Grid", Accessibility::toggleRole(), false, false, false, true, true},
        {"Sort", QAccessible::MenuItem, false, false, true, true, false},
        {"Copy link", QAccessible::MenuItem, false, true, false},
        {"Colour", QAccessible::Heading, false, false, false},
        {"Gray", QAccessible::Button, false, false, false},
        {"Brown", QAccessible::Button, false, false, false},
        {"Orange", QAccessible::Button, false, false, false},
        {"Yellow", QAccessible::Button, false, false, false},
        {"Green", QAccessible::Button, false, false, false},
        {"Blue", QAccessible::Button, true, false, false},
        {"Purple", QAccessible::Button, false, false, false},
        {"Pink", QAccessible::Button, false, false, false},
        {"Red", QAccessible::Button, false, false, false},
    };
    // Fatal on purpose: the loop indexes the table by childCount, and a larger count would read
    // past its end.
    ASSERT_EQ(menu->childCount(), int(std::size(expected)));  // the separator is no element
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* c = menu->child(i);
        ASSERT_TRUE(c && c->isValid()) << i;
        EXPECT_EQ(c->text(QAccessible::Name), QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(c->role(), expected[i].role) << expected[i].name;
        EXPECT_EQ(bool(c->state().selected), expected[i].selected) << expected[i].name;
        EXPECT_EQ(bool(c->state().disabled), expected[i].disabled) << expected[i].name;
        EXPECT_EQ(bool(c->state().hasPopup), expected[i].popup) << expected[i].name;
        EXPECT_EQ(bool(c->state().checkable), expected[i].checkable) << expected[i].name;
        EXPECT_EQ(bool(c->state().checked), expected[i].checked) << expected[i].name;
        EXPECT_EQ(menu->indexOfChild(c), i);
        EXPECT_EQ(c->parent(), menu);
        // Only headings lack actions. The disabled "Copy link" still has an action interface and
        // shows its condition through its state.
        EXPECT_EQ(c->actionInterface() != nullptr, expected[i].role != QAccessible::Heading) << expected[i].name;
        if (expected[i].role != QAccessible::Heading) {
            EXPECT_FALSE(c->rect().isEmpty()) << expected[i].name;
        }
    }
    // An element is found where it is drawn, and the keyboard's highlight is the focus.
    QAccessibleInterface* rowOpen = menu->child(1);
    // Both rect() and childAt() use screen coordinates, so no mapping is needed. Comparing
    // pointers also demands the same interface object on each query.
    EXPECT_EQ(menu->childAt(rowOpen->rect().center().x(), rowOpen->rect().center().y()), rowOpen);
    center.setHighlighted(QStringLiteral("rename"));
    EXPECT_EQ(menu->focusChild(), menu->child(2));
    EXPECT_TRUE(menu->child(2)->state().focused);

    // The default action of a colour closes the menu, then passes the colour.
    menu->child(15)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, NodeColor::red);
    // The center has no current menu at once, but shown() holds until the closing is over, so that
    // is waited for.
    EXPECT_FALSE(center.current());
    ASSERT_TRUE(waitUntil([&] { return !center.shown(); }));

    // A row's default action chooses it as a click does.
    center.open(QStringLiteral("acc2"), QRectF(100, 100, 50, 20), MenuPlacement::bottomStart, 220,
                {MenuEntry::makeItem(open)});
    ASSERT_TRUE(waitUntil([&] { return !layer->animating(); }));
    menu = QAccessible::queryAccessibleInterface(layer->mainPanel());
    ASSERT_EQ(menu->childCount(), 1);
    menu->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Waited for rather than read at once, so the action may also run later from the event loop.
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
    center.close();
    // Gives the closing time to finish before the window and its layer go; the result is not
    // checked.
    waitUntil([&] { return !center.shown(); });
}
