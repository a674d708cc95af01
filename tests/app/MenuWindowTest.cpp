// The application's menus in the real window, worked with the pointer, the
// keys and a screen reader's presses as the window routes them: a menu's
// own button closes it, the room its shadow takes lets presses through, a
// menu takes the keyboard however it opens, is named by what it belongs to,
// and its switches read as checks.

#include "AccessibilityReaderSteps.h"

#include "canvas/cards/CardSlot.h"
#include "canvas/view/OptionsChip.h"
#include "interface/Glass.h"
#include "pages/screen/PageColumn.h"
#include "pages/screen/PageCoverBand.h"
#include "panes/PaneSwitcher.h"
#include "platform/Defaults.h"
#include "platform/UndoManager.h"
#include "viewers/Viewer.h"

#include <QCursor>
#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>

using namespace corbelia;
using namespace std::chrono_literals;
using corbelia::test::Heard;
using corbelia::test::Listener;

namespace {

class MenuWindowTest : public test::AccessibleReaderSteps {
protected:
    void TearDown() override
    {
        MenuCenter::shared().close();
        Panes::shared().closeAll();
        Viewer::shared().close();
        canvas().setOpenPage(std::nullopt);
        canvas().setSelection({});
        canvas().show(std::nullopt);
        EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }

    static void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(root->windowHandle(), button, {}, at);
        QCoreApplication::processEvents();
    }
    // Long enough that the next click is not the second half of a double one.
    static void pauseBetweenClicks() { QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); }
    static QPoint centreInWindow(const QWidget* w) { return w->mapTo(root, w->rect().center()); }
    template <class T>
    static T* shownNamed(const QString& accessibleName)
    {
        for (T* w : root->findChildren<T*>())
            if (w->isVisible() && w->accessibleName() == accessibleName) return w;
        return nullptr;
    }
    // A folder of the given cards on the canvas at zoom 1, at rest.
    Node showAtRest(const QString& title, const QList<std::pair<NodeKind, QString>>& items)
    {
        const Node folder = showFolderOf(title, items);
        const Camera at{0, 0, 1};
        EXPECT_TRUE(test::waitUntil([&] {
            canvas().moveCamera(at, false, std::nullopt);
            return canvas().camera() == at;
        }));
        pauseBetweenClicks();
        return folder;
    }
    static QRectF cardInWindow(const QString& id)
    {
        const std::optional<QRectF> r = canvas().screenRect(id);
        return r ? r->translated(canvas().frameInWindow().topLeft()) : QRectF();
    }
    static bool menuGone()
    {
        return test::waitUntil([] { return !MenuCenter::shared().current() && !MenuCenter::shared().shown(); });
    }
    // The name the reader heard the menu that opened by.
    static QString heardMenuName()
    {
        const QList<Heard> opened = Listener::of(QAccessible::Focus);
        for (qsizetype i = opened.size() - 1; i >= 0; --i)
            if (opened[i].role == QAccessible::PopupMenu) return opened[i].name;
        return QStringLiteral("(no menu heard)");
    }
    // The Menu key as the window system sends it: the press, then the
    // request for the context menu of what holds the keyboard.
    static void menuKey()
    {
        QWindow* window = root->windowHandle();
        QTest::simulateEvent(window, true, Qt::Key_Menu, {}, QString(), false);
        const QPoint pointer = window->mapFromGlobal(QCursor::pos());
        QWindowSystemInterface::handleContextMenuEvent(window, false, pointer, QCursor::pos(), {});
        QWindowSystemInterface::flushWindowSystemEvents();
        QTest::simulateEvent(window, false, Qt::Key_Menu, {}, QString(), false);
        QCoreApplication::processEvents();
    }
    static void readerPresses(QWidget* widget)
    {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        ASSERT_TRUE(element && element->actionInterface());
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    static QAccessibleInterface* menuRow(const QString& name)
    {
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(menuLayer()->mainPanel());
        for (int i = 0; menu && i < menu->childCount(); ++i)
            if (QAccessibleInterface* row = menu->child(i); row && row->text(QAccessible::Name) == name) return row;
        return nullptr;
    }
    // A page whose document has a cover and one paragraph, open on the canvas.
    static Node openCoveredPage(const QString& title)
    {
        Library& library = Library::shared();
        const std::optional<Node> page = library.newNode(NodeKind::page, title, std::nullopt, {9000, 3600});
        EXPECT_TRUE(page);
        EXPECT_TRUE(library.savePage(
            page->id,
            QStringLiteral(R"({"type":"doc","attrs":{"cover":"tone:sky"},"content":[{"type":"paragraph","content":)"
                           R"([{"type":"text","text":"High water at six."}]}]})")));
        library.undo().closeEventGroup();
        canvas().open(*page, std::nullopt);
        EXPECT_TRUE(test::waitUntil([] {
            for (PageCoverBand* band : root->findChildren<PageCoverBand*>())
                if (band->isVisible()) return root->findChild<PageTextView*>() != nullptr;
            return false;
        }));
        return *page;
    }
    // That page's own menu opened by a click on its "Page options", once
    // the menu is at rest.
    static bool openPageMenuOfCoveredPage(const QString& title)
    {
        openCoveredPage(title);
        GlassIconButton* pageOptions = nullptr;
        if (!test::waitUntil([&] { return (pageOptions = shownNamed<GlassIconButton>(QStringLiteral("Page options"))); }))
            return false;
        click(centreInWindow(pageOptions));
        return menuAtRest();
    }
    // A reader's press on the open menu's "Small text" switch, waited for
    // until the row shows checked and the loop has passed once more, so
    // that what the flip told the reader has been heard: whether it did.
    static bool flipSmallTextOnByAReader()
    {
        QAccessibleInterface* small = menuRow(QStringLiteral("Small text"));
        if (!small) return false;
        small->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (!test::waitUntil([&] {
                QAccessibleInterface* row = menuRow(QStringLiteral("Small text"));
                return row && row->state().checked;
            }))
            return false;
        bool marked = false;
        QTimer::singleShot(0, [&] { marked = true; });
        return test::waitUntil([&] { return marked; });
    }
};

