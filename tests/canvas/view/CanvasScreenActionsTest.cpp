#include "canvas/CanvasScreenFixture.h"

#include "canvas/view/CardLayer.h"
#include "canvas/view/FanSpreadView.h"
#include "canvas/view/OptionsChip.h"
#include "canvas/view/RenameField.h"
#include "interface/MenuCenter.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "platform/UndoManager.h"

#include <QAccessible>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

// The open menu's entry with this title, run.
bool runEntry(const QString& title)
{
    const auto& open = MenuCenter::shared().current();
    if (!open) return false;
    for (const MenuEntry& entry : open->entries)
        if (entry.kind == MenuEntry::Kind::item && entry.item.title == title && entry.item.action) {
            const auto action = entry.item.action;
            MenuCenter::shared().close();
            action();
            return true;
        }
    return false;
}

class CanvasScreenActions : public CanvasScreenTest {
protected:
    void TearDown() override
    {
        MenuCenter::shared().close();
        CanvasModel::escapeHeld = false;
        CanvasScreenTest::TearDown();
    }
    void drop(QMimeData& data, QPointF at)
    {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &event);
    }
    QList<Node> topLevel() { return library->children(std::nullopt); }
    CardSlot slotOf(const QString& key)
    {
        const auto& menu = MenuCenter::shared().current();
        for (const CardSlot& s : CardLayer::slots(*model, menu ? std::optional(menu->id) : std::nullopt))
            if (s.key() == key) return s;
        ADD_FAILURE() << "no slot";
        return {};
    }
    // The chip's rectangle on the screen for a drawn card.
    QRectF chipOnScreen(const CardSlot& slot)
    {
        const double k = model->camera().scale();
        const QPointF centre = at(CardLayer::centre(*model, slot));
        const QRectF r = OptionsChip::rect(slot);
        return QRectF(centre + QPointF(-slot.size.width() / 2 + r.left(), -slot.size.height() / 2 + r.top()) * k,
                      r.size() * k);
    }
};

} // namespace

TEST(OptionsChipPlaces, SizesAndCornersByKindAndZoom)
{
    Node page;
    page.kind = NodeKind::page;
    Node folder;
    folder.kind = NodeKind::folder;
    Node link;
    link.kind = NodeKind::link;
    using P = OptionsChip::Placement;
    EXPECT_EQ(OptionsChip::placement(folder, false), P::folder);
    EXPECT_EQ(OptionsChip::placement(folder, true), P::corner);
    EXPECT_EQ(OptionsChip::placement(link, false), P::corner);
    EXPECT_EQ(OptionsChip::placement(page, false), P::foot);
    // The corner chip keeps 24 points on screen down to k = 2.
    EXPECT_DOUBLE_EQ(OptionsChip::zoomFactor(P::corner, 1), 1);
    EXPECT_NEAR(OptionsChip::zoomFactor(P::corner, 0.5), 24 / 15.4, 1e-9);
    EXPECT_DOUBLE_EQ(OptionsChip::zoomFactor(P::corner, 0.3896), 2);
    EXPECT_DOUBLE_EQ(OptionsChip::zoomFactor(P::corner, 0.2), 2);
    EXPECT_DOUBLE_EQ(OptionsChip::zoomFactor(P::folder, 0.2), 1);
    const QSizeF card(224, 176);
    EXPECT_EQ(OptionsChip::rect(P::folder, card, 0.3), QRectF(224 - 16 - 24, 52, 24, 24));
    EXPECT_EQ(OptionsChip::rect(P::corner, card, 1), QRectF(224 - 6 - 28, 6, 28, 28));
    // Enlarged about the top-trailing corner, and the foot's about the bottom-trailing one.
    EXPECT_EQ(OptionsChip::rect(P::corner, card, 0.2), QRectF(224 - 6 - 56, 6, 56, 56));
    EXPECT_EQ(OptionsChip::rect(P::foot, QSizeF(176, 224), 0.2), QRectF(176 - 8 - 56, 224 - 8 - 56, 56, 56));
    // The menu opens at the chip's bottom-trailing corner on screen.
    const QRectF onScreen(100, 50, 176 * 1.1, 224 * 1.1);
    EXPECT_EQ(OptionsChip::menuAnchor(P::foot, onScreen, QSizeF(176, 224), 1, 1, QRectF(10, 20, 500, 500)),
              QPointF(10 + onScreen.right() - 8 * 1.1, 20 + 50 + 1.1 * (224 - 8)));
}

