#include "viewers/PDFTestSupport.h"

#include "chrome/CanvasPanes.h"
#include "interface/LiveResize.h"
#include "panes/Panes.h"
#include "sketch/SketchExport.h"
#include "sketch/SketchPageView.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/pdf/PDFPageRenderer.h"
#include "viewers/pdf/PagePictures.h"
#include "viewers/pdf/SavedMarks.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTest>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <gtest/gtest.h>
#include <vector>

using namespace corbelia;

namespace {

QByteArray hashOf(const QString& path)
{
    return QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha256);
}

} // namespace

TEST(PDFRead, ThreeThousandAndOnePagesAreMeasuredFromTheFirstThreeThousand)
{
    QTemporaryDir folder;
    test::MiniPDF pdf;
    for (int i = 0; i < 3001; ++i) pdf.pages.push_back({300, 400, 0, {}});
    pdf.pages.back().width = 900; // wider than all the others, but past the measured pages
    pdf.pages[10].width = 500;
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    test::writeFile(path, pdf.bytes());
    const PDFKitView::Loaded loaded = PDFKitView::Loaded::read(path);
    ASSERT_TRUE(loaded.document);
    EXPECT_EQ(loaded.document->pageCount(), 3001);
    EXPECT_EQ(loaded.widest, 500);

    test::ShownPDF shown(path);
    ASSERT_TRUE(shown.waitLoaded());
    EXPECT_FALSE(shown.state.failed());
    EXPECT_EQ(shown.state.count(), 3001);
    EXPECT_EQ(shown.count(QStringLiteral("viewer: pdf long.pdf 3001 pages read ")), 1) << shown.lines.join('\n').toStdString();
}

TEST(PDFRead, FormFieldsAreReadOnlyInTheShownCopyOnly)
{
    QTemporaryDir folder;
    test::MiniPDF pdf;
    pdf.pages.push_back({612, 792, 0, {QStringLiteral("A form")}, true, false});
    pdf.pages.push_back({612, 792, 0, {QStringLiteral("A locked form")}, true, true});
    const QString path = folder.filePath(QStringLiteral("form.pdf"));
    test::writeFile(path, pdf.bytes());
    const QByteArray before = hashOf(path);
    const PDFKitView::Loaded loaded = PDFKitView::Loaded::read(path);
    ASSERT_TRUE(loaded.document);
    for (int page = 0; page < 2; ++page) {
        const std::unique_ptr<Poppler::Page> shown = loaded.document->document->page(page);
        const auto fields = shown->formFields();
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_TRUE(fields.front()->isReadOnly());
    }
    EXPECT_EQ(hashOf(path), before) << "opening a PDF never writes the file";
    const std::unique_ptr<Poppler::Document> fresh = Poppler::Document::load(path);
    EXPECT_FALSE(fresh->page(0)->formFields().front()->isReadOnly()) << "a fresh read sees the file as it is";
}

TEST(PDFRead, DamagedFilesShowTheFailureWithoutWriting)
{
    QTemporaryDir folder;
    const QByteArray good = test::readFile(test::fixture("text.pdf"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.pdf", QByteArray()},
        {"cut.pdf", good.left(good.size() / 3)},
        {"secret.pdf", test::readFile(test::fixture("secret.pdf"))},
        {"words.pdf", QByteArray("this is not a PDF at all\n")},
    };
    for (const auto& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        test::writeFile(path, c.bytes);
        const QByteArray before = hashOf(path);
        test::ShownPDF shown(path);
        ASSERT_TRUE(shown.waitLoaded()) << c.name;
        // A cut file may still yield the pages poppler can rebuild; either way
        // the state is settled and nothing is written.
        if (QLatin1String(c.name) != QLatin1String("cut.pdf")) {
            EXPECT_TRUE(shown.state.failed()) << c.name;
            EXPECT_EQ(shown.state.count(), 0) << c.name;
        }
        EXPECT_EQ(hashOf(path), before) << c.name;
        EXPECT_EQ(QFileInfo(path).size(), c.bytes.size()) << c.name;
    }
}

TEST(PDFView, StartPagesRingAndTheReadingPageIsRecorded)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("six.pdf"));
    test::writeFile(path, test::MiniPDF::text(6, 10).bytes());
    test::ShownPDF shown(path, {600, 700}, true, 4);
    ASSERT_TRUE(shown.waitLoaded());
    ASSERT_TRUE(test::waitUntil([&] { return PDFState::readingPage(shown.pages()) == 4; }));
    ASSERT_TRUE(test::waitUntil([&] { return shown.state.page() == 5; }));
    auto* overlay = qobject_cast<SketchPageView*>(shown.pages()->overlay(4));
    ASSERT_NE(overlay, nullptr);
    // The ring shows yellow along the page's edge.
    QImage shot(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    overlay->render(&shot);
    EXPECT_LT(qBlue(shot.pixel(2, shot.height() / 2)), 200) << "the start page rings";

}

