// The canvas, its cards and keys, the palette and the zoom, heard as a
// screen reader hears them.

#include "AccessibilityWindowSuite.h"
#include "palette/PaletteControls.h"

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The arrow keys move the keyboard's card: the reader hears the new card
// take the focus, once, by its title, with its kind as the description and
// its two actions; and the canvas reports it as its focused child.
TEST_F(AccessibilityWindowTest, AnArrowKeyOnTheCanvasFocusesTheNewlySelectedCard)
{
    showFolderOf("Arrows", {{NodeKind::page, "Left page"}, {NodeKind::folder, "Right folder"}});
    canvas().setSelection({idTitled("Left page")});
    screen()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();

    Listener listener;
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); })) << "the move is heard";
    QTest::qWait(100);
    const QList<Heard> focus = Listener::of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus[0].name, "Right folder");
    EXPECT_EQ(focus[0].description, "Folder, 0 items");
    EXPECT_TRUE(focus[0].focused);
    EXPECT_TRUE(focus[0].actions.contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(focus[0].actions.contains(QAccessibleActionInterface::showMenuAction()));

    QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
    ASSERT_NE(canvasElement, nullptr);
    QAccessibleInterface* focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "Right folder");

    // Back to the page: its kind alone.
    Listener::heard().clear();
    press(Qt::Key_Left);
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
    EXPECT_EQ(Listener::of(QAccessible::Focus).front().name, "Left page");
    EXPECT_EQ(Listener::of(QAccessible::Focus).front().description, "Page");

    // From a chrome control the arrow pulls the keyboard onto the canvas,
    // and the new card is still heard once.
    QAbstractButton* const crumb = focusedCrumb();
    ASSERT_NE(crumb, nullptr);
    Listener::heard().clear();
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); })) << "the arrow brings the keyboard to the cards";
    QTest::qWait(100);
    int heardCard = 0;
    for (const Heard& event : Listener::of(QAccessible::Focus)) heardCard += event.name == "Right folder";
    EXPECT_EQ(heardCard, 1);
}

// The canvas's own buttons reached by Tab are pressed by Space and by
// Return: the key does the button's work, neither pans the canvas nor opens
// the selected card.
TEST_F(AccessibilityWindowTest, SpaceAndReturnPressTheCanvasButtonTabReached)
{
    const Node folder = showFolderOf("Pressed", {{NodeKind::page, "Selected page"}});
    const auto count = [&](NodeKind kind) {
        int found = 0;
        for (const Node& node : Library::shared().nodes())
            found += node.parentID == folder.id && node.kind == kind && !node.deletedAt;
        return found;
    };
    struct Case {
        QString name;
        std::function<double()> measure; // what the press changes
    };
    const QList<Case> cases{
        {"Zoom in", [&] { return canvas().targetZoom(); }},
        {"New page", [&] { return double(count(NodeKind::page)); }},
        {"New folder", [&] { return double(count(NodeKind::folder)); }},
    };
    for (const Case& one : cases) {
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            SCOPED_TRACE((one.name + (key == Qt::Key_Space ? " by Space" : " by Return")).toStdString());
            canvas().setOpenPage(std::nullopt);
            canvas().zoom(1, QPointF(600, 400), false);
            canvas().setSelection({idTitled("Selected page")});
            screen()->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus() && !canvas().openPage(); }));
            int tabs = 0;
            while (spokenName(QApplication::focusWidget()) != one.name && tabs < 40) {
                press(Qt::Key_Tab);
                ++tabs;
            }
            ASSERT_EQ(spokenName(QApplication::focusWidget()), one.name) << "Tab never reached the button";
            const double before = one.measure();
            press(key);
            EXPECT_TRUE(test::waitUntil([&] { return one.measure() > before; })) << "the button did its work";
            EXPECT_FALSE(CanvasModel::spaceHeld) << "the key does not hold the canvas for panning";
            if (one.name != "New page") {
                EXPECT_FALSE(canvas().openPage()) << "the selected card is not opened";
            }
        }
    }
}

