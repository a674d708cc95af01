// Decks made by real producers: every slide draws, and what the producer
// placed (text, bullets, tables, pictures) shows where its XML says.
#include "office/slides/DeckSlide.h"
#include "office/slides/DeckTextLayout.h"
#include "support/SourcePlaces.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/office/fixtures/") + QString::fromLatin1(name);
}

// Slide points of an EMU frame's centre.
QPointF centre(const DeckNode& xfrm)
{
    const QRectF f = DeckSlide::frame(&xfrm, {});
    return f.center();
}

// The shape trees' elements of one slide whose text contains `text`.
const DeckNode* shapeWithText(const DeckNode& slide, const QString& text)
{
    // Producers may split one word over several runs, so all text elements of a shape are joined
    // before the search: "Age" and "nda" still match "Agenda". The first match wins, and the
    // pointer belongs to the tree of `slide`, which the caller must keep alive.
    for (const DeckNode* sp : slide.descendants("p:sp")) {
        QString all;
        for (const DeckNode* t : sp->descendants("a:t"))
            all += t->text;
        if (all.contains(text))
            return sp;
    }
    return nullptr;
}

// How many pixels of a rectangle (in points) differ clearly from `ground`.
int inked(const QImage& image, const QRectF& points, double scale, QColor ground)
{
    // Scaling turns points into pixels, rounding outward to whole ones. Clipping to the image
    // keeps pixelColor in range; a rectangle wholly outside becomes empty, the loops run zero
    // times and the count is 0.
    const QRect r = QRectF(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale)
                        .toAlignedRect()
                        .intersected(image.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are summed, so faint edge pixels do not count: on
            // white, grey 215 differs by 3 * 40 = 120 and is left out, grey 214 by 123 and is
            // counted.
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120)
                ++count;
        }
    return count;
}

class SlideDecksTest : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(SlideDecksTest, EverySlideDrawsWithItsContentInPlace)
{
    const auto deck = Deck::open(fixture(GetParam()));
    ASSERT_TRUE(deck);
    ASSERT_EQ(deck->slides().size(), 10);
    const int width = 1280;
    const double scale = width / deck->size().width();
    std::vector<QImage> images;
    for (int i = 0; i < deck->slides().size(); ++i) {
        images.push_back(deck->image(i, width));
        ASSERT_FALSE(images.back().isNull()) << i;
    }
    auto slideRoot = [&](int i) { return deck->readPart(deck->slides().at(i)); };

    // Titles are written where their frames are.
    for (const auto& [index, title] : {std::pair{1, "Agenda"}, {3, "Regions"}, {5, "Shapes"}}) {
        // Slide numbers here count from 0, so "Agenda" is on the deck's second slide. `root` must
        // stay named while `sp` is used, since the node points into that tree.
        const auto root = slideRoot(index);
        const DeckNode* sp = shapeWithText(*root, QString::fromLatin1(title));
        ASSERT_TRUE(sp) << title;
        const QRectF frame = DeckSlide::frame(sp->find("p:spPr/a:xfrm"), {});
        EXPECT_GT(inked(images[static_cast<size_t>(index)], frame, scale, Qt::white), 200) << title;
        // and nothing is drawn far below the title's frame on its left edge
        EXPECT_EQ(inked(images[static_cast<size_t>(index)], QRectF(2, frame.bottom() + 60, 6, 6), scale, Qt::white), 0);
    }
    // The first slide's background is dark blue; its title white on it.
    EXPECT_LT(images[0].pixelColor(5, 5).blue(), 140);
    // Together the two bounds leave 61 to 139 for blue, which rules out a white ground (255) as
    // well as a black one (0).
    EXPECT_GT(images[0].pixelColor(5, 5).blue(), 60);

    // Bullets: the agenda's five paragraphs each show a bullet, the steps 1. 2. 3.
    {
        const auto root = slideRoot(1);
        const DeckNode* sp = shapeWithText(*root, "Where we stand");
        ASSERT_TRUE(sp);
        const auto s = DeckSlide::read(deck, 1, 1);
        // The placeholders inherited from feed both the list styles and the body style, so a
        // bullet defined only in the layout or master is counted too. At 500 points width each
        // paragraph is expected to fit one line, hence 5 lines for 5 bullets.
        const auto rest = s->inherited(*sp);
        const auto layout = DeckTextLayout::layOut(*sp->child("p:txBody"), s->listStyles(*sp, rest, nullptr, 0),
                                                   DeckSlide::bodyStyle(*sp, rest), s->theme(), s->palette(), 2, 500);
        EXPECT_EQ(layout.bullets.size(), 5u);
        EXPECT_EQ(layout.lines.size(), 5u);
        const auto steps = slideRoot(2);
        const DeckNode* list = shapeWithText(*steps, "Collect");
        ASSERT_TRUE(list);
        const auto s2 = DeckSlide::read(deck, 2, 1);
        const auto numbered = DeckTextLayout::layOut(*list->child("p:txBody"), s2->listStyles(*list, {}, nullptr, 0),
                                                     DeckSlide::bodyStyle(*list, {}), s2->theme(), s2->palette(), 3, 500);
        QStringList numbers;
        for (const auto& b : numbered.bullets)
            numbers << b.text();
        EXPECT_EQ(numbers, (QStringList{"1.", "2.", "3."}));
    }

