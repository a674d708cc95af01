/*
 * Checks the viewer's zoom arithmetic, its page moves by key and by typed number, and how the page
 * field looks and behaves while it is edited. The zoom and page tests act on the state or send
 * keys to the pages view, then read the level or the reading page back. The page field tests put
 * the controls on a black host, grab it as an image and measure the light pixels, so they depend
 * on light digits over a dark ground. Viewer pages are counted from 0, while the page field takes
 * numbers from 1.
 */
#include "viewers/PDFTestSupport.h"

#include "interface/Fonts.h"
#include "viewers/pdf/PDFControls.h"

#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The file lives only as long as `folder`, so callers declare the folder before the viewer that
// reads it.
QString letterPages(QTemporaryDir& folder, int count)
{
    const QString path = folder.filePath(QStringLiteral("letter.pdf"));
    test::writeFile(path, test::MiniPDF::text(count, 10).bytes());
    return path;
}

// sendEvent delivers straight to the widget and returns once it is handled, so no focus is needed
// and the result can be read on the next line.
void press(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST(ZoomModel, PercentAndScale)
{
    // 100 percent is a scale of 22/15, so a scale of 1.0 is 68.18 percent and shows as 68.
    // Percentages are held to 25 through 400 before they become scales: 10 gives the scale of 25,
    // and 9000 that of 400.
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
    // Each step multiplies by 1.25 and the level shown is rounded: 125, 156.25, 195.3 and so on to
    // 381.47. The next would be 476.8 and is held at 400, where a further step changes nothing.
    const std::vector<int> in{125, 156, 195, 244, 305, 381, 400, 400};
    shown.state.actualSize();
    ASSERT_EQ(shown.state.percent(), 100);
    for (int expected : in) {
        shown.state.zoom(1.25);
        EXPECT_EQ(shown.state.percent(), expected);
    }
    EXPECT_FALSE(shown.state.fitWidth());
    shown.state.actualSize();
    // The same downwards by 0.8: 26.2 shows as 26, and the step to 20.97 is held at 25.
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
    // Motion is switched on here so that the zoom glides; heading() then holds a value until the
    // target is reached.
    shown.state.reduceMotion = [] { return false; };
    shown.state.zoom(1.25);
    ASSERT_TRUE(shown.state.heading().has_value());
    EXPECT_EQ(shown.state.percent(), 125) << "the level shows the target at once";
    // The second step multiplies the first one's target, 125 to 156.25, and not whatever level the
    // glide has reached by then. Starting from the level on the way would fall short of 156.
    shown.state.zoom(1.25);
    EXPECT_EQ(shown.state.percent(), 156);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.state.heading(); }));
    EXPECT_EQ(shown.state.percent(), 156);
    // The glide object may go later than the heading, so it gets a wait of its own.
    ASSERT_TRUE(test::waitUntil([&] { return shown.state.glide() == nullptr; }));
}

