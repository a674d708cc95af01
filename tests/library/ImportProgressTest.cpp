// When the progress toast of an addition shows, what it says and how often it changes.

#include "interface/InterfaceServices.h"
#include "interface/Toasts.h"
#include "library/ImportProgress.h"
#include "library/Library.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Time is a plain number here: the tests add seconds to `clock` and the progress reads it, so
// nothing sleeps and each moment is exact. ImportProgress's clock and the shared toasts outlive a
// test, so they are set up before each one and put back after it.
class ImportProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setToolServer(false);
        InterfaceServices::registerWithLibrary();
        Toasts::shared().resetForTesting();
        // The lambda captures `this` and reads the member anew at each call, so a later `clock +=
        // …` counts at once. TearDown has to take it out again, or it would point into a destroyed
        // fixture.
        ImportProgress::setClockForTesting([this] { return clock; });
    }
    void TearDown() override
    {
        ImportProgress::setClockForTesting(nullptr);
        setToolServer(false);
        Toasts::shared().resetForTesting();
    }
    // Gives no value when there is no toast, which stays distinct from a toast whose title is
    // empty.
    std::optional<QString> shown() const
    {
        const Toasts::Toast* toast = Toasts::shared().latest();
        return toast ? std::optional(toast->title) : std::nullopt;
    }
    double clock = 1000;
};

TEST_F(ImportProgressTest, AShortAdditionShowsNothing)
{
    ImportProgress progress;
    // All the calls below happen 0.9 s after the start. Even the finished count brings up no toast
    // that early.
    clock += 0.9;
    progress.noteFound(500);
    progress.setTotal(500);
    progress.noteDone(250);
    progress.noteDone(500);
    progress.finish();
    EXPECT_TRUE(Toasts::shared().items().empty());
}

TEST_F(ImportProgressTest, ReportsEveryThirdOfASecondChangeTheToastAtEverySecondOne)
{
    ImportProgress progress;
    clock += 1.0;
    std::vector<std::optional<QString>> seen;
    // The reports come 1.3, 1.6, 1.9, 2.2, 2.5 and 2.8 s after the start. The text changes at 1.3,
    // 1.9 and 2.5: a gap of 0.6 s is enough for a change, one of 0.3 s is not.
    for (int i = 1; i <= 6; ++i) {
        clock += 0.3;
        progress.noteFound(i * 100);
        seen.push_back(shown());
    }
    const auto looking = [](int n) { return ImportProgress::lookingText(n); };
    EXPECT_EQ(seen, (std::vector<std::optional<QString>>{looking(100), looking(100), looking(300), looking(300),
                                                         looking(500), looking(500)}));
    EXPECT_EQ(Toasts::shared().items().size(), 1u) << "one toast, refreshed";

    // Once the total is known the looking stops, and the same toast turns into the adding text.
    progress.setTotal(1000);
    // Enough time for a change passes here, so the known total is what keeps the looking text in
    // place. The count itself still moves on to 900.
    clock += 0.6;
    progress.noteFound(900);
    EXPECT_EQ(progress.found(), 900);
    EXPECT_EQ(shown(), looking(500));
    // Comes at the same clock time as the ignored report above and still changes the text, so that
    // report did not use up the interval.
    progress.noteDone(10);
    EXPECT_EQ(shown(), QStringLiteral("Adding 10 of ") + QLocale().toString(1000) + QStringLiteral(" items…"));
    EXPECT_EQ(Toasts::shared().items().size(), 1u);
    clock += 0.6;
    progress.noteDone(1000);
    EXPECT_EQ(shown(), QStringLiteral("Adding 10 of ") + QLocale().toString(1000) + QStringLiteral(" items…"))
        << "no update once everything is added";

    progress.finish();
    EXPECT_TRUE(Toasts::shared().items().empty());
    EXPECT_FALSE(progress.toast());
    // Far beyond any delay, so the finish alone keeps the toast away.
    clock += 5;
    progress.noteFound(2000);
    EXPECT_TRUE(Toasts::shared().items().empty()) << "nothing after the end";
}

TEST_F(ImportProgressTest, TheTextsCountItems)
{
    EXPECT_EQ(ImportProgress::lookingText(0), QStringLiteral("Looking through what’s being added…"));
    EXPECT_EQ(ImportProgress::lookingText(1), QStringLiteral("Looking through 1 item…"));
    EXPECT_EQ(ImportProgress::lookingText(2), QStringLiteral("Looking through 2 items…"));
    // With a total the noun follows the total and not the count: "1 of 1 item", but "1 of 5
    // items".
    EXPECT_EQ(ImportProgress::addingText(1, 1), QStringLiteral("Adding 1 of 1 item…"));
    EXPECT_EQ(ImportProgress::addingText(1, 5), QStringLiteral("Adding 1 of 5 items…"));
    EXPECT_EQ(ImportProgress::addingText(1, std::nullopt), QStringLiteral("Adding 1 item…"));
    EXPECT_EQ(ImportProgress::addingText(3, std::nullopt), QStringLiteral("Adding 3 items…"));
    EXPECT_EQ(ImportProgress::lookingText(12345),
              QStringLiteral("Looking through ") + QLocale().toString(12345) + QStringLiteral(" items…"));
}

TEST_F(ImportProgressTest, TheToolServerShowsNoToastButKeepsCounting)
{
    setToolServer(true);
    ImportProgress progress;
    // Late enough for a toast in the other tests, so its absence here comes from the tool server
    // setting.
    clock += 2;
    progress.noteFound(40);
    progress.noteDone(7);
    EXPECT_TRUE(Toasts::shared().items().empty());
    EXPECT_EQ(progress.found(), 40);
    EXPECT_EQ(progress.done(), 7);
}

TEST_F(ImportProgressTest, DoneAndTotalNotifyOnlyWhenTheyChange)
{
    ImportProgress progress;
    int done = 0, total = 0;
    QObject::connect(&progress, &ImportProgress::doneChanged, [&] { ++done; });
    QObject::connect(&progress, &ImportProgress::totalChanged, [&] { ++total; });
    // Done starts at 0, so the first call changes nothing, 3 does, and the repeated 3 does not:
    // one signal. The total starts without a value, and 0 differs from that, so of its three calls
    // the middle one signals.
    progress.noteDone(0);
    progress.noteDone(3);
    progress.noteDone(3);
    progress.setTotal(std::nullopt);
    progress.setTotal(0);
    progress.setTotal(0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(total, 1);
}

} // namespace
} // namespace corbelia::test
