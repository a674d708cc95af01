/*
 * Tests downloading and fetching ahead against a scripted provider, with no cloud, network or long
 * wait behind them. CloudFiles calls the provider from its background work, while each test
 * scripts it from the main thread and reads back what was requested. Time is simulated: the fake's
 * clock advances only when the download code pauses, so minutes of polling pass in moments and
 * durations can be checked almost exactly. Outcomes reach the test through the event loop, which
 * is why tests wait with waitUntil or settle before they check that something did not happen.
 */
#include "library/CloudFiles.h"
#include "library/SearchIndexing.h"
#include "library/VouchedPlaces.h"
#include "platform/CloudProvider.h"
#include "support/LibraryStandIns.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace corbelia {
namespace {

using namespace std::chrono_literals;

constexpr qint64 MiB = 1024 * 1024;

// A cloud provider in memory: files it calls placeholders, downloads that
// come down after a number of polls (or never), a clock that moves only
// when the download code pauses, and a network the test switches.
struct Script {
    int landAfterPolls = -1; // polls until the content is on disk; -1: never
    int growEveryPolls = 0;  // the block count changes every n polls; 0: never
    // The refusal is only the answer to the request. The request is still recorded, and landing
    // follows the poll count as usual.
    bool requestFails = false;
    bool reportsError = false;
};

// Each method takes the one lock, because the test thread changes the script while a download
// polls from another thread. The lock is not recursive, so no method may call another locking one,
// or a callback, while it holds it.
class FakeCloud : public CloudProvider {
public:

    // Without a script the file never lands, since the default for landAfterPolls is -1.
    void addPlaceholder(const QString& path, Script script = {})
    {
        std::lock_guard guard(m_lock);
        m_placeholders.insert(path);
        m_scripts.insert(path, script);
    }
    void setDownloading(const QString& path)
    {
        std::lock_guard guard(m_lock);
        m_downloadingNow.insert(path);
    }
    void setScript(const QString& path, Script script)
    {
        std::lock_guard guard(m_lock);
        m_scripts.insert(path, script);
    }
    void setRoom(qint64 room)
    {
        std::lock_guard guard(m_lock);
        m_room = room;
    }
    // While held, pauses block for real until released.
    void hold(bool on)
    {
        {
            std::lock_guard guard(m_lock);
            m_held = on;
        }
        m_wake.notify_all();
    }
    void network(bool usable)
    {
        // The callback is copied under the lock and called after its release. It may come back
        // into this provider, which would deadlock if the lock were still held.
        std::function<void(bool)> update;
        {
            std::lock_guard guard(m_lock);
            update = m_network;
        }
        // This ends only this helper, not the calling test, which goes on with a recorded failure.
        ASSERT_TRUE(update) << "the network was never watched";
        update(usable);
    }
    void publish(const QString& path, double fraction)
    {
        std::function<void(double)> update;
        {
            std::lock_guard guard(m_lock);
            // Watches are keyed by token, not by path, so the path has to be searched for. With
            // several watches on one path only the last one visited gets the value.
            for (const auto& [token, watched] : m_progress.asKeyValueRange())
                if (watched.first == path) update = watched.second;
        }
        ASSERT_TRUE(update) << "no progress is watched for " << path.toStdString();
        update(fraction);
    }
    QStringList requests() const
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }
    QStringList readThroughs() const
    {
        std::lock_guard guard(m_lock);
        return m_reads;
    }
    int errorQuestions() const
    {
        std::lock_guard guard(m_lock);
        return m_errorQuestions;
    }
    int progressWatches() const
    {
        std::lock_guard guard(m_lock);
        return static_cast<int>(m_progress.size());
    }
    double clock() const
    {
        std::lock_guard guard(m_lock);
        return m_clock;
    }

