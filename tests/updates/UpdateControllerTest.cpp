/*
 * Checks how Updates decides whether to run, what it shows in its panel and toasts, and how it
 * reacts to its environment, stored settings and feed. The first test works on the shared instance
 * through its testing setters; the others use a fixture and build a controller of their own, most
 * of them through its helper. That helper puts in the test key, a temporary folder and a harmless
 * quit before start is called. Defaults, Toasts, Analytics, the host functions and the main bundle
 * are shared by the process, so the fixture and the tests reset what they change.
 */
#include "interface/Toasts.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"
#include "updates/Analytics.h"
#include "updates/BuildSettings.h"
#include "support/LocalServer.h"
#include "updates/ReleaseNotes.h"
#include "updates/SystemFacts.h"
#include "updates/TestSigner.h"
#include "updates/UpdateDriver.h"
#include "updates/Updates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(UpdateController, TheReadyPanelAndThePreviewNeedSomethingToShow)
{
    // This is the one instance the whole process shares, so the test has to leave it idle and
    // without a panel.
    Updates& updates = Updates::shared();
    struct Title {
        Updates::Phase phase;
        const char* version;
        const char* menu;
        const char* entry;
    };
    // The version shows in a title just when the phase is ready: downloading 2.0 still reads as a
    // plain check. Ready without a version drops the number. The menu and entry titles differ in
    // the capital of "Updates".
    const Title titles[] = {
        {Updates::Phase::idle, "", "Check for Updates…", "Check for updates…"},
        {Updates::Phase::downloading, "2.0", "Check for Updates…", "Check for updates…"},
        {Updates::Phase::ready, "", "Update Corbelia…", "Update Corbelia…"},
        {Updates::Phase::ready, "2.0", "Update to Corbelia 2.0…", "Update to Corbelia 2.0…"},
    };
    for (const Title& t : titles) {
        updates.setPhaseForTesting(t.phase, QString::fromUtf8(t.version));
        EXPECT_EQ(updates.menuTitle(), QString::fromUtf8(t.menu));
        EXPECT_EQ(updates.entryTitle(), QString::fromUtf8(t.entry));
        EXPECT_EQ(updates.isReady(), t.phase == Updates::Phase::ready);
    }

    int changes = 0;
    // The listener is the context of the connection and is declared after the counter. It is
    // therefore destroyed first, which ends the connection before the counter it writes to is
    // gone.
    QObject listener;
    QObject::connect(&updates, &Updates::changed, &listener, [&] { ++changes; });
    for (const Updates::Phase phase : {Updates::Phase::idle, Updates::Phase::checking, Updates::Phase::installing}) {
        updates.setPhaseForTesting(phase);
        updates.setPanel(std::nullopt);
        // Setting the phase and the panel may itself signal a change, so the count starts over
        // just before the call under test.
        changes = 0;
        updates.showReadyPanel();
        EXPECT_FALSE(updates.hasPanel());
        EXPECT_EQ(changes, 0);
    }
    // No notes carried for a version: the preview raises nothing.
    updates.preview(true, QStringLiteral("9.9"));
    updates.preview(false, QStringLiteral("9.9"));
    EXPECT_FALSE(updates.hasPanel());
    // The phase is still the last one set in the loop, so a preview with nothing to show leaves it
    // alone.
    EXPECT_EQ(updates.phase(), Updates::Phase::installing);
    // Confirms what the two previews above rest on: no notes are carried for 9.9.
    EXPECT_FALSE(ReleaseNotes::find(QStringLiteral("9.9")));

    // No notes came with this version, so the panel has to fall back on a general headline and one
    // item instead of staying closed.
    updates.setPhaseForTesting(Updates::Phase::ready, QStringLiteral("3.0"));
    changes = 0;
    updates.showReadyPanel();
    // A fatal check, because the notes are read through the panel below.
    ASSERT_TRUE(updates.panel());
    EXPECT_EQ(changes, 1);
    const ReleaseNotes& notes = updates.panel()->notes;
    EXPECT_EQ(notes.version, QStringLiteral("3.0"));
    EXPECT_EQ(notes.headline, QStringLiteral("A new version of Corbelia"));
    ASSERT_EQ(notes.items.size(), 1);
    EXPECT_EQ(notes.items[0].title, QStringLiteral("Ready to install"));
    // Raised again: the same panel, no change.
    updates.showReadyPanel();
    EXPECT_EQ(changes, 1);
    // Puts the shared instance back to idle with no panel for whatever runs next.
    updates.setPanel(std::nullopt);
    updates.setPhaseForTesting(Updates::Phase::idle);
}