TEST(ZoomModel, FitWidthAndRefitThresholds)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 3), {400, 600});
    ASSERT_TRUE(shown.waitLoaded());
    // Moves the scale off the fitted one first, so that fitting has something to change.
    shown.state.zoom(1.25);
    shown.state.fitToWidth();
    EXPECT_TRUE(shown.state.fitWidth());
    // 52.8 is the side room and 612 the width of a letter page in points: 347.2 / 612 is about
    // 0.567, or 39 percent, clear of the 25 percent floor that would hide the formula.
    EXPECT_NEAR(shown.state.scale(), (400 - 52.8) / 612, 1e-9);
    const double fitted = shown.state.scale();
    shown.state.refit(false);
    EXPECT_EQ(shown.state.scale(), fitted) << "an unchanged width does not rezoom";
    shown.view->resize(401, 600);
    EXPECT_NEAR(shown.state.scale(), (401 - 52.8) / 612, 1e-9) << "a frame change refits";
    // Back to 400 wide so that the scale equals `fitted` again, which the last check compares
    // with.
    shown.view->resize(400, 600);
    // A view narrower than the side room changes nothing but fit width stays on.
    shown.view->resize(50, 600);
    // 50 less the side room is negative, so no scale can be worked out. Turning fit width off
    // first shows that fitToWidth sets the mode even when it has to leave the scale alone.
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
    // Kept in page coordinates, because the refit changes the scale and with it every position in
    // the view.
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
    // -1 stands for no reading page and equals no index, so a missing page fails the comparison.
    const auto reading = [&] { return PDFState::readingPage(pages).value_or(-1); };
    press(pages, Qt::Key_Left, Qt::NoModifier, {});
    EXPECT_EQ(reading(), 0);
    press(pages, Qt::Key_Right, Qt::NoModifier, {});
    EXPECT_EQ(reading(), 1);
    // From index 1, three presses are one more than the document has room for, so the last must
    // stay on index 3.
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
        // Every case starts again from 100, so no result depends on the key before it. Control
        // acts as the plain key does, while Alt leaves the level alone.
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
    // A draft keeps digits only, and no more of them than the page count has: 120 has three, so
    // "5000" becomes "500", and 9 has one, so "77" becomes "7".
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
    // Typed numbers count from 1 and reading() from 0, so "3" lands on index 2. A number past the
    // end is accepted and held to the last page, index 4.
    EXPECT_TRUE(controls.submit(QStringLiteral("3")));
    EXPECT_EQ(reading(), 2);
    EXPECT_TRUE(controls.submit(QStringLiteral("500")));
    EXPECT_EQ(reading(), 4);
    // An empty draft and a digit of another script are refused with false, and the page stays
    // where it was.
    EXPECT_FALSE(controls.submit(QString()));
    EXPECT_FALSE(controls.submit(QStringLiteral("١")));
    EXPECT_EQ(reading(), 4);
    EXPECT_FALSE(controls.stacked());
    controls.setWidth(462);
    EXPECT_TRUE(controls.stacked()) << "exactly 462 stacks: the threshold lies just above";
}

namespace {

// The centres of the runs of light ink across `area` of `drawn`, left to
// right: one per glyph of a short number.
std::vector<double> inkCentres(const QImage& drawn, const QRect& area)
{
    // `area` is in points and the image in pixels, so the ratio scales on the way in and is
    // divided out of the centres. The centres are measured from the image's left edge, not from
    // that of `area`.
    const double ratio = drawn.devicePixelRatio();
    std::vector<double> centres;
    int start = -1;
    const QRect pixels(QPoint(int(area.left() * ratio), int(area.top() * ratio)), area.size() * ratio);
    // Goes one column past the right edge without reading it, so that a run touching the edge is
    // still closed.
    for (int x = pixels.left(); x <= pixels.right() + 1; ++x) {
        bool inked = false;
        for (int y = pixels.top(); y <= pixels.bottom() && x <= pixels.right() && !inked; ++y)
            inked = drawn.pixelColor(x, y).lightness() > 140;
        if (inked && start < 0) start = x;
        if (!inked && start >= 0) {
            // `x` is the first column after the run: ink in columns 10 to 13 closes at 14, and (10
            // + 14 - 1) / 2 gives 11.5, or 5.75 points at a ratio of 2.
            centres.push_back((start + x - 1) / 2.0 / ratio);
            start = -1;
        }
    }
    return centres;
}

} // namespace

