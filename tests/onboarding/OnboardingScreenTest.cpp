#include "onboarding/AIRow.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingPieces.h"
#include "onboarding/OnboardingScreen.h"
#include "onboarding/ReviewRow.h"
#include "support/NamedChild.h"
#include "support/StandInWallet.h"
#include "support/TestSupport.h"

#include "interface/Animated.h"
#include "interface/AnimationClock.h"
#include "interface/Buttons.h"
#include "interface/Glass.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QLocale>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>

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
        setAnimationClockOverride(std::nullopt);
        leaveHome();
        flow().cancelWork();
        screen.reset();
        GlassProbe::shared().setStandIn(false);
        QLocale::setDefault(QLocale::system());
        qunsetenv("CORBELIA_LIBRARY");
    }
    static Onboarding& flow() { return Onboarding::shared(); }
    // The header's Back and Skip, found as the window holds them.
    QWidget* backControl() const { return screen->findChild<QWidget*>(QStringLiteral("onboardingBack")); }
    QWidget* skipControl() const { return screen->findChild<QWidget*>(QStringLiteral("onboardingSkip")); }
    // Lets step changes, fades and slides run their course.
    static void settle(int ms = 700)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Runs events until `done` holds or the generous deadline passes.
    template <typename F>
    static bool waitFor(F done, int ms = 30000)
    {
        return waitUntil(done, std::chrono::milliseconds(ms));
    }
    // The same, then lets what the change set going run on a while.
    template <typename F>
    static bool settleUntil(F done, int ms = 30000)
    {
        waitFor(done, ms);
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
    // A home folder where Claude Code is found, signed in or not; HOME
    // points at it until the test ends.
    void signInAtHome(bool signedIn = true)
    {
        // The check the flow's start began answers first, so it cannot land on top of the next one.
        ASSERT_TRUE(settleUntil([] { return flow().claudeSignedIn().has_value(); }));
        m_realHome = qgetenv("HOME");
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(m_home->path()));
        const QString tool = m_home->filePath(QStringLiteral(".local/bin/claude"));
        write(tool, 0);
        QFile(tool).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!signedIn) return;
        QFile settings(m_home->filePath(QStringLiteral(".claude.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"oauthAccount": {"emailAddress": "ada@example.org"}})");
        settings.close();
    }
    // The connection card's height at moments of a held clock from `start`
    // (the page laid out at each), and whether the card still moves there;
    // `arriving`, fading in, is all there by the end and most of the way a
    // third of the way through, where the shot `midway` is taken.
    std::vector<int> heightsThroughTheMove(const AIRow* card, double start, const QWidget* arriving, const QString& midway)
    {
        struct Moment {
            double at;
            bool moving;
            double leastOpacity, mostOpacity;
        };
        const auto opacity = [arriving] {
            const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(arriving->graphicsEffect());
            return arriving->isHidden() ? 0.0 : effect && effect->isEnabled() ? effect->opacity() : 1.0;
        };
        std::vector<int> heights;
        double last = -1;
        for (const Moment& moment : {Moment{0, true, 0, 0}, Moment{0.05, true, 0.5, 0.99}, Moment{0.1, true, 0.9, 0.999},
                                     Moment{0.2, false, 1, 1}}) {
            setAnimationClockOverride(start + moment.at);
            // The card's height and the fade follow the clock at their next frame.
            EXPECT_TRUE(waitFor([&] {
                return card->height() == card->heightForWidth(card->width()) && opacity() >= moment.leastOpacity &&
                       card->resizing() == moment.moving;
            })) << moment.at;
            settle(60);
            heights.push_back(card->height());
            EXPECT_EQ(card->resizing(), moment.moving) << moment.at;
            EXPECT_GE(opacity(), moment.leastOpacity) << moment.at;
            EXPECT_LE(opacity(), moment.mostOpacity) << moment.at;
            EXPECT_GT(opacity(), last) << moment.at;
            last = opacity();
            if (moment.at == 0.05) shot(midway);
        }
        return heights;
    }
    void leaveHome()
    {
        if (m_home) qputenv("HOME", m_realHome);
        m_home.reset();
    }
    std::unique_ptr<OnboardingScreen> screen;
    QByteArray m_realHome;
    std::unique_ptr<QTemporaryDir> m_home;
};

} // namespace

