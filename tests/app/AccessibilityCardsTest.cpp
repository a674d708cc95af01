// What a card tells a screen reader as it changes, and the keys and menus
// that act on the card the reader has.

#include "AccessibilityWindowSuite.h"

using namespace corbelia;
using namespace std::chrono_literals;

// A card's kind and count change while the reader has it: a folder card
// that gains an item, or loses one, tells the reader its new description,
// once, with the words it now says; a card whose words stay the same tells
// nothing.
TEST_F(AccessibilityWindowTest, AFolderCardTellsItsNewCountWhenAnItemComesOrGoes)
{
    showFolderOf("Counted", {{NodeKind::folder, "Box"}, {NodeKind::page, "Loose"}});
    const QString box = idTitled("Box");
    const QString loose = idTitled("Loose");
    Library& library = Library::shared();
    const auto told = [] {
        QStringList said;
        for (const Heard& one : Listener::of(QAccessible::DescriptionChanged))
            if (!one.object && (one.name == "Box" || one.name == "Loose")) said << one.name + ": " + one.description;
        return said;
    };
    Listener listener;
    // The reader reads the cards as they are drawn.
    screen()->repaint();
    QCoreApplication::processEvents();
    struct Step {
        const char* what;
        std::function<void()> change;
        QString description;
    };
    const QList<Step> steps{
        {"an item made inside",
         [&] { ASSERT_TRUE(library.newNode(NodeKind::page, "Inside", box, {0, 0})); }, "Folder, 1 item"},
        {"an item moved in", [&] { library.move({loose}, box); }, "Folder, 2 items"},
        {"an item moved out", [&] { library.move({loose}, canvas().folderID()); }, "Folder, 1 item"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Listener::heard().clear();
        step.change();
        library.undo().closeEventGroup();
        EXPECT_TRUE(test::waitUntil([&] { return told().contains("Box: " + step.description); }))
            << told().join(" | ").toStdString();
        QTest::qWait(100);
        EXPECT_EQ(told().count("Box: " + step.description), 1) << "told once: " << told().join(" | ").toStdString();
        for (const QString& one : told()) {
            EXPECT_TRUE(one.startsWith("Box: ")) << "a card whose words stayed is told again: " << one.toStdString();
        }
    }
}

// With nothing selected a reader hears the canvas itself, by the folder it
// shows and its count, and keeps those words until it is told they changed:
// a trash tells the count it leaves, and a folder entered tells its name
// and count before the keyboard's arrival there is heard.
TEST_F(AccessibilityWindowTest, TheCanvasTellsItsNewNameAndCountAsTheyChange)
{
    showFolderOf("Post", {{NodeKind::folder, "Letters"}, {NodeKind::page, "Stamp"}, {NodeKind::page, "Card"}});
    const QString letters = shownTitled("Letters");
    const QString stamp = shownTitled("Stamp");
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    Listener listener;
    // The reader reads the canvas as it is drawn.
    screen()->repaint();
    QCoreApplication::processEvents();
    // What the canvas told of itself, in order, with its words as told.
    const auto told = [] {
        QStringList said;
        for (const Heard& one : Listener::heard()) {
            if (one.object != screen()) continue;
            if (one.type == QAccessible::NameChanged) said << "name: " + one.name;
            if (one.type == QAccessible::DescriptionChanged) said << "count: " + one.description;
            if (one.type == QAccessible::Focus) said << "focus: " + one.name + ", " + one.description;
        }
        return said;
    };
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList heard;
    } steps[] = {
        {"a card trashed",
         [&] {
             canvas().setSelection({stamp});
             press(Qt::Key_Delete);
             ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(stamp)->deletedAt.has_value(); }));
         },
         {"count: 2 items"}},
        {"a folder entered",
         [&] {
             canvas().setSelection({letters});
             press(Qt::Key_Return);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == letters; }));
         },
         {"name: Letters", "count: 0 items", "focus: Letters, 0 items"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Listener::heard().clear();
        step.change();
        const auto toldAll = [&] {
            const QStringList said = told();
            return std::all_of(step.heard.cbegin(), step.heard.cend(),
                               [&](const QString& one) { return said.contains(one); });
        };
        EXPECT_TRUE(test::waitUntil(toldAll)) << told().join(" | ").toStdString();
        QTest::qWait(100);
        QStringList changes = told();
        // What the trash's own focus tells is not at stake here; the order
        // of the changes against the arrival is.
        if (step.heard.size() == 1) changes.removeIf([](const QString& one) { return one.startsWith("focus: "); });
        EXPECT_EQ(changes, step.heard);
    }
}

