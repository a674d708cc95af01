// The window's alerts and sheets, its undo, its keys, and the screens
// that take them and give them back.

#include "WindowTestSuite.h"
#include "onboarding/Onboarding.h"
#include "support/HeldClock.h"

#include <QScopeGuard>

using namespace corbelia;
using corbelia::test::makeNode;

TEST_F(WindowTest, AlertsOpenOnTheWindowTheyBelongTo)
{
    QWidget* parent = nullptr;
    bool seen = false;
    QTimer::singleShot(0, root, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = true;
            parent = modal->parentWidget();
            modal->hide(); // no button: nothing is done
        }
    });
    showOpenFailureAlert();
    ASSERT_TRUE(seen);
    EXPECT_EQ(parent, root);
}

TEST_F(WindowTest, ShortcutsSheetRecordsAndExplains)
{
    Defaults::shared().remove("shortcutKeys");
    ShortcutKeys::shared().load();
    // The window's own menus are there, whose keys the recorder must take first.
    Sheets::shared().showShortcuts();
    auto* layer = root->findChild<ShortcutsLayer*>();
    ASSERT_TRUE(layer && layer->sheet());
    ShortcutsSheet& sheet = *layer->sheet();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->fading(); }));
    EXPECT_NEAR(sheet.columnWidth(), 836, 1);
    EXPECT_NEAR(ShortcutsSheet::columnWidth(760), 689.6, 0.01);
    // Restore defaults shows only once a shortcut has changed.
    QPushButton* restore = nullptr;
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
        if (button->text() == "Restore defaults") restore = button;
    ASSERT_TRUE(restore);
    EXPECT_FALSE(restore->isVisible());
    EXPECT_EQ(sheet.statusText(), " ");

    ChangeableKeys* search = test::namedChild<ChangeableKeys>(sheet, "Search: Ctrl+K. Change");
    ASSERT_TRUE(search);
    const int keysButtonWidth = static_cast<int>(std::ceil(search->keysWidth() + 6.6));
    const int wordsButtonWidth = static_cast<int>(std::ceil(search->wordsWidth() + 6.6));
    EXPECT_EQ(search->width(), keysButtonWidth);
    {
        // The swap is read a third of the way through its spring, on a
        // held clock: a test held up by a busy computer still finds it
        // there, where on the running clock the spring may end unseen.
        test::HeldClock clock;
        QTest::mouseClick(search, Qt::LeftButton);
        EXPECT_EQ(ShortcutKeys::shared().recording(), ShortcutKeys::Command::search);
        // The faces swap and the button grows to the words, on the swap's spring.
        EXPECT_TRUE(search->swapping());
        clock.pass(0.1);
        EXPECT_TRUE(test::waitUntil(
            [&] { return search->width() > keysButtonWidth && search->width() < wordsButtonWidth; }));
        EXPECT_TRUE(search->swapping());
        // Taken mid-swap on purpose: the picture shows both faces on their way.
        saveShot(*search, "shortcuts-keys-swapping");
    }
    // The button takes its last width at the display's next frame after the
    // swap's end.
    ASSERT_TRUE(test::waitUntil([&] { return !search->swapping() && search->width() == wordsButtonWidth; }));
    EXPECT_EQ(test::drawnTexts(*search), QStringList{QStringLiteral("Type new keys…")}) << "the keys face has gone";
    EXPECT_EQ(sheet.statusText(), "Press the new keys. Esc leaves it as it is, Backspace puts back the original.");
    EXPECT_EQ(search->tooltipText(), "Press the new keys");

    // The menus' keys are refused with their reason, and none of their
    // commands runs: no page, no folder, no quitting.
    const qsizetype items = Library::shared().nodes().size();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString problem;
    } menuKeys[] = {
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+N is already New folder. Press other keys."},
        {Qt::Key_Q, Qt::ControlModifier, "Ctrl+Q is this computer’s Quit. Press other keys."},
        {Qt::Key_N, Qt::ControlModifier, "Ctrl+N is already New page. Press other keys."},
    };
    for (const auto& c : menuKeys) {
        QTest::keyClick(root->windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(sheet.problem(), c.problem);
        EXPECT_EQ(ShortcutKeys::shared().recording(), ShortcutKeys::Command::search) << c.problem.toStdString();
        EXPECT_TRUE(Sheets::shared().shortcuts()) << c.problem.toStdString();
    }
    QApplication::processEvents();
    EXPECT_EQ(Library::shared().nodes().size(), items);
    EXPECT_FALSE(root->model().openPage().has_value());
    // The status line has rolled to the message: it alone is drawn, sharp.
    QWidget* status = test::namedChild<QWidget>(sheet, sheet.statusText());
    ASSERT_TRUE(status);
    ASSERT_TRUE(test::waitUntil([&] { return test::drawnTexts(*status) == QStringList{sheet.statusText()}; }));
    saveShot(*root, "shortcuts-sheet-problem");
    // Escape while recording leaves the sheet up.
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(ShortcutKeys::shared().recording());
    EXPECT_TRUE(Sheets::shared().shortcuts());

    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClick(root->windowHandle(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_FALSE(ShortcutKeys::shared().recording());
    EXPECT_EQ(ShortcutKeys::shared().label(ShortcutKeys::Command::search), "Ctrl+J");
    EXPECT_EQ(search->caps(), (QStringList{"Ctrl", "J"}));
    EXPECT_EQ(search->tooltipText(), "Changed · click to change again");
    EXPECT_TRUE(restore->isVisible());
    EXPECT_TRUE(Defaults::shared().contains("shortcutKeys"));

    ChangeableKeys* rename = test::namedChild<ChangeableKeys>(sheet, "Rename: F2. Change");
    ASSERT_TRUE(rename);
    QTest::mouseClick(rename, Qt::LeftButton);
    QTest::keyClick(root->windowHandle(), Qt::Key_Backspace);
    EXPECT_EQ(ShortcutKeys::shared().label(ShortcutKeys::Command::rename), "F2");

    QTest::mouseClick(rename, Qt::LeftButton);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_FALSE(ShortcutKeys::shared().recording());
    EXPECT_TRUE(ShortcutKeys::shared().changed().empty());
    EXPECT_FALSE(restore->isVisible());
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Sheets::shared().shortcuts());
}

TEST_F(WindowTest, PictureSheetSizes)
{
    const QSizeF layer(1440, 900);
    EXPECT_EQ(SheetLayer::sheetSize({1, 1}, layer), QSizeF(616, 396));
    const QSizeF mid = SheetLayer::sheetSize({800, 600}, layer);
    EXPECT_NEAR(mid.width(), 932.8, 1e-9);
    EXPECT_NEAR(mid.height(), 792, 1e-9);
    const QSizeF big = SheetLayer::sheetSize({4000, 3000}, layer);
    EXPECT_NEAR(big.width(), 936, 0.05);
    EXPECT_NEAR(big.height(), 794.4, 1e-9);

    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x88, 0xcc));
    Sheets::shared().showPicture(picture, std::nullopt);
    auto* sheetLayer = root->findChild<SheetLayer*>();
    ASSERT_TRUE(sheetLayer->isVisible());
    ASSERT_TRUE(sheetLayer->zoom());
    EXPECT_EQ(sheetLayer->zoom()->geometry(), sheetLayer->sheetFrame().toAlignedRect());
    EXPECT_FALSE(test::namedChild<GlassTextButton>(*sheetLayer->zoom(), QStringLiteral("Sketch"))); // shown only: nothing to draw on
    QTest::mouseClick(sheetLayer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(Sheets::shared().anyShown());
    EXPECT_FALSE(sheetLayer->zoom());

    // A picture that can be drawn on: while drawing, Escape and the backdrop
    // end drawing and the sheet stays; then Escape closes it.
    PictureEdit edit{QByteArray(), QStringLiteral("image/png"), [](const QByteArray&, const QString&) {}};
    Sheets::shared().showPicture(picture, edit);
    ASSERT_TRUE(sheetLayer->zoom());
    ASSERT_TRUE(test::namedChild<GlassTextButton>(*sheetLayer->zoom(), QStringLiteral("Sketch")));
    saveShot(*root, "picture-sheet-zoom");
    test::namedChild<GlassTextButton>(*sheetLayer->zoom(), QStringLiteral("Sketch"))->click();
    FileSketch* sketch = &sheetLayer->zoom()->sketch();
    EXPECT_EQ(Sheets::shared().sketching(), sketch);
    QTest::mouseClick(sheetLayer, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Sheets::shared().anyShown());
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(Sheets::shared().anyShown());
    EXPECT_FALSE(sketch->active());
    EXPECT_EQ(Sheets::shared().sketching(), nullptr);
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Sheets::shared().anyShown());
}