TEST_F(CanvasScreenActions, TheChipOfAHoveredCardOpensAndClosesItsMenu)
{
    const Node page = add(NodeKind::page, QPointF(0, 0), std::nullopt, QStringLiteral("Plan"));
    const Node other = add(NodeKind::page, QPointF(300, 0), std::nullopt, QStringLiteral("Other"));
    showTopLevel();
    screen->show();
    model->select({other.id}, true);
    // No chip until the pointer is over the card.
    EXPECT_FALSE(OptionsChip::shown(slotOf(page.id)));
    mouse(QEvent::MouseMove, at(QPointF(0, 0)), Qt::NoButton);
    ASSERT_TRUE(OptionsChip::shown(slotOf(page.id)));
    const QRectF chip = chipOnScreen(slotOf(page.id));
    mouse(QEvent::MouseMove, chip.center(), Qt::NoButton);
    shoot(*screen, "canvas-options-chip");

    // Pressed and dragged 5 units past its edge: nothing, and the card stays put.
    const double k = model->camera().scale();
    mouse(QEvent::MouseButtonPress, chip.center());
    EXPECT_FALSE(model->drag());
    mouse(QEvent::MouseButtonRelease, QPointF(chip.right() + 5 * k, chip.center().y()), Qt::NoButton);
    EXPECT_FALSE(MenuCenter::shared().current());
    EXPECT_EQ(model->selection(), QSet<QString>{other.id});
    // Released 3 units past it: the card alone is selected and its menu opens at the chip.
    mouse(QEvent::MouseButtonPress, chip.center());
    mouse(QEvent::MouseButtonRelease, QPointF(chip.right() + 3 * k, chip.center().y()), Qt::NoButton);
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("card:") + page.id));
    EXPECT_EQ(model->selection(), QSet<QString>{page.id});
    const QPointF anchor = MenuCenter::shared().current()->anchor.topLeft();
    EXPECT_NEAR(anchor.x(), chip.right(), 0.01);
    EXPECT_NEAR(anchor.y(), chip.bottom(), 0.01);
    EXPECT_TRUE(slotOf(page.id).menuOpen);
    EXPECT_NEAR(library->node(page.id)->x, 0, 1e-9);
    // A second click on the chip closes the menu.
    click(chip.center());
    EXPECT_FALSE(MenuCenter::shared().current());
}

TEST_F(CanvasScreenActions, ASelectedFolderShowsItsChipWithoutHover)
{
    const Node folder = add(NodeKind::folder, QPointF(0, 0), std::nullopt, QStringLiteral("Trips"));
    showTopLevel();
    EXPECT_FALSE(OptionsChip::shown(slotOf(folder.id)));
    model->select({folder.id}, true);
    EXPECT_TRUE(OptionsChip::shown(slotOf(folder.id)));
    model->setRenaming(folder.id);
    EXPECT_FALSE(OptionsChip::shown(slotOf(folder.id)));
}

TEST_F(CanvasScreenActions, ARightClickOnACardRunsItsMenu)
{
    const Node page = add(NodeKind::page, QPointF(0, 0), std::nullopt, QStringLiteral("Plan"));
    showTopLevel();
    screen->show();
    CanvasModel::PointerEvent press;
    press.type = CanvasModel::PointerEvent::Type::rightDown;
    press.window = screen->window();
    press.windowPos = screen->mapTo(screen->window(), at(QPointF(0, 0)).toPoint());
    ASSERT_TRUE(model->mouseDownMonitor(press));
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("card:") + page.id));
    EXPECT_EQ(model->selection(), QSet<QString>{page.id});
    ASSERT_TRUE(runEntry(QStringLiteral("Duplicate")));
    QStringList titles;
    for (const Node& n : topLevel()) titles.append(n.title);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Plan", "Plan (2)"}));

    // On the paper: the canvas menu, whose new page lands where it was clicked.
    press.windowPos = screen->mapTo(screen->window(), at(QPointF(-300, 200)).toPoint());
    ASSERT_TRUE(model->mouseDownMonitor(press));
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("canvas")));
    ASSERT_TRUE(runEntry(QStringLiteral("New page")));
    ASSERT_TRUE(model->renaming());
    const std::optional<Node> made = library->node(*model->renaming());
    ASSERT_TRUE(made);
    EXPECT_NEAR(made->x, -300, 1);
    EXPECT_NEAR(made->y, 200, 1);
}

