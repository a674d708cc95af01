// Where the keyboard lands as screens and tools come and go, shown where a
// person sees it and heard as a screen reader hears it, through the
// window's own keys and pointer.

#include "AccessibilityWindowSuite.h"

#include "app/SheetLayer.h"
#include "pages/blocks/PageImageView.h"
#include "sketch/SketchBar.h"
#include "sketch/SketchPageView.h"
#include "support/PageDocs.h"
#include "viewers/screen/ViewerScreen.h"
#include "support/TimerWait.h"
#include "viewers/SketchPod.h"
#include "viewers/pictures/ZoomingImage.h"
#include "websites/LinkCapture.h"
#include "websites/LinkScreen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

QWindow* windowOf(const QWidget* widget)
{
    return widget->window()->windowHandle();
}

QPoint inWindow(const QWidget* widget, QPointF at)
{
    return widget->mapTo(widget->window(), at.toPoint());
}

// A click where the pointer is, as the window system hands it over: the
// window picks the widget under it.
void clickAt(const QWidget* widget, QPointF at)
{
    QTest::mouseClick(windowOf(widget), Qt::LeftButton, {}, inWindow(widget, at));
    QCoreApplication::processEvents();
}

// The brightest of a widget's pixels in a small square, as the window shows it.
int brightestAround(QWidget* window, const QWidget* widget, QPoint at)
{
    const QImage shot = window->grab().toImage();
    int most = 0;
    const QPoint centre = inWindow(widget, at) * shot.devicePixelRatio();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = shot.pixelColor(centre + QPoint(dx, dy));
            most = std::max(most, (c.red() + c.green() + c.blue()) / 3);
        }
    return most;
}

const SketchBar::Control* controlOf(const QList<SketchBar::Control>& all, const QString& id)
{
    for (const SketchBar::Control& c : all)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

// A glass button that holds the keyboard shows it: Tab puts a light ring
// along its edge, which goes when the keyboard moves on, and a click on a
// button leaves no ring behind, as the pointer's controls show none.
TEST_F(AccessibilityWindowTest, AGlassButtonTheKeyboardIsOnDrawsItsRing)
{
    showFolderOf("Ringed", {{NodeKind::page, "Some page"}});
    GlassButton* button = nullptr;
    // The header's first button, and one of the zoom control's at the foot.
    for (const QString& name : {QStringLiteral("My Space"), QStringLiteral("Zoom in")}) {
        SCOPED_TRACE(name.toStdString());
        screen()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
        button = nullptr;
        for (int tabs = 0; tabs < 40 && !button; ++tabs) {
            press(Qt::Key_Tab);
            auto* glass = qobject_cast<GlassButton*>(QApplication::focusWidget());
            if (glass && spokenName(glass) == name) button = glass;
        }
        ASSERT_TRUE(button) << "Tab never reached the button";
        // Along the capsule's leading edge, half way down: where the ring runs.
        const QPoint edge(2, button->height() / 2);
        ASSERT_TRUE(test::waitUntil([&] { return button->ringShown(); }));
        const int ringed = brightestAround(root, button, edge);
        root->grab().save(test::shotPath(QStringLiteral("glass-button-focus-ring-") + name.section(u' ', -1)));
        press(Qt::Key_Tab);
        ASSERT_FALSE(button->hasFocus());
        const int plain = brightestAround(root, button, edge);
        EXPECT_GT(ringed, plain + 80) << "ringed " << ringed << ", plain " << plain;
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(button->hasFocus());
        EXPECT_GT(brightestAround(root, button, edge), plain + 80) << "the ring is back with the keyboard";
        if (name != u"Zoom in") continue;
        clickAt(button, button->rect().center());
        EXPECT_FALSE(button->ringShown());
        EXPECT_LT(brightestAround(root, button, edge), plain + 40) << "a click leaves no ring";
    }
}

// Each key typed in a page is saved, and the save tells of the page again:
// a reader hears the page text and its title crumb renamed only when the
// name changes, not at every key.
TEST_F(AccessibilityWindowTest, TypingInAPageRenamesNothing)
{
    showFolderOf("Typed in", {{NodeKind::page, "Quiet words"}});
    const QString id = idTitled("Quiet words");
    canvas().open(*Library::shared().node(id), std::nullopt);
    PageTextView* text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }));
    Listener listener;
    Listener::heard().clear();
    QString typed;
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) {
        press(key);
        typed += QChar(key).toLower();
        ASSERT_TRUE(test::waitUntil(
            [&] { return Library::shared().pageDoc(id).value_or(QString()).contains(typed); }, 20s))
            << "the key was saved";
    }
    // A new name, told the same way, marks the end of what the keys told.
    Library::shared().rename(id, QStringLiteral("Louder words"));
    ASSERT_TRUE(test::waitUntil([] {
        for (const Heard& one : Listener::of(QAccessible::NameChanged))
            if (one.name.contains(u"Louder words")) return true;
        return false;
    })) << "the new name was heard";
    QStringList unchanged;
    for (const Heard& one : Listener::of(QAccessible::NameChanged)) {
        if (one.name.contains(u"Louder words")) break;
        if (one.name.contains(u"Quiet words")) unchanged << one.kind + QStringLiteral(": ") + one.name;
    }
    EXPECT_TRUE(unchanged.isEmpty()) << unchanged.join(u"; ").toStdString();
}

