/*
 * Drives the panes, folder lists, file viewers and Move-to dialog as real widgets, and checks
 * geometry, state and, in places, drawn pixels. A test fills a library with nodes, builds a host
 * window around the part it needs, and acts either through the models or through clicks and keys.
 * It then lets the event loop turn before reading the widgets back. Most tests go through the
 * process-wide Panes and MoveDialog objects, which the fixture empties after each test. Pictures
 * saved along the way are for people to look at; no check reads them.
 */
#include "SharedLibrary.h"
#include "support/TestSupport.h"

#include "canvas/model/CanvasModel.h"
#include "interface/Animated.h"
#include "interface/AnimationClock.h"
#include "interface/Motion.h"
#include "interface/CutLabel.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Theme.h"
#include "interface/Toasts.h"
#include "pages/tools/NotesEditor.h"
#include "pages/document/OpenPages.h"
#include "pages/screen/PageColumn.h"
#include "pages/editor/PageTextView.h"
#include "panes/BrowseReferencesButton.h"
#include "panes/ItemDetails.h"
#include "panes/MoveDialog.h"
#include "panes/MoveDialogLayer.h"
#include "panes/PaneCard.h"
#include "panes/PaneBack.h"
#include "panes/PaneDrag.h"
#include "panes/PaneFolderList.h"
#include "panes/PaneRow.h"
#include "panes/PaneSeparator.h"
#include "panes/PaneServices.h"
#include "panes/PaneSwitcher.h"
#include "panes/Panes.h"
#include "panes/PanesLayout.h"
#include "platform/UndoManager.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/documents/ToolButtons.h"
#include "viewers/screen/ViewerHeader.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/ViewerServices.h"

#include <QApplication>
#include <QScopeGuard>
#include <algorithm>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QStyle>
#include <QContextMenuEvent>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// grab renders the widget afresh into a pixmap, so the picture shows what the widget would draw
// now and not necessarily what stands on the screen.
void shot(QWidget& widget, const QString& name)
{
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    widget.grab().save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// A plain ground of one colour behind what a test shows.
void ground(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    // Without this a child widget leaves its background unpainted and the palette's colour would
    // show only on top-level windows.
    widget.setAutoFillBackground(true);
}

// Handling one event can post others, a layout request leading to a paint for example, hence
// several passes. It does not wait for time to pass, so whatever depends on an animation or on
// another thread is awaited with waitUntil instead.
void settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The pane's own buttons as a screen reader names them: those of its
// header's pill, or, for a file pane, those it hands to the viewer's pill.
QStringList paneControls(const PaneCard* card)
{
    QStringList names;
    for (const GlassIconButton* button : card->findChildren<GlassIconButton*>()) {
        // findChildren also returns hidden buttons, and a screen reader would not name those.
        if (!button->isVisible()) continue;
        bool inHeader = button->objectName() == QStringLiteral("PaneControl");
        // Climbs from the button towards the card and stops there or at the first match. The check
        // of inHeader in the condition matters: the body assigns the result anew at each step, so
        // going on past the header would overwrite a match with false.
        for (const QWidget* up = button->parentWidget(); up && up != card && !inHeader; up = up->parentWidget())
            inHeader = up->objectName() == QStringLiteral("PaneHeader");
        if (inHeader) names.append(button->accessibleName());
    }
    return names;
}

// The move dialog's destinations as a screen reader names them, in order.
QStringList moveRows(const QWidget* layer)
{
    // The names come in the order of the child widgets, which lets a test compare them directly
    // with the expected order of destinations.
    QStringList names;
    for (const QWidget* row : layer->findChildren<QWidget*>(QStringLiteral("MoveRow")))
        if (row->isVisible()) names.append(row->accessibleName());
    return names;
}

// What stands for the canvas in the main column: paper with a dot grid.
class CanvasStandIn : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is painted outside the rounded shape, so the corners stay as they were. A test
        // that checks whether the layout cuts the corners must use another widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 17.6, 17.6);
        p.fillPath(shape, QColor(0xF7, 0xF7, 0xF7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        // The first dot stands one full step in, so none touches the left or top edge: a width of
        // 100 gets columns at 22, 44, 66 and 88.
        for (int x = 22; x < width(); x += 22)
            for (int y = 22; y < height(); y += 22) p.drawEllipse(QPointF(x, y), 1, 1);
    }
};

// The window's content: the ground, and the layout inset by 8.8, showing
// the items of `library` (the tests' shared one unless told).
struct Window {
    QWidget root;
    QWidget* main = new CanvasStandIn;
    // A child of root, so Qt deletes it together with root. Tests must not delete it or keep its
    // pointer beyond the life of this struct.
    PanesLayout* layout;
    explicit Window(QSize size, Library& library = Library::shared())
    {
        root.resize(size);
        ground(root, Theme::ground());
        layout = new PanesLayout(library, main, &root);
        // Widget geometry is in whole pixels, so the inset of 8.8 becomes 9 on each side: a window
        // of 1440 x 900 leaves 1422 x 882 for the layout. Tests add the same 9 when they turn
        // layout coordinates into window coordinates.
        layout->setGeometry(QRect(QPoint(9, 9), size - QSize(18, 18)));
        root.show();
        settle();
    }
};

// A folder's list in a pane of its own, on a white host of 420 x 640.
struct ListHost {
    QWidget host;
    QString paneID;
    PaneFolderList* list = nullptr;
    ListHost(Library& library, const Node& folder)
    {
        // Opening the folder gives the list a real pane to act on, since the list opens items in
        // the pane whose id it gets. The new pane is the active one, which is why its id can be
        // read straight afterwards. There is no PanesLayout here, so the list widget is built by
        // hand.
        Panes::shared().open(folder.id, NodeKind::folder, std::nullopt);
        paneID = Panes::shared().activeID();
        host.resize(420, 640);
        ground(host, Qt::white);
        list = new PaneFolderList(library, paneID, folder.id, &host);
        list->setGeometry(host.rect());
        host.show();
        settle();
    }
};

// The Move-to dialog's layer over a plain canvas-grey window of 1000 x 700.
struct DialogHost {
    QWidget host;
    MoveDialogLayer* layer = nullptr;
    DialogHost()
    {
        host.resize(1000, 700);
        ground(host, QColor(0xF7, 0xF7, 0xF7));
        // The layer is there before a dialog opens, so it can react to the shared MoveDialog being
        // opened later.
        layer = new MoveDialogLayer(&host);
        layer->setGeometry(host.rect());
        host.show();
    }
    // Opens the dialog for `itemID` and waits for its card's pop to settle.
    QWidget* open(Library& library, const QString& itemID)
    {
        MoveDialog::shared().open(library, {itemID}, std::nullopt);
        QWidget* card = layer->card();
        // The card carries a graphics effect while it pops in. Geometry or pixels read before the
        // effect is gone could belong to a moment in the middle of the animation.
        EXPECT_TRUE(test::waitUntil([&] {
            settle();
            return card->isVisible() && !card->graphicsEffect();
        }));
        settle();
        return card;
    }
};

} // namespace

class PaneViews : public test::SharedLibrary {
protected:
    // Panes and MoveDialog outlive the test, so what it left open is closed before the base
    // class's own TearDown runs. The loop asks for the front pane anew each time because closing
    // one changes the list it would otherwise be walking. Tests can therefore leave panes open at
    // their end.
    void TearDown() override
    {
        while (!Panes::shared().panes().empty()) Panes::shared().close(Panes::shared().panes().front().id);
        Panes::shared().activate(Panes::mainID);
        MoveDialog::shared().close();
        test::SharedLibrary::TearDown();
    }
    // A file card for a file in the library's folder.
    Node addFile(const QString& id, const QString& name, const QString& mime)
    {
        // Writes the node straight into the library under an id the caller picks, so that id has
        // to be unused. The file itself must already lie in the library's root under the same
        // name, and the type is taken as given, not worked out from the contents.
        Node file;
        file.id = id;
        file.spaceID = library().space() ? library().space()->id : QString();
        file.kind = NodeKind::file;
        file.title = name;
        file.path = name;
        file.mime = mime;
        // Read from disk at this moment. QFileInfo reports 0 for a file that is not there, so
        // writing the file after this call would leave a wrong size in the node.
        file.byteSize = QFileInfo(library().root() + u'/' + name).size();
        library().setNode(file);
        return file;
    }
};