TEST_F(WindowTest, UndoActsOnTheRightHistoryAndReportsOutOfSightSteps)
{
    UndoManager& undo = Library::shared().undo();
    undo.removeAllActions();
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes.insert("away", makeNode("away", NodeKind::folder));
    nodes.insert("item", makeNode("item", NodeKind::page, QString("away")));
    Library::shared().setNodes(nodes);
    undo.registerUndo([] {
        Node n = *Library::shared().node(QString("item"));
        n.title = "Renamed";
        Library::shared().setNode(n);
    });
    undo.setActionName("Rename");
    undo.closeEventGroup();

    Sheets::shared().showShortcuts();
    performUndo(false);
    EXPECT_TRUE(undo.canUndo());
    Sheets::shared().close();

    performUndo(false);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, "Undid Rename “Renamed”");
    ASSERT_TRUE(Toasts::shared().latest()->action);
    Toasts::shared().latest()->action->run();
    EXPECT_EQ(root->model().folderID(), QString("away"));
    EXPECT_EQ(root->model().selection(), QSet<QString>{"item"});
    Toasts::shared().resetForTesting();
}

// Over a page with no history of its own, Undo takes the library's step
// only when that step changed the page itself in place.
TEST_F(WindowTest, UndoOverAPageTakesOnlyStepsAboutThatPage)
{
    Library& library = Library::shared();
    UndoManager& undo = library.undo();
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Plan"), std::nullopt, {0, 0});
    const std::optional<Node> other = library.newNode(NodeKind::page, QString("Other"), std::nullopt, {300, 0});
    ASSERT_TRUE(page && other);
    undo.closeEventGroup();
    root->model().setOpenPage(page);

    library.rename(other->id, "Other 2");
    undo.closeEventGroup();
    EXPECT_EQ(UndoMenuNames::target(false).manager, nullptr);
    performUndo(false);
    EXPECT_EQ(library.node(other->id)->title, "Other 2");

    library.rename(page->id, "Plan 2");
    undo.closeEventGroup();
    EXPECT_EQ(UndoMenuNames::target(false).manager, &undo);
    EXPECT_TRUE(UndoMenuNames::target(false).libraryStep);
    Toasts::shared().resetForTesting();
    performUndo(false);
    EXPECT_EQ(library.node(page->id)->title, "Plan");
    EXPECT_EQ(UndoMenuNames::target(true).manager, &undo);

    // A step the journal has to skip shows the journal's own toast only.
    root->model().setOpenPage(std::nullopt);
    library.rename(page->id, "Plan 3");
    undo.closeEventGroup();
    Node changedBehind = *library.node(page->id);
    changedBehind.title = "Elsewhere";
    library.setNode(changedBehind);
    Toasts::shared().resetForTesting();
    performUndo(false);
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->icon, QString("exclamationmark.circle"));
    EXPECT_FALSE(Toasts::shared().latest()->title.startsWith("Undid")) << Toasts::shared().latest()->title.toStdString();
    Toasts::shared().resetForTesting();
}