// A picture in a page opened large and drawn on: the overlay's foot holds
// the drawing toolbar while Sketch is on, with the keyboard on the pen in
// hand; a colour picked there with the pointer is the colour drawn; Done
// ends drawing. Sketch turned on by keys lands on the pen too, and Escape
// out of the toolbar puts the keyboard back on Sketch.
TEST_F(AccessibilityWindowTest, APagesPictureOpenedLargeIsDrawnOnWithTheToolbar)
{
    showFolderOf("Pictured", {{NodeKind::page, "Field notes"}});
    const QString id = idTitled("Field notes");
    const QJsonObject doc{{"type", "doc"},
                          {"content", QJsonArray{QJsonObject{{"type", "paragraph"},
                                                             {"content", QJsonArray{QJsonObject{
                                                                             {"type", "text"}, {"text", "Above."}}}}},
                                                 test::pictureBlock(QSize(320, 200), QColor(0xE8, 0xE8, 0xE0))}}};
    ASSERT_TRUE(Library::shared().savePage(id, QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact))));
    canvas().open(*Library::shared().node(id), std::nullopt);
    PageTextView* text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }));
    PageImageView* image = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (PageImageView* shown : text->findChildren<PageImageView*>())
            if (shown->isVisible() && shown->hasPicture()) image = shown;
        return image != nullptr;
    }));
    clickAt(image, image->rect().center());
    auto* sheets = root->findChild<SheetLayer*>();
    ASSERT_TRUE(sheets);
    ASSERT_TRUE(test::waitUntil([&] { return sheets->zoom() && sheets->zoom()->isVisible(); })) << "the picture opens large";
    PictureZoom* zoom = sheets->zoom();
    auto* sketchButton = test::namedChild<GlassTextButton>(*zoom, QStringLiteral("Sketch"));
    ASSERT_TRUE(sketchButton);
    ASSERT_TRUE(zoom->pod());
    EXPECT_FALSE(zoom->pod()->toolbar()) << "no toolbar until drawing starts";

    Listener listener;
    Listener::heard().clear();
    clickAt(sketchButton, sketchButton->rect().center());
    ASSERT_TRUE(zoom->sketch().active());
    SketchPod* pod = zoom->pod();
    ASSERT_TRUE(test::waitUntil([&] { return pod->toolbar() && pod->rest() && pod->shown() == 1; }))
        << "the toolbar comes in at the foot";
    auto* bar = qobject_cast<SketchBar*>(pod->toolbar());
    ASSERT_TRUE(bar);
    EXPECT_GT(pod->geometry().bottom(), zoom->height() - 20) << "at the foot of the overlay";
    EXPECT_LT(zoom->zoomControl()->geometry().bottom(), pod->geometry().top() + bar->shadowMargins().top() + 14)
        << "the zoom pill stands above it";
    ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); })) << "the keyboard is on the toolbar";
    const SketchBar::Control* held = nullptr;
    const QList<SketchBar::Control> first = bar->controls();
    for (const SketchBar::Control& c : first)
        if (c.active && c.id != u"text") held = &c;
    ASSERT_TRUE(held);
    EXPECT_EQ(bar->keyLit(), held->id) << "on the pen in hand";
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().name == held->label;
    })) << "and a reader hears that pen";
    root->grab().save(test::shotPath(QStringLiteral("picture-zoom-sketch-toolbar")));

    // The colour panel, then a swatch, with the pointer.
    const SketchBar::Control* colour = controlOf(first, QStringLiteral("colour"));
    ASSERT_TRUE(colour);
    clickAt(bar, colour->box.center());
    const QString hex = SketchBar::palette().at(4);
    const QString swatchID = QStringLiteral("swatch:") + hex;
    ASSERT_TRUE(test::waitUntil([&] { return controlOf(bar->controls(), swatchID) != nullptr; }));
    ASSERT_TRUE(test::waitPastTimers(500ms)); // the panel has grown into place
    const QList<SketchBar::Control> swatches = bar->controls();
    clickAt(bar, controlOf(swatches, swatchID)->box.center());

    // A stroke across the picture, pressed, moved and let go in the window.
    SketchPageView* ink = zoom->surface()->ink();
    ASSERT_TRUE(ink);
    const QPointF from(ink->width() * 0.2, ink->height() * 0.5);
    QTest::mousePress(windowOf(ink), Qt::LeftButton, {}, inWindow(ink, from));
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(windowOf(ink), inWindow(ink, from + QPointF(ink->width() * 0.05 * step, step * 2.0)));
    QTest::mouseRelease(windowOf(ink), Qt::LeftButton, {}, inWindow(ink, from + QPointF(ink->width() * 0.5, 20)));
    ASSERT_EQ(zoom->sketch().strokes().size(), 1);
    EXPECT_EQ(zoom->sketch().strokes().first().color.toLower(), hex.toLower()) << "drawn in the colour picked";

    const QList<SketchBar::Control> last = bar->controls();
    const SketchBar::Control* done = controlOf(last, QStringLiteral("done"));
    ASSERT_TRUE(done);
    clickAt(bar, done->box.center());
    EXPECT_FALSE(zoom->sketch().active()) << "Done ends drawing";
    EXPECT_TRUE(test::waitUntil([&] { return !pod->toolbar(); })) << "and the toolbar goes";
    EXPECT_TRUE(sheets->zoom()) << "the overlay stays";

    // By keys: Sketch, then Escape out of the toolbar.
    sketchButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(sketchButton->hasFocus());
    press(Qt::Key_Space);
    ASSERT_TRUE(zoom->sketch().active());
    ASSERT_TRUE(test::waitUntil([&] { return pod->toolbar() && pod->toolbar()->hasFocus(); }))
        << "Sketch by keys lands on the toolbar";
    bar = qobject_cast<SketchBar*>(pod->toolbar());
    ASSERT_TRUE(bar);
    const SketchBar::Control* pen = nullptr;
    const QList<SketchBar::Control> again = bar->controls();
    for (const SketchBar::Control& c : again)
        if (c.active && c.id != u"text") pen = &c;
    ASSERT_TRUE(pen);
    EXPECT_EQ(bar->keyLit(), pen->id);
    Listener::heard().clear();
    press(Qt::Key_Escape);
    EXPECT_FALSE(zoom->sketch().active()) << "Escape ends drawing";
    EXPECT_TRUE(sheets->zoom()) << "and leaves the overlay up";
    EXPECT_TRUE(test::waitUntil([&] { return sketchButton->hasFocus(); })) << "the keyboard is back on Sketch";
    EXPECT_TRUE(test::waitUntil([] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().name == u"Sketch";
    })) << "and a reader hears Sketch";
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !sheets->zoom(); })) << "the next Escape closes the overlay";
    canvas().setOpenPage(std::nullopt);
}