TEST_F(CanvasScreenActions, DroppedTextAndAddressesBecomeCards)
{
    showTopLevel();
    screen->show();
    // A paragraph: a page titled by its first line.
    QMimeData text;
    text.setText(QStringLiteral("Shopping\nMilk and bread"));
    drop(text, at(QPointF(0, 0)));
    ASSERT_EQ(topLevel().size(), 1);
    EXPECT_EQ(topLevel().first().kind, NodeKind::page);
    EXPECT_EQ(topLevel().first().title, "Shopping");
    // Text that is a web address, and a dragged URL: link cards.
    QMimeData address;
    address.setText(QStringLiteral("https://example.org/a"));
    drop(address, at(QPointF(300, 0)));
    QMimeData url;
    url.setUrls({QUrl(QStringLiteral("https://example.com/b"))});
    drop(url, at(QPointF(-300, 0)));
    QStringList links;
    for (const Node& n : topLevel())
        if (n.kind == NodeKind::link) links.append(n.title);
    links.sort();
    EXPECT_EQ(links, (QStringList{"example.com", "example.org"}));
    EXPECT_EQ(model->dropKinds(), QStringList());
    // A URL that is no web address adds nothing and says why.
    QMimeData other;
    other.setUrls({QUrl(QStringLiteral("ftp://example.net/file"))});
    other.setText(QStringLiteral("a note"));
    drop(other, at(QPointF(0, 300)));
    EXPECT_EQ(topLevel().size(), 3);
    EXPECT_EQ(library->lastFailure(), "Only files, web addresses and text can be added here.");
}

TEST_F(CanvasScreenActions, TheSelectionFollowsTheLibrary)
{
    const Node folder = add(NodeKind::folder, QPointF(0, 0), std::nullopt, QStringLiteral("Trips"));
    const Node inner = add(NodeKind::folder, QPointF(0, 0), folder.id, QStringLiteral("Rome"));
    const Node a = add(NodeKind::page, QPointF(0, 0), inner.id);
    const Node b = add(NodeKind::page, QPointF(300, 0), inner.id);
    showTopLevel();
    model->enter(inner.id, false);
    settle();
    model->select({a.id, b.id}, true);
    // A card trashed elsewhere leaves the selection.
    library->moveToTrash({a.id});
    EXPECT_EQ(model->selection(), QSet<QString>{b.id});
    // The shown folder trashed with its parent: the canvas goes to the top level.
    library->moveToTrash({folder.id});
    EXPECT_EQ(model->folderID(), std::nullopt);
    EXPECT_TRUE(model->selection().isEmpty());
}

TEST_F(CanvasScreenActions, AFanIsRenamedInPlace)
{
    const Node a = add(NodeKind::page, QPointF(0, 0));
    const Node b = add(NodeKind::page, QPointF(300, 0));
    showTopLevel();
    const std::optional<QString> fan = Fans::shared().make({a.id, b.id}, QStringLiteral("Fan"), QPointF(0, 0));
    ASSERT_TRUE(fan);
    model->refreshCards();
    screen->show();
    model->setRenaming(CanvasModel::fanKey(*fan));
    RenameField* field = screen->renameField();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("  Reading list "));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(Fans::shared().fan(*fan)->title, "Reading list");
    EXPECT_FALSE(model->renaming());
    EXPECT_EQ(library->undo().undoActionName(), "Rename Fan");
}

// ---- The drag watch ----