// The page keeps its scale while a pane divider is dragged or its window's
// edge is held in a live resize, and fits the new width once that ends.
TEST(PDFView, TheFitWaitsForADividerDragOrALiveResizeToEnd)
{
    // The view reaches the panes as the running window registers them.
    const ScopedProvider<CanvasPanes> restore(nullptr);
    Panes::registerWithCanvas();
    struct Hold {
        const char* name;
        std::function<void(QWidget* window, bool on)> hold;
    };
    const std::vector<Hold> holds{
        {"divider drag", [](QWidget*, bool on) { Panes::shared().setResizing(on); }},
        {"live resize", [](QWidget* window, bool on) { LiveResize::hold(window, on); }},
    };
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("two.pdf"));
        test::writeFile(path, test::MiniPDF::text(2, 10).bytes());
        test::ShownPDF shown(path, {700, 700});
        ASSERT_TRUE(shown.waitLoaded());
        const double fitted = shown.state.scale();
        hold.hold(shown.window.get(), true);
        shown.window->resize(500, 700);
        shown.view->setGeometry(0, 0, 500, 700);
        QTest::qWait(300);
        EXPECT_DOUBLE_EQ(shown.state.scale(), fitted) << "no refit while it is held";
        hold.hold(shown.window.get(), false);
        EXPECT_TRUE(test::waitUntil([&] { return shown.state.scale() < fitted * 0.8; }));
    }
}

// Sizes in a row, as a drag on a window's edge gives them: the window stays
// in its live resize until the last has rested, and the page then fits that
// width once.
TEST(PDFView, ALiveResizeEndsOnceTheSizeRests)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("two.pdf"));
    test::writeFile(path, test::MiniPDF::text(2, 10).bytes());
    test::ShownPDF shown(path, {700, 700});
    ASSERT_TRUE(shown.waitLoaded());
    const double fitted = shown.state.scale();
    EXPECT_FALSE(LiveResize::active(shown.view)) << "a window's first size is no live resize";
    for (int width : {600, 560, 520}) {
        shown.window->resize(width, 700);
        shown.view->setGeometry(0, 0, width, 700);
        EXPECT_TRUE(LiveResize::active(shown.view)) << width;
    }
    EXPECT_TRUE(test::waitUntil([&] { return !LiveResize::active(shown.view); }));
    EXPECT_TRUE(test::waitUntil([&] { return shown.state.scale() < fitted * 0.8; }));
    const double rested = shown.state.scale();
    QTest::qWait(100);
    EXPECT_DOUBLE_EQ(shown.state.scale(), rested);
}

// In drawing mode a drag over a shown page is a stroke on that page, measured
// in the page's points, so it keeps its place at any zoom.
TEST(PDFView, ADragOverAPageInDrawingModeIsAStrokeOnThatPage)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("two.pdf"));
    test::writeFile(path, test::MiniPDF::text(2, 10).bytes());
    test::ShownPDF shown(path, {600, 700}, true);
    ASSERT_TRUE(shown.waitLoaded());
    SketchPageView* overlay = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (overlay = qobject_cast<SketchPageView*>(shown.pages()->overlay(0))); }));
    EXPECT_FALSE(overlay->takesInk());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    shown.sketch.setActive(true);
    ASSERT_TRUE(overlay->takesInk());
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QSizeF points = shown.pages()->pageSize(0);
    ASSERT_GT(points.width(), 0);
    EXPECT_DOUBLE_EQ(overlay->drawingScale(), overlay->width() / points.width());

    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(40, 50));
    QTest::mouseMove(overlay, QPoint(120, 90));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(120, 90));
    ASSERT_EQ(shown.sketch.strokes().size(), 1);
    const SketchStroke& stroke = shown.sketch.strokes().constFirst();
    EXPECT_EQ(stroke.onPage(), 0);
    EXPECT_DOUBLE_EQ(stroke.zoom, overlay->drawingScale() / 1.1) << "a pen of size s draws 1.1 × s points on screen";
    EXPECT_GE(stroke.points.size(), 2);
}

