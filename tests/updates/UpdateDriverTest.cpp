/*
 * These tests exercise the updater inside the test process, in two ways. Some call the driver's
 * callbacks by hand, in the order an updater would, and check the answer, phase and toasts after
 * each step. The others let `checkNow()` fetch a signed feed and archive from a local server and
 * wait for the ready phase or an error toast. The toasts, the bundle facts and the defaults are
 * process-wide, so the fixture resets them around each test. Content has to be served before the
 * check that fetches it, and a toast log records only what appears after it is made.
 */
#include "interface/Toasts.h"
#include "platform/Defaults.h"
#include "support/TestSupport.h"
#include "support/LocalServer.h"
#include "updates/SystemFacts.h"
#include "updates/TestFeed.h"
#include "updates/TestSigner.h"
#include "updates/UpdateDriver.h"
#include "updates/UpdateInstaller.h"
#include "updates/Updates.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using test::LocalServer;
using test::TestSigner;
using test::waitUntil;

namespace {

// Every toast the controller shows, as "title | description".
class ToastLog {
public:
    ToastLog()
    {
        // `m_context` ties the connection to this log's lifetime: the shared toasts outlive the
        // log, and without a context the lambda would go on writing to a destroyed `lines`.
        QObject::connect(&Toasts::shared(), &Toasts::itemsChanged, &m_context, [this] {
            const Toasts::Toast* toast = Toasts::shared().latest();
            // The signal also comes when items go away, which can leave no latest toast to record.
            if (!toast) return;
            const QString line = toast->title + QStringLiteral(" | ") + toast->description.value_or(QString());
            // Only neighbours are merged: A, A, B, A is kept as A, B, A. Repeated change signals
            // for one toast therefore do not upset the exact lists the tests compare.
            if (lines.isEmpty() || lines.last() != line) lines << line;
        });
    }
    QStringList lines;

private:
    // Declared after `lines` so that it is destroyed first, which cuts the connection while the
    // list still exists.
    QObject m_context;
};

// Gives each test its own folder, server and fake installed application, so that an install really
// swaps a file but never touches the running test program.
class UpdateDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs on paths
        // inside a folder that was not created.
        ASSERT_TRUE(dir.isValid());
        Toasts::shared().resetForTesting();
        // The running copy counts as 1.4, build 42, which makes the 1.5, build 43 that the tests
        // offer a newer one.
        SystemFacts::Bundle bundle;
        bundle.shortVersion = QStringLiteral("1.4");
        bundle.build = QStringLiteral("42");
        SystemFacts::setMainBundleForTesting(bundle);
        // Defaults are shared by the tests in this process, so a version remembered by an earlier
        // one must not reach the controller's start.
        Defaults::shared().remove(QStringLiteral("updates.lastVersion"));
        target = dir.filePath(QStringLiteral("Corbelia.AppImage"));
        ASSERT_TRUE(test::writeFile(target, "the copy that runs now"));
        // A freshly written file is normally not executable. The owner's execute bit is set here
        // so that the install test can see it carried over to the new copy.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        SystemFacts::setMainBundleForTesting(std::nullopt);
        Toasts::shared().resetForTesting();
    }

    // The feed and the archive have separate signers so that one signature can be wrong while the
    // other holds. `served` lets the bytes sent differ from the bytes signed.
    void serve(const QByteArray& archive, const TestSigner& feedSigner = TestSigner(),
               const TestSigner& archiveSigner = TestSigner(), const QByteArray& served = {})
    {
        test::serveUpdate(server, archive, feedSigner, archiveSigner, served);
    }
    // Builds a started controller aimed at the fixture's server and files. An empty `publicKey`
    // means the key matching the default signer, so only a test about wrong keys has to pass one.
    std::unique_ptr<Updates> controller(const QByteArray& publicKey = {}, bool packaged = false)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("CORBELIA_FEED_URL"), server.url(QStringLiteral("/feed.json")).toString());
        auto updates = std::make_unique<Updates>(env);
        Updates::Setup setup;
        setup.downloads = dir.filePath(QStringLiteral("downloads"));
        setup.target = target;
        setup.packaged = packaged;
        setup.publicKey = publicKey.isEmpty() ? TestSigner().publicKey() : publicKey;
        // Quitting is only recorded, since a real quit would end the test process. The lambda
        // holds `this`, so the controller must not outlive the fixture; the tests keep it in a
        // local variable.
        setup.quit = [this](bool relaunch) { quits << relaunch; };
        // The setup has to be in place before `start()`, so that the controller starts with the
        // test's folder, target and key.
        updates->setSetupForTesting(setup);
        updates->start();
        return updates;
    }
    static UpdateItem item(const QString& version)
    {
        UpdateItem offered;
        offered.displayVersion = version;
        offered.build = QStringLiteral("43");
        return offered;
    }
    // Hidden files are listed too, so a leftover dot file would break the exact comparisons. A
    // folder that does not exist yet gives an empty list.
    QStringList downloads() const
    {
        return QDir(dir.filePath(QStringLiteral("downloads"))).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    LocalServer server;
    QString target;
    QList<bool> quits; // whether each quit relaunches
};