// A website added from the keyboard (Upload, Website…, its address, Return)
// leaves the keyboard on its new card, selected, as a new page or folder
// does; Return then opens it, and with no picture taken the keyboard starts
// on the card's message, heard, and Tab goes on to "Try again".
TEST_F(AccessibilityWindowTest, AWebsiteAddedByKeysKeepsTheKeyboardOnItsCardAndItsMessageIsHeard)
{
    LinkCapture& capture = LinkCapture::shared();
    // Nothing leaves the machine: every picture asked for fails on the next turn.
    capture.setShooterForTesting([](const QUrl&, double, bool, WebShot::Done done) {
        QTimer::singleShot(0, [done] { done(WebShot::Failure::blank()); });
    });
    const auto ownShooter = qScopeGuard([&] { capture.setShooterForTesting(nullptr); });
    const Node folder = showFolderOf("Sites", {{NodeKind::page, "Reading list"}});
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    for (int tabs = 0; tabs < 40 && spokenName(QApplication::focusWidget()) != u"Upload"; ++tabs) press(Qt::Key_Tab);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), u"Upload");
    press(Qt::Key_Space);
    ASSERT_TRUE(menuAtRest());
    std::optional<QString> website;
    for (const MenuItem& item : enabledMenuItems())
        if (item.title == u"Website…") website = item.id;
    ASSERT_TRUE(website);
    for (int i = 0; i < 6 && MenuCenter::shared().highlighted() != website; ++i) press(Qt::Key_Down);
    ASSERT_EQ(MenuCenter::shared().highlighted(), website);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused->objectName() == u"WebsiteAddress";
    })) << "the address field takes the keyboard";
    for (const QChar c : QStringLiteral("example.org")) QTest::keyClick(root->windowHandle(), c.toLatin1());
    Listener listener;
    Listener::heard().clear();
    press(Qt::Key_Return);
    std::optional<QString> site;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const Node& n : Library::shared().children(folder.id))
            if (n.kind == NodeKind::link) site = n.id;
        return site.has_value();
    }));
    EXPECT_TRUE(test::waitUntil([&] { return screen()->hasFocus() && canvas().keyboardCard() == site; }))
        << "the keyboard is on the new card, not on " << spokenName(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(canvas().selection(), QSet<QString>{*site});
    // Past the menu's going: the keyboard stays.
    ASSERT_TRUE(test::waitPastTimers(300ms));
    EXPECT_TRUE(screen()->hasFocus()) << spokenName(QApplication::focusWidget()).toStdString();

    ASSERT_TRUE(test::waitUntil([&] { return !LinkCapture::shared().pending().contains(*site); }))
        << "the picture was asked for and failed";
    Listener::heard().clear();
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return canvas().openLink() && canvas().openLink()->id == *site; }))
        << "Return opens the card the keyboard is on";
    const QString said = LinkScreen::message(LinkScreen::Status::failed);
    EXPECT_TRUE(test::waitUntil([&] {
        QWidget* focused = QApplication::focusWidget();
        auto* link = shownChild<LinkScreen>();
        return focused && link && link->isAncestorOf(focused) && focused->isVisible() &&
               spokenName(focused) == said;
    })) << "the keyboard is on " << spokenName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().name == said;
    })) << "a reader hears why there is no picture";
    press(Qt::Key_Tab);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), u"Try again");
    canvas().setOpenLink(std::nullopt);
}