// A step that changed only the fans of the shown folder is in view: no
// toast. One that changed nothing at all is named in a toast without "Show".
TEST_F(WindowTest, UndoOfAFansOnlyStepShowsNoToast)
{
    Library& library = Library::shared();
    UndoManager& undo = library.undo();
    const std::optional<Node> a = library.newNode(NodeKind::page, QString("A"), std::nullopt, {0, 0});
    const std::optional<Node> b = library.newNode(NodeKind::page, QString("B"), std::nullopt, {0, 0});
    const std::optional<Node> c = library.newNode(NodeKind::page, QString("C"), std::nullopt, {0, 0});
    const std::optional<Node> d = library.newNode(NodeKind::page, QString("D"), std::nullopt, {0, 0});
    ASSERT_TRUE(a && b && c && d && library.space());
    undo.closeEventGroup();
    // Written through a connection of its own, as the tool server would:
    // the fans store rereads what other connections changed.
    SQLite db(library.dataDir() + "/library.sqlite");
    db.run("INSERT INTO fans (id, space_id, parent_id, x, y, title, created_at) VALUES ('f1', ?, NULL, 10, 20, '', 2)",
           {library.space()->id});
    db.run("INSERT INTO fans (id, space_id, parent_id, x, y, title, created_at) VALUES ('f0', ?, NULL, 0, 0, 'Old', 1)",
           {library.space()->id});
    db.run("INSERT INTO fan_members (node_id, fan_id, position) VALUES (?, 'f1', 1), (?, 'f1', 0)", {a->id, b->id});
    // A fan is drawn only with two live members.
    db.run("INSERT INTO fan_members (node_id, fan_id, position) VALUES (?, 'f0', 0), (?, 'f0', 1)", {c->id, d->id});
    Fans::shared().load();
    const QList<Fans::Fan> top = Fans::shared().fans(std::nullopt);
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].id, "f0"); // oldest first
    EXPECT_EQ(top[1].memberIDs, (QStringList{b->id, a->id}));
    EXPECT_TRUE(Fans::shared().fans(QString("elsewhere")).isEmpty());

    undo.registerUndo([&db] { db.run("UPDATE fans SET x = 99 WHERE id = 'f1'"); });
    undo.setActionName("Move");
    undo.closeEventGroup();
    Toasts::shared().resetForTesting();
    performUndo(false);
    EXPECT_FALSE(Toasts::shared().latest());
    EXPECT_EQ(Fans::shared().fans(std::nullopt)[1].x, 99);

    undo.registerUndo([] {});
    undo.setActionName("Nothing");
    undo.closeEventGroup();
    performUndo(false);
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, "Undid Nothing");
    EXPECT_FALSE(Toasts::shared().latest()->action);
    Toasts::shared().resetForTesting();
    db.run("DELETE FROM fan_members");
    db.run("DELETE FROM fans");
}

