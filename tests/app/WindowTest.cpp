// The window: its size and layers, the veil, item links and launch
// arguments, and where its menus and controls stand.

#include "WindowTestSuite.h"
#include "support/StillShot.h"

#include <QMenu>
#include <QProcess>
#include <QToolButton>

using namespace corbelia;
using corbelia::test::makeNode;


TEST_F(WindowTest, OpensAtTheFirstRunSizeAndKeepsItsMinimum)
{
    EXPECT_EQ(root->size(), QSize(1440, 900));
    EXPECT_EQ(root->minimumSize(), QSize(760, 520));
    EXPECT_EQ(WindowConfigurator::window(), root);
    EXPECT_EQ(AppModel::shared().canvas(), &root->model());
    EXPECT_EQ(NavHistory::shared().model(), &root->model());
    EXPECT_TRUE(root->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(layersAsStacked(*root), layersFromTheBottom);
    EXPECT_EQ(WindowServices::mainWindow(), root);
    // A toast raising its layer keeps the window's order.
    Toasts::shared().show(QStringLiteral("Layered"));
    QApplication::processEvents();
    EXPECT_EQ(layersAsStacked(*root).indexOf("ToastLayer"), 6);
    Toasts::shared().dismiss();
    // The dismissed toast slides out below the window's edge; the window's
    // picture is taken once it has gone, not cut off half way out.
    auto* toasts = root->findChild<ToastLayer*>();
    ASSERT_TRUE(toasts);
    EXPECT_TRUE(test::waitUntil([&] { return !toasts->animating(); }));
    // The three buttons sit on the pill, 20 apart, 44 below the top.
    const auto centre = [](WindowConfigurator::TrafficLight* b) { return QRectF(b->geometry()).center(); };
    using R = WindowConfigurator::TrafficLight::Role;
    EXPECT_EQ(centre(root->configurator().button(R::close)), QPointF(44, 44));
    EXPECT_EQ(centre(root->configurator().button(R::minimize)), QPointF(64, 44));
    EXPECT_EQ(centre(root->configurator().button(R::zoom)), QPointF(84, 44));
    // They are drawn over the pill, not hidden under it: the close button's
    // red shows in the window's picture.
    const QColor closeInk = root->grab().toImage().pixelColor(44, 44);
    EXPECT_GT(closeInk.red(), 200);
    EXPECT_LT(closeInk.green(), 140);
    EXPECT_TRUE(root->canvasShown());
    EXPECT_FALSE(root->showsFailurePanel());
    saveShot(*root, "window-1440x900");

    root->resize(500, 300);
    EXPECT_EQ(root->size(), QSize(760, 520));
    saveShot(*root, "window-minimum");
    root->resize(1440, 900);
}

// A layer that comes up takes its own place among the window's layers, not
// the top: the palette stays under the sheets and the menu bar, the
// coworker under the menus and tooltips, a dialog under the coworker; and
// so it stays once each has gone again.
TEST_F(WindowTest, EachLayerComesUpInItsOwnPlace)
{
    const auto holds = [](const char* after) {
        SCOPED_TRACE(after);
        QApplication::processEvents();
        EXPECT_EQ(layersAsStacked(*root), layersFromTheBottom);
        EXPECT_TRUE(menuBarOnTop(*root));
    };
    Palette::shared().open();
    ASSERT_TRUE(root->findChild<PaletteLayer*>()->isVisible());
    holds("the palette");
    Coworker::shared().open();
    ASSERT_TRUE(test::waitUntil([] { return root->findChild<QWidget*>("CoworkerLayer")->isVisible(); }));
    holds("the coworker");
    LinkDialog::shared().open(QStringLiteral("https://example.org"), [](const std::optional<QString>&) {});
    ASSERT_TRUE(root->findChild<QWidget*>("LinkDialogLayer")->isVisible());
    holds("the link dialog");
    auto* question = root->findChild<DialogLayer*>("QuitPageDialogLayer");
    ASSERT_TRUE(question);
    question->show(new UnsavedDialog(QStringLiteral("Notes")));
    ASSERT_TRUE(question->isVisible());
    holds("the quit's question");

    question->hide();
    LinkDialog::shared().dismiss();
    Coworker::shared().close();
    Palette::shared().close();
    holds("all closed");
}

// The window comes back to the pixel where it was kept, at the top of the
// screen too: nothing is added for a title bar it does not have.
TEST_F(WindowTest, TheWindowComesBackWhereItWasKept)
{
    const QRect screen = root->screen()->availableGeometry();
    for (const QRect& frame : {QRect(screen.topLeft(), QSize(700, 500)),
                               QRect(screen.topLeft() + QPoint(30, 7), QSize(640, 420))}) {
        QWidget kept;
        kept.setWindowFlag(Qt::FramelessWindowHint, true);
        kept.setGeometry(frame);
        kept.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&kept));
        const QVariant value = WindowConfigurator::frameValue(&kept);
        QWidget back;
        back.setWindowFlag(Qt::FramelessWindowHint, true);
        ASSERT_TRUE(WindowConfigurator::restoreFrame(&back, value));
        back.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
        EXPECT_EQ(back.geometry(), frame);
    }
    QWidget none;
    EXPECT_FALSE(WindowConfigurator::restoreFrame(&none, QVariant()));
    EXPECT_FALSE(WindowConfigurator::restoreFrame(&none, QVariantMap{{"frame", QRect()}}));
}

TEST_F(WindowTest, LaunchSizeNeedsExactlyTwoNumbers)
{
    EXPECT_EQ(WindowConfigurator::parseSize("800x600"), QSize(800, 600));
    EXPECT_EQ(WindowConfigurator::parseSize("800x"), std::nullopt);
    EXPECT_EQ(WindowConfigurator::parseSize("800"), std::nullopt);
    EXPECT_EQ(WindowConfigurator::parseSize("800x600x1"), std::nullopt);
    root->configurator().applyLaunchSize({"corbelia", "--size", "900x640"});
    EXPECT_EQ(root->size(), QSize(900, 640));
    root->configurator().applyLaunchSize({"corbelia", "--size"});
    EXPECT_EQ(root->size(), QSize(900, 640));
    root->resize(1440, 900);
}