    bool isPlaceholder(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        return m_placeholders.contains(path);
    }
    bool startDownloading(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        m_requests.append(path);
        // The poll count starts over with each request, so a script's landAfterPolls is counted
        // from the latest request and a retry gets its full number of polls.
        m_polls[path] = 0;
        const Script script = m_scripts.value(path);
        // Zero lands within the request itself, before any poll. The blocks method handles only
        // counts above zero.
        if (script.landAfterPolls == 0) m_placeholders.remove(path);
        return !script.requestFails;
    }
    void readThrough(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        m_reads.append(path);
    }
    qint64 blocks(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        // Asking for the block count is what counts as a poll. The count is read before it goes
        // up, so the first call is poll 0: with landAfterPolls = 3, three calls leave the
        // placeholder and the fourth removes it.
        const int poll = m_polls[path]++;
        const Script script = m_scripts.value(path);
        if (script.landAfterPolls > 0 && poll >= script.landAfterPolls) m_placeholders.remove(path);
        // Integer division makes steps: with growEveryPolls = 100, polls 0 to 99 answer 0 and
        // polls 100 to 199 answer 1, which the download code sees as progress.
        if (script.growEveryPolls > 0) return poll / script.growEveryPolls;
        return 0;
    }
    bool downloadFailed(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        ++m_errorQuestions;
        return m_scripts.value(path).reportsError;
    }
    bool isDownloading(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        return m_downloadingNow.contains(path);
    }
    qint64 availableCapacity(const QString&) override
    {
        std::lock_guard guard(m_lock);
        return m_room;
    }
    int watchProgress(const QString& path, std::function<void(double)> update) override
    {
        std::lock_guard guard(m_lock);
        // Tokens start at 1 and are not reused, so stopping an old watch cannot take away a newer
        // one.
        m_progress.insert(++m_lastToken, {path, std::move(update)});
        return m_lastToken;
    }
    void stopWatchingProgress(int token) override
    {
        std::lock_guard guard(m_lock);
        m_progress.remove(token);
    }
    void watchNetwork(std::function<void(bool)> update) override
    {
        std::lock_guard guard(m_lock);
        m_network = std::move(update);
    }
    double now() override
    {
        std::lock_guard guard(m_lock);
        return m_clock;
    }
    void pause(double seconds) override
    {
        std::unique_lock guard(m_lock);
        // Waiting gives up the lock, so the test can still change scripts, publish progress or
        // read the clock while a download is stopped here.
        m_wake.wait(guard, [&] { return !m_held; });
        // The only place where time moves. A download that finishes without pausing leaves the
        // clock as it was.
        m_clock += seconds;
    }

private:
    // Mutable because the const getters have to lock it too.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    QSet<QString> m_placeholders, m_downloadingNow;
    QHash<QString, Script> m_scripts;
    QHash<QString, int> m_polls;
    QStringList m_requests, m_reads;
    QHash<int, std::pair<QString, std::function<void(double)>>> m_progress;
    int m_lastToken = 0;
    int m_errorQuestions = 0;
    // Unlimited unless a test sets it, so free space does not decide the outcome of the other
    // tests.
    qint64 m_room = std::numeric_limits<qint64>::max();
    std::function<void(bool)> m_network;
    // The starting value carries no meaning; the tests compare differences between two readings.
    double m_clock = 1000;
    bool m_held = false;
};

class CloudFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The provider is in place before the object under test exists.
        CloudProvider::install(m_cloud);
        m_files = std::make_unique<CloudFiles>();
    }
    void TearDown() override
    {
        // A test that stopped early may have left the provider held, and a download blocked in a
        // pause would then never go on.
        m_cloud->hold(false);
        m_files.reset();
        CloudProvider::install(nullptr);
    }

    // A real file of that size (sparse, so that gigabytes cost nothing) that
    // the provider calls a placeholder.
    QString placeholder(const QString& name, qint64 size = 1000, Script script = {})
    {
        // Folders in the name must exist already, as nothing here creates them.
        const QString path = m_dir.path() + u'/' + name;
        QFile file(path);
        // These are EXPECT checks because gtest's ASSERT macros return without a value, which a
        // function returning a string does not allow.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        m_cloud->addPlaceholder(path, script);
        return path;
    }
    // Starts a download and waits for whether it came down.
    std::optional<bool> downloaded(const QString& path)
    {
        // Stays empty when no outcome comes in time, so a comparison with either true or false
        // fails.
        std::optional<bool> outcome;
        m_files->download(path, [&](bool cameDown) { outcome = cameDown; });
        if (!test::waitUntil([&] { return outcome.has_value(); }, 20s)) ADD_FAILURE() << "no outcome";
        return outcome;
    }
    // Runs queued work until the background work and what it queued are done.
    void settle()
    {
        // Background work comes first in each round, then the main-thread work it posted, which
        // can start background work of its own. The repeats let such a chain run out.
        for (int i = 0; i < 3; ++i) {
            m_files->waitForBackground();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeCloud> m_cloud = std::make_shared<FakeCloud>();
    std::unique_ptr<CloudFiles> m_files;
    // The indexes count their passes; the picture store keeps what it was told
    // to forget and answers the cloud flag as a test sets it.
    struct Indexer : TextIndexer {
        int passes = 0;
        void schedule() override { ++passes; }
    } m_indexer;
    struct Index : SearchIndexing {
        int passes = 0;
        void createSchema(SQLite&) override {}
        void schedule() override { ++passes; }
        void hold() override {}
        void release() override {}
        void start(Library&) override {}
        bool isVendored(const QString&) const override { return false; }
    } m_index;
    struct Pictures : test::PicturesOver {
        QStringList forgotten;
        std::function<bool(const QString&)> cloud; // unset: the viewers' store answers
        void forget(const QString& path) override { forgotten.append(path); }
        bool inCloud(const QString& path) override { return cloud ? cloud(path) : PicturesOver::inCloud(path); }
    } m_pictures;
    const ScopedProvider<TextIndexer> m_indexing{&m_indexer};
    const ScopedProvider<SearchIndexing> m_workspaceIndexing{&m_index};
    const ScopedProvider<PictureStore> m_picturing{&m_pictures};
    int& m_indexPasses = m_indexer.passes; // the file indexer's text passes
    int& m_workspaceIndexPasses = m_index.passes;
    QStringList& m_forgotten = m_pictures.forgotten;
};

// --- Downloads

TEST_F(CloudFilesTest, WithoutAProviderEveryFileIsOnDisk)
{
    // Replaces the fake that SetUp installed.
    CloudProvider::install(nullptr);
    const QString path = m_dir.path() + u"/local.txt"_qs;
    ASSERT_TRUE(test::writeFile(path, "here"));
    EXPECT_FALSE(isDataless(path));
    EXPECT_FALSE(isDataless(m_dir.path() + u"/missing.txt"_qs));
    EXPECT_FALSE(m_files->isInCloud(path, true));
}

TEST_F(CloudFilesTest, APlaceholderIsDatalessOnlyWhileItsFileExists)
{
    const QString path = placeholder(u"cloud.pdf"_qs);
    // The fake goes on calling the path a placeholder after the removal below, so the second
    // answer can only come from the missing file.
    EXPECT_TRUE(isDataless(path));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(isDataless(path));
}

TEST_F(CloudFilesTest, TwoRequestsShareOneDownloadAndBothAreCalledInOrder)
{
    const QString path = placeholder(u"doc.pdf"_qs, 1000, {.landAfterPolls = 3});
    // Holding the provider stops the first download at its first pause, so the second request is
    // certain to arrive while it is under way.
    m_cloud->hold(true);
    QStringList calls;
    QSignalSpy landed(m_files.get(), &CloudFiles::landedChanged);
    m_files->download(path, [&](bool cameDown) { calls.append(u"first "_qs + (cameDown ? u"yes"_qs : u"no"_qs)); });
    m_files->download(path, [&](bool cameDown) { calls.append(u"second "_qs + (cameDown ? u"yes"_qs : u"no"_qs)); });
    EXPECT_TRUE(m_files->downloading().contains(path));
    m_cloud->hold(false);
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 2; }, 10s));
    EXPECT_EQ(calls, (QStringList{u"first yes"_qs, u"second yes"_qs}));
    EXPECT_EQ(m_cloud->requests(), QStringList{path});
    EXPECT_FALSE(m_files->downloading().contains(path));
    EXPECT_FALSE(m_files->failed().contains(path));
    // One landing and one index pass for the file, however many callers waited for it.
    EXPECT_EQ(m_files->landed(), 1);
    EXPECT_EQ(landed.count(), 1);
    EXPECT_EQ(m_indexPasses, 1);
    EXPECT_TRUE(m_forgotten.contains(path));
    EXPECT_EQ(m_cloud->progressWatches(), 0);
}

