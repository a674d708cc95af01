/*
 * Checks how formatLine fills in a format, and that log writes to standard error when
 * CORBELIA_DRIVER is set. The second test depends on its order: the variable has to be set before
 * logsToConsole is first asked, because that answer then holds for the rest of the process.
 */
#include "platform/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

using namespace corbelia;

TEST(LogTest, FormatsLikeThePlatformFormatterWithoutALocale)
{
    // 12.6 under %.0f rounds to 13, and %@ takes a number as well as a text. 1 shifted left by 40
    // is 1099511627776, too large for 32 bits, so %lld must keep the full width. An argument that
    // is not there reads as (null).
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

// Each test runs in a process of its own (the variable is read once).
TEST(LogTest, UnderTheDriverLinesGoToStandardErrorAsWritten)
{
    setenv("CORBELIA_DRIVER", "", 1);
    EXPECT_TRUE(logsToConsole());
    unsetenv("CORBELIA_DRIVER");
    EXPECT_TRUE(logsToConsole()); // read once, even when empty
    testing::internal::CaptureStderr();
    log(QStringLiteral("library: %d%% of %@"), 50, QStringLiteral("x"));
    // Without arguments no conversion is read: the line stands as written.
    log(QStringLiteral("plain 100%d"));
    log(QStringLiteral("housekeeping: 100%s done %@ %d"));
    const std::string err = testing::internal::GetCapturedStderr();
    // Searched for rather than compared whole, since the line also carries other text, such as the
    // process number checked last.
    EXPECT_NE(err.find("library: 50% of x\n"), std::string::npos) << err;
    EXPECT_NE(err.find("plain 100%d\n"), std::string::npos) << err;
    EXPECT_NE(err.find("housekeeping: 100%s done %@ %d\n"), std::string::npos) << err;
    EXPECT_NE(err.find(QStringLiteral("[%1]").arg(getpid()).toStdString()), std::string::npos) << err;
}