namespace {

QProcessEnvironment env(std::initializer_list<std::pair<const char*, const char*>> values)
{
    // The result starts empty and takes nothing from the real environment, so a CORBELIA_ variable
    // set on the machine cannot change a test. An empty value is stored as set but empty, which
    // the cases below tell apart from absent.
    QProcessEnvironment out;
    for (const auto& [name, value] : values) out.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return out;
}

// The running application's version and build, put back afterwards.
class Bundle {
public:
    Bundle(const char* version, const char* build)
    {
        // A null argument leaves its field unset, which is different from an empty text.
        SystemFacts::Bundle bundle;
        if (version) bundle.shortVersion = QString::fromUtf8(version);
        if (build) bundle.build = QString::fromUtf8(build);
        SystemFacts::setMainBundleForTesting(bundle);
    }
    // The real bundle returns when the scope ends, also when a fatal check leaves the test early.
    ~Bundle() { SystemFacts::setMainBundleForTesting(std::nullopt); }
};

// Gives each test a clean start on the shared objects, a local server that takes the analytics
// events, and a temporary folder for downloads.
class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running.
        ASSERT_TRUE(downloads.isValid());
        Toasts::shared().resetForTesting();
        // Events are sent to the local server, where they can be read back. What earlier tests
        // left in the queue is discarded, so the counts start at zero.
        Analytics::shared().setAllowedForTesting(true);
        Analytics::shared().setBatchURL(server.url(QStringLiteral("/batch/")));
        Analytics::shared().discardPending();
        server.route("/batch/", {"{}"});
        // A build stored by an earlier test would make the next start look like an upgrade, and a
        // stored channel would switch on the early builds. Both forms of the version key are
        // removed.
        for (const char* key : {"updates.lastVersion", "updates.lastVersion.test", "updates.workingTitle"})
            Defaults::shared().remove(QString::fromLatin1(key));
    }
    // Runs after a failed test as well, so events and toasts do not pass to the next one.
    void TearDown() override
    {
        Analytics::shared().discardPending();
        Analytics::shared().setAllowedForTesting(false);
        Toasts::shared().resetForTesting();
    }
    std::unique_ptr<Updates> controller(const QProcessEnvironment& environment)
    {
        auto updates = std::make_unique<Updates>(environment);
        // The setup has to be in place before start is called. The key lets the updater run in a
        // build that carries none, and the empty quit function keeps a restart from ending the
        // test process.
        Updates::Setup setup;
        setup.downloads = downloads.path();
        setup.target = downloads.filePath(QStringLiteral("corbelia"));
        setup.publicKey = test::TestSigner().publicKey();
        setup.quit = [](bool) {};
        updates->setSetupForTesting(setup);
        return updates;
    }
    // The events the shared analytics client sends now.
    QList<QJsonObject> sentEvents()
    {
        // The server keeps all requests of the test, so those already there are counted and
        // skipped later.
        const qsizetype before = server.requestsFor("/batch/").size();
        // Has to be read before the flush, which may empty the queue. With nothing queued no
        // request will come, and waiting for one would just use up the time limit.
        const bool waiting = !Analytics::shared().queue().isEmpty();
        Analytics::shared().flush(false);
        if (waiting) test::waitUntil([&] { return server.requestsFor("/batch/").size() > before; });
        QList<QJsonObject> events;
        const QList<test::LocalServer::Request> requests = server.requestsFor("/batch/");
        // A flush may arrive as more than one request, so the events of all new ones are joined in
        // the order of arrival.
        for (qsizetype i = before; i < requests.size(); ++i)
            for (const QJsonValue event : QJsonDocument::fromJson(requests[i].body)[QStringLiteral("batch")].toArray())
                events.append(event.toObject());
        return events;
    }

    QTemporaryDir downloads;
    test::LocalServer server;
};