// Alt gives the menu bar the keyboard; with no menu open, Escape or Alt
// again leaves it, and the keyboard is back where it was.
TEST_F(AccessibilityWindowTest, EscapeOrAltAgainLeavesTheMenuBarForWhereTheKeyboardWas)
{
    showFolderOf("Barred", {{NodeKind::page, "Some page"}});
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* zoomIn = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Zoom in") zoomIn = button;
    ASSERT_NE(zoomIn, nullptr);
    for (QWidget* const from : {static_cast<QWidget*>(screen()), zoomIn}) {
        for (const Qt::Key out : {Qt::Key_Escape, Qt::Key_Alt}) {
            SCOPED_TRACE(std::string(from == zoomIn ? "from Zoom in" : "from the canvas") +
                         (out == Qt::Key_Escape ? ", Escape" : ", Alt"));
            from->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitUntil([&] { return from->hasFocus(); }));
            press(Qt::Key_Alt);
            ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); })) << "Alt enters the menu bar";
            ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
            press(out);
            EXPECT_TRUE(test::waitUntil([&] { return from->hasFocus(); })) << "the keyboard is back where it was";
            EXPECT_FALSE(bar->hasFocus());
            EXPECT_EQ(bar->activeAction(), nullptr) << "no menu title is left lit";
        }
    }
}

// Tab reaches the cards: the canvas is one stop of the Tab order. With
// nothing selected the keyboard rests on the canvas itself, heard by the
// folder it shows and its count, and no card is selected by the Tab; the
// first arrow key selects the first card, the next moves on from there;
// the selected card has the focus as the canvas's focused child, and Tab
// leaves the cards for the next control.
TEST_F(AccessibilityWindowTest, TabReachesTheCardsAndLeavesThemForTheNextControl)
{
    showFolderOf("Tabbed", {{NodeKind::page, "First page"}, {NodeKind::folder, "Second folder"}});
    QWidget* start = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Zoom in") start = button;
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));
    QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
    ASSERT_NE(canvasElement, nullptr);
    // The focus events of card elements (the chrome's buttons have their own).
    const auto heardCards = [] {
        QStringList cards;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::Button && one.focused &&
                (one.description == "Page" || one.description.startsWith("Folder")))
                cards << one.name;
        return cards;
    };

    Listener listener;
    int tabs = 0;
    while (QApplication::focusWidget() != screen() && tabs < 30) {
        press(Qt::Key_Tab);
        ++tabs;
    }
    ASSERT_EQ(QApplication::focusWidget(), screen()) << "Tab never reached the cards";
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
    QTest::qWait(100);
    EXPECT_TRUE(heardCards().isEmpty()) << "a card is heard with nothing selected: "
                                        << heardCards().join(" | ").toStdString();
    EXPECT_TRUE(canvas().selection().isEmpty()) << "the Tab selected a card";
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().object, screen());
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, "Tabbed") << "the canvas is heard by its folder";
    EXPECT_EQ(canvasElement->text(QAccessible::Description), "2 items");
    QAccessibleInterface* focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->object(), screen()) << "the keyboard is on no card";

    Listener::heard().clear();
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return !heardCards().isEmpty(); }));
    EXPECT_EQ(heardCards(), QStringList{"First page"}) << "the first arrow selects the first card";
    EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("First page")});
    focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), "First page");
    EXPECT_TRUE(focused->state().focused);

    Listener::heard().clear();
    press(Qt::Key_Right);
    ASSERT_TRUE(test::waitUntil([&] { return !heardCards().isEmpty(); }));
    EXPECT_EQ(heardCards(), QStringList{"Second folder"}) << "the arrows still move the selection";
    EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("Second folder")});

    press(Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, screen()) << "Tab leaves the cards";
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(next)) << next->metaObject()->className();
    focused = canvasElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->object(), next) << "the control is the canvas's focused child, no card";
    for (int i = 0; i < canvasElement->childCount(); ++i) {
        QAccessibleInterface* child = canvasElement->child(i);
        if (child && !child->object()) {
            EXPECT_FALSE(child->state().focused) << child->text(QAccessible::Name).toStdString();
        }
    }

    // Back again: the selected card has it.
    Listener::heard().clear();
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), screen());
    ASSERT_TRUE(test::waitUntil([&] { return !heardCards().isEmpty(); }));
    EXPECT_EQ(heardCards(), QStringList{"Second folder"});
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, "Second folder");
    EXPECT_EQ(canvas().selection(), QSet<QString>{idTitled("Second folder")});
}