TEST_F(WindowTest, VeilFollowsModalSurfacesAndHoldsTheWindow)
{
    EXPECT_FALSE(root->veiled());
    Palette::shared().open();
    Palette::shared().close();
    // Past the moment the veil would have settled.
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(int(200 * slowMotion()))));
    EXPECT_FALSE(test::surfaceGlassStandsIn(*root));

    Coworker::shared().setWritingPage(QString("p"));
    Coworker::shared().open();
    EXPECT_FALSE(root->veiled());
    Coworker::shared().setWritingPage(std::nullopt);
    EXPECT_TRUE(root->veiled());
    EXPECT_FALSE(WindowConfigurator::windowMovable());
    ASSERT_TRUE(test::waitUntil([] { return test::surfaceGlassStandsIn(*root); }));
    ASSERT_TRUE(test::waitUntil([] { return !test::veilBlurOf(*root).animating(); }));
    EXPECT_DOUBLE_EQ(test::veilBlurOf(*root).radius(), VeilBlur::onRadius);
    saveShot(*root, "window-veiled");
    Coworker::shared().close();
    EXPECT_FALSE(Coworker::shared().isOpen());
    EXPECT_FALSE(root->veiled());
    EXPECT_FALSE(test::surfaceGlassStandsIn(*root));
    // The window may be moved again a moment after its last hold goes.
    EXPECT_TRUE(test::waitUntil([] { return WindowConfigurator::windowMovable(); }));
    ASSERT_TRUE(test::waitUntil([] { return !test::veilBlurOf(*root).shown(); }))
        << test::veilBlurOf(*root).on() << " turn " << test::veilBlurOf(*root).turn() << " r " << test::veilBlurOf(*root).radius();
    EXPECT_EQ(test::veilBlurOf(*root).radius(), 0);
}

// The palette opened with no view in the window (Ctrl+K before the palette
// has one) would leave the veil up over nothing: the window closes it again.
// With its view it stays open.
TEST_F(WindowTest, ASurfaceWithNoViewIsClosedAndLeavesNoVeil)
{
    {
        QWidget gone; // a palette view that went
        SurfaceViews::mount(SurfaceViews::Surface::palette, &gone);
    }
    Palette::shared().open();
    EXPECT_TRUE(root->veiled());
    ASSERT_TRUE(test::waitUntil([] { return !root->veiled(); }));
    EXPECT_TRUE(root->canvasShown());
    QWidget standIn;
    SurfaceViews::mount(SurfaceViews::Surface::palette, &standIn);
    Palette::shared().open();
    ASSERT_TRUE(test::waitPastTimers(std::chrono::milliseconds(int(200 * slowMotion()))));
    EXPECT_TRUE(Palette::shared().isOpen());
    EXPECT_TRUE(test::surfaceGlassStandsIn(*root));
    Palette::shared().close();
    SurfaceViews::mount(SurfaceViews::Surface::palette, root->findChild<QWidget*>(QStringLiteral("PaletteLayer")));
}

namespace {

// Pairs of neighbouring pixels far apart in grey, outside `skip`, below the
// window's top row: the sharp edges a picture shows.
int sharpEdges(const QImage& picture, const QRect& skip)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    int edges = 0;
    for (int y = 90; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 1; x < grey.width(); ++x)
            if (!skip.contains(x, y) && std::abs(int(row[x]) - int(row[x - 1])) > 120) ++edges;
    }
    return edges;
}

} // namespace

// Screens fade under the veil through graphics effects of their own (a
// viewer opened from the palette grows in as the palette leaves); the veil
// blurs them all the same, at every radius of its coming and going, with no
// painter failing on the way. And what it covers is blurred.
TEST_F(WindowTest, WhatFadesUnderTheVeilIsDrawnAndBlurred)
{
    auto* fading = new QWidget(root->findChild<QWidget*>(QStringLiteral("mainSurface")));
    fading->setGeometry(300, 300, 200, 100);
    Transition slow;
    slow.insertion.fade = Animation::timed(600, QEasingCurve(QEasingCurve::Linear));
    (new Presence(fading, slow, QPointF(0.5, 0.5)))->arrive();
    ASSERT_TRUE(fading->graphicsEffect());
    test::PainterWarnings warnings;
    VeilBlur& blur = test::veilBlurOf(*root);
    // The veil's first frame has no blur yet, then it grows and settles.
    blur.setOn(true);
    root->repaint();
    ASSERT_TRUE(test::waitUntil([&] {
        root->repaint();
        return !blur.animating();
    }));
    blur.setOn(false);
    ASSERT_TRUE(test::waitUntil([&] {
        root->repaint();
        return !blur.shown();
    }));
    EXPECT_EQ(warnings.take(), QString());
    delete fading;

    QHash<QString, Node> nodes = Library::shared().nodes();
    Node file = makeNode("veiled", NodeKind::file);
    file.title = QStringLiteral("Veiled report.pdf");
    file.path = test::sourcePath(u"tests/viewers/fixtures/text.pdf");
    VouchedPlaces::vouch({*file.path});
    file.mime = QStringLiteral("application/pdf");
    nodes.insert(file.id, file);
    Library::shared().setNodes(nodes);
    Viewer::shared().open(file, std::nullopt, std::nullopt, std::nullopt, false, false);
    int sharp = 0;
    ASSERT_TRUE(test::waitUntil([&] { return (sharp = sharpEdges(root->grab().toImage(), QRect())) > 200; },
                                std::chrono::seconds(20)))
        << "the file's text never showed: " << sharp;
    Palette::shared().open();
    ASSERT_TRUE(test::waitUntil([] { return test::surfaceGlassStandsIn(*root) && !test::veilBlurOf(*root).animating(); }));
    PaletteSheet* sheet = root->findChild<PaletteSheet*>();
    ASSERT_TRUE(sheet);
    const QRect card = QRect(sheet->mapTo(root, QPoint(0, 0)), sheet->size()).adjusted(-24, -24, 24, 24);
    const QImage veiled = root->grab().toImage();
    saveShot(*root, "window-viewer-veiled");
    EXPECT_LT(sharpEdges(veiled, card), sharp / 10) << "the veil left the file sharp";
    EXPECT_EQ(warnings.take(), QString());
    Palette::shared().close();
    Viewer::shared().close();
}

