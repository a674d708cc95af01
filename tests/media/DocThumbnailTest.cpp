/*
 * Checks how documents become thumbnails, from the text pulled out of a block model, through line
 * wrapping and cutting, to finished pages of 1040 by 1300 pixels. Layout arithmetic is tested with
 * a fixed width per character, while drawn pages are judged by sampling pixels, so no reference
 * picture is needed. Fixtures are either built in a temporary directory, as CSV text or zip
 * packages around generated JPEGs, or read from the source tree. A source that yields no page is
 * expected to give an empty result, so tests assert a result before dereferencing it.
 */
#include "media/DocThumbnail.h"
#include "support/SourcePlaces.h"

#include "platform/ZipWriter.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace corbelia::DocThumbnail;

namespace {

// Ten units a character: layout arithmetic without fonts.
double tenEach(const QString& text) {
    // Counts UTF-16 units, so the one-character ellipsis costs 10 as well.
    return 10.0 * text.size();
}

// Leaves the page in the build directory to be looked at. No check reads it back, and the results
// of mkpath and save are ignored.
void shoot(const QImage& image, const QString& name) {
    QDir().mkpath(test::buildDir() + "/shots");
    image.save(test::buildDir() + "/shots/" + name + ".png");
}

QByteArray jpeg(int w, int h, const QColor& colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// Bounds are inclusive because QRect::bottom() is top + height - 1, and the area must lie inside
// the image. Lightness under 200 counts as ink: pure blue has 127, while the sheet's greys, such
// as 229, 229, 234, stay above the limit and don't pass for text.
bool inked(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 200)
                return true;
    return false;
}

} // namespace

TEST(DocThumbnailTest, PlainTextOfTheModel) {
    DocMarks code;
    code.code = true;
    DocCell a, b;
    a.blocks = {DocBlock::paragraph(0, {DocInline::textInline("a")})};
    b.blocks = {DocBlock::paragraph(0, {DocInline::textInline("b")})};
    const std::vector<DocBlock> blocks = {
        DocBlock::aside("note"),
        DocBlock::section(),
        DocBlock::paragraph(1, {DocInline::textInline("Title")}),
        DocBlock::item(true, 0, 3, {DocInline::checkbox(true), DocInline::checkbox(false), DocInline::textInline("x", code)}),
        DocBlock::paragraph(0, {DocInline::textInline("one"), DocInline::lineBreak(), DocInline::textInline("two"),
                                DocInline::pictureInline(nullptr)}),
        DocBlock::table({DocRow{true, {a, b}}}),
        DocBlock::quote({DocBlock::code("c()")}),
        DocBlock::rule(),
        DocBlock::task(true, 0, {}),
    };
    // Pieces are joined by a blank line. The aside and the section leave not even a separator, but
    // the rule and the empty task count as empty pieces, hence four newlines after "c()". A code
    // run gets a thin space on both sides, and the null picture adds nothing.
    EXPECT_EQ(plainText(blocks), QString::fromUtf8("Title\n\n\u2611\u2610\u2009x\u2009\n\none\ntwo\n\na\n\nb\n\nc()\n\n\n\n"));
}