// Opening a folder from its card, and going back, tell the reader where the
// keyboard now is: with nothing selected, the canvas itself, named by the
// folder it now shows and described by its count, not one of its cards;
// back in the folder it came from, the first arrow key selects the card of
// the folder just left. Each move is heard once.
TEST_F(AccessibilityWindowTest, OpeningAFolderAndGoingBackAreHeardWhereTheKeyboardIs)
{
    const Node outer = showFolderOf("Outer", {{NodeKind::page, "Beside"}, {NodeKind::folder, "Inner"}});
    const QString inner = idTitled("Inner");
    ASSERT_FALSE(inner.isEmpty());
    // A card inside, which the keyboard is not on yet.
    ASSERT_TRUE(Library::shared().newNode(NodeKind::page, "Inside", inner, {0, 0}));
    Library::shared().undo().closeEventGroup();
    const auto heardFocus = [] {
        QStringList said;
        for (const Heard& one : Listener::of(QAccessible::Focus)) said << one.name;
        return said.join(" | ").toStdString();
    };
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"Return", [] { press(Qt::Key_Return); }},
        {"click",
         [&] {
             const std::optional<QRectF> card = canvas().screenRect(inner);
             ASSERT_TRUE(card);
             QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                               screen()->mapTo(root, card->center().toPoint()));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        canvas().setSelection({inner});
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        QTest::qWait(50);

        std::optional<Listener> listener;
        listener.emplace();
        way.open();
        ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == inner && screen()->drawnSlots().size() == 1; }))
            << "the folder did not open";
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "the opened folder is not heard";
        QTest::qWait(100);
        QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1) << heardFocus();
        EXPECT_EQ(focus[0].role, QAccessible::Canvas);
        EXPECT_EQ(focus[0].name, "Inner");
        EXPECT_EQ(focus[0].description, "1 item");
        EXPECT_TRUE(focus[0].focused);

        Listener::heard().clear();
        press(Qt::Key_BracketLeft, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().folderID() == outer.id; })) << "back did not go back";
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }))
            << "going back is not heard";
        QTest::qWait(100);
        focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1) << heardFocus();
        EXPECT_EQ(focus[0].role, QAccessible::Canvas);
        EXPECT_EQ(focus[0].name, "Outer") << "the folder shown";
        EXPECT_EQ(focus[0].description, "2 items");
        EXPECT_TRUE(focus[0].focused);
        EXPECT_TRUE(canvas().selection().isEmpty());
        QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(screen());
        ASSERT_NE(canvasElement, nullptr);
        QAccessibleInterface* focused = canvasElement->focusChild();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->object(), screen()) << "the keyboard is on no card";

        // The arrow keys start from the card of the folder just left.
        Listener::heard().clear();
        press(Qt::Key_Right);
        EXPECT_TRUE(test::waitUntil([&] { return canvas().selection() == QSet<QString>{inner}; }));
        listener.reset();
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    }
}