// The page number and the count draw their digits in cells of the widest
// digit, so a page number keeps its width as pages turn; while the number
// is being typed a light capsule stands behind it.
TEST(PageField, DigitsAreTabularAndTypingShowsTheCapsule)
{
    QTemporaryDir folder;
    // With 111 pages the count is all ones, the digit that is narrow in many fonts, so the
    // distance between two of them shows whether they stand in full cells.
    test::ShownPDF shown(letterPages(folder, 111), {600, 500});
    ASSERT_TRUE(shown.waitLoaded());
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette ground = host.palette();
    ground.setColor(QPalette::Window, Qt::black);
    host.setPalette(ground);
    auto* controls = new PDFControls(shown.state, 800, &host);
    host.resize(controls->sizeHint() + QSize(20, 20));
    controls->move(10, 10);
    host.show();
    QLineEdit* field = nullptr;
    // The field and the count are told from other children by their accessible names, so a change
    // to those names stops the test at the assertion below.
    for (QLineEdit* each : controls->findChildren<QLineEdit*>())
        if (each->accessibleName() == u"Page") field = each;
    QLabel* count = nullptr;
    for (QLabel* each : controls->findChildren<QLabel*>())
        if (each->accessibleName() == u"of 111") count = each;
    ASSERT_TRUE(field && count);
    const double cell = digitAdvance(field->font());
    const auto frameOf = [&](QWidget* w) { return QRect(w->mapTo(&host, QPoint(0, 0)), w->size()); };
    // The last two ones drawn in `area` stand one cell apart.
    const auto onesApart = [&](const QImage& drawn, const QRect& area) {
        const std::vector<double> centres = inkCentres(drawn, area);
        // Fewer than two runs of ink give 0, which fails the comparison with the cell instead of
        // reading out of range.
        return centres.size() >= 2 ? centres[centres.size() - 1] - centres[centres.size() - 2] : 0.0;
    };
    EXPECT_NEAR(onesApart(host.grab().toImage(), frameOf(count)), cell, 1.0) << "the count, / 111";

    QWidget* row = field->parentWidget();
    const QRect rowFrame = frameOf(row);
    // How much lighter the row is than the pill just beside it.
    const QPoint inside(rowFrame.left() + 4, rowFrame.center().y()), beside(rowFrame.left() - 3, rowFrame.center().y());
    // A difference between two points of one image, so the pill's own shade drops out.
    const auto lighter = [&](const QImage& drawn) {
        return drawn.pixelColor(inside).lightness() - drawn.pixelColor(beside).lightness();
    };
    const auto lightness = [&] { return lighter(host.grab().toImage()); };
    host.activateWindow();
    EXPECT_LE(std::abs(lightness()), 2) << "no capsule before typing";
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus() && field->selectedText() == u"1"; }))
        << "the click gives the field the keyboard, its number picked";
    // The click left the whole number picked, so typing replaces it rather than adding to it.
    QTest::keyClicks(field, QStringLiteral("11"));
    ASSERT_EQ(field->text(), QStringLiteral("11"));
    const QImage typing = host.grab().toImage();
    typing.save(test::shotPath(QStringLiteral("pdf-page-field-typing")));
    EXPECT_GT(lighter(typing), 20) << "the capsule behind the number while it is typed";
    // Short of the caret, at the field's end.
    EXPECT_NEAR(onesApart(typing, frameOf(field).adjusted(0, 0, -3, 0)), cell, 1.0) << "the typed 11";
    field->clearFocus();
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(lightness()) <= 2; })) << "and gone once typing ends";
}

namespace {

// The page field of `controls` on a black host, shown and with the
// keyboard, its number picked.
struct FieldHost {
    // Owns the controls as their parent widget. They work on the viewer's state, so the viewer is
    // declared before this host and outlives it.
    QWidget host;
    PDFControls* controls;
    QLineEdit* field = nullptr;
    explicit FieldHost(PDFState& state)
    {
        host.setAutoFillBackground(true);
        QPalette ground = host.palette();
        ground.setColor(QPalette::Window, Qt::black);
        host.setPalette(ground);
        controls = new PDFControls(state, 800, &host);
        host.resize(controls->sizeHint() + QSize(20, 20));
        controls->move(10, 10);
        host.show();
        host.activateWindow();
        for (QLineEdit* each : controls->findChildren<QLineEdit*>())
            if (each->accessibleName() == u"Page") field = each;
    }
    QRect frame() const { return QRect(field->mapTo(&host, QPoint(0, 0)), field->size()); }
    // Reads `field` without a check, so callers assert that it was found first. Waiting for the
    // whole number to be picked makes the next keys replace it.
    bool focus()
    {
        QTest::mouseClick(field, Qt::LeftButton);
        return test::waitUntil([&] { return field->hasFocus() && field->selectedText() == field->text(); });
    }
};

} // namespace

