// The viewer inside a page's embed card: the embed-bar header with the
// card's colours, a name that opens the file beside, the card's buttons at
// the end of the tool pill and the veil behind it; and the card showing it.
#include "interface/Glass.h"
#include "library/VouchedPlaces.h"
#include "library/Library.h"
#include "pages/blocks/EmbedCard.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/text/TextFileView.h"
#include "viewers/screen/ViewerScreen.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Writes a real file and returns a node pointing at it. The caller's folder must outlive the
// node's use, since QTemporaryDir deletes its content when it is destroyed. The id is the same on
// each call, so two such nodes do not belong in one library.
Node textFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    test::writeFile(path, "First line of the plan.\nSecond line.\n");
    Node node;
    node.id = QStringLiteral("plan");
    node.kind = NodeKind::file;
    node.title = name;
    node.path = path;
    VouchedPlaces::vouch({*node.path}); // linked on this computer
    node.byteSize = 36;
    return node;
}

// Finds the first descendant whose accessible name or text equals the name, or null when there is
// none. The match is exact, so "Open" does not pick up "Open beside".
QAbstractButton* buttonNamed(QWidget& root, const QString& name)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->accessibleName() == name || button->text() == name) return button;
    return nullptr;
}

} // namespace

// A page embed needs all three: embedded, given a bar, and not a pane. Only then do the lower
// header, the 63.8 inset and the veil appear; a pane ignores the bar it is given, and the full
// window keeps its own taller header.
TEST(ViewerEmbedBar, TheBarOnlyUnderAPageAndNotInAPane)
{
    QTemporaryDir folder;
    const Node node = textFile(folder, QStringLiteral("plan.txt"));
    const EmbedBarStyle bar{Qt::black, Qt::gray, Qt::white, [] {}, {}};
    struct Case {
        const char* name;
        bool embedded;
        bool pane;
        bool withBar;
        bool pageEmbed;
        int headerHeight;
        double inset;
    };
    const Case cases[] = {
        {"page embed", true, false, true, true, 57, 63.800000000000004},
        {"pane, even with a bar", true, true, true, false, 58, 0},
        {"embedded without a bar", true, false, false, false, 58, 0},
        {"full window", false, false, false, false, 70, 70.4},
    };
    for (const Case& c : cases) {
        // Declared before the screen, which takes pointers to both, so that they are destroyed
        // after it.
        FileEdit edit;
        FileSketch sketch;
        ViewerScreen::Options options{node, c.embedded, false, std::nullopt};
        // Having the callback is what marks a pane; the empty list it returns does not matter.
        if (c.pane) options.paneControls = [](QWidget*) { return QList<QWidget*>{}; };
        if (c.withBar) options.embedBar = bar;
        ViewerScreen screen(Library::shared(), options, &edit, &sketch);
        screen.resize(600, 400);
        EXPECT_EQ(screen.pageEmbed(), c.pageEmbed) << c.name;
        // Widget heights are whole pixels while insets keep their fraction, hence 57 here beside
        // an inset of 63.8 in the page embed row.
        EXPECT_EQ(screen.header()->height(), c.headerHeight) << c.name;
        EXPECT_DOUBLE_EQ(ViewerScreen::topInset(c.embedded, screen.pageEmbed()), c.inset) << c.name;
        EXPECT_EQ(screen.findChild<EmbedVeil*>() != nullptr, c.pageEmbed) << c.name;
    }
}