// Backspace held down on one selected card, or Ctrl+Backspace or Delete,
// sends that card to the Trash and nothing more: the trash leaves nothing
// selected, so the key's repeats find nothing to act on. The reader hears
// the canvas itself, by the folder it shows and its count; the next arrow
// key selects the first card again, the card the arrows last reached
// having gone.
TEST_F(AccessibilityWindowTest, AHeldTrashKeySendsTheSelectedCardAndNothingMore)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Backspace", Qt::Key_Backspace, {}},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
        {"Delete", Qt::Key_Delete, {}},
    };
    int round = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        const QString folder = QStringLiteral("Held %1").arg(++round);
        showFolderOf(folder, {{NodeKind::page, "Near"}, {NodeKind::page, "Gone"}, {NodeKind::page, "Far"}});
        const QString near = shownTitled("Near");
        const QString gone = shownTitled("Gone");
        const QString far = shownTitled("Far");
        canvas().setSelection({near});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Right);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{gone}; }));
        QTest::qWait(50);

        Listener listener;
        hold(k.key, k.modifiers, 20);
        ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(gone)->deletedAt.has_value(); }));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "nothing is heard after the card went";
        ReaderMarker marker;
        marker.send();
        ASSERT_TRUE(test::waitUntil([&] { return Listener::arrived(marker); }));
        EXPECT_FALSE(Library::shared().node(near)->deletedAt.has_value()) << "a repeat trashed a card not selected";
        EXPECT_FALSE(Library::shared().node(far)->deletedAt.has_value()) << "a repeat trashed a card not selected";
        EXPECT_TRUE(canvas().selection().isEmpty());
        const QList<Heard> focus = Listener::before(marker, QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1);
        EXPECT_EQ(focus[0].object, screen());
        EXPECT_EQ(focus[0].role, QAccessible::Canvas);
        EXPECT_EQ(focus[0].name, folder);
        EXPECT_EQ(focus[0].description, "2 items");
        EXPECT_EQ(QApplication::focusWidget(), screen());
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(screen())->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->object(), screen()) << "the canvas says a card has the keyboard";

        press(Qt::Key_Right);
        EXPECT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{near}; }))
            << "the first card is not selected again";
        QTest::qWait(50);
        EXPECT_EQ(canvas().selection(), QSet<QString>{near}) << "the arrow moved on";
    }
}

