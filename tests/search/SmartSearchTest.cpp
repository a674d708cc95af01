/*
 * Checks search by meaning from the embedding server's start to the ranked result, with a small
 * fake server in place of the real one. Notes added to the tables are cut into chunks by
 * Index::drainQueue, EmbeddingPass::embedPass gives the chunks vectors through the server, and
 * MeaningSearch and HybridRanking compare a query with them. Tests that need the server call
 * install() first. They share the process environment, the defaults and the server itself, so
 * SetUp resets these and TearDown stops the server. A ManualClock drives the idle limit.
 */
#include "IndexTables.h"
#include "ManualClock.h"
#include "support/SourcePlaces.h"

#include "search/Embedder.h"
#include "search/EmbeddingPass.h"
#include "search/EmbeddingRuntime.h"
#include "search/HybridRanking.h"
#include "search/MeaningSearch.h"
#include "search/SmartSearch.h"

#include "platform/Defaults.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <thread>

namespace corbelia::test {
namespace {

// Waits with qWait rather than a sleep, so events keep running and queued work and D-Bus calls on
// this thread can be served. Gives false once the time is over; a condition that holds already
// costs no wait.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// The local server's runtime installed under a temporary data folder, with
// the stand-in server in place of the real build.
class SmartSearch : public IndexTables {
protected:
    // The session bus of the test run plays the system bus, whose address
    // Qt reads once, when the process first asks for it: any embedding pass
    // does, so it is set before the first test runs.
    static void SetUpTestSuite()
    {
        const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!session.isEmpty()) qputenv("DBUS_SYSTEM_BUS_ADDRESS", session);
    }
    void SetUp() override
    {
        IndexTables::SetUp();
        // Environment variables are set here because a server process started later inherits them.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("CORBELIA_FAST_INDEX", "1");
        qputenv("FAKE_LLAMA_LOG", starts().toUtf8());
        // The environment outlives a test, so a "fail" or "loading" left by an earlier one must be
        // cleared.
        qunsetenv("FAKE_LLAMA_MODE");
        // The count of failed starts is kept in the defaults. A file in the test's own folder
        // keeps one test's failures from turning the server off in the next.
        Defaults::shared().useFile(dir.filePath(QStringLiteral("defaults.ini")));
    }
    void TearDown() override
    {
        // The server is stopped first, while its folder and the clock are still there.
        stopEmbeddingServer();
        IndexTables::TearDown();
    }
    QString starts() { return dir.filePath(QStringLiteral("starts.jsonl")); }
    // Lays out the models folder, the server program and a model file of four bytes, which is
    // enough for the checks before a start. A failed ASSERT leaves just this function, not the
    // test that called it.
    void install()
    {
        ASSERT_TRUE(makeModelsFolder());
        ASSERT_TRUE(QDir().mkpath(serverBuildFolder()));
        ASSERT_TRUE(QFile::copy(test::fakeEmbeddingServer(), serverProgramPath()));
        QFile model(modelFilePath());
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("GGUF");
    }
    // One JSON object for each start of the fake server, in order. A file that does not exist yet
    // means no start.
    QList<QJsonObject> launches()
    {
        QList<QJsonObject> out;
        QFile file(starts());
        if (!file.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }
    static bool healthy(int port) { return serverAnswers(port); }

    // Registers itself as the clock in use when the fixture is built and withdraws when it is
    // destroyed, so it covers SetUp and TearDown too.
    ManualClock clock;
};

TEST_F(SmartSearch, AQueryByMeaningFindsAPassageThatSharesNoWordWithIt)
{
    install();
    // Thirty near-equal notes form the background from which the one different passage, added
    // next, must stand out.
    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), QStringLiteral("page"), std::nullopt,
            QStringLiteral("Minutes of meeting %1 about budgets, schedules and the quarterly figures.").arg(i));
    add(QStringLiteral("walk"), QStringLiteral("Morning"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("We took the canines along the river path before breakfast today."));
    // A single call may leave work in the queue, so it is repeated until nothing is left;
    // embedPass needs the finished chunks.
    while (Index::drainQueue(*db) > 0) {
    }
    std::vector<int> batches;
    for (int n; (n = EmbeddingPass::embedPass(*db)) != 0;) {
        // A pass that cannot work gives a negative number, which would keep this loop going for
        // ever without the assertion.
        ASSERT_GT(n, 0);
        batches.push_back(n);
    }
    // A pass takes at most 16 passages here: 31 make one batch of 16 and one of 15.
    EXPECT_EQ(batches, (std::vector<int>{16, 15}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE length(vec) = 260")), 31);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM index_meta WHERE key = 'vectors.model' AND value = "
                                   "'gemma2-text-q4:256'")),
              1);