TEST_F(UpdateControllerTest, TheEnvironmentDecidesWhetherUpdatesRun)
{
    struct Case {
        QProcessEnvironment environment;
        bool on;
        const char* lastVersionKey;
        bool relaunches;
    };
    // A driver variable, even an empty one, turns updates off unless a feed is named, and an empty
    // feed does not count as named. An empty library variable is the same as none. A library of
    // its own turns updates off, stores the last version under a separate key and rules out a
    // relaunch; adding a feed turns updates back on but leaves the other two as they are.
    const Case cases[] = {
        {env({}), true, "updates.lastVersion", true},
        {env({{"CORBELIA_DRIVER", ""}}), false, "updates.lastVersion", true},
        {env({{"CORBELIA_DRIVER", "/tmp/x"}, {"CORBELIA_FEED_URL", ""}}), false, "updates.lastVersion", true},
        {env({{"CORBELIA_LIBRARY", ""}}), true, "updates.lastVersion", true},
        {env({{"CORBELIA_LIBRARY", "/lib"}}), false, "updates.lastVersion.test", false},
        {env({{"CORBELIA_LIBRARY", "/lib"}, {"CORBELIA_FEED_URL", "http://127.0.0.1:9/feed.json"}}), true,
         "updates.lastVersion.test", false},
    };
    for (const Case& c : cases) {
        auto updates = controller(c.environment);
        updates->start();
        EXPECT_EQ(updates->on(), c.on) << c.environment.toStringList().join(u' ').toStdString();
        EXPECT_EQ(updates->lastVersionKey(), QString::fromLatin1(c.lastVersionKey));
        EXPECT_EQ(updates->shouldRelaunch(), c.relaunches);
        EXPECT_EQ(static_cast<bool>(updates->driver()), c.on) << "a driver only with a running updater";
    }
    EXPECT_FALSE(controller(env({{"CORBELIA_FEED_URL", ""}}))->feedAddress()) << "empty counts as absent";
    EXPECT_EQ(controller(env({{"CORBELIA_FEED_URL", "http://127.0.0.1:9/f"}}))->feedAddress(),
              QStringLiteral("http://127.0.0.1:9/f"));

    // A feed this copy may not fetch from: the updater does not start.
    auto plain = controller(env({{"CORBELIA_FEED_URL", "http://example.com/feed.json"}}));
    plain->start();
    EXPECT_FALSE(plain->on());
    plain->checkNow();
    EXPECT_EQ(plain->phase(), Updates::Phase::idle) << "no updater, nothing happens";
}

TEST_F(UpdateControllerTest, OnlyADrivenRunMayNameTheKeyAndWithoutOneNothingChecks)
{
    // With a key built in, the run that is not driven would have one too, and the difference
    // tested here would be gone.
    if (!BuildSettings::updatePublicKey().isEmpty()) GTEST_SKIP() << "this build carries a key of its own";
    const QByteArray key = test::TestSigner().publicKey().toBase64();
    struct Case {
        bool driven;
        bool on;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        // Both runs name the same feed and the same key, so the driver variable is the one thing
        // that differs.
        QProcessEnvironment environment = env({{"CORBELIA_FEED_URL", "http://127.0.0.1:9/feed.json"}});
        environment.insert(QStringLiteral("CORBELIA_UPDATE_KEY"), QString::fromLatin1(key));
        if (c.driven) environment.insert(QStringLiteral("CORBELIA_DRIVER"), QStringLiteral("/tmp/x"));
        // The fixture's helper is not used here because it would hand over the test key. This
        // setup names none, so the key can come just from the variable.
        Updates updates(environment);
        Updates::Setup setup;
        setup.downloads = downloads.path();
        setup.target = downloads.filePath(QStringLiteral("corbelia"));
        setup.quit = [](bool) {};
        updates.setSetupForTesting(setup);
        updates.start();
        EXPECT_EQ(updates.on(), c.on) << (c.driven ? "driven" : "not driven");
        // The rest is about a copy whose updater did not start.
        if (c.on) continue;
        // No key: "Check for Updates…" does nothing, the early builds'
        // setting is still kept.
        updates.checkNow();
        EXPECT_EQ(updates.phase(), Updates::Phase::idle);
        updates.setChannel(true);
        EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("updates.workingTitle")));
    }
}