// A reader's "show menu" on a card opens that card's own menu at the card,
// named by it, wherever the pointer rests (here on another card).
TEST_F(AccessibilityWindowTest, AReadersShowMenuOpensTheCardsOwnMenuAtTheCard)
{
    showFolderOf("Shown", {{NodeKind::page, "Pointed"}, {NodeKind::folder, "Asked"}});
    const QString asked = shownTitled("Asked");
    const QString pointed = shownTitled("Pointed");
    const QPoint overPointed =
        screen()->mapTo(root, canvas().screenRect(pointed)->center().toPoint());
    QTest::mouseMove(root->windowHandle(), overPointed);
    ASSERT_TRUE(test::waitUntil([&] { return canvas().pointed() == pointed; }));

    Listener listener;
    QAccessibleInterface* card = cardElement("Asked");
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->actionInterface(), nullptr);
    card->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(menuAtRest());
    EXPECT_EQ(MenuCenter::shared().current()->id, "card:" + asked);
    EXPECT_EQ(canvas().selection(), QSet<QString>{asked});
    EXPECT_EQ(menuLayer()->mainPanel()->accessibleName(), "Asked") << "the menu is named by its card";
    QList<QString> menus;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::PopupMenu) menus << one.name;
    EXPECT_EQ(menus, QList<QString>{"Asked"});
    // At the card: it hangs from the card's top-right corner, to the left
    // where the window has no room on the right.
    const QRectF cardInWindow = canvas().screenRect(asked)->translated(canvas().frameInWindow().topLeft());
    const QRectF panel = MenuCenter::shared().panelFrame();
    EXPECT_EQ(MenuCenter::shared().current()->anchor.topLeft(), cardInWindow.topRight());
    EXPECT_LT(std::min(std::abs(panel.left() - cardInWindow.right()), std::abs(panel.right() - cardInWindow.right())),
              2.0)
        << panel.left() << " " << panel.right() << " " << cardInWindow.right();
    EXPECT_LT(std::abs(panel.top() - cardInWindow.top()), 2.0) << panel.top() << " " << cardInWindow.top();
    root->grab().save(test::shotPath("canvas-card-menu-by-reader"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
}

// The desktop's context-menu keys, the Menu key and Shift+F10, open the
// keyboard's card's menu, the one a right-click opens, at the card: its
// first row is lit and heard, and the arrows go on from there.
TEST_F(AccessibilityWindowTest, TheMenuKeyAndShiftF10OpenTheCardsMenuFromItsFirstRow)
{
    showFolderOf("Keyed", {{NodeKind::page, "Start"}, {NodeKind::folder, "Target"}});
    const QString target = idTitled("Target");
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"the Menu key", Qt::Key_Menu, {}}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        canvas().setSelection({shownTitled("Start")});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Right);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{target}; }));
        QTest::qWait(50);

        Listener listener;
        press(way.key, way.modifiers);
        ASSERT_TRUE(menuAtRest()) << "no menu opened";
        EXPECT_EQ(MenuCenter::shared().current()->id, "card:" + target);
        const std::vector<MenuItem> items = enabledMenuItems();
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(MenuCenter::shared().highlighted(), items[0].id) << "the first row is lit";
        const QRectF cardInWindow = canvas().screenRect(target)->translated(canvas().frameInWindow().topLeft());
        EXPECT_TRUE(MenuCenter::shared().panelFrame().intersects(cardInWindow.adjusted(-4, -4, 4, 4)))
            << "the menu opens at the card";
        QCoreApplication::processEvents();
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_GE(focus.size(), 2);
        EXPECT_EQ(focus[focus.size() - 2].role, QAccessible::PopupMenu);
        EXPECT_EQ(focus[focus.size() - 2].name, "Target");
        EXPECT_EQ(focus.back().role, QAccessible::MenuItem);
        EXPECT_EQ(focus.back().name, rowName(items[0]));
        EXPECT_TRUE(focus.back().focused);

        Listener::heard().clear();
        press(Qt::Key_Down);
        EXPECT_EQ(MenuCenter::shared().highlighted(), items[1].id);
        ASSERT_FALSE(Listener::of(QAccessible::Focus).isEmpty());
        EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, rowName(items[1]));
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
    }
}

// Tab from "Zoom in" goes on in the order drawn, the same just after a zoom
// (by the button or the keys) as before it; and so it does after a click on
// the button, which leaves the keyboard where it was (on the canvas) as the
// glass buttons do.
TEST_F(AccessibilityWindowTest, TabGoesOnInTheDrawnOrderJustAfterAZoom)
{
    canvas().show(std::nullopt);
    QTest::qWait(300);
    QWidget* zoomIn = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Zoom in") zoomIn = button;
    ASSERT_NE(zoomIn, nullptr);
    const auto stopsFrom = [&](int count) {
        QStringList stops;
        for (int i = 0; i < count; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            stops << (now == screen() ? QStringLiteral("(canvas)") : spokenName(now));
        }
        return stops;
    };
    const auto onZoomIn = [&] {
        canvas().zoom(1, std::nullopt, false);
        zoomIn->setFocus(Qt::TabFocusReason);
        return test::waitUntil([&] { return zoomIn->hasFocus() && canvas().camera().zoom == 1; });
    };
    ASSERT_TRUE(onZoomIn());
    const QStringList before = stopsFrom(8);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } zooms[] = {{"Space on the button", Qt::Key_Space, {}},
                 {"Return on the button", Qt::Key_Return, {}},
                 {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier},
                 {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier}};
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(onZoomIn());
            press(zoom.key, zoom.modifiers);
            ASSERT_TRUE(test::waitUntil([] { return canvas().targetZoom() != 1; })) << "no zoom";
            EXPECT_EQ(stopsFrom(8), before) << "round " << round;
        }
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("a click on the button, round " + std::to_string(round));
        canvas().zoom(1, std::nullopt, false);
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return screen()->hasFocus() && canvas().camera().zoom == 1; }));
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, zoomIn->mapTo(root, zoomIn->rect().center()));
        ASSERT_TRUE(test::waitUntil([] { return canvas().targetZoom() != 1; })) << "no zoom";
        EXPECT_EQ(QApplication::focusWidget(), screen()) << "the click took the keyboard";
        EXPECT_EQ(stopsFrom(8), before);
    }
    // Any other key after the click is the keyboard's again: Tab goes on
    // from where it is.
    canvas().zoom(1, std::nullopt, false);
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return screen()->hasFocus(); }));
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, zoomIn->mapTo(root, zoomIn->rect().center()));
    press(Qt::Key_Right);
    const int canvasAt = int(before.indexOf("(canvas)"));
    ASSERT_GE(canvasAt, 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), before.value(canvasAt + 1));
}

