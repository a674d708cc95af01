// The small platform channels: the serial queue, the in-process hub and the
// cross-process notification over the session bus.

#include "platform/DistributedNotifications.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(ChannelsTest, SerialQueueRunsInOrderOnItsOwnThreadAndDrainsOnRelease)
{
    std::vector<int> order;
    std::atomic<bool> offMain{true};
    {
        SerialQueue queue(QStringLiteral("corbelia.test-queue"));
        for (int i = 0; i < 50; ++i)
            queue.async([&, i] {
                if (isMainThread()) offMain = false;
                order.push_back(i);
            });
        int seen = 0;
        queue.sync([&] { seen = static_cast<int>(order.size()); });
        EXPECT_EQ(seen, 50);
        queue.async([&] {
            QThread::msleep(20);
            order.push_back(99);
        });
    } // the destructor finishes queued work before joining
    ASSERT_EQ(order.size(), 51u);
    EXPECT_EQ(order.back(), 99);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_TRUE(offMain);
}

// Stopping drops the work not yet started and waits for the running item:
// the queued item, when dropped, is what lets the running one end.
TEST(ChannelsTest, AStoppedSerialQueueDropsWaitingWorkAndFinishesTheRunningItem)
{
    SerialQueue queue(QStringLiteral("corbelia.test-stopping"));
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false, started = false, finished = false, droppedRan = false;
    queue.async([&] {
        std::unique_lock lock(mutex);
        started = true;
        wake.notify_all();
        wake.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        finished = released;
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
    }
    struct Release {
        std::mutex* mutex;
        std::condition_variable* wake;
        bool* released;
        Release(std::mutex* m, std::condition_variable* w, bool* r)
            : mutex(m)
            , wake(w)
            , released(r)
        {
        }
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        ~Release()
        {
            std::lock_guard lock(*mutex);
            *released = true;
            wake->notify_all();
        }
    };
    auto release = std::make_shared<Release>(&mutex, &wake, &released);
    queue.async([&droppedRan, release] { droppedRan = true; });
    release.reset();
    queue.stop();
    EXPECT_TRUE(finished) << "the running item ends before stop() returns";
    EXPECT_FALSE(droppedRan);
    bool late = false;
    queue.async([&] { late = true; });
    queue.sync([&] { late = true; });
    queue.stop();
    EXPECT_FALSE(late) << "a stopped queue runs nothing more, and no caller waits";
}

TEST(ChannelsTest, AFailedWorkItemIsLoggedAndTheQueueGoesOn)
{
    SerialQueue queue(QStringLiteral("corbelia.test-failing"));
    std::vector<int> ran;
    queue.async([] { throw std::runtime_error("a broken item"); });
    queue.async([] { throw 42; }); // not even an exception type
    queue.async([&] { ran.push_back(1); });
    queue.sync([] {});
    EXPECT_EQ(ran, std::vector<int>{1});
    // A waiting caller gets the failure on its own thread, and the queue still runs.
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("told to the caller"); }), std::runtime_error);
    queue.sync([&] { ran.push_back(2); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Finishing keeps every queued item, and what they queue while it runs; once
// the worker is gone, later work is dropped and a waiting caller is not left
// hanging.
TEST(ChannelsTest, AFinishedSerialQueueRunsWhatWasQueuedThenDropsLaterWork)
{
    SerialQueue queue(QStringLiteral("corbelia.test-finishing"));
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) queue.async([&, i] { ran.push_back(i); });
    queue.async([&] { queue.async([&] { ran.push_back(3); }); });
    queue.finish();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    queue.async([&] { ran.push_back(4); });
    bool waitedRan = false;
    queue.sync([&] { waitedRan = true; });
    EXPECT_FALSE(waitedRan);
    queue.finish(); // a second call finds nothing left to do
    EXPECT_EQ(ran.size(), 4u);
}

TEST(ChannelsTest, ResultsComeBackToTheMainThread)
{
    SerialQueue queue(QStringLiteral("corbelia.test-hop"));
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    queue.async([&] {
        onMain([&] {
            ranOnMain = isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(ChannelsTest, TheHubDeliversByName)
{
    QObject context;
    QStringList got;
    Notifications::shared().observe(QStringLiteral("app.corbelia.files-changed-on-disk"), &context,
                                    [&](const QVariant& v) { got << v.toString(); });
    Notifications::shared().post(QStringLiteral("app.corbelia.other"), QStringLiteral("no"));
    Notifications::shared().post(QStringLiteral("app.corbelia.files-changed-on-disk"), QStringLiteral("yes"));
    EXPECT_EQ(got, QStringList{"yes"});
}

TEST(ChannelsTest, LibraryChangedTravelsOverTheSessionBus)
{
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    QObject context;
    QStringList got;
    ASSERT_TRUE(DistributedNotifications::shared().observe(QStringLiteral("app.corbelia.library-changed"), &context,
                                                           [&](const QString& root) { got << root; }));
    // A signal of the right name but the wrong shape is ignored.
    QDBusMessage odd = QDBusMessage::createSignal(QString::fromLatin1(DistributedNotifications::path),
                                                  QString::fromLatin1(DistributedNotifications::interface),
                                                  QString::fromLatin1(DistributedNotifications::member));
    odd << 42;
    QDBusConnection::sessionBus().send(odd);
    ASSERT_TRUE(DistributedNotifications::shared().post(QStringLiteral("app.corbelia.library-changed"),
                                                        QStringLiteral("/home/someone/Corbelia")));
    ASSERT_TRUE(test::waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QStringList{"/home/someone/Corbelia"});
}
