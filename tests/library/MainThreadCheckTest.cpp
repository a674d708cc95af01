// The main-thread check: work meant for the main thread, called from a
// worker, ends the process in the builds that carry the check.

#include "library/ImportProgress.h"
#include "platform/MainThread.h"

#include <gtest/gtest.h>
#include <thread>

namespace corbelia::test {
namespace {

void noteFromWorker(ImportProgress& progress)
{
    std::thread worker([&] { progress.noteDone(1); });
    worker.join();
}

TEST(MainThreadCheckDeathTest, AMainThreadOperationCalledFromAWorkerEndsTheProcess)
{
    if (!mainThreadChecks()) GTEST_SKIP() << "this build has no main-thread checks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ImportProgress progress(3);
    progress.noteDone(1); // on the main thread: fine
    EXPECT_DEATH(noteFromWorker(progress), "main-thread check failed: noteDone ran off the main thread");
}

} // namespace
} // namespace corbelia::test