// With nothing selected the keys act on no card, whatever emptied the
// selection: Escape, a page opened from its card and closed (with Escape
// after it or not), going back to the folder just left, the Trash taking
// the selected card. Return, the menu keys, the trash keys, rename and open
// beside do nothing to any card; the next arrow key selects the card the
// arrows last reached (the folder just left; the first card when that
// card is gone) and moves no further.
TEST_F(AccessibilityWindowTest, TheKeysActOnNoCardWithNothingSelected)
{
    // The arrows' way onto One, selected.
    static const auto toOne = [] {
        canvas().setSelection({shownTitled("Two")});
        press(Qt::Key_Left);
        ASSERT_TRUE(test::waitUntil([] { return canvas().selection() == QSet<QString>{shownTitled("One")}; }));
    };
    // The page of One opened from its card and closed with Escape.
    static const auto openAndCloseOne = [] {
        press(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([] { return focusedPageText() != nullptr; }, 10s));
        QTest::qWait(150);
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !canvas().openPage() && QApplication::focusWidget() == screen(); }));
    };
    const struct {
        const char* name;
        // Empties the selection from One, Two and Sub with the keyboard on the canvas.
        std::function<void()> empty;
        const char* reselected;
        // What the canvas is heard as once the selection is empty, if it is told.
        const char* heard = nullptr;
    } ways[] = {
        {"Escape",
         [] {
             toOne();
             press(Qt::Key_Escape);
         },
         "One", "3 items"},
        {"a page closes",
         [] {
             toOne();
             openAndCloseOne();
         },
         "One"},
        {"a page closes, then Escape",
         [] {
             toOne();
             openAndCloseOne();
             press(Qt::Key_Escape);
         },
         "One"},
        {"back from the folder",
         [] {
             const QString sub = shownTitled("Sub");
             const std::optional<QString> here = canvas().folderID();
             canvas().setSelection({shownTitled("Two")});
             press(Qt::Key_Right);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{sub}; }));
             press(Qt::Key_Return);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == sub; })) << "the folder did not open";
             press(Qt::Key_BracketLeft, Qt::ControlModifier);
             ASSERT_TRUE(test::waitUntil([&] {
                 return canvas().folderID() == here && screen()->drawnSlots().size() == 3;
             })) << "back did not go back";
         },
         "Sub"},
        {"the selected card went to the Trash",
         [] {
             const QString two = shownTitled("Two");
             canvas().setSelection({shownTitled("One")});
             press(Qt::Key_Right);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{two}; }));
             press(Qt::Key_Backspace);
             ASSERT_TRUE(test::waitUntil([&] { return Library::shared().node(two)->deletedAt.has_value(); }));
         },
         "One", "2 items"},
    };
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, {}},
        {"the Menu key", Qt::Key_Menu, {}},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
        {"Backspace", Qt::Key_Backspace, {}},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
        {"Delete", Qt::Key_Delete, {}},
        {"F2", Qt::Key_F2, {}},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier},
    };
    int round = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QStringList cards;
        const auto emptied = [&] {
            showFolderOf(QStringLiteral("Emptied %1").arg(++round),
                         {{NodeKind::page, "One"}, {NodeKind::page, "Two"}, {NodeKind::folder, "Sub"}});
            cards = {shownTitled("One"), shownTitled("Two"), shownTitled("Sub")};
            ASSERT_TRUE(Library::shared().savePage(cards[0], wordsDoc("Read, not written.")));
            screen()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
            QTest::qWait(50);
            Listener listener;
            way.empty();
            if (HasFatalFailure()) return;
            ASSERT_TRUE(test::waitUntil([] { return canvas().selection().isEmpty(); })) << "the selection is not empty";
            EXPECT_EQ(canvas().keyboardCard(), std::nullopt);
            QTest::qWait(100);
            if (!way.heard) return;
            // The reader leaves the card it sat on for the canvas, by the
            // folder's name and count, once.
            QList<Heard> canvasFocus;
            for (const Heard& one : Listener::of(QAccessible::Focus))
                if (one.object == screen()) canvasFocus << one;
            ASSERT_EQ(canvasFocus.size(), 1) << "the canvas is not heard once";
            EXPECT_EQ(canvasFocus[0].name, QStringLiteral("Emptied %1").arg(round));
            EXPECT_EQ(canvasFocus[0].description, way.heard);
        };
        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            emptied();
            if (HasFatalFailure()) return;
            const qsizetype trashed = std::count_if(cards.cbegin(), cards.cend(), [](const QString& id) {
                return Library::shared().node(id)->deletedAt.has_value();
            });
            const size_t panes = Panes::shared().panes().size();
            press(k.key, k.modifiers);
            QTest::qWait(150);
            EXPECT_FALSE(canvas().openPage()) << "a page opened";
            EXPECT_FALSE(root->veiled()) << "something opened over the canvas";
            EXPECT_EQ(canvas().renaming(), std::nullopt) << "a card is renamed";
            EXPECT_EQ(Panes::shared().panes().size(), panes) << "a card opened beside";
            for (const QString& id : cards) {
                EXPECT_FALSE(MenuCenter::shared().isOpen(QStringLiteral("card:") + id)) << "a card's menu opened";
            }
            EXPECT_EQ(
                std::count_if(cards.cbegin(), cards.cend(),
                              [](const QString& id) { return Library::shared().node(id)->deletedAt.has_value(); }),
                trashed)
                << "a card went to the Trash";
            EXPECT_TRUE(canvas().selection().isEmpty());
            MenuCenter::shared().close();
            Panes::shared().closeAll();
            canvas().setOpenPage(std::nullopt);
            canvas().setRenaming(std::nullopt);
            EXPECT_TRUE(test::waitUntil([] {
                return !shownChild<PageScreen>() && !MenuCenter::shared().shown() && !root->veiled() &&
                       !test::veilBlurOf(*root).animating();
            }));
        }
        SCOPED_TRACE("Right");
        emptied();
        if (HasFatalFailure()) return;
        Listener listener;
        const QString expected = shownTitled(way.reselected);
        press(Qt::Key_Right);
        EXPECT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{expected}; }))
            << "Right does not select the card the arrows last reached";
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        QTest::qWait(50);
        EXPECT_EQ(canvas().selection(), QSet<QString>{expected}) << "Right moved on";
        EXPECT_EQ(Listener::of(QAccessible::Focus).last().name, way.reselected);
    }
}