TEST_F(OnboardingScreenView, TheNamePageTakesTheKeysAndNudgesWithoutAName)
{
    ASSERT_TRUE(screen->nameField());
    // The field takes the keys once the window is active, which the system says in its own time.
    EXPECT_TRUE(waitFor([this] { return screen->nameField()->hasFocus(); }));
    EXPECT_FALSE(backControl()->isVisible());
    EXPECT_TRUE(skipControl()->isVisible());
    screen->nameField()->selectAll();
    key(Qt::Key_Backspace);
    QTest::keyClicks(screen->nameField(), QStringLiteral("  "));
    key(Qt::Key_Return);
    EXPECT_EQ(flow().step(), Step::profile);
    EXPECT_EQ(footer(), QStringLiteral("Type what we should call you to continue."));
    // The avatar's initial rolls over to the first letter typed, and then
    // stays as more letters follow.
    const QList<Avatar*> avatars = onPage<Avatar>();
    ASSERT_EQ(avatars.size(), 1);
    EXPECT_EQ(avatars[0]->letter(), QStringLiteral("?"));
    // The letter of the account's name gave way to "?" as the field emptied.
    EXPECT_TRUE(settleUntil([&] { return !avatars[0]->rolling(); }));
    // On a held clock the roll is still under way when it is looked at.
    setAnimationClockOverride(Animated::now());
    QTest::keyClick(screen->nameField(), Qt::Key_A);
    EXPECT_EQ(avatars[0]->letter(), QStringLiteral("A"));
    EXPECT_TRUE(avatars[0]->rolling());
    QTest::keyClicks(screen->nameField(), QStringLiteral("da"));
    EXPECT_EQ(avatars[0]->letter(), QStringLiteral("A"));
    setAnimationClockOverride(std::nullopt);
    EXPECT_EQ(flow().name(), QStringLiteral("  ada"));
    // Once the step may go on, the nudge gives way to the footnote.
    EXPECT_EQ(footer(), QStringLiteral("It’s kept on this computer, with your library."));
    EXPECT_EQ(onPage<Avatar>().size(), 1);
    EXPECT_TRUE(settleUntil([&] { return !avatars[0]->rolling(); }));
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
    EXPECT_TRUE(backControl()->isVisible());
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
        EXPECT_TRUE(skipControl()->isVisible());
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

    // Unticking the top folder unticks and disables everything under it,
    // each tick morphing from the filled one to the ring.
    for (const ReviewRow* row : rows) EXPECT_EQ(row->tick(), QStringLiteral("checkmark.circle.fill"));
    setAnimationClockOverride(Animated::now());
    QTest::mouseClick(rows[0], Qt::LeftButton);
    for (const ReviewRow* row : rows) {
        EXPECT_EQ(row->tick(), QStringLiteral("circle"));
        EXPECT_TRUE(row->ticking());
    }
    setAnimationClockOverride(std::nullopt);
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
    const auto* chord = screen->page()->findChild<WrappedText*>(QStringLiteral("onboardingChordHint"));
    ASSERT_TRUE(chord);
    EXPECT_FALSE(chord->rolling());
    // The new sentence rolls in over the old one, then stands: the roll is
    // looked at, and shot a little way in, on a held clock.
    const double rolled = Animated::now();
    setAnimationClockOverride(rolled);
    flow().noteChordTried();
    EXPECT_TRUE(chord->rolling());
    EXPECT_EQ(hint(), QStringLiteral("That’s it: both Ctrl keys, anywhere, even while you write"));
    setAnimationClockOverride(rolled + 0.05);
    shot(QStringLiteral("coworker-chord-rolling"));
    setAnimationClockOverride(std::nullopt);
    EXPECT_TRUE(settleUntil([chord] { return !chord->rolling(); }));
    EXPECT_EQ(hint(), QStringLiteral("That’s it: both Ctrl keys, anywhere, even while you write"));
    settleUntil([] { return flow().claudeSignedIn().has_value(); });
    shot(QStringLiteral("coworker"));
    screen->resize(1000, 640);
    EXPECT_TRUE(settleUntil([this] { return onPage<Point>().size() == 3; }));
    shot(QStringLiteral("coworker-compact"));
    // Back from the coworker goes to the start, not to the review.
    key(Qt::Key_BracketLeft, Qt::ControlModifier);
    ASSERT_TRUE(settleUntil([] { return flow().step() == Step::start; }));
}