    // One start, through the watchdog, with the server's whole command line.
    const QList<QJsonObject> started = launches();
    // Both batches and the calls between them must have used the same server.
    ASSERT_EQ(started.size(), 1);
    const QStringList argv = started[0].value(QStringLiteral("argv")).toVariant().toStringList();
    ASSERT_GE(argv.size(), 12);
    // The port is chosen at the start, so it is read from the command line and put back into the
    // expected list. The program's own path, argv[0], is skipped.
    const QString port = argv[argv.indexOf(QStringLiteral("--port")) + 1];
    EXPECT_EQ(argv.mid(1), (QStringList{QStringLiteral("-m"), modelFilePath(), QStringLiteral("--embedding"),
                                        QStringLiteral("--pooling"), QStringLiteral("mean"), QStringLiteral("--host"),
                                        QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port, QStringLiteral("-np"),
                                        QStringLiteral("2"), QStringLiteral("-c"), QStringLiteral("4096"),
                                        QStringLiteral("-ub"), QStringLiteral("2048"), QStringLiteral("-b"),
                                        QStringLiteral("2048"), QStringLiteral("-lzm"), QStringLiteral("on"),
                                        QStringLiteral("--cache-ram"), QStringLiteral("0"),
                                        QStringLiteral("--no-cache-idle-slots"), QStringLiteral("--no-webui"),
                                        QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-lv"), QStringLiteral("1")}));
    EXPECT_EQ(runningServerPort(), port.toInt());

    const std::vector<MeaningSearch::Row> rows = MeaningSearch::run(*db, QStringLiteral("puppies"), 5);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nodeID, QStringLiteral("walk"));
    EXPECT_TRUE(rows[0].snippet.startsWith(QStringLiteral("We took the canines")));
    // The keyword ranking adds it on meaning alone: about five deviations out.
    const auto ranked = HybridRanking::rank({}, QStringLiteral("puppies"), std::nullopt, *db);
    // No keyword hits are passed in, so the result can come from the meaning alone.
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].nodeID, QStringLiteral("walk"));
    // When one value among 31 differs and the other 30 are alike, it lies √30 ≈ 5.48 standard
    // deviations above the mean. At 0.05 for each deviation that gives about 0.274.
    EXPECT_NEAR(ranked[0].score, 0.05 * std::sqrt(30.0), 0.01);
    // Thirty of the 31 passages are equally close to "budgets". Each lies just 1/√30 ≈ 0.18
    // deviations above the mean, so none stands out and nothing is returned.
    EXPECT_TRUE(MeaningSearch::run(*db, QStringLiteral("budgets"), 5).empty());
}