// The application's key monitors leave keys alone while a modal panel is
// up, and keys meant for another window.
TEST_F(WindowTest, KeysAreTheMainWindowsOnlyWithoutAModalPanel)
{
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(KeyRouting::isMainWindowEvent(&key, root));
    QWidget other;
    other.show();
    EXPECT_FALSE(KeyRouting::isMainWindowEvent(&key, &other));
    QMessageBox panel;
    panel.setWindowModality(Qt::ApplicationModal);
    panel.show();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    EXPECT_FALSE(KeyRouting::isMainWindowEvent(&key, root));
    panel.close();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(KeyRouting::isMainWindowEvent(&key, root));
}

// The palette takes only the keys meant for the main window: a field of
// another window types its own keys, and a modal panel keeps its keys.
TEST_F(WindowTest, ThePaletteLeavesTheKeysOfOtherWindowsAlone)
{
    Palette& palette = Palette::shared();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    QTest::keyClick(root->windowHandle(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(palette.isOpen());

    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    const std::optional<NodeKind> kind = palette.kind();
    QTest::keyClick(other.windowHandle(), 'a');
    QTest::keyClick(other.windowHandle(), 'b');
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key& k : {Key{Qt::Key_Tab, {}}, Key{Qt::Key_Down, {}}, Key{Qt::Key_Return, {}},
                         Key{Qt::Key_Escape, {}}, Key{Qt::Key_K, Qt::ControlModifier}}) {
        QTest::keyClick(other.windowHandle(), k.key, k.modifiers);
        EXPECT_TRUE(palette.isOpen()) << k.key;
    }
    EXPECT_EQ(palette.kind(), kind);
    EXPECT_EQ(palette.query(), QString());
    EXPECT_EQ(field->text(), QStringLiteral("ab"));

    // Back in the main window the palette has its keys again.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(palette.isOpen());

    // A modal panel's own keys open nothing behind it.
    QMessageBox panel;
    panel.setWindowModality(Qt::ApplicationModal);
    panel.show();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(panel.windowHandle(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(palette.isOpen());
    panel.close();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    root->activateWindow();
}

// The copy that gives way asks the copy holding the library to come forward.
TEST_F(WindowTest, AnotherCopyCanAskThisOneToComeForward)
{
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus for the copies to talk on";
    EXPECT_FALSE(showOtherCopy(0));
    EXPECT_FALSE(showOtherCopy(-4));
    EXPECT_FALSE(showOtherCopy(std::numeric_limits<qint32>::max())); // no such process
    root->showMinimized();
    ASSERT_TRUE(test::waitUntil([] { return root->isMinimized(); }));
    // A request for another process leaves this window where it is.
    QStringList heard;
    QObject context;
    DistributedNotifications::shared().observe(showCopyNotification, &context,
                                               [&](const QString& pid) { heard.append(pid); });
    ASSERT_TRUE(showOtherCopy(1));
    ASSERT_TRUE(test::waitUntil([&] { return heard.contains("1"); }));
    EXPECT_TRUE(root->isMinimized());
    ASSERT_TRUE(showOtherCopy(static_cast<qint32>(QCoreApplication::applicationPid())));
    ASSERT_TRUE(test::waitUntil([] { return !root->isMinimized(); }));
    EXPECT_TRUE(root->isVisible());
}

// The "Show" of the notice of items deleted in Files opens the trash.
// The space menu's update row reads as the updater stands: lower-case
// "updates" while nothing is ready, the ready version once one is.
TEST_F(WindowTest, TheSpaceMenusUpdateRowNamesTheReadyVersion)
{
    Updates& updates = Updates::shared();
    auto* space = root->findChild<SpacePill*>();
    ASSERT_TRUE(space && space->isVisible());
    const auto updateRow = [&]() -> QString {
        QTest::mouseClick(space, Qt::LeftButton);
        const std::optional<MenuCenter::Open>& open = MenuCenter::shared().current();
        QString title;
        if (open && open->id == "space")
            for (const MenuEntry& entry : open->entries)
                if (entry.kind == MenuEntry::Kind::item &&
                    (entry.item.icon == "arrow.down.circle" || entry.item.icon == "arrow.trianglehead.2.clockwise"))
                    title = entry.item.title;
        MenuCenter::shared().close();
        return title;
    };
    updates.setPhaseForTesting(Updates::Phase::idle);
    EXPECT_EQ(updateRow(), "Check for updates…");
    updates.setPhaseForTesting(Updates::Phase::ready, "2.0");
    EXPECT_EQ(updateRow(), "Update to Corbelia 2.0…");
    updates.setPhaseForTesting(Updates::Phase::ready);
    EXPECT_EQ(updateRow(), "Update Corbelia…");
    updates.setPhaseForTesting(Updates::Phase::idle);
}

// A text file edited in a pane asks before the pane closes: the question
// comes up in that pane, which stays until it is answered.
TEST_F(WindowTest, AFilePaneWithUnsavedEditsAsksBeforeItCloses)
{
    QTemporaryDir folder;
    const std::optional<QString> id = addedTextFile(folder, QStringLiteral("Pane notes.txt"));
    ASSERT_TRUE(id);
    Panes::shared().open(*Library::shared().node(*id), std::nullopt);
    ViewerScreen* paned = nullptr;
    QAbstractButton* edit = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (ViewerScreen* shown : root->findChildren<ViewerScreen*>())
            if (shown->isVisible() && shown->node().id == *id) paned = shown;
        edit = paned ? test::namedChild<QAbstractButton>(*paned, QStringLiteral("Edit")) : nullptr;
        return edit && edit->isVisible();
    }));
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (QPlainTextEdit* shown : paned->findChildren<QPlainTextEdit*>())
            if (shown->isVisible() && !shown->isReadOnly()) text = shown;
        return text != nullptr;
    }));
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("more "));
    const QString pane = Panes::shared().activeID();
    QWidget* card = paned->parentWidget();
    while (card && card->objectName() != u"PaneCard") card = card->parentWidget();
    ASSERT_TRUE(card);
    auto* close = test::namedChild<QAbstractButton>(*card, QStringLiteral("Close pane"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    QAbstractButton* discard = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        discard = test::namedChild<QAbstractButton>(*root, QStringLiteral("Discard edits"));
        return discard && discard->isVisible();
    }));
    EXPECT_TRUE(Panes::shared().pane(pane)) << "the pane waits for the answer";
    saveShot(*root, "window-pane-unsaved-question");
    QTest::mouseClick(discard, Qt::LeftButton, {}, discard->rect().center());
    EXPECT_TRUE(test::waitUntil([&] { return !Panes::shared().pane(pane); }));
    Panes::shared().closeAll();
}