TEST_F(PaneViews, OneAndTwoPanesStandBesideTheMainView)
{
    const Node page = add(NodeKind::page, QStringLiteral("Travel plans"));
    const Node folder = add(NodeKind::folder, QStringLiteral("Projects"));
    add(NodeKind::page, QStringLiteral("Budget"), folder.id);
    add(NodeKind::folder, QStringLiteral("Receipts"), folder.id);
    Window window(QSize(1440, 900));
    PanesLayout& layout = *window.layout;
    Panes& panes = Panes::shared();

    panes.open(page.id, NodeKind::page, std::nullopt);
    settle();
    const QString pageID = panes.activeID();
    ASSERT_TRUE(layout.card(pageID));
    EXPECT_EQ(layout.shown(), (QStringList{Panes::mainID, pageID}));
    // Asks the model for the widths of the same columns in the same room the layout has. The model
    // works in fractions and widgets in whole pixels, hence the tolerance of 1 in the comparisons.
    const QHash<QString, double> widths = panes.widths(layout.shown(), layout.width());
    EXPECT_NEAR(window.main->width(), widths[Panes::mainID], 1);
    EXPECT_NEAR(layout.card(pageID)->width(), widths[pageID], 1);
    // The card starts where the main column ends plus the gap of 8.8 between columns.
    EXPECT_NEAR(layout.card(pageID)->x(), widths[Panes::mainID] + 8.8, 1);
    EXPECT_TRUE(layout.divider(pageID));
    EXPECT_EQ(paneControls(layout.card(pageID)),
              (QStringList{"Pane size", "Expand pane", "Close pane"}));
    ASSERT_TRUE(layout.card(pageID)->findChild<PageColumn*>());
    EXPECT_EQ(layout.card(pageID)->findChild<PageColumn*>()->titleField()->text(), QStringLiteral("Travel plans"));
    // The model knows where the card is, in the window's coordinates.
    EXPECT_NEAR(panes.frames()[pageID].x(), 9 + widths[Panes::mainID] + 8.8, 1);
    shot(window.root, QStringLiteral("panes-one"));

    panes.open(folder.id, NodeKind::folder, std::nullopt);
    settle();
    const QString folderID = panes.activeID();
    // While a card is still fading, its pixels are a mix with what lies behind, and the corner
    // check below would read wrong colours.
    ASSERT_TRUE(test::waitUntil([&] { return !layout.fading(); }));
    // Its corners are round and smooth: the ground at the very corner, a
    // blend of ground and white along the curve, white inside.
    {
        const QImage look = window.root.grab().toImage();
        // The card's geometry is relative to the layout, so its corner is mapped into the window
        // that was grabbed. bottomRight is the last pixel inside the card, not the one after it.
        const QPoint corner = layout.mapTo(&window.root, layout.card(folderID)->geometry().bottomRight());
        // The grabbed image is in device pixels, so positions are scaled by its ratio. Lightness
        // reduces a colour to one number from 0 to 255.
        const auto grey = [&](QPoint at) { return look.pixelColor(at * look.devicePixelRatio()).lightness(); };
        const int ground = Theme::ground().lightness();
        const int outside = grey(corner - QPoint(1, 1)); // the ground under the card's shadow
        // The tolerance of 16 leaves room for the shadow, which darkens the ground a little at
        // this spot.
        EXPECT_NEAR(outside, ground, 16);
        EXPECT_EQ(grey(corner - QPoint(40, 40)), 255);
        bool blended = false;
        // Walks inwards along the diagonal, which a round corner crosses after about 0.29 of its
        // radius, some 5 pixels for a radius of 17.6. A jagged edge would jump from the ground's
        // lightness straight to white, so one value clearly between the two proves a smooth one.
        for (int d = 2; d < 12 && !blended; ++d) {
            const int g = grey(corner - QPoint(d, d));
            blended = g > outside + 4 && g < 251;
        }
        EXPECT_TRUE(blended) << "an antialiased edge along the curve";
    }
    EXPECT_EQ(layout.shown().size(), 3);
    ASSERT_TRUE(layout.card(folderID));
    EXPECT_DOUBLE_EQ(layout.card(folderID)->width(), 308) << "a folder pane takes the least width";
    EXPECT_TRUE(layout.divider(folderID));
    shot(window.root, QStringLiteral("panes-two"));

    // Expanded, the pane stands alone, and its header offers the way back.
    panes.toggleFullscreen(folderID);
    settle();
    EXPECT_EQ(layout.shown(), QStringList{folderID});
    // The main view is really hidden while a pane is expanded, not just covered by it.
    EXPECT_FALSE(window.main->isVisible());
    EXPECT_NEAR(layout.card(folderID)->width(), layout.width(), 1);
    EXPECT_TRUE(paneControls(layout.card(folderID)).contains(QStringLiteral("Back to split view")));
    EXPECT_TRUE(layout.card(folderID)->switcher());
    // Back to the split view, so that the close below happens with other columns standing beside
    // the pane.
    panes.toggleFullscreen(folderID);

    // Closing from the header's button: the card fades where it stood.
    panes.requestClose(pageID);
    settle();
    // The layout no longer answers for this id right after the close, even though the fade may
    // still be running. Code that looks up a card must therefore expect null during the fade.
    EXPECT_FALSE(layout.card(pageID));
    EXPECT_TRUE(test::waitUntil([&] { return !layout.fading(); }));
    EXPECT_EQ(layout.shown(), (QStringList{Panes::mainID, folderID}));
}

// The main view's corners are cut round whatever it paints; the ring moves
// to the active column by fading, 0.12 s out on one and in on the other.
TEST_F(PaneViews, TheMainViewIsRoundedAndTheRingFadesBetweenColumns)
{
    const Node page = add(NodeKind::page, QStringLiteral("Ringed"));
    QWidget root;
    root.resize(1200, 800);
    ground(root, Theme::ground());
    // Unlike CanvasStandIn, this widget fills its corners with red. A pixel of the ground's colour
    // at (1, 1) can then only come from the layout cutting the corner.
    auto* square = new QWidget;
    ground(*square, QColor(200, 40, 40)); // paints to its very corners
    auto* layout = new PanesLayout(library(), square, &root);
    layout->setGeometry(QRect(9, 9, 1182, 782));
    root.show();
    settle();
    // Takes a fresh grab at each call, so every reading reflects the state at that moment.
    const auto pixel = [&](QPoint inLayout) {
        const QImage look = root.grab().toImage();
        return look.pixelColor(layout->mapTo(&root, inLayout) * look.devicePixelRatio());
    };
    EXPECT_EQ(pixel(QPoint(1, 1)), Theme::ground()) << "alone, the main view is rounded too";
    EXPECT_EQ(pixel(QPoint(40, 40)), QColor(200, 40, 40));
    // How strongly the ring is drawn at the middle of a column's top edge:
    // the alpha of the ring's own drawing there, nothing under it.
    const auto ringAt = [&](const QWidget* column) {
        QWidget* ring = layout->findChild<QWidget*>(QStringLiteral("SelectedRing"));
        // Tells a missing ring widget, -1, from one that is there but draws nothing at this place,
        // 0. The checks for "no ring" expect 0 and so fail if the widget has gone.
        if (!ring) return -1;
        QImage drawn(ring->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps any background out of the image. What
        // remains on the transparent ground is the ring's own paint, whose alpha is its strength.
        ring->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // The ring and the column are mapped through global coordinates, which works whatever
        // their places in the widget tree. The middle of the top edge is far from the round
        // corners.
        const QPoint edge = ring->mapFromGlobal(column->mapToGlobal(QPoint(column->width() / 2, 0)));
        return qAlpha(drawn.pixel(edge));
    };
    EXPECT_EQ(ringAt(square), 0) << "no ring around a single column";

    Panes& panes = Panes::shared();
    panes.open(page.id, NodeKind::page, std::nullopt);
    settle();
    const QString paneID = panes.activeID();
    ASSERT_NE(paneID, Panes::mainID);
    const QWidget* card = layout->card(paneID);
    ASSERT_TRUE(card);
    // The fade runs on the animations' clock, held here and stepped by
    // hand: however slow the machine, each moment is seen as it is.
    const double start = Animated::now() + 1;
    // The held moment lies one second ahead of the real clock, so a fade of 0.12 s begun when the
    // pane opened already counts as finished and the new pane shows its full ring.
    setAnimationClockOverride(start);
    // Lets the clock go on any way out of the test, a failed ASSERT included. Left in place, the
    // override would freeze the animations of later tests.
    const auto release = qScopeGuard([] { setAnimationClockOverride(std::nullopt); });
    const int full = ringAt(card);
    EXPECT_GT(full, 0) << "the new pane, active, is ringed";
    EXPECT_EQ(ringAt(square), 0);
    // The fade starts at the held moment, so its progress stays at zero however often the loop
    // turns, until the clock is moved by hand.
    panes.activate(Panes::mainID);
    settle();
    EXPECT_EQ(ringAt(card), full) << "the fade has not begun";
    EXPECT_EQ(ringAt(square), 0);
    // Slow motion stretches the animations, so the moments looked at are stretched alike.
    // Otherwise "half way" would fall at another point of the fade.
    const double fade = 0.12 * slowMotion();
    setAnimationClockOverride(start + fade / 2);
    // Half way, both rings must lie strictly between nothing and full. The exact value depends on
    // the easing curve and is left open.
    EXPECT_GT(ringAt(card), 0);
    EXPECT_LT(ringAt(card), full);
    EXPECT_GT(ringAt(square), 0);
    EXPECT_LT(ringAt(square), full);
    // Slightly past the end, so that rounding cannot leave the fade a hair short of finished.
    setAnimationClockOverride(start + fade * 1.01);
    EXPECT_EQ(ringAt(card), 0);
    EXPECT_EQ(ringAt(square), full);
    shot(root, QStringLiteral("panes-ring-on-main"));
}

TEST_F(PaneViews, DraggingADividerStoresWeights)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"));
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    panes.open(a.id, NodeKind::page, std::nullopt);
    settle();
    PaneSeparator* divider = window.layout->divider(panes.activeID());
    ASSERT_TRUE(divider);
    // Taken from the last layout before anything moves, as the reference for the drag of 100 to
    // the left.
    const double left = panes.lastLayout().widths[Panes::mainID];
    divider->pressAt();
    // A move shorter than 1 does not yet turn the press into a drag, which keeps a slightly shaky
    // click a click.
    divider->dragBy(0.9);
    EXPECT_FALSE(panes.resizing()) << "under a point it is still a click";
    divider->dragBy(-100);
    EXPECT_TRUE(panes.resizing());
    settle();
    EXPECT_NEAR(window.main->width(), left - 100, 1) << "live widths apply at once";
    // Far more than the layout's 1422, so the result depends on the lower limit alone: the main
    // column stops at 308.
    divider->dragBy(-5000);
    divider->finish(true, 1);
    settle();
    EXPECT_FALSE(panes.resizing());
    EXPECT_NEAR(window.main->width(), 308, 1) << "stops at the least width";
    // A click picks the divider for the keys.
    divider->pressAt();
    // The same call that ended the drag above now ends a press without any movement. That makes it
    // a click, which selects the divider for resizing by keys.
    divider->finish(true, 1);
    EXPECT_TRUE(panes.isKeyResizing());
}