TEST_F(CloudFilesTest, AFileThatCameDownIsReadByTheFileIndexerNotTheWorkspaceIndex)
{
    const QString fetched = placeholder(u"fetched.pdf"_qs, 1000, {.landAfterPolls = 1});
    ASSERT_EQ(downloaded(fetched), true);
    // A file found on disk when the cached facts still said "in the cloud".
    const QString checked = m_dir.path() + u"/checked.txt"_qs;
    ASSERT_TRUE(test::writeFile(checked, "here"));
    // The picture store claims every file is in the cloud. The check on disk contradicts it, and
    // that correction has to count as an arrival.
    m_pictures.cloud = [](const QString&) { return true; };
    EXPECT_FALSE(m_files->isInCloud(checked, true));
    settle();
    // One pass for the fetched file and one for the corrected one.
    EXPECT_EQ(m_indexPasses, 2);
    EXPECT_EQ(m_workspaceIndexPasses, 0);
}

TEST_F(CloudFilesTest, AFileAlreadyOnDiskFinishesAtOnce)
{
    const QString path = m_dir.path() + u"/here.txt"_qs;
    ASSERT_TRUE(test::writeFile(path, "on disk"));
    // The file was never added as a placeholder; only the answer to the request is scripted.
    m_cloud->setScript(path, {.requestFails = true}); // as the system's provider refuses every request
    const double before = m_cloud->clock();
    EXPECT_EQ(downloaded(path), true);
    EXPECT_EQ(m_cloud->clock(), before); // no poll waited
    EXPECT_EQ(m_files->landed(), 1);
    EXPECT_EQ(m_indexPasses, 1);
    // The provider refused the request, so the file was read instead.
    EXPECT_EQ(m_cloud->readThroughs(), QStringList{path});
}

TEST_F(CloudFilesTest, OnlyTwoMinutesWithoutProgressEndADownload)
{
    // Slow but steady: the blocks change every 15 s, and it lands after 180 s.
    const QString slow = placeholder(u"slow.pdf"_qs, 1000, {.landAfterPolls = 1200, .growEveryPolls = 100});
    // No progress at all.
    const QString stuck = placeholder(u"stuck.pdf"_qs, 1000, {.landAfterPolls = -1});
    // A poll takes 0.15 s, so 100 polls make 15 s and 1200 make 180 s. The slow file outlasts the
    // 120 s limit only because each change of its blocks starts that limit again.
    const double start = m_cloud->clock();
    EXPECT_EQ(downloaded(slow), true);
    EXPECT_GT(m_cloud->clock() - start, 120.0);

    const double stuckStart = m_cloud->clock();
    EXPECT_EQ(downloaded(stuck), false);
    // The tolerance is two polls, as the limit is noticed only at a poll.
    EXPECT_NEAR(m_cloud->clock() - stuckStart, 120.0, 0.3);
    EXPECT_TRUE(m_files->failed().contains(stuck));
    EXPECT_FALSE(m_files->failed().contains(slow));
    EXPECT_EQ(m_indexPasses, 1); // only for the one that came down
}