TEST_F(WindowTest, VeilTurnedOffAndOnQuicklyStaysOn)
{
    VeilBlur& blur = test::veilBlurOf(*root);
    blur.setOn(true);
    blur.setOn(false);
    blur.setOn(true);
    ASSERT_TRUE(test::waitUntil([&] { return !blur.animating(); }));
    EXPECT_TRUE(blur.shown());
    EXPECT_DOUBLE_EQ(blur.radius(), VeilBlur::onRadius);
    blur.setOn(false);
    ASSERT_TRUE(test::waitUntil([&] { return !blur.shown(); }));

    // On and off at once: it ends hidden, with no blur left.
    blur.setOn(true);
    blur.setOn(false);
    ASSERT_TRUE(test::waitUntil([&] { return !blur.shown() && !blur.animating(); }));
    EXPECT_EQ(blur.radius(), 0);

    // With reduced motion the blur comes and goes without animating.
    setReduceMotionOverride(true);
    blur.setOn(true);
    EXPECT_TRUE(blur.shown());
    EXPECT_FALSE(blur.animating());
    EXPECT_DOUBLE_EQ(blur.radius(), VeilBlur::onRadius);
    blur.setOn(false);
    EXPECT_FALSE(blur.shown());
    EXPECT_EQ(blur.radius(), 0);
    setReduceMotionOverride(std::nullopt);
}

TEST_F(WindowTest, ItemLinksOpenLiveItemsOnly)
{
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes.insert("dir", makeNode("dir", NodeKind::folder));
    Node gone = makeNode("gone", NodeKind::folder);
    gone.deletedAt = Date(1.0);
    nodes.insert("gone", gone);
    nodes.insert("under", makeNode("under", NodeKind::folder, QString("gone")));
    nodes.insert("pg", makeNode("pg", NodeKind::page, QString("dir")));
    Library::shared().setNodes(nodes);
    for (const char* url : {"corbelia://item/", "corbelia://item/nope", "corbelia://item/gone",
                            "corbelia://item/under", "https://item/dir", "corbelia://other/dir"}) {
        root->openItemURL(QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(root->model().folderID(), std::nullopt) << url;
    }
    root->openItemURL(QUrl("corbelia://item/dir"));
    EXPECT_EQ(root->model().folderID(), QString("dir"));
    root->openItemURL(QUrl("corbelia://item/pg"));
    ASSERT_TRUE(root->model().openPage());
    EXPECT_FALSE(root->canvasShown());
    root->model().setOpenPage(std::nullopt);
}

// Links come from outside, so only the exact form names an item.
TEST_F(WindowTest, OnlyAnExactItemLinkNamesAnItem)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"corbelia://item/3f2a-b1", QString("3f2a-b1")},
        {"corbelia://item/caf%C3%A9", QString("café")},
        {"corbelia://item/", std::nullopt},
        {"corbelia://item", std::nullopt},
        {"corbelia://item/a/b", std::nullopt},
        {"corbelia://item/a%2Fb", std::nullopt},
        {"corbelia://item/..", std::nullopt},
        {"corbelia://item/%2E%2E", std::nullopt},
        {"corbelia://item/a%20b", std::nullopt},
        {"corbelia://item/a%00b", std::nullopt},
        {"corbelia://item/a%E2%80%AEb", std::nullopt},
        {"corbelia://item/x?y=1", std::nullopt},
        {"corbelia://item/x#top", std::nullopt},
        {"corbelia://me@item/x", std::nullopt},
        {"corbelia://item:80/x", std::nullopt},
        {"corbelia://other/x", std::nullopt},
        {"https://item/x", std::nullopt},
        {"corbelia://item/" + QString(ItemLinks::longestID + 1, u'a'), std::nullopt},
        {"corbelia://item/" + QString(ItemLinks::longestID, u'a'), QString(ItemLinks::longestID, u'a')},
    };
    for (const auto& [link, id] : cases) EXPECT_EQ(ItemLinks::itemID(link), id) << link.toStdString();
    EXPECT_EQ(ItemLinks::fromArguments({"corbelia", "--folder", "x", "corbelia://item/", "corbelia://item/dir"}),
              QString("corbelia://item/dir"));
    EXPECT_EQ(ItemLinks::fromArguments({"corbelia://item/dir"}), std::nullopt); // the program's own name
}

// Started with a link, the window opens it; a link another copy hands over on
// the session bus opens here too, when it is meant for this copy.
TEST_F(WindowTest, ItemLinksOpenFromTheLaunchAndFromAnotherCopy)
{
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes.insert("dir", makeNode("dir", NodeKind::folder));
    nodes.insert("pg", makeNode("pg", NodeKind::page, QString("dir")));
    Library::shared().setNodes(nodes);
    root->applyLaunchArguments({"corbelia", "corbelia://item/dir"});
    EXPECT_EQ(root->model().folderID(), QString("dir"));
    root->model().show(std::nullopt);

    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus to hand links over on";
    // Meant for another process: nothing opens here.
    ASSERT_TRUE(ItemLinks::handOver(std::numeric_limits<qint32>::max(), "corbelia://item/dir"));
    EXPECT_FALSE(ItemLinks::handOver(static_cast<qint32>(QCoreApplication::applicationPid()), "corbelia://item/a/b"));
    ASSERT_TRUE(ItemLinks::handOver(static_cast<qint32>(QCoreApplication::applicationPid()), "corbelia://item/pg"));
    ASSERT_TRUE(test::waitUntil([] { return root->model().openPage().has_value(); }));
    EXPECT_EQ(root->model().openPage()->id, "pg");
    EXPECT_EQ(root->model().folderID(), std::nullopt); // the other copy's link never came through
    root->model().setOpenPage(std::nullopt);
}

