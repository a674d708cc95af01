/*
 * Exercises the website screen in its two settings, inside a pane and over the full window, from
 * pure layout sums up to widgets that are shown, clicked and photographed. The fixture puts link
 * nodes in a test library, and the tests then place picture files or feed captures so that the
 * screen finds a picture or has to explain its absence. Panes, the menu centre, the capture queue
 * and the image store are shared objects, so state set in one test would reach the next unless it
 * is put back. Event rounds come before most checks on widgets, and background work is awaited by
 * condition.
 */
#include "SharedLibrary.h"
#include "support/NamedChild.h"
#include "support/TestSupport.h"

#include "canvas/model/CanvasModel.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "panes/ItemDetails.h"
#include "panes/PaneCard.h"
#include "panes/PaneServices.h"
#include "panes/Panes.h"
#include "panes/PanesLayout.h"
#include "interface/Buttons.h"
#include "interface/LayerPop.h"
#include "media/DiskImage.h"
#include "media/ImageStore.h"
#include "media/PictureCache.h"
#include "pages/screen/ScreenTrail.h"
#include "websites/LinkCapture.h"
#include "websites/LinkHeader.h"
#include "websites/LinkScreen.h"
#include "websites/ShotTiles.h"
#include "websites/TallImage.h"
#include "websites/WebsiteMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace corbelia;

namespace {

// Makes the folder on first use and writes over an earlier picture of the same name. The result of
// saving is not checked and nothing compares the pictures, so they are for looking at and cannot
// fail a test.
void shot(QWidget& widget, const QString& name)
{
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    widget.grab().save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// Handling one event can post another, such as a layout that asks for a repaint, hence several
// rounds. The number is fixed, so this does not wait for background work; the tests use waitUntil
// for that.
void settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// How far the middle of what the status card draws (icon, message and
// button) sits below the middle of the card, in points; none when the
// card is bare.
std::optional<double> inkBelowMiddle(QWidget& screen)
{
    // Found by object name, so renaming the card in the screen makes the result none, which the
    // caller counts as a failure.
    const QWidget* card = screen.findChild<QWidget*>(QStringLiteral("LinkPicture"));
    if (!card) return std::nullopt;
    const QImage seen = screen.grab().toImage();
    // The card's place in the screen's points is used directly as pixel coordinates in the grabbed
    // image, which holds for a grab at one pixel per point.
    const QRect box(card->mapTo(&screen, QPoint(0, 0)), card->size());
    // The card's own background. A pixel counts as ink when its three channel differences add up
    // to more than 60, so faint smoothing at the edges of letters is passed over.
    const QColor ground(242, 242, 247);
    int top = -1, bottom = -1;
    // Inside the rounded corners, where only the card's own drawing differs.
    for (int y = box.top() + 12; y < box.bottom() - 12; ++y)
        for (int x = box.left() + 12; x < box.right() - 12; ++x) {
            const QColor c = seen.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) > 60) {
                // One differing pixel settles a row, so the scan leaves it at once. Top keeps the
                // first such row and bottom moves on to the latest.
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    if (top < 0) return std::nullopt;
    // Both rows are inclusive, hence the 1. With ink on rows 200 to 289 in a card at 100 that is
    // 300 high, the ink's middle is 245 and the card's 250, giving -5: the ink sits 5 too high.
    return (top + bottom + 1) / 2.0 - (box.top() + box.height() / 2.0);
}

} // namespace

// Column measures are in units that are 1.1 points on screen, so 820 gives a picture 902 wide. At
// 1440 the side is 1309.1 - 820 - 272 = 217.1 units, or 238.8 points, which is rounded to 239 at
// both densities.
TEST(LinkScreenLayout, ColumnsOnTheWorkedExamples)
{
    // Wide: the picture in a column of 820, the details in their own area.
    const LinkScreen::Columns wide = LinkScreen::columns(1440, 1);
    EXPECT_FALSE(wide.narrow);
    EXPECT_NEAR(wide.column, 820, 1e-9);
    EXPECT_NEAR(wide.side, 1440 / 1.1 - 820 - 272, 1e-9);
    EXPECT_NEAR(wide.pictureWidth, 902, 1e-9);
    EXPECT_NEAR(wide.pictureX, 239, 1e-9) << "the pad lands on a whole pixel";
    EXPECT_NEAR(LinkScreen::columns(1440, 2).pictureX, 239, 1e-9);
    // 238.8 + 902: the details start from the pad before rounding. Starting from 239 would give
    // 1141 and miss the tolerance.
    EXPECT_NEAR(wide.detailsX, 1140.8, 0.1);
    // Narrow: the details above a picture 48 narrower than the screen.
    const LinkScreen::Columns narrow = LinkScreen::columns(700, 2);
    EXPECT_TRUE(narrow.narrow);
    // The 48 is in units too: 700 - 48 × 1.1 = 647.2, which leaves 26.4 on each side.
    EXPECT_NEAR(narrow.pictureWidth, 647.2, 0.1);
    EXPECT_NEAR(narrow.pictureX, 26.5, 1e-9) << "26.4 on a whole pixel of a double-density screen";
}

TEST(LinkScreenLayout, ShownAddresses)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"https://www.example.com/", "example.com"},
        {"http://example.com/a/b/", "example.com/a/b"},
        {"https://wwwexample.com", "wwwexample.com"},
        {"ftp://example.com/", "ftp://example.com"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownAddress(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown)) << c.address;
}