TEST_F(CloudFilesTest, AReportedDownloadErrorIsAskedEverySeventhPoll)
{
    const QString path = placeholder(u"broken.pdf"_qs, 1000, {.landAfterPolls = -1, .reportsError = true});
    const double start = m_cloud->clock();
    EXPECT_EQ(downloaded(path), false);
    // One question is enough: the seventh poll, after 1.05 s, is the first to ask, and the answer
    // ends the download.
    EXPECT_EQ(m_cloud->errorQuestions(), 1);
    EXPECT_NEAR(m_cloud->clock() - start, 7 * 0.15, 1e-6);
    EXPECT_TRUE(m_files->failed().contains(path));
}

TEST_F(CloudFilesTest, AStalledDownloadStartsAgainWhenTheNetworkReturns)
{
    const QString path = placeholder(u"away.pdf"_qs, 1000, {.landAfterPolls = -1});
    bool called = false, result = true;
    m_cloud->hold(true); // the network goes down before the download's clock runs
    m_files->download(path, [&](bool cameDown) {
        called = true;
        result = cameDown;
    });
    // The callback must have been handed over by the time download returns, or this call fails the
    // test.
    m_cloud->network(false);
    ASSERT_TRUE(test::waitUntil([&] { return !m_files->online(); }, 5s));
    // Read while the provider is still held, so the difference below covers all the pauses of this
    // download.
    const double start = m_cloud->clock();
    m_cloud->hold(false);
    ASSERT_TRUE(test::waitUntil([&] { return called; }, 10s));
    EXPECT_FALSE(result);
    // 26 polls make 3.9 s, still within the limit; the 27th makes 4.05 s and ends the download.
    EXPECT_NEAR(m_cloud->clock() - start, 4.05, 1e-6); // just over 4 s without progress
    EXPECT_TRUE(m_files->failed().contains(path));
    EXPECT_EQ(m_cloud->requests().size(), 1);

    // The network comes back: the file is brought down without being asked for.
    m_cloud->setScript(path, {.landAfterPolls = 2});
    m_cloud->network(true);
    ASSERT_TRUE(test::waitUntil([&] { return m_cloud->requests().size() == 2; }, 10s));
    ASSERT_TRUE(test::waitUntil([&] { return !m_files->downloading().contains(path); }, 10s));
    EXPECT_FALSE(m_files->failed().contains(path));
    EXPECT_TRUE(m_files->online());

    // A network that stays up does not start anything again.
    m_cloud->network(true);
    // Lets a wrongly started download show itself before the requests are counted.
    settle();
    EXPECT_EQ(m_cloud->requests().size(), 2);
}

TEST_F(CloudFilesTest, ADownloadWhileOnlineThatFailsIsNotRetried)
{
    const QString path = placeholder(u"failed.pdf"_qs, 1000, {.landAfterPolls = -1, .reportsError = true});
    m_files->download(path);
    ASSERT_TRUE(test::waitUntil([&] { return m_files->failed().contains(path); }, 10s));
    // The failure came before the network went away, so its return must not bring the file back
    // into play.
    m_cloud->network(false);
    ASSERT_TRUE(test::waitUntil([&] { return !m_files->online(); }, 5s));
    m_cloud->network(true);
    ASSERT_TRUE(test::waitUntil([&] { return m_files->online(); }, 5s));
    settle();
    EXPECT_EQ(m_cloud->requests().size(), 1);
}

TEST_F(CloudFilesTest, ProgressShowsInWholeHundredthsWhileDownloading)
{
    const struct {
        double value, shown;
    } cases[] = {{-0.5, 0}, {0, 0}, {0.999, 0.99}, {0.29, 0.29}, {0.5, 0.5}, {1.0, 1.0}, {1.7, 1.0}};
    // Values are cut to the hundredth below and held between 0 and 1. The 0.29 case guards against
    // plain truncation: 0.29 * 100 is slightly under 29 in a double and would show as 0.28.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CloudFiles::shownFraction(c.value), c.shown) << c.value;

    const QString path = placeholder(u"big.pdf"_qs, 1000, {.landAfterPolls = 1});
    // Keeps the download unfinished, so its progress watch still exists when the values are
    // published.
    m_cloud->hold(true);
    QSignalSpy changes(m_files.get(), &CloudFiles::fractionsChanged);
    m_files->download(path);
    m_cloud->publish(path, 0.421);
    ASSERT_TRUE(test::waitUntil([&] { return m_files->fractions().contains(path); }, 5s));
    EXPECT_DOUBLE_EQ(m_files->fractions().value(path), 0.42);
    const qsizetype before = changes.count();
    m_cloud->publish(path, 0.428); // the same hundredth changes nothing
    // Delivers a queued update, if there is one, before the signals are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), before);
    m_cloud->hold(false);
    ASSERT_TRUE(test::waitUntil([&] { return !m_files->downloading().contains(path); }, 10s));
    EXPECT_FALSE(m_files->fractions().contains(path));
}