TEST_F(WindowTest, LaunchArgumentsApplyInTheirOrder)
{
    QHash<QString, Node> nodes = Library::shared().nodes();
    nodes.insert("dir", makeNode("dir", NodeKind::folder));
    nodes.insert("pg", makeNode("pg", NodeKind::page, QString("dir")));
    nodes.insert("doc", makeNode("doc", NodeKind::file, QString("dir")));
    Library::shared().setNodes(nodes);

    root->applyLaunchArguments({"corbelia", "--file", "nope", "--edit", "--folder"});
    EXPECT_FALSE(Viewer::shared().isOpen());
    EXPECT_EQ(root->model().folderID(), std::nullopt);

    root->applyLaunchArguments({"corbelia", "--trash", "--folder", "dir"});
    EXPECT_EQ(root->model().folderID(), QString("dir"));
    EXPECT_TRUE(root->model().showTrash());

    root->applyLaunchArguments({"corbelia", "--from-card", "--file", "doc", "--find", "words", "--shortcuts"});
    ASSERT_TRUE(Viewer::shared().isOpen());
    EXPECT_FALSE(Viewer::shared().routed());
    EXPECT_EQ(Viewer::shared().find(), QString("words"));
    EXPECT_TRUE(Sheets::shared().shortcuts());
    Sheets::shared().close();
    Viewer::shared().close();

    root->applyLaunchArguments({"corbelia", "--page", "pg"});
    EXPECT_EQ(root->model().folderID(), QString("dir"));
    ASSERT_TRUE(root->model().openPage());
    EXPECT_EQ(root->model().openPage()->id, "pg");
    root->model().setOpenPage(std::nullopt);
    root->model().setShowTrash(false);
}

TEST_F(WindowTest, EscapeClosesTheSheetAndGivesTheKeyboardBack)
{
    auto* editor = new QTextEdit(root->surface());
    editor->setGeometry(40, 120, 300, 200);
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return editor->hasFocus(); }));
    Sheets::shared().showShortcuts();
    EXPECT_TRUE(Sheets::shared().anyShown());
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_EQ(UndoMenuNames::target(false).manager != nullptr, true);
    EXPECT_TRUE(transientLayerShown());
    auto* layer = root->findChild<ShortcutsLayer*>();
    ASSERT_TRUE(layer);
    ASSERT_TRUE(test::waitUntil([&] { return !layer->fading(); }));
    saveShot(*root, "shortcuts-sheet");
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape, Qt::AltModifier);
    EXPECT_FALSE(Sheets::shared().anyShown());
    EXPECT_TRUE(editor->hasFocus());
    delete editor;
}

// Opened from the menu bar, which holds the keys at that moment, the sheet
// takes them: Escape reaches it without a click, and the menu bar is left in
// its usual state for the next click.
TEST_F(WindowTest, TheShortcutsSheetTakesTheKeysWhenItOpens)
{
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    bar->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); }));
    Sheets::shared().showShortcuts();
    auto* layer = root->findChild<ShortcutsLayer*>();
    ASSERT_TRUE(layer && layer->sheet());
    EXPECT_TRUE(layer->sheet()->isAncestorOf(QApplication::focusWidget())) << "the sheet's first control has the keys";
    EXPECT_FALSE(bar->hasFocus());
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Sheets::shared().anyShown());
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), nullptr);
}

namespace {

// Whether the menu bar is as wide as what it shows: whole menus, then the
// overflow button when some are behind it, and no more blank after them
// than before the first.
testing::AssertionResult menusFillTheirPill(const QMenuBar& bar)
{
    const auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    const bool folds = overflow && overflow->isVisible();
    const QList<QAction*> behind = folds && overflow->menu() ? overflow->menu()->actions() : QList<QAction*>();
    // The inset before the first menu, where the bar lays it out.
    int lead = -1;
    int start = -1;
    int end = -1;
    QStringList shown;
    for (QAction* action : bar.actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QRect at = bar.actionGeometry(action);
        if (lead < 0) lead = at.left();
        if (behind.contains(action)) continue;
        if (start < 0) start = at.left();
        end = std::max(end, at.right());
        shown << action->text();
    }
    if (folds) {
        if (start < 0) start = overflow->x();
        end = std::max(end, overflow->geometry().right());
        shown << QStringLiteral("››");
    }
    const int blank = bar.width() - 1 - end;
    if (lead < 0 || start > lead + 1 || blank > lead + 2)
        return testing::AssertionFailure() << "the menu bar is " << bar.width() << " wide showing "
                                           << shown.join(u' ').toStdString() << " from " << start << ", " << blank
                                           << " blank after them; the menus start at " << lead;
    return testing::AssertionSuccess();
}

} // namespace