TEST_F(UpdateControllerTest, TheEarlyChannelComesFromTheVariableBeforeTheSetting)
{
    // The variable alone puts this run on the early channel; nothing is stored at this point.
    auto early = controller(env({{"CORBELIA_CHANNEL", "working-title"}}));
    EXPECT_TRUE(early->channel());
    EXPECT_EQ(early->allowedChannels(), QSet<QString>{QStringLiteral("working-title")});

    // The stored setting now says yes, so the blank variable in the next step must win over it to
    // give the default channel.
    Defaults::shared().set(QStringLiteral("updates.workingTitle"), true);
    auto blank = controller(env({{"CORBELIA_CHANNEL", ""}}));
    EXPECT_FALSE(blank->channel()) << "any other value, the empty one too, is the default channel";
    EXPECT_TRUE(blank->allowedChannels().isEmpty());
    EXPECT_TRUE(controller(env({}))->channel()) << "without the variable the setting decides";

    // Cleared again, so that the value found below can come from setChannel alone.
    Defaults::shared().remove(QStringLiteral("updates.workingTitle"));
    // A variable with another value still decides for this run. setChannel stores the choice, but
    // neither the channel nor the version label follows it.
    auto other = controller(env({{"CORBELIA_CHANNEL", "beta"}}));
    other->setChannel(true);
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("updates.workingTitle")));
    EXPECT_FALSE(other->channel()) << "stored, but not taken in this run";
    EXPECT_FALSE(other->versionLabel().contains(QStringLiteral("Working Title")));
    EXPECT_TRUE(early->versionLabel().endsWith(QStringLiteral(" (Working Title)")));
}

TEST_F(UpdateControllerTest, AnUpgradeSinceTheLastRunSendsAppUpdated)
{
    struct Case {
        const char* last;
        const char* build;
        bool sent;
    };
    // An event is sent when the stored build is lower than the running one: 41 to 42 sends, 42 to
    // 41 and 42 to 42 do not. Text without a number, such as "abc", ranks below 5, and 1.2.3 does
    // not rank above 7. With nothing stored it is a first run, not an upgrade.
    const Case cases[] = {
        {nullptr, "42", false}, // the first run
        {"41", "42", true},
        {"42", "41", false},
        {"42", "42", false},
        {"abc", "5", true},
        {"7", "1.2.3", false},
    };
    for (const Case& c : cases) {
        // Has to stand before the controller starts, as it supplies the build that is compared. It
        // is put back at the end of each turn.
        Bundle bundle("1.4", c.build);
        if (c.last)
            Defaults::shared().set(QStringLiteral("updates.lastVersion"), QString::fromLatin1(c.last));
        else
            Defaults::shared().remove(QStringLiteral("updates.lastVersion"));
        auto updates = controller(env({}));
        updates->start();
        ASSERT_TRUE(updates->on());
        // This holds for every row, the downgrade too, so the next run compares with the build
        // that ran last and not with the highest one.
        EXPECT_EQ(Defaults::shared().string(QStringLiteral("updates.lastVersion")), QString::fromLatin1(c.build))
            << "the running build is stored at once";
        const QList<QJsonObject> events = sentEvents();
        ASSERT_EQ(events.size(), c.sent ? 1 : 0) << (c.last ? c.last : "none") << " to " << c.build;
        if (!c.sent) continue;
        const QJsonObject properties = events[0][QStringLiteral("properties")].toObject();
        EXPECT_EQ(events[0][QStringLiteral("event")], QStringLiteral("app_updated"));
        // The old build is passed on as it was stored, so "abc" arrives as "abc".
        EXPECT_EQ(properties[QStringLiteral("from_build")], QString::fromLatin1(c.last));
        EXPECT_EQ(properties[QStringLiteral("to_version")], QStringLiteral("1.4"));
    }
}

