/*
 * Drives the shared onboarding flow from step to step on a fixture library, with a host whose
 * callbacks write into the fixture's own fields. Tests set answers, call next(), back(), finish()
 * or close(), then compare the step, the stored settings, the library's nodes and the recorded
 * events. Some step changes and the making of the welcome page happen later, in the event loop, so
 * tests call settle() before reading their result. The flow object is shared between tests, so
 * each test attaches its host and library first and detaches them at the end.
 */
#include "LibraryFixture.h"

#include "library/LibrarySettings.h"
#include "onboarding/Onboarding.h"
#include "support/TimerWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace corbelia::test {

namespace {

using Step = Onboarding::Step;

// The flow with a window that records what it was asked to do.
class OnboardingFlow : public LibraryFixture {
protected:
    void SetUp() override
    {
        // The base comes first because useLibrary() below needs the library it provides. The host
        // and library are in place before start(), and the events sent up to then are dropped, so
        // a test sees just those it causes itself.
        LibraryFixture::SetUp();
        Onboarding::Host host;
        host.showSheet = [this] { sheet = true; };
        host.closeSheet = [this] { sheet = false; };
        host.canvasCamera = [this] { return camera; };
        host.openPage = [this](const Node& page) { opened.append(page.id); };
        // Flattens an event to one comparable line. QVariantMap iterates in key order, so the text
        // doesn't depend on insertion order: folders_added=0 always stands before use=personal.
        host.track = [this](const QString& event, const QVariantMap& properties) {
            QString line = event;
            for (auto it = properties.begin(); it != properties.end(); ++it)
                line += u' ' + it.key() + u'=' + it.value().toString();
            events.append(line);
        };
        flow().setHost(std::move(host));
        flow().useLibrary(library.get());
        flow().start();
        events.clear();
    }
    void TearDown() override
    {
        // Order matters: the flow outlives this fixture and the host's callbacks capture `this`.
        // Work is stopped first, then the callbacks and the library pointer are let go, and then
        // the base tears down.
        flow().cancelWork();
        flow().setHost({});
        flow().useLibrary(nullptr);
        LibraryFixture::TearDown();
    }
    static Onboarding& flow() { return Onboarding::shared(); }
    // Lets deferred step changes and timed jobs run until `done` holds.
    template <typename F>
    void settle(F done, int ms = 20000)
    {
        // Running out of time is not reported here, so callers check the awaited state again
        // afterwards. When `done` holds at the start, no events are processed at all.
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void settle()
    {
        // A few turns of the event loop, enough for a step change that waits one turn. Work on a
        // timer needs the overload with a condition.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    bool sheet = false;
    // The welcome page is expected at this point. An empty value stands for a window without a
    // canvas.
    std::optional<QPointF> camera = QPointF(10, 20);
    QStringList opened;
    QStringList events;
};

} // namespace

TEST_F(OnboardingFlow, NudgesOnMissingAnswersAndStoresThemTrimmed)
{
    EXPECT_TRUE(sheet);
    // Whitespace alone counts as no answer, so next() stays on the step and sets the nudge.
    flow().setName(QStringLiteral(" \t "));
    flow().next();
    EXPECT_EQ(flow().step(), Step::profile);
    EXPECT_EQ(flow().nudge(), QStringLiteral("Type what we should call you to continue."));

    flow().setName(QStringLiteral("  Ada "));
    flow().next();
    EXPECT_EQ(flow().step(), Step::use);
    EXPECT_FALSE(flow().nudge());
    EXPECT_EQ(LibrarySettings::setting(*library, QStringLiteral("profile.name")), QStringLiteral("Ada"));
    EXPECT_EQ(flow().name(), QStringLiteral("  Ada ")); // the field keeps what was typed

    // No use has been picked yet, so this press is refused as well. The nudge from the name step
    // was already cleared by the successful next().
    flow().next();
    EXPECT_EQ(flow().step(), Step::use);
    EXPECT_EQ(flow().nudge(), QStringLiteral("Pick one to continue."));
    flow().setUse(Onboarding::Use::school);
    flow().next();
    EXPECT_EQ(flow().step(), Step::start);
    EXPECT_EQ(LibrarySettings::setting(*library, QStringLiteral("profile.use")), QStringLiteral("school"));
    // Four presses but two events: the refused ones send nothing.
    EXPECT_EQ(events, QStringList({QStringLiteral("onboarding_step step=use"),
                                   QStringLiteral("onboarding_step step=start")}));

    // A restart begins again at the name with the stored answers.
    flow().setChoice(1);
    flow().next();
    // start() reads the name back from the settings, so the typed "  Ada " becomes the trimmed
    // "Ada", and the choice made above falls back to 0.
    flow().start();
    EXPECT_EQ(flow().step(), Step::profile);
    EXPECT_EQ(flow().name(), QStringLiteral("Ada"));
    EXPECT_EQ(flow().use(), Onboarding::Use::school);
    EXPECT_EQ(flow().choice(), 0);
}

TEST_F(OnboardingFlow, StoredUseMustBeOneOfTheThree)
{
    // The stored text is matched with regard to case: "Work" is not taken as work and leaves the
    // use unset. start() reads the setting anew, so the valid value written next is picked up.
    LibrarySettings::setSetting(*library, QStringLiteral("profile.use"), QStringLiteral("Work"));
    flow().start();
    EXPECT_FALSE(flow().use());
    LibrarySettings::setSetting(*library, QStringLiteral("profile.use"), QStringLiteral("personal"));
    flow().start();
    EXPECT_EQ(flow().use(), Onboarding::Use::personal);
}

TEST_F(OnboardingFlow, BackGoesOneStepAndTurnsTheDirectionFirst)
{
    flow().setName(QStringLiteral("Ada"));
    flow().setUse(Onboarding::Use::work);
    flow().next();
    flow().next();
    // Choice 1 leads from the start step straight to coworker, past the looking, review and adding
    // steps.
    flow().setChoice(1);
    flow().next();
    ASSERT_EQ(flow().step(), Step::coworker);
    EXPECT_TRUE(flow().forward());

    flow().back();
    // The direction changes now, the page on the next turn.
    EXPECT_FALSE(flow().forward());
    EXPECT_EQ(flow().step(), Step::coworker);
    settle();
    EXPECT_EQ(flow().step(), Step::start);
    // The direction already points back, so this step changes at once and needs no settle().
    flow().back();
    EXPECT_EQ(flow().step(), Step::use);
    flow().back();
    EXPECT_EQ(flow().step(), Step::profile);
    // On the first step back() has nowhere to go, and go() to the current step changes nothing.
    // Neither may send an event.
    const qsizetype sent = events.size();
    flow().back();
    flow().go(Step::profile);
    EXPECT_EQ(flow().step(), Step::profile);
    EXPECT_EQ(events.size(), sent);
}

TEST_F(OnboardingFlow, StepsThatWaitIgnoreNextAndBack)
{
    for (const Step step : {Step::looking, Step::adding, Step::finishing}) {
        // Each round restarts, so a step left over from the round before can't make the check
        // pass.
        flow().start();
        flow().go(step);
        settle();
        ASSERT_EQ(flow().step(), step);
        flow().next();
        flow().back();
        settle();
        EXPECT_EQ(flow().step(), step) << Onboarding::stepName(step).toStdString();
        EXPECT_FALSE(flow().nudge());
    }
}

TEST_F(OnboardingFlow, FinishingMakesTheWelcomePageOpensItAndCloses)
{
    flow().setName(QStringLiteral("Ada"));
    flow().setUse(Onboarding::Use::personal);
    // The presses go profile, use, start, coworker, finishing. The fifth arrives while the page is
    // still being made.
    flow().next();
    flow().next();
    flow().setChoice(1);
    flow().next();
    flow().next();
    flow().next(); // a second press while finishing does nothing
    EXPECT_EQ(flow().step(), Step::finishing);
    settle([this] { return !sheet; });
    EXPECT_FALSE(sheet);
    ASSERT_EQ(opened.size(), 1);
    // The host got just an id. Looking it up shows that the page is stored in the library, placed
    // at the camera's point.
    const std::optional<Node> page = library->node(opened.front());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, QStringLiteral("Hello"));
    EXPECT_DOUBLE_EQ(page->x, 10);
    EXPECT_DOUBLE_EQ(page->y, 20);
    EXPECT_EQ(events.filter(QStringLiteral("onboarding_finished")),
              QStringList({QStringLiteral("onboarding_finished folders_added=0 use=personal")}));
    // The sheet closes at the end of a finish too, but that must not be counted as the user
    // leaving.
    EXPECT_TRUE(events.filter(QStringLiteral("onboarding_closed")).isEmpty());
}

// Back to the name turns the flow's direction, so the finish's step change
// waits a turn: a second finish in that turn is not counted, nor is a Skip
// (which stops the page that was on its way).
TEST_F(OnboardingFlow, FinishingTwiceWhileTheStepChangeWaitsCountsOnce)
{
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped ? "skipped" : "finished");
        flow().start();
        // Set by hand, so that a closed sheet further down is the work of this round.
        sheet = true;
        opened.clear();
        flow().setName(QStringLiteral("Ada"));
        // One step on and one back leaves the flow on the name with its direction turned, which is
        // what makes the step change of finish() wait.
        flow().next();
        flow().back();
        settle([] { return flow().step() == Step::profile; });
        ASSERT_EQ(flow().step(), Step::profile);
        ASSERT_FALSE(flow().forward());
        events.clear();
        flow().finish();
        // Still on the name: the step change is pending, which is the gap the second finish() and
        // close() fall into.
        EXPECT_EQ(flow().step(), Step::profile);
        flow().finish();
        if (skipped) flow().close();
        settle([] { return flow().step() == Step::finishing; });
        // After a skip there is no page to wait for, so the test waits past the time it would have
        // been made. An empty `opened` then means stopped, not merely late.
        if (skipped)
            EXPECT_TRUE(waitPastTimers(std::chrono::milliseconds(1200)));
        else
            settle([this] { return !sheet; });
        EXPECT_EQ(flow().step(), Step::finishing);
        EXPECT_FALSE(sheet);
        EXPECT_EQ(opened.size(), skipped ? 0 : 1);
        // The finish is reported at once and the step a turn later, hence this order. The skipped
        // round expects the same line, with no onboarding_closed in it.
        EXPECT_EQ(events.join(QStringLiteral(" | ")).toStdString(),
                  "onboarding_finished folders_added=0 use=none | onboarding_step step=finishing");
    }
}