TEST(ViewerEmbedBar, TheNameOpensBesideAndTheCardsButtonsEndThePill)
{
    QTemporaryDir folder;
    const Node node = textFile(folder, QStringLiteral("Quarterly plan.txt"));
    int beside = 0;
    const QColor ink(28, 28, 30);
    const QColor grey(110, 110, 115);
    // In order: the title's colour, the colour of the details, the veil's ground, what a click on
    // the name does, and the maker of the card's buttons. The buttons are created under the parent
    // passed in, so Qt deletes them with it.
    EmbedBarStyle bar{ink, grey, QColor(244, 244, 247), [&] { ++beside; }, [](QWidget* parent) {
                          return QList<QWidget*>{new QPushButton(QStringLiteral("Open"), parent),
                                                 new QPushButton(QStringLiteral("Open beside"), parent)};
                      }};
    FileEdit edit;
    FileSketch sketch;
    ViewerScreen::Options options{node, true, false, std::nullopt};
    options.embedBar = bar;
    ViewerScreen screen(Library::shared(), options, &edit, &sketch);
    screen.resize(640, 420);
    screen.show();
    auto* text = screen.findChild<TextFileView*>();
    ASSERT_TRUE(text);
    ASSERT_TRUE(test::waitUntil([&] { return text->loaded(); }));
    EXPECT_GE(text->geometry().top(), screen.header()->height()) << "text starts below the bar";

    QAbstractButton* name = buttonNamed(screen, QStringLiteral("Open Quarterly plan.txt beside"));
    ASSERT_TRUE(name);
    EXPECT_EQ(screen.titleLabel()->parentWidget(), name) << "the title is part of the name button";
    name->click();
    EXPECT_EQ(beside, 1);
    // HexArgb writes the alpha first, so the ink (28, 28, 30) is looked for as #ff1c1c1e and the
    // grey (110, 110, 115) as #ff6e6e73.
    EXPECT_TRUE(screen.titleLabel()->styleSheet().contains(ink.name(QColor::HexArgb)));
    EXPECT_TRUE(screen.detailsLabel()->styleSheet().contains(grey.name(QColor::HexArgb)));

    // The card's two buttons come last in the tool pill.
    QAbstractButton* open = buttonNamed(screen, QStringLiteral("Open"));
    QAbstractButton* openBeside = buttonNamed(screen, QStringLiteral("Open beside"));
    ASSERT_TRUE(open && openBeside);
    auto* pill = qobject_cast<GlassPill*>(open->parentWidget());
    ASSERT_TRUE(pill);
    EXPECT_EQ(openBeside->parentWidget(), pill);
    // Only direct children are compared, because x() counts from the parent and deeper widgets
    // would use another origin. Hidden tools are skipped, as they take no place in the row.
    for (QWidget* other : pill->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != open && other != openBeside && other->isVisible()) {
            EXPECT_LT(other->x(), open->x()) << "the viewer's own tools come first";
        }
    }
    EXPECT_LT(open->x(), openBeside->x());

    // The veil lies behind the 57.2 bar, 63.8 tall, in the card's colour.
    auto* veil = screen.findChild<EmbedVeil*>();
    ASSERT_TRUE(veil);
    // Geometry is in whole pixels: 63.8 becomes 64 and 57.2 becomes 57, so the veil reaches 7
    // pixels below the header.
    EXPECT_EQ(veil->geometry(), QRect(0, 0, 640, 64));
    EXPECT_EQ(screen.header()->geometry(), QRect(0, 0, 640, 57));
    const QImage shot = screen.grab().toImage();
    shot.save(test::shotPath(QStringLiteral("viewer-embed-bar")));
    // A point close to the corner, away from the title and the buttons, so that the ground itself
    // is sampled.
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(244, 244, 247)) << "the veil's ground at the top";
}

TEST(ViewerEmbedBar, AFileEmbedShowsTheViewerUnderItsBar)
{
    QTemporaryDir folder;
    Library library(folder.filePath(QStringLiteral("library")));
    Node node = textFile(folder, QStringLiteral("plan.txt"));
    // The card's data carries only the id, kind and label; the path and size come from the node
    // stored here under that id.
    library.setNodes({{node.id, node}});
    // Takes the current file viewer before installPageEmbeds() changes it for all cards, and puts
    // it back at the end of the test. The card is declared later, so it is gone before that
    // happens.
    const test::Restore keep(EmbedCard::fileViewer());
    ViewerScreen::installPageEmbeds();
    // Records each request to open the file: the node's id, and true when it should open beside.
    // It is declared before the card, whose callback writes to it.
    std::vector<std::pair<QString, bool>> followed;
    EmbedCard card(QJsonObject{{QStringLiteral("id"), node.id},
                               {QStringLiteral("kind"), QStringLiteral("file")},
                               {QStringLiteral("label"), node.title}},
                   600, false, false, false, [&](const Node& n, bool b) { followed.emplace_back(n.id, b); }, {},
                   &library);
    card.resize(600, card.cardHeight());
    card.show();
    auto* viewer = card.findChild<ViewerScreen*>();
    ASSERT_TRUE(viewer);
    auto* text = viewer->findChild<TextFileView*>();
    ASSERT_TRUE(text);
    ASSERT_TRUE(test::waitUntil([&] { return text->loaded(); }));
    EXPECT_TRUE(viewer->pageEmbed());
    EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("embedHeader"))) << "the viewer draws the header";
    QAbstractButton* beside = buttonNamed(*viewer, QStringLiteral("Open beside"));
    QAbstractButton* open = buttonNamed(*viewer, QStringLiteral("Open"));
    ASSERT_TRUE(beside && open);
    open->click();
    beside->click();
    // The name in the bar acts like "Open beside", so the list below ends with two entries marked
    // true, after the false from "Open".
    buttonNamed(*viewer, QStringLiteral("Open plan.txt beside"))->click();
    EXPECT_EQ(followed, (std::vector<std::pair<QString, bool>>{
                            {node.id, false}, {node.id, true}, {node.id, true}}));
    card.grab().toImage().save(test::shotPath(QStringLiteral("page-embed-file-viewer")));
}