// A press that never hears its release: a real drag is committed on the
// next turn as at its end, a click is dropped without picking the divider.
TEST_F(PaneViews, ADividerPressThatLosesItsReleaseIsFinishedOnTheNextTurn)
{
    const Node a = add(NodeKind::page, QStringLiteral("A"));
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    panes.open(a.id, NodeKind::page, std::nullopt);
    settle();
    // The cases run one after another on the same divider, so each must leave it visible and at
    // rest for the next.
    struct Case {
        const char* name;
        double dx;
        bool byHiding; // else the button goes up elsewhere
    };
    for (const Case& c : {Case{"dragged, then the button goes up elsewhere", -100, false},
                          Case{"dragged, then the divider goes away", -60, true},
                          Case{"pressed only, then the button goes up elsewhere", 0, false}}) {
        SCOPED_TRACE(c.name);
        PaneSeparator* divider = window.layout->divider(panes.activeID());
        ASSERT_TRUE(divider);
        // Read anew in every round because the widths add up: after the first case has taken 100
        // from the main column, the second takes its 60 from what is left.
        const double left = window.main->width();
        const QPointF at(divider->width() / 2.0, divider->height() / 2.0);
        // sendEvent delivers at once, without the event queue, so the state can be checked right
        // after the call. The button state is passed separately because a move with no button down
        // is one of the cases.
        const auto mouse = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
            QMouseEvent event(type, p, divider->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(divider, &event);
        };
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (c.dx != 0) mouse(QEvent::MouseMove, at + QPointF(c.dx, 0), Qt::LeftButton);
        // Only a press that has moved counts as resizing; the third case never does.
        EXPECT_EQ(panes.resizing(), c.dx != 0);
        // The two ways to lose a release: the divider is hidden while held, or a move arrives with
        // no button down, which shows that the button went up somewhere else.
        if (c.byHiding)
            divider->hide();
        else
            mouse(QEvent::MouseMove, at + QPointF(c.dx, 0), Qt::NoButton);
        // The press ends immediately, but the widths are committed on a later turn of the loop.
        // That is why the loop runs before the checks on resizing and on the live widths.
        EXPECT_FALSE(divider->pressing());
        settle();
        EXPECT_FALSE(panes.resizing());
        EXPECT_TRUE(PaneDrag::shared().widths().isEmpty()) << "no live widths left behind";
        EXPECT_FALSE(panes.isKeyResizing()) << "a cancelled click picks nothing";
        // One case hid the divider. Showing it again gives the next round something to press and
        // lets the layout settle before its width is compared.
        divider->show();
        settle();
        EXPECT_NEAR(window.main->width(), left + c.dx, 1) << "the drag's widths are kept";
    }
}

// A page pane's pill: the lock while the page is locked, the page's own menu
// once the window's canvas is known, and the header above a page with a
// cover (over it otherwise).
TEST_F(PaneViews, APagePaneOffersUnlockingAndThePagesOwnMenu)
{
    const Node page = add(NodeKind::page, QStringLiteral("Locked notes"));
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    panes.open(page.id, NodeKind::page, std::nullopt);
    settle();
    const QString paneID = panes.activeID();
    ASSERT_TRUE(window.layout->card(paneID));
    EXPECT_TRUE(window.layout->card(paneID)->floating()) << "no cover: the header floats over the page";
    // The page is read off the main thread: its editor takes settings once it has.
    ASSERT_TRUE(test::waitUntil([&] { return !OpenPages::shared().editors(page.id).empty(); }, std::chrono::seconds(20)));

    // The current settings are taken, changed in one field and written back whole, so the page's
    // other settings survive. A page without settings starts from the defaults.
    PageSettings locked = OpenPages::shared().settings(page.id).value_or(PageSettings());
    locked.locked = true;
    OpenPages::shared().setSettings(locked, page.id);
    settle();
    PaneCard* card = window.layout->card(paneID);
    EXPECT_EQ(paneControls(card), (QStringList{"Unlock page", "Pane size", "Expand pane", "Close pane"}));
    GlassIconButton* lock = nullptr;
    for (GlassIconButton* button : card->findChildren<GlassIconButton*>())
        if (button->accessibleName() == QStringLiteral("Unlock page") && button->isVisible()) lock = button;
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->symbol(), QStringLiteral("lock"));
    shot(window.root, QStringLiteral("panes-locked-page"));
    // A real click, so the way from the pill's button to the page's stored settings is tested, and
    // the button has to vanish as a result.
    QTest::mouseClick(lock, Qt::LeftButton);
    settle();
    EXPECT_FALSE(OpenPages::shared().settings(page.id)->locked);
    EXPECT_EQ(paneControls(card), (QStringList{"Pane size", "Expand pane", "Close pane"}));

    // With the window's canvas registered the menu button is the page's.
    const Node other = add(NodeKind::page, QStringLiteral("Second"));
    CanvasModel canvas(library());
    // The function stored in PaneServices refers to the local canvas, so it must not outlive it.
    // This guard is declared after the canvas and is therefore destroyed before it, also when an
    // ASSERT leaves the test early.
    const test::Restore registered(PaneServices::shared().canvas);
    PaneServices::shared().canvas = [&canvas] { return &canvas; };
    panes.open(other.id, NodeKind::page, std::nullopt);
    settle();
    const QString otherID = panes.activeID();
    ASSERT_TRUE(window.layout->card(otherID));
    // The page's menu takes the place of "Pane size" instead of standing beside it, so the pill
    // still has three buttons.
    EXPECT_EQ(paneControls(window.layout->card(otherID)), (QStringList{"Page options", "Expand pane", "Close pane"}));
    for (GlassIconButton* button : window.layout->card(otherID)->findChildren<GlassIconButton*>())
        if (button->accessibleName() == QStringLiteral("Page options") && button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
    settle();
    // The menu is known by the page's id, so the check also proves that it belongs to this page
    // and not to the first one.
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("page:") + other.id));
    MenuCenter::shared().close();
    panes.close(otherID);
    // From here on the panes run without a canvas again, as at the start of the test.
    PaneServices::shared().canvas = nullptr;
    settle();

    // A cover puts the header above the page. The pane builds a new body for
    // the page with its header, whose editor reads the page the old one saves
    // as it goes, so the column may take a few turns of the loop to settle.
    OpenPages::shared().setCover(QStringLiteral("gradient:1"), page.id);
    // The card is looked up at each try, because a pointer from before the cover may no longer be
    // the pane's card. Both conditions count: the header must have stopped floating, and the body
    // must begin at or below its lower edge.
    EXPECT_TRUE(test::waitUntil([&] {
        card = window.layout->card(paneID);
        return card && !card->floating() && card->body()->y() >= card->header()->height();
    })) << "the page starts under the header";
}