// The updater is allowed to check on its own but told to send nothing about
// the system, and the answer comes before the question returns.
TEST_F(UpdateDriverTest, ThePermissionQuestionIsAnsweredAtOnce)
{
    std::unique_ptr<Updates> updates = controller();
    Updates::Driver driver(*updates);
    std::optional<UpdatePermission> answer;
    driver.showUpdatePermissionRequest([&](UpdatePermission given) { answer = given; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->automaticChecks);
    EXPECT_FALSE(answer->sendSystemProfile);
    EXPECT_EQ(updates->phase(), Updates::Phase::idle);
}

TEST_F(UpdateDriverTest, ADownloadTheUserAskedForShowsOneToastPerTenthCrossed)
{
    // The feed's body is empty because the update in this test comes from the direct driver calls
    // below, not from the server.
    server.route("/feed.json", {{}, "application/json", 200, true});
    auto updates = controller();
    ASSERT_TRUE(updates->on());
    ToastLog toasts;
    updates->checkNow();
    EXPECT_TRUE(updates->asked());
    EXPECT_EQ(updates->phase(), Updates::Phase::checking);
    Updates::Driver& driver = *updates->driver();

    std::optional<UpdateChoice> answer;
    // Stage 0 is an update not downloaded yet, and `true` says the user asked for the check.
    driver.showUpdateFound(item(QStringLiteral("1.5")), {0, true}, [&](UpdateChoice c) { answer = c; });
    EXPECT_EQ(answer, UpdateChoice::install) << "not downloaded yet: the driver has it downloaded";
    EXPECT_EQ(updates->phase(), Updates::Phase::downloading);
    // Without an expected length there is nothing to divide by, so the fraction stays empty rather
    // than 0.
    EXPECT_FALSE(updates->fraction());
    driver.showDownloadInitiated();
    driver.showDownloadDidReceiveExpectedContentLength(1000);
    QList<double> fractions;
    // Each 250 of 1000 bytes adds 0.25 and passes two or three tenths at once: the first passes
    // 0.1 and 0.2. That still gives a single toast, with the real percentage (25%) and not the
    // tenth.
    for (int i = 0; i < 4; ++i) {
        driver.showDownloadDidReceiveData(250);
        fractions << updates->fraction().value_or(-1);
    }
    EXPECT_EQ(fractions, (QList<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(toasts.lines, (QStringList{"Checking for updates… | ", "Downloading Corbelia 1.5… | ",
                                         "Downloading Corbelia 1.5… | 25%", "Downloading Corbelia 1.5… | 50%",
                                         "Downloading Corbelia 1.5… | 75%", "Downloading Corbelia 1.5… | 100%"}));
    EXPECT_EQ(Toasts::shared().items().size(), 1u) << "the toasts follow each other in one place";
    // This makes 1500 of 1000 bytes, which would be 1.5 without the upper limit.
    driver.showDownloadDidReceiveData(500);
    EXPECT_EQ(updates->fraction(), 1.0) << "more than expected stays at the whole";

    // Ready while nothing was downloading: an empty version.
    updates->setPhaseForTesting(Updates::Phase::idle);
    answer.reset();
    driver.showReadyToInstallAndRelaunch([&](UpdateChoice c) { answer = c; });
    EXPECT_EQ(answer, UpdateChoice::dismiss);
    EXPECT_EQ(updates->phase(), Updates::Phase::ready);
    EXPECT_EQ(updates->version(), QString());
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Corbelia is ready"));

    // Data after a dismissal moves nothing.
    driver.dismissUpdateInstallation();
    EXPECT_EQ(updates->phase(), Updates::Phase::ready) << "a ready update stays ready";
    EXPECT_FALSE(updates->asked());
}

TEST_F(UpdateDriverTest, AnUpdateFoundAlreadyDownloadedIsAnnouncedAgainOrInstalled)
{
    server.route("/feed.json", {{}, "application/json", 200, true});
    auto updates = controller();
    Updates::Driver& driver = *updates->driver();
    // Puts 1.5 in the ready phase first. The toasts are then cleared, so the one checked below can
    // only come from `showUpdateFound`.
    updates->announceReady(QStringLiteral("1.5"));
    Toasts::shared().resetForTesting();

    std::vector<std::pair<UpdateChoice, Updates::Phase>> answers;
    // The phase is noted at the moment of the answer, since looking afterwards could not tell
    // whether the state changed before or after it.
    const auto reply = [&](UpdateChoice c) { answers.push_back({c, updates->phase()}); };
    driver.showUpdateFound(item(QStringLiteral("1.5")), {1, false}, reply);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, UpdateChoice::dismiss);
    ASSERT_TRUE(Toasts::shared().latest()) << "shown again, though announced before";
    EXPECT_EQ(Toasts::shared().latest()->title, QStringLiteral("Corbelia 1.5 is ready"));

    // Asked to restart with no install action at hand: installs.
    updates->restartNow();
    driver.showUserInitiatedUpdateCheck();
    EXPECT_EQ(updates->phase(), Updates::Phase::installing) << "no checking phase while restarting";
    driver.showUpdateFound(item(QStringLiteral("1.5")), {1, true}, reply);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].first, UpdateChoice::install);
    EXPECT_EQ(answers[1].second, Updates::Phase::installing) << "the state changed before the answer";
    EXPECT_FALSE(Toasts::shared().latest()) << "the controller's toast is dismissed";
    driver.showUserInitiatedUpdateCheck();
    EXPECT_EQ(updates->phase(), Updates::Phase::checking) << "the restart, answered, no longer holds a check back";

    // A background check's outcome shows nothing.
    Toasts::shared().resetForTesting();
    driver.showUpdateNotFound({}, [] {});
    driver.showUpdaterError(QStringLiteral("offline"), [] {});
    EXPECT_FALSE(Toasts::shared().latest());
    EXPECT_EQ(updates->phase(), Updates::Phase::idle);
}

