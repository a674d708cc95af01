/*
 * Checks how a text view's caret is sized, shown and hidden, how overlays are stacked over the
 * text, and when a click ends the editing of a line field. The arithmetic of caretFrame is tested
 * with plain numbers; the rest runs on real widgets that are shown, given the focus and then typed
 * into or clicked. The key window override, the page hooks and the list of watches are reached
 * through static functions and outlast a single test, so the caret tests put the first two back
 * and the tint test counts the third from where it stood.
 */
#include "interface/CaretFit.h"
#include "interface/FieldAreaMarker.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"
#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;
using Mode = CaretFit::Caret::DisplayMode;

namespace {

// Deriving from TextOverlay is what sets it apart from the plain QWidget children in the stacking
// test, which count as content and must end up below.
class Overlay : public QWidget, public TextOverlay {
public:
    using QWidget::QWidget;
};

// Qt keeps a widget's children in stacking order, bottom first, and raise() moves a child to the
// end, so the names read from the lowest to the topmost. Children without a name are left out.
QStringList order(const QWidget* parent)
{
    QStringList names;
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->objectName().isEmpty()) names << w->objectName();
    return names;
}

class CaretFitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        edit = new QTextEdit(&window);
        edit->setGeometry(20, 20, 400, 200);
        edit->setFont(QFont(QStringLiteral("Inter"), 14));
        window.show();
        // Makes the window count as the active one whatever the platform reports, so that the
        // caret does not depend on the window really being activated.
        WindowServices::setKeyWindowOverride(true);
        edit->setFocus();
        CaretFit::follow(edit);
    }
    void TearDown() override
    {
        // Both settings outlive the fixture. The page test's hooks hold the fixture and a local of
        // that test by reference, so they must be emptied before a later fit can call them.
        WindowServices::setKeyWindowOverride(false);
        CaretFit::pageHooks() = {};
    }
    QWidget window;
    // Owned by the window as its child, and gone with it.
    QTextEdit* edit = nullptr;
};

} // namespace

TEST(CaretFrameTest, HeightOfTheTypingFontCentredOnTheLine)
{
    // Ascender 12.2 and descender -3.1 on a 24-point line: 16 high, centred,
    // y on a whole point.
    EXPECT_EQ(CaretFit::caretFrame(QRectF(10, 4, 0, 24), 12.2, -3.1, false), QRectF(10, 8, 0, 16));
    // The line leaves 24 - 16 = 8 spare points, half of them above: 4.3 + 4 = 8.3 rounds to 8.
    // Only y is rounded; x keeps its half point.
    EXPECT_EQ(CaretFit::caretFrame(QRectF(10.5, 4.3, 0, 24), 12.2, -3.1, false), QRectF(10.5, 8, 0, 16));
    // A tall font is capped by the line; a replaced font sits at the top.
    EXPECT_EQ(CaretFit::caretFrame(QRectF(0, 4.6, 0, 20), 30, -8, false), QRectF(0, 5, 0, 20));
    // All 24 spare points go below: y is 4.6 rounded to 5, where centring would have given 16.6
    // and so 17.
    EXPECT_EQ(CaretFit::caretFrame(QRectF(0, 4.6, 0, 40), 12.2, -3.1, true), QRectF(0, 5, 0, 16));
}