TEST(FreshRead, DueAfterTwentyFivePagesAndHeldWhileFindingOrSelecting)
{
    PagePictures::shared().purge();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    test::writeFile(path, test::MiniPDF::text(80, 4).bytes());
    test::ShownPDF shown(path, {600, 800}, true);
    ASSERT_TRUE(shown.waitLoaded());
    PDFPagesView* pages = shown.pages();
    const QString due = QStringLiteral("viewer: pdf 25 pages seen, fresh read due");
    const QString heldForFind = QStringLiteral("viewer: pdf fresh read held (sketch 0, find 1, selection 0)");
    // Step one page at a time: the read falls due as the 25th page since the
    // load comes into view, and not before.
    const int seenAtLoad = static_cast<int>(pages->visiblePages().size());
    int page = 0;
    while (shown.count(due) == 0) {
        ASSERT_FALSE(shown.lines.join('\n').contains(QStringLiteral("fresh read"))) << "at page " << page;
        pages->goToPage(++page);
        QCoreApplication::processEvents();
        ASSERT_LT(page, 79);
    }
    EXPECT_EQ(seenAtLoad + page, 25) << "each step brings one new page into view";
    EXPECT_EQ(shown.count(due), 1);
    // Reading on keeps postponing the read, which then runs once; the due
    // line is not repeated. A phrase being found holds it.
    shown.state.find().open();
    pages->goToPage(++page);
    QCoreApplication::processEvents();
    pages->goToPage(++page);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(due), 1);
    ASSERT_TRUE(test::waitUntil([&] { return shown.count(heldForFind) > 0; }, std::chrono::seconds(10)));
    QTest::qWait(1200);
    EXPECT_EQ(shown.count(heldForFind), 1);

    // Held while text is picked, and in drawing mode.
    shown.state.find().close();
    shown.pages()->setCurrentSelection(PDFSelection{page, {QRectF(40, 40, 50, 12)}, QStringLiteral("quick"), {}});
    shown.view->freshRead(6);
    EXPECT_EQ(shown.lines.last(), QStringLiteral("viewer: pdf fresh read held (sketch 0, find 0, selection 1)"));
    shown.pages()->setCurrentSelection(std::nullopt);
    shown.sketch.setActive(true);
    shown.view->freshRead(6);
    EXPECT_EQ(shown.lines.last(), QStringLiteral("viewer: pdf fresh read held (sketch 1, find 0, selection 0)"));
    shown.sketch.setActive(false);

    // A read afresh starts the count again: it falls due after 25 more pages.
    for (int visible : pages->visiblePages()) {
        bool done = false;
        PagePictures::shared().make(path, 1, visible, 1600, true, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(20)));
    }
    shown.view->freshRead(6);
    ASSERT_TRUE(test::waitUntil([&] { return shown.count(QStringLiteral("viewer: pdf read afresh, swap ")) == 1; },
                                std::chrono::seconds(20)));
    const int swappedAt = page;
    while (shown.count(due) < 2) {
        pages->goToPage(++page);
        QCoreApplication::processEvents();
        ASSERT_LT(page, 79);
    }
    EXPECT_EQ(page - swappedAt, 25);
}

