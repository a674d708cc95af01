// The guards tests use to put back what they change of the process: a
// variable, a switch behind a setter, an environment variable.

#include "support/Scoped.h"
#include "support/TestSupport.h"

#include <QString>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// Static, so that the expectation of a fatal failure below may reach them.
std::function<int()> hook = [] { return 1; };
int switchedOff = 0;
const char* const variable = "CORBELIA_SCOPED_TEST";
const char* const absent = "CORBELIA_SCOPED_TEST_ABSENT";

void failsWithEveryStandInInPlace()
{
    const Restore keepHook(hook);
    hook = [] { return 2; };
    const AtExit off([] { ++switchedOff; });
    const ScopedEnvironment set(variable, QByteArray("stand-in"));
    const ScopedEnvironment unset(absent, QByteArray("made for the test"));
    ASSERT_EQ(hook(), 2);
    ASSERT_EQ(qgetenv(variable), QByteArray("stand-in"));
    ASSERT_TRUE(false) << "the test ends here";
}

TEST(ScopedTest, EveryGuardPutsBackWhatWasThereEvenWhenAnAssertionEndsTheTestEarly)
{
    qputenv(variable, "the application's");
    qunsetenv(absent);
    EXPECT_FATAL_FAILURE(failsWithEveryStandInInPlace(), "the test ends here");
    EXPECT_EQ(hook(), 1);
    EXPECT_EQ(switchedOff, 1);
    EXPECT_EQ(qgetenv(variable), QByteArray("the application's"));
    EXPECT_FALSE(qEnvironmentVariableIsSet(absent)) << "a variable that was not there goes again";
    qunsetenv(variable);
}

TEST(ScopedTest, AVariableSetToNothingComesBackSetToNothing)
{
    qputenv(variable, "");
    {
        const ScopedEnvironment gone(variable, std::nullopt);
        EXPECT_FALSE(qEnvironmentVariableIsSet(variable));
    }
    EXPECT_TRUE(qEnvironmentVariableIsSet(variable));
    EXPECT_TRUE(qgetenv(variable).isEmpty());
    qunsetenv(variable);
}

} // namespace
} // namespace corbelia::test
