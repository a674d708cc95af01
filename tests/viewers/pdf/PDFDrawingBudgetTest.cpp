#include "viewers/PDFTestSupport.h"

#include "media/PDFRender.h"
#include "viewers/pdf/PagePictures.h"
#include "viewers/pdf/PDFTextPick.h"
#include "search/PdfText.h"
#include "sketch/SketchPageView.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The process's threads that draw PDF pages, as a look at its threads by
// name tells them.
int drawingThreads()
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "corbelia.pdf") ++count;
    }
    return count;
}

class PDFDrawingBudget : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_folder.filePath(QStringLiteral("endless.pdf"));
        ASSERT_TRUE(test::writeFile(m_path, test::MiniPDF::endlessDrawing()));
    }
    QTemporaryDir m_folder;
    QString m_path;
};

} // namespace

// The page stops at the render budget and gives no picture, as one that
// cannot be drawn; a sound page of the same size draws.
TEST_F(PDFDrawingBudget, APageThatDrawsPastTheBudgetStopsThere)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(m_path);
    ASSERT_TRUE(document);
    EXPECT_TRUE(PagePictures::render(*document, 0, 800).isNull());
    const QString sound = m_folder.filePath(QStringLiteral("sound.pdf"));
    ASSERT_TRUE(test::writeFile(sound, test::MiniPDF::text(1, 10).bytes()));
    const std::unique_ptr<Poppler::Document> soundDocument = Poppler::Document::load(sound);
    ASSERT_TRUE(soundDocument);
    EXPECT_EQ(PagePictures::render(*soundDocument, 0, 800).size(), QSize(800, 1035));
    // A render its owner gave up on gives nothing either.
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(PagePictures::render(*soundDocument, 0, 800, true, &cancelled).isNull());
}

// The text reader reads such a page as having no text, and its picture for
// the text in pictures as none, each within the budget.
TEST_F(PDFDrawingBudget, TheTextOfAPageOfEndlessDrawingIsNone)
{
    EXPECT_EQ(PdfText::pdfText(m_path, false).source, u"scan");
    const TextExtraction::Result scanned = PdfText::pdfText(m_path, true);
    EXPECT_EQ(scanned.source, u"none");
    EXPECT_FALSE(scanned.text);
}

// A press or a highlighter sweep on such a page finds no words to pick
// rather than holding the window while poppler lists them.
TEST_F(PDFDrawingBudget, APageOfEndlessDrawingHasNoWordsToPick)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(m_path);
    ASSERT_TRUE(document);
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(PDFTextPick::words(*page).empty());
}

// Such a page holds the window once: a second press on it picks from what
// the first found, nothing, instead of asking poppler again.
TEST_F(PDFDrawingBudget, APageOfEndlessDrawingIsListedOnlyAtTheFirstPress)
{
    auto shown = std::make_shared<PDFDocument>();
    shown->document = Poppler::Document::load(m_path);
    ASSERT_TRUE(shown->document);
    PDFTextPick::PageWords words;
    const auto first = words.of(shown, 0);
    EXPECT_TRUE(first->empty());
    EXPECT_EQ(words.of(shown, 0), first);
}

// Closing the view while its page draws never waits for the drawing: the
// window goes at once, and the drawing thread, told to stop, ends soon
// after by itself rather than at the budget.
TEST_F(PDFDrawingBudget, ClosingTheViewerNeverWaitsForThePage)
{
    const int before = drawingThreads();
    auto shown = std::make_unique<test::ShownPDF>(m_path);
    ASSERT_TRUE(shown->waitLoaded());
    EXPECT_EQ(drawingThreads(), before + 1);
    // The page's drawing is under way.
    test::waitUntil([] { return false; }, std::chrono::seconds(1));
    QElapsedTimer clock;
    clock.start();
    shown.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(test::waitUntil([&] { return drawingThreads() <= before; },
                                std::chrono::milliseconds(PDFRender::budget.count() / 2)));
}

// A stamp named as the program names its ink, whose look is endless
// drawing: the page's overlay asks for it and the window's thread is back
// at once, the stamp still being drawn on a thread of the overlay's, while
// the page itself is drawn; closing the viewer never waits for the stamp.
TEST(PDFDrawingBudgetStamp, TheWindowAnswersWhileAStampOfEndlessDrawingIsDrawn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stamped.pdf"));
    ASSERT_TRUE(test::writeFile(path, test::MiniPDF::endlessDrawing("corbelia-ink-6F1C9A2E-5B7D-4E3A-9C8B-1D2E3F4A5B6C")));
    const int before = drawingThreads();
    auto shown = std::make_unique<test::ShownPDF>(path, QSize(700, 900), true);
    ASSERT_TRUE(shown->waitLoaded());
    SketchPageView* overlay = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (overlay = qobject_cast<SketchPageView*>(shown->pages()->overlay(0))); }));
    ASSERT_TRUE(test::waitUntil([&] { return overlay->drawingScale() > 0 && overlay->width() > 100; }));
    ASSERT_TRUE(shown->pages()->document()->saved) << "the stamp is taken for the program's own";
    overlay->repaint();
    const std::optional<QImage> asked = overlay->savedMarks(false, QSize(612, 792), QRect(0, 0, 612, 792));
    EXPECT_FALSE(asked.has_value()) << "being drawn";
    EXPECT_TRUE(test::waitUntil([&] { return shown->pages()->pageDrawnLive(0); }, std::chrono::seconds(30)));
    EXPECT_EQ(drawingThreads(), before + 2) << "the pages' thread and the overlay's";
    shown.reset();
    EXPECT_TRUE(test::waitUntil([&] { return drawingThreads() <= before; },
                                std::chrono::milliseconds(PDFRender::budget.count() / 2)));
}