// Claude Code found in the home folder and signed in there: the connection
// card's spinner gives way to "Connected", which fades in.
TEST_F(OnboardingScreenView, ConnectedFadesInOnceTheCheckFindsTheToolSignedIn)
{
    ASSERT_NO_FATAL_FAILURE(signInAtHome());
    // Held until the answer is in, so what starts moving with it is seen moving.
    setAnimationClockOverride(Animated::now());
    flow().start();
    flow().go(Step::coworker);
    ASSERT_EQ(flow().step(), Step::coworker);
    QWidget* mark = screen->page()->findChild<QWidget*>(QStringLiteral("onboardingConnected"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isHidden());
    // Connected after the card, so it sees what the card made of the answer.
    auto* card = screen->page()->findChild<AIRow*>();
    ASSERT_TRUE(card);
    QWidget* link = card->findChild<QWidget*>(QStringLiteral("onboardingAskLink"));
    ASSERT_TRUE(link);
    bool seen = false, hidden = true, fading = false, clickable = false, resizing = false, linkFading = false;
    double opacity = -1;
    const QMetaObject::Connection watch = QObject::connect(&flow(), &Onboarding::changed, screen.get(), [&] {
        if (seen || !flow().connected()) return;
        seen = true;
        // The card eases to the layout with the link under the row.
        resizing = card->resizing();
        linkFading = !link->isHidden() && link->graphicsEffect() && link->graphicsEffect()->isEnabled();
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(mark->graphicsEffect());
        hidden = mark->isHidden();
        fading = effect && effect->isEnabled();
        opacity = fading ? effect->opacity() : 1;
        clickable = !mark->testAttribute(Qt::WA_TransparentForMouseEvents);
        setAnimationClockOverride(std::nullopt);
    });
    EXPECT_TRUE(waitFor([&] { return seen; }));
    QObject::disconnect(watch);
    setAnimationClockOverride(std::nullopt);
    // Once in, it stands on its own: no effect left on it, and the card is still.
    EXPECT_TRUE(waitFor([&] {
        return !card->resizing() && !mark->isHidden() && (!mark->graphicsEffect() || !mark->graphicsEffect()->isEnabled());
    }));
    leaveHome();
    EXPECT_TRUE(flow().claudeInstalled());
    EXPECT_EQ(flow().claudeSignedIn(), std::optional<bool>(true));
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(fading);
    EXPECT_DOUBLE_EQ(opacity, 0.0);
    EXPECT_TRUE(clickable);
    EXPECT_TRUE(resizing);
    EXPECT_TRUE(linkFading);
    // Connected, the page needs no word about connecting later.
    const auto* later = screen->page()->findChild<WrappedText*>(QStringLiteral("onboardingFootnote"));
    EXPECT_TRUE(!later || later->isHidden());
    shot(QStringLiteral("coworker-connected"));
}

// Signed in, the person asks for the key field: the key section fades in,
// the link and the ChatGPT row leave, and the card's height eases to its new
// layout over 0.15 s of a held clock. A refused save changes only the line
// under the field, and the card does not move for it.
TEST_F(OnboardingScreenView, AskingForTheKeyFieldFadesItInAndEasesTheCardToItsNewHeight)
{
    ASSERT_NO_FATAL_FAILURE(signInAtHome());
    flow().start();
    flow().go(Step::coworker);
    ASSERT_TRUE(settleUntil([] { return flow().connected(); }));
    auto* card = screen->page()->findChild<AIRow*>();
    ASSERT_TRUE(card);
    QWidget* section = card->findChild<QWidget*>(QStringLiteral("onboardingKeySection"));
    QWidget* others = card->findChild<QWidget*>(QStringLiteral("onboardingOtherVendors"));
    QAbstractButton* link = nullptr;
    for (auto* button : card->findChildren<QAbstractButton*>())
        if (button->text() == u"Use an API key instead") link = button;
    ASSERT_TRUE(section && others && link);
    ASSERT_TRUE(section->isHidden());
    ASSERT_TRUE(link->isVisible() && others->isVisible());
    shot(QStringLiteral("coworker-signed-in"));
    // The link's underline is its own fainter grey, under muted text.
    const QImage face = link->grab().toImage();
    bool underline = false, text = false;
    for (int y = 0; y < face.height(); ++y) {
        const QRgb pixel = face.pixel(face.width() / 2, y);
        underline = underline || (qRed(pixel) == 0xB0 && qGreen(pixel) == 0xB0 && qBlue(pixel) == 0xB5);
        for (int x = 0; x < face.width(); ++x) text = text || face.pixelColor(x, y) == QColor(0x6E, 0x6E, 0x73);
    }
    EXPECT_TRUE(underline);
    EXPECT_TRUE(text);

    const double start = Animated::now();
    setAnimationClockOverride(start);
    const int before = card->height();
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(flow().keyAsked());
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(section->graphicsEffect());
    EXPECT_FALSE(section->isHidden());
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
    EXPECT_TRUE(link->isHidden() || !link->isVisible());
    EXPECT_TRUE(others->isHidden());

    const std::vector<int> heights = heightsThroughTheMove(card, start, section, QStringLiteral("coworker-key-opening"));
    shot(QStringLiteral("coworker-key-asked"));
    setAnimationClockOverride(std::nullopt);
    ASSERT_TRUE(settleUntil([&] { return !effect->isEnabled(); }));
    // Here the key section with its two-line hint needs about what the
    // link, the divider and the ChatGPT row needed: the card moves the little
    // there is, one way, and ends at its content's height.
    const int after = card->height();
    EXPECT_EQ(after, card->heightForWidth(card->width()));
    EXPECT_EQ(heights.front(), before);
    EXPECT_EQ(heights.back(), after);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()) || std::is_sorted(heights.rbegin(), heights.rend()));
    QLineEdit* keyField = namedChild<QLineEdit>(*card, QStringLiteral("Anthropic API key"));
    ASSERT_TRUE(keyField);
    const QRect field(keyField->mapTo(card, QPoint()), keyField->size());
    EXPECT_TRUE(card->rect().contains(field));

    // A refused save (Return in the empty field): the problem shows under
    // the field, the card stays still.
    setAnimationClockOverride(Animated::now());
    keyField->setFocus();
    QTest::keyClick(keyField, Qt::Key_Return);
    EXPECT_TRUE(flow().keyProblem().has_value());
    EXPECT_FALSE(card->resizing());
    setAnimationClockOverride(std::nullopt);
    settle(100);
    EXPECT_FALSE(section->isHidden());
    leaveHome();
}