// Escape from a card's menu gives the keyboard back to that card, heard
// there once, however the menu was opened: by a reader's "show menu" on a
// card the keyboard was not on, by a right-click on it, by the Menu key.
TEST_F(AccessibilityWindowTest, EscapeFromACardsMenuGivesTheKeyboardBackToTheCard)
{
    showFolderOf("Asked of", {{NodeKind::page, "Start"}, {NodeKind::folder, "Asked"}});
    const QString asked = shownTitled("Asked");
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"a reader's show menu",
         [] {
             QAccessibleInterface* card = cardElement("Asked");
             ASSERT_NE(card, nullptr);
             card->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
         }},
        {"a right-click",
         [&] {
             const QPoint at = screen()->mapTo(root, canvas().screenRect(asked)->center().toPoint());
             QTest::mouseClick(root->windowHandle(), Qt::RightButton, {}, at);
         }},
        {"the Menu key",
         [&] {
             press(Qt::Key_Right);
             ASSERT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{asked}; }));
             press(Qt::Key_Menu);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The keyboard on the other card.
        canvas().setSelection({asked});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        press(Qt::Key_Left);
        ASSERT_TRUE(test::waitUntil([] { return canvas().keyboardCard() == std::optional<QString>(shownTitled("Start")); }));
        QTest::qWait(50);
        way.open();
        ASSERT_TRUE(menuAtRest()) << "no menu opened";
        ASSERT_EQ(MenuCenter::shared().current()->id, "card:" + asked);

        Listener listener;
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([] { return !MenuCenter::shared().shown(); }));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        QTest::qWait(100);
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        QStringList heard;
        for (const Heard& one : focus) heard << one.name;
        ASSERT_EQ(focus.size(), 1) << heard.join(" | ").toStdString();
        EXPECT_EQ(focus[0].name, "Asked");
        EXPECT_EQ(focus[0].role, QAccessible::Button);
        EXPECT_TRUE(focus[0].focused);
        EXPECT_EQ(QApplication::focusWidget(), screen());
        EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(asked));
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
}

