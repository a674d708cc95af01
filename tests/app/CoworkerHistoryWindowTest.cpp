// How the coworker's list of earlier conversations is read in the window:
// on the spot when the panel opens before the deferred read, as the table's
// page in its own order; or by the deferred read, which leaves alone what
// was saved while its turns were decoded. Each test needs a process of its
// own, as each run of the application reads its list once.
#include "AppTestSupport.h"
#include "../coworker/StoredConversations.h"
#include "coworker/Coworker.h"
#include "library/Library.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <functional>
#include <mutex>
#include <vector>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Holds whatever is scheduled on the background clock until the test lets
// it run, so the deferred read comes exactly when the test says.
class HeldClock final : public Clock {
public:
    HeldClock() { Clock::use(this); }
    ~HeldClock() override { Clock::use(nullptr); }
    double now() override { return 0; }
    void after(double, std::function<void()> work) override
    {
        std::lock_guard held(m_lock);
        m_due.push_back(std::move(work));
    }
    void release()
    {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard held(m_lock);
            due.swap(m_due);
        }
        for (auto& work : due) work();
    }

private:
    std::mutex m_lock;
    std::vector<std::function<void()>> m_due;
};

QStringList listedTitles()
{
    QStringList titles;
    for (const CoworkerThread& thread : Coworker::shared().listed()) titles << thread.title;
    return titles;
}

class CoworkerHistoryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Coworker::shared().observing()) GTEST_SKIP() << "the list was read already in this process";
        root = test::openTestWindow();
        SQLite* db = Library::shared().db();
        ASSERT_TRUE(db);
        test::storeEarlierConversations(*db);
    }
    void TearDown() override
    {
        Coworker::shared().stop();
        Coworker::shared().close();
        delete root;
    }
    HeldClock clock;
    RootView* root = nullptr;
};

} // namespace

TEST_F(CoworkerHistoryWindow, OpenedBeforeTheDeferredReadThePanelTakesTheTablesPageInItsOwnOrder)
{
    Coworker& coworker = Coworker::shared();
    coworker.open();
    // Newest first as the table gives them, the one without a time last
    // and the one whose turns do not read left out.
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("Half way"), QStringLiteral("Yesterday"), QStringLiteral("Undated")}));
    const CoworkerThread halfWay = coworker.listed().first();
    ASSERT_EQ(halfWay.turns.size(), 1);
    EXPECT_TRUE(halfWay.turns.first().done);
    EXPECT_EQ(halfWay.turns.first().error, QStringLiteral("Stopped.")) << "it was streaming when the earlier run quit";

    // The deferred read finds the list read and changes nothing.
    clock.release();
    QCoreApplication::processEvents();
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("Half way"), QStringLiteral("Yesterday"), QStringLiteral("Undated")}));

    // The next save puts the list in order: the one without a time counts
    // as active when it was read, newest of all.
    coworker.commitRename(coworker.listed().at(1).id, QStringLiteral("The day before"));
    EXPECT_EQ(listedTitles(),
              (QStringList{QStringLiteral("Undated"), QStringLiteral("Half way"), QStringLiteral("The day before")}));
}

TEST_F(CoworkerHistoryWindow, AConversationSavedWhileTheDeferredReadDecodesIsKeptAsItIs)
{
    for (const char* place : {"/usr/local/bin/claude", "/opt/homebrew/bin/claude", "/home/linuxbrew/.linuxbrew/bin/claude"})
        if (QFileInfo(place).exists()) GTEST_SKIP() << place << " is installed on this machine";
    qputenv("SHELL", "/bin/true"); // a login shell that knows no tool
    Coworker& coworker = Coworker::shared();
    // The deferred read queries the table and hands the turns to another
    // thread; before their decoding comes back, the person opens the panel,
    // asks and stops at once, which stores the new conversation as it ends.
    clock.release();
    coworker.ask(QStringLiteral("What is due this week?"));
    const QString asked = coworker.thread().id;
    coworker.stop();
    ASSERT_FALSE(coworker.running());
    ASSERT_EQ(listedTitles(), QStringList{QStringLiteral("What is due this week?")})
        << "the decoded turns came back before the request was sent";

    ASSERT_TRUE(test::waitUntil([] { return listedTitles().contains(QStringLiteral("Half way")); }))
        << listedTitles().join(u'|').toStdString();
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("What is due this week?"), QStringLiteral("Undated"),
                                           QStringLiteral("Half way"), QStringLiteral("Yesterday")}));
    const CoworkerThread kept = coworker.listed().first();
    EXPECT_EQ(kept.id, asked);
    ASSERT_EQ(kept.turns.size(), 1);
    EXPECT_EQ(kept.turns.first().question, QStringLiteral("What is due this week?"));
    EXPECT_TRUE(kept.turns.first().done);
}