TEST_F(PaneViews, FolderListRowsCountAndMenus)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("Projects"));
    const Node budget = add(NodeKind::page, QStringLiteral("Budget"), folder.id);
    add(NodeKind::folder, QStringLiteral("Receipts"), folder.id);
    // A page with no title, for the fallback name checked on the third row.
    add(NodeKind::page, QString(), folder.id);
    Panes& panes = Panes::shared();
    ListHost shown(library(), folder);
    const QString paneID = shown.paneID;
    QWidget& host = shown.host;
    PaneFolderList* list = shown.list;
    EXPECT_EQ(PaneFolderList::countText(list->slice()), QStringLiteral("3 items"));
    ASSERT_EQ(list->rows().size(), 3);
    EXPECT_EQ(list->rows()[2]->accessibleName(), QStringLiteral("Corbelia")) << "an empty title shows the app's name";
    shot(host, QStringLiteral("panes-folder-list"));

    // Menus: over empty space "New page" / "New folder"; over a row its own.
    std::vector<MenuEntry> empty = list->listMenu();
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].item.title, QStringLiteral("New page"));
    // Stands in for the pointer resting on a row: the list decides from the hovered id whether its
    // menu is the row's or that of the empty space.
    list->setHovered(budget.id);
    QStringList titles;
    // Entries of other kinds are left out, so the comparison covers the commands and their order
    // but not how they are grouped.
    for (const MenuEntry& e : list->listMenu())
        if (e.kind == MenuEntry::Kind::item) titles.append(e.item.title);
    EXPECT_EQ(titles, (QStringList{"Open", "Open beside", "Open in main view", "Rename", "Move…", "Copy link",
                                   "Move to Trash"}));

    // A new page goes below the others and opens in this pane.
    list->create(NodeKind::page);
    // Creating the page replaces the folder in the same pane. The folder goes onto the back stack,
    // hence exactly one entry there.
    EXPECT_EQ(panes.pane(paneID)->kind, NodeKind::page);
    EXPECT_EQ(panes.pane(paneID)->back.size(), 1u);

    // Opening from a row: here, or beside with Option.
    EXPECT_TRUE(PaneRow::opensBeside(Qt::AltModifier));
    EXPECT_TRUE(PaneRow::opensBeside(Qt::AltModifier | Qt::ShiftModifier));
    // Shift together with Option changes nothing, but Control or Meta held as well turns the
    // shortcut off.
    EXPECT_FALSE(PaneRow::opensBeside(Qt::AltModifier | Qt::ControlModifier));
    EXPECT_FALSE(PaneRow::opensBeside(Qt::AltModifier | Qt::MetaModifier));

    // The scheme decides, whatever its case: web addresses go to the browser, while local files,
    // scripts and text that is no address are refused.
    EXPECT_TRUE(PaneFolderList::opensInBrowser(QStringLiteral("https://example.com/a")));
    EXPECT_TRUE(PaneFolderList::opensInBrowser(QStringLiteral("HTTP://example.com")));
    EXPECT_FALSE(PaneFolderList::opensInBrowser(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(PaneFolderList::opensInBrowser(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(PaneFolderList::opensInBrowser(QStringLiteral("not a url")));
}

// An empty folder's pane shows the whole of its empty state's text, every
// line of it inside what the pane shows, at the least width a pane takes
// and at a wide one.
TEST_F(PaneViews, AnEmptyFolderShowsAllOfItsEmptyStatesText)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("Nothing yet"));
    const Node page = add(NodeKind::page, QStringLiteral("Beside it"));
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    // Beside the main view and a page, a folder pane takes the least width.
    panes.open(page.id, NodeKind::page, std::nullopt);
    settle();
    panes.open(folder.id, NodeKind::folder, std::nullopt);
    settle();
    const QString paneID = panes.activeID();
    // A function and not a pointer: the card is looked up each time it is needed, so the checks
    // follow whatever card the pane has at that moment.
    const auto card = [&] { return window.layout->card(paneID); };
    ASSERT_TRUE(card());
    // Where the label lays its text out, in the label's coordinates: its
    // lines at the label's width, placed by its alignment.
    const auto laidOut = [](const QLabel* label) {
        const QRect box = label->contentsRect();
        // Wraps the text at the label's real width. The height of 100000 is merely a bound too
        // large to be reached, so the result tells how high the lines want to be and not how high
        // the label is.
        const QRect lines = label->fontMetrics().boundingRect(
            QRect(0, 0, box.width(), 100000), int(label->alignment()) | Qt::TextWordWrap, label->text());
        // Places the block of lines as the label's alignment would. If the text needs more height
        // than the label has, the block sticks out of it, and the contains check further down
        // fails.
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), lines.size(), box);
    };
    struct Case {
        const char* name;
        bool expanded;
        double width;
    };
    const Case cases[] = {{"the least width", false, Panes::minimumColumn}, {"expanded", true, 1000}};
    // The narrow case comes first because expanding lasts until it is toggled back after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expanded) panes.toggleFullscreen(paneID);
        // Expanding takes a while, so the test waits until no card fades and the width is reached,
        // less 1 for rounding. For the expanded case 1000 is a lower bound, well under the 1422
        // the layout offers.
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return !window.layout->fading() && card()->width() >= c.width - 1;
        }));
        if (!c.expanded) {
            EXPECT_DOUBLE_EQ(card()->width(), c.width);
        }
        auto* list = card()->findChild<PaneFolderList*>();
        ASSERT_TRUE(list);
        const QWidget* viewport = list->findChild<QScrollArea*>()->viewport();
        // The visible part of the scroll area in window coordinates. A label can be high enough
        // for its text and still be scrolled or clipped out of view, which only this second
        // rectangle shows.
        const QRect seen(viewport->mapTo(&window.root, QPoint(0, 0)), viewport->size());
        int labels = 0;
        for (const QLabel* label : list->findChildren<QLabel*>()) {
            // Picks the two texts of the empty state by how they begin and passes over other
            // labels in the list, such as the count.
            if (!label->isVisible() || !(label->text().startsWith(u"Nothing") || label->text().startsWith(u"Pages")))
                continue;
            ++labels;
            const QRect text = laidOut(label);
            EXPECT_TRUE(label->rect().contains(text))
                << label->text().toStdString() << ": lines " << text.height() << " high in " << label->height();
            EXPECT_TRUE(seen.contains(QRect(label->mapTo(&window.root, text.topLeft()), text.size())))
                << label->text().toStdString();
        }
        // Without this count the loop would pass unnoticed if it found no label at all.
        EXPECT_EQ(labels, 2) << "the title and the line below it";
        shot(window.root, QStringLiteral("panes-empty-folder-") + QLatin1String(c.expanded ? "wide" : "narrow"));
    }
    panes.toggleFullscreen(paneID);
}

// Panes show the items of the library their layout was made for, not the
// process's shared one: the pane's title, the folder list and its renames,
// the Move-to dialog it opens, and the closing of a pane whose item went.
TEST_F(PaneViews, PanesShowTheLibraryOfTheirLayout)
{
    // A decoy in the shared library: code that read the wrong library would find this folder
    // instead of the ones made below.
    add(NodeKind::folder, QStringLiteral("Shared folder"));
    const QString root = dir.path() + QStringLiteral("/Other");
    ASSERT_TRUE(QDir().mkpath(root));
    // Declared before the window and therefore destroyed after it, since the layout and its lists
    // go on using this library until they are gone.
    Library other(root);
    other.open();
    ASSERT_TRUE(other.db()) << other.loadError().value_or(QString()).toStdString();
    const std::optional<Node> folder =
        other.newNode(NodeKind::folder, QStringLiteral("Elsewhere"), std::nullopt, QPointF(0, 0));
    ASSERT_TRUE(folder);
    const std::optional<Node> plan = other.newNode(NodeKind::page, QStringLiteral("Plan"), folder->id, QPointF(0, 0));
    const std::optional<Node> archive =
        other.newNode(NodeKind::folder, QStringLiteral("Archive"), folder->id, QPointF(0, 300));
    ASSERT_TRUE(plan && archive);
    other.undo().closeEventGroup();
    // The shared library does not know the id, so a title or row that appears for it has to come
    // from the other library.
    ASSERT_FALSE(library().node(folder->id));

    Window window(QSize(1440, 900), other);
    Panes& panes = Panes::shared();
    panes.open(folder->id, NodeKind::folder, std::nullopt);
    settle();
    const QString paneID = panes.activeID();
    EXPECT_EQ(panes.title(*panes.pane(paneID)), QStringLiteral("Elsewhere"));
    PaneCard* card = window.layout->card(paneID);
    ASSERT_TRUE(card);
    auto* list = card->findChild<PaneFolderList*>();
    ASSERT_TRUE(list);
    QStringList rows;
    for (const PaneRow* row : list->rows()) rows.append(row->node().title);
    // Sorted because this check is about which items are listed, not about their order.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Archive", "Plan"}));

    // Runs the row menu's command with this title and tells whether there was one. The menu is
    // built anew at each call from the node as it is now, so "Move…" already works with the
    // renamed item.
    const auto run = [&](const QString& title) {
        for (const MenuEntry& e : list->rowMenu(*other.node(plan->id), false))
            if (e.kind == MenuEntry::Kind::item && e.item.title == title && e.item.action) {
                e.item.action();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(run(QStringLiteral("Rename")));
    // "Rename" puts a text field into the row of the item; other rows have none, so the one found
    // is the right one.
    PaneRename* field = nullptr;
    for (PaneRow* row : list->rows())
        if (row->renameField()) field = row->renameField();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("Plans"));
    // The argument true accepts the text, which has to reach the other library through the list.
    field->finish(true);
    EXPECT_EQ(other.node(plan->id)->title, QStringLiteral("Plans"));

    ASSERT_TRUE(run(QStringLiteral("Move…")));
    MoveDialog& dialog = MoveDialog::shared();
    ASSERT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.subject(), QStringLiteral("“Plans”"));
    const MoveDialog::Offer offer = dialog.offered();
    // "Plan" lies in "Elsewhere", where "Archive" is the only folder beside it. Exactly one
    // offered folder with this id shows that the dialog reads the list's own library.
    ASSERT_EQ(offer.folders.size(), 1u);
    EXPECT_EQ(offer.folders[0].id, archive->id);
    dialog.choose(archive->id);
    EXPECT_EQ(other.node(plan->id)->parentID, archive->id);
    ASSERT_FALSE(Toasts::shared().items().empty());
    EXPECT_EQ(Toasts::shared().items().back().title, QStringLiteral("“Plans” moved to Archive"));

    // Nobody closes the pane by hand. It has to notice that its item was trashed in the library it
    // was opened from, once the loop has turned.
    other.moveToTrash({folder->id});
    settle();
    EXPECT_FALSE(panes.pane(paneID)) << "the pane of an item its library trashed closes";
}