TEST(DragWatchEdges, SpeedGrowsTowardsEachEdge)
{
    const QSizeF view(1000, 700);
    struct Case {
        QPointF at;
        QPointF speed;
    };
    const Case cases[] = {
        {{500, 350}, {0, 0}},      // the middle
        {{978, 350}, {0.5, 0}},    // 22 inside the right edge: half speed
        {{1000, 350}, {1, 0}},     // on the edge
        {{1100, 350}, {1, 0}},     // beyond it, no faster
        {{0, 0}, {-1, -1}},        // a corner moves both ways
        {{22, 690}, {-0.5, 34.0 / 44}},
        {{44, 350}, {0, 0}},       // the band ends at 44
    };
    for (const Case& c : cases) {
        const QPointF s = CanvasModel::edgeSpeed(c.at, view);
        EXPECT_NEAR(s.x(), c.speed.x(), 1e-9) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(s.y(), c.speed.y(), 1e-9) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(CanvasScreenActions, EscapeHeldCallsADragOffAndTheEdgeScrolls)
{
    const Node page = add(NodeKind::page, QPointF(0, 0));
    showTopLevel();
    screen->show();
    const QPointF from = at(QPointF(0, 0));
    mouse(QEvent::MouseButtonPress, from);
    // Near the right edge the camera moves right at half speed.
    mouse(QEvent::MouseMove, QPointF(978, from.y()));
    ASSERT_TRUE(model->drag());
    const double before = model->camera().x;
    model->scrollAtEdges(0.1);
    EXPECT_NEAR((model->camera().x - before) * model->camera().scale(), 0.5 * 92.40000000000001, 1e-6);
    // Escape, seen by the watch the press started: the drag ends where it
    // began, and the release changes nothing.
    CanvasModel::escapeHeld = true;
    EXPECT_TRUE(waitUntil([&] { return !model->drag(); }));
    mouse(QEvent::MouseButtonRelease, QPointF(978, from.y()), Qt::NoButton);
    EXPECT_NEAR(library->node(page.id)->x, 0, 1e-9);
    // Once the button went up the same card drags again.
    CanvasModel::escapeHeld = false;
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(60, 0));
    EXPECT_TRUE(model->drag());
    mouse(QEvent::MouseButtonRelease, from + QPointF(60, 0), Qt::NoButton);
    EXPECT_FALSE(model->drag());
}

TEST_F(CanvasScreenActions, AFanHeldStillUnstacks)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i) ids.append(add(NodeKind::page, QPointF(i * 300.0, 0)).id);
    showTopLevel();
    const std::optional<QString> fan = Fans::shared().make(ids, QString(), QPointF(0, 0));
    ASSERT_TRUE(fan);
    model->refreshCards();
    screen->show();
    StandInKeyboard keyboard;
    bool& buttonDown = keyboard.buttonDown;
    buttonDown = true;
    // Taken away with the test's locals, before the fixture goes: the drag
    // watch asks no stand-in that is gone.
    const ScopedProvider<CanvasKeyboard> guard(&keyboard);
    const QPointF from = at(QPointF(0, 0));
    ASSERT_EQ(screen->cardAt(from), CanvasModel::fanKey(*fan));
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(40, 20));
    ASSERT_TRUE(model->drag());
    // Held still for two seconds, the fan comes apart into a row near the pointer.
    ASSERT_TRUE(waitUntil([&] { return !Fans::shared().fan(*fan); }, std::chrono::seconds(15)));
    EXPECT_FALSE(model->drag());
    EXPECT_TRUE(model->selection().isEmpty());
    for (const QString& id : ids) EXPECT_NEAR(library->node(id)->y, library->node(ids[0])->y, 1e-9);
    // The rest of the gesture is ignored until the button goes up.
    mouse(QEvent::MouseMove, from + QPointF(200, 200));
    EXPECT_FALSE(model->drag());
    buttonDown = false;
    mouse(QEvent::MouseButtonRelease, from + QPointF(200, 200), Qt::NoButton);
    // Once the button went up, the row's cards drag again.
    const QPointF member = at(QPointF(library->node(ids[0])->x, library->node(ids[0])->y));
    ASSERT_EQ(screen->cardAt(member), ids[0]);
    buttonDown = true;
    mouse(QEvent::MouseButtonPress, member);
    mouse(QEvent::MouseMove, member + QPointF(40, 20));
    EXPECT_TRUE(model->drag());
    buttonDown = false;
    mouse(QEvent::MouseButtonRelease, member + QPointF(40, 20), Qt::NoButton);
}

} // namespace corbelia::test