// A click on a menu's own button while its menu is open closes the menu and
// opens nothing, for every menu a button opens: the top bar's "…", a
// card's options chip, a pane's "…" and its switcher. The menu's shadow
// lies over the button; the click still reaches it.
TEST_F(MenuWindowTest, ASecondClickOnAMenusOwnButtonClosesIt)
{
    const Node folder = showAtRest(QStringLiteral("Buttons"), {{NodeKind::folder, QStringLiteral("Drawer")},
                                                              {NodeKind::page, QStringLiteral("Letter")}});
    const QString drawer = idTitled(QStringLiteral("Drawer"));
    const QString letter = idTitled(QStringLiteral("Letter"));
    const auto panes = wideForPanes();
    const auto viewOptions = [] {
        auto* button = root->findChild<GlassIconButton*>(QStringLiteral("viewOptions"));
        return button && button->isVisible() ? std::optional<QPoint>(centreInWindow(button)) : std::nullopt;
    };
    const auto chip = [&]() -> std::optional<QPoint> {
        // A selected folder shows its chip.
        canvas().setSelection({drawer});
        const QList<CardSlot>& slots = screen()->drawnSlots();
        const auto slot = std::find_if(slots.cbegin(), slots.cend(), [&](const CardSlot& s) { return s.key() == drawer; });
        if (slot == slots.cend() || !OptionsChip::shown(*slot)) return std::nullopt;
        const QRectF card = cardInWindow(drawer);
        const double scale = card.width() / slot->size.width();
        return (card.topLeft() + OptionsChip::rect(*slot).center() * scale).toPoint();
    };
    // The page open in an expanded pane: its header has the switcher and "…".
    const auto inPane = [letter](const QString& name) {
        return [letter, name]() -> std::optional<QPoint> {
            Panes& model = Panes::shared();
            if (model.panes().empty()) {
                model.open(*Library::shared().node(letter), std::nullopt);
                model.toggleFullscreen(model.panes().front().id);
                return std::nullopt;
            }
            QWidget* w = name.isEmpty() ? nullptr : shownNamed<GlassIconButton>(name);
            if (name.isEmpty())
                for (PaneSwitcher* s : root->findChildren<PaneSwitcher*>())
                    if (s->isVisible()) w = s;
            return w ? std::optional<QPoint>(centreInWindow(w)) : std::nullopt;
        };
    };
    const struct {
        const char* name;
        std::function<std::optional<QPoint>()> button;
        QString menu;
    } cases[] = {
        {"the top bar's View options", viewOptions, QStringLiteral("view")},
        {"a folder card's options chip", chip, QStringLiteral("card:") + drawer},
        {"a pane's Page options", inPane(QStringLiteral("Page options")), QStringLiteral("page:") + letter},
        {"a pane's switcher", inPane(QString()), QStringLiteral("panes-switch")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QPoint> at;
        ASSERT_TRUE(test::waitUntil([&] { return (at = c.button()).has_value(); }));
        QCoreApplication::processEvents();
        at = c.button();
        ASSERT_TRUE(at);
        click(*at);
        ASSERT_TRUE(menuAtRest());
        ASSERT_TRUE(MenuCenter::shared().isOpen(c.menu)) << MenuCenter::shared().current()->id.toStdString();
        // The shadow's room lies over the button.
        const QRectF room = MenuCenter::shared().panelFrame().adjusted(-MenuPanel::shadowRoom, -MenuPanel::shadowRoom,
                                                                        MenuPanel::shadowRoom, MenuPanel::shadowRoom);
        EXPECT_TRUE(room.contains(*at));
        pauseBetweenClicks();
        click(*at);
        EXPECT_TRUE(menuGone()) << "the second click left the menu open";
        // Nothing opens again once the click is over.
        pauseBetweenClicks();
        EXPECT_FALSE(MenuCenter::shared().current()) << "the click opened " << MenuCenter::shared().current()->id.toStdString();
        canvas().setSelection({});
    }
    (void)folder;
}

// A press in the room around a menu's surface, where only its shadow is
// drawn, reaches what is drawn there and closes the menu, as any press
// outside it does: the dock's "New page", just beside the Upload menu, is
// pressed.
TEST_F(MenuWindowTest, APressBesideAMenuReachesWhatIsDrawnThere)
{
    showAtRest(QStringLiteral("Beside"), {});
    auto* upload = shownNamed<QAbstractButton>(QStringLiteral("Upload"));
    auto* newPage = shownNamed<QAbstractButton>(QStringLiteral("New page"));
    ASSERT_TRUE(upload && newPage);
    click(centreInWindow(upload));
    ASSERT_TRUE(menuAtRest());
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("upload")));
    const QRectF panel = MenuCenter::shared().panelFrame();
    const QRectF room = panel.adjusted(-MenuPanel::shadowRoom, -MenuPanel::shadowRoom, MenuPanel::shadowRoom,
                                       MenuPanel::shadowRoom);
    const QRect button(newPage->mapTo(root, QPoint(0, 0)), newPage->size());
    const QPoint beside(button.right() - 6, button.center().y());
    ASSERT_TRUE(room.contains(beside) && !panel.contains(beside));
    QSignalSpy pressed(newPage, &QAbstractButton::clicked);
    pauseBetweenClicks();
    click(beside);
    EXPECT_TRUE(menuGone());
    EXPECT_EQ(pressed.count(), 1) << "the press did not reach the button beside the menu";
}

