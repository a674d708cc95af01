/*
 * Checks the one-line description of a picture, the words recognised in it, the labels a
 * classifier gives it and the passage made of all this for the embedding model. The description is
 * tested first from plain Facts, then from real files whose size and camera data must be read. For
 * the labels a scripted classifier is installed in SceneClassifier, which is shared state, so the
 * fixture removes it after each test. The last test takes finished lines and checks how
 * passageText turns them round.
 */
#include "ExtractionFiles.h"

#include "platform/SceneClassifier.h"
#include "search/PictureLabels.h"
#include "search/PictureText.h"

#include <QImage>
#include <QPainter>

#include <exiv2/exiv2.hpp>

namespace corbelia::test {
namespace {

using Facts = corbelia::PictureText::Facts;

// An empty fixture under the name of the class under test, which is therefore written
// corbelia::PictureText below.
class PictureText : public ExtractionFiles {};

TEST_F(PictureText, DescribesPhotosScreenshotsAndPictures)
{
    // With a date the line says "on an iPhone 15 Pro" and drops the make; without one, the two
    // cases below expect "Apple iPhone 15 Pro".
    const Facts iphone{3024, 4032, 72, QStringLiteral("Apple"), QStringLiteral("iPhone 15 Pro"), QStringLiteral("2024:03:05 10:20:30")};
    Facts undated = iphone;
    undated.date.reset();
    // A date of zeros, as a camera with an unset clock may write, must read like no date at all.
    Facts zeroDate = iphone;
    zeroDate.date = QStringLiteral("0000:00:00 00:00:00");
    // The model may already begin with the make or not. Both forms must give "Canon EOS R5", so
    // the make is put in front just where it is missing.
    const Facts canon{6000, 4000, 300, QStringLiteral("Canon"), QStringLiteral("Canon EOS R5"), std::nullopt};
    const Facts canonShort{6000, 4000, 300, QStringLiteral("Canon"), QStringLiteral("EOS R5"), std::nullopt};
    const Facts wide{1920, 1080, 72, {}, {}, std::nullopt};
    const Facts tall{1080, 1920, 72, {}, {}, std::nullopt};
    // The same size as `tall` and twice its third value: at 72 the portrait is a "Picture", at 144
    // a "Screenshot". The landscape `wide` is a screenshot at 72 already, `narrow` is not.
    const Facts dense{1080, 1920, 144, {}, {}, std::nullopt};
    const Facts narrow{800, 400, 72, {}, {}, std::nullopt};
    struct Case {
        Facts facts;
        const char* name;
        const char* line;
    } cases[] = {
        {iphone, "IMG_1234.HEIC", "Photo · 1234 · taken 5 March 2024 on an iPhone 15 Pro · 3024×4032, portrait"},
        {undated, "IMG_1234.HEIC", "Photo · 1234 · taken on Apple iPhone 15 Pro · 3024×4032, portrait"},
        {zeroDate, "IMG_1234.HEIC", "Photo · 1234 · taken on Apple iPhone 15 Pro · 3024×4032, portrait"},
        {canon, "a.jpg", "Photo · a · taken on Canon EOS R5 · 6000×4000, landscape"},
        {canonShort, "a.jpg", "Photo · a · taken on Canon EOS R5 · 6000×4000, landscape"},
        {wide, "Screenshot 2024-03-05 at 10.20.30.png", "Screenshot · 1920×1080, landscape"},
        {wide, "diagram.png", "Screenshot · diagram · 1920×1080, landscape"},
        {tall, "diagram.png", "Picture · diagram · 1080×1920, portrait"},
        {dense, "diagram.png", "Screenshot · diagram · 1080×1920, portrait"},
        {narrow, "diagram.png", "Picture · diagram · 800×400, landscape"},
        {Facts{1000, 1050, 0, {}, {}, std::nullopt}, "x.gif", "Picture · x · 1000×1050, square"},
        {Facts{1000, 1200, 0, {}, {}, std::nullopt}, "x.gif", "Picture · x · 1000×1200, portrait"},
        {Facts{}, "unreadable.webp", "Picture · unreadable"},
    };
    // The shape has some tolerance: 1000×1050 still counts as square, 1000×1200 is portrait. Empty
    // facts leave the size out of the line altogether, and a name without useful words leaves no
    // gap between the dots.
    for (const Case& c : cases)
        EXPECT_EQ(corbelia::PictureText::describe(c.facts, QString::fromUtf8(c.name)), QString::fromUtf8(c.line)) << c.name;
}

TEST_F(PictureText, KeepsOnlyTheSearchableWordsOfAName)
{
    struct Case {
        const char* name;
        const char* words;
    } cases[] = {
        {"myHolidayPhoto_final-v2.jpg", "my Holiday final v2"},
        {"Screenshot 2024-03-05 at 10.20.30.png", ""},
        {"PXL_20240101_123456789.mp4", ""},
        {"WhatsApp Image 2023-01-02 at 9.15.00 PM.jpeg", "Whats App"},
        {"DSC_0042.JPG", "0042"},
        {"Holiday_Beach.mov", "Holiday Beach"},
    };
    // Capitals inside a word split it, so "WhatsApp" gives "Whats App". Words such as "Photo",
    // "Image" and "Screenshot" go, as do dates and times, but a short number like 0042 stays
    // because people search for it.
    for (const Case& c : cases)
        EXPECT_EQ(corbelia::PictureText::nameWords(QString::fromUtf8(c.name)), QString::fromUtf8(c.words)) << c.name;
}

TEST_F(PictureText, ReadsCameraFactsAndTheWordsInAPicture)
{
    // A camera JPEG, recorded turned a quarter.
    QImage photo(400, 300, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    photo.fill(QColor(90, 140, 200));
    const QString jpeg = dir.filePath(QStringLiteral("orchard_walk.jpg"));
    ASSERT_TRUE(photo.save(jpeg, "JPEG"));
    {
        // Releasing into a unique_ptr takes ownership whichever smart pointer `open` returns. The
        // block ends the image's life before pictureText opens the same file.
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(jpeg.toStdString()).release());
        // The metadata is read first, since writeMetadata stores what the object holds at that
        // moment.
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Canon";
        exif["Exif.Image.Model"] = "EOS R5";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:03:05 10:20:30";
        // Orientation 6 means a quarter turn, so the stored 400×300 must be described as 300×400,
        // portrait. The cast gives the tag its 16-bit type.
        exif["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
    }
    EXPECT_EQ(corbelia::PictureText::pictureText(jpeg),
              QStringLiteral("Photo · orchard walk · taken 5 March 2024 on Canon EOS R5 · 300×400, portrait"));
    // A wide capture of a screen with words on it.
    QImage screen(1400, 700, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(72);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(100, 300, QStringLiteral("INVOICE NUMBER 4471"));
    // The painter must let go of the image before it is saved.
    painter.end();
    const QString png = dir.filePath(QStringLiteral("capture.png"));
    ASSERT_TRUE(screen.save(png, "PNG"));
    const QString text = corbelia::PictureText::pictureText(png);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Screenshot · capture · 1400×700, landscape\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("INVOICE NUMBER 4471"))) << text.toStdString();
    // A picture that cannot be decoded still gives its line.
    EXPECT_EQ(corbelia::PictureText::pictureText(write(QStringLiteral("broken.png"), "not a picture")),
              QStringLiteral("Picture · broken"));
}

// A classifier that answers each region from a table, as a model would.
class PictureLabels : public ExtractionFiles {
protected:
    using Seen = std::vector<SceneClassifier::Observation>;
    // The installed function captures `this`, so it must be gone before the fixture is destroyed.
    void TearDown() override { SceneClassifier::install({}); }
    // `whole` for the whole picture, `tile` for the first tile only.
    void classifyAs(Seen whole, Seen tile = {})
    {
        // The answer depends on how many regions have been asked for, so each new script starts
        // the count again.
        asked.clear();
        // `whole` and `tile` are captured by copy because the function runs after classifyAs has
        // returned. The region is recorded first, so a size of 1 stands for the whole picture and
        // 2 for the first tile; later tiles see nothing.
        SceneClassifier::install([this, whole, tile](const QImage&, const QRectF& region) {
            asked.push_back(region);
            return asked.size() == 1 ? whole : asked.size() == 2 ? tile : Seen{};
        });
    }
    std::vector<QRectF> asked;
};

TEST_F(PictureLabels, KeepEachIdentifiersBestConfidenceOverTheTiles)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    struct Case {
        const char* name;
        Seen whole, tile;
        QStringList labels;
    } cases[] = {
        {"people and adults are never labels", {{"people", 0.9f}, {"adult", 0.8f}}, {}, {}},
        {"below 0.3 is no label", {{"sky", 0.29f}, {"tree", 0.3f}}, {}, {"tree"}},
        {"a tile's better confidence counts", {{"dog", 0.25f}, {"grass", 0.4f}}, {{"dog", 0.5f}}, {"dog", "grass"}},
        {"equal confidences go in the identifiers' order", {{"water", 0.6f}, {"boat", 0.6f}, {"harbour", 0.6f}}, {},
         {"boat", "harbour", "water"}},
        {"underscores become spaces", {{"sports_field", 0.7f}}, {}, {"sports field"}},
    };
    // In the tile case "dog" has 0.25 on the whole picture, below the limit, but 0.5 in a tile.
    // The better value counts, which also puts it ahead of "grass" at 0.4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        classifyAs(c.whole, c.tile);
        EXPECT_EQ(corbelia::pictureLabels(picture), c.labels);
    }
    // Twelve that qualify give the ten best.
    Seen twelve;
    // Confidences run from 0.31 for label00 to 0.42 for label11, so all twelve pass the limit of
    // 0.3 and the cut to ten drops label00 and label01. The padded number keeps the names equally
    // long.
    for (int i = 0; i < 12; ++i) twelve.push_back({QStringLiteral("label%1").arg(i, 2, 10, QChar(u'0')), 0.31f + 0.01f * i});
    classifyAs(twelve);
    const QStringList ten = corbelia::pictureLabels(picture);
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.first(), QStringLiteral("label11"));
    EXPECT_EQ(ten.last(), QStringLiteral("label02"));
    // The whole picture, then three columns in two rows, in the picture's
    // pixels: the top row first in each column, the last column clipped.
    ASSERT_EQ(asked.size(), 7u);
    EXPECT_EQ(asked[0], QRectF(0, 0, 300, 200));
    // On 300×200 pixels a tile is 126 by 120, so the two rows, y from 80 to 200 and from 0 to 120,
    // share a strip of 40 pixels. toRect rounds away small floating-point errors.
    EXPECT_EQ(asked[1].toRect(), QRect(0, 80, 126, 120));
    EXPECT_EQ(asked[2].toRect(), QRect(0, 0, 126, 120));
    EXPECT_NEAR(asked[6].right(), 300, 1e-9);
    // The last column starts at 0.58667 of the width, pixel 176, and has 124 pixels left instead
    // of 126.
    EXPECT_NEAR(asked[6].width(), 300 * (1 - 0.5866666666666667), 1e-9);
}