// Wherever the palette's selection lands on a row the reader hears that row
// take the focus as a list item, by its whole spoken text (its title, then
// its folder), inside a list with a name: the top row a search selects as
// its results come, and the next one Down moves to.
TEST_F(AccessibilityWindowTest, ThePalettesSelectedRowIsHeardByItsWholeTextAsTheSearchSelectsIt)
{
    Library& library = Library::shared();
    const std::optional<Node> folder = library.newNode(NodeKind::folder, "Finance", std::nullopt, {9000, 0});
    ASSERT_TRUE(folder);
    ASSERT_TRUE(library.newNode(NodeKind::page, "Quokka plan", folder->id, {0, 0}));
    ASSERT_TRUE(library.newNode(NodeKind::page, "Quokka notes", folder->id, {400, 0}));
    library.undo().closeEventGroup();
    const auto heardRows = [] {
        QList<Heard> rows;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::ListItem) rows.append(one);
        return rows;
    };

    Listener listener;
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("quokka")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.rows().size() == 2 && palette.selectedRow() && palette.shownQuery() == u"quokka";
    })) << palette.rows().size();
    std::optional<Palette::Row> selected = palette.selectedRow();
    ASSERT_TRUE(selected);
    ASSERT_TRUE(test::waitUntil([&] {
        return !heardRows().isEmpty() && heardRows().back().name == PaletteResults::List::spokenText(*selected);
    })) << "the search's first row is heard: " << heardRows().size() << " rows heard";
    EXPECT_EQ(heardRows().back().name, selected->node.title + ", Finance") << "the title and its folder";
    EXPECT_TRUE(heardRows().back().focused);
    auto* list = root->findChild<PaletteResults::List*>(QStringLiteral("PaletteList"));
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* listElement = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listElement, nullptr);
    EXPECT_EQ(listElement->role(), QAccessible::List);
    EXPECT_EQ(listElement->text(QAccessible::Name), "Results");

    Listener::heard().clear();
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); })) << "the move is heard";
    const QList<Heard> focus = Listener::of(QAccessible::Focus);
    ASSERT_EQ(focus.size(), 1);
    selected = palette.selectedRow();
    ASSERT_TRUE(selected);
    EXPECT_EQ(palette.selected(), 1);
    EXPECT_EQ(focus[0].role, QAccessible::ListItem);
    EXPECT_EQ(focus[0].name, PaletteResults::List::spokenText(*selected));
    EXPECT_EQ(focus[0].name, selected->node.title + ", Finance");
    EXPECT_TRUE(focus[0].focused);
    QAccessibleInterface* focused = listElement->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), focus[0].name);
}

// An item at the top of the library is read with "My Space" for its place,
// and when the selected row stays selected but reads otherwise (renamed
// while it is shown), the reader is told its new words.
TEST_F(AccessibilityWindowTest, ThePalettesSelectedRowIsToldAgainWhenItReadsOtherwise)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, "Innerquill", std::nullopt, {9000, 0});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();

    Listener listener;
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("innerquill")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.selectedRow() && palette.selectedRow()->id == page->id && palette.shownQuery() == u"innerquill";
    }));
    ASSERT_TRUE(test::waitUntil([] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().role == QAccessible::ListItem;
    }));
    EXPECT_EQ(Listener::of(QAccessible::Focus).back().name, "Innerquill, My Space");

    Listener::heard().clear();
    ASSERT_TRUE(library.rename(page->id, "Innerquill ledger"));
    ASSERT_TRUE(test::waitUntil([&] {
        return palette.selectedRow() && palette.selectedRow()->node.title == u"Innerquill ledger";
    })) << "the results follow the rename";
    ASSERT_EQ(palette.selectedRow()->id, page->id);
    ASSERT_TRUE(test::waitUntil([&] {
        for (const Heard& renamed : Listener::of(QAccessible::NameChanged))
            if (renamed.role == QAccessible::ListItem && renamed.name == u"Innerquill ledger, My Space") return true;
        return false;
    })) << "the new words are told";
    for (const Heard& focus : Listener::of(QAccessible::Focus))
        EXPECT_NE(focus.role, QAccessible::ListItem) << "the same row is not heard as a move";
}


// Tab and Shift+Tab change the palette's type while the keyboard stays in
// the field: the reader hears the new type, then what it finds, the row the
// search selects or, with nothing found, the empty state's words.
TEST_F(AccessibilityWindowTest, ThePalettesTypeChangedWithTabIsHeardAndThenWhatItFinds)
{
    Library& library = Library::shared();
    ASSERT_TRUE(library.newNode(NodeKind::page, "Numbat diary", std::nullopt, {9000, 400}));
    library.undo().closeEventGroup();
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    for (const char letter : QByteArray("numbat")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] { return palette.rows().size() == 1 && palette.shownQuery() == u"numbat"; }));

    test::HeardByReaders heard;
    const auto rowHeard = [&] {
        const std::optional<Palette::Row> row = palette.selectedRow();
        if (!row) return false;
        for (const test::HeardByReaders::Event& e : heard.of(QAccessible::Focus, QAccessible::ListItem))
            if (e.name == PaletteResults::List::spokenText(*row)) return true;
        return false;
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::page));
    EXPECT_EQ(alertsHeard(heard), QStringList{"Pages"}) << "the new type is said at once";
    EXPECT_TRUE(test::waitUntil([&] { return rowHeard(); }))
        << "then the row it finds";

    heard.clear();
    press(Qt::Key_Tab);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::folder));
    EXPECT_TRUE(test::waitUntil([&] { return alertsHeard(heard).size() == 2; })) << alertsHeard(heard).join(" | ").toStdString();
    EXPECT_EQ(alertsHeard(heard), (QStringList{"Folders", "No results for \u201cnumbat\u201d in folders"}));

    heard.clear();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::page));
    EXPECT_EQ(alertsHeard(heard), QStringList{"Pages"});
    EXPECT_TRUE(test::waitUntil([&] { return rowHeard(); }));

    heard.clear();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(palette.kind(), std::nullopt);
    EXPECT_EQ(alertsHeard(heard), QStringList{"Any type"});
}

