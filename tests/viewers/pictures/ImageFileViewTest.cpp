/*
 * Checks how pictures are sized, decoded, zoomed and described, first as plain calculations and
 * then in live viewers. The size tests call static functions with worked numbers; the viewer tests
 * write a checkered picture to a temporary folder, open a view on it and wait on the event loop,
 * because decodes finish after show() has returned. The expected scales there come from the same
 * fitScale that the size tests pin down, so a change to its insets shows up in both. Key handling
 * also depends on shared state, the viewer key registry and the scoped providers, which a test
 * fills in and has to empty again.
 */
#include "platform/ByteSize.h"
#include "support/TestSupport.h"
#include "interface/ZoomControl.h"
#include "library/Library.h"
#include "media/AnimatedFrames.h"
#include "sketch/FileSketch.h"
#include "viewers/pictures/ImageFileView.h"
#include "viewers/screen/ViewerKeys.h"
#include "viewers/MediaTestSupport.h"
#include "viewers/pictures/PictureDetails.h"
#include "viewers/ViewerStandIns.h"
#include "viewers/pictures/ZoomingImage.h"
#include "chrome/CanvasSurfaces.h"
#include "chrome/ChromeServices.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

using namespace corbelia;
using namespace corbelia::test;

namespace {

// Writes a grab of the widget as a PNG under the build folder, for people to look at. No test
// compares these images, so a changed look alone fails nothing here.
void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    widget.grab().toImage().save(buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
}

// A picture with a pattern that shows at a glance how it is scaled.
QString writeChart(const QString& path, int width, int height)
{
    // Squares of 40 pixels are blue where column plus row is even, so the top left one is blue and
    // its neighbours stay light.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    for (int x = 0; x < width; x += 40)
        for (int y = 0; y < height; y += 40)
            if ((x / 40 + y / 40) % 2 == 0) p.fillRect(x, y, 40, 40, QColor(60, 120, 200));
    p.setPen(QPen(Qt::red, 4));
    p.drawLine(0, 0, width, height);
    // The painter has to let go of the image before it is saved.
    p.end();
    // The file's ending picks the format, which is how the same helper writes both chart.png and
    // large.jpg. EXPECT is used because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_TRUE(image.save(path));
    return path;
}

// The id is the same for each node made here; only title and size differ between tests.
Node pictureNode(const QString& title, qint64 size)
{
    Node node;
    node.id = QStringLiteral("picture");
    node.title = title;
    node.byteSize = size;
    return node;
}

} // namespace

TEST(PictureViewerSizes, FitCapsSharperDecodesAndSteps)
{
    // Expected scale for a picture in an area with the given room above. Small pictures stay at
    // 1.0, and an unknown size of 0 x 0 gives 1.0 too, with no division by zero. For 4000 x 1000
    // the width decides: 1200 - 52.8 leaves 1147.2, and divided by 1.1 and 4000 that is about
    // 0.261. For 1000 x 4000 the height decides: 900 - 26.4 - 70.4 leaves 803.2, about 0.183.
    struct Fit {
        QSizeF natural, area;
        double top, scale;
    };
    for (const Fit& f : {Fit{{300, 200}, {1200, 900}, 26.4, 1.0}, Fit{{0, 0}, {1200, 900}, 26.4, 1.0},
                         Fit{{4000, 1000}, {1200, 900}, 26.4, (1200 - 52.8) / 1.1 / 4000},
                         Fit{{1000, 4000}, {1200, 900}, 26.4, (900 - 26.4 - 70.4) / 1.1 / 4000}})
        EXPECT_DOUBLE_EQ(ImageFileView::fitScale(f.natural, f.area, f.top), f.scale);

    // The cap is the long side at which the picture holds 100 million pixels: for a 3:2 shape, the
    // square root of 100 million x 1.5, about 12247.
    EXPECT_NEAR(ImageFileView::decodeCap({12000, 8000}), 12247.4, 0.1);
    // By pixel count alone this thin strip could be far longer, so a fixed ceiling of 16384 takes
    // over.
    EXPECT_EQ(ImageFileView::decodeCap({100000, 10}), 16384);
    // Input and result of the choice of a sharper decode: the long side decoded so far, the scale
    // shown, and the side to decode next, or nothing if the present one will do.
    struct Sharper {
        QSizeF natural;
        double decoded, scale;
        std::optional<int> side;
    };
    // The needed side is the long side x scale x 2.2, so 12000 x 0.25 gives 6600 and the answer is
    // 8192. A decode within 5 % of the need is kept: 4096 x 1.05 is 4300.8, above 4224. A decoded
    // side of 0 means there is nothing yet to sharpen, so no side comes back.
    const Sharper cases[] = {
        {{12000, 8000}, 4096, 0.25, 8192},       // needed 6600
        {{12000, 8000}, 8192, 0.5, 12000},       // needed 13200, cut to the long side
        {{12000, 8000}, 12000, 2, std::nullopt}, // at the cap
        {{30000, 20000}, 8192, 1, 12248},        // about 100 million pixels
        {{12000, 8000}, 4096, 0.16, std::nullopt}, // 4096 x 1.05 reaches 4224
        {{12000, 8000}, 0, 1, std::nullopt},
    };
    for (const Sharper& c : cases) EXPECT_EQ(ImageFileView::sharperSide(c.natural, c.decoded, c.scale), c.side);

    // One step multiplies or divides by 1.25, and 1 / 1.25 is 0.8. At the limits 8 and 0.05 a step
    // returns its input unchanged.
    EXPECT_DOUBLE_EQ(ImageFileView::zoomedIn(1), 1.25);
    EXPECT_DOUBLE_EQ(ImageFileView::zoomedIn(8), 8);
    EXPECT_DOUBLE_EQ(ImageFileView::zoomedOut(0.05), 0.05);
    EXPECT_DOUBLE_EQ(ImageFileView::zoomedOut(1), 0.8);
}