TEST_F(WindowTest, TheLibrarysShowTrashOpensTheTrashScreen)
{
    ASSERT_TRUE(CanvasHost::current());
    Palette::shared().open();
    CanvasHost::current()->showTrash();
    EXPECT_TRUE(root->model().showTrash());
    EXPECT_FALSE(Palette::shared().isOpen());
    root->model().setShowTrash(false);
}

// A page opened from the trash grows over the trash, which stays behind it,
// deaf to the pointer, until the page has come.
TEST_F(WindowTest, ThePageOpenedFromTheTrashCoversTheTrashAsItCloses)
{
    const std::optional<Node> page =
        Library::shared().newNode(NodeKind::page, QStringLiteral("Opened from the trash"), std::nullopt, {0, 0});
    ASSERT_TRUE(page);
    openTrash();
    ASSERT_TRUE(root->model().showTrash());
    // The one shown, not one an earlier close left to be deleted.
    QPointer<TrashScreen> trash;
    for (TrashScreen* screen : root->findChildren<TrashScreen*>())
        if (screen->isVisible()) trash = screen;
    ASSERT_TRUE(trash);
    EXPECT_FALSE(trash->testAttribute(Qt::WA_TransparentForMouseEvents));
    root->model().open(*page, std::nullopt, std::nullopt, false, true); // as the palette opens it
    EXPECT_FALSE(root->model().showTrash());
    ASSERT_TRUE(trash);
    EXPECT_TRUE(trash->isVisible());
    EXPECT_TRUE(trash->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(test::waitUntil([&] { return !trash; }));
    root->model().setOpenPage(std::nullopt);
}

TEST_F(WindowTest, TrashAndUploadNeedTheCanvasAndCloseLayers)
{
    Palette::shared().open();
    openTrash();
    EXPECT_FALSE(Palette::shared().isOpen());
    EXPECT_TRUE(root->model().showTrash());
    EXPECT_FALSE(root->canvasShown());
    openUploadPanel(true);
    EXPECT_FALSE(root->model().showTrash());
}

// The View menu's Clean Up lays the shown folder's cards out in one step
// named for it, and does nothing over an empty folder.
TEST_F(WindowTest, TheViewMenusCleanUpTidiesTheShownFolder)
{
    QMenuBar bar;
    AppCommands commands(&bar, root);
    QAction* cleanUp = commands.action("Clean Up");
    ASSERT_TRUE(cleanUp);
    Library& library = Library::shared();
    UndoManager& undo = library.undo();
    CanvasModel& canvas = root->model();
    const std::optional<Node> folder = library.newNode(NodeKind::folder, QString("Tidy"), std::nullopt, {4000, 4000});
    ASSERT_TRUE(folder);
    undo.closeEventGroup();
    canvas.show(folder->id);
    ASSERT_TRUE(test::waitUntil([&] { return canvas.folderID() == folder->id; }));
    commands.rebuild();
    ASSERT_TRUE(cleanUp->isEnabled());
    const QString before = undo.undoActionName();
    cleanUp->trigger();
    EXPECT_EQ(undo.undoActionName(), before) << "an empty folder has nothing to tidy";

    // Two cards piled on one point come apart.
    const std::optional<Node> a = library.newNode(NodeKind::page, QString("A"), folder->id, {10, 10});
    const std::optional<Node> b = library.newNode(NodeKind::page, QString("B"), folder->id, {10, 10});
    ASSERT_TRUE(a && b);
    undo.closeEventGroup();
    ASSERT_TRUE(test::waitUntil([&] { return canvas.folderNodes().size() == 2; }));
    cleanUp->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return undo.undoActionName() == "Clean Up"; }));
    const std::optional<Node> placedA = library.node(a->id);
    const std::optional<Node> placedB = library.node(b->id);
    ASSERT_TRUE(placedA && placedB);
    EXPECT_NE(QPointF(placedA->x, placedA->y), QPointF(placedB->x, placedB->y));
    canvas.show(std::nullopt);
}