// Under the embed bar a picture's facts end with its pixel size once it is
// measured; a pane's header keeps the plain facts.
TEST(ViewerEmbedBar, APicturesFactsEndWithItsPixels)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("Sketch.png"));
    test::writeFile(png, test::pngOf(1200, 800, 0x3366CC));
    const QString svg = folder.filePath(QStringLiteral("Mark.svg"));
    // Has a width and a height of its own, yet its facts must read "Vector" and not 40 × 20.
    test::writeFile(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' "
                         "height='20' fill='red'/></svg>");
    // The file name serves as both id and title, which keeps the two pictures apart. The size is
    // set by hand to 2048, shown as "2 K", whatever the file really takes on disk.
    auto picture = [](const QString& path) {
        Node node;
        node.id = QFileInfo(path).fileName();
        node.kind = NodeKind::file;
        node.title = QFileInfo(path).fileName();
        node.path = path;
        VouchedPlaces::vouch({*node.path}); // linked on this computer
        node.byteSize = 2048;
        return node;
    };
    const EmbedBarStyle bar{Qt::black, Qt::gray, Qt::white, [] {}, {}};
    const struct {
        const char* name;
        QString path;
        bool pane;
        QString facts;
    } cases[] = {
        // Grouped as the locale groups, between non-breaking spaces.
        {"page embed", png, false, QStringLiteral("PNG · 2 K · ") + QLocale().toString(1200) + QStringLiteral("\u00A0×\u00A0800")},
        {"vector picture", svg, false, QStringLiteral("SVG · 2 K · Vector")},
        {"pane", png, true, QStringLiteral("PNG · 2 K")},
    };
    for (const auto& c : cases) {
        FileEdit edit;
        FileSketch sketch;
        ViewerScreen::Options options{picture(c.path), true, false, std::nullopt};
        if (c.pane) options.paneControls = [](QWidget*) { return QList<QWidget*>{}; };
        // The pane is given the bar as well, so its row shows that paneControls decides and the
        // pixel size stays out of the facts.
        options.embedBar = bar;
        ViewerScreen screen(Library::shared(), options, &edit, &sketch);
        screen.resize(700, 420);
        screen.show();
        if (!c.pane) {
            // Measuring finishes some time after show(), so the test waits for it. The vector
            // picture gets a value here too, although its facts do not print it.
            ASSERT_TRUE(test::waitUntil([&] { return screen.pixels().has_value(); })) << c.name;
        } else {
            // There is no event to wait for when nothing should happen, so the pending events run
            // once before the check.
            QCoreApplication::processEvents();
            EXPECT_FALSE(screen.pixels()) << c.name << ": nothing is measured";
        }
        EXPECT_EQ(screen.factsWithPixels(), c.facts) << c.name;
        // The label has to be refreshed when the measurement arrives; checking factsWithPixels()
        // alone would miss a header still showing the plain facts.
        EXPECT_EQ(screen.detailsLabel()->text(), c.facts) << c.name;
        if (!c.pane && c.path == png) {
            auto* view = screen.findChild<ImageFileView*>();
            ASSERT_TRUE(view);
            // Knowing the pixel size does not mean that the picture is decoded, so the shot waits
            // for that separately; otherwise it could show an empty view.
            ASSERT_TRUE(test::waitUntil([&] { return view->decoded() > 0; }));
            screen.grab().toImage().save(test::shotPath(QStringLiteral("viewer-embed-picture-facts")));
        }
    }
}