// The cover picker opened by a reader's press takes the keyboard, as it
// does opened by keys or the pointer: the arrows move in the picker and a
// typed letter goes nowhere near the page under it; closed, the keyboard
// is back in the page's text.
TEST_F(MenuWindowTest, TheCoverPickerTakesTheKeyboardHoweverItOpens)
{
    Listener listener;
    const Node page = openCoveredPage(QStringLiteral("Harbour"));
    PageTextView* text = root->findChild<PageTextView*>();
    ASSERT_TRUE(text);
    const QString before = text->toPlainText();
    PageCoverBand* band = nullptr;
    for (PageCoverBand* shown : root->findChildren<PageCoverBand*>())
        if (shown->isVisible()) band = shown;
    ASSERT_TRUE(band);
    auto* change = band->findChild<QAbstractButton*>(QStringLiteral("changeCover"));
    ASSERT_TRUE(change);
    const QString menu = QStringLiteral("cover:") + page.id;
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"a reader's press", [&] { readerPresses(change); }},
        {"the pointer", [&] { click(centreInWindow(change)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        text->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
        way.open();
        ASSERT_TRUE(test::waitUntil([&] { return MenuCenter::shared().isOpen(menu); }));
        ASSERT_TRUE(menuAtRest());
        MenuPanel* panel = menuLayer()->mainPanel();
        EXPECT_TRUE(test::waitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && panel->isAncestorOf(focus);
        })) << "the keyboard stayed on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        QWidget* first = QApplication::focusWidget();
        press(Qt::Key_Down);
        EXPECT_TRUE(QApplication::focusWidget() && panel->isAncestorOf(QApplication::focusWidget()));
        EXPECT_NE(QApplication::focusWidget(), first) << "Down did not move in the picker";
        press(Qt::Key_Q);
        EXPECT_EQ(text->toPlainText(), before) << "the letter went into the page under the picker";
        press(Qt::Key_Escape);
        ASSERT_TRUE(menuGone());
        EXPECT_TRUE(test::waitUntil([&] { return text->hasFocus(); })) << "the keyboard is not back in the page";
        pauseBetweenClicks();
    }
}