TEST_F(CloudFilesTest, CheckingAFileWhoseStateChangedRefreshesOnce)
{
    const QString path = placeholder(u"pic.png"_qs);
    bool cachedInCloud = false; // the picture store still thinks the file is on disk
    m_pictures.cloud = [&](const QString&) { return cachedInCloud; };
    // With false as second argument the cached answer stands; with true the disk is asked, and a
    // difference between the two triggers the refresh.
    EXPECT_FALSE(m_files->isInCloud(path, false));
    EXPECT_TRUE(m_files->isInCloud(path, true));
    ASSERT_TRUE(test::waitUntil([&] { return m_files->landed() == 1; }, 5s));
    EXPECT_EQ(m_indexPasses, 1);
    EXPECT_EQ(m_forgotten, QStringList{path});
    // Now the cache agrees with the disk, so the same check must leave the count at 1.
    cachedInCloud = true;
    EXPECT_TRUE(m_files->isInCloud(path, true));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_files->landed(), 1);
    EXPECT_FALSE(m_files->isInCloud(std::nullopt, true));
}

// --- Fetching ahead

TEST_F(CloudFilesTest, AddedFilesComeDownOneAtATimeDocumentsFirst)
{
    QStringList paths;
    for (const char* name : {"a.png", "b.JPG", "c.pdf", "d.txt", "movie.mp4", "e.xlsx", "big.pdf"}) paths.append(QString::fromLatin1(name));
    for (const QString& name : paths)
        placeholder(name, name == u"big.pdf" ? 101 * MiB : 10 * MiB, {.landAfterPolls = 2});
    int most = 0;
    QObject::connect(m_files.get(), &CloudFiles::downloadingChanged, [&] {
        most = std::max(most, static_cast<int>(m_files->downloading().size()));
    });
    m_files->fetchAdded(paths, m_dir.path());
    const QString root = m_dir.path() + u'/';
    // Documents come first and then pictures, each group in the order given. The upper-case
    // extension counts like the lower-case one.
    const QStringList expected{root + u"c.pdf"_qs, root + u"d.txt"_qs, root + u"e.xlsx"_qs, root + u"a.png"_qs,
                               root + u"b.JPG"_qs};
    ASSERT_TRUE(test::waitUntil([&] { return m_cloud->requests().size() == 5 && m_files->downloading().isEmpty(); }, 20s));
    settle();
    EXPECT_EQ(m_cloud->requests(), expected);
    EXPECT_EQ(most, 1);
}

TEST_F(CloudFilesTest, AddedFilesStayWithinTheBudgetAndTheRoom)
{
    QStringList paths;
    for (int i = 0; i < 30; ++i) {
        paths.append(u"p%1.jpg"_qs.arg(i, 2, 10, QChar(u'0')));
        placeholder(paths.last(), 90 * MiB, {.landAfterPolls = 0});
    }
    m_files->fetchAdded(paths, m_dir.path());
    ASSERT_TRUE(test::waitUntil([&] { return m_cloud->requests().size() >= 22 && m_files->downloading().isEmpty(); }, 20s));
    settle();
    EXPECT_EQ(m_cloud->requests().size(), 22); // 22 × 90 MiB fit in 2 GiB; 23 do not

    // With little room the walk stops where at most 10 GiB would remain.
    for (const QString& name : paths) m_cloud->addPlaceholder(m_dir.path() + u'/' + name, {.landAfterPolls = 0});
    // This leaves 495 MiB above the reserve: five files use 450, and the remaining 45 cannot take
    // a sixth. The fake's room does not shrink as files land, so the walk has to subtract their
    // sizes itself.
    m_cloud->setRoom(CloudFiles::keepFree + 5 * 90 * MiB + 45 * MiB);
    m_files->fetchAdded(paths, m_dir.path());
    ASSERT_TRUE(test::waitUntil([&] { return m_cloud->requests().size() >= 27 && m_files->downloading().isEmpty(); }, 20s));
    settle();
    // 22 from before and 5 new ones. Together they exceed 2 GiB, so the budget applies to each
    // call and not to the sum of them.
    EXPECT_EQ(m_cloud->requests().size(), 27);
}

