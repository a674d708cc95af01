/*
 * Runs an Analytics client against a local HTTP server and a hand-moved clock, and checks when it
 * queues, sends or drops usage events. Each test gets its client from the fixture, which redirects
 * the batch address and the timer hook before any event is tracked. Events then leave by count, by
 * timer or by an explicit flush, and the tests read the recorded requests back as JSON. Arrivals
 * are asynchronous, so tests wait for the request count before they read a body.
 */
#include "platform/Defaults.h"
#include "support/TestSupport.h"
#include "updates/Analytics.h"
#include "support/LocalServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corbelia;
using test::LocalServer;
using test::waitUntil;

namespace {

// A clock the test moves by hand: armed timers fire when it passes them.
class TestClock {
public:
    Analytics::ArmTimer arm()
    {
        // The closure keeps a pointer to this clock, so the clock must outlive every client that
        // was given it.
        return [this](std::chrono::milliseconds wait, std::function<void()> fire) {
            // Ids are never reused, so cancelling a timer that has already fired finds no match
            // and leaves the others alone.
            const int id = ++m_next;
            m_timers.push_back({id, m_now + wait, std::move(fire)});
            return [this, id] { std::erase_if(m_timers, [id](const Timer& t) { return t.id == id; }); };
        };
    }
    // Time jumps to the end first, so a timer armed from a callback counts its wait from the new
    // time. Due timers fire in the order they were armed, not by due time.
    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        for (bool fired = true; fired;) {
            fired = false;
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->at <= m_now) {
                    // The callback is moved out and its entry erased before the call, so it
                    // survives the call and may itself arm or cancel timers.
                    const std::function<void()> fire = std::move(it->fire);
                    m_timers.erase(it);
                    fire();
                    fired = true;
                    // The callback may have changed the vector and invalidated the iterator, so
                    // the scan starts over until a full pass fires nothing.
                    break;
                }
        }
    }
    size_t armed() const { return m_timers.size(); }

private:
    struct Timer {
        int id;
        std::chrono::milliseconds at;
        std::function<void()> fire;
    };
    std::chrono::milliseconds m_now{0};
    int m_next = 0;
    std::vector<Timer> m_timers;
};

// Starts from an empty environment instead of the process's own, so variables set on the test
// machine cannot change a result.
QProcessEnvironment environment(const QStringList& names = {})
{
    QProcessEnvironment env;
    for (const QString& name : names) env.insert(name, QString());
    return env;
}

// The server and clock are new for each test, but Defaults is shared by the whole process. SetUp
// therefore clears both keys, or an install ID or opt-out left by one test would leak into the
// next.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Defaults::shared().remove(QStringLiteral("shareUsageOff"));
        Defaults::shared().remove(QStringLiteral("analyticsInstallID"));
        server.route("/batch/", {"{\"status\":1}", "application/json"});
    }
    std::unique_ptr<Analytics> client(const QProcessEnvironment& env = environment())
    {
        auto analytics = std::make_unique<Analytics>(env);
        analytics->setBatchURL(server.url(QStringLiteral("/batch/")));
        analytics->setArmTimer(clock.arm());
        return analytics;
    }
    // Body of the nth batch request, counted from 0. An index past the end gives an empty object,
    // not a crash, so check the request count first.
    QJsonObject batch(qsizetype n)
    {
        const QList<LocalServer::Request> sent = server.requestsFor("/batch/");
        return QJsonDocument::fromJson(sent.value(n).body).object();
    }

    LocalServer server;
    TestClock clock;
};

