#include "app/AppCommands.h"
#include "library/VouchedPlaces.h"
#include "app/AppModel.h"
#include "app/ItemLinks.h"
#include "app/KeyRouting.h"
#include "app/LibraryAlerts.h"
#include "app/ChangeableKeys.h"
#include "app/EditChain.h"
#include "app/NavHistory.h"
#include "app/QuitPageQuestion.h"
#include "app/RootView.h"
#include "canvas/view/CanvasChrome.h"
#include "chrome/SpacePill.h"
#include "interface/MenuCenter.h"
#include "canvas/view/CanvasScreen.h"
#include "panes/ItemDetails.h"
#include "panes/Panes.h"
#include "app/SheetLayer.h"
#include "interface/Glass.h"
#include "interface/ZoomControl.h"
#include "support/SourcePlaces.h"
#include "viewers/pictures/PictureZoom.h"
#include "app/Sheets.h"
#include "app/ShortcutKeys.h"
#include "app/ShortcutsLayer.h"
#include "app/ShortcutsSheet.h"
#include "interface/ToastLayer.h"
#include "app/UndoMenuNames.h"
#include "app/VeilBlur.h"
#include "app/WindowActions.h"
#include "app/WindowConfigurator.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasPasteResponder.h"
#include "canvas/cards/Fans.h"
#include "coworker/Coworker.h"
#include "interface/InterfaceServices.h"
#include "interface/Motion.h"
#include "interface/Presence.h"
#include "interface/SurfaceViews.h"
#include "interface/Toasts.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "library/CanvasHost.h"
#include "library/SQLite.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotifications.h"
#include "platform/UndoManager.h"
#include "pages/document/LinkDialog.h"
#include "pages/document/OpenPages.h"
#include "viewers/screen/UnsavedDialog.h"
#include "interface/Buttons.h"
#include "palette/Palette.h"
#include "palette/PaletteSheet.h"
#include "updates/Updates.h"
#include "support/MiniPDF.h"
#include "support/DrawnText.h"
#include "support/NamedChild.h"
#include "support/PainterWarnings.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"
#include "AppTestSupport.h"
#include "pages/screen/ScreenTrail.h"
#include "viewers/Viewer.h"
#include "viewers/ViewerServices.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/screen/ViewerHeader.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/screen/ViewerToolPill.h"
#include "viewers/ViewerFoot.h"
#include "viewers/pdf/PDFControls.h"
#include "viewers/pdf/PDFState.h"
#include "sketch/FileSketch.h"
#include "trash/TrashScreen.h"

#include <QPointer>
#include <QClipboard>
#include <QImage>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QDBusConnection>
#include <QMenuBar>
#include <QMimeData>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QDir>
#include <QScreen>
#include <cmath>
#include <limits>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QMessageBox>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::makeNode;

namespace {

void saveShot(QWidget& widget, const QString& name)
{
    QDir().mkpath(test::buildDir() + "/shots");
    widget.grab().save(test::buildDir() + "/shots/" + name + ".png");
}

// One window for the whole file: the application has one.
class WindowTest : public test::WindowSuite {
protected:
    // Opens the page full-window; its text once it has the keyboard, else none.
    static QWidget* openedPageText(const Node& page)
    {
        root->model().setOpenPage(page);
        const auto pageText = [] {
            QWidget* focused = QApplication::focusWidget();
            return focused && QByteArray(focused->metaObject()->className()) == "corbelia::PageTextView" ? focused
                                                                                                          : nullptr;
        };
        return test::waitUntil([&] { return pageText() != nullptr; }) ? pageText() : nullptr;
    }
    // At the size the window configurator gives a first launch.
    static void SetUpTestSuite()
    {
        Defaults::shared().remove(QString::fromLatin1(WindowConfigurator::frameKey));
        root = test::openTestWindow();
    }
    void TearDown() override
    {
        Sheets::shared().close();
        Palette::shared().close();
        Coworker::shared().close();
        Viewer::shared().close();
        root->model().show(std::nullopt);
        // The next test starts from a window at rest.
        EXPECT_TRUE(test::waitUntil([] {
            auto* shortcuts = root->findChild<ShortcutsLayer*>();
            return !root->veiled() && !test::veilBlurOf(*root).animating() && !(shortcuts && shortcuts->fading());
        }));
    }
};

// The file at `path` added to the library's top level; its id once the
// library has its node, else none.
std::optional<QString> addedFile(const QString& path)
{
    Library& library = Library::shared();
    const QStringList added = library.addFiles({path}, std::nullopt, true, {}, QPointF(0, 0));
    if (added.size() != 1 || !test::waitUntil([&] { return library.node(added[0]).has_value(); })) return std::nullopt;
    return added[0];
}

// A one-line text file of `name` in `folder`, added as above.
std::optional<QString> addedTextFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!test::writeFile(path, "text\n")) return std::nullopt;
    return addedFile(path);
}

} // namespace