TEST_F(PaneViews, RowsNameTheirKinds)
{
    const struct {
        const char* title;
        const char* word;
    } cases[] = {
        {"a.pdf", "PDF"},   {"a.csv", "Spreadsheet"}, {"a.xlsx", "Spreadsheet"}, {"a.docx", "Document"},
        {"a.pptx", "Presentation"}, {"a.zip", "Archive"}, {"a.json", "Code"}, {"a.md", "Markdown"},
        {"a.txt", "Text"},  {"a.qqq", "File"},
    };
    // The nodes have no MIME type and no file behind them, so the word can only come from the
    // ending of the title. An ending that is not known gives the general word "File".
    for (const auto& c : cases) {
        Node node;
        node.kind = NodeKind::file;
        node.title = QString::fromUtf8(c.title);
        EXPECT_EQ(PaneRow::kindWord(node), QString::fromUtf8(c.word)) << c.title;
    }
    Node page;
    page.kind = NodeKind::page;
    // Both times are fixed numbers, so the wording does not depend on the real clock: 1300 − 1000
    // = 300 seconds are five minutes, and 1030 − 1000 = 30 seconds are less than one.
    page.updatedAt = Date::fromSeconds(1000);
    EXPECT_EQ(PaneRow::kindLine(page, Date::fromSeconds(1300)), QStringLiteral("Page · 5m ago"));
    EXPECT_EQ(PaneRow::kindLine(page, Date::fromSeconds(1030)), QStringLiteral("Page · just now"));
    // The distant past stands for an unknown time, and the line then leaves the age out.
    page.updatedAt = Date::distantPast();
    EXPECT_EQ(PaneRow::kindLine(page, Date::fromSeconds(1300)), QStringLiteral("Page"));
}

// The dialog's card pops in over the scrim and casts its shadows there; its
// folder rows show the cards' folder drawing in the folder's colour.
TEST_F(PaneViews, MoveDialogPopsWithItsShadowsAndFolderDrawings)
{
    const Node green = add(NodeKind::folder, QStringLiteral("Garden"));
    library().setColor({green.id}, NodeColor::green);
    library().undo().closeEventGroup();
    const Node page = add(NodeKind::page, QStringLiteral("Seeds"));
    DialogHost shown;
    QWidget& host = shown.host;
    QWidget* card = shown.open(library(), page.id);
    // All colours are read from this one picture, taken after the pop, so they belong to the same
    // moment.
    const QImage look = host.grab().toImage();
    shot(host, QStringLiteral("move-dialog-pop"));
    const double ratio = look.devicePixelRatio();
    const auto at = [&](QPointF p) { return look.pixelColor((p * ratio).toPoint()); };
    const QRectF frame(card->geometry());
    // Under the card, the close and the wide shadow darken the scrim.
    const QColor under = at(QPointF(frame.center().x(), frame.bottom() + 4));
    // Same x as the first sample but 90 below the card, or 2 above the window's edge if the card
    // reaches too low for that. The scrim is the same in both places, so the difference in
    // lightness is the shadow.
    const QColor far = at(QPointF(frame.center().x(), std::min(frame.bottom() + 90, host.height() - 2.0)));
    EXPECT_LT(under.lightness(), far.lightness() - 3);
    // The row of the green folder holds the folder's green.
    QWidget* row = nullptr;
    for (QWidget* w : card->findChildren<QWidget*>(QStringLiteral("MoveRow")))
        if (w->accessibleName() == u"Garden") row = w;
    ASSERT_TRUE(row);
    const QImage drawn = row->grab().toImage();
    const QColor front = nodeQColor(NodeColor::green);
    bool green_ = false;
    // Looks at the leftmost 40 points of the row, scaled to device pixels. One pixel within 24 of
    // the folder's colour in each channel is enough, since shading and smooth edges change most
    // drawings a little.
    for (int y = 0; y < drawn.height() && !green_; ++y)
        for (int x = 0; x < int(40 * drawn.devicePixelRatio()) && !green_; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            green_ = std::abs(c.red() - front.red()) < 24 && std::abs(c.green() - front.green()) < 24 &&
                     std::abs(c.blue() - front.blue()) < 24;
        }
    EXPECT_TRUE(green_) << "the folder drawing, in its colour";
    MoveDialog::shared().close();
    // Closing the dialog starts the card's way out but does not finish it. Waiting here keeps the
    // host from being destroyed in the middle.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return !card->isVisible();
    }));
}

// What reaches the screen, not a fresh rendering: as a search shortens the
// list and the card shrinks, its shadows follow it and none is left where
// the card's bottom stood.
TEST_F(PaneViews, MoveDialogShadowsFollowTheCardAsItsListShortens)
{
    // Six folders make the card tall enough that a search leaving a single row shortens it
    // clearly.
    for (const char* name : {"Alder", "Birch", "Cedar", "Dogwood", "Elm", "Fir"})
        add(NodeKind::folder, QString::fromLatin1(name));
    const Node page = add(NodeKind::page, QStringLiteral("Seeds"));
    DialogHost shown;
    QWidget& host = shown.host;
    MoveDialogLayer* layer = shown.layer;
    QWidget* card = shown.open(library(), page.id);
    // Reads the pixels from the screen. A grab of the widget would draw everything anew and so
    // hide a region that was not repainted.
    const auto screen = [&] { return host.screen()->grabWindow(host.winId()).toImage(); };
    // The backdrop must be fully in, otherwise its own fade would change the colours being
    // compared.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return layer->fade() >= 1;
    }));
    const QRect tall = card->geometry();
    QTest::keyClicks(layer->searchField(), QStringLiteral("elm"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return moveRows(layer) == QStringList{QStringLiteral("Elm")};
    }));
    const QRect shortened = card->geometry();
    // The band compared below begins 70 under the new bottom and ends 40 under the old one. A card
    // that shrank by 100 leaves a band 70 high; a much smaller change would leave next to nothing
    // to look at.
    ASSERT_LT(shortened.bottom(), tall.bottom() - 80);
    // Between the new card's shadow and the old bottom's, the screen shows
    // what a fresh drawing of the window shows.
    const QImage fresh = host.grab().toImage();
    // Declared outside the function that polls, so the last picture is kept and saved even when
    // the comparison fails, and the message can give the last difference.
    QImage drawn;
    int worst = 0;
    // The screen may lag behind the repaint, so the comparison is repeated. The worst difference
    // starts from 0 at each try, and up to 2 steps of lightness are let through as rounding.
    const bool same = test::waitUntil([&] {
        settle();
        drawn = screen();
        worst = 0;
        const double ratio = drawn.devicePixelRatio();
        for (int y = shortened.bottom() + 70; y <= tall.bottom() + 40; y += 2)
            for (int x = tall.left() + 40; x < tall.right() - 40; x += 8) {
                const QPoint at = (QPointF(x, y) * ratio).toPoint();
                worst = std::max(worst, std::abs(drawn.pixelColor(at).lightness() - fresh.pixelColor(at).lightness()));
            }
        return worst <= 2;
    });
    drawn.save(test::buildDir() + QStringLiteral("/shots/move-dialog-shortened-screen.png"));
    EXPECT_TRUE(same) << "an old shadow stays on the screen, off by " << worst;
    MoveDialog::shared().close();
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return !card->isVisible();
    }));
}