// Up to the first call of fit below, typing and selection changes must reach the caret through
// follow alone.
TEST_F(CaretFitTest, SteadyWhileMovingBlinksAtRestHiddenForSelections)
{
    QTest::keyClicks(edit, QStringLiteral("Hello there"));
    CaretFit::Caret* caret = CaretFit::caret(edit);
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(edit->cursorWidth(), 0);  // the view's own cursor is silenced
    EXPECT_FALSE(caret->isHidden());
    EXPECT_EQ(caret->displayMode(), Mode::visible);
    EXPECT_EQ(caret->color(), edit->palette().color(QPalette::Text));
    const QRectF line = *CaretFit::caretRect(edit);
    const QFontMetricsF m(edit->font());
    // QFontMetricsF gives the descent as a positive number, so it is added here, while caretFrame
    // was handed -3.1 above.
    EXPECT_DOUBLE_EQ(caret->frame().height(), std::min(line.height(), std::ceil(m.ascent() + m.descent())));
    EXPECT_DOUBLE_EQ(caret->frame().x(), line.x());
    EXPECT_EQ(caret->frame().width(), 0);
    EXPECT_TRUE(caret->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A selection hides it; collapsing shows it steady, blinking 0.5 s later.
    edit->selectAll();
    EXPECT_TRUE(caret->isHidden());
    EXPECT_EQ(caret->displayMode(), Mode::hidden);
    // textCursor() returns a copy, so clearing its selection changes nothing in the view until the
    // copy is set back.
    QTextCursor c = edit->textCursor();
    c.clearSelection();
    edit->setTextCursor(c);
    EXPECT_FALSE(caret->isHidden());
    EXPECT_EQ(caret->displayMode(), Mode::visible);
    EXPECT_TRUE(caret->settle()->isActive());
    ASSERT_TRUE(waitUntil([&] { return caret->displayMode() == Mode::automatic; }));
    // Fitting again without a move leaves the blinking alone.
    CaretFit::fit(edit);
    EXPECT_EQ(caret->displayMode(), Mode::automatic);
    // Had the second fit counted as a move, the timer would be running again and the caret steady.
    EXPECT_FALSE(caret->settle()->isActive());

    // Saving a picture does not create missing directories. The picture is for looking at; nothing
    // compares it.
    QDir().mkpath(test::buildDir() + "/shots");
    window.grab().save(test::buildDir() + "/shots/caret-fitted.png");

    // Read-only views and views without the focus show none.
    edit->setReadOnly(true);
    CaretFit::fit(edit);
    EXPECT_TRUE(caret->isHidden());
    edit->setReadOnly(false);
    CaretFit::fit(edit);
    EXPECT_FALSE(caret->isHidden());
    // Only the one caret, ever.
    int carets = 0;
    // Looks at the viewport's direct children, so a second caret made by one of the fits above
    // would give 2.
    for (QObject* o : edit->viewport()->children()) carets += dynamic_cast<CaretFit::Caret*>(o) ? 1 : 0;
    EXPECT_EQ(carets, 1);
}

TEST_F(CaretFitTest, NoCaretInAWindowThatIsNotActiveUnlessTheDriverSaysSo)
{
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(waitUntil([&] { return !window.isActiveWindow(); }));
    // SetUp turned the override on, which would keep the caret showing; with it off, the window's
    // real state decides.
    WindowServices::setKeyWindowOverride(false);
    CaretFit::fit(edit);
    // The caret of an inactive window is hidden, not deleted, so the pointer can be asked for its
    // state.
    ASSERT_NE(CaretFit::caret(edit), nullptr);
    EXPECT_TRUE(CaretFit::caret(edit)->isHidden());
    WindowServices::setKeyWindowOverride(true);
    CaretFit::fit(edit);
    EXPECT_FALSE(CaretFit::caret(edit)->isHidden());
}

TEST_F(CaretFitTest, PageParagraphsWithBlocksOrTinyTypingFonts)
{
    QTest::keyClicks(edit, QStringLiteral("Words"));
    QFont paragraph(QStringLiteral("Inter"), 20);
    // No text position is -1, so the second hook answers no until blockAt is set to the caret's
    // position, which is 5 after the letters of "Words".
    int blockAt = -1;
    // The hooks say in turn whether a view is a page, whether a block begins at a position, and
    // which font the paragraph has. blockAt is captured by reference so that the test can move the
    // block later.
    CaretFit::pageHooks() = {[this](const QWidget* v) { return v == edit; },
                             [&](const QWidget*, int position) { return position == blockAt; },
                             [paragraph](const QWidget*) { return paragraph; }};
    // A typing font 2 points high: the caret takes the paragraph font,
    // capped by the line, and aligns with the line's top.
    QTextCharFormat tiny;
    tiny.setFontPointSize(2);
    // Without a selection this changes the format of what is typed next; the word already there
    // keeps its size.
    edit->mergeCurrentCharFormat(tiny);
    CaretFit::fit(edit);
    const QRectF line = *CaretFit::caretRect(edit);
    const QFontMetricsF m(paragraph, edit);
    CaretFit::Caret* caret = CaretFit::caret(edit);
    // The top is the line's own, rounded, as in the replaced font case of caretFrame, not a
    // centred one.
    EXPECT_DOUBLE_EQ(caret->frame().top(), std::round(line.top()));
    EXPECT_DOUBLE_EQ(caret->frame().height(), std::min(line.height(), std::ceil(m.ascent() + m.descent())));
    // A block beginning the paragraph at the caret: no caret.
    blockAt = edit->textCursor().position();
    CaretFit::fit(edit);
    EXPECT_TRUE(caret->isHidden());
}

TEST_F(CaretFitTest, OverlaysStayAboveContentWithoutSwapping)
{
    QWidget* port = edit->viewport();
    auto* a = new Overlay(port);
    a->setObjectName("a");
    a->setGeometry(0, 0, 50, 50);
    auto* block = new QWidget(port);  // an attachment's view
    block->setObjectName("block");
    auto* b = new Overlay(port);
    b->setObjectName("b");
    b->setGeometry(10, 10, 50, 50);
    a->show();
    block->show();
    b->show();
    // The stack starts as a, block, b. Content lies over a, so a goes to the top, which also puts
    // it over b.
    CaretFit::raiseIndicators(a, edit);
    EXPECT_EQ(order(port).filter(QRegularExpression("^(a|b|block)$")), (QStringList{"block", "b", "a"}));
    CaretFit::raiseIndicators(b, edit);  // only overlays above b: stays
    EXPECT_EQ(order(port).filter(QRegularExpression("^(a|b|block)$")), (QStringList{"block", "b", "a"}));
    auto* later = new QWidget(port);
    later->setObjectName("later");
    later->show();
    // "later" was added last and covers both overlays. Raising b first and a second keeps a over
    // b; the other order would swap them.
    CaretFit::raiseIndicators(b, edit);
    CaretFit::raiseIndicators(a, edit);
    EXPECT_EQ(order(port).filter(QRegularExpression("^(a|b|block|later)$")), (QStringList{"block", "later", "b", "a"}));
    // The topmost overlay at a point, never the caret.
    EXPECT_EQ(CaretFit::topOverlay(QPointF(20, 20), edit), a);
    // b reaches from 10 to 60 both ways while a ends at 50, so 55 lies in b alone and 20 in both.
    EXPECT_EQ(CaretFit::topOverlay(QPointF(55, 55), edit), b);
    a->hide();
    EXPECT_EQ(CaretFit::topOverlay(QPointF(20, 20), edit), b);
    EXPECT_EQ(CaretFit::topOverlay(QPointF(300, 150), edit), nullptr);
    // An overlay made elsewhere is brought in.
    auto* stray = new Overlay;
    // Made without a parent, the overlay would belong to nobody; from here on the viewport owns
    // it.
    CaretFit::raiseIndicators(stray, edit);
    EXPECT_EQ(stray->parentWidget(), port);
}

TEST(CaretFitPlainTest, PlainTextViewsGetTheCaretToo)
{
    QWidget window;
    window.resize(300, 200);
    auto* plain = new QPlainTextEdit(&window);
    plain->setGeometry(0, 0, 300, 200);
    window.show();
    WindowServices::setKeyWindowOverride(true);
    // A failed ASSERT below returns early, so the override is taken back by a destructor. Declared
    // after the window, it runs before the window goes.
    const test::AtExit unpin([] { WindowServices::setKeyWindowOverride(false); });
    plain->setFocus();
    CaretFit::follow(plain);
    QTest::keyClicks(plain, QStringLiteral("plain"));
    ASSERT_NE(CaretFit::caret(plain), nullptr);
    EXPECT_FALSE(CaretFit::caret(plain)->isHidden());
    EXPECT_EQ(plain->cursorWidth(), 0);
}

namespace {

// The background fills the window and lies under the panel, which holds the field. That gives
// clicks three places to land: on the field, beside it in the panel, and outside both.
class FieldFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CaretFit::install();
        window.resize(600, 400);
        background = new QWidget(&window);
        background->setGeometry(window.rect());
        panel = new QWidget(&window);
        panel->setGeometry(50, 50, 400, 200);
        field = new QLineEdit(panel);
        field->setGeometry(50, 50, 200, 30);  // (100, 100) to (300, 130) in the window
        window.show();
        field->setFocus();
        // A fatal failure in SetUp keeps the test body from running, so no test starts without the
        // field being edited.
        ASSERT_EQ(window.focusWidget(), field);
    }
    // Handles pending events first, since a change of focus may take effect a turn later. It asks
    // the window, not the application, so the answer does not need the window to be active.
    bool editing()
    {
        QApplication::processEvents();
        return window.focusWidget() == field;
    }
    // Calls the rule directly with a point in window coordinates; no mouse event is sent.
    void click(QPoint at)
    {
        CaretFit::endEditingOnOutsideClick(&window, QPointF(at));
    }
    QWidget window;
    QWidget* background = nullptr;
    QWidget* panel = nullptr;
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(FieldFixture, TintSuitsLightAndDarkText)
{
    QPalette light = field->palette();
    light.setColor(QPalette::Text, Qt::white);
    field->setPalette(light);
    CaretFit::tintFieldEditor(field, &window);
    EXPECT_EQ(field->palette().color(QPalette::Highlight), QColor::fromRgbF(1, 1, 1, 0.3f));
    EXPECT_EQ(field->palette().color(QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white));  // the caret's colour

    // This palette still carries the white wash from above, so the accent wash awaited below can
    // only come from a new tint.
    QPalette dark = field->palette();
    dark.setColor(QPalette::Text, Qt::black);
    field->setPalette(dark);
    // Through the window's focus watch, a turn after the focus arrives.
    const qsizetype before = CaretFit::watches().size();
    CaretFit::noticeTextView(&window);
    CaretFit::noticeTextView(&window);  // observed once
    EXPECT_EQ(CaretFit::watches().size(), before + 1);
    ASSERT_TRUE(waitUntil([&] { return field->palette().color(QPalette::Highlight) == Theme::accentWash(); }));
    EXPECT_EQ(field->palette().color(QPalette::HighlightedText), QColor(Qt::black));
}

TEST_F(FieldFixture, ClicksOutsideEndEditingBeyondTwoPoints)
{
    click({301, 115});  // 1 outside
    EXPECT_TRUE(editing());
    click({200, 98});  // 2 above
    EXPECT_TRUE(editing());
    click({303, 115});  // 3 outside
    EXPECT_FALSE(editing());

    // Through the application's click watch: a press on the background.
    field->setFocus();
    // Without the focus back on the field, the check after the click would pass with no click at
    // all.
    ASSERT_TRUE(editing());
    QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(500, 350));
    EXPECT_FALSE(editing());
}

