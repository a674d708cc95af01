#include "media/PaintBands.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace corbelia::test {

// Runs one after another, of every size against the threads (none, one,
// fewer parts than threads, as many, many more), each do every part once,
// on several threads where they can, and hand every part over once on the
// calling thread, after the part is done; the helpers asleep between runs
// wake for the next, however soon it comes.
TEST(PaintBands, EachRunDoesEveryPartOnceAndHandsItOver)
{
    const int threads = PaintBands::threads();
    const std::vector<int> counts{0, 1, 2, threads - 1, threads, threads + 1, 3 * threads, 97};
    QThread* const caller = QThread::currentThread();
    std::set<QThread*> seen;
    for (int round = 0; round < 40; ++round) {
        const int count = counts[size_t(round) % counts.size()];
        std::vector<std::atomic<int>> did(static_cast<size_t>(count));
        std::vector<int> handed(size_t(count), 0);
        std::vector<QThread*> by(size_t(count), nullptr);
        bool handedBeforeDone = false;
        PaintBands::run(
            count,
            [&](int i) {
                by[size_t(i)] = QThread::currentThread();
                // Some work, so that the helpers take some parts.
                volatile double sum = 0;
                for (int k = 0; k < 20000; ++k) sum = sum + k * 0.5;
                did[size_t(i)].fetch_add(1);
            },
            [&](int i) {
                EXPECT_EQ(QThread::currentThread(), caller);
                handedBeforeDone = handedBeforeDone || did[size_t(i)].load() != 1;
                ++handed[size_t(i)];
            });
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(did[size_t(i)].load(), 1) << "round " << round << ", part " << i << " of " << count;
            EXPECT_EQ(handed[size_t(i)], 1) << "round " << round << ", part " << i << " of " << count;
            seen.insert(by[size_t(i)]);
        }
        EXPECT_FALSE(handedBeforeDone) << "round " << round;
    }
    if (threads > 1) {
        EXPECT_GT(seen.size(), 1u) << "the helpers took parts";
    }
}

} // namespace corbelia::test
