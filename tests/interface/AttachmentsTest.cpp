/*
 * Checks that what is attached to a widget keeps up with it: keep-off frames and tooltip anchors
 * are compared with the widget's place in the window after it, its container or a scroll bar
 * moves. The tooltip tests drive one shared TooltipCenter with hand-made enter events, so each
 * dismisses its tip at the end. The last test asks the accessibility interfaces of the tooltip
 * layer and a file glyph for their state, children and name.
 */
#include "interface/FileGlyphView.h"
#include "interface/MenuKeepOff.h"
#include "interface/TooltipCenter.h"
#include "interface/TooltipLayer.h"
#include "interface/WindowServices.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(KeepOffMarkTest, FramesFollowTheMarkedWidgetAndGoWithIt)
{
    QWidget window;
    window.resize(500, 400);
    auto* bar = new QWidget(&window);
    bar->setGeometry(0, 300, 500, 100);
    auto* pill = new QWidget(bar);
    pill->setGeometry(20, 10, 120, 40);
    window.show();
    // The list of frames is shared, so the test counts from what it already holds instead of
    // expecting zero.
    const qsizetype before = MenuKeepOffMark::frames().size();
    menuKeepOff(pill);
    ASSERT_EQ(MenuKeepOffMark::frames().size(), before + 1);
    auto has = [](const QRectF& r) {
        const auto list = MenuKeepOffMark::frameList();
        return std::find(list.begin(), list.end(), r) != list.end();
    };
    // Frames are in window coordinates: the bar's top of 300 plus the pill's 10 gives 310.
    EXPECT_TRUE(has(QRectF(20, 310, 120, 40)));
    pill->move(40, 10);
    EXPECT_TRUE(has(QRectF(40, 310, 120, 40)));
    // The pill's own geometry stays the same here, so its mark has to notice moves of its
    // ancestors too.
    bar->move(0, 250);  // the container moves the pill along
    EXPECT_TRUE(has(QRectF(40, 260, 120, 40)));
    EXPECT_FALSE(has(QRectF(40, 310, 120, 40)));
    pill->hide();
    EXPECT_EQ(MenuKeepOffMark::frames().size(), before);
    pill->show();
    EXPECT_TRUE(has(QRectF(40, 260, 120, 40)));
    delete pill;
    EXPECT_EQ(MenuKeepOffMark::frames().size(), before);
}

namespace {

// A control with a tip, on a page that scrolls in a window.
struct ScrolledControl {
    // The window owns the area, the area its page and the page the button, so the raw pointers are
    // valid as long as this struct.
    QWidget window;
    QScrollArea* area = new QScrollArea(&window);
    QWidget* button = nullptr;
    ScrolledControl()
    {
        window.resize(400, 300);
        area->setGeometry(0, 0, 400, 300);
        auto* page = new QWidget;
        // A page 1000 high in a 300 high area leaves room to scroll by the 120 and 160 the tests
        // use.
        page->resize(380, 1000);
        button = new QWidget(page);
        button->setGeometry(50, 200, 80, 30);
        area->setWidget(page);
        window.show();
        tooltip(button, QStringLiteral("Share"), std::nullopt, TooltipSide::bottom);
    }
};

} // namespace

TEST(TooltipAttachmentTest, TheTipFollowsItsControlWhenAContainerScrolls)
{
    ScrolledControl shown;
    QWidget* button = shown.button;
    QScrollArea* area = shown.area;
    TooltipCenter& center = TooltipCenter::shared();
    // With a tip already open, a hover shows at once.
    center.show({QStringLiteral("Other"), std::nullopt, TooltipSide::bottom, QRectF(0, 0, 1, 1), QUuid::createUuid()});
    QEnterEvent enter(QPointF(5, 5), QPointF(), QPointF());
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(center.shown());
    ASSERT_EQ(center.shown()->label, QStringLiteral("Share"));
    const QRectF first = center.shown()->anchor;
    EXPECT_EQ(first, WindowServices::windowFrame(button));
    area->verticalScrollBar()->setValue(120);
    // Scrolling down by 120 moves the button up by as much, and the anchor has changed by the time
    // setValue returns.
    EXPECT_EQ(center.shown()->anchor, first.translated(0, -120));
    center.dismiss();
}

// A control that scrolls away while its tip waits out the delay gets the
// tip where the pointer entered it; once the tip shows, it follows the
// control's moves.
TEST(TooltipAttachmentTest, APendingTipShowsWhereThePointerEnteredItsControl)
{
    ScrolledControl shown;
    QWidget* button = shown.button;
    TooltipCenter& center = TooltipCenter::shared();
    // A tip still open would make the hover show at once, and nothing would be pending.
    center.dismiss();
    QEnterEvent enter(QPointF(5, 5), QPointF(), QPointF());
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_EQ(center.pendingOwner(), button->findChild<TooltipAttachment*>()->owner());
    ASSERT_FALSE(center.shown());
    // Taken before the scroll, since the button's frame changes with it.
    const QRectF entered = WindowServices::windowFrame(button);
    shown.area->verticalScrollBar()->setValue(120);
    EXPECT_FALSE(center.shown()) << "the move does not cut the wait short";
    ASSERT_TRUE(test::waitUntil([&] { return center.shown().has_value(); }));
    EXPECT_EQ(center.shown()->label, QStringLiteral("Share"));
    EXPECT_EQ(center.shown()->anchor, entered);
    shown.area->verticalScrollBar()->setValue(160);
    // The bar moves only 40 further, yet the anchor ends 160 above the entry frame: following
    // reads the control's current place and does not add the last step to the old anchor.
    EXPECT_EQ(center.shown()->anchor, entered.translated(0, -160));
    EXPECT_EQ(center.shown()->anchor, WindowServices::windowFrame(button));
    center.dismiss();
}

TEST(AccessibilityTest, TheTooltipLayerAndFileGlyphsAreHidden)
{
    QWidget window;
    auto* tips = new TooltipLayer(&window);
    auto* glyph = new FileGlyphView(QString(), QStringLiteral("report.pdf"), 32, Qt::black, false, &window);
    for (QWidget* w : {static_cast<QWidget*>(tips), static_cast<QWidget*>(glyph)}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->state().invisible);
        EXPECT_EQ(a->childCount(), 0);
        EXPECT_TRUE(a->text(QAccessible::Name).isEmpty());
    }
}
