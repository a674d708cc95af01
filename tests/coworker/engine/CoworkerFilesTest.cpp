/*
 * Tests how documents are judged to hold more than words, and how the parts that do are turned
 * into pictures, captions and notes. PDFs are tallied page by page into marks; marks repeated as a
 * template are set aside, and what is left is weighed against the page's text. Slides and Word
 * files have their own rules and fixtures. The drawn note joins these steps: it offers each drawn
 * page to a callback, which may refuse it, and words the result. The PDF tests share one temporary
 * folder, which a script fills before the first of them runs. Later tests check picture sizes,
 * parts, slices and rendering in the background.
 */
#include "coworker/engine/CoworkerFiles.h"
#include "coworker/engine/CoworkerPrompt+Pictures.h"
#include "office/slides/Deck.h"
#include "support/MiniPDF.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using namespace CoworkerFiles;

// The PDFs the generator beside this test writes, drawn with known numbers
// of images, forms, lines, curves and fills.
class DrawnPages : public ::testing::Test {
protected:
    // Runs once for the whole suite, since drawing the PDFs starts a Python process.
    // QProcess::execute waits for the script to end, so the files are on disk before the first
    // test opens one.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        QProcess::execute(QStringLiteral("python3"), {test::sourcePath(u"tests/coworker/engine/make-drawn-pdfs.py"), folder->path()});
    }
    // Deleting the QTemporaryDir also removes the folder and every file the tests wrote into it.
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString pdf(const char* name) { return folder->filePath(QString::fromLatin1(name)); }
    // A helper that returns a value can't use ASSERT, which returns from a void function. It
    // records the failure with the file's name, and the caller must still ASSERT on the pointer
    // before using it.
    static std::unique_ptr<PdfPages> open(const char* name)
    {
        std::unique_ptr<PdfPages> out = PdfPages::open(pdf(name));
        EXPECT_TRUE(out) << name;
        return out;
    }
    // Static because googletest makes a new fixture object for each test, and a pointer so that
    // the folder is made and removed with the suite rather than with the program.
    static inline QTemporaryDir* folder = nullptr;
};

TEST_F(DrawnPages, TallyCountsWhatEachPageDraws)
{
    const std::unique_ptr<PdfPages> paths = open("paths.pdf");
    ASSERT_TRUE(paths);
    ASSERT_EQ(paths->count(), 9);
    // Pages are numbered from 1. The three middle fields are the lengths of lists of marks, while
    // painted is compared with a plain count.
    struct Case {
        int page;
        qsizetype pictures, small, slanted;
        int painted;
    };
    for (const Case& c : {
             // Slanted marks and painted paths are counted apart: page 1 paints 19 paths without a
             // slanted mark, and page 9 has a slanted mark with nothing painted. On page 7 the
             // inline images land among the small ones, and the picture inside two forms among the
             // large ones.
             Case{1, 0, 0, 0, 19},  // a grid: straight lines only
             Case{2, 0, 0, 1, 1},   // one diagonal, closed back along itself
             Case{3, 0, 0, 3, 1},   // one curve of each kind
             Case{4, 0, 0, 0, 100}, // rectangles move no point
             Case{7, 1, 2, 0, 0},   // two inline images, a picture two forms down
             Case{8, 0, 0, 0, 0},   // the picture four forms down is not reached
             Case{9, 0, 0, 1, 0},   // operators without operands are passed over
         }) {
        SCOPED_TRACE(c.page);
        const Drawn drawn = paths->tally(c.page);
        EXPECT_EQ(drawn.pictures.size(), c.pictures);
        EXPECT_EQ(drawn.small.size(), c.small);
        EXPECT_EQ(drawn.slanted.size(), c.slanted);
        EXPECT_EQ(drawn.paths, c.painted);
    }
    // Two inline images at different places are two marks.
    const Drawn inlines = paths->tally(7);
    // A mark has to tell places apart. If both images gave the same value, repeated marks could
    // not be told from two different ones on a page.
    EXPECT_NE(inlines.small.at(0), inlines.small.at(1));
    // Pages 0 and 10 lie just outside 1 to 9. They give an empty tally instead of failing.
    EXPECT_EQ(paths->tally(0).paths, 0);
    EXPECT_EQ(paths->tally(10).paths, 0);

    const std::unique_ptr<PdfPages> sizes = open("sizes.pdf");
    ASSERT_TRUE(sizes);
    // 119 pixels is too narrow, 400 x 400 is large enough, 300 x 400 too small in all.
    EXPECT_EQ(sizes->tally(1).small.size(), 1);
    // 400 x 400 is 160,000 pixels and 300 x 400 is 120,000, so the least area of a large picture
    // lies between the two.
    EXPECT_EQ(sizes->tally(2).pictures.size(), 1);
    EXPECT_EQ(sizes->tally(3).small.size(), 1);
    // A picture goes into one list or the other: the one counted as small is not counted as large
    // as well.
    EXPECT_TRUE(sizes->tally(3).pictures.isEmpty());
}