// Claude Code found but nobody signed in: as the check ends, the key section
// fades in where the ChatGPT row was, and the card eases out to its taller
// height over 0.15 s of a held clock.
TEST_F(OnboardingScreenView, TheCheckEndingSignedOutEasesTheCardOpenToTheKeyField)
{
    ASSERT_NO_FATAL_FAILURE(signInAtHome(false));
    const double start = Animated::now();
    setAnimationClockOverride(start);
    // Seen as the card takes the answer in, before the page lays it out anew.
    AIRow* card = nullptr;
    QWidget* section = nullptr;
    bool seen = false, fading = false, othersGone = false;
    int before = 0;
    flow().start();
    flow().go(Step::coworker);
    ASSERT_EQ(flow().claudeSignedIn(), std::nullopt);
    const QMetaObject::Connection watch = QObject::connect(&flow(), &Onboarding::changed, screen.get(), [&] {
        if (seen || flow().claudeSignedIn() != false || !screen->page()) return;
        seen = true;
        card = screen->page()->findChild<AIRow*>();
        if (!card) return;
        before = card->height();
        section = card->findChild<QWidget*>(QStringLiteral("onboardingKeySection"));
        const auto* effect = section ? section->graphicsEffect() : nullptr;
        fading = effect && !section->isHidden() && effect->isEnabled();
        const QWidget* others = card->findChild<QWidget*>(QStringLiteral("onboardingOtherVendors"));
        othersGone = others && others->isHidden();
    });
    ASSERT_TRUE(settleUntil([&] { return seen; }));
    QObject::disconnect(watch);
    ASSERT_TRUE(card);
    EXPECT_GT(before, 0);
    EXPECT_TRUE(fading);
    EXPECT_TRUE(othersGone);
    // The answer came at some moment of the held clock: the move starts there.
    const std::vector<int> heights = heightsThroughTheMove(card, Animated::now(), section, QStringLiteral("coworker-signed-out-opening"));
    shot(QStringLiteral("coworker-signed-out"));
    setAnimationClockOverride(std::nullopt);
    ASSERT_TRUE(waitFor([card] { return !card->resizing() && card->height() == card->heightForWidth(card->width()); }));
    const int after = card->height();
    EXPECT_EQ(heights.front(), before);
    EXPECT_EQ(heights.back(), after);
    EXPECT_GT(after, before);
    // Eased out: most of the way after a third of the time, then on.
    const auto share = [&](int h) { return double(h - before) / (after - before); };
    EXPECT_GT(share(heights[1]), 0.5);
    EXPECT_LT(share(heights[1]), 1.0);
    EXPECT_GT(share(heights[2]), share(heights[1]));
    EXPECT_EQ(flow().claudeSignedIn(), std::optional<bool>(false));
    leaveHome();
}