// The menus drawn in the window's top strip keep all their width while the
// main view is wide, and give way to its top-right controls, behind the
// bar's overflow button, when panes beside narrow it.
TEST_F(WindowTest, TheMenusGiveWayToTheMainViewsTopRightControls)
{
    // The widths that show whole menus (the overflow button alone, one
    // menu beside it, two, all), bar left, main view's right edge, right
    // controls' and space pill's widths -> width
    const QList<int> stops{30, 96, 140, 220};
    const struct {
        QList<int> stops;
        int left, right, controls, space, width;
    } cases[] = {
        {stops, 118, 1431, 136, 117, 220}, // a wide window: everything
        {stops, 118, 640, 136, 117, 220},  // 640 - 13.2 - 136 - 26.4 - 117 - 8.8 - 118 = 220.6
        {stops, 118, 600, 136, 117, 140},  // 180.6: two whole menus, no blank beside them
        {stops, 118, 555, 136, 117, 96},   // 135.6: one whole menu
        {stops, 118, 500, 136, 117, 30},   // 80.6: the overflow button alone
        {stops, 118, 300, 136, 117, 30},   // never below the overflow button
        {{30}, 118, 1431, 136, 117, 30},   // nor above what the menus want
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootView::menuBarWidth(c.stops, c.left, c.right, c.controls, c.space), c.width) << c.right;

    // The window's own menus.
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    bar->show();
    EXPECT_EQ(bar->width(), bar->sizeHint().width());
    // Zoomed in, cards pass under the window's top strip: the words sit on
    // a pale pill rather than straight over a dark card.
    QWidget* backing = root->findChild<QWidget*>(QStringLiteral("menuBacking"));
    ASSERT_TRUE(backing);
    EXPECT_TRUE(backing->geometry().contains(bar->geometry()));
    QWidget darkCard(root);
    darkCard.setAutoFillBackground(true);
    QPalette dark = darkCard.palette();
    dark.setColor(QPalette::Window, Qt::black);
    darkCard.setPalette(dark);
    darkCard.setGeometry(bar->geometry().adjusted(-40, -20, 40, 20));
    darkCard.show();
    darkCard.stackUnder(backing);
    const QImage top = root->grab(darkCard.geometry()).toImage();
    const QPoint between = bar->geometry().topLeft() + QPoint(1, bar->height() / 2) - darkCard.geometry().topLeft();
    EXPECT_GT(qGray(top.pixel(between)), 200) << "the words run over the card";
    EXPECT_EQ(qGray(top.pixel(2, 2)), 0) << "the card around the pill";
    darkCard.hide();
    QHash<QString, Node> nodes = Library::shared().nodes();
    for (const char* id : {"beside1", "beside2"}) nodes.insert(id, makeNode(id, NodeKind::page));
    Library::shared().setNodes(nodes);
    Panes::shared().open(nodes.value("beside1"), std::nullopt);
    Panes::shared().open(nodes.value("beside2"), std::nullopt);
    const GlassPill& actions = root->findChild<CanvasScreen*>()->chrome().actionsPill();
    const SpacePill& space = root->findChild<CanvasScreen*>()->chrome().spacePill();
    // Once the panes have laid out, the bar ends left of the space pill, which
    // ends left of the actions pill.
    EXPECT_TRUE(test::waitUntil([&] {
        const QRect pill(actions.mapTo(root, QPoint(0, 0)), actions.size());
        const QRect name(space.mapTo(root, QPoint(0, 0)), space.size());
        return bar->width() < bar->sizeHint().width() && bar->geometry().right() < name.left() &&
               name.right() < pill.left() && space.isVisible();
    }));
    // A pane expanded over the whole content area hides the main view: the
    // menus take their room back, measured from the row they now stand in
    // rather than from the hidden view's old width.
    const QSize was = root->size();
    root->resize(1280, 800);
    const QString expanded = Panes::shared().activeID();
    Panes::shared().toggleFullscreen(expanded);
    EXPECT_TRUE(test::waitUntil([&] {
        return !Panes::shared().mainShown() && bar->width() == bar->sizeHint().width();
    })) << bar->width() << " of " << bar->sizeHint().width();
    EXPECT_TRUE(menusFillTheirPill(*bar));
    saveShot(*root, "window-expanded-pane-menus");
    Panes::shared().toggleFullscreen(expanded);
    root->resize(was);
    Panes::shared().closeAll();
    EXPECT_TRUE(test::waitUntil([&] { return bar->width() == bar->sizeHint().width(); }));
}

// In the smallest window a full-window viewer's row still shows the file's
// place: the menus fold so its trail keeps its room beside the tool pill,
// and take their room back once the viewer closes.
TEST_F(WindowTest, AFullWindowViewersTrailKeepsItsRoomBesideTheMenus)
{
    // The viewer's untucked pill of 218 and the trail's 242 leave the menus
    // 760 - 13.2 - 218 - 26.4 - 242 - 8.8 - 118 = 133.6 in the smallest window.
    EXPECT_EQ(RootView::menuBarWidth({30, 96, 133, 220}, 118, 760, 218, 242), 133);
    const QSize was = root->size();
    root->resize(760, 520);
    // The window's own menus.
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    bar->show();
    QHash<QString, Node> nodes = Library::shared().nodes();
    Node file = makeNode("report", NodeKind::file);
    file.title = QStringLiteral("Quarterly report.pdf");
    // A real file, so that the pill shows every tool of a PDF.
    file.path = test::sourcePath(u"tests/viewers/fixtures/text.pdf");
    VouchedPlaces::vouch({*file.path}); // linked on this computer
    file.mime = QStringLiteral("application/pdf");
    nodes.insert(file.id, file);
    Library::shared().setNodes(nodes);
    Viewer::shared().open(file, std::nullopt, std::nullopt, std::nullopt, false, false);
    ViewerScreen* screen = nullptr;
    // The screen of this file: one an earlier test closed may still wait
    // for its deletion, hidden.
    ASSERT_TRUE(test::waitUntil([&] {
        for (ViewerScreen* shown : root->findChildren<ViewerScreen*>())
            if (shown->isVisible()) screen = shown;
        return screen != nullptr;
    }));
    ASSERT_TRUE(screen->header()->trail());
    ItemTrail* trail = screen->header()->trail()->findChild<ItemTrail*>();
    // The trail names the file and starts right of the menus.
    EXPECT_TRUE(test::waitUntil([&] {
        const QRect shown(trail->mapTo(root, QPoint(0, 0)), trail->size());
        return bar->width() < bar->sizeHint().width() && trail->shownTitles().contains(file.title) &&
               trail->isVisible() && shown.left() > bar->geometry().right() &&
               screen->header()->trailRoom() >= ViewerHeaderFit::trailKeeps - 1;
    })) << bar->width() << " of " << bar->sizeHint().width() << ", trail at " << trail->mapTo(root, QPoint(0, 0)).x()
        << " showing " << trail->shownTitles().join(u'/').toStdString() << (trail->isVisible() ? "" : " hidden") << ", room " << screen->header()->trailRoom() << ", pill "
        << screen->headerRoom().fullPill;
    Viewer::shared().close();
    root->resize(was);
    EXPECT_TRUE(test::waitUntil([&] { return bar->width() == bar->sizeHint().width(); }));
}

