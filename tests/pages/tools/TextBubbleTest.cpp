// The formatting bubble over a page's selection: when it shows, where it
// sits, what it lights, what its tools change, and the link tool's round
// trip through the link dialog.

#include "pages/PageEditorSupport.h"

#include "interface/Motion.h"
#include "interface/TooltipCenter.h"
#include "pages/tools/BubbleBar.h"
#include "pages/document/LinkDialog.h"
#include "pages/tools/TextBubble.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// The text goes into the JSON as it stands, with no escaping, so a quote or a backslash in it
// would break the document.
QString bold(const QString& text) {
    return QStringLiteral(R"({"type":"text","text":")") + text + QStringLiteral(R"(","marks":[{"type":"bold"}]})");
}
QString plain(const QString& text) {
    return QStringLiteral(R"({"type":"text","text":")") + text + QStringLiteral(R"("})");
}
// Each run must already be a finished JSON object, as bold() and plain() give; the runs are only
// joined by commas.
QString paraOf(const QStringList& runs) {
    return QStringLiteral(R"({"type":"paragraph","content":[)") + runs.join(u',') + QStringLiteral("]}");
}

struct BubbleFixture : ::testing::Test {
    // "Half bold here." | "Plain words" | a code block | "Last line"
    EditorFixture page{pageOf({paraOf({bold(QStringLiteral("Half")), plain(QStringLiteral(" bold here."))}),
                               para(QStringLiteral("Plain words")),
                               QStringLiteral(R"({"type":"codeBlock","content":[{"type":"text","text":"let x = 1"}]})"),
                               para(QStringLiteral("Last line"))})};

    // The motion override is set before the view appears, and the wait is needed because a window
    // gets the keyboard some time after activateWindow() returns.
    void SetUp() override {
        setReduceMotionOverride(true);
        page.view->resize(640, 400);
        page.view->show();
        page.view->activateWindow();
        page.view->setFocus();
        ASSERT_TRUE(waitUntil([&] { return page.view->hasFocus(); }));
    }
    // The link dialog and the motion override outlive a test. Clearing both here, which also runs
    // after a failed assertion, keeps an open dialog from reaching the next test.
    void TearDown() override {
        LinkDialog::shared().close();
        setReduceMotionOverride(std::nullopt);
    }
    TextBubble& bubble() { return page.view->textBubble(); }
    // Read from the document at each call, so it stays right after an edit has moved the later
    // paragraphs.
    int start(int paragraph) const { return page.paragraph(paragraph).position(); }
    // Selects and waits for the selection to settle.
    bool select(int from, int to) {
        page.caret(to, from);
        // The condition holds on its first call: this delivers the events already queued and does
        // not wait for a particular state.
        return waitUntil([&] { QCoreApplication::processEvents(); return true; });
    }
    // Queued events are delivered first, so that what the last step set going is counted in the
    // answer.
    bool shown() {
        QCoreApplication::processEvents();
        return bubble().isShown();
    }
};

TEST_F(BubbleFixture, ShowsOnlyOverASettledSelectionOfText) {
    struct Case {
        const char* name;
        int from, to;
        bool shows;
    };
    const int code = start(2);
    // "Plain words" has 11 characters, so start(1) + 11 is its line break and the range from there
    // to start(2) holds that break alone. start(1) + 6 is the "w" of "words", which gives the last
    // case some ordinary text before the code.
    const Case cases[] = {
        {"words", start(1), start(1) + 5, true},
        {"a caret", start(1) + 2, start(1) + 2, false},
        {"line breaks only", start(1) + 11, start(2), false},
        {"inside the code block", code + 1, code + 5, false},
        {"text running into the code block", start(1) + 6, code + 3, true},
    };
    // The cases run on one view in this order, so the caret after "words" also checks that a
    // bubble already up goes away, and the last case that it comes back.
    for (const Case& c : cases) {
        select(c.from, c.to);
        EXPECT_EQ(shown(), c.shows) << c.name;
    }
    // Read-only pages never show it, and turning read-only hides it.
    select(start(1), start(1) + 5);
    ASSERT_TRUE(shown());
    page.view->setReadOnly(true);
    // Asked straight after the call, with no events run: either the host is hidden or the bubble
    // no longer counts as shown.
    EXPECT_FALSE(bubble().host()->isVisible() && bubble().isShown());
    // One character shorter than the selection before, so the selection really changes while the
    // page is read-only.
    select(start(1), start(1) + 4);
    EXPECT_FALSE(shown());
    page.view->setReadOnly(false);
}