TEST_F(PaneViews, MoveDialogSearchesChoosesAndUndoes)
{
    const Node archive = add(NodeKind::folder, QStringLiteral("Archive"));
    add(NodeKind::folder, QStringLiteral("File 10"));
    add(NodeKind::folder, QStringLiteral("File 2"));
    add(NodeKind::folder, QStringLiteral("Recipes"));
    const Node report = add(NodeKind::page, QStringLiteral("Report"));
    DialogHost shown;
    QWidget& host = shown.host;
    MoveDialogLayer* layer = shown.layer;
    MoveDialog& dialog = MoveDialog::shared();
    dialog.open(library(), {report.id}, std::nullopt);
    settle();
    // An inactive window gives no widget the focus, so in that case the check is passed over
    // instead of running into the time limit.
    ASSERT_TRUE(test::waitUntil([&] { return layer->searchField()->hasFocus() || !host.isActiveWindow(); }));
    EXPECT_EQ(layer->title(), QStringLiteral("Move “Report”"));
    EXPECT_EQ(moveRows(layer), (QStringList{"Archive", "File 10", "File 2", "Recipes"}))
        << "beside the items: the library's order";
    // The backdrop fades in before the shot.
    test::waitUntil([&] { return layer->grab().toImage().pixelColor(5, 5) != QColor(0xF7, 0xF7, 0xF7); },
                    std::chrono::seconds(2));
    settle();
    shot(host, QStringLiteral("move-dialog"));

    QTest::keyClicks(layer->searchField(), QStringLiteral("file"));
    settle();
    EXPECT_EQ(dialog.query(), QStringLiteral("file"));
    // The same two folders now stand in the order of their numbers, which the search applies and
    // the unfiltered list above does not.
    EXPECT_EQ(moveRows(layer), (QStringList{"File 2", "File 10"}));
    shot(host, QStringLiteral("move-dialog-search"));
    layer->searchField()->setText(QString());
    // The query goes to the model directly, and the message quotes it in the case it was given.
    dialog.setQuery(QStringLiteral("Zz"));
    settle();
    EXPECT_EQ(layer->message(), QStringLiteral("No folders match “Zz”."));
    dialog.setQuery(QStringLiteral("arch"));
    settle();
    // Only "Archive" matches "arch", so Return in the search field chooses it without an arrow key
    // first.
    QTest::keyClick(layer->searchField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(library().node(report.id)->parentID, archive.id);
    EXPECT_EQ(library().undo().undoActionName(), QStringLiteral("Move to Archive"));
    ASSERT_FALSE(Toasts::shared().items().empty());
    EXPECT_EQ(Toasts::shared().items().back().title, QStringLiteral("“Report” moved to Archive"));

    // Arrows stop at the ends.
    dialog.open(library(), {report.id}, archive.id);
    settle();
    // Here false moves up and true moves down. Another step up at the first row stays there and
    // does not wrap round to the last.
    layer->arrow(false);
    EXPECT_EQ(layer->highlighted(), 0);
    layer->arrow(false);
    EXPECT_EQ(layer->highlighted(), 0);
    for (int i = 0; i < 10; ++i) layer->arrow(true);
    // rowCount includes the fixed rows for the parent and the top level, so the highlight runs
    // through those and the folders as one list.
    EXPECT_EQ(layer->highlighted(), static_cast<int>(dialog.offered().rowCount()) - 1);
    dialog.close();
    // The arguments are the earlier card height, the new one and the window's. With no earlier
    // height there is no edge to keep, so the card stays centred.
    EXPECT_EQ(MoveDialogLayer::offset(std::nullopt, 300, 700), 0);
    // A centred card that loses 100 in height would drop its top edge by 50, so it is moved up by
    // 50.
    EXPECT_EQ(MoveDialogLayer::offset(400, 300, 700), -50) << "shrinking keeps the top edge";
    // Keeping the top edge would take 300 / 2 = 150 downwards. But a centred card of 600 already
    // ends at 650, and 700 − 17.6 = 682.4 is the lowest allowed, so 32.4 is all that is left.
    EXPECT_DOUBLE_EQ(MoveDialogLayer::offset(300, 600, 700), 32.4) << "growing stops 17.6 above the bottom";
}

TEST_F(PaneViews, DetailsPanelCommitsTrimmedTitlesAndKeepsNotes)
{
    const Node file = add(NodeKind::file, QStringLiteral("Sunset.jpg"));
    QWidget host;
    host.resize(380, 520);
    ground(host, Qt::white);
    auto* facts = new QLabel(QStringLiteral("JPEG image · 2400 × 1600 · 1.2 MB"));
    auto* details =
        new ItemDetails(library(), *library().node(file.id), ItemNotes::fileCard(library(), file.id), facts, &host);
    details->setGeometry(26, 26, 328, 468);
    host.show();
    settle();
    EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("Sunset.jpg"));

    details->titleField()->setFocus();
    settle();
    // setPlainText stands in for typing and brings the outer spaces along. Return then has to trim
    // them in the stored title as well as in the field.
    details->titleField()->setPlainText(QStringLiteral("  Dusk.jpg  "));
    QTest::keyClick(details->titleField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(library().node(file.id)->title, QStringLiteral("Dusk.jpg"));
    EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("Dusk.jpg"));

    details->titleField()->setFocus();
    settle();
    details->titleField()->setPlainText(QStringLiteral("Other.jpg"));
    // Escape drops the text before the focus can leave, so the field returns to the stored title.
    QTest::keyClick(details->titleField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(library().node(file.id)->title, QStringLiteral("Dusk.jpg")) << "Escape writes nothing";
    EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("Dusk.jpg"));

    details->titleField()->setFocus();
    details->titleField()->setPlainText(QStringLiteral("   "));
    // Calls the commit directly. The blank text is trimmed to nothing, and the earlier title stays
    // in the library.
    details->commitTitle();
    EXPECT_EQ(library().node(file.id)->title, QStringLiteral("Dusk.jpg")) << "a blank title is never written";

    // Notes are written in the page editor and stored through the file
    // card's binding; leaving them writes at once.
    NotesEditor* notes = details->findChild<NotesEditor*>();
    // Both the editor and its text view are needed for the key clicks below, so the test stops
    // here if one is missing.
    ASSERT_TRUE(notes && notes->textView());
    notes->textView()->setFocus();
    QTest::keyClicks(notes->textView(), QStringLiteral("Taken from the pier."));
    QTest::keyClick(notes->textView(), Qt::Key_Return);
    QTest::keyClicks(notes->textView(), QStringLiteral("- [ ] print it"));
    // Moving the focus away is what writes the notes; there is no waiting for a timer before they
    // are read back.
    details->titleField()->setFocus();
    settle();
    ASSERT_TRUE(notesDocument(library(), file.id, false));
    // The checkbox line was typed as Markdown and has to come back as the same Markdown, whatever
    // the editor makes of it on screen.
    EXPECT_EQ(library().fileNotes(file.id), QStringLiteral("Taken from the pier.\n- [ ] print it"));
    EXPECT_GT(notes->height(), NotesEditor::minimumHeight + 10) << "the notes grow with their lines";
    shot(host, QStringLiteral("item-details"));
    EXPECT_EQ(linkURL(library(), file.id), std::nullopt) << "no links row";
}