TEST(PictureViewerSizes, DetailsLayoutAndFacts)
{
    // The switch to the wide layout lies just above 792, so 792 itself is still narrow.
    EXPECT_TRUE(PictureDetailsLayout::isWide(793));
    EXPECT_FALSE(PictureDetailsLayout::isWide(792));
    struct Narrow {
        double height, ideal, column;
    };
    // The narrow column gets its ideal height unless a limit is lower. At 600 high the limit is 55
    // %, so 330; at 400 it is what leaves the picture 240, so 160. An ideal of 120 is under both
    // and is kept.
    for (const Narrow& n : {Narrow{600, 1000, 330}, Narrow{400, 1000, 160}, Narrow{600, 120, 120}}) {
        const auto placed = PictureDetailsLayout::place(QRectF(0, 0, 700, n.height), false, n.ideal);
        EXPECT_EQ(placed.column.height(), n.column) << n.height;
        EXPECT_EQ(placed.picture.top(), n.column);
        EXPECT_EQ(placed.picture.height(), n.height - n.column);
    }
    // Wide is forced on an area narrower than the column. The column keeps its 299.2 and sticks
    // out past the 200, while the picture's width stops at 0 instead of going negative.
    const auto tight = PictureDetailsLayout::place(QRectF(0, 0, 200, 500), true, 0);
    EXPECT_EQ(tight.picture.width(), 0);
    EXPECT_EQ(tight.column, QRectF(0, 0, 299.2, 500));

    // No-break spaces surround the multiplication sign, and the digits are grouped by the locale.
    // Building the text through QLocale keeps the test independent of the machine's language.
    const QString grouped = QLocale().toString(4032) + QStringLiteral("\u00A0\u00D7\u00A0") + QLocale().toString(3024);
    EXPECT_TRUE(PictureFacts::summary(QStringLiteral("IMG.heic"), 2'400'000, {4032, 3024}, QStringLiteral("/a/IMG.heic"))
                    .startsWith(QStringLiteral("HEIC image \u00B7 ")));
    EXPECT_TRUE(PictureFacts::summary(QStringLiteral("IMG.heic"), 2'400'000, {4032, 3024}, QStringLiteral("/a/IMG.heic"))
                    .endsWith(QStringLiteral(" \u00B7 ") + grouped));
    // Facts that are missing drop out together with their separator: a 0 x 0 size leaves no
    // dimensions, and below, no byte size and no file ending leave just "Image".
    EXPECT_EQ(PictureFacts::summary(QStringLiteral("a.png"), 2'400'000, {0, 0}, QString()),
              QStringLiteral("PNG image \u00B7 ") + formatByteSize(2'400'000).replace(u' ', QChar(0x00A0)));
    EXPECT_EQ(PictureFacts::summary(QStringLiteral("scan"), std::nullopt, {0, 0}, QString()), QStringLiteral("Image"));
    // An SVG says "Vector" in place of its dimensions, even though 512 x 256 is passed in.
    EXPECT_EQ(PictureFacts::summary(QStringLiteral("logo.svg"), std::nullopt, {512, 256}, QStringLiteral("/a/logo.svg")),
              QStringLiteral("SVG image \u00B7 Vector"));
}