TEST_F(BubbleFixture, ToolsLightTheWholeSelectionsMarksAndToggleThem) {
    // A tool lights only when the whole selection has its mark. Here 4 of the 9 characters are
    // bold, so it starts unlit and the first click adds bold to the rest.
    select(start(0), start(0) + 9); // "Half bold": half of it bold
    ASSERT_TRUE(shown());
    BubbleHost* host = bubble().host();
    EXPECT_FALSE(host->bar().marks.bold);
    EXPECT_FALSE(host->tool(BubbleBar::Action::bold)->isChecked());
    // A new appearance raises this number, so an equal value after the click shows that the bubble
    // was updated in place.
    const int turn = host->bar().turn;
    host->tool(BubbleBar::Action::bold)->click();
    EXPECT_TRUE(shown()) << "a tool's own change keeps the bubble up";
    EXPECT_TRUE(host->bar().marks.bold);
    EXPECT_TRUE(host->tool(BubbleBar::Action::bold)->isChecked());
    EXPECT_EQ(host->bar().turn, turn) << "no new appearance";
    EXPECT_TRUE(page.view->hasFocus()) << "tools never take the keyboard";
    // Now all nine characters are bold, so the same tool takes the mark away, also from "Half",
    // which was bold from the start.
    host->tool(BubbleBar::Action::bold)->click();
    EXPECT_FALSE(host->bar().marks.bold);
    EXPECT_FALSE(bubble().hasMark(PageKey::bold, start(0), 4));

    // A selection ending in the paragraph's line break keeps the mark lit.
    host->tool(BubbleBar::Action::italic)->click();
    // This takes in all 15 characters of the paragraph and its break, while the click made only
    // the first nine italic.
    select(start(0), start(1));
    ASSERT_TRUE(shown());
    EXPECT_FALSE(host->bar().marks.italic) << "\" here.\" is not italic";
    select(start(0), start(0) + 9);
    ASSERT_TRUE(shown());
    EXPECT_TRUE(host->bar().marks.italic);
    EXPECT_EQ(host->tool(BubbleBar::Action::link)->findChild<TooltipAttachment*>()->shortcut(),
              std::optional<QString>(QStringLiteral("Ctrl+K")));
    // Saving a pixmap does not create missing folders, so the folder has to be there first.
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    page.view->grab().save(buildDir() + QStringLiteral("/shots/page-bubble.png"));
}

TEST_F(BubbleFixture, TypingHidesItAndAQuickReselectionOutlivesTheFade) {
    select(start(1), start(1) + 5);
    ASSERT_TRUE(shown());
    const int turn = bubble().host()->bar().turn;
    // The letter replaces the five selected characters, so the paragraphs below move up by four
    // positions; the calls to start() further down read the new ones.
    QTest::keyClick(page.view.get(), Qt::Key_X);
    EXPECT_FALSE(bubble().isShown());
    // The bubble stops counting as shown at once, while its host is still fading out.
    EXPECT_TRUE(bubble().host()->bar().closing);
    // Shown again before the fade ends: the stale hide leaves it up.
    select(start(3), start(3) + 4);
    ASSERT_TRUE(shown());
    EXPECT_GT(bubble().host()->bar().turn, turn) << "it appears afresh";
    // The end of the animation is when a hide left over from the first fade would act, so
    // visibility is checked only after it.
    ASSERT_TRUE(waitUntil([&] { return !bubble().host()->animating(); }));
    EXPECT_TRUE(bubble().host()->isVisible());
    // Hidden for good after its fade.
    page.caret(start(3));
    ASSERT_TRUE(waitUntil([&] { return bubble().host()->isHidden(); }));
}

// The bubble sets no cursor of its own: the pointer arriving on it, from
// outside the text or over it, shows the arrow, not the text's I-beam.
TEST_F(BubbleFixture, ThePointerOnTheBubbleShowsTheArrowNotTheTextCursor) {
    select(start(1), start(1) + 5);
    ASSERT_TRUE(shown());
    QWidget* viewport = page.view->viewport();
    // The host's geometry is used as viewport coordinates here, the same ones cursorRect() gives
    // for the text below.
    const QPoint onBubble = bubble().host()->geometry().center();
    QTextCursor last(page.doc());
    last.setPosition(start(3) + 2);
    const QPoint onText = page.view->cursorRect(last).center();
    // If the bubble covered this point, the I-beam checks would be testing the wrong thing.
    ASSERT_FALSE(bubble().host()->geometry().contains(onText));
    // The event goes straight to the viewport and the real pointer stays where it is; the steps
    // with enter events move that one too.
    const auto move = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const auto cursor = [&] { return viewport->cursor().shape(); };
    move(onText);
    // Starting from the I-beam makes the arrow that follows a real change.
    ASSERT_EQ(cursor(), Qt::IBeamCursor);
    move(onBubble);
    EXPECT_EQ(cursor(), Qt::ArrowCursor) << "moved onto the bubble";

    move(onText);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    // The real pointer and the enter event name the same spot, so the answer is the same whichever
    // of the two is read.
    QCursor::setPos(viewport->mapToGlobal(onBubble));
    QEnterEvent enter{QPointF(onBubble), QPointF(onBubble), QPointF(viewport->mapToGlobal(onBubble))};
    QApplication::sendEvent(viewport, &enter);
    EXPECT_EQ(cursor(), Qt::ArrowCursor) << "came in straight onto the bubble";
    QCursor::setPos(viewport->mapToGlobal(onText));
    QApplication::sendEvent(viewport, &leave);
    QEnterEvent back{QPointF(onText), QPointF(onText), QPointF(viewport->mapToGlobal(onText))};
    QApplication::sendEvent(viewport, &back);
    EXPECT_EQ(cursor(), Qt::IBeamCursor) << "came in onto the text";
}