// A menu opened from the keyboard starts on its first row, which the
// reader hears: the dock's Upload menu by Space, the page's own menu by
// the Menu key. Opened by the pointer, no row is lit.
TEST_F(MenuWindowTest, AMenuTheKeysOpenStartsOnItsFirstRow)
{
    Listener listener;
    showAtRest(QStringLiteral("Keys"), {{NodeKind::page, QStringLiteral("Card")}});
    const auto firstRow = [] {
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.isEnabledItem()) return e.item.id;
        return QString();
    };
    auto* upload = shownNamed<QAbstractButton>(QStringLiteral("Upload"));
    ASSERT_TRUE(upload);
    // By the pointer first: nothing lit.
    click(centreInWindow(upload));
    ASSERT_TRUE(menuAtRest());
    EXPECT_FALSE(MenuCenter::shared().highlighted());
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());
    pauseBetweenClicks();

    upload->setFocus(Qt::TabFocusReason);
    Listener::heard().clear();
    press(Qt::Key_Space);
    ASSERT_TRUE(menuAtRest());
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("upload")));
    EXPECT_EQ(MenuCenter::shared().highlighted(), firstRow());
    QList<Heard> rows;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::MenuItem) rows << one;
    ASSERT_FALSE(rows.isEmpty()) << "the first row is not heard";
    EXPECT_EQ(rows.back().name, rowName(enabledMenuItems().front()));
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());

    // The page's own menu, by the Menu key in its text.
    openCoveredPage(QStringLiteral("Context"));
    PageTextView* text = root->findChild<PageTextView*>();
    ASSERT_TRUE(text);
    text->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    menuKey();
    ASSERT_TRUE(menuAtRest());
    EXPECT_TRUE(MenuCenter::shared().current()->id.startsWith(QStringLiteral("page-")))
        << MenuCenter::shared().current()->id.toStdString();
    EXPECT_EQ(MenuCenter::shared().highlighted(), firstRow());
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());
}