TEST_F(OnboardingFlow, WithoutACanvasThePageIsMadeButNotOpened)
{
    camera.reset();
    flow().setName(QStringLiteral("Ada"));
    // Finishing works from the name step too, without a use. The stored helloPage setting is the
    // evidence that a page was made although none was opened.
    flow().finish();
    settle([this] { return !sheet; });
    EXPECT_FALSE(sheet);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(LibrarySettings::setting(*library, QStringLiteral("onboarding.helloPage")));
}

TEST_F(OnboardingFlow, SkippingSaysWhereAndStopsTheJob)
{
    flow().setName(QStringLiteral("Ada"));
    flow().next();
    flow().close();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(events.last(), QStringLiteral("onboarding_closed step=use"));

    // A close during finishing cancels the page that was on its way.
    flow().start();
    flow().finish();
    flow().cancelWork();
    // Past the moment the page would have been made.
    EXPECT_TRUE(waitPastTimers(std::chrono::milliseconds(1200)));
    // Neither trace of a page may be there: the host was not asked to open one, and the setting
    // that a completed finish leaves behind is absent.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(LibrarySettings::setting(*library, QStringLiteral("onboarding.helloPage")));
}

TEST_F(OnboardingFlow, OnlyALibraryWithNothingVisibleCountsAsNew)
{
    struct Case {
        QStringList files;
        bool isNew;
    };
    // Names starting with a dot don't count as visible; a single ordinary file next to them is
    // enough to make the library not new.
    const std::vector<Case> cases = {
        {{}, true},
        {{QStringLiteral(".DS_Store"), QStringLiteral(".hidden")}, true},
        {{QStringLiteral(".x"), QStringLiteral("notes.txt")}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder of its own for each case, fresh0, fresh1 and so on, so files from one don't
        // count in the next.
        const QString folder = dir.path() + QStringLiteral("/fresh") + QString::number(n++);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& file : c.files) {
            QFile f(folder + u'/' + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(Onboarding::libraryIsNew(Library(folder)), c.isNew) << c.files.join(u',').toStdString();
    }
    // A folder that doesn't exist counts as new as well.
    EXPECT_TRUE(Onboarding::libraryIsNew(Library(dir.path() + QStringLiteral("/missing"))));
    // This fixture's library has its database.
    EXPECT_FALSE(Onboarding::libraryIsNew(*library));
}

// The window's sheet closing while folders are being added, as it closes
// with the window's transient layers: the run stops before its next folder
// and lets go of `applying`, so a later review can add again.
TEST_F(OnboardingFlow, AddingStoppedMidwayLetsGoOfTheFlag)
{
    QStringList roots;
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
        roots.append(dir.path() + QStringLiteral("/picked/") + name);
        ASSERT_TRUE(QDir().mkpath(roots.back()));
        QFile file(roots.back() + u'/' + name + QStringLiteral(".pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
    }
    // Titles of the live folders at the top level; deleted nodes and other kinds are left out.
    const auto topFolders = [this] {
        QStringList titles;
        for (const Node& node : library->children(std::nullopt))
            if (node.kind == NodeKind::folder && !node.deletedAt) titles.append(node.title);
        return titles;
    };
    // Used for both runs. The ASSERT macros need a function returning void, and on failure they
    // leave this lambda, not the test.
    const auto review = [&] {
        flow().lookThrough(roots);
        settle([] { return flow().step() == Step::review; });
        ASSERT_EQ(flow().step(), Step::review);
        ASSERT_EQ(flow().proposal()->folders.size(), 3);
    };
    review();
    // Closed the moment the first folder is made, before its file goes in.
    bool closed = false;
    const QMetaObject::Connection watch = QObject::connect(library.get(), &Library::nodesChanged, [&] {
        if (!closed && topFolders().contains(QStringLiteral("One"))) {
            // Set before close(), so a nodesChanged sent during the close can't call it a second
            // time.
            closed = true;
            flow().close();
        }
    });
    flow().next();
    EXPECT_EQ(flow().step(), Step::adding);
    EXPECT_TRUE(flow().applying());
    // Waiting for `closed` too makes sure the flag was let go after the close, not before the run
    // got that far.
    settle([&] { return closed && !flow().applying(); });
    // The connection has no context object and its lambda refers to locals of this test, so it is
    // cut by hand before the second run adds more folders.
    QObject::disconnect(watch);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(flow().applying());
    EXPECT_EQ(topFolders(), QStringList{QStringLiteral("One")});
    EXPECT_EQ(flow().step(), Step::adding); // a stopped run does not move on

    // Looked through again without a restart, the folders come in.
    review();
    flow().next();
    settle([] { return flow().step() == Step::coworker; });
    EXPECT_EQ(flow().step(), Step::coworker);
    EXPECT_FALSE(flow().applying());
    // Looks for the two folders the stopped run never reached, and leaves open what the second run
    // does with "One".
    EXPECT_TRUE(topFolders().contains(QStringLiteral("Two")) && topFolders().contains(QStringLiteral("Three")))
        << topFolders().join(u',').toStdString();
}

} // namespace corbelia::test