TEST_F(UpdateControllerTest, AfterAnUpgradeTheUpdatedPanelOrToastFollows)
{
    // Notes carried for the version: the updated panel, 1.2 s later.
    {
        Bundle bundle("0.1.0", "42");
        Defaults::shared().set(QStringLiteral("updates.lastVersion"), QStringLiteral("41"));
        auto updates = controller(env({}));
        updates->start();
        // The panel comes after a delay, so it must not be up right after the start.
        EXPECT_FALSE(updates->hasPanel());
        ASSERT_TRUE(test::waitUntil([&] { return updates->hasPanel(); }));
        EXPECT_EQ(updates->panel()->kind, Updates::Panel::Kind::updated);
        EXPECT_EQ(updates->panel()->notes, *ReleaseNotes::find(QStringLiteral("0.1.0")));
    }
    // None carried: the toast, whose action opens that version's page.
    {
        // The block above left 42 as the stored build, so starting 43 is an upgrade without
        // setting anything here. These blocks therefore depend on their order.
        Bundle bundle("1.4", "43");
        QList<QUrl> opened;
        // The three functions tell whether a sheet is up, tell whether onboarding is showing, and
        // open an address. The last one writes to a local list, so the host has to be cleared
        // before this block ends.
        Updates::setHost({[] { return false; }, [] { return false; }, [&](const QUrl& url) { opened << url; }});
        auto updates = controller(env({}));
        updates->start();
        ASSERT_TRUE(test::waitUntil([&] { return Toasts::shared().latest(); }));
        const Toasts::Toast& toast = *Toasts::shared().latest();
        EXPECT_EQ(toast.title, QStringLiteral("Updated to Corbelia 1.4"));
        EXPECT_FALSE(toast.description);
        EXPECT_EQ(toast.icon, QStringLiteral("checkmark"));
        ASSERT_TRUE(toast.action);
        EXPECT_EQ(toast.action->label, QStringLiteral("What’s New"));
        // Runs the action directly, as a click would; the address ends up in the list instead of a
        // browser.
        toast.action->run();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], Updates::releaseNotesURL(QStringLiteral("1.4")));
        EXPECT_TRUE(opened[0].toString().endsWith(QStringLiteral("/release-notes#v1.4")));
        // A version with a space gives no anchor, and the address is then that of the whole page.
        EXPECT_TRUE(Updates::releaseNotesURL(QStringLiteral("1 4")).toString().endsWith(QStringLiteral("/release-notes")));
        Updates::setHost({});
    }
    // A sheet is up: neither shows.
    {
        // Removes the toast of the block above, which would otherwise fail the last check here.
        Toasts::shared().resetForTesting();
        Updates::setHost({[] { return true; }, [] { return false; }, {}});
        auto updates = controller(env({}));
        // One version has notes and would raise the panel, the other has none and would raise the
        // toast, so both ways are held back by the same sheet.
        updates->showUpdated(QStringLiteral("0.1.0"));
        updates->showUpdated(QStringLiteral("1.4"));
        EXPECT_FALSE(updates->hasPanel());
        EXPECT_FALSE(Toasts::shared().latest());
        Updates::setHost({});
    }
}