TEST_F(BubbleFixture, TheLinkToolGoesThroughTheLinkDialog) {
    const QPointer<PageTextView> view(page.view.get());
    select(start(1), start(1) + 5);
    ASSERT_TRUE(shown());
    QKeyEvent ctrlK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    QApplication::sendEvent(page.view.get(), &ctrlK);
    ASSERT_TRUE(LinkDialog::shared().isOpen());
    // The selected words have no link yet, so the field starts empty.
    EXPECT_EQ(LinkDialog::shared().value(), QString());
    // Cancelling gives the text its selection back.
    page.caret(start(3));
    // The caret was moved away while the dialog was open, so there is a lost selection to bring
    // back.
    LinkDialog::shared().dismiss();
    EXPECT_EQ(page.view->textCursor().selectionStart(), start(1));
    EXPECT_EQ(page.view->textCursor().selectionEnd(), start(1) + 5);
    // Applying sets the link over the same words, and the bubble shows it.
    bubble().act(BubbleBar::Action::link);
    LinkDialog::shared().setValue(QStringLiteral("https://example.org/"));
    LinkDialog::shared().save();
    EXPECT_TRUE(bubble().hasMark(PageKey::link, start(1), 5));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(bubble().host()->bar().marks.link);
    // Over words that are already linked, the dialog opens with their address filled in.
    bubble().act(BubbleBar::Action::link);
    EXPECT_EQ(LinkDialog::shared().value(), QStringLiteral("https://example.org/"));
    LinkDialog::shared().close();
    // Without the bubble, Ctrl+K is not its to take.
    page.caret(start(1) + 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bubble().linkShortcut());
}

TEST(TextBubblePlacement, AboveBelowUnderTheTopLineAndInsideTheEdges) {
    const QSizeF size(210, 48.4);
    const QRectF visible(0, 0, 800, 600);
    // The highest place the bubble may take: in the third case its y is exactly this value.
    const double top = 22;
    struct Case {
        const char* name;
        QRectF words;
        QPointF at;
    };
    // Centred over the words: their middle is 350 and half the bubble is 105, so x is 245. Above
    // them y is 200 - 6.6 - 48.4 = 145. For words at 40 that would be -15, higher than the top
    // line at 22, so the bubble goes below, at 66.6. At the left edge, 20 - 105 = -85 is brought
    // in to 8.8; at the right edge, 675 becomes 581.2.
    const Case cases[] = {
        {"above", {300, 200, 100, 20}, {245, 200 - 6.6 - 48.4}},
        {"below near the top", {300, 40, 100, 20}, {245, 60 + 6.6}},
        {"under the top line over a long selection", {300, -200, 100, 500}, {245, 22}},
        {"short selection scrolled away above: below it", {300, -10, 100, 60}, {245, 50 + 6.6}},
        {"kept inside the left edge", {0, 300, 40, 20}, {8.8, 300 - 6.6 - 48.4}},
        {"kept inside the right edge", {760, 300, 40, 20}, {800 - 210 - 8.8, 300 - 6.6 - 48.4}},
        {"kept above the bottom edge", {300, 30, 100, 580}, {245, 600 - 48.4 - 8.8}},
        {"outside the view: not clamped", {300, 900, 100, 20}, {245, 900 - 6.6 - 48.4}},
    };
    for (const Case& c : cases) {
        const QPointF at = TextBubble::placement(c.words, size, visible, top, 10);
        // Sums such as 200 - 6.6 - 48.4 are not exact in binary, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(at.x(), c.at.x(), 0.01) << c.name;
        EXPECT_NEAR(at.y(), c.at.y(), 0.01) << c.name;
    }
}

} // namespace
} // namespace corbelia::test