// A new item's name field, left with Escape before anything is typed,
// gives the keyboard to the new card, still selected and heard once by its
// name, and the keys go on from there: Escape again empties the selection.
TEST_F(AccessibilityWindowTest, EscapeFromANewItemsNameFieldLeavesTheKeyboardOnItsCard)
{
    const Node folder = showFolderOf("Made here", {{NodeKind::page, "Already here"}});
    const struct {
        const char* name;
        std::function<void()> make;
        NodeKind kind;
        QString heard; // the card's name as drawn
    } ways[] = {
        {"New Page's key", [] { press(Qt::Key_N, Qt::ControlModifier); }, NodeKind::page, "Corbelia"},
        {"New Folder's key", [] { press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier); }, NodeKind::folder,
         "New folder"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        canvas().setSelection({});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        const QSet<QString> before = [&] {
            QSet<QString> ids;
            for (const Node& node : Library::shared().children(folder.id)) ids << node.id;
            return ids;
        }();
        way.make();
        QString made;
        ASSERT_TRUE(test::waitUntil([&] {
            for (const Node& node : Library::shared().children(folder.id))
                if (!before.contains(node.id) && node.kind == way.kind) made = node.id;
            return !made.isEmpty();
        })) << "nothing was made";
        ASSERT_TRUE(test::waitUntil([] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus->objectName() == "RenameField";
        })) << "the new card's name field took no keyboard";
        QTest::qWait(50);

        Listener listener;
        press(Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([] { return !canvas().renaming(); }));
        EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
            << "the keyboard went to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        QTest::qWait(150);
        EXPECT_EQ(QApplication::focusWidget(), screen()) << "and stays there";
        EXPECT_EQ(canvas().selection(), QSet<QString>{made});
        EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(made));
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        QStringList heard;
        for (const Heard& one : focus) heard << one.name;
        ASSERT_EQ(focus.size(), 1) << heard.join(" | ").toStdString();
        EXPECT_EQ(focus[0].name, way.heard);
        EXPECT_EQ(focus[0].role, QAccessible::Button);
        ASSERT_TRUE(Library::shared().node(made)) << "the untouched item is kept";

        press(Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([] { return canvas().selection().isEmpty(); }))
            << "the next Escape did not reach the canvas";
    }
}

// Each menu of the menu bar is read by its title as it opens, as the bar's
// entry that opened it is.
TEST_F(AccessibilityWindowTest, TheMenuBarsMenusAreNamedByTheirTitles)
{
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction* entry : bar->actions()) {
        QMenu* menu = entry->menu();
        if (!menu) continue;
        titles << entry->text();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::PopupMenu);
        EXPECT_EQ(element->text(QAccessible::Name), entry->text());
    }
    EXPECT_TRUE(titles.contains("File") && titles.contains("Edit") && titles.contains("View")) << titles.join(", ").toStdString();
}
