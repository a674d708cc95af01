#include "onboarding/AIRow.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingPieces.h"
#include "onboarding/OnboardingScreen.h"
#include "onboarding/ReviewRow.h"
#include "support/TestSupport.h"

#include "interface/Buttons.h"
#include "interface/Glass.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

using Step = Onboarding::Step;

void write(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'x'));
}

// The screen over the shared flow, as the window holds it, with no window
// around it: the flow shows no sheet and opens no page.
class OnboardingScreenView : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("CORBELIA_LIBRARY", "/nonexistent"); // keeps the keychain out of it
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        GlassProbe::shared().setStandIn(true);
        flow().setHost({});
        flow().useLibrary(nullptr);
        flow().start();
        screen = std::make_unique<OnboardingScreen>(flow());
        screen->resize(1000, 820);
        screen->show();
        screen->activateWindow();
        settle(400);
    }
    void TearDown() override
    {
        flow().cancelWork();
        screen.reset();
        GlassProbe::shared().setStandIn(false);
        QLocale::setDefault(QLocale::system());
        qunsetenv("CORBELIA_LIBRARY");
    }
    static Onboarding& flow() { return Onboarding::shared(); }
    // Lets step changes, fades and slides run their course.
    static void settle(int ms = 700)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    template <typename F>
    static bool settleUntil(F done, int ms = 8000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle(600);
        return done();
    }
    // A key as the window gets it from the system, then its widgets.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(screen->windowHandle(), static_cast<Qt::Key>(key), modifiers);
        settle(50);
    }
    QImage shot(const QString& name)
    {
        const QImage image = screen->grab().toImage();
        image.save(shotPath(QStringLiteral("onboarding-") + name));
        return image;
    }
    template <typename T>
    QList<T*> onPage() const
    {
        return screen->page() ? screen->page()->findChildren<T*>() : QList<T*>();
    }
    QString footer() const
    {
        const auto* text = screen->page()->findChild<WrappedText*>(QStringLiteral("onboardingFooter"));
        return text && text->isVisible() ? text->text() : QString();
    }
    QString title() const { return screen->page()->findChild<WrappedText*>(QStringLiteral("onboardingTitle"))->text(); }
    std::unique_ptr<OnboardingScreen> screen;
};

} // namespace

TEST_F(OnboardingScreenView, TheNamePageTakesTheKeysAndNudgesWithoutAName)
{
    ASSERT_TRUE(screen->nameField());
    EXPECT_TRUE(screen->nameField()->hasFocus());
    EXPECT_FALSE(screen->backButton()->isVisible());
    EXPECT_TRUE(screen->skipPill()->isVisible());
    screen->nameField()->selectAll();
    key(Qt::Key_Backspace);
    QTest::keyClicks(screen->nameField(), QStringLiteral("  "));
    key(Qt::Key_Return);
    EXPECT_EQ(flow().step(), Step::profile);
    EXPECT_EQ(footer(), QStringLiteral("Type what we should call you to continue."));
    QTest::keyClicks(screen->nameField(), QStringLiteral("ada"));
    EXPECT_EQ(flow().name(), QStringLiteral("  ada"));
    // Once the step may go on, the nudge gives way to the footnote.
    EXPECT_EQ(footer(), QStringLiteral("It’s kept on this computer, with your library."));
    EXPECT_EQ(onPage<Avatar>().size(), 1);
    shot(QStringLiteral("profile"));
    key(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::use; }));
    EXPECT_EQ(title(), QStringLiteral("How do you want to use Corbelia?"));
}

TEST_F(OnboardingScreenView, ArrowsAndClicksChooseOnTheUseAndStartPages)
{
    flow().setName(QStringLiteral("Ada"));
    key(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::use; }));
    EXPECT_TRUE(screen->backButton()->isVisible());
    const QList<OptionRow*> rows = onPage<OptionRow>();
    ASSERT_EQ(rows.size(), 3);
    for (OptionRow* row : rows) EXPECT_FALSE(row->on());
    key(Qt::Key_Return);
    EXPECT_EQ(footer(), QStringLiteral("Pick one to continue."));
    key(Qt::Key_Left);
    EXPECT_EQ(flow().use(), Onboarding::Use::personal);
    key(Qt::Key_Right);
    EXPECT_EQ(flow().use(), Onboarding::Use::personal);
    key(Qt::Key_Up);
    EXPECT_EQ(flow().use(), Onboarding::Use::school);
    // An arrow with a modifier is not the page's.
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(flow().use(), Onboarding::Use::school);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(flow().use(), Onboarding::Use::work);
    EXPECT_TRUE(rows[0]->on());
    EXPECT_FALSE(rows[1]->on());
    EXPECT_EQ(flow().step(), Step::use);
    settle(300);
    shot(QStringLiteral("use"));
    key(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::start; }));

    const auto button = [this] {
        for (AccentButton* b : onPage<AccentButton>())
            if (b->objectName() == u"onboardingPrimary") return b;
        return static_cast<AccentButton*>(nullptr);
    };
    ASSERT_TRUE(button());
    EXPECT_EQ(button()->title(), QStringLiteral("Pick folders…"));
    EXPECT_EQ(button()->icon(), QString());
    key(Qt::Key_Down);
    EXPECT_EQ(flow().choice(), 1);
    EXPECT_EQ(button()->title(), QStringLiteral("Continue"));
    EXPECT_EQ(button()->icon(), QStringLiteral("arrow.right"));
    EXPECT_EQ(flow().step(), Step::start);
    shot(QStringLiteral("start"));
    // Ctrl+[ goes back, and is swallowed where Back does nothing.
    key(Qt::Key_BracketLeft, Qt::ControlModifier);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::use; }));
    EXPECT_EQ(onPage<OptionRow>().at(0)->on(), true);
    key(Qt::Key_BracketLeft, Qt::ControlModifier);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::profile; }));
    key(Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(flow().step(), Step::profile);
}

