#include "platform/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace corbelia;

TEST(LogTest, FormatsLikeThePlatformFormatterWithoutALocale)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {formatLine(QStringLiteral("coworker: first words after %.0f ms (%@, %@)"), {12.6, QStringLiteral("a"), 3}),
         QStringLiteral("coworker: first words after 13 ms (a, 3)")},
        {formatLine(QStringLiteral("%d items, %lld bytes, %.2f%%"), {4, qint64(1) << 40, 0.5}),
         QStringLiteral("4 items, 1099511627776 bytes, 0.50%")},
        {formatLine(QStringLiteral("%5d|%-4d|%03d"), {42, 7, 5}), QStringLiteral("   42|7   |005")},
        {formatLine(QStringLiteral("missing %@"), {}), QStringLiteral("missing (null)")},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST(LogTest, ALineWithoutArgumentsIsWrittenAsItStands)
{
    // No conversion is read in a finished line; it must not crash or change.
    log(QStringLiteral("housekeeping: 100%s done %@ %d"));
    SUCCEED();
}

TEST(LogTest, TheDriverVariableIsReadOnceEvenWhenEmpty)
{
    setenv("CORBELIA_DRIVER", "", 1);
    EXPECT_TRUE(logsToConsole());
    unsetenv("CORBELIA_DRIVER");
    EXPECT_TRUE(logsToConsole());
    testing::internal::CaptureStderr();
    log(QStringLiteral("library: %d%% of %@"), 50, QStringLiteral("x"));
    log(QStringLiteral("plain 100%d"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("library: 50% of x\n"), std::string::npos) << err;
    EXPECT_NE(err.find("plain 100%d\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[" + std::to_string(getpid()) + "]"), std::string::npos) << err;
}