// The window's layers from the bottom up, each named as it is mounted.
const QStringList layersFromTheBottom = {
    "surfaceStack",      "VeilBlur",         "veilWash",           "OnboardingLayer",    "ShortcutsLayer",
    "WindowButtonsPill", "ToastLayer",       "PaletteLayer",       "SheetLayer",         "UpdatePanelLayer",
    "MoveDialogLayer",   "TrashForeverLayer", "UnsavedDialogLayer", "QuitPageDialogLayer", "LinkDialogLayer",
    "CoworkerLayer",     "MenuLayer",        "TooltipLayer",       "TestCopyBadge"};

// The window's layers as they lie, from the bottom up: its children that
// are one of the layers, by name.
QStringList layersAsStacked(const QWidget& window)
{
    QStringList names;
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && layersFromTheBottom.contains(w->objectName()))
            names.append(w->objectName());
    return names;
}

// Whether the menu bar lies over every one of the window's layers.
bool menuBarOnTop(const QWidget& window)
{
    auto* bar = window.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) return false;
    const QObjectList& children = window.children();
    const qsizetype at = children.indexOf(bar);
    for (qsizetype i = at + 1; i < children.size(); ++i)
        if (auto* w = qobject_cast<QWidget*>(children[i]); w && layersFromTheBottom.contains(w->objectName()))
            return false;
    return true;
}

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
    EXPECT_TRUE(layer->sheet()->hasFocus());
    EXPECT_FALSE(bar->hasFocus());
    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(Sheets::shared().anyShown());
    EXPECT_FALSE(bar->hasFocus());
    EXPECT_EQ(bar->activeAction(), nullptr);
}

// The menus drawn in the window's top strip keep all their width while the
// main view is wide, and give way to its top-right controls, behind the
// bar's overflow button, when panes beside narrow it.
TEST_F(WindowTest, TheMenusGiveWayToTheMainViewsTopRightControls)
{
    // wanted, bar left, main view's right edge, right controls' and space
    // pill's widths -> width
    const struct {
        int wanted, left, right, controls, space, width;
    } cases[] = {
        {220, 118, 1431, 136, 117, 220}, // a wide window: everything
        {220, 118, 640, 136, 117, 220},  // 640 - 13.2 - 136 - 26.4 - 117 - 8.8 - 118 = 220.6
        {220, 118, 600, 136, 117, 180},  // the space pill keeps its room
        {220, 118, 300, 136, 117, 44},   // never below the overflow button
        {30, 118, 300, 136, 117, 30},    // nor above what the menus want
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootView::menuBarWidth(c.wanted, c.left, c.right, c.controls, c.space), c.width) << c.right;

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
    EXPECT_EQ(RootView::menuBarWidth(220, 118, 760, 218, 242), 133);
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
    const QString path = folder.filePath(QStringLiteral("Manual.pdf"));
    ASSERT_TRUE(test::writeFile(path, manual.bytes()));
    QHash<QString, Node> nodes = Library::shared().nodes();
    Node file = makeNode("controls", NodeKind::file);
    file.title = QStringLiteral("Manual.pdf");
    file.path = path;
    VouchedPlaces::vouch({path});
    file.mime = QStringLiteral("application/pdf");
    nodes.insert(file.id, file);
    Library::shared().setNodes(nodes);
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

    ChangeableKeys* search = test::namedChild<ChangeableKeys>(sheet, "Search: CtrlK. Change");
    ASSERT_TRUE(search);
    const int keysButtonWidth = static_cast<int>(std::ceil(search->keysWidth() + 6.6));
    const int wordsButtonWidth = static_cast<int>(std::ceil(search->wordsWidth() + 6.6));
    EXPECT_EQ(search->width(), keysButtonWidth);
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(ShortcutKeys::shared().recording(), ShortcutKeys::Command::search);
    // The faces swap and the button grows to the words, on the swap's spring.
    EXPECT_TRUE(search->swapping());
    EXPECT_TRUE(test::waitUntil(
        [&] { return search->width() > keysButtonWidth && search->width() < wordsButtonWidth; }));
    // Taken mid-swap on purpose: the picture shows both faces on their way.
    saveShot(*search, "shortcuts-keys-swapping");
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