// The caret blinks at the platform's flash rate, half the time shown, and
// stands steady again at every key.
TEST(PageField, TheCaretBlinksAtThePlatformsRateAndStaysWhileTyping)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 111), {600, 500});
    ASSERT_TRUE(shown.waitLoaded());
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flash = hints->cursorFlashTime();
    // The flash time belongs to the whole application; the guard puts it back even when an
    // assertion leaves the test early.
    const auto restore = qScopeGuard([&] { hints->setCursorFlashTime(flash); });
    hints->setCursorFlashTime(300);
    FieldHost shownField(shown.state);
    QLineEdit* field = shownField.field;
    ASSERT_TRUE(field);
    ASSERT_TRUE(shownField.focus());
    QTest::keyClicks(field, QStringLiteral("10"));
    ASSERT_EQ(field->text(), QStringLiteral("10"));
    // The light pixels of the field's last column of points, where the
    // caret stands after the typed number.
    const auto caretInk = [&] {
        const QImage drawn = shownField.host.grab().toImage();
        const double ratio = drawn.devicePixelRatio();
        const QRect f = shownField.frame();
        int lit = 0;
        // Part of a digit may fall in these columns too, so the tests compare counts with the one
        // taken right after typing instead of expecting none when the caret is out.
        for (int x = int((f.right() - 3) * ratio); x <= int((f.right() + 1) * ratio); ++x)
            for (int y = int(f.top() * ratio); y < int(f.bottom() * ratio); ++y)
                lit += drawn.pixelColor(x, y).lightness() > 140;
        return lit;
    };
    const int shownInk = caretInk();
    ASSERT_GT(shownInk, 0) << "the caret right after typing";
    ASSERT_TRUE(test::waitUntil([&] { return caretInk() < shownInk; }, std::chrono::seconds(2))) << "it goes out";
    ASSERT_TRUE(test::waitUntil([&] { return caretInk() == shownInk; }, std::chrono::seconds(2))) << "and comes back";
    // Waits for the caret to go out once more, so that the keys below have a hidden caret to bring
    // back.
    ASSERT_TRUE(test::waitUntil([&] { return caretInk() < shownInk; }, std::chrono::seconds(2)));
    // Left and then Right return the caret to the same place, so its ink can be compared exactly.
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(caretInk(), shownInk) << "a key shows it again at once";

    // A flash time of nothing is a steady caret.
    hints->setCursorFlashTime(0);
    // The wait is meant to run out: 600 milliseconds is two full periods of the earlier rate, in
    // which a blinking caret would have gone dark.
    EXPECT_FALSE(test::waitUntil([&] { return caretInk() < shownInk; }, std::chrono::milliseconds(600)));
}

// A click between the digits puts the caret in the gap between them as
// drawn, nearest to the click, whichever side of the gap it lands.
TEST(PageField, AClickPutsTheCaretInTheNearestGapAsDrawn)
{
    QTemporaryDir folder;
    test::ShownPDF shown(letterPages(folder, 111), {600, 500});
    ASSERT_TRUE(shown.waitLoaded());
    FieldHost shownField(shown.state);
    QLineEdit* field = shownField.field;
    ASSERT_TRUE(field);
    ASSERT_TRUE(shownField.focus());
    const double cell = digitAdvance(field->font());
    const auto retype = [&] {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("10"));
        // Picked whole, the number shows no caret among its digits.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    };
    retype();
    ASSERT_EQ(field->text(), QStringLiteral("10"));
    // The drawn digits, measured in the host: where the gaps between them fall.
    const QRect f = shownField.frame();
    const std::vector<double> centres = inkCentres(shownField.host.grab().toImage(), f.adjusted(2, 0, 0, 0));
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_NEAR(centres[1] - centres[0], cell, 1.0);
    // The outer gaps lie half a cell beyond the digits' centres: centres at 20 and 28 with a cell
    // of 8 give gaps at 16, 24 and 32.
    const double gaps[] = {centres[0] - cell / 2, (centres[0] + centres[1]) / 2, centres[1] + cell / 2};
    struct Case {
        int gap;
        double by; // cells from the gap
        const char* after;
    };
    // Offsets stay under half a cell, so the named gap remains the nearest. The typed 7 shows
    // where the caret went: before, between or after the digits of "10".
    const Case cases[] = {{0, -0.2, "710"}, {0, 0.3, "710"},  {1, -0.3, "170"},
                          {1, 0.3, "170"},  {2, -0.3, "107"}, {2, 0.2, "107"}};
    for (const Case& c : cases) {
        retype();
        // A click left of the first gap or right of the last could miss the field, so it is held
        // to the field's edges. Taking f.left() off then turns host coordinates into the field's
        // own.
        const double x = std::clamp(gaps[c.gap] + c.by * cell, double(f.left()), double(f.right()));
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(int(std::lround(x)) - f.left(), field->height() / 2));
        QTest::keyClicks(field, QStringLiteral("7"));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.after)) << "gap " << c.gap << ", " << c.by << " cells beside";
    }
    shownField.host.grab().save(test::shotPath(QStringLiteral("pdf-page-field-clicked")));
}