TEST_F(UpdateControllerTest, AReadyUpdateIsAnnouncedOnceAndNotOverOnboarding)
{
    // The host function reads this variable by reference, so changing it later changes the answer
    // without setting the host again.
    bool onboarding = true;
    Updates::setHost({[] { return false; }, [&] { return onboarding; }, {}});
    auto updates = controller(env({}));
    updates->announceReady(QStringLiteral("2.0"));
    EXPECT_EQ(updates->phase(), Updates::Phase::ready);
    EXPECT_FALSE(Toasts::shared().latest()) << "not over the onboarding sheet";
    // The phase is ready although no toast was shown. Since the announcement does not count as
    // made, the next call can still show it.
    EXPECT_FALSE(updates->announced());
    onboarding = false;
    updates->announceReady(QStringLiteral("2.0"));
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Corbelia 2.0 is ready"));
    EXPECT_EQ(Toasts::shared().latest()->description, QStringLiteral("It goes in when you quit, or now."));
    EXPECT_EQ(Toasts::shared().latest()->action->label, QStringLiteral("See What’s New"));
    // Clearing the toast makes it possible to see whether the third call raises a new one.
    Toasts::shared().resetForTesting();
    updates->announceReady(QStringLiteral("2.0"));
    EXPECT_FALSE(Toasts::shared().latest()) << "one toast per version";
    // An empty version is not the 2.0 already announced, so it gets a toast of its own. The title
    // then has to close the gap where the number would stand.
    updates->announceReady(QString());
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Corbelia is ready")) << "one space";
    EXPECT_EQ(updates->menuTitle(), QStringLiteral("Update Corbelia…"));
    // The host function refers to a local variable and must not outlive this test.
    Updates::setHost({});
}

TEST_F(UpdateControllerTest, RestartingWithoutAHeldUpdateAsksTheUpdaterAgain)
{
    // Answers with 404, so the check that the restart sets off is sure to end in an error.
    server.route("/feed.json", {"{}", "application/json", 404});
    auto updates = controller(env({{"CORBELIA_FEED_URL", server.url(QStringLiteral("/feed.json")).toString().toUtf8().constData()}}));
    updates->start();
    ASSERT_TRUE(updates->on());
    // The phase says ready, but no archive was downloaded. The restart therefore has nothing to
    // install and must go back to the feed.
    updates->setPhaseForTesting(Updates::Phase::ready, QStringLiteral("2.0"));
    updates->showReadyPanel();
    ASSERT_TRUE(updates->hasPanel());
    updates->restartNow();
    EXPECT_FALSE(updates->hasPanel());
    EXPECT_EQ(updates->phase(), Updates::Phase::installing);
    ASSERT_TRUE(test::waitUntil([&] { return !server.requestsFor("/feed.json").isEmpty(); }));
    // The feed is not there: the error clears both flags and, since the
    // restart was asked for, says so.
    ASSERT_TRUE(test::waitUntil([&] { return updates->phase() == Updates::Phase::idle; }));
    ASSERT_TRUE(Toasts::shared().latest());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Couldn’t update Corbelia"));
    Toasts::shared().resetForTesting();
    // Reports a second error straight to the driver, this time with no restart asked for. A toast
    // here would mean that the first failure had left the request standing.
    updates->driver()->showUpdaterError(QStringLiteral("offline"), [] {});
    EXPECT_FALSE(Toasts::shared().latest()) << "the restart no longer stands, so a later background failure is quiet";
}

} // namespace

namespace {

TEST_F(UpdateControllerTest, SwitchingEarlyBuildsOnChecksInTheBackground)
{
    server.route("/feed.json", {{}, "application/json", 200, true});
    auto updates = controller(env({{"CORBELIA_FEED_URL", server.url(QStringLiteral("/feed.json")).toString().toUtf8().constData()}}));
    updates->start();
    ASSERT_TRUE(updates->on());
    // Comes first because a request made by this call would also upset the count of one below.
    updates->setChannel(false);
    EXPECT_TRUE(server.requestsFor("/feed.json").isEmpty()) << "switching it off starts nothing";
    // Switching on has to start exactly one check, and a quiet one: the phase stays idle and no
    // toast appears, unlike a check asked for by hand.
    updates->setChannel(true);
    ASSERT_TRUE(test::waitUntil([&] { return server.requestsFor("/feed.json").size() == 1; }));
    EXPECT_EQ(updates->phase(), Updates::Phase::idle) << "a background check shows no checking phase";
    EXPECT_FALSE(Toasts::shared().latest());
    EXPECT_TRUE(Defaults::shared().boolean(QStringLiteral("updates.workingTitle")));
}

} // namespace