TEST_F(AnalyticsTest, AutomatedRunsAndOptingOutSendNothingAndMakeNoInstallID)
{
    // Each variable is tried alone, so any one of them must be enough. Forty events is past the
    // thirty that trigger a send by count, so that path is covered as well as the flush.
    for (const char* name : {"CORBELIA_NO_ANALYTICS", "CORBELIA_LIBRARY", "CORBELIA_DRIVER"}) {
        auto analytics = client(environment({QString::fromLatin1(name)}));
        EXPECT_FALSE(analytics->allowed()) << name << " set to the empty string still counts";
        analytics->start();
        EXPECT_TRUE(analytics->started());
        for (int i = 0; i < 40; ++i) analytics->track(QStringLiteral("search_opened"));
        analytics->flush(true);
        EXPECT_TRUE(analytics->queue().isEmpty());
    }
    Defaults::shared().set(QStringLiteral("shareUsageOff"), true);
    auto off = client();
    // The opt-out is separate from allowed(), which stays true here while track() still queues
    // nothing.
    EXPECT_TRUE(off->allowed());
    off->start();
    off->track(QStringLiteral("search_opened"));
    off->flush(true);
    EXPECT_TRUE(off->started());
    EXPECT_TRUE(off->queue().isEmpty());
    // All four clients share this clock and server, so these checks cover the loop above too.
    EXPECT_EQ(clock.armed(), 0u);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(Defaults::shared().contains(QStringLiteral("analyticsInstallID")));

    // The first run with sharing on is the first launch.
    Defaults::shared().set(QStringLiteral("shareUsageOff"), false);
    auto on = client();
    on->start();
    on->start();
    ASSERT_EQ(on->queue().size(), 1) << "one app_opened however often it starts";
    EXPECT_EQ(on->queue()[0][QStringLiteral("properties")][QStringLiteral("first_launch")], true);
    EXPECT_TRUE(Defaults::shared().contains(QStringLiteral("analyticsInstallID")));
    on->discardPending();
}