// A menu is named by what it belongs to, not by what lies under its
// anchor: the canvas's own menu by the canvas, though a card lies at the
// window's centre; "View options" and "Page options" by their buttons,
// whichever way they open, though their anchor is the whole pill.
TEST_F(MenuWindowTest, AMenuIsNamedByWhatItBelongsTo)
{
    Listener listener;
    const Node folder = showAtRest(QStringLiteral("Names"), {});
    // A card under the canvas's middle.
    const QPointF inView(canvas().viewport().width() / 2, canvas().viewport().height() / 2);
    const QPointF middle = canvas().frameInWindow().topLeft() + inView;
    const std::optional<Node> card = Library::shared().newNode(NodeKind::page, QStringLiteral("Centre"), folder.id,
                                                               canvas().canvasPoint(inView) - QPointF(40, 40));
    ASSERT_TRUE(card);
    Library::shared().undo().closeEventGroup();
    ASSERT_TRUE(test::waitUntil([&] { return cardInWindow(card->id).contains(middle); }));
    canvas().setSelection({});
    screen()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    const QString canvasName = QAccessible::queryAccessibleInterface(screen())->text(QAccessible::Name);
    press(Qt::Key_Menu);
    ASSERT_TRUE(menuAtRest());
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("canvas")));
    EXPECT_EQ(heardMenuName(), canvasName);
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());

    auto* viewOptions = root->findChild<GlassIconButton*>(QStringLiteral("viewOptions"));
    ASSERT_TRUE(viewOptions);
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"the pointer", [&] { click(centreInWindow(viewOptions)); }},
        {"a reader's press", [&] { readerPresses(viewOptions); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Listener::heard().clear();
        way.open();
        ASSERT_TRUE(menuAtRest());
        EXPECT_EQ(heardMenuName(), QStringLiteral("View options"));
        press(Qt::Key_Escape);
        ASSERT_TRUE(menuGone());
        pauseBetweenClicks();
    }

    openCoveredPage(QStringLiteral("Named page"));
    GlassIconButton* pageOptions = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (pageOptions = shownNamed<GlassIconButton>(QStringLiteral("Page options"))); }));
    Listener::heard().clear();
    readerPresses(pageOptions);
    ASSERT_TRUE(menuAtRest());
    EXPECT_EQ(heardMenuName(), QStringLiteral("Page options"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());
}

// The page menu's switches read as checks, checked while on, each flip
// heard once as the check's change; the chosen font reads as checked; the
// canvas's "Show dots" tick is a check too.
TEST_F(MenuWindowTest, MenuSwitchesReadAsChecksAndAFlipIsHeardOnce)
{
    Listener listener;
    ASSERT_TRUE(openPageMenuOfCoveredPage(QStringLiteral("Switches")));
    for (const char* name : {"Small text", "Full width", "Lock page"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* row = menuRow(QString::fromLatin1(name));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::CheckBox);
        EXPECT_TRUE(row->state().checkable);
        EXPECT_FALSE(row->state().checked);
        EXPECT_FALSE(row->state().selected);
    }
    // The chosen font.
    QStringList fonts;
    for (QAbstractButton* tile : menuLayer()->mainPanel()->findChildren<QAbstractButton*>(QStringLiteral("PageFontTile"))) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile);
        if (element->state().checked) fonts << element->text(QAccessible::Name);
        EXPECT_EQ(element->role(), QAccessible::RadioButton);
    }
    EXPECT_EQ(fonts, QStringList{QStringLiteral("Default font")});

    // A flip, by a reader's press on the row: heard once, checked.
    Listener::heard().clear();
    ASSERT_TRUE(flipSmallTextOnByAReader());
    QList<Heard> flips;
    for (const Heard& one : Listener::of(QAccessible::StateChanged))
        if (one.name == QStringLiteral("Small text")) flips << one;
    ASSERT_EQ(flips.size(), 1);
    EXPECT_TRUE(flips.front().checked);
    EXPECT_TRUE(MenuCenter::shared().current()) << "the switch keeps the menu open";
    QAccessibleInterface* small = menuRow(QStringLiteral("Small text"));
    small->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitUntil([&] { return !menuRow(QStringLiteral("Small text"))->state().checked; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());
    canvas().setOpenPage(std::nullopt);
    pauseBetweenClicks();

    showAtRest(QStringLiteral("Dots"), {});
    auto* viewOptions = root->findChild<GlassIconButton*>(QStringLiteral("viewOptions"));
    ASSERT_TRUE(viewOptions);
    click(centreInWindow(viewOptions));
    ASSERT_TRUE(menuAtRest());
    QAccessibleInterface* dots = menuRow(QStringLiteral("Show dots"));
    ASSERT_TRUE(dots);
    EXPECT_TRUE(dots->state().checkable);
    EXPECT_EQ(bool(dots->state().checked), Defaults::shared().boolean(QStringLiteral("showDots"), true));
    EXPECT_FALSE(dots->state().selected);
}

} // namespace