namespace {

// A library item for `pdf` written at `path`, linked where it is.
Node pdfItem(const char* id, const QString& path, const test::MiniPDF& pdf)
{
    EXPECT_TRUE(test::writeFile(path, pdf.bytes()));
    QHash<QString, Node> nodes = Library::shared().nodes();
    Node file = makeNode(id, NodeKind::file);
    file.title = QFileInfo(path).fileName();
    file.path = path;
    VouchedPlaces::vouch({path});
    file.mime = QStringLiteral("application/pdf");
    nodes.insert(file.id, file);
    Library::shared().setNodes(nodes);
    return file;
}

} // namespace

// At the window's first-run size the PDF's controls stand at the viewer's
// bottom right, 13.2 in from its trailing edge, every button of them inside
// the window, for a document of many pages too (whose page field widens as
// it loads): with the sketch tools showing and without. "Fit width" shows
// its title wherever the viewer is 704 wide or more, the smallest window
// too, and only its symbol in a narrower viewer (a pane's), where the two
// groups stack.
TEST_F(WindowTest, ThePDFControlsStandInsideTheWindowWithAndWithoutTheSketchTools)
{
    const QSize was = root->size();
    root->resize(1440, 900);
    QTemporaryDir folder;
    test::MiniPDF manual;
    for (int i = 0; i < 120; ++i) manual.pages.push_back({612, 792, 0, {QStringLiteral("Chapter %1").arg(i + 1)}});
    const Node file = pdfItem("controls", folder.filePath(QStringLiteral("Manual.pdf")), manual);
    Viewer::shared().open(file, std::nullopt, std::nullopt, QPointF(200, 200), false, false);
    ViewerScreen* screen = nullptr;
    PDFControls* controls = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (ViewerScreen* shown : root->findChildren<ViewerScreen*>())
            if (shown->isVisible()) screen = shown;
        controls = screen ? screen->findChild<PDFControls*>() : nullptr;
        return controls && controls->isVisible() && screen->pdf().loaded() && screen->pdf().count() == 120;
    }));
    // The strip, then each button and the page field as the reader sees
    // them, in the window.
    const auto frames = [&](PDFControls* strip) {
        QList<QRect> out{QRect(strip->mapTo(root, QPoint(0, 0)), strip->size())};
        QList<QWidget*> parts;
        for (QLineEdit* field : strip->findChildren<QLineEdit*>()) parts.append(field); // the page number
        for (QAbstractButton* button : strip->findChildren<QAbstractButton*>()) parts.append(button);
        for (QWidget* part : parts)
            if (part->isVisibleTo(strip)) out.append(QRect(part->mapTo(root, QPoint(0, 0)), part->size()));
        return out;
    };
    // A compact fit item is its symbol's 36 x 1.1 wide; with its title it
    // is more than half as wide again.
    const auto fitShowsTitle = [](PDFControls* strip) {
        const ZoomFitItem* fit = strip->findChild<ZoomFitItem*>();
        return fit && fit->isVisibleTo(strip) && fit->width() > 60;
    };
    const auto placedIn = [&](ViewerScreen* viewer, PDFControls* strip, bool titled) {
        const QList<QRect> shown = frames(strip);
        const QRect all = shown.front();
        const QRect within(viewer->mapTo(root, QPoint(0, 0)), viewer->size());
        for (const QRect& frame : shown)
            if (!root->rect().contains(frame) || !within.contains(frame) || !all.contains(frame)) return false;
        const double edge = within.x() + within.width();
        return std::abs(all.right() + 1 - (edge - 13.2)) <= 1 && fitShowsTitle(strip) == titled;
    };
    const auto placed = [&] { return placedIn(screen, controls, true); };
    const auto described = [&](PDFControls* strip) {
        QStringList out;
        for (const QRect& f : frames(strip))
            out.append(QStringLiteral("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()));
        return out.join(QStringLiteral("; ")).toStdString();
    };
    EXPECT_TRUE(test::waitUntil(placed)) << described(controls);
    saveShot(*root, "window-pdf-controls");

    QWidget* sketch = screen->header()->tools().button(ViewerTools::Tool::sketch);
    ASSERT_TRUE(sketch);
    QTest::mouseClick(sketch, Qt::LeftButton, {}, sketch->rect().center());
    // Once the tray has come in and the controls have risen to where they go.
    ASSERT_TRUE(test::waitUntil([&] {
        const ViewerFoot* foot = screen->findChild<ViewerFoot*>();
        const QWidget* shownSketch = test::shownNamed(*screen, QStringLiteral("Sketch"));
        const auto* tools = shownSketch ? qobject_cast<const GlassPill*>(shownSketch->parentWidget()) : nullptr;
        return foot && foot->pod() && FileSketch::shared().active() && foot->pod()->shown() == 1 &&
               std::abs(foot->lift() - foot->target().lift) < 0.01 && tools &&
               root->rect().contains(QRect(tools->mapTo(root, QPoint(0, 0)), tools->size()));
    }));
    EXPECT_TRUE(test::waitUntil(placed)) << described(controls);
    saveShot(*root, "window-pdf-controls-sketching");
    QTest::mouseClick(sketch, Qt::LeftButton, {}, sketch->rect().center());
    EXPECT_TRUE(test::waitUntil([&] {
        const ViewerFoot* foot = screen->findChild<ViewerFoot*>();
        return !FileSketch::shared().active() && foot && (!foot->pod() || foot->pod()->shown() == 0) &&
               std::abs(foot->lift() - foot->target().lift) < 0.01;
    }));

    // The smallest window still gives the viewer 704 and more.
    root->resize(760, 520);
    EXPECT_TRUE(test::waitUntil(placed)) << described(controls);
    saveShot(*root, "window-pdf-controls-760");
    Viewer::shared().close();
    root->resize(1000, 700);

    // The same PDF in a pane of a narrower window: its viewer is narrower
    // than 704.
    Panes::shared().open(file, std::nullopt);
    ViewerScreen* paned = nullptr;
    PDFControls* paneControls = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (ViewerScreen* shown : root->findChildren<ViewerScreen*>())
            if (shown->isVisible() && shown->findChild<PDFControls*>()) paned = shown;
        paneControls = paned ? paned->findChild<PDFControls*>() : nullptr;
        return paneControls && paneControls->isVisible() && paned->pdf().loaded();
    })) << root->findChildren<ViewerScreen*>().size() << " viewer screens, " << Panes::shared().panes().size()
        << " panes";
    ASSERT_LT(paned->width(), PDFControls::compactBelow);
    EXPECT_TRUE(test::waitUntil([&] { return placedIn(paned, paneControls, false); })) << described(paneControls);
    EXPECT_EQ(paneControls->stacked(), paned->width() <= PDFControls::stackBelow);
    saveShot(*root, "window-pdf-controls-pane");
    Panes::shared().closeAll();
    root->resize(was);
}

