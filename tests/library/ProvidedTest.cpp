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

// A yes-or-no question, the shape most of the window's services ask.
struct Door {
    virtual ~Door() = default;
    virtual bool open() = 0;
};

struct HeldDoor : Door {
    bool answer = false;
    int asked = 0;
    bool open() override
    {
        ++asked;
        return answer;
    }
};

TEST(ProvidedTest, AQuestionWithoutAProviderGetsTheAnswerGivenForNoneAndOtherwiseTheProvidersOwn)
{
    EXPECT_FALSE(askProvider(&Door::open));
    EXPECT_TRUE(askProvider(&Door::open, true));
    HeldDoor door;
    const ScopedProvider<Door> guard(&door);
    for (const bool answer : {false, true}) {
        door.answer = answer;
        EXPECT_EQ(askProvider(&Door::open, !answer), answer);
    }
    EXPECT_EQ(door.asked, 2);
}

} // namespace
} // namespace corbelia
