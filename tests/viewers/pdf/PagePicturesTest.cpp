/*
 * Exercises the page picture cache end to end: keys and sizes, rendering, grey copies, reuse, and
 * the events that empty it. Jobs finish later than the call that starts them, so the tests ask for
 * a picture, spin the event loop until a callback or a cache lookup answers, and then inspect the
 * image. The cache is one shared object for the whole process, so the fixture empties it before
 * and after each test. Sizes and grey copies are also checked directly through static functions,
 * with no job or cache involved.
 */
#include "support/MiniPDF.h"
#include "support/ReaderSuspects.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "viewers/PDFTestSupport.h"

#include "platform/MemoryPressure.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFTextPick.h"
#include "viewers/pdf/PagePictures.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString fixture(const char* name)
{
    return test::sourcePath(u"tests/viewers/fixtures/") + QString::fromLatin1(name);
}

class PagePicturesTest : public ::testing::Test {
protected:
    // Runs before each test, so a screen check replaced by one test does not carry over into the
    // next. Answering true makes the idle check keep the pictures, which would otherwise be free
    // to vanish between a make and the assertion about it.
    void SetUp() override
    {
        pictures().purge();
        pictures().pdfOnScreen = [] { return true; };
    }
    void TearDown() override { pictures().purge(); }
    static PagePictures& pictures() { return PagePictures::shared(); }