    // The table's header cell is filled dark blue at its place in the frame.
    {
        const auto root = slideRoot(3);
        const auto frames = root->descendants("p:graphicFrame");
        ASSERT_EQ(frames.size(), 1u);
        // A graphic frame carries its transform as a direct "p:xfrm" child, not inside "p:spPr" as
        // shapes and pictures do.
        const QRectF frame = DeckSlide::frame(frames[0]->child("p:xfrm"), {});
        const QColor header = images[3].pixelColor(static_cast<int>((frame.left() + 4) * scale),
                                                   static_cast<int>((frame.top() + 4) * scale));
        EXPECT_LT(header.red(), 80) << header.name().toStdString();
        EXPECT_GT(header.blue(), 70) << header.name().toStdString();
        EXPECT_GT(inked(images[3], QRectF(frame.left(), frame.top() + 30, frame.width() / 2, 60), scale, Qt::white), 100);
    }

    // The picture's four coloured quarters lie inside its frame.
    {
        const auto root = slideRoot(4);
        const auto pics = root->descendants("p:pic");
        ASSERT_EQ(pics.size(), 1u);
        const QRectF f = DeckSlide::frame(pics[0]->find("p:spPr/a:xfrm"), {});
        // `fx` and `fy` are fractions of the frame, so 0.25 and 0.75 hit the middle of each
        // quarter: red, green, blue, and yellow, which needs both red and green high. A flipped or
        // turned picture would swap them and fail.
        auto at = [&](double fx, double fy) {
            return images[4].pixelColor(static_cast<int>((f.left() + f.width() * fx) * scale),
                                        static_cast<int>((f.top() + f.height() * fy) * scale));
        };
        EXPECT_GT(at(0.25, 0.25).red(), 180);
        EXPECT_GT(at(0.75, 0.25).green(), 120);
        EXPECT_GT(at(0.25, 0.75).blue(), 180);
        EXPECT_GT(at(0.75, 0.75).red(), 200);
        EXPECT_GT(at(0.75, 0.75).green(), 160);
    }

    // Shapes: the rectangle's fill at its centre.
    {
        const auto root = slideRoot(5);
        const auto shapes = root->descendants("p:sp");
        bool found = false;
        for (const DeckNode* sp : shapes)
            if (const DeckNode* geom = sp->find("p:spPr/a:prstGeom"); geom && geom->attr("prst") == QString("ellipse")) {
                const QPointF c = centre(*sp->find("p:spPr/a:xfrm"));
                const QColor got = images[5].pixelColor(static_cast<int>(c.x() * scale), static_cast<int>(c.y() * scale));
                EXPECT_GT(got.red(), 200) << got.name().toStdString();
                EXPECT_LT(got.blue(), 100) << got.name().toStdString();
                // Without this flag a slide with no ellipse would pass, since the loop would check
                // nothing.
                found = true;
            }
        EXPECT_TRUE(found);
    }

    const QString shots = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    // File names get the fixture's stem and a number from 1, such as "slides-libreoffice-10.png",
    // so the two parameter runs do not overwrite each other.
    const QString stem = QFileInfo(QString::fromLatin1(GetParam())).completeBaseName();
    for (size_t i = 0; i < images.size(); ++i)
        images[i].save(QStringLiteral("%1/%2-%3.png").arg(shots, stem).arg(i + 1));
}

// Test names are chosen by position in the value list, as GoogleTest does not accept the dots and
// dashes of the file names. Names must also be unique, so a third deck needs a name of its own
// here.
INSTANTIATE_TEST_SUITE_P(Producers, SlideDecksTest, ::testing::Values("slides.pptx", "slides-libreoffice.pptx"),
                         [](const auto& info) { return info.index == 0 ? std::string("pptxgenjs") : std::string("LibreOffice"); });

// LibreOffice's own rendering of the same deck, beside ours in the shots,
// where LibreOffice is installed; nothing is compared by pixel.
TEST(SlideDecksShots, LibreOfficeRenderingBesideOurs)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (soffice.isEmpty() || pdftoppm.isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftoppm is not installed";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcess convert;
    // A profile inside the temporary directory keeps this run apart from a LibreOffice the user
    // may have open, which would otherwise share the profile.
    convert.start(soffice, {"-env:UserInstallation=file://" + work.path() + "/profile", "--headless", "--convert-to", "pdf",
                            "--outdir", work.path(), fixture("slides.pptx")});
    ASSERT_TRUE(convert.waitForFinished(180'000));
    const QString pdf = work.path() + "/slides.pdf";
    ASSERT_TRUE(QFileInfo::exists(pdf)) << convert.readAllStandardError().toStdString();
    const QString shots = test::buildDir() + QStringLiteral("/shots");
    QDir().mkpath(shots);
    QProcess render;
    // Width 1280 equals that of our own pictures, and -1 lets the height follow the page's
    // proportions. The last argument is a prefix to which pdftoppm adds page number and extension.
    render.start(pdftoppm, {"-png", "-scale-to-x", "1280", "-scale-to-y", "-1", pdf, shots + "/slides-libreoffice-rendering"});
    ASSERT_TRUE(render.waitForFinished(120'000));
    EXPECT_EQ(render.exitCode(), 0);
}