// What a step change does to the top bar and to the header's bar, seen at
// the moment the new page is built and again once everything has settled.
TEST_F(OnboardingScreenView, BackAndSkipFadeAndTheStageBarGrowsAsTheStepChanges)
{
    struct Seen {
        bool hidden = true;
        bool shown = false;
        bool fading = false;
        double opacity = 1;
        bool clickable = true;
    };
    const auto see = [](QWidget* control, bool shown) {
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
        const bool fading = effect && effect->isEnabled();
        return Seen{control->isHidden(), shown, fading, fading ? effect->opacity() : 1.0,
                    !control->testAttribute(Qt::WA_TransparentForMouseEvents)};
    };
    Seen back, skip;
    int barAt = -1;
    double barFill = -1;
    bool barMoving = false;
    // Connected after the screen, so it runs once the new page is up.
    const QMetaObject::Connection watch = QObject::connect(&flow(), &Onboarding::stepChanged, screen.get(), [&] {
        back = see(backControl(), screen->backShown());
        skip = see(skipControl(), screen->skipShown());
        const QList<Progress*> bars = onPage<Progress>();
        ASSERT_EQ(bars.size(), 1);
        barAt = bars[0]->at();
        barFill = bars[0]->fill();
        barMoving = bars[0]->moving();
        setAnimationClockOverride(std::nullopt);
    });
    const struct {
        Step to;
        bool back, skip; // shown after the change
        bool backBefore, skipBefore;
        int stage, stageBefore;
    } cases[] = {
        {Step::use, true, true, false, true, 1, 0},          // Back fades in
        {Step::profile, false, true, true, true, 0, 1},      // Back fades out; the bar shrinks
        {Step::start, true, true, false, true, 2, 0},        // a jump of two stages
        {Step::adding, false, false, true, true, 2, 2},      // both fade out; the bar stays
        {Step::coworker, true, true, false, false, 3, 2},    // both fade back in
        {Step::finishing, false, false, true, true, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Onboarding::stepName(c.to).toStdString());
        // The clock stands still from the change until the new page is seen,
        // however long building it takes.
        setAnimationClockOverride(Animated::now());
        flow().go(c.to);
        ASSERT_TRUE(waitFor([&] { return barAt == c.stage; }));
        setAnimationClockOverride(std::nullopt);
        const Progress* bar = onPage<Progress>().at(0);
        const auto still = [&] {
            for (QWidget* control : {backControl(), skipControl()})
                if (see(control, false).fading || !see(control, false).clickable) return false;
            return !bar->moving() && bar->fill() == Progress::fillWidth(c.stage);
        };
        EXPECT_TRUE(waitFor(still));
        for (const auto& [seen, now, before] : {std::tuple{back, c.back, c.backBefore}, std::tuple{skip, c.skip, c.skipBefore}}) {
            EXPECT_EQ(seen.shown, now);
            if (now == before) {
                // A control that stays does not blink.
                EXPECT_FALSE(seen.fading);
                EXPECT_EQ(seen.hidden, !now);
            } else {
                // It starts its fade from where it stood, still on screen,
                // and takes no clicks on its way out.
                EXPECT_TRUE(seen.fading);
                EXPECT_FALSE(seen.hidden);
                EXPECT_DOUBLE_EQ(seen.opacity, now ? 0.0 : 1.0);
                EXPECT_EQ(seen.clickable, now);
            }
        }
        // The new page's bar starts where the old one stood (it waits for the
        // header's fade before it moves) and goes on to the new stage.
        EXPECT_DOUBLE_EQ(barFill, Progress::fillWidth(c.stageBefore));
        EXPECT_EQ(barMoving, c.stage != c.stageBefore);
        EXPECT_DOUBLE_EQ(bar->fill(), Progress::fillWidth(c.stage));
        EXPECT_EQ(bar->accessibleName(), Progress::label(c.stage));
        EXPECT_EQ(backControl()->isHidden(), !c.back);
        EXPECT_EQ(skipControl()->isHidden(), !c.skip);
        barAt = -1;
    }
    QObject::disconnect(watch);
}