// A hundred rows a page: exactly 100 children need no pager, 101 do, and
// the second page starts at its top. The row menu copies the item's link
// and says so; a new item goes under the lowest one, at the leftmost x; the
// menu is the list area's only; with a canvas the canvas trashes.
TEST_F(PaneViews, FolderListPagesCopiesPlacesAndTrashes)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("Hundreds"));
    QStringList ids;
    // The ids are kept in the order of creation, so the last one is later known to be the row
    // alone on the second page.
    for (int i = 0; i < 100; ++i) ids.append(add(NodeKind::page, QStringLiteral("Row %1").arg(i), folder.id).id);
    ListHost shown(library(), folder);
    const QString paneID = shown.paneID;
    QWidget& host = shown.host;
    PaneFolderList* list = shown.list;
    auto* pager = list->findChild<QWidget*>(QStringLiteral("PaneListPager"));
    // The pager exists even when it is not needed. It is hidden then, so a missing widget and a
    // hidden one are told apart.
    ASSERT_TRUE(pager);
    EXPECT_EQ(PaneFolderList::countText(list->slice()), QStringLiteral("100 items"));
    EXPECT_FALSE(pager->isVisible());

    ids.append(add(NodeKind::page, QStringLiteral("Row 100"), folder.id).id);
    // The list is told to read its folder again, so the check does not depend on when it would
    // notice the new page itself.
    list->rebuild();
    settle();
    // The list reads a page at a time: with more rows to come it shows "100+" and not a total.
    EXPECT_EQ(PaneFolderList::countText(list->slice()), QStringLiteral("100+ items"));
    ASSERT_TRUE(pager->isVisible());
    QList<ToolButton*> buttons = pager->findChildren<ToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_FALSE(buttons[0]->isEnabled()) << "Previous, on the first page";
    EXPECT_TRUE(buttons[1]->isEnabled());
    auto* scroll = list->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Scrolled to the end first, and checked to be away from 0, so that the 0 after the click
    // proves a reset and not a list that never moved.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(PaneFolderList::countText(list->slice()), QStringLiteral("1 item"));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the new page starts at its top";
    // Fetched again after the page changed, so the check looks at the buttons the pager has now.
    buttons = pager->findChildren<ToolButton*>();
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled()) << "Next, on the last page";
    shot(host, QStringLiteral("panes-folder-list-second-page"));

    // Copy link, then the same row says it was copied.
    const QString last = ids.back();
    list->setHovered(last);
    // Searches by the entry's id, because the title is what changes once the link is copied. The
    // item is returned as a copy and stays usable after the menu is rebuilt.
    const auto row = [&](const std::vector<MenuEntry>& entries) -> std::optional<MenuItem> {
        for (const MenuEntry& e : entries)
            if (e.kind == MenuEntry::Kind::item && e.item.id == u"copy-link") return e.item;
        return std::nullopt;
    };
    std::optional<MenuItem> copy = row(list->listMenu());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, QStringLiteral("Copy link"));
    // The menu must stay open after the click, or nobody would see the row change to "Copied
    // link".
    EXPECT_TRUE(copy->keepsOpen);
    const QPoint inList = list->mapTo(&host, QPoint(40, list->height() / 2));
    // Sent to the list at half its height, inside the rows' area, with the position given both in
    // the list's and in global coordinates. It opens the menu of the row hovered above.
    QContextMenuEvent click(QContextMenuEvent::Mouse, list->mapFrom(&host, inList), host.mapToGlobal(inList));
    QApplication::sendEvent(list, &click);
    ASSERT_TRUE(MenuCenter::shared().current());
    // The action comes from the entries built earlier, not from the open menu. The open menu must
    // change all the same.
    copy->action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("corbelia://item/") + last);
    const std::optional<MenuItem> copied = row(MenuCenter::shared().current()->entries);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->title, QStringLiteral("Copied link"));
    EXPECT_EQ(copied->icon, QStringLiteral("checkmark"));
    MenuCenter::shared().close();
    // Over the count line there is no menu.
    QContextMenuEvent onCount(QContextMenuEvent::Mouse, QPoint(40, 10), list->mapToGlobal(QPoint(40, 10)));
    // At 10 from the top the pointer is on the count line, which has no menu.
    QApplication::sendEvent(list, &onCount);
    EXPECT_FALSE(MenuCenter::shared().current());

    // A new item below the lowest, at the leftmost x.
    const Node small = add(NodeKind::folder, QStringLiteral("Two"));
    // Left at (-20, 100) and Low at (300, 400) put the smallest x and the greatest y on different
    // items. The new item must combine them: x is -20, and y is 400 + 250 = 650.
    library().savePositions({{add(NodeKind::page, QStringLiteral("Left"), small.id).id, QPointF(-20, 100)},
                             {add(NodeKind::page, QStringLiteral("Low"), small.id).id, QPointF(300, 400)}},
                            false);
    // This second list is never shown; creating an item needs the folder and the pane's id, not a
    // visible widget. The host owns it and deletes it.
    auto* two = new PaneFolderList(library(), paneID, small.id, &host);
    two->create(NodeKind::folder);
    const QList<Node> children = library().children(small.id);
    ASSERT_EQ(children.size(), 3);
    // The new item is found by its kind, as the other two are pages, so nothing depends on the
    // order in which children are returned.
    const auto made = std::find_if(children.cbegin(), children.cend(),
                                   [](const Node& n) { return n.kind == NodeKind::folder; });
    ASSERT_NE(made, children.cend());
    EXPECT_EQ(QPointF(made->x, made->y), QPointF(-20, 650));

    // With a canvas, the canvas trashes: the item leaves its selection too,
    // and its toast can take it back.
    CanvasModel canvas(library());
    // Selected beforehand, so the empty selection below shows that the trashing went through the
    // canvas.
    canvas.setSelection({last});
    PaneServices::shared().canvas = [&canvas] { return &canvas; };
    list->trash(last);
    // Taken back right after use, because the stored function refers to a local object that ends
    // with this test.
    PaneServices::shared().canvas = nullptr;
    EXPECT_TRUE(library().isTrashed(last));
    EXPECT_TRUE(canvas.selection().isEmpty());
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("“Row 100” moved to Trash"));
}

TEST_F(PaneViews, FolderListKeysPickOpenAndTrash)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("Projects"));
    const Node a = add(NodeKind::page, QStringLiteral("A"), folder.id);
    const Node b = add(NodeKind::page, QStringLiteral("B"), folder.id);
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    panes.open(folder.id, NodeKind::folder, std::nullopt);
    settle();
    const QString paneID = panes.activeID();
    PaneFolderList* list = window.layout->card(paneID)->findChild<PaneFolderList*>();
    ASSERT_TRUE(list);
    // Hands the key straight to the list and returns whether it was taken. Delivery thus needs no
    // focused widget, but the list still checks the window and the active pane itself.
    const auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        return list->handleKey(&event);
    };
    window.root.activateWindow();
    // The list takes keys only in an active window, and not every platform lets a test activate
    // one. The test is then skipped, since its failures would say nothing about the list.
    if (!window.root.isActiveWindow()) GTEST_SKIP() << "the offscreen window did not become active";
    EXPECT_FALSE(press(Qt::Key_Down)) << "the keyboard is the main view's";
    // Moves the keyboard to this pane; until then the same Down was refused.
    panes.setFocusID(paneID);
    // With nothing picked yet, Down starts at the first row.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(list->picked(), a.id);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(list->picked(), b.id) << "stops at the last row";
    EXPECT_TRUE(press(Qt::Key_Up, Qt::NoModifier));
    EXPECT_EQ(list->picked(), a.id);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(list->picked());
    // The first Escape was used up to clear the pick. The second finds nothing to do and is left
    // for others to handle.
    EXPECT_FALSE(press(Qt::Key_Escape)) << "nothing picked: Escape passes";
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(list->picked(), b.id) << "Up with nothing picked picks the last row";
    // "B" is the last row, so there is no row after it to take the pick, and "A" gets it.
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_TRUE(library().isTrashed(b.id));
    EXPECT_EQ(list->picked(), a.id) << "the pick moves to the row above the last";
    MoveDialog::shared().open(library(), {a.id}, folder.id);
    EXPECT_FALSE(press(Qt::Key_Down)) << "the dialog takes the keys";
    MoveDialog::shared().close();
    // The pick on "A" has survived the dialog, so Return works at once after it closes. The pane
    // then shows the page, with the folder on its back stack.
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(panes.pane(paneID)->nodeID, a.id) << "Return opens the pick in this pane";
    EXPECT_EQ(panes.pane(paneID)->back.size(), 1u);
}

TEST_F(PaneViews, TheLeftmostPaneOfAHiddenMainViewCarriesTheSwitcher)
{
    const Node page = add(NodeKind::page, QStringLiteral("Reading list"));
    const Node other = add(NodeKind::page, QStringLiteral("Notes"));
    // A window of 760 leaves 760 − 18 = 742 for the layout, which is under the limit of 770.
    Window window(QSize(760, 700));
    Panes& panes = Panes::shared();
    panes.open(other.id, NodeKind::page, std::nullopt);
    panes.open(page.id, NodeKind::page, std::nullopt);
    settle();
    const QString id = panes.activeID();
    EXPECT_EQ(window.layout->shown(), QStringList{id}) << "under 770 of real width one column shows";
    PaneCard* card = window.layout->card(id);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->switcher());
    ASSERT_TRUE(card->findChild<PaneSwitcher*>());
    const std::vector<MenuEntry> rows = PaneSwitcher::entries(id);
    // One entry for the main view and one for each pane in the order they were opened, which puts
    // the page opened last at index 2.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].item.title, QStringLiteral("Main view"));
    EXPECT_FALSE(rows[0].item.checked.value_or(false));
    EXPECT_EQ(rows[2].item.title, QStringLiteral("Reading list"));
    EXPECT_TRUE(rows[2].item.checked.value_or(false));
    // The default is the other way round here: the entry must say outright that it is unchecked,
    // whereas the main view's may also leave it unset.
    EXPECT_FALSE(rows[1].item.checked.value_or(true));
    EXPECT_FALSE(paneControls(card).contains(QStringLiteral("Pane size"))) << "one column: no size menu";
    shot(window.root, QStringLiteral("panes-switcher"));
    // Choosing the main view brings it forward in the single column, in place of the pane.
    rows[0].item.action();
    settle();
    EXPECT_EQ(window.layout->shown(), QStringList{Panes::mainID});
}

