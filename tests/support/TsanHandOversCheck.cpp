// The ThreadSanitizer tree's own check: work handed to Qt's pools, to a
// concurrent run and through a semaphore reads what the giving thread wrote
// without a report, while two threads that write and read one value with
// nothing between them are still reported. Run with "race" it does the
// latter; the test expects the report.

#include <QCoreApplication>
#include <QFuture>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

int unguarded;

// Each round's values are new and written just before they are handed over,
// as a band's plan is each frame; the pool's threads stay from round to round.
int handOvers(bool race)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    pool.setExpiryTimeout(-1);
    long sum = 0;
    for (int round = 0; round < 500; ++round) {
        std::vector<int> plan(3, round);
        std::mutex lock;
        std::condition_variable changed;
        std::vector<int> seen(3);
        int busy = 3;
        for (int part = 0; part < 3; ++part)
            pool.start([&, part] {
                seen[part] = plan[part];
                if (race && part == 0) ++unguarded;
                const std::lock_guard<std::mutex> held(lock);
                --busy;
                changed.notify_one();
            });
        if (race) sum += unguarded;
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return busy == 0; });
        for (int value : seen) sum += value;
    }
    for (int round = 0; round < 50; ++round) {
        std::vector<int> input(100, round);
        QFuture<int> done = QtConcurrent::run(&pool, [&input] {
            int total = 0;
            for (int value : input) total += value;
            return total;
        });
        sum += done.result();
    }
    for (int round = 0; round < 50; ++round) {
        QSemaphore ready;
        std::vector<int> made;
        pool.start([&] {
            made.assign(10, round);
            ready.release();
        });
        ready.acquire();
        sum += made.back();
    }
    std::printf("%ld\n", sum);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return handOvers(argc > 1 && std::strcmp(argv[1], "race") == 0);
}