TEST_F(CloudFilesTest, FilesAlreadyComingDownGoFirstAndAbsolutePathsStayAsTheyAre)
{
    const QString first = placeholder(u"first.txt"_qs, 10, {.landAfterPolls = 0});
    const QString coming = placeholder(u"coming.mov"_qs, 10, {.landAfterPolls = 0});
    // Being under way already puts this file ahead of the document, although it is listed second
    // and is a video.
    m_cloud->setDownloading(coming);
    VouchedPlaces::vouch({coming}); // linked on this computer
    m_files->fetchAdded({u"first.txt"_qs, coming}, m_dir.path());
    ASSERT_TRUE(test::waitUntil([&] { return m_cloud->requests().size() == 2 && m_files->downloading().isEmpty(); }, 10s));
    EXPECT_EQ(m_cloud->requests(), (QStringList{coming, first}));
}

TEST_F(CloudFilesTest, AStoredPathThatClimbsOutOfTheLibraryIsNeverFetched)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"lib"_qs));
    const QString inside = placeholder(u"lib/inside.txt"_qs, 10, {.landAfterPolls = 0});
    placeholder(u"outside.txt"_qs, 10, {.landAfterPolls = 0});
    // The climbing path comes first in the list and names a real placeholder, so only the rule
    // about paths can keep it out of the requests.
    m_files->fetchAdded({u"../outside.txt"_qs, u"inside.txt"_qs}, m_dir.path() + u"/lib"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return !m_cloud->requests().isEmpty() && m_files->downloading().isEmpty(); }, 10s));
    settle();
    EXPECT_EQ(m_cloud->requests(), QStringList{inside});
}

TEST_F(CloudFilesTest, WithTheNetworkDownTheQueueEmptiesItself)
{
    const QString a = placeholder(u"a.txt"_qs, 10, {.landAfterPolls = 0});
    const QString b = placeholder(u"b.txt"_qs, 10, {.landAfterPolls = 0});
    // Nothing has been downloaded in this test, so the watch is started explicitly; without it the
    // fake has no callback to tell about the network.
    m_files->watchNetwork();
    m_cloud->network(false);
    ASSERT_TRUE(test::waitUntil([&] { return !m_files->online(); }, 5s));
    m_files->enqueue({a, b}, false);
    EXPECT_TRUE(m_files->downloading().isEmpty());
    settle();
    EXPECT_TRUE(m_cloud->requests().isEmpty());
    // Back online, the next file added comes down alone: the dropped ones
    // wait until they are asked for again.
    const QString c = placeholder(u"c.txt"_qs, 10, {.landAfterPolls = 0});
    m_cloud->network(true);
    ASSERT_TRUE(test::waitUntil([&] { return m_files->online(); }, 5s));
    m_files->fetchAdded({u"c.txt"_qs}, m_dir.path());
    ASSERT_TRUE(test::waitUntil([&] { return !m_cloud->requests().isEmpty() && m_files->downloading().isEmpty(); }, 10s));
    settle();
    // Had the dropped files stayed in the queue, they would show up here beside the new one.
    EXPECT_EQ(m_cloud->requests(), QStringList{c});
}

} // namespace
} // namespace corbelia
