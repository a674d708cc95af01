// The ThreadSanitizer tree's own check: work handed to Qt's pools, to a
// concurrent run and through a semaphore reads what the giving thread wrote
// without a report, while two threads that write and read one value with
// nothing between them are still reported. Run with "race" it does the
// latter; the test expects the report. Both come after a child program
// started while the pool's threads run, as a test's shell command is.

#include <QCoreApplication>
#include <QFuture>
#include <QProcess>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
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
    {
        QSemaphore started;
        pool.start([&] { started.release(); });
        started.acquire();
    }
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    if (!child.waitForFinished(30000)) {
        std::fprintf(stderr, "the child program did not end\n");
        return 1;
    }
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
    // Work handed back to the main thread's loop, as a background result is:
    // it changes what it holds as it runs there, and is let go by whichever
    // thread lets go of it last, at times the one that handed it over, once
    // the main thread is done with it.
    for (int round = 0; round < 2000; ++round) {
        std::atomic<bool> ran{false};
        pool.start([&ran, &sum] {
            std::function<void()> work = [held = std::make_shared<long>(1), &ran, &sum]() mutable {
                sum += *held;
                held.reset();
                ran = true;
            };
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        });
        while (!ran) QCoreApplication::processEvents();
        pool.waitForDone();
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