// A file pane has no header of its own: the viewer's header ends its pill
// with the pane's expand and close buttons and keeps the pane's room at its
// leading edge; a pane with a back stack or the switcher hands the viewer
// its title, which is cut in the middle when the pane is narrow.
TEST_F(PaneViews, AFilePaneHandsItsControlsAndTitleToTheViewer)
{
    const QString path = library().root() + QStringLiteral("/notes.txt");
    // Written before addFile, which reads the size from disk.
    ASSERT_TRUE(test::writeFile(path, "Plain words in a file.\n"));
    const Node file = addFile(QStringLiteral("file-in-pane"), QStringLiteral("notes.txt"), QStringLiteral("text/plain"));
    const QString longName =
        QStringLiteral("A rather long name for the quarterly report of the harbour committee on moorings, fees and the winter works, final.txt");
    ASSERT_TRUE(test::writeFile(library().root() + u'/' + longName, "Minutes.\n"));
    const Node report = addFile(QStringLiteral("long-file-in-pane"), longName, QStringLiteral("text/plain"));
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    panes.open(file.id, NodeKind::file, std::nullopt);
    settle();
    const QString id = panes.activeID();
    PaneCard* card = window.layout->card(id);
    ASSERT_TRUE(card);
    auto* screen = card->findChild<ViewerScreen*>();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(ViewerKeys::shared().paneEdit(file.id)) << "the pane shows the file, not editing it";
    EXPECT_FALSE(card->header()) << "the viewer's header is the pane's";
    // With no header above it, the viewer fills the whole card.
    EXPECT_EQ(screen->geometry(), card->rect());
    EXPECT_EQ(paneControls(card), (QStringList{"Expand pane", "Close pane"}));
    ViewerHeader* header = screen->header();
    // The margin actually used in the header's row. It is a whole number, while leadingInset keeps
    // the fraction.
    const auto leading = [&] { return header->layout()->contentsMargins().left(); };
    // Beside the main view, without a back stack: 2.2 and the header's 17.6.
    EXPECT_FALSE(header->paneTitle());
    // 2.2 + 17.6 = 19.8, which the layout rounds to 20.
    EXPECT_DOUBLE_EQ(header->leadingInset(), 2.2 + 17.6);
    EXPECT_EQ(leading(), 20);
    EXPECT_TRUE(header->titleLabel()->isVisible());
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("notes.txt"));
    // The pane's buttons end the viewer's pill, after its own tools.
    QList<GlassIconButton*> pillButtons = header->tools().pill()->findChildren<GlassIconButton*>();
    // At least two, because the expand button is reached below as the last but one.
    ASSERT_GE(pillButtons.size(), 2);
    EXPECT_EQ(pillButtons.back()->accessibleName(), QStringLiteral("Close pane"));
    shot(window.root, QStringLiteral("panes-file"));

    // Expanded, the pane is leftmost: the switcher is its title and the
    // window buttons' 92.8, less 4.4, keep clear of the title.
    pillButtons[pillButtons.size() - 2]->click();
    settle();
    ASSERT_EQ(panes.fullscreenID(), id);
    EXPECT_EQ(window.layout->card(id), card);
    // The same pointer as before: expanding must not rebuild the viewer, or its state would be
    // lost.
    EXPECT_EQ(card->findChild<ViewerScreen*>(), screen) << "the viewer and its session stay";
    EXPECT_EQ(paneControls(card), (QStringList{"Back to split view", "Close pane"}));
    ASSERT_TRUE(header->paneTitle());
    EXPECT_TRUE(header->paneTitle()->findChild<PaneSwitcher*>());
    EXPECT_FALSE(header->titleLabel()->isVisible());
    EXPECT_FALSE(header->fileGlyph()->isVisible());
    // 92.8 − 4.4 = 88.4, and with the header's 17.6 the title starts at 106.
    EXPECT_DOUBLE_EQ(header->leadingInset(), 88.4 + 17.6);
    EXPECT_EQ(leading(), 106);
    shot(window.root, QStringLiteral("panes-file-expanded"));
    panes.toggleFullscreen(id);
    settle();
    EXPECT_FALSE(header->paneTitle());
    EXPECT_EQ(leading(), 20);
    EXPECT_EQ(paneControls(card), (QStringList{"Expand pane", "Close pane"}));

    // Showing another file in the pane gives it a back stack: the back
    // button and the title, cut in the middle at the room the header leaves.
    panes.show(id, report);
    settle();
    // The pane now shows another file, so the card, the viewer and its header are all looked up
    // again instead of trusting the earlier pointers.
    card = window.layout->card(id);
    ASSERT_TRUE(card);
    screen = card->findChild<ViewerScreen*>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->node().id, report.id);
    header = screen->header();
    ASSERT_TRUE(header->paneTitle());
    EXPECT_TRUE(header->paneTitle()->findChild<PaneBack*>());
    auto* title = header->paneTitle()->findChild<CutLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->toolTip(), displayTitle(longName));
    // The back button is set 4.4 further out, which leaves 17.6 − 4.4 = 13.2.
    EXPECT_DOUBLE_EQ(header->leadingInset(), -4.4 + 17.6);
    ASSERT_TRUE(test::waitUntil([&] { return title->cut(); })) << "the pane is narrower than the name";
    EXPECT_TRUE(title->text().contains(QStringLiteral("…")));
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("A rather")));
    // Start and end of the name both survive, so the cut lies in the middle and the file's ending
    // stays readable.
    EXPECT_TRUE(title->text().endsWith(displayTitle(longName).right(5)));
    // The title and the pill have different parents, so both are mapped into the card's
    // coordinates before they are compared.
    const QRect titleBox(title->mapTo(card, QPoint(0, 0)), title->size());
    const QRect pillBox(header->tools().pill()->mapTo(card, QPoint(0, 0)), header->tools().pill()->size());
    EXPECT_LE(titleBox.right(), pillBox.left()) << "the title stops before the pill";
    shot(window.root, QStringLiteral("panes-file-back"));

    panes.requestClose(id);
    settle();
    EXPECT_FALSE(window.layout->card(id));
}

TEST_F(PaneViews, APicturePaneShowsTheItemsDetailsBesideIt)
{
    // Created before the registration, so that it is given the provider standing now and not the
    // one this test puts in its place.
    const ScopedProvider<ItemDetailsPanel> keepDetails(ItemDetailsPanel::current());
    ItemDetails::registerWithViewers(); // as the application does at start-up
    const QString path = library().root() + QStringLiteral("/harbour.png");
    // A real picture is written, since the viewer has to decode it before it knows the size.
    QImage picture(1600, 1000, QImage::Format_RGB32);
    picture.fill(QColor(70, 130, 180));
    ASSERT_TRUE(picture.save(path));
    const Node file = addFile(QStringLiteral("picture-in-pane"), QStringLiteral("harbour.png"), QStringLiteral("image/png"));
    Window window(QSize(1440, 900));
    Panes& panes = Panes::shared();
    panes.open(file.id, NodeKind::file, std::nullopt);
    settle();
    const QString id = panes.activeID();
    ASSERT_TRUE(window.layout->card(id));
    auto* viewer = window.layout->card(id)->findChild<ImageFileView*>();
    ASSERT_TRUE(viewer);
    auto* details = viewer->findChild<ItemDetails*>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->titleField()->toPlainText(), QStringLiteral("harbour.png"));
    // The natural size stays empty until the picture is loaded, and the line of facts is looked
    // for only after that.
    ASSERT_TRUE(test::waitUntil([&] { return viewer->natural().width() > 0; }, std::chrono::seconds(10)));
    settle();
    bool facts = false;
    // Just the beginning of the line is compared; the details after it are left open.
    for (QLabel* label : details->findChildren<QLabel*>())
        facts = facts || label->text().startsWith(QStringLiteral("PNG image · "));
    EXPECT_TRUE(facts);
    shot(window.root, QStringLiteral("panes-picture-details"));
    panes.requestClose(id);
    settle();
}

TEST_F(PaneViews, BrowseReferencesListsRecentItemsHiddenPanesAndClosing)
{
    QStringList ids;
    // One more than the menu lists, so "Item 0", the oldest, has to drop out.
    for (int i = 0; i < 6; ++i) ids.append(add(NodeKind::page, QStringLiteral("Item %1").arg(i)).id);
    // Turns a menu into plain strings: items by their title, labels in square brackets and all
    // else as a dash. Order and grouping can then be compared in one go.
    const auto titles = [](const std::vector<MenuEntry>& entries) {
        QStringList out;
        for (const MenuEntry& e : entries)
            out.append(e.kind == MenuEntry::Kind::item      ? e.item.title
                       : e.kind == MenuEntry::Kind::label   ? u'[' + e.text + u']'
                                                            : QStringLiteral("-"));
        return out;
    };
    // A model of its own, not the shared one, so the panes opened here have no layout and no
    // widgets.
    Panes panes;
    // The five most recently changed top-level items, newest first.
    EXPECT_EQ(titles(BrowseReferencesButton::entries(panes, Library::shared())),
              (QStringList{"Browse workspace", "-", "[Recent]", "Item 5", "Item 4", "Item 3", "Item 2", "Item 1"}));
    // Two panes in a strip too narrow for both: the hidden one is offered, and both close together.
    panes.setLayoutWidth(600);
    // Two columns at the least width and the gap need 308 + 8.8 + 308 = 624.8, more than the 600
    // set above, so one pane has to be hidden.
    panes.open(ids[1], NodeKind::page, std::nullopt);
    panes.open(ids[2], NodeKind::page, std::nullopt);
    std::vector<MenuEntry> entries = BrowseReferencesButton::entries(panes, Library::shared());
    const QStringList shown = titles(entries);
    ASSERT_GE(shown.size(), 3);
    EXPECT_TRUE(shown.contains(QStringLiteral("[Open beside]")));
    EXPECT_EQ(shown.back(), "Close 2 references");
    // The last entry closes the hidden pane together with the visible one. Afterwards the menu
    // ends with the recent items again, since there is nothing left to close.
    entries.back().item.action();
    EXPECT_TRUE(panes.panes().empty());
    EXPECT_EQ(titles(BrowseReferencesButton::entries(panes, Library::shared())).back(), "Item 1");
}