TEST(AnimatedFramesTest, BudgetsAndRealAnimations)
{
    // The long side to which frames are shrunk so that all of them together hold about 16.8
    // million pixels; nothing means they fit as they are. Two square frames get 2896, as 2 x 2896
    // x 2896 is 16,773,632. Ten frames of 16 x 16 need no shrinking.
    struct Side {
        int count;
        double width, height;
        std::optional<int> side;
    };
    for (const Side& s : {Side{2, 8000, 8000, 2896}, Side{500, 480, 270, 244}, Side{1000, 1920, 1080, 173},
                          Side{10, 16, 16, std::nullopt}})
        EXPECT_EQ(AnimatedFrames::sideFor(s.count, s.width, s.height), s.side) << s.count;
    // A delay of 0 or a missing one becomes 0.1 seconds; other values pass through.
    EXPECT_EQ(AnimatedFrames::delayOf(0), 0.1);
    EXPECT_EQ(AnimatedFrames::delayOf(std::nullopt), 0.1);
    EXPECT_EQ(AnimatedFrames::delayOf(0.25), 0.25);

    QTemporaryDir dir;
    // One second at 10 frames a second, hence the ten frames and the delays of 0.1 expected below.
    const QStringList tenFrames{"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10"};
    const QString gif = dir.filePath(QStringLiteral("a.gif"));
    const QString webp = dir.filePath(QStringLiteral("a.webp"));
    const QString apng = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(makeMedia(tenFrames + QStringList{"-loop", "0"}, gif));
    ASSERT_TRUE(makeMedia(tenFrames + QStringList{"-c:v", "libwebp_anim", "-loop", "0"}, webp));
    // The format is named outright because a .png ending would make ffmpeg write stills.
    ASSERT_TRUE(makeMedia(tenFrames + QStringList{"-plays", "0", "-f", "apng"}, apng));
    for (const QString& path : {gif, webp, apng}) {
        const std::optional<AnimatedFrames> frames = AnimatedFrames::decode(path);
        ASSERT_TRUE(frames) << path.toStdString();
        EXPECT_EQ(frames->images.size(), 10) << path.toStdString();
        // Stops here on a wrong count, before the delays are walked.
        ASSERT_EQ(frames->delays.size(), 10);
        for (const double delay : frames->delays) EXPECT_NEAR(delay, 0.1, 0.011) << path.toStdString();
        EXPECT_EQ(frames->images.first().size(), QSize(160, 120));
    }
    // A still and a picture with one frame give none.
    const QString still = writeChart(dir.filePath(QStringLiteral("still.png")), 64, 64);
    EXPECT_FALSE(AnimatedFrames::decode(still));
    const QString one = dir.filePath(QStringLiteral("one.gif"));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=0.1:size=64x64:rate=10", "-frames:v", "1"}, one));
    EXPECT_FALSE(AnimatedFrames::decode(one));
}

