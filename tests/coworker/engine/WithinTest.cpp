#include "coworker/engine/Within.h"
#include "support/TestSupport.h"

#include <QList>
#include <QTimer>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Answer = std::function<void(QList<int>)>;

TEST(Within, GivesTheAnswerOrNoneWhenTheLimitComesFirstAndSettlesOnce)
{
    QList<std::optional<QList<int>>> seen;
    const auto record = [&seen](std::optional<QList<int>> value) { seen << value; };

    // An empty answer is an answer, not a time-out.
    within<QList<int>>(
        0.1, [](Answer answer) { answer({}); }, record);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0), QList<int>());

    within<QList<int>>(
        0.1, [](Answer answer) { QTimer::singleShot(10, [answer] {
                                     answer({1, 2});
                                 }); }, record);
    ASSERT_TRUE(waitUntil([&seen] { return seen.size() == 2; }));
    EXPECT_EQ(seen.at(1), (QList<int>{1, 2}));

    // Too late: none, and the late answer is dropped when it comes.
    bool answered = false;
    within<QList<int>>(
        0.01,
        [&answered](Answer answer) {
            QTimer::singleShot(200, [answer, &answered] {
                answer({3});
                answered = true;
            });
        },
        record);
    ASSERT_TRUE(waitUntil([&answered] { return answered; }));
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(2), std::nullopt);
    // The timers of the answers that came in time have fired since, and did nothing.
    EXPECT_FALSE(waitUntil([&seen] { return seen.size() > 3; }, std::chrono::milliseconds(150)));
}

} // namespace
} // namespace corbelia::test