TEST_F(OnboardingScreenView, TheWorkingPagesShowTheirBarAndNoSkipWhileAdding)
{
    // With no control on the page, the bar is what the keyboard rests on,
    // named by the page's heading and working.
    const struct {
        Step step;
        const char* heading;
    } pages[] = {{Step::adding, "Adding your files…"}, {Step::finishing, "Getting your space ready…"}};
    for (const auto& [step, heading] : pages) {
        flow().go(step);
        ASSERT_TRUE(settleUntil([step] { return flow().step() == step; }));
        EXPECT_FALSE(skipControl()->isVisible());
        EXPECT_FALSE(backControl()->isVisible());
        ASSERT_EQ(onPage<Bar>().size(), 1);
        EXPECT_EQ(onPage<Bar>().at(0)->accessibleName(), QString::fromUtf8(heading));
        EXPECT_TRUE(onPage<Bar>().at(0)->accessibleDescription().startsWith(QStringLiteral("Working. ")));
        shot(step == Step::adding ? QStringLiteral("adding") : QStringLiteral("finishing"));
    }
}

// The key goes through the keychain layer into the desktop's wallet, here a
// stand-in on the test's own bus: trimmed, shown as saved with its Remove
// button, and taken out again by Remove. While CORBELIA_LIBRARY is set (a
// test run, the tool server) nothing reaches the wallet.
TEST_F(OnboardingScreenView, ASavedKeyGoesIntoTheWalletTrimmedAndRemoveTakesItOut)
{
    ASSERT_NO_FATAL_FAILURE(signInAtHome(false));
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP"), session = qgetenv("KDE_SESSION_VERSION");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");
    StandInWallet wallet;
    ASSERT_TRUE(wallet.serving());
    flow().start();
    flow().go(Step::coworker);
    ASSERT_TRUE(settleUntil([] { return flow().claudeInstalled() && flow().claudeSignedIn() == false; }));
    auto* card = screen->page()->findChild<AIRow*>();
    ASSERT_TRUE(card);
    QWidget* section = card->findChild<QWidget*>(QStringLiteral("onboardingKeySection"));
    ASSERT_TRUE(section);
    ASSERT_TRUE(waitFor([&] { return section->isVisible(); }));
    auto* field = section->findChild<QLineEdit*>();
    QAbstractButton* save = nullptr;
    QAbstractButton* remove = nullptr;
    for (auto* button : section->findChildren<AccentButton*>())
        if (button->title() == u"Save") save = button;
    for (auto* button : section->findChildren<GlassSecondaryButton*>())
        if (button->title() == u"Remove") remove = button;
    ASSERT_TRUE(field && save && remove);
    EXPECT_FALSE(remove->isVisible());

    const QString key = Onboarding::keyPrefix() + QStringLiteral("api03-abcdefghijklmnopqrstuvwxyz0123456789");
    const auto type = [&](const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    };
    // Skipped, as in every test run: the save is refused and the wallet hears nothing.
    type(QStringLiteral("  ") + key + QStringLiteral("  "));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(flow().keyProblem(), Onboarding::keySaveFailure());
    EXPECT_FALSE(flow().keySaved());
    EXPECT_EQ(wallet.calls(), 0);

    qunsetenv("CORBELIA_LIBRARY");
    type(QStringLiteral("  ") + key + QStringLiteral("\t "));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(wallet.value(QStringLiteral("app.corbelia.mac"), QStringLiteral("ANTHROPIC_API_KEY")),
              std::optional<QByteArray>(key.toUtf8()));
    EXPECT_TRUE(flow().keySaved());
    EXPECT_EQ(flow().keyProblem(), std::nullopt);
    EXPECT_EQ(flow().keyDraft(), QString());
    EXPECT_TRUE(settleUntil([&] { return remove->isVisible(); }));
    EXPECT_TRUE(flow().connected());
    shot(QStringLiteral("coworker-key-saved"));

    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(wallet.value(QStringLiteral("app.corbelia.mac"), QStringLiteral("ANTHROPIC_API_KEY")), std::nullopt);
    EXPECT_FALSE(flow().keySaved());
    EXPECT_TRUE(settleUntil([&] { return !remove->isVisible(); }));

    qputenv("CORBELIA_LIBRARY", "/nonexistent");
    desktop.isNull() ? qunsetenv("XDG_CURRENT_DESKTOP") : qputenv("XDG_CURRENT_DESKTOP", desktop);
    session.isNull() ? qunsetenv("KDE_SESSION_VERSION") : qputenv("KDE_SESSION_VERSION", session);
    leaveHome();
}

} // namespace corbelia::test