TEST_F(DrawnPages, ATemplateRepeatedOnEveryPageDoesNotCount)
{
    // Each repeat has 10 letters, so the text has 600. That is beyond the 500 at which even 1,000
    // painted paths no longer make a page drawn, so here the verdict hangs on the marks.
    const QString words = QStringLiteral("Report text ").repeated(60);
    const std::unique_ptr<PdfPages> letterhead = open("template.pdf");
    ASSERT_TRUE(letterhead);
    // The set is worked out once from the whole document and handed to each page's verdict,
    // because a single page can't show what repeats.
    const QSet<qint64> repeated = repeatedMarks(*letterhead);
    // The logo object and the frame's four corners.
    EXPECT_EQ(repeated.size(), 5);
    // Pages 16 and 18 stand on either side of page 17, the one page with something of its own
    // beyond the template.
    for (int page : {1, 5, 16, 18, 40}) EXPECT_FALSE(pageIsDrawn(*letterhead, page, words, repeated)) << page;
    EXPECT_TRUE(pageIsDrawn(*letterhead, 17, words, repeated));

    // Under four pages nothing counts as a template: the logo makes each page drawn.
    const std::unique_ptr<PdfPages> three = open("three.pdf");
    ASSERT_TRUE(three);
    EXPECT_TRUE(repeatedMarks(*three).isEmpty());
    for (int page = 1; page <= 3; ++page) EXPECT_TRUE(pageIsDrawn(*three, page, words, {}));

    EXPECT_EQ(PdfPages::open(folder->filePath(QStringLiteral("missing.pdf"))), nullptr);
    // The file begins like a PDF but has no objects in it, so a right header alone is not enough
    // to open it.
    ASSERT_TRUE(writeFile(folder->filePath(QStringLiteral("damaged.pdf")), "%PDF-1.4\nnot really"));
    EXPECT_EQ(PdfPages::open(folder->filePath(QStringLiteral("damaged.pdf"))), nullptr);
}

TEST(CoworkerFilesVerdict, WeighsDrawingsAgainstWords)
{
    // Makes n different marks: three from base 1000 are 1000, 1001 and 1002. The bases 1000 and
    // 2000 lie far enough apart that a small mark never equals a slanted one.
    const auto marks = [](int n, qint64 base) {
        QList<qint64> out;
        for (int i = 0; i < n; ++i) out << base + i;
        return out;
    };
    struct Case {
        const char* what;
        int letters, small, slanted, painted;
        bool drawn;
    };
    // Neighbouring cases close in on the limits. With 450 letters, 100 painted paths are enough
    // and 99 are not; with 500 letters even 1,000 don't help. One small picture counts beside 30
    // letters but not beside 40. Three small pictures or 24 slanted lines win against 2,000
    // letters, while 23 lines don't.
    for (const Case& c : {
             Case{"a drawing with a little text", 450, 0, 0, 100, true},
             Case{"one fill short", 450, 0, 0, 99, false},
             Case{"many fills under much text", 500, 0, 0, 1000, false},
             Case{"a cover with a small logo", 30, 1, 0, 0, true},
             Case{"too many words for the logo to count", 40, 1, 0, 0, false},
             Case{"three small pictures", 2000, 3, 0, 0, true},
             Case{"a chart's slanted lines", 2000, 0, 24, 0, true},
             Case{"one slanted line short", 2000, 0, 23, 0, false},
         }) {
        SCOPED_TRACE(c.what);
        Drawn drawn;
        drawn.small = marks(c.small, 1000);
        drawn.slanted = marks(c.slanted, 2000);
        drawn.paths = c.painted;
        // Four white characters follow the letters, so a text is longer than its letter count.
        EXPECT_EQ(pageIsDrawn(drawn, QString(c.letters, u'x') + QStringLiteral(" \n\t "), {}), c.drawn);
    }
    // Marks the template repeats are not counted, however often they are drawn.
    Drawn logo;
    // One large picture, drawn twice, outweighs 900 letters. Once its mark is in the repeated set,
    // both drawings drop out together.
    logo.pictures = {7, 7};
    EXPECT_TRUE(pageIsDrawn(logo, QString(900, u'x'), {}));
    EXPECT_FALSE(pageIsDrawn(logo, QString(900, u'x'), {7}));
}