// Plain Tab keeps changing the type wherever the keyboard is in the
// palette; Ctrl+Tab and Ctrl+Shift+Tab move it through the toggles and the
// filter pills in the order drawn, each heard by its name as it takes the
// focus; Space presses the one reached, and typing goes on into the search.
TEST_F(AccessibilityWindowTest, CtrlTabReachesThePalettesTogglesAndFiltersWhileTabChangesTheType)
{
    Palette& palette = Palette::shared();
    palette.setShowPreview(true);
    palette.setShowFilters(false);
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    auto* layer = root->findChild<PaletteLayer*>();
    ASSERT_NE(layer, nullptr);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        PaletteSheet* sheet = layer->sheet();
        field = sheet ? sheet->field() : nullptr;
        QList<QAbstractButton*> toggles = sheet ? sheet->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
        return field && field->hasFocus() &&
               std::ranges::any_of(toggles, [](QAbstractButton* b) { return b->isVisible() && b->accessibleName() == u"Preview"; });
    })) << "the sheet is up, its field holding the keyboard";
    test::HeardByReaders heard;
    const auto focusedName = [] {
        QWidget* at = QApplication::focusWidget();
        return at ? spokenName(at) : QString();
    };
    const auto heardLast = [&] {
        const std::vector<test::HeardByReaders::Event> focus = heard.of(QAccessible::Focus);
        return focus.empty() ? QString() : focus.back().name;
    };

    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Preview");
    EXPECT_EQ(heardLast(), "Preview");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Filters");
    press(Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return palette.showFilters(); })) << "Space pressed the toggle";
    EXPECT_EQ(focusedName(), "Filters");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Title only");
    EXPECT_EQ(heardLast(), "Title only");
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedName(), "Type");

    // Tab's own role stands on a pill too.
    press(Qt::Key_Tab);
    EXPECT_EQ(palette.kind(), std::optional<NodeKind>(NodeKind::page));
    EXPECT_EQ(focusedName(), "Pages") << "the keyboard stays on the pill";

    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), "Title only");
    for (int i = 0; i < 3; ++i) press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field) << "round to the field, not " << focusedName().toStdString();
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), field) << "and on from it backwards to the last control";

    QTest::keyClick(root->windowHandle(), 'q');
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), "q");

    // A click in the window turns the preview toggle's look and name with the
    // preview, both ways: the symbol is drawn blue only while it shows.
    PaletteControl* preview = nullptr;
    for (PaletteControl* control : layer->sheet()->findChildren<PaletteControl*>())
        if (control->accessibleName() == u"Preview") preview = control;
    ASSERT_NE(preview, nullptr);
    const auto blueDrawn = [&] {
        const QImage shown = root->grab(QRect(preview->mapTo(root, QPoint(0, 0)), preview->size())).toImage();
        int blue = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.blue() > 200 && c.blue() - c.red() > 60) ++blue;
            }
        return blue;
    };
    EXPECT_TRUE(test::waitUntil([&] { return blueDrawn() > 0; })) << "the preview's symbol is not drawn blue";
    for (const bool shown : {false, true}) {
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, preview->mapTo(root, preview->rect().center()));
        EXPECT_EQ(palette.showPreview(), shown);
        EXPECT_EQ(preview->on(), shown);
        EXPECT_EQ(spokenName(preview), "Preview");
        EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(preview)->state().checked), shown);
        EXPECT_EQ(blueDrawn() > 0, shown) << blueDrawn();
    }
    root->grab().save(test::shotPath(QStringLiteral("palette-preview-toggle-clicked")));
    palette.setShowFilters(false);
}