// Gives each test a library with link nodes in it, and clears the shared panes and menu
// afterwards.
class LinkScreens : public test::SharedLibrary {
protected:
    // The address is written straight to the database, so the library has to refresh before it
    // knows of it. The node is then read again by id, because the one returned by add was made
    // before the address was set.
    Node link(const QString& title, const QString& url)
    {
        Node made = add(NodeKind::link, title);
        library().db()->run(QStringLiteral("UPDATE nodes SET url = ? WHERE id = ?"), {url, made.id});
        library().refresh();
        return *library().node(made.id);
    }
    // Panes and the menu go before the base class takes the library down, since they show its
    // nodes. The front id is asked for afresh on each turn because closing changes the list.
    void TearDown() override
    {
        while (!Panes::shared().panes().empty()) Panes::shared().close(Panes::shared().panes().front().id);
        MenuCenter::shared().close();
        test::SharedLibrary::TearDown();
    }
};

TEST_F(LinkScreens, TheMenuCopiesTheLinkAndSaysSo)
{
    const Node site = link(QStringLiteral("Seeds"), QStringLiteral("https://www.example.com/seeds/"));
    std::vector<MenuEntry> entries = websiteMenuEntries(library(), site, QStringLiteral("website-more:") + site.id);
    // Asserted rather than expected, because the lines below index the entries by position.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].item.title, "Open in browser");
    EXPECT_EQ(entries[2].item.title, "Take the picture again");
    EXPECT_EQ(entries[2].item.icon, QStringLiteral("arrow.clockwise"));
    EXPECT_EQ(entries[1].item.title, "Copy link");
    EXPECT_TRUE(entries[1].item.keepsOpen);
    EXPECT_FALSE(entries[1].item.disabled);
    // Runs the action directly, without a menu on screen. The clipboard must get the full address
    // with scheme and final slash, not the shortened form shown to people.
    entries[1].item.action();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://www.example.com/seeds/"));
    // The last argument asks for the entry as it reads just after copying: a new title and a tick
    // in the same position.
    const std::vector<MenuEntry> copied = websiteMenuEntries(library(), site, QStringLiteral("m"), true);
    EXPECT_EQ(copied[1].item.title, "Copied link");
    EXPECT_EQ(copied[1].item.icon, QStringLiteral("checkmark"));
    // Without an address there is nothing to copy.
    const Node bare = add(NodeKind::link, QStringLiteral("Nowhere"));
    EXPECT_TRUE(websiteMenuEntries(library(), bare, QStringLiteral("m"))[1].item.disabled);
}