// A file card near the canvas's lower right: its chip's menu has to turn up
// and to the left to fit, and then lay over the chip, so the chip's second
// click landed on the menu's last row, "Move to Trash", instead of closing
// the menu.
TEST_F(MenuWindowTest, ASecondClickOnAChipNearTheLowerRightClosesItsMenu)
{
    showAtRest(QStringLiteral("Corner"), {{NodeKind::page, QStringLiteral("Letter")}});
    const QString letter = idTitled(QStringLiteral("Letter"));
    const QRectF area = canvas().frameInWindow();
    ASSERT_FALSE(cardInWindow(letter).isEmpty());
    // Where a person's card sat when it happened: 170 points in from the
    // right, 330 up from the bottom, at zoom 1.
    const QPointF want(area.right() - 170, area.bottom() - 330);
    for (int tries = 0; tries < 3; ++tries) {
        const QRectF card = cardInWindow(letter);
        const Camera now = canvas().camera();
        const Camera to{now.x - (want.x() - card.right()) / now.scale(), now.y - (want.y() - card.bottom()) / now.scale(), 1};
        ASSERT_TRUE(test::waitUntil([&] {
            canvas().moveCamera(to, false, std::nullopt);
            return canvas().camera() == to;
        }));
        QCoreApplication::processEvents();
    }
    const QRectF card = cardInWindow(letter);
    ASSERT_NEAR(card.right(), want.x(), 2);
    ASSERT_NEAR(card.bottom(), want.y(), 2);
    QTest::mouseMove(root->windowHandle(), card.center().toPoint());
    std::optional<QPoint> at;
    ASSERT_TRUE(test::waitUntil([&] {
        QTest::mouseMove(root->windowHandle(), card.center().toPoint() + QPoint(1, 0));
        const QList<CardSlot>& slots = screen()->drawnSlots();
        const auto slot = std::find_if(slots.cbegin(), slots.cend(), [&](const CardSlot& s) { return s.key() == letter; });
        if (slot == slots.cend() || !OptionsChip::shown(*slot)) return false;
        const double scale = card.width() / slot->size.width();
        at = (card.topLeft() + OptionsChip::rect(*slot).center() * scale).toPoint();
        return true;
    })) << "the chip never showed on the hovered card";
    QTest::mouseMove(root->windowHandle(), *at);
    click(*at);
    ASSERT_TRUE(menuAtRest());
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("card:") + letter));
    pauseBetweenClicks();
    click(*at);
    EXPECT_TRUE(menuGone()) << "the second click left the menu open";
    pauseBetweenClicks();
    EXPECT_FALSE(Library::shared().isTrashed(letter)) << "the chip's second click chose \"Move to Trash\" under it";
    EXPECT_FALSE(cardInWindow(letter).isEmpty()) << "the chip's second click chose a row of its menu: the card left the canvas";
    EXPECT_FALSE(MenuCenter::shared().current());
}

// A switch's flip rebuilt the font tiles, and the chosen tile, which had not
// changed, was heard turning checked again at every flip.
TEST_F(MenuWindowTest, AFlipOfASwitchIsNotHeardOnTheChosenFont)
{
    Listener listener;
    ASSERT_TRUE(openPageMenuOfCoveredPage(QStringLiteral("Fonts")));
    Listener::heard().clear();
    ASSERT_TRUE(flipSmallTextOnByAReader());
    QStringList others;
    for (const Heard& one : Listener::of(QAccessible::StateChanged))
        if (one.name != QStringLiteral("Small text")) others << one.name;
    EXPECT_TRUE(others.isEmpty()) << "the flip was also heard on: " << others.join(u", ").toStdString();
    QAccessibleInterface* small = menuRow(QStringLiteral("Small text"));
    small->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(test::waitUntil([&] { return !menuRow(QStringLiteral("Small text"))->state().checked; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(menuGone());
}