TEST(PictureViewer, FitsZoomsSharpensAndShoots)
{
    QTemporaryDir dir;
    const QString chart = writeChart(dir.filePath(QStringLiteral("chart.png")), 2400, 1600);
    ImageFileView::Inputs inputs;
    inputs.url = chart;
    inputs.node = pictureNode(QStringLiteral("chart.png"), 120'000);
    ImageFileView view(Library::shared(), inputs);
    view.resize(1000, 700);
    view.show();
    // wait() counts only signals that arrive after it is called, so the decode has to end in the
    // event loop and not inside show().
    QSignalSpy decoded(&view, &ImageFileView::decodeFinished);
    ASSERT_TRUE(decoded.wait(10000));
    EXPECT_FALSE(view.failed());
    EXPECT_EQ(view.natural(), QSizeF(2400, 1600));
    EXPECT_EQ(view.decoded(), 2400);
    // An empty zoom means the picture follows the fit; scale() still gives the factor in use. Here
    // the height decides: 603.2 / 1.1 / 1600 is about 0.343, narrower than the 0.359 the width
    // would allow.
    EXPECT_FALSE(view.zoom());
    EXPECT_DOUBLE_EQ(view.scale(), ImageFileView::fitScale({2400, 1600}, {1000, 700}, 26.4));
    const QRectF fitted = view.surface()->pictureRect();
    // On screen a picture pixel at scale 1 takes 1.1 points, so the fitted width is about 904.8.
    EXPECT_NEAR(fitted.width(), 2400 * 1.1 * view.scale(), 0.5);
    shoot(view, QStringLiteral("picture-viewer-fit"));

    // Double click toggles actual size and fit; keys step within 5 % to 800 %.
    view.doubleClicked();
    EXPECT_EQ(view.zoom(), 1.0);
    view.doubleClicked();
    EXPECT_FALSE(view.zoom());
    view.activateWindow();
    // The keys are the focused viewer's: another viewer's entry lets them
    // pass, this one's takes them.
    FileSketch otherSketch;
    // This entry has the same node but carries a sketch and no picture view, so the plus key below
    // must leave the zoom empty.
    ViewerKeys::Entry other(inputs.node, false, nullptr, &otherSketch, nullptr, nullptr, nullptr, nullptr);
    ViewerKeys::shared().add(&other);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::NoModifier);
    EXPECT_FALSE(view.zoom());
    ViewerKeys::Entry mine(inputs.node, false, nullptr, nullptr, nullptr, nullptr, nullptr, &view);
    ViewerKeys::shared().add(&mine);
    // From about 0.343, fifteen steps of 1.25 reach the limit; the other presses show that it
    // holds at 8.
    for (int i = 0; i < 30; ++i) QTest::keyClick(&view, Qt::Key_Plus, Qt::NoModifier);
    ASSERT_TRUE(view.zoom());
    EXPECT_DOUBLE_EQ(*view.zoom(), 8.0);
    // Back to the fit, which the loop below relies on: it tells a swallowed key by the zoom
    // staying empty.
    QTest::keyClick(&view, Qt::Key_0, Qt::NoModifier);
    // With the palette, the coworker or a sheet open, the keys are theirs.
    test::StandInViewerWindow sheets;
    const ScopedProvider<ViewerWindow> guard(&sheets);
    // One object plays both roles, and only its two flags matter: each makes the viewer believe
    // that the palette or the coworker is open.
    struct Panels final : ChromeCommands, CanvasCoworker {
        bool palette = false;
        bool coworker = false;
        void openPalette() override { palette = true; }
        bool paletteOpen() override { return palette; }
        void showShortcuts() override {}
        void startOnboarding() override {}
        void sendFeedback() override {}
        void showTrashScreen() override {}
        bool isOpen() override { return coworker; }
        void recordSelection(const QStringList&) override {}
    } panels;
    const ScopedProvider<ChromeCommands> commandsGuard(&panels);
    const ScopedProvider<CanvasCoworker> coworkerGuard(&panels);
    // One switch for each thing that can lie over the viewer. The loop turns it off again before
    // the next, so each is tested alone.
    const std::function<void(bool)> overViewer[] = {
        [&](bool on) { panels.palette = on; },
        [&](bool on) { panels.coworker = on; },
        [&](bool on) { sheets.sheet = on; },
    };
    for (const auto& open : overViewer) {
        open(true);
        QTest::keyClick(&view, Qt::Key_Plus, Qt::NoModifier);
        EXPECT_FALSE(view.zoom());
        open(false);
    }

    view.actualSize();
    view.zoomIn();
    view.zoomIn();
    ASSERT_TRUE(view.zoom());
    view.actualSize();
    // A pinch to 400 %, reported by the surface.
    view.surface()->setScale(4.0);
    // The surface's callback is called by hand, as no real pinch is made; the view must take over
    // the scale it is told.
    view.surface()->onZoom(4.0);
    EXPECT_EQ(view.zoom(), 4.0);
    QCoreApplication::processEvents();
    shoot(view, QStringLiteral("picture-viewer-400"));
    // All 2400 pixels were decoded at the start, so even at 400 % there is nothing sharper to
    // fetch.
    EXPECT_EQ(view.decoded(), 2400);
    // The shared registry was given the addresses of locals, so both entries are taken out before
    // they go out of scope.
    ViewerKeys::shared().remove(&mine);
    ViewerKeys::shared().remove(&other);
}