TEST_F(FieldFixture, MarkedAreasKeepTheirFieldsEditing)
{
    auto* marker = new FieldAreaMarker(panel);
    EXPECT_EQ(FieldAreaMarker::frames(&window), (std::vector<QRectF>{QRectF(50, 50, 400, 200)}));
    EXPECT_TRUE(marker->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The point is 40 away from the field on both axes, far beyond the 2 points, so the marker
    // alone keeps the editing going.
    click({60, 60});  // inside the panel that holds the field
    EXPECT_TRUE(editing());
    click({500, 350});  // outside it
    EXPECT_FALSE(editing());

    // A marked area that does not hold the field's centre does not protect.
    field->setFocus();
    auto* side = new QWidget(&window);
    side->setGeometry(460, 50, 100, 100);
    new FieldAreaMarker(side);
    side->show();
    // The click is inside the side area, but the field's centre, (200, 115), is not.
    click({480, 60});
    EXPECT_FALSE(editing());

    // A hidden marker counts for nothing; a marker follows its area's size.
    field->setFocus();
    marker->hide();
    click({60, 60});
    EXPECT_FALSE(editing());
    marker->show();
    panel->resize(420, 220);
    EXPECT_EQ(marker->size(), QSize(420, 220));
    // The area takes its marker along, which leaves the panel's, shown again above.
    delete side;
    EXPECT_EQ(FieldAreaMarker::frames(&window).size(), 1u);
}