namespace corbelia::test {

// ---- The fan spread ----

TEST_F(CanvasScreenActions, AFanSpreadsOutFoldsBackAndGivesUpACard)
{
    screen->resize(1440, 900);
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(add(NodeKind::page, QPointF(i * 300.0, 0), std::nullopt, QStringLiteral("Page %1").arg(i)).id);
    showTopLevel(QSizeF(1440, 900));
    const std::optional<QString> fan = Fans::shared().make(ids, QStringLiteral("Reading"), QPointF(0, 0));
    ASSERT_TRUE(fan);
    model->refreshCards();
    screen->show();
    const QString key = CanvasModel::fanKey(*fan);
    model->openSpread(key);
    FanSpreadView& spread = screen->spread();
    ASSERT_TRUE(spread.isVisible());
    ASSERT_TRUE(waitUntil([&] { return spread.settled(); }));
    // Three pages in one row at the largest scale, bowed and tilted from the middle.
    QList<FanSpreadView::Placed> cards = spread.placed();
    ASSERT_EQ(cards.size(), 3);
    std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    const double xs[] = {413.76, 720, 1026.24};
    const double ys[] = {486.3, 483, 486.3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cards[i].centre.x(), xs[i], 0.01);
        EXPECT_NEAR(cards[i].centre.y(), ys[i], 0.01);
        EXPECT_NEAR(cards[i].scale, 1.54, 1e-9);
        EXPECT_NEAR(cards[i].tilt, (i - 1) * 1.5, 1e-9);
    }
    EXPECT_NEAR(spread.pillRect().center().y(), 262.12, 0.01);
    EXPECT_EQ(spread.pillTitle(), "Reading");
    shoot(*screen, "canvas-fan-spread");

    // The pointer's card takes the focus; a right click on it opens its spread menu.
    QMouseEvent hover(QEvent::MouseMove, cards[2].centre, spread.mapToGlobal(cards[2].centre), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&spread, &hover);
    EXPECT_EQ(model->spread().focus, 2);
    spread.grab();
    CanvasModel::PointerEvent right;
    right.type = CanvasModel::PointerEvent::Type::rightDown;
    right.window = screen->window();
    right.windowPos = spread.mapTo(screen->window(), cards[2].centre.toPoint());
    ASSERT_TRUE(model->mouseDownMonitor(right));
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("card:") + ids[2]));
    MenuCenter::shared().close();

    // Dragged 200 points away, a card leaves the fan there.
    const auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, spread.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(&spread, &e);
    };
    const QPointF from = cards[0].centre;
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(0, 100), Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(0, 200), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(0, 200), Qt::NoButton);
    ASSERT_TRUE(waitUntil([&] { return Fans::shared().fan(*fan)->memberIDs.size() == 2; }));
    const QPointF landed = model->canvasPoint(from + QPointF(0, 200));
    EXPECT_NEAR(library->node(ids[0])->y, landed.y(), 0.5);
    EXPECT_EQ(library->undo().undoActionName(), "Take Out of Fan");

    // Opened again, a click on the backdrop folds it back and the overlay goes.
    ASSERT_TRUE(waitUntil([&] { return !model->spread().fan; }));
    model->openSpread(key);
    ASSERT_TRUE(waitUntil([&] { return spread.settled(); }));
    send(QEvent::MouseButtonPress, QPointF(60, 850), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(60, 850), Qt::NoButton);
    EXPECT_FALSE(model->spread().shown);
    ASSERT_TRUE(waitUntil([&] { return !model->spread().fan && spread.isHidden(); }));
}

