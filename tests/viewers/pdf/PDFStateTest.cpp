#include "viewers/PDFTestSupport.h"

#include "viewers/pdf/PDFControls.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

QString letterPages(QTemporaryDir& folder, int count)
{
    const QString path = folder.filePath(QStringLiteral("letter.pdf"));
    test::writeFile(path, test::MiniPDF::text(count, 10).bytes());
    return path;
}

void press(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST(ZoomModel, PercentAndScale)
{
    EXPECT_EQ(PDFState::percentFromScale(1.4666666666666668), 100);
    EXPECT_EQ(PDFState::percentFromScale(1.0), 68);
    EXPECT_EQ(PDFState::scaleFromPercent(100), 1.4666666666666668);
    EXPECT_EQ(PDFState::scaleFromPercent(10), PDFState::scaleFromPercent(25));
    EXPECT_EQ(PDFState::scaleFromPercent(400), 5.866666666666667);
    EXPECT_EQ(PDFState::scaleFromPercent(9000), 5.866666666666667);
    EXPECT_EQ(PDFState::percentFromScale(PDFState::scaleFromPercent(25)), 25);
}

TEST(ZoomModel, StepsInAndOutStopAtTheLimits)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 3));
    ASSERT_TRUE(shown.waitLoaded());
    const std::vector<int> in{125, 156, 195, 244, 305, 381, 400, 400};
    shown.state.actualSize();
    ASSERT_EQ(shown.state.percent(), 100);
    for (int expected : in) {
        shown.state.zoom(1.25);
        EXPECT_EQ(shown.state.percent(), expected);
    }
    EXPECT_FALSE(shown.state.fitWidth());
    shown.state.actualSize();
    for (int expected : {80, 64, 51, 41, 33, 26, 25, 25}) {
        shown.state.zoom(0.8);
        EXPECT_EQ(shown.state.percent(), expected);
    }
}

TEST(ZoomModel, TwoQuickStepsGlideToTheSecondTarget)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 3));
    ASSERT_TRUE(shown.waitLoaded());
    shown.state.actualSize();
    shown.state.reduceMotion = [] { return false; };
    shown.state.zoom(1.25);
    ASSERT_TRUE(shown.state.heading().has_value());
    EXPECT_EQ(shown.state.percent(), 125) << "the level shows the target at once";
    shown.state.zoom(1.25);
    EXPECT_EQ(shown.state.percent(), 156);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.state.heading(); }));
    EXPECT_EQ(shown.state.percent(), 156);
    ASSERT_TRUE(test::waitUntil([&] { return shown.state.glide() == nullptr; }));
}

TEST(ZoomModel, FitWidthAndRefitThresholds)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 3), {400, 600});
    ASSERT_TRUE(shown.waitLoaded());
    shown.state.zoom(1.25);
    shown.state.fitToWidth();
    EXPECT_TRUE(shown.state.fitWidth());
    EXPECT_NEAR(shown.state.scale(), (400 - 52.8) / 612, 1e-9);
    const double fitted = shown.state.scale();
    shown.state.refit(false);
    EXPECT_EQ(shown.state.scale(), fitted) << "an unchanged width does not rezoom";
    shown.view->resize(401, 600);
    EXPECT_NEAR(shown.state.scale(), (401 - 52.8) / 612, 1e-9) << "a frame change refits";
    shown.view->resize(400, 600);
    // A view narrower than the side room changes nothing but fit width stays on.
    shown.view->resize(50, 600);
    shown.state.setFitWidth(false);
    shown.state.fitToWidth();
    EXPECT_TRUE(shown.state.fitWidth());
    EXPECT_EQ(shown.state.scale(), fitted);
}

TEST(ZoomModel, RefitKeepsTheTopOrTheLineBeingRead)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 6), {600, 800});
    ASSERT_TRUE(shown.waitLoaded());
    PDFPagesView* pages = shown.pages();
    shown.view->resize(800, 800);
    shown.state.refit(false);
    EXPECT_EQ(pages->origin().y(), 0) << "a document at its top stays at its top";
    pages->goToPage(3);
    const QPointF probe(pages->width() / 2.0, 26.4);
    const int page = *pages->pageAt(probe, true);
    const QPointF onPage = pages->convertToPage(probe, page);
    shown.view->resize(600, 800);
    shown.state.refit(false);
    const QPointF after = pages->convertFromPage(onPage, page);
    EXPECT_NEAR(after.y(), 26.4, 1.0) << "the line 26.4 below the top stays in place";
}