TEST_F(UpdateDriverTest, AGoodlySignedUpdateDownloadsAndOffersTheRestart)
{
    const QByteArray archive = QByteArray(3000, 'n') + "the new copy";
    serve(archive);
    auto updates = controller();
    ASSERT_TRUE(updates->on());
    ToastLog toasts;
    updates->checkNow();
    ASSERT_TRUE(waitUntil([&] { return updates->isReady(); }, std::chrono::seconds(20))) << toasts.lines.join(u'\n').toStdString();
    EXPECT_EQ(updates->version(), QStringLiteral("1.5"));
    EXPECT_EQ(toasts.lines.first(), QStringLiteral("Checking for updates… | "));
    // Looks for one line instead of comparing the whole list, because the sizes in which data
    // arrives over the network decide which percentages appear in between.
    EXPECT_TRUE(toasts.lines.contains(QStringLiteral("Downloading Corbelia 1.5… | 100%")));
    EXPECT_EQ(toasts.lines.last(), QStringLiteral("Corbelia 1.5 is ready | Quicker canvases"));
    EXPECT_EQ(test::readFile(target), "the copy that runs now") << "nothing goes in before it is asked for";
    EXPECT_EQ(updates->menuTitle(), QStringLiteral("Update to Corbelia 1.5…"));

    // "See What's New" raises the ready panel with the feed's notes.
    Toasts::shared().latest()->action->run();
    ASSERT_TRUE(updates->panel());
    EXPECT_EQ(updates->panel()->kind, Updates::Panel::Kind::ready);
    EXPECT_EQ(updates->panel()->notes.headline, QStringLiteral("Quicker canvases"));
    EXPECT_EQ(updates->panel()->notes.fixesShown(), 3);

    // The swap and the quit are finished when this returns, so the checks below do not wait.
    updates->restartNow();
    EXPECT_FALSE(updates->hasPanel());
    EXPECT_EQ(test::readFile(target), archive) << "swapped in place";
    EXPECT_TRUE(QFileInfo(target).isExecutable()) << "with the old file's permissions";
    EXPECT_EQ(quits, QList<bool>{true}) << "quits and relaunches the new copy";
    // Neither the `.part` nor the `.update` file may be left beside the marker.
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("installed")}) << "the archive goes, word of the install stays";
}