// A file opened from a page takes the keys from the page's text; when the
// viewer closes, the text gets them back.
TEST_F(WindowTest, TheTextUnderAFileGetsTheKeysBackWhenTheViewerCloses)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Under"), std::nullopt, {0, 0});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();
    CanvasModel& canvas = root->model();
    canvas.setOpenPage(page);
    // The page's own text takes the keys once its screen is up, which on a
    // slow machine comes a while after the page is opened.
    const auto pageText = [] {
        QWidget* focused = QApplication::focusWidget();
        return focused && QByteArray(focused->metaObject()->className()) == "corbelia::PageTextView" ? focused : nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return pageText() != nullptr; }))
        << "the keys are with " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << " in " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window");
    QPointer<QWidget> text = pageText();

    QTemporaryDir files;
    const QString path = files.filePath("Over.txt");
    test::writeFile(path, "over the page\n");
    Node file = makeNode("over-the-page", NodeKind::file);
    file.path = path;
    VouchedPlaces::vouch({*file.path}); // linked on this computer
    canvas.openFile(file, std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(Viewer::shared().isOpen());
    EXPECT_NE(QApplication::focusWidget(), text);
    ASSERT_TRUE(ViewerKeys::shared().hasFocus());
    Viewer::shared().close();
    // At once, not a turn later once the screen is deleted: the Edit menu
    // asks in between.
    EXPECT_FALSE(ViewerKeys::shared().hasFocus()) << "the closed viewer keeps the keys";
    EXPECT_TRUE(test::waitUntil([&] { return text && QApplication::focusWidget() == text; }));
    canvas.setOpenPage(std::nullopt);
}

TEST_F(WindowTest, ScrollingHoldsTheWindowForAWhile)
{
    WindowConfigurator::setWindowDragHold(false, "away", true);
    WindowConfigurator::noteScrollWheel();
    EXPECT_FALSE(WindowConfigurator::windowMovable());
    WindowConfigurator::noteScrollWheel();
    EXPECT_TRUE(test::waitUntil([] { return WindowConfigurator::windowMovable(); }, std::chrono::seconds(3)));
}

// The Edit menu's commands go to the focused widget or its parents first;
// when none has the command, Paste and Copy reach the canvas's responder at
// the end of the window's chain, and everything else is off.
TEST_F(WindowTest, EditMenuPasteAndCopyReachTheCanvasWhenNothingInFrontTakesThem)
{
    CanvasModel& canvas = root->model();
    canvas.show(std::nullopt);
    ASSERT_TRUE(CanvasPasteResponder::of(root->window()));
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    QClipboard* board = QGuiApplication::clipboard();

    board->setText("just some words");
    canvas.select({}, false);
    struct Case {
        const char* slot;
        bool enabled;
    };
    for (const Case& c : {Case{"paste", false}, Case{"copy", false}, Case{"cut", false}, Case{"selectAll", false}})
        EXPECT_EQ(EditChain::enabled(c.slot), c.enabled) << c.slot;
    EXPECT_FALSE(EditChain::perform("cut"));

    QTemporaryDir outside;
    const QString file = outside.filePath("Brought in.txt");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("text\n");
    written.close();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    board->setMimeData(data);
    EXPECT_TRUE(EditChain::enabled("paste"));
    const auto count = [] {
        int n = 0;
        for (const Node& node : Library::shared().nodes())
            if (node.title.startsWith("Brought in") && !node.parentID && !node.deletedAt) ++n;
        return n;
    };
    const int before = count();
    ASSERT_EQ(EditChain::target("paste"), CanvasPasteResponder::of(root->window()));
    EXPECT_TRUE(EditChain::perform("paste"));
    ASSERT_TRUE(test::waitUntil([&] { return count() == before + 1; }, std::chrono::seconds(10)));

    // A text field in front takes the commands itself.
    auto* field = new QLineEdit(root);
    field->show();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
    board->setText("typed in");
    for (const char* slot : {"paste", "copy", "cut", "selectAll"}) {
        EXPECT_EQ(EditChain::target(slot), field) << slot;
        EXPECT_TRUE(EditChain::enabled(slot)) << slot;
    }
    EXPECT_TRUE(EditChain::perform("paste"));
    EXPECT_EQ(field->text(), "typed in");
    EXPECT_EQ(count(), before + 1);
    delete field;
}