TEST_F(SmartSearch, PassagesTheServerTurnsAwayAreStoredWithoutAVectorAndNotAskedAgain)
{
    install();
    add(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("An ordinary paragraph about the harbour and its boats at dawn."));
    add(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("REFUSED text that the server will not take however short it is cut."));
    add(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("Another ordinary paragraph, this time about the market square."));
    while (Index::drainQueue(*db) > 0) {
    }
    // The refused passage counts as handled: the result is 3, though two vectors are stored.
    EXPECT_EQ(EmbeddingPass::embedPass(*db), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE length(vec) = 260")), 2);
    // An empty vector means refused, a null one still waiting. This difference lets the next pass
    // return 0 instead of asking again.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id = 'b' AND length(vec) = 0")), 1);
    EXPECT_EQ(EmbeddingPass::embedPass(*db), 0);
    // Every passage of a batch turned away: each is marked, none is retried for ever.
    db->run(QStringLiteral("DELETE FROM chunks WHERE node_id = 'b'"));
    add(QStringLiteral("d"), QStringLiteral("D"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("REFUSED as well, a second passage that the server turns away."));
    add(QStringLiteral("e"), QStringLiteral("E"), QStringLiteral("page"), std::nullopt,
        QStringLiteral("REFUSED once more, a third passage that the server turns away."));
    while (Index::drainQueue(*db) > 0) {
    }
    // The count must be 2 although no vector came back, because 0 would tell the caller that no
    // work is left.
    EXPECT_EQ(EmbeddingPass::embedPass(*db), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE node_id IN ('d', 'e') AND length(vec) = 0")), 2);
    EXPECT_EQ(EmbeddingPass::embedPass(*db), 0);
    // A single word of 2,000 letters has no gap to cut at, so it is cut hard at the limit.
    EXPECT_EQ(EmbeddingPass::clipPassage(QString(2000, u'w'), 1800).size(), 1800);
    QString words;
    while (words.size() < 2000) words += QStringLiteral("word ");
    // With gaps in the text the cut falls at the end of a word and the space after it goes too, so
    // the length may end just below 1800.
    const QString clipped = EmbeddingPass::clipPassage(words, 1800);
    EXPECT_LE(clipped.size(), 1800);
    EXPECT_TRUE(clipped.endsWith(QStringLiteral("word")));
}

TEST_F(SmartSearch, TheServerStopsAfterThreeMinutesUnusedAndStartsAgainAfterACrash)
{
    install();
    const std::optional<int> first = embeddingServerPort();
    ASSERT_TRUE(first);
    // The last step is shortened to end at 179 seconds, one short of the limit, so the server must
    // still be up.
    clock.advance(179, 30);
    EXPECT_TRUE(healthy(*first));
    EXPECT_TRUE(QFile::exists(serverPortFile()));
    // Brings the time unused to 214 seconds, well past the 180, in steps small enough for repeated
    // checks to run.
    clock.advance(35, 5);
    EXPECT_FALSE(QFile::exists(serverPortFile()));
    // The port file is gone at once, but the process needs real time to end, which the manual
    // clock does not cover.
    EXPECT_TRUE(waitFor([&] { return !healthy(*first); }));
    EXPECT_FALSE(runningServerPort());

    const std::optional<int> second = embeddingServerPort();
    ASSERT_TRUE(second);
    // The server dies on its own: the next request finds it gone and starts another.
    performRequest(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/crash").arg(*second))), std::nullopt, 1.0);
    // Waits until the old port is silent, so that the next request cannot still find the dying
    // server.
    EXPECT_TRUE(waitFor([&] { return !healthy(*second); }));
    const std::optional<int> third = embeddingServerPort();
    ASSERT_TRUE(third);
    EXPECT_TRUE(healthy(*third));
    EXPECT_EQ(launches().size(), 3);
    // Neither the stop for lack of use nor a crash after a good start counts as a failed start.
    EXPECT_EQ(Defaults::shared().value(QStringLiteral("smartSearchFailedStarts")).toInt(), 0);
}

TEST_F(SmartSearch, ThreeFailedStartsTurnSearchByMeaningOff)
{
    install();
    qputenv("FAKE_LLAMA_MODE", "fail");
    EXPECT_EQ(Embedder::preferredTag(), Embedder::gemmaTag);
    // Each call tries a start of its own and adds one to the stored count; the third reaches the
    // limit.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(embeddingServerPort());
    EXPECT_EQ(Defaults::shared().value(QStringLiteral("smartSearchFailedStarts")).toInt(), 3);
    EXPECT_FALSE(embeddingServerAllowed());
    // The status may change a little after the call returns, so it is waited for with events
    // running.
    EXPECT_TRUE(waitFor([] { return SmartStatus::shared().state().kind == SmartStatus::Kind::failed; }));
    EXPECT_EQ(SmartStatus::shared().statusLine(), QStringLiteral("Smart search: off for now"));
    // With the server ruled out, the choice falls back to the other model, so new vectors are not
    // planned for one that cannot run.
    EXPECT_EQ(Embedder::preferredTag(), Embedder::sentenceTag);
    EXPECT_FALSE(Embedder::isUsable(Embedder::gemmaTag));
}

TEST_F(SmartSearch, AStopWhileTheServerLoadsEndsItAndCountsNoFailedStart)
{
    install();
    qputenv("FAKE_LLAMA_MODE", "loading");
    std::atomic<bool> ended{false};
    // Starts with a value, so that an empty port at the end proves that the call itself gave none.
    std::optional<int> port = 1;
    // The call blocks while the server loads, so it runs on another thread and leaves this one
    // free to stop it.
    std::thread start([&] {
        port = embeddingServerPort();
        ended = true;
    });
    // The log line shows that the process exists; a stop before that would test a different case.
    ASSERT_TRUE(waitFor([&] { return launches().size() == 1; }, 60000));
    const qint64 server = launches()[0].value(QStringLiteral("pid")).toInteger();
    stopEmbeddingServer();
    const bool stopped = waitFor([&] { return ended.load(); }, 60000);
    // The join comes before the assertion, because ASSERT returns at once and destroying a
    // joinable std::thread ends the process.
    start.join();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(port);
    EXPECT_EQ(Defaults::shared().value(QStringLiteral("smartSearchFailedStarts"), 0).toInt(), 0);
    EXPECT_FALSE(QFile::exists(serverPortFile()));
    // The watchdog took the server with it.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid_t(server), 0) != 0; }, 20000));
    // The interrupted request must not have started a second server by itself.
    EXPECT_EQ(launches().size(), 1);
    // A stop short of the quit is not for good: the next request starts
    // the server again.
    qunsetenv("FAKE_LLAMA_MODE");
    const std::optional<int> again = embeddingServerPort();
    ASSERT_TRUE(again);
    EXPECT_TRUE(healthy(*again));
    EXPECT_EQ(launches().size(), 2);
}

TEST_F(SmartSearch, OnlyOurOwnLiveServerIsTrusted)
{
    install();
    const std::optional<int> port = embeddingServerPort();
    ASSERT_TRUE(port);
    // A copy of the file as the running server's start left it, used as the one accepted case and
    // as a source for the last.
    const QByteArray ours = [&] {
        QFile f(serverPortFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        QByteArray file;
        bool trusted;
    } cases[] = {
        {ours, true},
        {QByteArray::number(*port) + " " + QByteArray::number(QCoreApplication::applicationPid()), false},
        {QByteArray::number(*port) + " 1", false},
        {QByteArray::number(*port), false},
        {"port " + ours.split(' ').value(1), false},
    };
    // The server stays alive throughout and most cases name its real port, so an answering port is
    // not enough. The second number must belong to the server: this test's own process, process 1
    // and a missing number are all turned down, as is a port that is not a number.
    for (const Case& c : cases) {
        QFile f(serverPortFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        EXPECT_EQ(runningServerPort().has_value(), c.trusted) << c.file.constData();
    }
    // The models folder must not be readable by the group or by others.
    EXPECT_EQ(QFile(modelsFolder()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

// Stands in for the system's power profiles daemon: the one property the
// index reads of it.
class PowerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    // There is no change signal, so a new value of `profile` is seen when the property is next
    // read.
    QString activeProfile() const { return profile; }
    QString profile;
};

TEST_F(SmartSearch, ThePowerSaverProfileHoldsEmbeddingBack)
{
    // The suite made the session bus the system bus.
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a session bus there is nothing to play the system bus, so the test is skipped rather
    // than failed.
    if (session.isEmpty()) GTEST_SKIP() << "no session bus";
    PowerProfiles profiles;
    profiles.profile = QStringLiteral("power-saver");
    // A named connection of its own keeps the service apart from the connection the pass uses, as
    // with a real daemon.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(session), QStringLiteral("power-profiles"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(QStringLiteral("/net/hadess/PowerProfiles"), &profiles,
                                       QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(QStringLiteral("net.hadess.PowerProfiles")));
    for (const char* id : {"a", "b"})
        add(QString::fromLatin1(id), QStringLiteral("Walk"), QStringLiteral("page"), std::nullopt,
            QStringLiteral("We walked along the river path before breakfast and watched the boats."));
    while (Index::drainQueue(*db) > 0) {
    }
    // The pass asks the bus while this thread answers for the daemon.
    const auto pass = [&] {
        // 1000 means "not finished"; the passes here give -1, so the two cannot be confused.
        std::atomic<int> result{1000};
        // On this thread the pass would block on a question that this same thread has to answer.
        // The worker asks while waitFor keeps the events running.
        std::thread worker([&] { result = EmbeddingPass::embedPass(*db); });
        const bool ended = waitFor([&] { return result != 1000; }, 60000);
        worker.join();
        // An EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(ended);
        return result.load();
    };
    // Held back before the pass even settles its model.
    EXPECT_EQ(pass(), -1);
    // Null vectors show that the passages still wait and were not marked as refused.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE prose = 1 AND vec IS NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM index_meta WHERE key = 'vectors.model'")), 0);
    // Let go, it settles the model; no model gives vectors here, so the
    // passages go on waiting for one.
    profiles.profile = QStringLiteral("balanced");
    // The result is -1 again, but for another reason: install() was not called, so there is no
    // server. The model row checked next tells the two cases apart.
    EXPECT_EQ(pass(), -1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM index_meta WHERE key = 'vectors.model'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM chunks WHERE prose = 1 AND vec IS NULL")), 2);
    // The name is given up so that later passes in this process find no profile from this test.
    service.unregisterService(QStringLiteral("net.hadess.PowerProfiles"));
    QDBusConnection::disconnectFromBus(QStringLiteral("power-profiles"));
}

TEST(SmartStatusLine, FollowsTheState)
{
    using K = SmartStatus::Kind;
    EXPECT_EQ(SmartStatus::statusLine({K::off}), QStringLiteral("Search by meaning isn’t available on this computer"));
    EXPECT_EQ(SmartStatus::statusLine({K::downloading, 0.5}), QStringLiteral("Smart search: downloading 50%"));
    // The percentage is cut down, not rounded, so 100% is not shown while something is still
    // missing.
    EXPECT_EQ(SmartStatus::statusLine({K::downloading, 0.999}), QStringLiteral("Smart search: downloading 99%"));
    EXPECT_EQ(SmartStatus::statusLine({K::installing}), QStringLiteral("Smart search: getting ready"));
    EXPECT_EQ(SmartStatus::statusLine({K::ready}), QStringLiteral("Smart search"));
    // Equality covers the progress as well as the kind, so a step from 0.5 to 0.51 counts as a
    // change. The extra parentheses keep the commas inside the braces from splitting the macro's
    // argument.
    EXPECT_TRUE((SmartStatus::State{K::downloading, 0.5} == SmartStatus::State{K::downloading, 0.5}));
    EXPECT_FALSE((SmartStatus::State{K::downloading, 0.5} == SmartStatus::State{K::downloading, 0.51}));
}

} // namespace
} // namespace corbelia::test

#include "SmartSearchTest.moc"