// The spread's cards are buttons to assistive technologies too: named by
// their titles, front first after the fold-back pill, each opening its item
// or its spread menu; the backdrop is no element.
TEST_F(CanvasScreenActions, SpreadCardsAreAccessibleButtonsBesideThePill)
{
    screen->resize(1440, 900);
    QStringList ids;
    for (const QString& title : {QStringLiteral("Notes"), QString(), QStringLiteral("Plan")})
        ids.append(add(NodeKind::page, QPointF(ids.size() * 300.0, 0), std::nullopt, title).id);
    add(NodeKind::page, QPointF(-420, -250), std::nullopt, QStringLiteral("Behind the veil"));
    showTopLevel(QSizeF(1440, 900));
    const std::optional<QString> fan = Fans::shared().make(ids, QStringLiteral("Reading"), QPointF(0, 0));
    ASSERT_TRUE(fan);
    model->refreshCards();
    screen->show();
    model->openSpread(CanvasModel::fanKey(*fan));
    FanSpreadView& spread = screen->spread();
    ASSERT_TRUE(waitUntil([&] { return spread.settled(); }));
    spread.grab(); // a frame: the cards report where they are
    shoot(*screen, "canvas-fan-spread-veil"); // the card left on the canvas shows blurred

    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(&spread);
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->childCount(), 4);
    QAccessibleInterface* pill = overlay->child(0);
    EXPECT_EQ(pill->role(), QAccessible::Button);
    EXPECT_EQ(pill->text(QAccessible::Name), "Reading");
    EXPECT_EQ(pill->text(QAccessible::Description), "Folds the cards back into the fan");
    QStringList names;
    QHash<QString, QAccessibleInterface*> cards;
    for (int i = 1; i < overlay->childCount(); ++i) {
        QAccessibleInterface* card = overlay->child(i);
        EXPECT_EQ(overlay->indexOfChild(card), i);
        EXPECT_EQ(card->parent(), overlay);
        names << card->text(QAccessible::Name);
        cards.insert(card->text(QAccessible::Name), card);
    }
    // The first member lies in front (the focused one, at the spread's start).
    EXPECT_EQ(names, (QStringList{"Notes", "Corbelia", "Plan"}));
    EXPECT_TRUE(cards.value("Notes")->state().focused);
    EXPECT_FALSE(cards.value("Plan")->state().focused);
    const QPoint centre = cards.value("Plan")->rect().center();
    EXPECT_EQ(overlay->childAt(centre.x(), centre.y()), cards.value("Plan"));
    const QPoint corner = spread.mapToGlobal(QPoint(20, 880));
    EXPECT_EQ(overlay->childAt(corner.x(), corner.y()), nullptr);

    QAccessibleActionInterface* actions = cards.value("Plan")->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("card:") + ids[2]));
    const QRectF frame = model->spread().frames.value(ids[2]);
    EXPECT_EQ(MenuCenter::shared().current()->anchor.topLeft(), frame.topRight());
    MenuCenter::shared().close();

    // Pressing a card opens its item out of the spread; the pill folds it.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(model->spread().leaving);
    ASSERT_TRUE(waitUntil([&] { return !model->spread().fan; }));
    model->openSpread(CanvasModel::fanKey(*fan));
    ASSERT_TRUE(waitUntil([&] { return spread.settled(); }));
    overlay->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(model->spread().shown);
    ASSERT_TRUE(waitUntil([&] { return !model->spread().fan && spread.isHidden(); }));
    EXPECT_EQ(overlay->childCount(), 0);
}

// The pill's tip opens under the pill, where the pointer rests, not where
// the pill sat before the spread was laid out.
TEST_F(CanvasScreenActions, TheFoldBackTipOpensUnderThePill)
{
    screen->resize(1440, 900);
    QStringList ids;
    for (const QString& title : {QStringLiteral("Notes"), QStringLiteral("Plan")})
        ids.append(add(NodeKind::page, QPointF(ids.size() * 300.0, 0), std::nullopt, title).id);
    showTopLevel(QSizeF(1440, 900));
    const std::optional<QString> fan = Fans::shared().make(ids, QStringLiteral("Reading"), QPointF(0, 0));
    ASSERT_TRUE(fan);
    model->refreshCards();
    QWidget host;
    host.resize(1440, 960);
    auto* surface = new QWidget;
    screen->setParent(surface);
    surface->setParent(&host);
    surface->setGeometry(0, 60, 1440, 900);
    screen->setGeometry(0, 0, 1440, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The pointer rests at the window's top left as the spread opens.
    QTest::mouseMove(screen.get(), QPoint(30, 12));
    for (int round = 0; round < 2; ++round) {
        model->openSpread(CanvasModel::fanKey(*fan));
        FanSpreadView& spread = screen->spread();
        ASSERT_TRUE(waitUntil([&] { return spread.settled(); }));
        auto* pill = spread.findChild<QWidget*>(QStringLiteral("FoldBack"));
        ASSERT_TRUE(pill);
        ASSERT_TRUE(pill->isVisible());
        const QRectF frame = WindowServices::windowFrame(pill);
        EXPECT_GT(frame.left(), 600);
        QTest::mouseMove(screen.get(), pill->mapTo(screen.get(), pill->rect().center()));
        TooltipCenter& tips = TooltipCenter::shared();
        ASSERT_TRUE(waitUntil([&] { return tips.shown() && tips.shown()->label == QStringLiteral("Fold back"); }));
        EXPECT_EQ(tips.shown()->anchor, frame);
        QTest::mouseMove(screen.get(), QPoint(30, 12));
        tips.dismiss();
        model->closeSpread(false);
        ASSERT_TRUE(waitUntil([&] { return !model->spread().fan && spread.isHidden(); }));
    }
    screen->setParent(nullptr);
}

} // namespace corbelia::test