// A rename while a file is shown over the canvas (as its details panel makes
// one) lays the chrome out under the viewer; closing the viewer brings the
// top row back rather than leaving it hidden.
TEST_F(WindowTest, TheTopRowComesBackWhenTheViewerClosesAfterARename)
{
    Library& library = Library::shared();
    QTemporaryDir files;
    const std::optional<QString> file = addedTextFile(files, QStringLiteral("Renamed.txt"));
    ASSERT_TRUE(file);
    const QStringList added{*file};
    CanvasModel& canvas = root->model();
    canvas.show(std::nullopt);
    canvas.openFile(*library.node(added[0]), std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(Viewer::shared().isOpen());
    CanvasChrome& chrome = root->findChild<CanvasScreen*>()->chrome();
    EXPECT_FALSE(chrome.actionsPill().isVisible());
    ASSERT_TRUE(library.rename(added[0], QStringLiteral("Kept.txt")));
    Viewer::shared().close();
    ASSERT_TRUE(test::waitUntil([&] { return chrome.actionsPill().isVisible() && chrome.spacePill().isVisible(); }));
}

// A new name typed into the details beside a picture and taken with Return:
// the file moves to its new name, and the viewer keeps showing the picture
// and the same details, rather than reading the old path as a missing file
// and rebuilding under the key press that made the change.
TEST_F(WindowTest, ANameTakenInThePicturesDetailsKeepsTheViewerOnThePicture)
{
    const ScopedProvider<ItemDetailsPanel> keepDetails(ItemDetailsPanel::current());
    ItemDetails::registerWithViewers(); // as the application does at start-up
    Library& library = Library::shared();
    QTemporaryDir files;
    const QString path = files.filePath("harbour.png");
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    ASSERT_TRUE(picture.save(path));
    const std::optional<QString> file = addedFile(path);
    ASSERT_TRUE(file);
    const QStringList added{*file};
    root->model().show(std::nullopt);
    root->model().openFile(*library.node(added[0]), std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(Viewer::shared().isOpen());
    ItemDetails* found = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (found = root->findChild<ItemDetails*>()) != nullptr; }));
    const QPointer<ItemDetails> details(found);
    const QPointer<ImageFileView> shown(root->findChild<ImageFileView*>());
    ASSERT_TRUE(shown);
    QPlainTextEdit* field = details->titleField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("pier.png"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(library.node(added[0])->title, QStringLiteral("pier.png"));
    const std::optional<QString> moved = library.url(*library.node(added[0]));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(QFileInfo(*moved).fileName() == u"pier.png" && QFileInfo::exists(*moved)) << moved->toStdString();
    EXPECT_TRUE(test::waitPastTimers(std::chrono::milliseconds(200)));
    EXPECT_TRUE(details) << "the details went with the viewer's content";
    EXPECT_TRUE(shown) << "the picture was taken down";
    if (details) {
        EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("pier.png"));
    }
    Viewer::shared().close();
}