TEST(PictureViewer, SharperDecodesOfALargePicture)
{
    QTemporaryDir dir;
    const QString large = writeChart(dir.filePath(QStringLiteral("large.jpg")), 6000, 4000);
    ImageFileView::Inputs inputs;
    inputs.url = large;
    inputs.node = pictureNode(QStringLiteral("large.jpg"), 3'000'000);
    ImageFileView view(Library::shared(), inputs);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.decoded() > 0; }, std::chrono::seconds(20)));
    // The fit needs only about 1510 pixels on the long side, so no sharper decode follows until
    // the zoom changes.
    EXPECT_EQ(view.decoded(), 4096); // the first decode is never longer
    // Actual size needs 6000 x 2.2 = 13200, which is cut to the picture's own 6000.
    view.actualSize();
    ASSERT_TRUE(waitUntil([&] { return view.decoded() == 6000; }, std::chrono::seconds(20)));
}

TEST(PictureViewer, DetailsColumnWideAndNarrow)
{
    QTemporaryDir dir;
    const QString chart = writeChart(dir.filePath(QStringLiteral("chart.png")), 1200, 800);
    ImageFileView::Inputs inputs;
    inputs.url = chart;
    inputs.node = pictureNode(QStringLiteral("chart.png"), 48'213);
    inputs.details = true;
    inputs.ground = QColor(250, 250, 252);
    // The two widths lie on either side of the 792 limit. A fresh view is made for each, so
    // neither layout is reached by resizing the other.
    struct Shape {
        int width, height;
        bool wide;
        const char* shot;
    };
    for (const Shape& shape : {Shape{1100, 700, true, "picture-details-wide"},
                               Shape{700, 700, false, "picture-details-narrow"}}) {
        ImageFileView view(Library::shared(), inputs);
        view.resize(shape.width, shape.height);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.natural().width() > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(view.detailsWide(), shape.wide);
        const auto* details = view.findChild<QWidget*>(QStringLiteral("PictureDetailsColumn"));
        ASSERT_TRUE(details);
        const QRect column = details->geometry();
        if (shape.wide) {
            // Widget geometry is in whole pixels while the column's side can be a fraction, so one
            // pixel of difference is allowed.
            EXPECT_NEAR(column.left(), shape.width - PictureDetailsLayout::side, 1);
            EXPECT_LE(view.surface()->geometry().right(), column.left());
        } else {
            EXPECT_EQ(column.top(), 0);
            // QRect::bottom() is the last row inside the rectangle, so a surface starting right
            // below the column passes.
            EXPECT_GE(view.surface()->geometry().top(), column.bottom());
        }
        // Only the narrow column fades into the picture below it.
        const auto* fade = view.findChild<QWidget*>(QStringLiteral("PictureDetailsFade"));
        ASSERT_TRUE(fade);
        EXPECT_EQ(fade->isVisible(), !shape.wide);
        if (!shape.wide) {
            EXPECT_EQ(fade->geometry().bottom(), column.bottom());
        }
        EXPECT_TRUE(view.factsLine().startsWith(QStringLiteral("PNG image \u00B7 ")));
        // 1200 may carry a group separator in the locale, while 800 is too short for one and is
        // written out.
        EXPECT_TRUE(view.factsLine().endsWith(QLocale().toString(1200) + QStringLiteral("\u00A0\u00D7\u00A0800")));
        shoot(view, QString::fromLatin1(shape.shot));
    }
}

TEST(PictureViewer, DamagedPicturesShowThePanel)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    // The first bytes are a JPEG's opening marker and the name fits too, so the failure has to
    // come from decoding the contents.
    writeFile(broken, QByteArray("\xff\xd8\xff\xe0 not really a picture", 24));
    ImageFileView::Inputs inputs;
    inputs.url = broken;
    inputs.node = pictureNode(QStringLiteral("broken.jpg"), 24);
    ImageFileView view(Library::shared(), inputs);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.failed(); }));
    // With no picture to show, the zoom control and the surface are both hidden.
    EXPECT_FALSE(view.zoomControl()->isVisible());
    EXPECT_FALSE(view.surface()->isVisible());
}