TEST(FreshRead, GivesUpAfterSevenRunsWithoutPicturesThenSwapsUnderThem)
{
    PagePictures::shared().purge();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    test::writeFile(path, test::MiniPDF::text(10, 4).bytes());
    test::ShownPDF shown(path, {600, 800}, true);
    ASSERT_TRUE(shown.waitLoaded());
    PDFPagesView* pages = shown.pages();
    const std::vector<int> visible = pages->visiblePages();
    ASSERT_FALSE(visible.empty());
    PagePictures::shared().purge();
    shown.view->freshRead(0);
    QStringList missing;
    for (int page : visible) missing << QString::number(page);
    EXPECT_EQ(shown.lines.last(),
              QStringLiteral("viewer: pdf fresh read gave up (pages [") + missing.join(QStringLiteral(", ")) +
                  QStringLiteral("] had no picture)"));
    EXPECT_GE(shown.count(QStringLiteral("viewer: pdf cover page 1: none")), 1);

    // With every visible page pictured, the read swaps in place and keeps
    // the zoom and the place.
    shown.state.actualSize();
    shown.state.zoom(1.25);
    pages->scrollTo(QPointF(0, 300));
    const double scale = pages->scaleFactor();
    const QPointF origin = pages->origin();
    for (int page : pages->visiblePages()) {
        bool done = false;
        PagePictures::shared().make(path, 1, page, 1600, true, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(20)));
    }
    const auto before = pages->document();
    shown.view->freshRead(6);
    ASSERT_TRUE(test::waitUntil([&] { return pages->document() != before; }, std::chrono::seconds(20)));
    ASSERT_TRUE(test::waitUntil([&] { return shown.count(QStringLiteral("viewer: pdf read afresh, swap ")) == 1; }));
    EXPECT_EQ(pages->scaleFactor(), scale);
    EXPECT_EQ(pages->origin(), origin);
}

namespace {

// A yellow highlighter or a black pen stroke across a page, from x 100 to 400.
SketchStroke across(const char* pen, double y)
{
    SketchStroke stroke;
    stroke.pen = QString::fromLatin1(pen);
    stroke.color = stroke.pen == u"highlighter" ? QStringLiteral("#fff01f") : QStringLiteral("#000000");
    stroke.size = stroke.pen == u"highlighter" ? 24 : 8;
    stroke.opacity = stroke.pen == u"highlighter" ? 0.75 : 1;
    for (int i = 0; i <= 30; ++i) stroke.points.append({100.0 + i * 10, y});
    return stroke;
}

// A letter page with a highlight at y 200 and ink at y 400 saved into it.
QString stampedPDF(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("stamped.pdf"));
    test::writeFile(path, SketchExport::pdf(test::MiniPDF::text(1, 0).bytes(),
                                            {across("highlighter", 200), across("pen", 400)}, {}));
    return path;
}

} // namespace