// Quitting while the open page's save keeps failing (a full disk, say) asks
// in the window's own layer: Keep editing stays with the words; Save tries
// again, and once the page is saved the quit goes on with them.
TEST_F(WindowTest, TheQuitAsksWhileTheOpenPagesSaveKeepsFailing)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Notes"), std::nullopt, {0, 0});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();
    QWidget* const text = openedPageText(*page);
    ASSERT_TRUE(text);
    const auto failing = [&] {
        for (OpenPages::Editor* editor : OpenPages::shared().editors(page->id))
            if (editor->saveFailing()) return true;
        return false;
    };
    // Every write of a page fails until the room comes back.
    library.db()->exec(QStringLiteral(
        "CREATE TRIGGER no_room_update BEFORE UPDATE ON pages BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
        "CREATE TRIGGER no_room_insert BEFORE INSERT ON pages BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    QTest::keyClicks(text, QStringLiteral("Kept words"));
    ASSERT_TRUE(test::waitUntil(failing, std::chrono::seconds(20)));

    QuitPageQuestion& question = QuitPageQuestion::shared();
    std::optional<bool> quit;
    const auto ask = [&] {
        quit.reset();
        question.ask([&](bool go) { quit = go; });
    };
    ask();
    ASSERT_TRUE(test::waitUntil([&] { return question.dialog() && question.dialog()->isVisible(); }));
    // Once the card has faded in.
    EXPECT_TRUE(test::waitPastTimers(std::chrono::milliseconds(500)));
    saveShot(*root, QStringLiteral("window-quit-page-question"));
    QTest::mouseClick(question.dialog()->keepButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return quit.has_value(); }));
    EXPECT_FALSE(*quit);
    EXPECT_TRUE(test::waitUntil([&] { return !question.dialog(); }));

    ask();
    ASSERT_TRUE(test::waitUntil([&] { return question.dialog() && question.dialog()->isVisible(); }));
    // Still failing: the card stays, ready to be asked again.
    QTest::mouseClick(question.dialog()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return question.dialog() && !question.dialog()->saving(); }));
    EXPECT_FALSE(quit.has_value());
    library.db()->exec(QStringLiteral("DROP TRIGGER no_room_update; DROP TRIGGER no_room_insert"));
    QTest::mouseClick(question.dialog()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return quit.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(*quit);
    EXPECT_TRUE(library.pageDoc(page->id).value_or(QString()).contains(QStringLiteral("Kept words")));
    root->model().setOpenPage(std::nullopt);
}

// What is typed in a page shows on its card on the canvas once the page is
// saved, and search reads it: a heading line and a line of text.
TEST_F(WindowTest, TypedLinesShowOnThePagesCardAndInItsSearchText)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, QString("Typed"), std::nullopt, {0, 0});
    ASSERT_TRUE(page);
    library.undo().closeEventGroup();
    auto* canvas = root->findChild<CanvasScreen*>();
    ASSERT_TRUE(canvas);
    std::optional<QRectF> card;
    ASSERT_TRUE(test::waitUntil([&] { return (card = root->model().screenRect(page->id)).has_value(); }));
    const QRect place = card->toAlignedRect();
    const QImage blank = canvas->grab(place).toImage();

    QWidget* const text = openedPageText(*page);
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QStringLiteral("# Plums"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("Ripe ones"));
    const auto searchText = [&] {
        const auto rows = library.db()->query<QString>(
            QStringLiteral("SELECT text FROM node_text WHERE node_id = ?"), {page->id},
            [](SQLite::Statement& s) { return s.text(0).value_or(QString()); });
        return rows.empty() ? QString() : rows.front();
    };
    EXPECT_TRUE(test::waitUntil([&] { return searchText().startsWith(QStringLiteral("Plums\nRipe ones")); },
                                std::chrono::seconds(20)))
        << searchText().toStdString();
    // The card's lines, as the save made them from the text: the heading,
    // then the paragraph.
    const QList<ExcerptLine> lines{{Block::h1, QStringLiteral("Plums")}, {Block::p, QStringLiteral("Ripe ones")}};
    EXPECT_TRUE(test::waitUntil([&] { return library.pageExcerpts().value(page->id).mid(0, 2) == lines; }))
        << library.pageExcerpts().value(page->id).size();

    root->model().setOpenPage(std::nullopt);
    // Back on the canvas, the card draws them where it drew a blank page.
    EXPECT_TRUE(test::waitUntil([&] {
        return root->model().screenRect(page->id) == card && canvas->grab(place).toImage() != blank;
    }));
    saveShot(*canvas, QStringLiteral("window-typed-page-card"));
}

// The first run is the application's and outlives a window: finished after
// the window it was first shown with has gone, it opens its welcome page in
// the window that is there, or, with none, ends with nothing opened; it
// never reaches into the window that has gone.
TEST(FirstRunAcrossWindowsTest, AFirstRunFinishedAfterItsWindowHasGoneNeverReachesIntoIt)
{
    struct Case {
        const char* name;
        bool later;
    };
    for (const Case& c : {Case{"a later window", true}, Case{"no window", false}}) {
        SCOPED_TRACE(c.name);
        delete test::openTestWindow({1200, 800});
        RootView* later = c.later ? test::openTestWindow({1200, 800}) : nullptr;
        Onboarding& setup = Onboarding::shared();
        const auto closed = qScopeGuard([&] {
            setup.close();
            if (later) later->model().setOpenPage(std::nullopt);
            delete later;
        });
        setup.start();
        ASSERT_TRUE(test::waitUntil([] { return Sheets::shared().onboarding(); }));
        setup.finish();
        EXPECT_TRUE(test::waitUntil([] { return !Sheets::shared().onboarding(); }, std::chrono::seconds(10)));
        if (later) {
            EXPECT_TRUE(test::waitUntil([&] { return later->model().openPage().has_value(); }))
                << "the welcome page did not open in the window that is there";
        }
    }
}