// A link pane: the website's picture in its column with the details beside
// it, the options button in the pill, and the card that says when there is
// no picture.
TEST_F(LinkScreens, ALinkPaneShowsThePictureAndTheDetails)
{
    const Node site = link(QStringLiteral("Garden seeds"), QStringLiteral("https://www.example.com/seeds/"));
    const Node bare = link(QStringLiteral("No picture"), QStringLiteral("https://example.org/"));
    QImage picture(1200, 2000, QImage::Format_RGB32);
    picture.fill(QColor(0xF4, 0xEF, 0xE6));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 1200, 260), QColor(0x2F, 0x6B, 0x3F));
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(90);
        p.setFont(font);
        p.drawText(QRect(60, 60, 1100, 160), Qt::AlignVCenter, QStringLiteral("Garden seeds"));
        for (int i = 0; i < 12; ++i) p.fillRect(QRect(60, 340 + i * 120, 1000 - (i % 3) * 200, 40), QColor(0xC9, 0xC2, 0xB4));
    }
    // The picture goes exactly where the library looks for this node's shot, so the screen finds
    // it without any capture. The format is taken from that path's suffix.
    const QString file = library().shotURL(site.id);
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(picture.save(file, QFileInfo(file).suffix().toUtf8().constData()));

    CanvasModel canvas(library());
    PaneServices& services = PaneServices::shared();
    // The services are shared and the hook below refers to the local canvas, so they must not
    // outlast this test. Being declared after the canvas, this guard is destroyed before it.
    const test::Restore registered(services);
    services.canvas = [&canvas] { return &canvas; };
    // A pane's screen gets no canvas and no point to grow from, and true for the flag that the
    // full-window test passes as false.
    services.linkScreen = [](Library& library, const Node& node, QWidget* parent) -> QWidget* {
        return new LinkScreen(library, node, nullptr, std::nullopt, true, parent);
    };
    services.websiteMenuEntries = [](const Library& library, const Node& node, const QString& id) {
        return websiteMenuEntries(library, node, id);
    };

    QWidget root;
    root.resize(1440, 900);
    auto* layout = new PanesLayout(library(), new QWidget, &root);
    layout->setGeometry(QRect(9, 9, 1422, 882));
    root.show();
    settle();
    Panes& panes = Panes::shared();
    panes.open(site.id, NodeKind::link, std::nullopt);
    panes.toggleFullscreen(panes.activeID());
    settle();
    PaneCard* card = layout->card(panes.activeID());
    ASSERT_TRUE(card);
    auto* screen = card->findChild<LinkScreen*>();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->hasPicture());
    EXPECT_EQ(screen->menuID(), QStringLiteral("website-more:") + site.id);
    const GlassIconButton* options = test::namedChild<GlassIconButton>(*card, QStringLiteral("Website options"));
    EXPECT_TRUE(options && options->isVisible());
    // The search also returns hidden buttons, so visibility is checked before clicking.
    for (GlassIconButton* button : card->findChildren<GlassIconButton*>())
        if (button->accessibleName() == QStringLiteral("Website options") && button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("website-more:") + site.id));
    MenuCenter::shared().close();
    ASSERT_TRUE(screen->details());
    EXPECT_GT(screen->details()->mapTo(screen, QPoint(0, 0)).x(), screen->width() / 2) << "wide: the details beside";
    shot(root, QStringLiteral("pane-link-wide"));

    // Narrow: the details above the picture.
    root.resize(760, 900);
    layout->setGeometry(QRect(9, 9, 742, 882));
    settle();
    EXPECT_LT(screen->details()->mapTo(screen, QPoint(0, 0)).x(), 40);
    shot(root, QStringLiteral("pane-link-narrow"));

    panes.open(bare.id, NodeKind::link, std::nullopt);
    settle();
    // The first link's screen may still be among the children, so the right one is picked by node
    // id and by being visible.
    LinkScreen* missing = nullptr;
    for (LinkScreen* s : root.findChildren<LinkScreen*>())
        if (s->node().id == bare.id && s->isVisible()) missing = s;
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->hasPicture());
    shot(root, QStringLiteral("pane-link-missing"));
}