TEST(PageMoves, ArrowsAndPageKeysClampToTheDocument)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 4), {600, 500});
    ASSERT_TRUE(shown.waitLoaded());
    PDFPagesView* pages = shown.pages();
    const auto reading = [&] { return PDFState::readingPage(pages).value_or(-1); };
    press(pages, Qt::Key_Left, Qt::NoModifier, {});
    EXPECT_EQ(reading(), 0);
    press(pages, Qt::Key_Right, Qt::NoModifier, {});
    EXPECT_EQ(reading(), 1);
    press(pages, Qt::Key_PageDown, Qt::NoModifier, {});
    press(pages, Qt::Key_PageDown, Qt::NoModifier, {});
    press(pages, Qt::Key_PageDown, Qt::NoModifier, {});
    EXPECT_EQ(reading(), 3);
    press(pages, Qt::Key_Right, Qt::ControlModifier, {});
    EXPECT_EQ(reading(), 3);
    shown.state.goTo(500);
    EXPECT_EQ(reading(), 3);
    shown.state.goTo(-4);
    EXPECT_EQ(reading(), 0);
}

TEST(PageMoves, ZoomKeysByModifier)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 2));
    ASSERT_TRUE(shown.waitLoaded());
    PDFPagesView* pages = shown.pages();
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int percent; // after the key, starting from 100
    } cases[] = {
        {Qt::Key_Equal, Qt::NoModifier, "=", 125},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", 125},
        {Qt::Key_Equal, Qt::ControlModifier, "=", 125},
        {Qt::Key_Equal, Qt::AltModifier, "=", 100},
        {Qt::Key_Minus, Qt::NoModifier, "-", 80},
        {Qt::Key_Underscore, Qt::ShiftModifier, "_", 80},
    };
    for (const auto& c : cases) {
        shown.state.actualSize();
        press(pages, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_EQ(shown.state.percent(), c.percent) << c.text << " " << c.mods;
    }
    shown.state.actualSize();
    press(pages, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    EXPECT_TRUE(shown.state.fitWidth());
}

TEST(PageField, KeepsDigitsUpToTheCountsLength)
{
    const struct {
        const char* typed;
        int count;
        const char* kept;
    } cases[] = {
        {"1a2", 120, "12"}, {"5000", 120, "500"}, {"77", 9, "7"}, {"", 9, ""}, {"x", 0, ""},
        {"١٢", 120, "١٢"}, // numbers of other scripts are kept but do not move the page
    };
    for (const auto& c : cases)
        EXPECT_EQ(PDFControls::filterDraft(QString::fromUtf8(c.typed), c.count), QString::fromUtf8(c.kept)) << c.typed;
    EXPECT_EQ(PDFControls::digits(9), 1);
    EXPECT_EQ(PDFControls::digits(120), 3);
}

TEST(PageField, SubmittingGoesToTheTypedPageHeldToTheDocument)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 5), {600, 500});
    ASSERT_TRUE(shown.waitLoaded());
    PDFControls controls(shown.state, 800);
    const auto reading = [&] { return PDFState::readingPage(shown.pages()).value_or(-1); };
    EXPECT_TRUE(controls.submit(QStringLiteral("3")));
    EXPECT_EQ(reading(), 2);
    EXPECT_TRUE(controls.submit(QStringLiteral("500")));
    EXPECT_EQ(reading(), 4);
    EXPECT_FALSE(controls.submit(QString()));
    EXPECT_FALSE(controls.submit(QStringLiteral("١")));
    EXPECT_EQ(reading(), 4);
    EXPECT_FALSE(controls.stacked());
    controls.setWidth(462);
    EXPECT_TRUE(controls.stacked()) << "exactly 462 stacks: the threshold lies just above";
}