TEST(CoworkerFilesWords, ListsAndCosts)
{
    EXPECT_EQ(pageList({4}, true), QStringLiteral("slide 4"));
    EXPECT_EQ(pageList({2, 5}, false), QStringLiteral("pages 2 and 5"));
    EXPECT_EQ(pageList({1, 2, 5}, false), QStringLiteral("pages 1, 2 and 5"));
    struct Cost {
        QSize size;
        int tokens;
    };
    // The figures fit width times height divided by 750, rounded down: 100 x 100 gives 13 and 1000
    // x 800 gives 1066. A picture of 4000 x 1000 is first shrunk to 1568 x 392, which gives 819.
    // The full 1568 square would come to 3278 but costs 1533, so there is a ceiling. A side of
    // zero costs nothing.
    for (const Cost& c : {Cost{{0, 10}, 0}, Cost{{100, 100}, 13}, Cost{{1568, 1568}, 1533}, Cost{{4000, 1000}, 819},
                          Cost{{1000, 800}, 1066}}) {
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(pictureTokens(c.size), c.tokens);
    }
}

TEST_F(DrawnPages, TheNoteSaysWhatWentOutAsPicturesAndWhatIsBlank)
{
    QList<int> nine;
    for (int page = 1; page <= 9; ++page) nine << page;
    // Pages 2, 3, 4, 6, 7 and 9 carry drawings; 1, 5 and 8 hold nothing.
    int room = 2;
    QStringList labels;
    // Stands in for a caller with a limited budget. Returning false refuses the picture, and the
    // page then moves to the sentence about look. It holds room by reference, so each later
    // assignment to room sets the budget of the next call.
    const AddPicture budget = [&](const QImage& picture, const QString& label) {
        // Pictures arrive already scaled, so a receiver can work out their cost without resizing
        // them. This is checked for refused ones too.
        EXPECT_EQ(std::max(picture.width(), picture.height()), CoworkerPrompt::longestSide);
        if (room == 0) return false;
        --room;
        labels << label;
        return true;
    };
    // No page has text here, as the map is empty. Page 1 still counts as blank in spite of its
    // grid: 19 painted paths are short of the 100 that page 4 reaches, and straight lines leave no
    // slanted marks.
    EXPECT_EQ(
        drawnNote(QStringLiteral("Paths"), pdf("paths.pdf"), nine, {}, budget),
        QStringLiteral("Pages 2 and 3 follow as pictures: what's on them isn't all in words. Pages 4, 6, 7 and 9 have "
                       "something to see too: look shows each. Pages 1, 5 and 8 are blank."));
    EXPECT_EQ(labels, (QStringList{"Page 2 of “Paths”, as it looks:", "Page 3 of “Paths”, as it looks:"}));

    room = 1;
    // Page 1 now has words, so it is no longer blank. As it isn't drawn either, the note leaves it
    // out altogether.
    const QHash<int, QString> texts{{1, QStringLiteral("The grid of the table")}};
    EXPECT_EQ(drawnNote(QStringLiteral("Paths"), pdf("paths.pdf"), {1, 2}, texts, budget),
              QStringLiteral("Page 2 follows as a picture: what's on it isn't all in words."));
    // With no pages asked for there is nothing to say, and the note is empty.
    EXPECT_EQ(drawnNote(QStringLiteral("Paths"), pdf("paths.pdf"), {}, texts, budget), QString());
    const QString words = QStringLiteral("Report text ").repeated(60);
    QHash<int, QString> report;
    for (int page = 1; page <= 40; ++page) report.insert(page, words);
    room = 0;
    // Only three pages are asked for, yet the logo and frame on 15 and 16 are still known as
    // template. With room at 0, page 17 can only be named.
    EXPECT_EQ(drawnNote(QStringLiteral("Report"), pdf("template.pdf"), {15, 16, 17}, report, budget),
              QStringLiteral("Page 17 has something to see too: look shows it."));
    // The insert replaces page 16's text with an empty one. The template is still drawn on that
    // page, but its marks don't count, so the page is blank.
    report.insert(16, QString());
    EXPECT_EQ(drawnNote(QStringLiteral("Report"), pdf("template.pdf"), {15, 16}, report, budget),
              QStringLiteral("Page 16 is blank."));
}