// The palette's round toggles, which show and hide its preview and its
// filter row, are toggles to a reader, in the role the desktop's bridge
// reads by its check: checked while on, never selected, and heard turning
// over when Space, with the keyboard on one, flips it.
TEST_F(AccessibilityWindowTest, ThePalettesTogglesReadAsTogglesCheckedWhileOn)
{
    Palette& palette = Palette::shared();
    palette.setShowPreview(true);
    palette.setShowFilters(false);
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] {
        press(Qt::Key_Escape);
        palette.setShowPreview(true);
        palette.setShowFilters(false);
    });
    auto* layer = root->findChild<PaletteLayer*>();
    ASSERT_NE(layer, nullptr);
    const auto toggleNamed = [&](const QString& name) -> QAbstractButton* {
        PaletteSheet* sheet = layer->sheet();
        if (!sheet) return nullptr;
        for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->accessibleName() == name) return button;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return toggleNamed(QStringLiteral("Preview")) != nullptr; }));
    const struct {
        const char* name;
        int ctrlTabs;
        bool on;
        const char* flipped;
        std::function<bool()> shows;
    } cases[] = {
        {"Preview", 1, true, "Show preview", [&] { return palette.showPreview(); }},
        {"Filters", 2, false, "Hide filters", [&] { return palette.showFilters(); }},
    };
    for (const auto& c : cases) {
        QAbstractButton* toggle = toggleNamed(QString::fromUtf8(c.name));
        ASSERT_NE(toggle, nullptr) << c.name;
        layer->sheet()->field()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < c.ctrlTabs; ++i) press(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(QApplication::focusWidget(), toggle) << c.name;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::CheckBox) << c.name;
        EXPECT_TRUE(element->state().checkable) << c.name;
        EXPECT_EQ(bool(element->state().checked), c.on) << c.name;
        EXPECT_FALSE(element->state().selectable || element->state().selected) << c.name;
        Listener listener;
        press(Qt::Key_Space);
        ASSERT_TRUE(test::waitUntil([&] { return c.shows() != c.on; })) << c.name << ": Space flipped nothing";
        EXPECT_EQ(bool(element->state().checked), !c.on) << c.name;
        // The name stays what it turns on; only the action's words turn.
        EXPECT_EQ(spokenName(toggle), QString::fromUtf8(c.name));
        EXPECT_EQ(element->text(QAccessible::Description), QString::fromUtf8(c.flipped));
        bool heardTurn = false;
        bool heardRename = false;
        for (const Heard& one : Listener::of(QAccessible::StateChanged))
            heardTurn = heardTurn || one.object == toggle;
        for (const Heard& one : Listener::of(QAccessible::NameChanged))
            heardRename = heardRename || one.object == toggle;
        EXPECT_TRUE(heardTurn) << c.name << ": the reader is not told it turned over";
        EXPECT_FALSE(heardRename) << c.name;
    }
}

// A query that finds nothing is heard by the empty state's words, once:
// a search that ends the same way again says nothing new.
TEST_F(AccessibilityWindowTest, ThePalettesEmptyStateIsHeardByItsWordsOnce)
{
    Palette& palette = Palette::shared();
    press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());
    const auto back = qScopeGuard([&] { press(Qt::Key_Escape); });
    test::HeardByReaders heard;
    for (const char letter : QByteArray("qwxyzzy")) QTest::keyClick(root->windowHandle(), letter);
    const QString words = QStringLiteral("No results for \u201cqwxyzzy\u201d");
    ASSERT_TRUE(test::waitUntil([&] { return alertsHeard(heard).contains(words); }))
        << alertsHeard(heard).join(" | ").toStdString();
    auto* results = root->findChild<PaletteResults*>(QStringLiteral("PaletteResults"));
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->empty()->message(), words);
    ASSERT_TRUE(Library::shared().newNode(NodeKind::page, "Unrelated wombat", std::nullopt, {9000, 800}));
    Library::shared().undo().closeEventGroup();
    QTest::qWait(400);
    EXPECT_EQ(alertsHeard(heard).count(words), 1);
    EXPECT_EQ(alertsHeard(heard).last(), words);
}