TEST(SavedMarks, APartOfThePageIsThePagesOwnPixelsThere)
{
    QTemporaryDir folder;
    const std::shared_ptr<SavedMarks> marks = SavedMarks::read(stampedPDF(folder), 1);
    ASSERT_TRUE(marks);
    const QSize pixels(1224, 1584); // the letter page at twice its size
    const QRect page(QPoint(), pixels);
    for (const bool highlights : {true, false}) {
        const QImage whole = marks->picture(0, highlights, pixels, page);
        ASSERT_EQ(whole.size(), pixels);
        const struct {
            QRect part;
            QRect made;
        } cases[] = {
            {QRect(0, 0, 612, 792), QRect(0, 0, 612, 792)},          // a quarter
            {QRect(150, 330, 700, 540), QRect(150, 330, 700, 540)},  // round both marks
            {QRect(1000, 1500, 400, 400), QRect(1000, 1500, 224, 84)}, // cut at the page's edge
        };
        for (const auto& c : cases) {
            const QImage part = marks->picture(0, highlights, pixels, c.part);
            ASSERT_EQ(part.size(), c.made.size()) << highlights;
            const QImage there = whole.copy(c.made);
            // Poppler may shade a pixel of an edge differently in a slice.
            int differ = 0;
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x) {
                    const QRgb a = part.pixel(x, y), b = there.pixel(x, y);
                    differ += std::abs(qAlpha(a) - qAlpha(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2;
                }
            EXPECT_LE(differ, part.width() * part.height() / 10000)
                << highlights << " " << c.part.x() << "," << c.part.y();
        }
        // The band round both marks holds the kind's mark.
        const QImage band = marks->picture(0, highlights, pixels, QRect(150, 330, 700, 540));
        EXPECT_GT(qAlpha(band.pixel(350, highlights ? 70 : 470)), 100) << highlights;
        EXPECT_EQ(qAlpha(band.pixel(350, highlights ? 470 : 70)), 0) << highlights;
        EXPECT_TRUE(marks->picture(0, highlights, pixels, QRect(2000, 2000, 10, 10)).isNull()) << "nothing of the page";
    }
    EXPECT_TRUE(marks->picture(1, true, pixels, page).isNull()) << "a page without stamps";
}

// What an overlay asks for is drawn on the renderer's thread: none is given
// until the picture has come back to the main thread, a part asked for
// twice meanwhile is drawn once, one that another part of its page and kind
// replaced before its turn is never drawn, and what comes is what a drawing
// on the spot gives.
TEST(SavedMarks, APartForTheOverlayIsDrawnOnTheRenderersThreadOnceWhileItIsStillWanted)
{
    QTemporaryDir folder;
    const QString path = stampedPDF(folder);
    const std::shared_ptr<SavedMarks> marks = SavedMarks::read(path, 1);
    ASSERT_TRUE(marks);
    PDFPageRenderer renderer(nullptr);
    // The thread is held until every part has been asked for, so that none
    // is taken before the one that replaces it.
    const auto held = std::make_shared<std::atomic<bool>>(true);
    renderer.queueDrawing([held](const std::atomic<bool>& cancelled) -> std::function<void()> {
        while (*held && !cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return {};
    });
    const QSize pixels(1224, 1584);
    const QRect first(0, 0, 612, 792), second(150, 330, 700, 540);
    std::map<QString, int> drawn;
    const auto ask = [&](bool highlights, const QRect& part, const char* name) {
        return marks->shown(renderer, 0, highlights, pixels, part, [&drawn, name] { ++drawn[QString::fromLatin1(name)]; });
    };
    EXPECT_FALSE(ask(true, first, "replaced"));
    EXPECT_FALSE(ask(true, second, "glow"));
    EXPECT_FALSE(ask(true, second, "glow again")) << "asked again while it is drawn";
    EXPECT_FALSE(ask(false, first, "ink")) << "the other kind is wanted on its own";
    const std::optional<QImage> none = ask(true, QRect(2000, 2000, 10, 10), "outside");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isNull()) << "nothing of the page to draw";
    const std::optional<QImage> unstamped = marks->shown(renderer, 1, true, pixels, first, {});
    ASSERT_TRUE(unstamped);
    EXPECT_TRUE(unstamped->isNull()) << "a page without stamps";
    *held = false;
    ASSERT_TRUE(test::waitUntil([&] { return drawn.count(QStringLiteral("glow")) && drawn.count(QStringLiteral("ink")); },
                                std::chrono::seconds(30)));
    // The jobs run in the order asked, and so do their ends.
    const std::map<QString, int> once{{QStringLiteral("glow"), 1}, {QStringLiteral("ink"), 1}};
    EXPECT_EQ(drawn, once);

    const std::shared_ptr<SavedMarks> onTheSpot = SavedMarks::read(path, 1);
    ASSERT_TRUE(onTheSpot);
    for (const auto& [highlights, part] : {std::pair(true, second), std::pair(false, first)}) {
        const std::optional<QImage> came = marks->shown(renderer, 0, highlights, pixels, part, {});
        ASSERT_TRUE(came) << highlights;
        EXPECT_EQ(*came, onTheSpot->picture(0, highlights, pixels, part)) << highlights;
    }
    // The part replaced before its turn is drawn when it is asked for again.
    EXPECT_FALSE(ask(true, first, "replaced"));
    ASSERT_TRUE(test::waitUntil([&] { return drawn.count(QStringLiteral("replaced")) > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(drawn[QStringLiteral("replaced")], 1);
    const std::optional<QImage> replaced = marks->shown(renderer, 0, true, pixels, first, {});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size(), first.size());
}

namespace {

// The top left quarter of the stamped page's highlights, the page shown twice its size.
struct StampedPart {
    QTemporaryDir folder;
    std::shared_ptr<SavedMarks> marks = SavedMarks::read(stampedPDF(folder), 1);
    QSize pixels{1224, 1584};
    QRect part{0, 0, 612, 792};
};

} // namespace

TEST(SavedMarks, APartWhoseRendererWentBeforeItWasDrawnIsDrawnForTheNextOverlay)
{
    const StampedPart stamped;
    const std::shared_ptr<SavedMarks>& marks = stamped.marks;
    ASSERT_TRUE(marks);
    const QSize pixels = stamped.pixels;
    const QRect part = stamped.part;
    {
        // The page scrolled away while its part waited behind another.
        PDFPageRenderer gone(nullptr);
        gone.queueDrawing([](const std::atomic<bool>& cancelled) -> std::function<void()> {
            while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return {};
        });
        EXPECT_FALSE(marks->shown(gone, 0, true, pixels, part, [] { ADD_FAILURE() << "told by a renderer that went"; }));
    }
    PDFPageRenderer next(nullptr);
    bool drawn = false;
    EXPECT_FALSE(marks->shown(next, 0, true, pixels, part, [&drawn] { drawn = true; }));
    ASSERT_TRUE(test::waitUntil([&] { return drawn; }, std::chrono::seconds(30))) << "the part is asked for afresh";
    const std::optional<QImage> came = marks->shown(next, 0, true, pixels, part, {});
    ASSERT_TRUE(came);
    EXPECT_EQ(came->size(), part.size());
}

namespace corbelia {

class SavedMarksProbe {
public:
    // Keeps every drawing of the marks waiting for their documents.
    static std::unique_lock<std::mutex> holdDrawing(SavedMarks& marks) { return std::unique_lock(marks.m_drawing); }
};

} // namespace corbelia

// The page scrolled away while its part was already being drawn, and came
// straight back: the drawing that went with the old overlay brings nothing,
// so the new overlay's renderer draws the part and tells it.
TEST(SavedMarks, APartWhoseRendererWentWhileItWasDrawnIsDrawnForTheNextOverlay)
{
    const StampedPart stamped;
    const std::shared_ptr<SavedMarks>& marks = stamped.marks;
    ASSERT_TRUE(marks);
    const QSize pixels = stamped.pixels;
    const QRect part = stamped.part;
    std::unique_lock held = SavedMarksProbe::holdDrawing(*marks);
    {
        PDFPageRenderer gone(nullptr);
        EXPECT_FALSE(marks->shown(gone, 0, true, pixels, part, [] { ADD_FAILURE() << "told by a renderer that went"; }));
        // A job that has begun holds the marks to its end: this one is past
        // its turn, on its way to the documents it cannot have yet.
        ASSERT_TRUE(test::waitUntil([&] { return marks.use_count() > 1; }, std::chrono::seconds(30)));
    }
    PDFPageRenderer next(nullptr);
    bool drawn = false;
    EXPECT_FALSE(marks->shown(next, 0, true, pixels, part, [&drawn] { drawn = true; }));
    held.unlock();
    ASSERT_TRUE(test::waitUntil([&] { return drawn; }, std::chrono::seconds(30)))
        << "the part is drawn again for the overlay that is there";
    const std::optional<QImage> came = marks->shown(next, 0, true, pixels, part, {});
    ASSERT_TRUE(came);
    EXPECT_EQ(came->size(), part.size());
    const std::shared_ptr<SavedMarks> onTheSpot = SavedMarks::read(stampedPDF(stamped.folder), 1);
    ASSERT_TRUE(onTheSpot);
    EXPECT_EQ(*came, onTheSpot->picture(0, true, pixels, part)) << "what came is the whole part";
}

TEST(PDFView, AtAHighZoomTheSavedMarksAreDrawnOnlyForWhatIsInSight)
{
    QTemporaryDir folder;
    test::ShownPDF shown(stampedPDF(folder), {700, 900}, true);
    ASSERT_TRUE(shown.waitLoaded());
    SketchPageView* overlay = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (overlay = qobject_cast<SketchPageView*>(shown.pages()->overlay(0))); }));
    // The largest picture of the marks asked for, in pixels.
    qint64 largest = 0;
    const auto asked = overlay->savedMarks;
    overlay->savedMarks = [&largest, asked](bool highlights, const QSize& pixels, const QRect& part) {
        largest = std::max(largest, qint64(part.width()) * part.height());
        return asked(highlights, pixels, part);
    };
    shown.state.apply(4.0, false);
    // Settled: the marks painted for what is in sight and a quarter more.
    const auto inSight = [&] {
        const QRect visible = overlay->visibleRegion().boundingRect() & overlay->rect();
        const int margin = int(std::ceil(0.25 * std::max(visible.width(), visible.height())));
        return visible.adjusted(-margin, -margin, margin, margin) & overlay->rect();
    };
    ASSERT_TRUE(test::waitUntil([&] {
        return std::abs(overlay->drawingScale() - 4) < 0.01 && !test::coverShown(*overlay) &&
               overlay->covered() == inSight() &&
               overlay->lastPainted(SketchPageView::Layer::savedGlow) == overlay->covered();
    }, std::chrono::seconds(30)));
    const QRect visible = overlay->visibleRegion().boundingRect() & overlay->rect();
    const double density = overlay->density();
    const QRect covered = overlay->covered();
    EXPECT_LE(largest, qint64(std::ceil(covered.width() * density + 1) * std::ceil(covered.height() * density + 1)));
    EXPECT_LT(largest * 4, qint64(overlay->width() * density) * qint64(overlay->height() * density))
        << "never the whole page";

    QImage shot(visible.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    overlay->render(&shot, QPoint(), QRegion(visible));
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    shot.save(test::buildDir() + QStringLiteral("/shots/sketch-saved-marks-zoomed.png"));
    EXPECT_EQ(overlay->covered(), covered) << "a picture of what is in sight covers nothing more";
    const QPoint glowAt = QPointF(150 * 4, 200 * 4).toPoint() - visible.topLeft();
    ASSERT_TRUE(QRect(QPoint(), shot.size()).contains(glowAt));
    const QColor glow = shot.pixelColor(glowAt);
    EXPECT_GT(glow.red(), 200);
    EXPECT_LT(glow.blue(), 150) << "the saved highlight, sharp at the zoom";
}

TEST(PDFView, TheProgramsOwnStampsAreDrawnByThePageOverlayAndOthersStayInThePage)
{
    // A highlighter and a pen stroke saved into the file; the ink stamp is
    // then renamed, as another program's stamp would be named.
    QByteArray drawn = SketchExport::pdf(test::MiniPDF::text(1, 0).bytes(),
                                         {across("highlighter", 200), across("pen", 400)}, {});
    ASSERT_TRUE(drawn.contains("corbelia-ink-"));
    drawn.replace("corbelia-ink-", "someone-ink--");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stamped.pdf"));
    test::writeFile(path, drawn);

    // Pages drawn for a file with drawings leave the own stamps out.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    ASSERT_TRUE(document);
    const int width = int(document->page(0)->pageSizeF().width());
    const QImage whole = PagePictures::render(*document, 0, width, false);
    const QImage apart = PagePictures::render(*document, 0, width, true);
    ASSERT_FALSE(whole.isNull());
    ASSERT_FALSE(apart.isNull());
    EXPECT_LT(qBlue(whole.pixel(250, 200)), 150) << "the highlight as any reader shows it";
    EXPECT_EQ(apart.pixel(250, 200), qRgb(255, 255, 255)) << "taken out of the page";
    EXPECT_LT(qGray(apart.pixel(250, 400)), 80) << "someone else's stamp stays in the page";

    // The page's overlay draws them instead, over the page as shown.
    test::ShownPDF shown(path, {700, 900}, true);
    ASSERT_TRUE(shown.waitLoaded());
    SketchPageView* overlay = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (overlay = qobject_cast<SketchPageView*>(shown.pages()->overlay(0))); }));
    ASSERT_TRUE(test::waitUntil([&] { return overlay->drawingScale() > 0 && overlay->width() > 100; }));
    // While the page is drawn its held picture, other stamps and all, lies
    // under the overlay's own; what the overlay adds is seen once it goes.
    // The picture comes from a worker, and the marks from the overlay's
    // thread.
    const double s = overlay->drawingScale();
    QImage shot;
    ASSERT_TRUE(test::waitUntil([&] {
        if (shown.count(QStringLiteral("viewer: pdf cover page 1: ")) == 0 || test::coverShown(*overlay)) return false;
        shot = QImage(overlay->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        overlay->render(&shot);
        return shot.pixelColor(QPointF(250 * s, 200 * s).toPoint()) != QColor(Qt::white);
    }, std::chrono::seconds(30)));
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    shot.save(test::buildDir() + QStringLiteral("/shots/sketch-saved-marks.png"));
    const QColor glow = shot.pixelColor(QPointF(250 * s, 200 * s).toPoint());
    EXPECT_GT(glow.red(), 200);
    EXPECT_LT(glow.blue(), 150) << "the saved highlight, multiplied onto the page";
    EXPECT_EQ(shot.pixelColor(QPointF(250 * s, 400 * s).toPoint()), QColor(Qt::white))
        << "someone else's stamp is the page's to draw";
}