TEST(CoworkerFilesSlides, AChartOrPictureOrFewWordsMakeASlideDrawn)
{
    const QString path = test::sourcePath(u"tests/coworker/engine/fixtures/figures.pptx");
    const std::shared_ptr<Deck> deck = Deck::open(path);
    ASSERT_TRUE(deck);
    const QString long200 = QString(200, u'x');
    // With 59 letters slide 1 counts as drawn for its few words; 200 letters on slide 3 are too
    // many for that.
    EXPECT_TRUE(slideIsDrawn(1, *deck, QString(59, u'x')));
    EXPECT_TRUE(slideIsDrawn(2, *deck, long200));  // a chart
    EXPECT_FALSE(slideIsDrawn(3, *deck, long200)); // text boxes only
    EXPECT_TRUE(slideIsDrawn(4, *deck, long200));  // a picture
    // The deck has four slides. One past the end is not drawn, even though an empty text would
    // otherwise count as few words.
    EXPECT_FALSE(slideIsDrawn(5, *deck, QString()));
    EXPECT_EQ(pageCount(path), 4);

    // Slides never get the blank sentence; the slide with a chart goes as a picture.
    QStringList labels;
    // Slide 3 has no chart or picture, but its text is passed as empty, so it is offered as a
    // slide of few words.
    const QString note = drawnNote(QStringLiteral("Figures"), path, {2, 3}, {{2, long200}, {3, QString()}},
                                   [&labels](const QImage& picture, const QString& label) {
                                       EXPECT_EQ(picture.width(), CoworkerPrompt::longestSide);
                                       // The label is noted before the answer, so the list also
                                       // holds the refused slide. Only the first offer is
                                       // accepted.
                                       labels << label;
                                       return labels.size() == 1;
                                   });
    EXPECT_EQ(labels, (QStringList{"Slide 2 of “Figures”, as it looks:", "Slide 3 of “Figures”, as it looks:"}));
    EXPECT_EQ(note,
              QStringLiteral("Slide 2 follows as a picture: what's on it isn't all in words. Slide 3 has something "
                             "to see too: look shows it."));
}

TEST(CoworkerFilesWord, WordsWithNumberedPictures)
{
    const std::optional<WordText> survey = docxText(test::sourcePath(u"tests/coworker/engine/fixtures/survey.docx"));
    ASSERT_TRUE(survey);
    // The 32 x 32 icon is left out; the no-break space is a space; the table has no separator line.
    EXPECT_EQ(survey->text,
              QStringLiteral("# Field survey\n\nThe map of the site:\n[picture 1]\n\nA small icon  stays out.\n\n"
                             "| a | b |\n| 1 | 2 |\n\n[picture 2]\n\nClosing words."));
    // The list follows the markers in the text: [picture 2] is the entry at index 1. The icon that
    // was left out uses up no number.
    ASSERT_EQ(survey->pictures.size(), 2);
    QBuffer second;
    second.setData(survey->pictures.at(1));
    EXPECT_EQ(QImageReader(&second).size(), QSize(200, 100));
    // Without pictures worth showing, Word files are left to the ordinary reading.
    EXPECT_EQ(docxText(test::sourcePath(u"tests/coworker/engine/fixtures/icons.docx")), std::nullopt);
    EXPECT_EQ(docxText(test::sourcePath(u"tests/coworker/engine/fixtures/plain.docx")), std::nullopt);
    // A presentation is also a zip of XML files, so this shows that something other than a Word
    // document is turned away.
    EXPECT_EQ(docxText(test::sourcePath(u"tests/coworker/engine/fixtures/figures.pptx")), std::nullopt);
}

