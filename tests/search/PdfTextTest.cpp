/*
 * Checks the text taken from PDF files and the pictures rendered from their pages. A test writes
 * its document into the fixture's folder, either as a MiniPDF with a text layer or as a scanned
 * page that is just a picture, and passes the path to corbelia::PdfText. The result pairs a
 * source, "pdf", "scan", "ocr" or "none", with an optional text. The flag given to pdfText says
 * that an earlier reading found a scan, and it turns recognition on.
 */
#include "ExtractionFiles.h"

#include "search/PdfText.h"
#include "ScannedPage.h"
#include "support/MiniPDF.h"

namespace corbelia::test {
namespace {

using Result = TextExtraction::Result;

// The fixture hides the class under test, which has the same name, so the tests must spell that
// one corbelia::PdfText.
class PdfText : public ExtractionFiles {
protected:
    QString pdf(const QString& name, const MiniPDF& document) { return write(name, document.bytes()); }
    QString scanned(const QString& name, const QStringList& lines)
    {
        const QString path = dir.filePath(name);
        writeScannedPage(path, lines);
        return path;
    }
};

TEST_F(PdfText, MarksPagesOnlyWhenThereAreSeveral)
{
    MiniPDF one;
    one.pages.push_back({.lines = {QStringLiteral("Only page words")}});
    EXPECT_EQ(corbelia::PdfText::pdfText(pdf(QStringLiteral("one.pdf"), one), false),
              (Result{QStringLiteral("pdf"), QStringLiteral("Only page words")}));
    MiniPDF two;
    two.pages.push_back({.lines = {QStringLiteral("First page")}});
    two.pages.push_back({.lines = {QStringLiteral("Second page")}});
    EXPECT_EQ(corbelia::PdfText::pdfText(pdf(QStringLiteral("two.pdf"), two), false).text,
              QStringLiteral("[page 1]\nFirst page\n\n[page 2]\nSecond page"));
    // Pages 2 and 3 are empty and leave no marker, yet the last page is still marked 4: the number
    // is the place in the document, not a count of the pages with text.
    MiniPDF gaps;
    gaps.pages.push_back({.lines = {QStringLiteral("Alpha")}});
    gaps.pages.push_back({});
    gaps.pages.push_back({});
    gaps.pages.push_back({.lines = {QStringLiteral("Delta")}});
    EXPECT_EQ(corbelia::PdfText::pdfText(pdf(QStringLiteral("gaps.pdf"), gaps), false).text,
              QStringLiteral("[page 1]\nAlpha\n\n[page 4]\nDelta"));
    const MiniPDF none;
    for (bool wasScan : {false, true})
        EXPECT_EQ(corbelia::PdfText::pdfText(pdf(QStringLiteral("empty.pdf"), none), wasScan),
                  (Result{QStringLiteral("none"), std::nullopt}));
    EXPECT_EQ(corbelia::PdfText::pdfText(write(QStringLiteral("damaged.pdf"), "%PDF-1.4 nothing"), false),
              (Result{QStringLiteral("none"), std::nullopt}));
}

TEST_F(PdfText, StopsReadingOnceTheBudgetIsTaken)
{
    // Five lines of 200 letters make about 1,000 characters a page, so the budget of 200,000 is
    // used up near page 200. With some 13 more characters a page for marker and gap, the marker of
    // page 195 still falls inside the kept text.
    MiniPDF long300;
    for (int page = 0; page < 300; ++page) {
        MiniPDF::Page p;
        p.width = 2000;
        // The letter shifts with page and line, so neighbouring lines differ: page 0 starts with
        // a, b, c and page 1 with b, c, d.
        for (int line = 0; line < 5; ++line) p.lines << QString(200, QChar(u'a' + (page + line) % 26));
        long300.pages.push_back(p);
    }
    const std::optional<QString> text = corbelia::PdfText::pdfText(pdf(QStringLiteral("long.pdf"), long300), false).text;
    ASSERT_TRUE(text);
    // The markers make the joined text longer than the budget; the clean-up
    // keeps its first 200,000 characters.
    EXPECT_EQ(text->size(), 200'000);
    EXPECT_TRUE(text->contains(QStringLiteral("[page 195]\n")));
    EXPECT_FALSE(text->contains(QStringLiteral("[page 201]")));
    // The budget counts page text only, markers left out.
    QStringList parts;
    qsizetype total = 0;
    // The page index counts from 0 and the marker from 1. "words" is trimmed to 5 characters,
    // which is all that the total gains; the blank page adds neither a part nor a count.
    corbelia::PdfText::appendPageText(QStringLiteral("  words \n"), 0, parts, 2, total);
    corbelia::PdfText::appendPageText(QStringLiteral(" \n\t"), 1, parts, 2, total);
    EXPECT_EQ(parts, QStringList{QStringLiteral("[page 1]\nwords")});
    EXPECT_EQ(total, 5);
}

TEST_F(PdfText, RecognisesAScanOnTheSecondReading)
{
    const QString path = scanned(QStringLiteral("scan.pdf"), {QStringLiteral("The lighthouse keeper"), QStringLiteral("wrote every evening")});
    // Without the flag a missing text layer is just reported, with no text, so the costly
    // recognition is left to the later call with true.
    EXPECT_EQ(corbelia::PdfText::pdfText(path, false), (Result{QStringLiteral("scan"), std::nullopt}));
    const Result read = corbelia::PdfText::pdfText(path, true);
    EXPECT_EQ(read.source, QStringLiteral("ocr"));
    EXPECT_TRUE(read.text.value_or(QString()).contains(QStringLiteral("lighthouse keeper"))) << read.text.value_or(QString()).toStdString();
    // Recognition that finds no words ends as "none", not as "ocr" with an empty text.
    const QString blank = scanned(QStringLiteral("blank.pdf"), {});
    EXPECT_EQ(corbelia::PdfText::pdfText(blank, true), (Result{QStringLiteral("none"), std::nullopt}));
}

// A page turned by its rotation keeps its words, however it is turned.
TEST_F(PdfText, ReadsTurnedPages)
{
    for (int rotate : {0, 90, 180, 270}) {
        MiniPDF turned;
        turned.pages.push_back({.rotate = rotate, .lines = {QStringLiteral("Planting beds by the wall")}});
        turned.pages.push_back({.width = 842, .height = 595, .rotate = rotate, .lines = {QStringLiteral("Second sheet")}});
        EXPECT_EQ(corbelia::PdfText::pdfText(pdf(QStringLiteral("turned.pdf"), turned), false).text,
                  QStringLiteral("[page 1]\nPlanting beds by the wall\n\n[page 2]\nSecond sheet"))
            << rotate;
    }
}

TEST_F(PdfText, RendersPagesTurnedAndBounded)
{
    MiniPDF pages;
    const auto page = [](double width, double height, int rotate) {
        MiniPDF::Page made;
        made.width = width;
        made.height = height;
        made.rotate = rotate;
        return made;
    };
    pages.pages.push_back(page(612, 792, 0));
    pages.pages.push_back(page(612, 792, 90));
    pages.pages.push_back(page(612, 792, 180));
    pages.pages.push_back(page(1000, 2000, 0));
    const QString path = pdf(QStringLiteral("sizes.pdf"), pages);
    // Pages are drawn at 2.5 pixels a point, 612 × 2.5 = 1530, and a quarter turn swaps the sides.
    // The last page would be 2500×5000, so its longer side is held to 2200 and the other shrinks
    // with it to 1100.
    const QSize expected[] = {{1530, 1980}, {1980, 1530}, {1530, 1980}, {1100, 2200}};
    for (int i = 0; i < 4; ++i) {
        const std::optional<QImage> picture = corbelia::PdfText::renderPage(path, i);
        ASSERT_TRUE(picture) << i;
        EXPECT_EQ(picture->size(), expected[i]) << i;
        EXPECT_EQ(picture->format(), QImage::Format_Grayscale8);
    }
    // The index counts from 0, so 4 is one past the last page and gives no picture.
    EXPECT_FALSE(corbelia::PdfText::renderPage(path, 4));
}

} // namespace
} // namespace corbelia::test
