// The slots through which higher layers provide the library's services, and
// the guard tests use to put a stand-in in and take it out again.

#include "library/SearchIndexing.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

struct Passes : TextIndexer {
    int passes = 0;
    void schedule() override { ++passes; }
};

// Static, so that the expectation of a fatal failure below may name them.
Passes application, standIn;

void failsWithTheStandInRegistered()
{
    const ScopedProvider<TextIndexer> guard(&standIn);
    ASSERT_EQ(TextIndexer::current(), &standIn);
    ASSERT_TRUE(false) << "the test ends here";
}

TEST(ProvidedTest, TheGuardPutsBackTheProviderBeforeItEvenWhenAnAssertionEndsTheTestEarly)
{
    const ScopedProvider<TextIndexer> registered(&application);
    EXPECT_FATAL_FAILURE(failsWithTheStandInRegistered(), "the test ends here");
    EXPECT_EQ(TextIndexer::current(), &application);
}

TEST(ProvidedTest, NestedGuardsUnwindInTurnAndAnEmptySlotIsNoProvider)
{
    ASSERT_EQ(TextIndexer::current(), nullptr);
    {
        const ScopedProvider<TextIndexer> outer(&application);
        {
            const ScopedProvider<TextIndexer> inner(&standIn);
            const ScopedProvider<TextIndexer> none(nullptr); // a test that wants the library without one
            EXPECT_EQ(TextIndexer::current(), nullptr);
        }
        EXPECT_EQ(TextIndexer::current(), &application);
        // Each interface has a slot of its own.
        EXPECT_EQ(SearchIndexing::current(), nullptr);
    }
    EXPECT_EQ(TextIndexer::current(), nullptr);
}

} // namespace
} // namespace corbelia