// A copy the package manager installed is left to it: the update is kept
// under the name of the Debian package the project makes, which apt
// installs from a path, and the toast gives the command.
TEST_F(UpdateDriverTest, APackagedCopyIsToldTheCommandThatInstallsThePackage)
{
    const QByteArray archive = QByteArray(3000, 'p') + "the new package";
    serve(archive);
    auto updates = controller({}, true);
    updates->checkNow();
    ASSERT_TRUE(waitUntil([&] { return updates->isReady(); }, std::chrono::seconds(20)));
    // Made only after the download is ready, so it holds just the toasts that the restart request
    // causes.
    ToastLog toasts;
    updates->restartNow();
    // The last part of the name is left open because the architecture depends on the machine, as
    // in `corbelia_1.5_amd64.deb`.
    const QRegularExpression package(QStringLiteral("^corbelia_1\\.5_[a-z0-9]+\\.deb$"));
    ASSERT_EQ(downloads().filter(package).size(), 1) << downloads().join(u' ').toStdString();
    const QString kept = dir.filePath(QStringLiteral("downloads/") + downloads().filter(package).front());
    EXPECT_EQ(test::readFile(kept), archive);
    ASSERT_FALSE(toasts.lines.isEmpty());
    // Either command is accepted; both put the path in single quotes, so it reaches the shell as
    // one argument.
    EXPECT_TRUE(toasts.lines.last() ==
                    QStringLiteral("Install Corbelia 1.5 in a terminal | sudo apt install '") + kept + u'\'' ||
                toasts.lines.last() ==
                    QStringLiteral("Install Corbelia 1.5 in a terminal | sudo dpkg -i '") + kept + u'\'')
        << toasts.lines.last().toStdString();
    EXPECT_EQ(test::readFile(target), "the copy that runs now") << "the package manager's copy is not swapped";
    EXPECT_TRUE(quits.isEmpty());

    // A version that is no Debian version makes no path of its own.
    EXPECT_EQ(UpdateInstaller::packageFile(QStringLiteral("1.5")).value_or(QString()).section(u'_', 0, 1),
              QStringLiteral("corbelia_1.5"));
    // The version becomes part of a file name and of a shell command, so a slash, a space, an
    // empty string or a missing leading digit must give no name at all.
    for (const char* version : {"../1.5", "1.5/x", "", "beta", "1.5 rc"})
        EXPECT_FALSE(UpdateInstaller::packageFile(QString::fromLatin1(version))) << version;
}