// In the viewer, Sketch pressed from the keyboard brings the drawing tools
// with the keyboard on the pen in hand, though the header's buttons are
// made again; Escape out of the tools puts it back on Sketch, heard.
TEST_F(AccessibilityWindowTest, SketchInTheViewerLandsOnThePenAndEscapeComesBackToSketch)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString png = files.filePath(QStringLiteral("teal.png"));
    ASSERT_TRUE(test::writeFile(png, test::pngOf(640, 480, 0x008B8B)));
    const Node folder = showFolderOf(QStringLiteral("Drawn on"), {});
    Library& library = Library::shared();
    ASSERT_EQ(library.addFiles({png}, folder.id, true, {}, QPointF(0, 0)).size(), 1);
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 1; }));
    canvas().setSelection({library.children(folder.id).value(0).id});
    press(Qt::Key_Return);
    ViewerScreen* viewer = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (viewer = shownChild<ViewerScreen>()) && viewer->isAncestorOf(QApplication::focusWidget()); },
        10s));
    const auto closed = qScopeGuard([] {
        if (FileSketch::shared().active()) FileSketch::shared().endTextEditing();
        Viewer::shared().close();
    });
    for (int tabs = 0; tabs < 30 && spokenName(QApplication::focusWidget()) != u"Sketch"; ++tabs) press(Qt::Key_Tab);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), u"Sketch");
    Listener listener;
    Listener::heard().clear();
    press(Qt::Key_Space);
    ASSERT_TRUE(FileSketch::shared().active());
    SketchBar* bar = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        bar = viewer->findChild<SketchBar*>();
        return bar && bar->hasFocus();
    })) << "the keyboard is on " << spokenName(QApplication::focusWidget()).toStdString();
    QString pen;
    for (const SketchBar::Control& c : bar->controls())
        if (c.active && c.id != u"text") pen = c.id;
    EXPECT_EQ(bar->keyLit(), pen) << "on the pen in hand";
    // Past the header's new pill coming in: the keyboard stays.
    ASSERT_TRUE(test::waitPastTimers(400ms));
    EXPECT_TRUE(bar->hasFocus()) << spokenName(QApplication::focusWidget()).toStdString();
    Listener::heard().clear();
    press(Qt::Key_Escape);
    EXPECT_FALSE(FileSketch::shared().active()) << "Escape ends drawing";
    EXPECT_TRUE(Viewer::shared().node()) << "and leaves the viewer open";
    EXPECT_TRUE(test::waitUntil([] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused->isVisible() && spokenName(focused) == u"Sketch";
    })) << "the keyboard is on " << spokenName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(test::waitUntil([] {
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        return !focus.isEmpty() && focus.back().name == u"Sketch";
    })) << "and a reader hears Sketch";
}