// What reaches the screen (the window's flushed picture, not a fresh
// rendering) shows the sheet once it has faded in, without a resize; in the
// smallest window too, where its title stays clear of the window buttons.
TEST_F(WindowTest, TheShortcutsSheetReachesTheScreenClearOfTheWindowButtons)
{
    const QSize was = root->size();
    for (const QSize size : {QSize(1440, 900), QSize(760, 520)}) {
        root->resize(size);
        QApplication::processEvents();
        Sheets::shared().showShortcuts();
        auto* layer = root->findChild<ShortcutsLayer*>();
        ASSERT_TRUE(layer && layer->sheet());
        QWidget* title = nullptr;
        for (QLabel* label : layer->sheet()->findChildren<QLabel*>())
            if (label->text() == "Keyboard shortcuts") title = label;
        ASSERT_TRUE(title);
        const QRect titleFrame(title->mapTo(root, QPoint(0, 0)), title->size());
        // Ink of the title on the screen: dark pixels where it is drawn.
        const auto inked = [&] {
            const QImage screen = root->screen()->grabWindow(root->winId()).toImage();
            int dark = 0;
            for (int y = titleFrame.top(); y < titleFrame.bottom(); ++y)
                for (int x = titleFrame.left(); x < titleFrame.right(); ++x)
                    dark += screen.pixelColor(x, y).lightness() < 90;
            return dark;
        };
        const bool shown = test::waitUntil([&] { return inked() > 200; }, std::chrono::seconds(5));
        const QString name = QStringLiteral("shortcuts-sheet-screen-%1").arg(size.width());
        root->screen()->grabWindow(root->winId()).save(test::buildDir() + "/shots/" + name + ".png");
        ASSERT_TRUE(shown) << size.width() << " title at " << titleFrame.x() << "," << titleFrame.y() << " ink "
                           << inked();
        const QRect pill(int(WindowConfigurator::pillX), int(WindowConfigurator::pillY),
                         int(WindowConfigurator::pillWidth), int(WindowConfigurator::pillHeight));
        EXPECT_FALSE(titleFrame.intersects(pill)) << size.width();
        Sheets::shared().close();
        ASSERT_TRUE(test::waitUntil([&] { return !layer->sheet(); }));
    }
    root->resize(was);
}

// A column shorter than the window sits in its middle, both ways.
TEST_F(WindowTest, AShortShortcutsColumnIsCentredInTheWindow)
{
    const QSize was = root->size();
    root->resize(1440, 1800);
    QApplication::processEvents();
    Sheets::shared().showShortcuts();
    auto* layer = root->findChild<ShortcutsLayer*>();
    ASSERT_TRUE(layer && layer->sheet());
    ShortcutsSheet* sheet = layer->sheet();
    QWidget* viewport = sheet->findChild<QScrollArea*>()->viewport();
    QWidget* title = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == "Keyboard shortcuts") title = label;
    ASSERT_TRUE(title);
    QWidget* column = title->parentWidget();
    ASSERT_TRUE(test::waitUntil([&] { return viewport->height() == 1800; }));
    QApplication::processEvents();
    const QRect inView(column->mapTo(viewport, QPoint(0, 0)), column->size());
    EXPECT_NEAR(inView.top(), viewport->height() - 1 - inView.bottom(), 2.0)
        << "column at " << inView.top() << ".." << inView.bottom() << " of " << viewport->height();
    EXPECT_NEAR(inView.center().x(), viewport->width() / 2.0, 2.0);
    Sheets::shared().close();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->sheet(); }));
    root->resize(was);
}

// Scrolled content fades out over the scroll view's top and bottom 44
// points: text that reaches an edge shows no ink in the outer quarter of the
// band, and the text between the bands is drawn as it is.
TEST_F(WindowTest, TheShortcutsContentFadesOutAtTheScrollViewsEdges)
{
    const QSize was = root->size();
    root->resize(760, 520);
    QApplication::processEvents();
    Sheets::shared().showShortcuts();
    auto* layer = root->findChild<ShortcutsLayer*>();
    ASSERT_TRUE(layer && layer->sheet());
    ShortcutsSheet* sheet = layer->sheet();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->height() == 520 && !layer->fading(); }));
    QScrollBar* bar = sheet->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    QWidget* viewport = sheet->findChild<QScrollArea*>()->viewport();
    // Dark pixels of the text in rows [top, bottom), left of the close button.
    const auto ink = [](const QImage& picture, int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 40; x < 600; ++x) {
                const QColor c = picture.pixelColor(x, y);
                dark += c.alpha() > 200 && c.lightness() < 90;
            }
        return dark;
    };
    const int h = sheet->height();
    const int outer = ShortcutsSheet::fadeHeight / 4;
    int topEdges = 0;
    int bottomEdges = 0;
    for (int value = 0; value <= bar->maximum(); value += 3) {
        bar->setValue(value);
        QApplication::processEvents();
        const QImage content = viewport->grab().toImage();
        const bool atTop = ink(content, 0, outer) >= 20;
        const bool atBottom = ink(content, h - outer, h) >= 20;
        if (!atTop && !atBottom) continue;
        const QImage shown = sheet->grab().toImage();
        if (atTop) {
            ++topEdges;
            EXPECT_EQ(ink(shown, 0, outer), 0) << "at " << value;
            if (topEdges == 1) shown.save(test::buildDir() + "/shots/shortcuts-sheet-fade-top.png");
        }
        if (atBottom) {
            ++bottomEdges;
            EXPECT_EQ(ink(shown, h - outer, h), 0) << "at " << value;
            if (bottomEdges == 1) shown.save(test::buildDir() + "/shots/shortcuts-sheet-fade-bottom.png");
        }
        const int middle = ink(content, 60, h - 60);
        EXPECT_GT(middle, 0);
        EXPECT_NEAR(ink(shown, 60, h - 60), middle, middle * 0.05) << "at " << value;
    }
    EXPECT_GT(topEdges, 0) << "no scroll position put text at the top edge";
    EXPECT_GT(bottomEdges, 0) << "no scroll position put text at the bottom edge";
    Sheets::shared().close();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->sheet(); }));
    root->resize(was);
}