TEST_F(AnalyticsTest, TwentyNineEventsWaitForTheTimerAndTheThirtiethSendsThemAll)
{
    auto analytics = client();
    for (int i = 0; i < 29; ++i) analytics->track(QStringLiteral("search_opened"), {{QStringLiteral("n"), i}});
    EXPECT_EQ(clock.armed(), 1u) << "one timer for the whole queue";
    // The clock stood still while the events were queued, so this stops 1 ms short of the 20 s
    // timer.
    clock.advance(std::chrono::milliseconds(19999));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(analytics->queue().size(), 29);

    // Event n = 29 is the thirtieth. The queue empties at once, before the server has answered.
    analytics->track(QStringLiteral("search_opened"), {{QStringLiteral("n"), 29}});
    EXPECT_TRUE(analytics->queue().isEmpty());
    EXPECT_EQ(clock.armed(), 0u) << "the send by count cancels the timer";
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    const QJsonArray sent = batch(0)[QStringLiteral("batch")].toArray();
    ASSERT_EQ(sent.size(), 30);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(sent[i][QStringLiteral("properties")][QStringLiteral("n")], i);

    // The next event arms a new timer, which sends it 20 s later.
    analytics->track(QStringLiteral("search_opened"));
    EXPECT_EQ(clock.armed(), 1u);
    // Armed at 19999 ms, the timer is due at 39999 ms, exactly where this lands; the clock fires
    // timers that are due at the current time.
    clock.advance(std::chrono::seconds(20));
    EXPECT_EQ(clock.armed(), 0u);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(batch(1)[QStringLiteral("batch")].toArray().size(), 1);

    // Sharing switched off: what waits is dropped, never sent.
    analytics->track(QStringLiteral("search_opened"));
    analytics->discardPending();
    EXPECT_EQ(clock.armed(), 0u);
    // Tries both remaining ways out, the timer and a flush; the request count must stay at 2.
    clock.advance(std::chrono::seconds(60));
    analytics->flush(true);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(AnalyticsTest, TheBatchCarriesTheKeyTheEventsAndTheirProperties)
{
    auto analytics = client();
    analytics->track(QStringLiteral("search_result_opened"),
                     {{QStringLiteral("kind"), QStringLiteral("page")},
                      {QStringLiteral("searched"), true},
                      {QStringLiteral("channel"), QStringLiteral("mine")}});
    analytics->track(QStringLiteral("coworker_asked"), {{QStringLiteral("items"), 3}});
    analytics->flush(false);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    const LocalServer::Request request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/batch/");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.headers.contains("authorization")) << "the key travels in the body";

    const QJsonObject body = batch(0);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, and equality also
    // rules out extra keys.
    EXPECT_EQ(body.keys(), (QStringList{"api_key", "batch"}));
    // Only the shape of the key is checked, not its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]{3}_[A-Za-z0-9]{44}$"))
                    .match(body[QStringLiteral("api_key")].toString())
                    .hasMatch());
    const QJsonArray events = body[QStringLiteral("batch")].toArray();
    ASSERT_EQ(events.size(), 2);
    const QJsonObject first = events[0].toObject();
    EXPECT_EQ(first.keys(), (QStringList{"distinct_id", "event", "properties", "timestamp"}));
    EXPECT_EQ(first[QStringLiteral("event")], QStringLiteral("search_result_opened"));
    EXPECT_EQ(first[QStringLiteral("distinct_id")], analytics->installID());
    EXPECT_EQ(Defaults::shared().string(QStringLiteral("analyticsInstallID")), analytics->installID());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(first[QStringLiteral("timestamp")].toString())
                    .hasMatch())
        << first[QStringLiteral("timestamp")].toString().toStdString();

    const QJsonObject properties = first[QStringLiteral("properties")].toObject();
    // Eight of the nine shared properties; the ninth, channel, is checked by value below.
    for (const char* key : {"$lib", "$process_person_profile", "$geoip_disable", "$session_id", "app_version", "build",
                            "os_version", "language"})
        EXPECT_TRUE(properties.contains(QLatin1String(key))) << key;
    // The event passes three properties, but its channel overwrites a shared one, so it adds only
    // two: 9 + 2 = 11.
    EXPECT_EQ(properties.size(), 9 + 2) << "nine super properties, the event's own, channel replaced";
    EXPECT_EQ(properties[QStringLiteral("$lib")], QStringLiteral("corbelia-mac"));
    EXPECT_EQ(properties[QStringLiteral("$process_person_profile")], false);
    EXPECT_EQ(properties[QStringLiteral("$geoip_disable")], true);
    EXPECT_EQ(properties[QStringLiteral("$session_id")], analytics->session());
    EXPECT_EQ(properties[QStringLiteral("channel")], QStringLiteral("mine")) << "the event's value wins";
    EXPECT_EQ(properties[QStringLiteral("kind")], QStringLiteral("page"));
    EXPECT_EQ(properties[QStringLiteral("searched")], true);
    // Major and minor only: 14.5 matches, 14.5.1 does not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))
                    .match(properties[QStringLiteral("os_version")].toString())
                    .hasMatch());
    // This event passed no channel, so it shows the shared value was not changed by the first
    // event's override.
    const QJsonObject second = events[1][QStringLiteral("properties")].toObject();
    EXPECT_EQ(second[QStringLiteral("channel")], QStringLiteral("stable")) << "replaced in that event only";
    EXPECT_EQ(second[QStringLiteral("items")], 3);
}

TEST_F(AnalyticsTest, QuittingWithUnsentEventsWaitsAtMostASecond)
{
    // The server takes the request but holds back the reply, so the flush can end only by giving
    // up. This must be set before the flush.
    server.routeAt("/batch/").hold = true;
    auto analytics = client();
    analytics->track(QStringLiteral("item_created"), {{QStringLiteral("kind"), QStringLiteral("page")}});
    // Measures real time, because the wait inside flush(true) does not run on the test clock,
    // which nobody advances here.
    QElapsedTimer waited;
    waited.start();
    analytics->flush(true);
    const qint64 ms = waited.elapsed();
    EXPECT_EQ(server.requests().size(), 1) << "the batch went out before the wait ended";
    EXPECT_GE(ms, 900) << "it waited for the reply";
    // The quit is held one second at most; the rest is room for a busy
    // machine to wake the process, well short of a second second.
    EXPECT_LT(ms, 1800) << "and gave up on it after a second";
    // Events are not put back in the queue when no reply arrives.
    EXPECT_TRUE(analytics->queue().isEmpty());

    // An empty queue sends nothing and does not wait.
    waited.restart();
    // The route is still held, so sending anything here would take about a second and break the
    // limit below.
    analytics->flush(true);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_LT(waited.elapsed(), 900);
}

} // namespace