TEST(DocThumbnailTest, WrappingAndTruncation) {
    // At 10 a character, "aa bb" measures exactly 50 and still fits a width of 50. Runs of blanks
    // shrink to one space, a blank line survives as an empty one, and a word too long for the
    // width starts on a fresh line instead of filling up the one holding "xy".
    const struct {
        const char* text;
        double width;
        QStringList lines;
    } cases[] = {
        {"aa bb cc", 50, {"aa bb", "cc"}},
        {"aa   \t bb", 100, {"aa bb"}},
        {"one\n \t\ntwo", 100, {"one", "", "two"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"xy abcdefghij", 40, {"xy", "abcd", "efgh", "ij"}},
        {"", 40, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapLines(c.text, c.width, tenEach), c.lines) << c.text;
    // Both inputs would need more than 40 lines, one through its newlines and one through
    // splitting a single word, so the cap holds for either path.
    EXPECT_EQ(wrapLines(QString("word\n").repeated(60), 100, tenEach).size(), 40);
    EXPECT_EQ(wrapLines(QString(100, u'x'), 10, tenEach).size(), 40);

    EXPECT_EQ(truncateToWidth("short", tenEach, 105), "short");
    // Nine characters and the ellipsis measure 100; a tenth character would make 110, over the
    // limit of 105.
    EXPECT_EQ(truncateToWidth("a very long cell", tenEach, 105), QString::fromUtf8("a very lo\u2026"));
    // This measure makes any text but the lone ellipsis too wide, so no prefix can be kept.
    EXPECT_EQ(truncateToWidth("wide", [](const QString& t) { return t == u"\u2026" ? 10.0 : 200.0; }, 105),
              QString::fromUtf8("\u2026"));
}

TEST(DocThumbnailTest, WordPage) {
    EXPECT_FALSE(wordPageThumbnail(""));
    const auto page = wordPageThumbnail("Quarterly report\nThe first paragraph of the body runs over more than one "
                                        "line of the page, so that it wraps.\n\nA second paragraph.");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSize(1040, 1300));
    shoot(*page, "doc-thumb-word");
    // Title at the top margin, body below it, nothing past the column.
    EXPECT_TRUE(inked(*page, QRect(83, 83, 200, 57)));
    EXPECT_TRUE(inked(*page, QRect(83, 180, 200, 40)));
    EXPECT_FALSE(inked(*page, QRect(0, 0, 80, 1300)));
    EXPECT_FALSE(inked(*page, QRect(960, 0, 80, 1300)));

    // A first line over 90 characters is no title: the body starts at the top.
    const auto untitled = wordPageThumbnail(QString("word ").repeated(30));
    ASSERT_TRUE(untitled);
    shoot(*untitled, "doc-thumb-word-untitled");
    EXPECT_TRUE(inked(*untitled, QRect(83, 83, 200, 40)));
}

TEST(DocThumbnailTest, SheetGrid) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("grid.csv");
    // Six commas put the text of the third row in the seventh column. What remains is the header
    // row, "Pear" and the long cell.
    ASSERT_TRUE(test::writeFile(csv, ",,\n,,\n,,,,,,only the seventh\nItem,Count,Price,A,B,C,Seventh\nPear,12,1.50,,,,x\n"
                                     "A cell text that is far too wide for its column,3,4\n"));
    const auto grid = sheetThumbnail(csv);
    ASSERT_TRUE(grid);
    shoot(*grid, "doc-thumb-sheet");
    // The header band and its medium row, the rule under each of 3 rows:
    // blank rows and one with text only past the sixth column are dropped.
    EXPECT_EQ(QColor(grid->pixel(1000, 10)), QColor(244, 244, 247));
    EXPECT_EQ(QColor(grid->pixel(1000, int(64 * 1.3))), QColor(229, 229, 234));
    // Rows are 64 units high at a scale of 1.3, so the third rule is at 192 units, pixel row 249.
    // A fourth would be at pixel row 332, which is white.
    EXPECT_EQ(QColor(grid->pixel(1000, int(192 * 1.3))), QColor(229, 229, 234));
    EXPECT_EQ(QColor(grid->pixel(1000, int(256 * 1.3))), QColor(Qt::white));
    EXPECT_TRUE(inked(*grid, QRect(21, 20, 100, 45)));

    // Fifteen blank rows come before the first text, and that late row does not bring about a
    // thumbnail.
    ASSERT_TRUE(test::writeFile(dir.filePath("blank.csv"), QString(",\n").repeated(15).toUtf8() + "late,text\n"));
    EXPECT_FALSE(sheetThumbnail(dir.filePath("blank.csv")));
    EXPECT_FALSE(sheetThumbnail(dir.filePath("missing.xlsx")));
    const auto xlsx = sheetThumbnail(test::sourcePath(u"tests/viewers/fixtures/exceljs-basic.xlsx"));
    ASSERT_TRUE(xlsx);
    shoot(*xlsx, "doc-thumb-xlsx");
}

// A Word file without a picture of its own is drawn from its text: the
// first line as the title, the rest below.
TEST(DocThumbnailTest, WordFilesAreDrawnFromTheirText) {
    const auto page = documentThumbnail(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSize(1040, 1300));
    EXPECT_TRUE(inked(*page, QRect(64, 64, 500, 56)));
    EXPECT_TRUE(inked(*page, QRect(64, 200, 600, 200)));
    shoot(*page, "doc-thumb-docx");
}