// A zoom step, by key or by the zoom control's buttons, is said once by the
// level the control shows, however many frames its glide takes, and that
// level is the one the canvas is drawn at once it lands.
TEST_F(AccessibilityWindowTest, EachZoomStepIsHeardOnceByTheLevelShown)
{
    showFolderOf("Zoomed", {{NodeKind::page, "Near"}});
    canvas().zoom(1.0, std::nullopt, false);
    auto* control = root->findChild<ZoomControl*>(QStringLiteral("ZoomPill"));
    ASSERT_NE(control, nullptr);
    QAbstractButton* zoomOut = nullptr;
    for (QAbstractButton* button : control->findChildren<QAbstractButton*>())
        if (button->accessibleName() == u"Zoom out") zoomOut = button;
    ASSERT_NE(zoomOut, nullptr);
    screen()->setFocus(Qt::OtherFocusReason);
    test::HeardByReaders heard;
    const auto step = [&](const std::function<void()>& ask, const QString& level) {
        heard.clear();
        ask();
        EXPECT_EQ(control->levelString(), level);
        ASSERT_TRUE(test::waitUntil([] { return !canvas().gliding(); }))
            << "the glide lands";
        QTest::qWait(50);
        EXPECT_EQ(alertsHeard(heard), QStringList{level});
        EXPECT_EQ(QString::number(std::lround(canvas().camera().zoom * 100)) + u'%', level)
            << "the canvas is drawn at " << canvas().camera().zoom;
    };
    step([] { press(Qt::Key_Equal, Qt::ControlModifier); }, QStringLiteral("120%"));
    step([&] { QTest::mouseClick(zoomOut, Qt::LeftButton); }, QStringLiteral("100%"));
    step([] { press(Qt::Key_Minus, Qt::ControlModifier); }, QStringLiteral("83%"));
    step([] { press(Qt::Key_0, Qt::ControlModifier); }, QStringLiteral("100%"));
}

// The trash covers the canvas: it takes the keyboard as it opens, Tab
// never reaches the canvas's controls under it, nor does the accessibility
// tree, its title is a heading, and closing it gives the keyboard back.
TEST_F(AccessibilityWindowTest, ACoveredCanvasIsOutOfTheTabOrderAndTheTree)
{
    showFolderOf("Covered", {{NodeKind::page, "Under the trash"}});
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    QAccessible::setActive(true);

    canvas().setShowTrash(true);
    TrashScreen* trash = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (trash = shownTrash()) != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return trash->isAncestorOf(QApplication::focusWidget()); }))
        << "the trash takes the keyboard";
    EXPECT_FALSE(spokenName(QApplication::focusWidget()).isEmpty())
        << "the trash's keyboard is on a nameless " << QApplication::focusWidget()->metaObject()->className();
    for (int i = 0; i < 20; ++i) {
        press(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_FALSE(inCanvas(now)) << "Tab " << i + 1 << " reached " << now->metaObject()->className() << " "
                                    << now->accessibleName().toStdString();
        EXPECT_FALSE(spokenName(now).isEmpty())
            << "Tab " << i + 1 << " reached a nameless " << now->metaObject()->className();
    }
    QStringList reached;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget* owner) {
        if (inCanvas(owner)) reached << element->text(QAccessible::Name);
    });
    EXPECT_EQ(reached, QStringList()) << "the tree reaches under the trash";
    QWidget* title = trash->findChild<QWidget*>(QStringLiteral("trash-top"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
    EXPECT_EQ(spokenName(title), "Trash");

    canvas().setShowTrash(false);
    EXPECT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }))
        << "the keyboard goes back to where it was, not to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
        << spokenName(QApplication::focusWidget()).toStdString();
    bool canvasInTree = false;
    walk(QAccessible::queryAccessibleInterface(root),
         [&](QAccessibleInterface*, QWidget* owner) { canvasInTree = canvasInTree || owner == screen(); });
    EXPECT_TRUE(canvasInTree) << "uncovered, the canvas is back in the tree";
}

} // namespace