TEST_F(OnboardingScreenView, TheReviewListTicksWholeSubtreesAndCountsWhatIsAdded)
{
    QTemporaryDir home;
    const QString root = home.filePath(QStringLiteral("Documents"));
    for (int i = 0; i < 3; ++i) write(root + QStringLiteral("/Reports/r%1.pdf").arg(i), 100);
    for (int i = 0; i < 4; ++i) write(root + QStringLiteral("/Reports/2024/q%1.pdf").arg(i), 100);
    for (int i = 0; i < 2; ++i) write(root + QStringLiteral("/Trips/t%1.pdf").arg(i), 100);
    write(root + QStringLiteral("/loose.pdf"), 100);
    flow().go(Step::start);
    settle();
    flow().lookThrough({root});
    settle(150);
    EXPECT_TRUE(flow().step() == Step::looking || flow().step() == Step::review);
    if (flow().step() == Step::looking) {
        EXPECT_EQ(onPage<Bar>().size(), 1);
        EXPECT_TRUE(screen->skipPill()->isVisible());
    }
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::review; }));
    EXPECT_EQ(title(), QStringLiteral("Here’s a first layout"));
    const QList<ReviewRow*> rows = onPage<ReviewRow>();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(flow().filesToAdd(), 10);
    const auto addTitle = [this] {
        for (AccentButton* b : onPage<AccentButton>())
            if (b->objectName() == u"onboardingPrimary") return b->title();
        return QString();
    };
    EXPECT_EQ(addTitle(), QStringLiteral("Add 10 files"));
    shot(QStringLiteral("review"));

    // Unticking the top folder unticks and disables everything under it.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    settle(200);
    EXPECT_EQ(flow().filesToAdd(), 0);
    EXPECT_EQ(addTitle(), QStringLiteral("Add files"));
    for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i]->on());
        EXPECT_FALSE(rows[i]->isEnabled());
    }
    shot(QStringLiteral("review-unticked"));
    key(Qt::Key_Return);
    EXPECT_EQ(footer(), QStringLiteral("Tick at least one folder to add."));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    settle(200);
    EXPECT_EQ(addTitle(), QStringLiteral("Add 10 files"));
    EXPECT_EQ(footer(), QString());
}

TEST_F(OnboardingScreenView, TheCoworkerPageAcknowledgesTheChordAndLeavesOutAPointWhenCompact)
{
    flow().go(Step::start);
    settle();
    flow().setChoice(1);
    key(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::coworker; }));
    EXPECT_EQ(title(), QStringLiteral("Meet your coworker"));
    EXPECT_EQ(onPage<Point>().size(), 4);
    EXPECT_EQ(onPage<AIRow>().size(), 1);
    const auto hint = [this] {
        return screen->page()->findChildren<Point*>().at(0)->findChild<WrappedText*>()->text();
    };
    EXPECT_EQ(hint(), QStringLiteral("Press both Ctrl keys together, anywhere, to ask"));
    flow().noteChordTried();
    settle(100);
    EXPECT_EQ(hint(), QStringLiteral("That’s it: both Ctrl keys, anywhere, even while you write"));
    settleUntil([] { return flow().claudeSignedIn().has_value(); });
    shot(QStringLiteral("coworker"));
    screen->resize(1000, 640);
    settle(500);
    EXPECT_EQ(onPage<Point>().size(), 3);
    shot(QStringLiteral("coworker-compact"));
    // Back from the coworker goes to the start, not to the review.
    key(Qt::Key_BracketLeft, Qt::ControlModifier);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::start; }));
}

TEST_F(OnboardingScreenView, TheWorkingPagesShowTheirBarAndNoSkipWhileAdding)
{
    for (const Step step : {Step::adding, Step::finishing}) {
        flow().go(step);
        ASSERT_TRUE(settleUntil([step] { return flow().step() == step; }));
        EXPECT_FALSE(screen->skipPill()->isVisible());
        EXPECT_FALSE(screen->backButton()->isVisible());
        ASSERT_EQ(onPage<Bar>().size(), 1);
        EXPECT_EQ(onPage<Bar>().at(0)->accessibleName(), QStringLiteral("Working"));
        shot(step == Step::adding ? QStringLiteral("adding") : QStringLiteral("finishing"));
    }
}

} // namespace corbelia::test