TEST(CoworkerFilesWord, BlocksAsMarkdownLikeText)
{
    QList<QByteArray> pictures;
    const auto text = [](const char* words) {
        return std::vector<DocInline>{DocInline::textInline(QString::fromUtf8(words))};
    };
    // The heading of level 8 is held to six signs. An item at level 1 is indented by two spaces,
    // and so is a continuation at level 0, to line up under its item. The quote prefixes each line
    // of its content, including the empty ones that end the paragraph, hence the two bare signs.
    // The aside's words do not appear.
    const std::vector<DocBlock> blocks = {
        DocBlock::paragraph(8, text("Deep")),
        DocBlock::item(true, 1, 3, text("third")),
        DocBlock::item(false, 0, 0, text("dot")),
        DocBlock::task(
            true, 0,
            {DocInline::textInline(QStringLiteral("done")), DocInline::lineBreak(), DocInline::checkbox(false)}),
        DocBlock::continuation(0, text("more")),
        DocBlock::quote({DocBlock::paragraph(0, text("said"))}),
        DocBlock::code(QStringLiteral("x = 1")),
        DocBlock::rule(),
        DocBlock::aside(QStringLiteral("left out")),
    };
    EXPECT_EQ(blocksText(blocks, pictures),
              QStringLiteral("###### Deep\n\n  3. third\n- dot\n- [x] done\n[ ] \n  more\n"
                             "> said\n> \n> \nx = 1\n\n"));
    // The list is filled while the text is built. None of these blocks holds a picture, so it
    // stays empty.
    EXPECT_TRUE(pictures.isEmpty());
}

// Pictures of pages and parts of pictures, as the request and look send them.
TEST_F(DrawnPages, PagePicturesKeepTheirShapeAndTheirPart)
{
    // The list counts from 0 and pages from 1, so index 2 is page 3 and index 5 is page 6.
    MiniPDF twelve;
    twelve.pages.resize(12);
    twelve.pages[2].lines = {QStringLiteral("Only words on page three")};
    twelve.pages[5].rotate = 90;
    const QString path = folder->filePath(QStringLiteral("twelve.pdf"));
    ASSERT_TRUE(writeFile(path, twelve.bytes()));

    const auto [turned, count] = CoworkerPrompt::pagePicture(path, 6, std::nullopt);
    ASSERT_TRUE(turned);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(turned->size(), QSize(1568, 1212)); // a portrait page turned on its side
    // A page past the end still gives a picture here, together with the true count of 12. Compare
    // render below, which gives nothing for page 40.
    const auto [last, all] = CoworkerPrompt::pagePicture(path, 40, std::nullopt);
    EXPECT_TRUE(last);
    EXPECT_EQ(all, 12);
    // A file that can't be opened as a PDF has a count of 0, so the count tells this case from a
    // page number that is too high.
    EXPECT_EQ(CoworkerPrompt::pagePicture(folder->filePath(QStringLiteral("damaged.pdf")), 1, std::nullopt).second, 0);

    // The top-right quarter of a page whose top-right quarter is black.
    const auto [corner, one] = CoworkerPrompt::pagePicture(pdf("quarter.pdf"), 1, QRectF(0.5, 0, 0.5, 0.5));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->size(), QSize(1212, 1568));
    // Samples lie ten pixels inside two opposite corners, and the limit of 40 leaves room for soft
    // edges. A part taken from the wrong place would show white at one of them.
    EXPECT_LT(qGray(corner->pixel(10, 10)), 40);
    EXPECT_LT(qGray(corner->pixel(corner->width() - 10, corner->height() - 10)), 40);
    const auto [whole, pages] = CoworkerPrompt::pagePicture(pdf("quarter.pdf"), 1, std::nullopt);
    ASSERT_TRUE(whole);
    // Light at the bottom left and dark at the top right shows that the whole page is neither
    // flipped nor turned.
    EXPECT_GT(qGray(whole->pixel(10, whole->height() - 10)), 215);
    EXPECT_LT(qGray(whole->pixel(whole->width() - 10, 10)), 40);

    // Shots: a page of words alone and a page that does not exist give nothing.
    const auto shot = [&path](int page) {
        return CoworkerPrompt::Shot{path, QStringLiteral("Twelve"), page, QString()};
    };
    EXPECT_EQ(CoworkerPrompt::render(shot(3)), std::nullopt);
    EXPECT_EQ(CoworkerPrompt::render(shot(40)), std::nullopt);
    // Page 7 carries pictures, so it passes the check that page 3 failed. The caption is made from
    // the name and page number; “Legend” does not appear in it.
    const std::optional<CoworkerPrompt::Rendered> drawn =
        CoworkerPrompt::render({pdf("paths.pdf"), QStringLiteral("Paths"), 7, QStringLiteral("Legend")});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(
        drawn->caption,
        QStringLiteral("Page 7 of “Paths”, as it looks on screen, is attached: what's on it isn't all in words."));
    EXPECT_EQ(QImage::fromData(drawn->jpeg, "JPEG").height(), 1568);
}