// An alert belongs to the window: it opens above it, and stays there when the
// window comes forward at the end of the launch.

// A narrow window (the smallest one, as a 1440 x 900 screen at scale 2
// nearly gives) with a file shown over the canvas: the viewer's top row
// gives way in order, the tools tucking into More and the facts going
// before the menus narrow, and the trail keeps the file's name; nothing on
// the row overlaps, the test-copy badge above it included. With the sketch
// tools on too.
TEST_F(WindowTest, ANarrowViewerKeepsTheFilesNameAndNothingOnItsRowOverlaps)
{
    const QSize was = root->size();
    QTemporaryDir folder;
    test::MiniPDF guide;
    guide.pages.push_back({612, 792, 0, {QStringLiteral("Herons")}});
    const Node file = pdfItem("narrow", folder.filePath(QStringLiteral("Field guide.pdf")), guide);
    root->resize(1280, 800);
    Viewer::shared().open(file, std::nullopt, std::nullopt, QPointF(200, 200), false, false);
    ViewerScreen* screen = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (ViewerScreen* shown : root->findChildren<ViewerScreen*>())
            if (shown->isVisible()) screen = shown;
        return screen && screen->trail() && screen->pdf().loaded();
    }));
    auto* bar = root->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(bar);
    const auto frame = [](const QWidget* w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); };
    // What the row shows: the menus, the trail's pieces, the facts, the
    // tool pill and the badge.
    const auto rowParts = [&] {
        QList<std::pair<QString, QRect>> parts;
        if (auto* backing = root->findChild<QWidget*>(QStringLiteral("menuBacking")); backing && backing->isVisible())
            parts.append({QStringLiteral("menus"), frame(backing)});
        if (auto* badge = root->findChild<QWidget*>(QStringLiteral("TestCopyBadge")); badge && badge->isVisible())
            parts.append({QStringLiteral("badge"), frame(badge)});
        for (QWidget* piece : screen->trail()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (piece->isVisible() && piece->width() > 0 &&
                (piece->inherits("corbelia::SpacePill") || piece->inherits("corbelia::GlassCircle") ||
                 piece->inherits("corbelia::ItemTrail")))
                parts.append({QString::fromLatin1(piece->metaObject()->className()), frame(piece)});
        if (QWidget* facts = screen->detailsLabel()->parentWidget(); facts && facts->isVisible())
            parts.append({QStringLiteral("facts"), frame(facts)});
        if (GlassPill* pill = screen->header()->tools().pill(); pill && pill->isVisible())
            parts.append({QStringLiteral("tools"), frame(pill)});
        return parts;
    };
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(test::waitForStill(*root));
        const QStringList shown = screen->trail()->findChild<ItemTrail*>()->shownTitles();
        EXPECT_TRUE(shown.contains(QStringLiteral("Field guide.pdf"))) << shown.join(u'/').toStdString();
        EXPECT_TRUE(menusFillTheirPill(*bar));
        const auto parts = rowParts();
        for (qsizetype i = 0; i < parts.size(); ++i)
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
                    << parts[i].first.toStdString() << " and " << parts[j].first.toStdString();
        saveShot(*root, QStringLiteral("window-narrow-viewer-%1%2")
                            .arg(QString::fromLatin1(what),
                                 qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("-scaled") : QString()));
    };
    root->resize(root->minimumSize().expandedTo(QSize(720, 450)));
    QApplication::processEvents();
    check("plain");
    QWidget* sketch = screen->header()->tools().button(ViewerTools::Tool::sketch);
    if (!sketch) sketch = test::shownNamed(*screen, QStringLiteral("Sketch"));
    ASSERT_TRUE(sketch);
    QTest::mouseClick(sketch, Qt::LeftButton, {}, sketch->rect().center());
    ASSERT_TRUE(test::waitUntil([] { return FileSketch::shared().active(); }));
    check("sketching");
    FileSketch::shared().setActive(false);
    Viewer::shared().close();
    root->resize(was);
    // The same on a 1440 x 900 screen at twice the scale, where the window
    // is 720 x 450: the suite once more, in a process of its own.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
    QTemporaryDir home;
    const QString screens = home.filePath(QStringLiteral("small-screen.json"));
    ASSERT_TRUE(test::writeFile(
        screens, R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": 1440, "height": 900}]})"));
    QProcess scaled;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    scaled.setProcessEnvironment(environment);
    scaled.setProcessChannelMode(QProcess::MergedChannels);
    scaled.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=WindowTest.ANarrowViewerKeepsTheFilesNameAndNothingOnItsRowOverlaps")});
    ASSERT_TRUE(scaled.waitForFinished(120000));
    const QString said = QString::fromUtf8(scaled.readAll());
    EXPECT_EQ(scaled.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
}