// The card says why there is no picture: one is being taken, the network
// is away, or the page could not be shown; "Try again" asks once more and
// the picture replaces the card when it comes.
TEST_F(LinkScreens, TheCardSaysWhyThereIsNoPictureAndTryAgainTakesItAgain)
{
    LinkCapture& capture = LinkCapture::shared();
    capture.resetForTesting();
    capture.useLibrary(library());
    std::vector<WebShot::Done> asked;
    capture.setShooterForTesting([&](const QUrl&, double, bool, WebShot::Done done) { asked.push_back(std::move(done)); });
    const Node site = link(QStringLiteral("Seeds"), QStringLiteral("https://example.com/seeds"));
    LinkScreen screen(library(), site, nullptr, std::nullopt, true);
    screen.resize(1440, 900);
    screen.show();
    // Icon, message and the button when there is one stand as one column in
    // the middle of the card.
    const auto state = [&](const char* name) {
        // Each state is settled before it is measured. A card that is missing or bare fails as
        // well and prints 999 as its offset; the result tells whether the button is on show.
        settle();
        shot(screen, QStringLiteral("website-") + QLatin1String(name));
        auto* again = screen.findChild<AccentButton*>(QStringLiteral("TryAgain"));
        const std::optional<double> off = inkBelowMiddle(screen);
        EXPECT_TRUE(off && std::abs(*off) <= 3) << name << " " << off.value_or(999);
        return again && again->isVisible();
    };
    // With no picture on disk and no capture under way, the screen reports a failure, so "Try
    // again" is offered from the start.
    EXPECT_EQ(screen.status(), LinkScreen::Status::failed);
    EXPECT_TRUE(state("failed"));
    {
        auto* again = screen.findChild<AccentButton*>(QStringLiteral("TryAgain"));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->title(), QStringLiteral("Try again"));
        EXPECT_EQ(again->icon(), QStringLiteral("arrow.clockwise"));
    }

    capture.capture(site.id, QUrl(QStringLiteral("https://example.com/seeds")));
    // The shooter may be called later than the request, so the test waits for the callback to
    // arrive before using it.
    EXPECT_TRUE(test::waitUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(screen.status(), LinkScreen::Status::pending);
    EXPECT_FALSE(state("pending")) << "no button while the picture is being taken";

    capture.networkChanged(false);
    asked.at(0)(WebShot::Failure::offline());
    EXPECT_EQ(screen.status(), LinkScreen::Status::offline);
    EXPECT_EQ(LinkScreen::message(screen.status()),
              QStringLiteral("This computer was offline. The picture comes once it’s back online."));
    ASSERT_TRUE(state("offline"));

    // The network has not been reported back at this point, yet the click must still start a
    // second capture.
    QTest::mouseClick(screen.findChild<AccentButton*>(QStringLiteral("TryAgain")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(screen.status(), LinkScreen::Status::pending);
    WebShot::Page page;
    page.image = QImage(1440, 5000, QImage::Format_RGB32);
    page.image.fill(QColor(40, 120, 200));
    page.title = QStringLiteral("Seeds for spring");
    asked.at(1)(page);
    ASSERT_TRUE(test::waitUntil([&] { return screen.hasPicture(); }));
    // Having a picture and having its tiles are separate steps. Grabbing after the first alone
    // could catch the screen before the picture is drawn.
    ASSERT_TRUE(test::waitUntil([&] {
        auto* image = screen.findChild<TallImage*>();
        return image && image->hasTiles();
    }));
    settle();
    shot(screen, QStringLiteral("website-picture"));
    EXPECT_EQ(library().node(site.id)->title, QStringLiteral("Seeds")) << "a title the person gave stays";
    const QImage seen = screen.grab().toImage();
    // x is 239 + 300 = 539, well inside the picture, which runs from 239 to 1141. The card's
    // background has a blue of 247, so a card still in place would miss 200 by far more than the
    // 12 allowed.
    const QColor inside = seen.pixelColor(int(LinkScreen::columns(1440, 1).pictureX + 300), 400);
    EXPECT_NEAR(inside.blue(), 200, 12) << inside.name().toStdString();
    capture.resetForTesting();
}

// Full-window, the website grows out of the point it was opened from, with a
// header: the trail from the top of the space to the website and the pill
// with its menu. The header goes while a file is over the screen or the
// screen leaves, and going back with no history closes the screen.
TEST_F(LinkScreens, AFullWindowWebsiteGrowsWithItsHeader)
{
    const Node folder = add(NodeKind::folder, QStringLiteral("Reading"));
    const Node site = link(QStringLiteral("Garden seeds"), QStringLiteral("https://www.example.com/seeds/"));
    library().move({site.id}, folder.id);
    QImage picture(1440, 3000, QImage::Format_RGB32);
    picture.fill(QColor(0xF4, 0xEF, 0xE6));
    // The painter is a temporary that ends with this statement, so the image is free to be saved
    // below.
    QPainter(&picture).fillRect(QRect(0, 0, 1440, 300), QColor(0x2F, 0x6B, 0x3F));
    const QString file = library().shotURL(site.id);
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(picture.save(file, QFileInfo(file).suffix().toUtf8().constData()));

    // The anchor is the point as a share of the size: 360 / 1440 = 0.25 and 675 / 900 = 0.75.
    // Without a point, or with a width of zero that cannot be divided by, it is the centre.
    EXPECT_EQ(LinkScreen::anchor(std::nullopt, QSizeF(1440, 900)), QPointF(0.5, 0.5));
    EXPECT_EQ(LinkScreen::anchor(QPointF(360, 675), QSizeF(1440, 900)), QPointF(0.25, 0.75));
    EXPECT_EQ(LinkScreen::anchor(QPointF(360, 675), QSizeF(0, 900)), QPointF(0.5, 0.5));
    // Until both the screen and the pill have a width the trail is not limited; after that the sum
    // here leaves 1250.4 points.
    EXPECT_TRUE(std::isinf(LinkHeader::trailRoom(0, 106, 44)));
    EXPECT_TRUE(std::isinf(LinkHeader::trailRoom(1440, 106, 0)));
    EXPECT_DOUBLE_EQ(LinkHeader::trailRoom(1440, 106, 44), 1440 - 106 - 13.2 - 26.4 - 44);

    CanvasModel canvas(library());
    canvas.setOpenLink(*library().node(site.id));

    // While the tiles are cut, the screen shows the top its card drew, as the
    // card's own request left it in the picture memory.
    std::optional<bool> cut;
    ImageStore::shared().cutTop(file, [&](bool ok) { cut = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return cut.has_value(); }));
    ASSERT_TRUE(*cut);
    const std::optional<QString> top = ImageStore::shared().existingTop(file);
    ASSERT_TRUE(top);
    // The request has to match the card's in every field, since the cache key is made from it and
    // a different size or alignment would miss the entry.
    const std::optional<ImageStore::Request> cardAsked = DiskImage::request(
        DiskImage::Input{top, canvas.cardZoom() * 240 * 1.1 * 2, true, Qt::AlignTop | Qt::AlignHCenter,
                         QSizeF(240, 150), std::nullopt, 0, {}});
    ASSERT_TRUE(cardAsked);
    // The saved picture is green at the top, so magenta in the preview can only have come from the
    // picture memory.
    QImage drawn(480, 300, QImage::Format_RGB32);
    drawn.fill(Qt::magenta);
    ImageStore::shared().cache().insert(drawn, ImageStore::shared().cacheKey(*cardAsked), drawn.sizeInBytes());

    QWidget window;
    window.resize(1440, 900);
    auto* screen = new LinkScreen(library(), *library().node(site.id), &canvas, QPointF(360, 675), false, &window);
    screen->setGeometry(window.rect());
    // Checked before the window is shown: the screen must not have grown yet, and the preview must
    // already be available for its first frame.
    EXPECT_FALSE(screen->grown());
    const std::optional<QImage> preview = screen->preview(file);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pixelColor(10, 10), QColor(Qt::magenta));
    window.show();
    // Positions are read only once the growth has come to rest, because the header checks below
    // compare exact places.
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->grown() && screen->pop()->phase() == LayerPopView::Phase::shown && screen->pop()->settled();
    }));
    ASSERT_TRUE(screen->header());
    EXPECT_TRUE(screen->header()->isVisible());
    EXPECT_EQ(screen->header()->trail()->findChild<ItemTrail*>()->shownTitles().last(), QStringLiteral("Garden seeds"));
    EXPECT_TRUE(screen->header()->trail()->findChild<ItemTrail*>()->shownTitles().contains(QStringLiteral("Reading")));
    EXPECT_EQ(screen->header()->trail()->x(), 106) << "right of the window buttons";
    // QRect's right edge is the last column inside it, so 1 is added to get the true edge. The gap
    // of 13.2 is the same one trailRoom takes off.
    EXPECT_NEAR(screen->header()->actionsPill()->geometry().right() + 1, 1440 - 13.2, 1);
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<TallImage*>() && screen->findChild<TallImage*>()->hasTiles(); }));
    settle();
    shot(window, QStringLiteral("website-screen"));

    // A capture that gives the link a longer title while its screen is open:
    // the header makes room for it at once, without a resize.
    ScreenTrail* trail = screen->header()->trail();
    const int was = trail->width();
    Node retitled = *library().node(site.id);
    retitled.title = QStringLiteral("Garden seeds for a long and sunny spring");
    // No events are run between this and the width checks, so they hold only if the header lays
    // itself out within the call. Settling first would hide a late update.
    library().setNode(retitled);
    ItemTrail* items = trail->findChild<ItemTrail*>();
    EXPECT_EQ(items->shownTitles().last(), retitled.title);
    EXPECT_GT(trail->width(), was);
    EXPECT_EQ(trail->width(), trail->sizeHint().width());
    EXPECT_LE(items->geometry().right(), trail->rect().right()) << "the title is not cut by the trail's old width";
    settle();
    shot(window, QStringLiteral("website-screen-retitled"));

    // The pill's button opens the website's menu under the pill.
    GlassIconButton* options = screen->header()->findChild<GlassIconButton*>(QStringLiteral("websiteOptions"));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->accessibleName(), QStringLiteral("Website options"));
    QTest::mouseClick(options, Qt::LeftButton);
    settle();
    // The full-window menu has a plain id, while a pane's menu adds the node's id to it.
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("website-more")));
    EXPECT_EQ(MenuCenter::shared().current()->entries.size(), 3u);
    EXPECT_TRUE(options->active()) << "shown pressed while its menu is open";
    screen->header()->toggleMenu();
    EXPECT_FALSE(MenuCenter::shared().current().has_value()) << "the button closes its menu again";
    EXPECT_FALSE(options->active());

    screen->setHeaderShown(false);
    EXPECT_FALSE(screen->header()->isVisible()) << "a file is open over the screen";
    screen->setHeaderShown(true);
    EXPECT_TRUE(screen->header()->isVisible());
    // This hides the header through the canvas rather than by setHeaderShown, which is still true.
    // That is why clearing the leaving node is enough to bring the header back.
    canvas.setLeavingScreen(*library().node(site.id));
    EXPECT_FALSE(screen->header()->isVisible()) << "hidden at once while the screen leaves";
    canvas.setLeavingScreen(std::nullopt);
    EXPECT_TRUE(screen->header()->isVisible());

    screen->header()->goBack();
    EXPECT_FALSE(canvas.openLink().has_value()) << "nothing to go back to: the screen closes";
}