TEST_F(UpdateDriverTest, WhatTheKeyDoesNotSignIsRefusedAndNothingIsInstalled)
{
    const QByteArray archive = QByteArray(2000, 'a');
    QByteArray tampered = archive;
    // One byte changes and the length stays 2000, so comparing sizes could not reveal it; the
    // signature has to.
    tampered[1500] = 'b';
    // In each case exactly one thing is wrong and the rest is valid, so a refusal points to that
    // one check.
    struct Case {
        const char* what;
        TestSigner feed;
        TestSigner archive;
        QByteArray served;
        QByteArray key; // the key built in
    };
    const Case cases[] = {
        {"a tampered archive", TestSigner(), TestSigner(), tampered, {}},
        {"an archive signed by another key", TestSigner(), TestSigner::other(), archive, {}},
        {"a feed signed by another key", TestSigner::other(), TestSigner(), archive, {}},
        {"the wrong key built in", TestSigner(), TestSigner(), archive, TestSigner::other().publicKey()},
    };
    // The cases share the server, the downloads folder and the target, so a file left by one could
    // affect the next. The checks at the end of each round rule that out.
    for (const Case& c : cases) {
        Toasts::shared().resetForTesting();
        serve(archive, c.feed, c.archive, c.served);
        auto updates = controller(c.key);
        ASSERT_TRUE(updates->on()) << c.what;
        // A new log for each case, or the wait below would be satisfied by the previous case's
        // error line.
        ToastLog toasts;
        updates->checkNow();
        // The emptiness test comes first because `last()` must not be called on an empty list.
        ASSERT_TRUE(waitUntil([&] { return !toasts.lines.isEmpty() && toasts.lines.last().startsWith(QStringLiteral("Couldn’t")); },
                              std::chrono::seconds(20)))
            << c.what << ": " << toasts.lines.join(u'\n').toStdString();
        // The toast reads the same whichever signature or key was wrong.
        EXPECT_EQ(toasts.lines.last(),
                  QStringLiteral("Couldn’t update Corbelia | Check your connection, then choose Check for Updates… again."));
        EXPECT_EQ(updates->phase(), Updates::Phase::idle) << c.what;
        EXPECT_FALSE(updates->asked());
        // After a refusal there is nothing to install, so asking for a restart must neither swap
        // the file nor quit.
        updates->restartNow();
        EXPECT_EQ(test::readFile(target), "the copy that runs now") << c.what;
        EXPECT_TRUE(quits.isEmpty()) << c.what;
        EXPECT_FALSE(downloads().contains(QStringLiteral("Corbelia-43.update"))) << c.what;
        EXPECT_FALSE(downloads().contains(QStringLiteral("Corbelia-43.part"))) << c.what << ": a bad archive is not kept";
    }
}

TEST_F(UpdateDriverTest, ADownloadCutOffCarriesOnFromWhereItStopped)
{
    const QByteArray archive = QByteArray(5000, 'r') + "end";
    serve(archive);
    // The server stops after 1200 of the archive's 5003 bytes.
    server.routeAt("/Corbelia-1.5.AppImage").cutAt = 1200;
    auto updates = controller();
    ToastLog toasts;
    updates->checkNow();
    ASSERT_TRUE(waitUntil([&] { return !toasts.lines.isEmpty() && toasts.lines.last().startsWith(QStringLiteral("Couldn’t")); },
                          std::chrono::seconds(20)))
        << toasts.lines.join(u'\n').toStdString();
    // Unlike an archive that fails its signature, an incomplete one is kept, because its length
    // tells the next attempt where to go on.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("downloads/Corbelia-43.part"))).size(), 1200);

    server.routeAt("/Corbelia-1.5.AppImage").cutAt = -1;
    updates->checkNow();
    ASSERT_TRUE(waitUntil([&] { return updates->isReady(); }, std::chrono::seconds(20)));
    const QList<LocalServer::Request> asked = server.requestsFor("/Corbelia-1.5.AppImage");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_FALSE(asked[0].headers.contains("range"));
    // Range offsets count from zero: 1200 bytes on disk are bytes 0 to 1199, so the next one
    // needed is 1200.
    EXPECT_EQ(asked[1].headers.value("range"), "bytes=1200-");
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("Corbelia-43.update")});
    // Comparing the whole content shows that the two pieces join without a gap or an overlap.
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("downloads/Corbelia-43.update"))), archive);
}

} // namespace