TEST(CoworkerPromptPictures, CutsAndSlices)
{
    QImage wide(3136, 1000, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // Twice the longest side, so both sides are halved.
    EXPECT_EQ(CoworkerPrompt::crop(wide, QRectF(0, 0, 1, 1))->size(), QSize(1568, 500));
    QImage small(2000, 1600, QImage::Format_RGB32);
    small.fill(Qt::blue);
    // A quarter of the picture is 1000 x 800, below the longest side, and it is not enlarged: a
    // pixel picture has no more detail to give, unlike a PDF page.
    EXPECT_EQ(CoworkerPrompt::crop(small, QRectF(0, 0, 0.5, 0.5))->size(), QSize(1000, 800));

    QTemporaryDir folder;
    const QString tall = folder.filePath(QStringLiteral("tall.png"));
    QImage page(1000, 5000, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Puts one black pixel at rows 0, 1250, 2500 and 3750, where the four slices should begin. A
    // slice that starts one row off would have a white first pixel.
    for (int y = 0; y < 5000; y += 1250) page.setPixel(0, y, qRgb(0, 0, 0));
    ASSERT_TRUE(page.save(tall));
    struct Case {
        int asked, part;
    };
    // Numbers out of range are moved to the nearest slice: 0 becomes 1 and 9 becomes 4.
    for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{4, 4}, Case{9, 4}}) {
        SCOPED_TRACE(c.asked);
        const std::optional<CoworkerPrompt::Slice> slice = CoworkerPrompt::pictureSlice(tall, c.asked);
        ASSERT_TRUE(slice);
        EXPECT_EQ(slice->part, c.part);
        EXPECT_EQ(slice->parts, 4);
        EXPECT_EQ(slice->picture.size(), QSize(1000, 1250));
        EXPECT_EQ(qGray(slice->picture.pixel(0, 0)), 0);
    }
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("broken.png")), "not a picture"));
    EXPECT_EQ(CoworkerPrompt::pictureSlice(folder.filePath(QStringLiteral("broken.png")), 1), std::nullopt);
    EXPECT_EQ(CoworkerPrompt::render(
                  {folder.filePath(QStringLiteral("broken.png")), QStringLiteral("Broken"), std::nullopt, {}}),
              std::nullopt);
    const std::optional<CoworkerPrompt::Rendered> photo =
        CoworkerPrompt::render({tall, QStringLiteral("Tall"), std::nullopt, {}});
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->caption, QStringLiteral("“Tall”, the picture on screen, is attached."));
    // The whole picture is scaled by 1568 / 5000, which makes the width 313.6, rounded to 314.
    EXPECT_EQ(QImage::fromData(photo->jpeg, "JPEG").size(), QSize(314, 1568));

    // No shots answer at once; shots are rendered off the main thread, in order, failures left out.
    bool answered = false;
    // The callback runs before the call returns, so the flag can be checked on the next line
    // without waiting.
    CoworkerPrompt::pictures({}, [&answered](const QList<CoworkerPrompt::Rendered>& out) { answered = out.isEmpty(); });
    EXPECT_TRUE(answered);
    QList<CoworkerPrompt::Rendered> rendered;
    bool done = false;
    CoworkerPrompt::pictures(
        {{folder.filePath(QStringLiteral("broken.png")), QStringLiteral("Broken"), std::nullopt, {}},
         {tall, QStringLiteral("Tall"), std::nullopt, {}}},
        [&](const QList<CoworkerPrompt::Rendered>& out) {
            rendered = out;
            done = true;
        });
    // The work has only been handed over at this point. The callback writes to these local
    // variables by reference, so the test has to stay here until it has run.
    EXPECT_FALSE(done);
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    // The broken file comes first in the list but leaves no gap, so positions in the result need
    // not match those in the request.
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_EQ(rendered.first().caption, photo->caption);
}

} // namespace
} // namespace corbelia::test