TEST(DocThumbnailTest, SourcesByKind) {
    QTemporaryDir dir;
    auto package = [&](const QString& name, const std::vector<std::pair<QString, QByteArray>>& entries) {
        ZipWriter zip;
        for (const auto& [path, bytes] : entries)
            zip.add(path, bytes);
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, since ASSERT returns void and this lambda returns a path.
        EXPECT_TRUE(test::writeFile(path, zip.finish()));
        return path;
    };
    const QByteArray wide = jpeg(1280, 720, Qt::blue);
    const QByteArray small = jpeg(256, 320, Qt::red);

    // A large embedded picture covers a Word page and fits a slide.
    const auto docx = documentThumbnail(package("Big.DOCX", {{"docProps/thumbnail.jpeg", wide}}));
    ASSERT_TRUE(docx);
    EXPECT_EQ(docx->size(), QSize(1040, 1300));
    // Covering scales 1280 by 720 by 1300/720 to about 2311 by 1300 and crops the sides, so even
    // this corner is blue.
    EXPECT_LT(QColor(docx->pixel(5, 1290)).lightness(), 200); // covered to the corners
    const auto pptx = documentThumbnail(package("big.pptx", {{"docProps/thumbnail.jpeg", wide}}));
    ASSERT_TRUE(pptx);
    // Fitting scales by 1040/1280, giving a height of 585. Row 100 is inside the picture only
    // because it sits at the top; centred, it would start near row 357.
    EXPECT_LT(QColor(pptx->pixel(520, 100)).lightness(), 200);
    EXPECT_EQ(QColor(pptx->pixel(520, 1200)), QColor(Qt::white)); // white below the picture
    shoot(*pptx, "doc-thumb-fit");

    // A small one serves a Word file with no text, never a presentation.
    EXPECT_TRUE(documentThumbnail(package("small.docx", {{"docProps/thumbnail.jpeg", small}})));
    EXPECT_FALSE(documentThumbnail(package("small.pptx", {{"docProps/thumbnail.jpeg", small}})));
    // One over 1 MiB is passed over for the next name.
    QByteArray huge = jpeg(700, 700, Qt::green);
    // Zeros after the end of the JPEG data push the entry over the limit by size alone.
    huge += QByteArray(1'100'000, '\0');
    // The entry named .png holds JPEG bytes, so the picture is recognised by its content and not
    // by its name.
    EXPECT_TRUE(documentThumbnail(package("next.docx", {{"docProps/thumbnail.jpeg", huge}, {"docProps/thumbnail.png", wide}})));
    EXPECT_FALSE(documentThumbnail(package("only-huge.docx", {{"docProps/thumbnail.jpeg", huge}})));

    ASSERT_TRUE(test::writeFile(dir.filePath("fake.docx"), "not a zip"));
    EXPECT_FALSE(documentThumbnail(dir.filePath("fake.docx")));
    EXPECT_FALSE(documentThumbnail(dir.filePath("table.csv")));
    EXPECT_TRUE(documentThumbnailKinds().contains("pdf"));
    EXPECT_FALSE(officeKinds().contains("pdf"));
}

TEST(DocThumbnailTest, PresentationsShowTheirFirstSlideDrawn) {
    // pptxgenjs writes no thumbnail of its own: the first slide is drawn,
    // fitted to the top of a white page.
    const auto thumb = documentThumbnail(test::sourcePath(u"tests/office/fixtures/slides.pptx"));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(1040, 1300));
    const QColor background = QColor(thumb->pixel(10, 10));
    // Ranges rather than an exact colour.
    EXPECT_LT(background.red(), 60); // the title slide's dark blue
    EXPECT_GT(background.blue(), 80);
    EXPECT_EQ(QColor(thumb->pixel(520, 1200)), QColor(Qt::white));
    shoot(*thumb, "doc-thumb-slides");
    EXPECT_FALSE(documentThumbnail(test::sourcePath(u"tests/viewers/fixtures/blank.pdf.pptx")));
}