TEST_F(PictureLabels, ShowInThePicturesTextAndItsPassage)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 40));
    const QString file = dir.filePath(QStringLiteral("meadow.png"));
    ASSERT_TRUE(picture.save(file, "PNG"));
    // The tiles answer with nothing here, so the labels and their order come from the whole
    // picture.
    classifyAs({{"grass", 0.8f}, {"outdoor", 0.6f}});
    const QString text = corbelia::PictureText::pictureText(file);
    EXPECT_EQ(text, QStringLiteral("Picture · meadow · 640×480, landscape · shows grass, outdoor"));
    // The labels move from the end of the line to the front, and the rest of the line follows
    // unchanged.
    EXPECT_EQ(corbelia::passageText(text), QStringLiteral("picture of: grass, outdoor; Picture · meadow · 640×480, landscape"));
}

TEST(PassageText, RewritesTheLabelLineForTheEmbeddingModel)
{
    const struct {
        const char* text;
        const char* passage;
    } cases[] = {
        {"Photo · taken on Canon EOS R5 · shows dog, grass", "picture of: dog, grass; Photo · taken on Canon EOS R5"},
        {"Screenshot · shows text\nINVOICE 4471\n\n", "picture of: text; Screenshot; text: INVOICE 4471"},
        {"Video · clip · 0:12 · shows beach\nHELLO", "video of: beach; Video · clip · 0:12; text: HELLO"},
        {"Video · clip · 0:12", "Video · clip · 0:12"},
        {"no marker at all", "no marker at all"},
    };
    // Labels are looked for after "shows" in the first line. "Video" gives "video of", the other
    // kinds "picture of"; text below the line is added after "text:", without its trailing line
    // breaks. A line without labels comes back as it was.
    for (const auto& c : cases)
        EXPECT_EQ(corbelia::passageText(QString::fromUtf8(c.text)), QString::fromUtf8(c.passage)) << c.text;
}

} // namespace
} // namespace corbelia::test