namespace corbelia::test {

// Assistive technologies see each drawn card as a button, by its words, and
// can open it or show its menu.
TEST_F(CanvasScreenActions, EachDrawnCardIsAnAccessibleButtonThatOpensAndShowsItsMenu)
{
    const Node folder = add(NodeKind::folder, QPointF(-300, 0), std::nullopt, QStringLiteral("Work"));
    add(NodeKind::page, QPointF(0, 0), folder.id, QStringLiteral("Inside"));
    const Node page = add(NodeKind::page, QPointF(0, 0), std::nullopt, QStringLiteral(""));
    const Node link = add(NodeKind::link, QPointF(300, 0), std::nullopt, QStringLiteral("News"));
    showTopLevel();
    screen->show();
    model->select({link.id}, true);
    screen->grab(); // a frame: the slots drawn

    QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(screen.get());
    ASSERT_TRUE(canvas);
    QHash<QString, QAccessibleInterface*> cards;
    for (int i = 0; i < canvas->childCount(); ++i)
        if (QAccessibleInterface* child = canvas->child(i); child && child->role() == QAccessible::Button && !child->object()) {
            cards.insert(child->text(QAccessible::Name), child);
            EXPECT_EQ(canvas->indexOfChild(child), i);
            EXPECT_EQ(child->parent(), canvas);
        }
    struct Case {
        const char* name;
        const char* value;
        bool selected;
    };
    for (const Case& c : {Case{"Work", "Folder, 1 item", false}, Case{"Corbelia", "Page", false},
                          Case{"News", "Website", true}}) {
        QAccessibleInterface* card = cards.value(QString::fromUtf8(c.name));
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->text(QAccessible::Value), QString::fromUtf8(c.value)) << c.name;
        EXPECT_EQ(card->state().selected, c.selected) << c.name;
        EXPECT_TRUE(screen->rect().contains(screen->mapFromGlobal(card->rect().center()))) << c.name;
    }
    EXPECT_EQ(canvas->childAt(screen->mapToGlobal(at(QPointF(0, 0))).x(), screen->mapToGlobal(at(QPointF(0, 0))).y()),
              cards.value(QStringLiteral("Corbelia")));

    // The menu of an unselected card selects it alone and opens at its top-right corner.
    QAccessibleActionInterface* actions = cards.value(QStringLiteral("Corbelia"))->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("card:") + page.id));
    EXPECT_EQ(model->selection(), QSet<QString>{page.id});
    const QRectF rect = *model->screenRect(page.id);
    const QPointF anchor = MenuCenter::shared().current()->anchor.topLeft();
    EXPECT_NEAR(anchor.x(), model->frameInWindow().left() + rect.right(), 0.01);
    EXPECT_NEAR(anchor.y(), model->frameInWindow().top() + rect.top(), 0.01);
    MenuCenter::shared().close();

    // Pressing the folder's element opens the folder, as a click does; its
    // element goes with the card.
    cards.value(QStringLiteral("Work"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model->folderID(), folder.id);
    settle();
    screen->grab();
    QStringList names;
    for (int i = 0; i < canvas->childCount(); ++i)
        if (QAccessibleInterface* child = canvas->child(i); child && child->role() == QAccessible::Button && !child->object())
            names << child->text(QAccessible::Name);
    EXPECT_EQ(names, QStringList{QStringLiteral("Inside")});
}

} // namespace corbelia::test