    // Makes a picture and waits for the job to settle.
    static void make(const QString& path, double version, int page, int width, bool full)
    {
        bool done = false;
        pictures().make(path, version, page, width, full, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(20)));
    }
    // The cached picture as a view covering the page gets it; null on a miss.
    static QImage covered(const QString& path, double version, int page)
    {
        // Empty means no answer yet, while a null image inside it is an answer: a miss. Waiting on
        // the image itself would confuse the two.
        std::optional<QImage> got;
        pictures().cover(path, version, page, [&](const QImage& image) { got = image; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
        return got.value_or(QImage());
    }
    // Every test gets its own fixture object and so its own folder, which is removed with it;
    // names need to be unique only within one test.
    QString write(const test::MiniPDF& pdf, const QString& name)
    {
        const QString path = m_folder.filePath(name);
        test::writeFile(path, pdf.bytes());
        return path;
    }
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(PagePicturesTest, KeysAndTargetWidths)
{
    // A whole version number keeps one decimal, so 3 is written as 3.0, while 1703512345.25 keeps
    // both of its own.
    EXPECT_EQ(PagePictures::key(QStringLiteral("/a/b.pdf"), 3, 0), QStringLiteral("/a/b.pdf@3.0#0"));
    EXPECT_EQ(PagePictures::key(QStringLiteral("/a/b.pdf"), 1703512345.25, 12), QStringLiteral("/a/b.pdf@1703512345.25#12"));
    // Without full the width is cut to three quarters first, then held between 200 and 1600. So
    // 100 gives 75 and is raised to 200, 5000 gives 3750 and is lowered to 1600, and 2133 gives
    // 1599.75, whose fraction is dropped. With full only the two bounds apply, which is why 199
    // still becomes 200.
    const struct {
        int width;
        bool full;
        int target;
    } cases[] = {{100, false, 200}, {5000, false, 1600}, {5000, true, 1600}, {1000, false, 750}, {1000, true, 1000},
                 {199, true, 200}, {2133, false, 1599}};
    for (const auto& c : cases) EXPECT_EQ(PagePictures::targetWidth(c.width, c.full), c.target) << c.width;
}

TEST_F(PagePicturesTest, GoodEnoughPicturesAreReusedAndOneJobRunsPerKey)
{
    const QString path = fixture("text.pdf");
    // Each render uses the document held open once.
    make(path, 1, 0, 1280, true);
    EXPECT_EQ(covered(path, 1, 0).width(), 1280);
    // The number beside the path counts the renders made from the open document, so the test can
    // tell a reused picture from a new one.
    EXPECT_EQ(pictures().held(), std::make_pair(std::optional<QString>(path), 1));
    bool quick = false;
    pictures().make(path, 1, 0, 1600, true, [&] { quick = true; });
    // No event loop turn lies between the call and this check, so the callback must have run
    // inside make itself.
    EXPECT_TRUE(quick) << "1280 is four fifths of 1600: good enough";
    EXPECT_EQ(pictures().held().second, 1) << "nothing rendered";
    EXPECT_EQ(covered(path, 1, 0).width(), 1280);

    // Four fifths of 1600 is 1280, so 1279 misses by one pixel. Both calls render, which takes the
    // count from 1 to 3.
    make(path, 1, 1, 1279, true);
    make(path, 1, 1, 1600, true);
    EXPECT_EQ(covered(path, 1, 1).width(), 1600) << "1279 is below four fifths: made again";
    EXPECT_EQ(pictures().held().second, 3);

    bool first = false, second = false;
    pictures().make(path, 1, 2, 800, true, [&] { first = true; });
    pictures().make(path, 1, 2, 800, true, [&] { second = true; });
    EXPECT_TRUE(second) << "a second ask for a key being made returns at once";
    // Only the first ask's callback tells when the shared job is over; the second has already been
    // answered without a picture.
    ASSERT_TRUE(test::waitUntil([&] { return first; }, std::chrono::seconds(20)));
    // This is the fourth render from the same document. One more would open the file again and
    // start the count over, so a further render added above would change this number.
    EXPECT_EQ(pictures().held().second, 4) << "one render for both asks";
    EXPECT_EQ(covered(path, 1, 2).width(), 800);
}

TEST_F(PagePicturesTest, SizesFollowTheTurnedPageAndTheLimit)
{
    test::MiniPDF pdf;
    // Turned by 90 the page is 792 wide and 612 high, so at 1600 wide its height is 1600 * 612 /
    // 792 = 1236.4, rounded to 1236. Without the swap it would come out taller than wide.
    pdf.pages.push_back({612, 792, 90, {QStringLiteral("turned")}});
    pdf.pages.push_back({612, 792, 270, {QStringLiteral("turned back")}});
    // The scale is 16, and 1171.8 * 16 = 18748.8 is rounded up to 18749. The next page gives
    // exactly 18750 and gets no picture at all, not a smaller one, so the two pages pin the limit
    // to a single row.
    pdf.pages.push_back({100, 1171.8, 0, {}}); // 18749 pixels high at 1600
    pdf.pages.push_back({100, 1171.84375, 0, {}}); // 18750: past the limit
    // A turn of -90 has to give the same size as 270.
    pdf.pages.push_back({612, 792, -90, {}});
    const QString path = write(pdf, QStringLiteral("sizes.pdf"));
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    ASSERT_TRUE(document);
    const struct {
        int page;
        QSize size;
    } cases[] = {{0, {1600, 1236}}, {1, {1600, 1236}}, {2, {1600, 18749}}, {3, {0, 0}}, {4, {1600, 1236}}};
    for (const auto& c : cases) {
        const QImage image = PagePictures::render(*document, c.page, 1600);
        EXPECT_EQ(image.size(), c.size) << "page " << c.page;
    }
    // A page number past the end gives a null image, just as a page over the limit does.
    EXPECT_TRUE(PagePictures::render(*document, 9, 1600).isNull());
}

TEST_F(PagePicturesTest, GreyPagesAreOneChannelJPEGs)
{
    const QString grey = fixture("grey.pdf"), colour = fixture("colour.pdf");
    make(grey, 1, 0, 800, true);
    make(colour, 1, 0, 800, true);
    const QImage g = covered(grey, 1, 0), c = covered(colour, 1, 0);
    ASSERT_FALSE(g.isNull());
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_NE(c.format(), QImage::Format_Grayscale8);
    QImage one(4, 4, QImage::Format_RGB32);
    // Red is 1 and blue 2 away from green, so the pixel counts as grey. The pixel set below has
    // green at 124 against 120, a distance of 4, one too many.
    one.fill(qRgb(120, 121, 123));
    EXPECT_TRUE(PagePictures::greyCopy(one).has_value()) << "channels within 3 count as grey";
    one.setPixel(2, 2, qRgb(120, 124, 120));
    EXPECT_FALSE(PagePictures::greyCopy(one).has_value()) << "one coloured pixel makes a colour picture";
    // One pixel among greys, at the picture's first and last places and
    // inside: grey within 3 of green either way, the grey copy its green.
    struct Case {
        QRgb pixel;
        bool grey;
    };
    // Each of red and blue is measured against green, not against the other: 0, 3, 6 passes though
    // its ends are 6 apart. The pairs of 0 and 255 guard against byte arithmetic that wraps, where
    // 0 - 255 would come out as 1 and pass for grey.
    const Case cases[] = {
        {qRgb(0, 3, 6), true},      {qRgb(6, 3, 0), true},       {qRgb(0, 4, 4), false},   {qRgb(8, 4, 4), false},
        {qRgb(4, 4, 0), false},     {qRgb(4, 4, 8), false},      {qRgb(255, 252, 255), true},
        {qRgb(255, 251, 251), false}, {qRgb(0, 255, 255), false}, {qRgb(255, 0, 0), false},
    };
    for (const Case& c : cases) {
        // The picture is 37 by 41, so these are the first pixel, the last column of an early row,
        // the very last pixel and one inside. The odd width leaves a remainder at the end of each
        // row for code that takes several pixels at a time.
        for (const QPoint at : {QPoint(0, 0), QPoint(36, 2), QPoint(36, 40), QPoint(17, 21)}) {
            QImage picture(37, 41, QImage::Format_RGB32);
            picture.fill(qRgb(200, 201, 202));
            picture.setPixel(at, c.pixel);
            const std::optional<QImage> copy = PagePictures::greyCopy(picture);
            ASSERT_EQ(copy.has_value(), c.grey) << std::hex << c.pixel << std::dec << " at " << at.x() << "," << at.y();
            if (!copy) continue;
            EXPECT_EQ(copy->format(), QImage::Format_Grayscale8);
            EXPECT_EQ(copy->pixelColor(at).green(), qGreen(c.pixel));
            // A neighbour in the same row must still hold the fill's green, 201. Column 1 is read
            // when the odd pixel sits in column 0, otherwise column 0.
            EXPECT_EQ(copy->pixelColor(at.x() == 0 ? 1 : 0, at.y()).green(), 201);
        }
    }
}

TEST_F(PagePicturesTest, AGreyCopyKeepsTheGreenChannelAndOneColouredPixelAnywhereRefusesIt)
{
    // Widths around and past the vector lengths the copy may work in, a
    // picture tall enough to be copied in bands, the pixel at the first,
    // middle and last column of the middle and last rows.
    const struct {
        QRgb pixel;
        bool grey;
    } pixels[] = {{qRgb(120, 123, 126), true},  {qRgb(126, 123, 120), true},  {qRgb(119, 123, 123), false},
                  {qRgb(127, 123, 123), false}, {qRgb(123, 123, 127), false}, {qRgb(123, 123, 119), false},
                  {qRgb(255, 0, 255), false},   {qRgb(0, 255, 0), false},     {qRgb(0, 3, 6), true}};
    // Width 33 is one past 32 and width 1 is shorter than any vector, so leftover columns get
    // tested as well as full blocks. With a height of 1030 the probed rows are 515 and 1029.
    const QSize sizes[] = {{1, 3}, {7, 3}, {16, 3}, {33, 3}, {1600, 3}, {33, 1030}};
    for (const QSize size : sizes) {
        QImage image(size, QImage::Format_RGB32);
        for (const int y : {size.height() / 2, size.height() - 1}) {
            for (const int x : {0, size.width() / 2, size.width() - 1}) {
                for (const auto& c : pixels) {
                    // The whole picture is filled again for every pixel tried, or a coloured one
                    // left from the round before would refuse the next copy too. Neighbouring
                    // columns differ by 7 and neighbouring rows by 3, modulo 256, so a copy
                    // shifted by a column or a row would show up.
                    for (int row = 0; row < size.height(); ++row) {
                        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
                        for (int i = 0; i < size.width(); ++i) {
                            const int v = (i * 7 + row * 3) % 256;
                            line[i] = qRgb(v, v, v);
                        }
                    }
                    image.setPixel(x, y, c.pixel);
                    const std::optional<QImage> grey = PagePictures::greyCopy(image);
                    ASSERT_EQ(grey.has_value(), c.grey)
                        << size.width() << "x" << size.height() << ", at " << x << ", " << y << ": " << std::hex << c.pixel;
                    if (!grey) continue;
                    ASSERT_EQ(grey->format(), QImage::Format_Grayscale8);
                    ASSERT_EQ(grey->size(), image.size());
                    // Each row is reached through constScanLine because rows of an 8-bit image are
                    // padded to a multiple of four bytes; a width of 33 takes up 36.
                    for (int row = 0; row < size.height(); ++row)
                        for (int i = 0; i < size.width(); ++i)
                            ASSERT_EQ(grey->constScanLine(row)[i], qGreen(image.pixel(i, row))) << i << ", " << row;
                }
            }
        }
    }
}

TEST_F(PagePicturesTest, TheHeldDocumentServesFourRendersAndGoesWithPurgeAndForget)
{
    const QString a = fixture("text.pdf"), b = fixture("grey.pdf");
    for (int page = 0; page < 3; ++page) make(a, 7, page, 300, true);
    // A new version gives a new key and so a new render, yet the document already open for this
    // path is used for it: the count goes on from 3 to 4.
    make(a, 8, 0, 300, true);
    EXPECT_EQ(pictures().held(), std::make_pair(std::optional<QString>(a), 4)) << "opened once for four renders";
    make(a, 8, 1, 300, true);
    // The count restarts at 1 because the render that opens the file is itself counted.
    EXPECT_EQ(pictures().held(), std::make_pair(std::optional<QString>(a), 1)) << "the fifth render opens the file again";
    make(b, 1, 0, 300, true);
    EXPECT_EQ(pictures().held().first, b) << "another file closes the held one";
    pictures().forget(a);
    EXPECT_EQ(pictures().held().first, b) << "forget drops only its own file";
    pictures().forget(b);
    EXPECT_EQ(pictures().held().first, std::nullopt);

    // Version 9 has not been used above, so this must render and open the file again, giving purge
    // both a picture and a document to drop.
    make(a, 9, 0, 300, true);
    EXPECT_TRUE(pictures().holding());
    EXPECT_TRUE(pictures().has(a, 9, 0));
    pictures().purge();
    EXPECT_FALSE(pictures().has(a, 9, 0));
    EXPECT_EQ(pictures().held().first, std::nullopt);
}

TEST_F(PagePicturesTest, FailedRendersStoreNothingAndStillSettle)
{
    QTemporaryDir folder;
    const QString empty = folder.filePath(QStringLiteral("empty.pdf"));
    test::writeFile(empty, QByteArray());
    // A file of no bytes cannot be opened as a PDF, whereas the next call fails on a page number
    // beyond the end of a good file. Both must still call back, or make would time out.
    make(empty, 1, 0, 400, true);
    make(fixture("text.pdf"), 1, 99, 400, true);
    EXPECT_FALSE(pictures().has(empty, 1, 0));
    EXPECT_FALSE(pictures().has(fixture("text.pdf"), 1, 99));
    EXPECT_FALSE(pictures().holding());
}

TEST_F(PagePicturesTest, ReadyReturnsWithinItsLimitAndTheJobStillStores)
{
    const QString path = fixture("text.pdf");
    // A picture ordered at three-quarter width is running: ready returns at once.
    pictures().make(path, 2, 0, 1600, false);
    bool ready = false;
    pictures().ready(path, 2, 0, 1600, 5.0, [&] { ready = true; });
    EXPECT_TRUE(ready);
    ASSERT_TRUE(test::waitUntil([&] { return pictures().has(path, 2, 0); }, std::chrono::seconds(20)));
    EXPECT_EQ(covered(path, 2, 0).width(), 1200);

    // Under a zero limit ready returns on the next turn even though the job
    // has not finished; the job stores its picture later.
    int calls = 0;
    // Page 1 has no picture yet, so this call has to start the job itself. Two things could then
    // resume the caller, the limit running out and the job finishing, and only one of them may.
    pictures().ready(path, 2, 1, 1600, 0.0, [&] { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(test::waitUntil([&] { return pictures().has(path, 2, 1); }, std::chrono::seconds(20)));
    // Gives a second callback still waiting in the event queue the chance to arrive before the
    // calls are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "resumed exactly once";
}

// The idle check asks the windows themselves: a PDF view on screen keeps
// the pictures, and once it is hidden, by its own window or by a view it
// stands in, they go at the next check.
TEST_F(PagePicturesTest, TheIdleCheckPurgesOnceNoPDFViewIsOnScreen)
{
    int asked = 0;
    // Counts the checks while passing on the real answer, so the test can wait until a check has
    // actually taken place.
    pictures().pdfOnScreen = [&] { return ++asked, PagePictures::pdfViewShown(); };
    const QString path = fixture("grey.pdf");
    const struct {
        const char* name;
        std::function<void(test::ShownPDF&)> takeAway;
        bool windowShown; // after it
    } cases[] = {
        {"its window hides", [](test::ShownPDF& shown) { shown.window->hide(); }, false},
        {"the view it stands in hides", [](test::ShownPDF& shown) { shown.view->hide(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds in the second round too, because the view shown in the first is destroyed at the
        // end of its loop body.
        EXPECT_FALSE(PagePictures::pdfViewShown());
        test::ShownPDF shown(path, {400, 500});
        ASSERT_TRUE(shown.waitLoaded());
        EXPECT_TRUE(PagePictures::pdfViewShown());
        make(path, 3, 0, 300, true);
        // Waits for a check made after the picture was stored. Without that, finding the picture
        // still there would prove nothing.
        const int before = asked;
        ASSERT_TRUE(test::waitUntil([&] { return asked > before; }, std::chrono::seconds(20)));
        EXPECT_TRUE(pictures().has(path, 3, 0)) << "a PDF view is on screen";
        c.takeAway(shown);
        // Off the screen by that alone: the view no longer shows, and the
        // other of the two is as it was.
        EXPECT_FALSE(shown.view->isVisible());
        EXPECT_EQ(shown.window->isVisible(), c.windowShown);
        // In Qt isHidden is true only for a widget hidden in its own right, not for one whose
        // parent is hidden. So it is false when the window was hidden and true when the view was,
        // which happens to match windowShown in both cases.
        EXPECT_EQ(shown.view->isHidden(), c.windowShown);
        EXPECT_FALSE(PagePictures::pdfViewShown());
        ASSERT_TRUE(test::waitUntil([&] { return !pictures().has(path, 3, 0); }, std::chrono::seconds(20)));
        EXPECT_FALSE(pictures().holding());
    }
}

// The kernel's word that memory runs short drops every picture at once,
// whatever is on screen.
TEST_F(PagePicturesTest, MemoryPressureDropsThePictures)
{
    const QString path = fixture("grey.pdf");
    // The fixture reports a PDF on screen throughout, so the idle check cannot be what removes the
    // picture; only the posted level can.
    for (const MemoryPressure::Level level : {MemoryPressure::Level::warning, MemoryPressure::Level::critical}) {
        SCOPED_TRACE(static_cast<int>(level));
        make(path, 3, 0, 300, true);
        ASSERT_TRUE(pictures().has(path, 3, 0));
        MemoryPressure::post(level);
        ASSERT_TRUE(test::waitUntil([&] { return !pictures().has(path, 3, 0); }));
        EXPECT_FALSE(pictures().holding());
    }
}

// The viewer the person opened reads a file even when it ended the process
// before (it is theirs to try again), and marks its reads so that should it
// end the process again the background readers leave the file alone.
TEST_F(PagePicturesTest, TheViewerReadsAFileThatEndedTheProcessAndMarksItsReads)
{
    test::ReadingCache cache;
    test::MiniPDF pdf;
    pdf.pages.push_back({612, 792, 0, {QStringLiteral("Lantern words")}});
    const QString path = write(pdf, QStringLiteral("suspect.pdf"));
    EXPECT_TRUE(test::ReadingCache::markedWhileRead(m_folder.filePath(QStringLiteral("pipe.pdf")), [&] {
        PDFKitView::Loaded::read(m_folder.filePath(QStringLiteral("pipe.pdf")));
    })) << "opening the document";
    // From here on the file counts as one that ended the process, and everything below must read
    // it all the same.
    cache.makeSuspect(path);

    const PDFKitView::Loaded loaded = PDFKitView::Loaded::read(path);
    ASSERT_TRUE(loaded.document);
    PDFTextPick::PageWords pageWords;
    std::vector<QString> words;
    for (const PDFTextPick::Word& word : *pageWords.of(loaded.document, 0)) words.push_back(word.text);
    EXPECT_EQ(words, (std::vector<QString>{QStringLiteral("Lantern"), QStringLiteral("words")}));
    // A page past the end still yields a list that can be dereferenced, only with no words in it.
    EXPECT_TRUE(pageWords.of(loaded.document, 5)->empty()) << "a page past the end";
    make(path, 1, 0, 400, true);
    EXPECT_EQ(covered(path, 1, 0).width(), 400);
    EXPECT_EQ(test::ReadingCache::marksOf(path), 0) << "every mark goes with its read";
    // Reading the file without trouble does not clear the suspicion; only the marks of the reads
    // themselves are gone.
    EXPECT_TRUE(ReaderTrials::isSuspect(path));
}
