// The small rules of bringing items in: MIME guesses and room on the disk.

#include "library/Library.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

TEST(BringInRules, TheMimeTypeGuessPrefersPlainTextForTextFiles)
{
    struct Case {
        const char* name;
        std::optional<QString> declared;
        const char* expected;
    };
    // A declared type wins over the name, as image/x-custom does for photo.jpg, but
    // application/octet-stream tells nothing and gives way to the guess.
    for (const Case& c : {
             Case{"notes.txt", std::nullopt, "text/plain"},
             Case{"README.md", std::nullopt, "text/markdown"},
             Case{"data.json", std::nullopt, "application/json"},
             Case{"config.yaml", QStringLiteral("application/octet-stream"), "application/x-yaml"},
             Case{"run.sh", std::nullopt, "text/plain"}, // application/x-shellscript names no text format
             Case{"vector.svg", std::nullopt, "image/svg+xml"},
             Case{"Main.kt", std::nullopt, "text/x-kotlin"},
             Case{"script.JS", std::nullopt, "text/javascript"},
             Case{"photo.jpg", QStringLiteral("image/x-custom"), "image/x-custom"},
             Case{"photo.jpg", std::nullopt, "image/jpeg"},
             Case{"no extension", std::nullopt, "application/octet-stream"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileArrivals::guessMimeType(QString::fromUtf8(c.name), c.declared), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(indexerTextExtensions().size(), 40);
}

TEST(BringInRules, RoomOnTheDiskIsReadOnlyWhenTheEstimateRunsShort)
{
    constexpr qint64 gibibyte = 1'073'741'824;
    int reads = 0;
    // The hook set below captures a local counter by reference, so it must not stay installed
    // after this test.
    const test::Restore capacity(FileArrivals::availableCapacityForTesting());
    FileArrivals::availableCapacityForTesting() = [&](const QString&) { return ++reads == 1 ? gibibyte + 1000 : gibibyte + 500; };
    std::optional<qint64> estimate;
    // The estimate starts empty, so the first call reads the disk and takes its 600 bytes off:
    // 1000 - 600 leaves 400 above one gibibyte. That gibibyte is a reserve which must stay free.
    EXPECT_TRUE(FileArrivals::hasRoom(600, QStringLiteral("/x"), estimate));
    EXPECT_EQ(estimate, gibibyte + 400);
    // Taking 400 more leaves exactly the reserve, which still counts as room and needs no new
    // reading.
    EXPECT_TRUE(FileArrivals::hasRoom(400, QStringLiteral("/x"), estimate));
    EXPECT_EQ(reads, 1);
    // Now the estimate is short by 600, so the disk is read again. 500 above the reserve is still
    // too little, and the refused request is not taken off the new estimate.
    EXPECT_FALSE(FileArrivals::hasRoom(600, QStringLiteral("/x"), estimate)) << "read again, still too little";
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(estimate, gibibyte + 500);

    EXPECT_TRUE(FileArrivals::isOutOfSpace(ENOSPC));
    EXPECT_TRUE(FileArrivals::isOutOfSpace(EDQUOT));
    EXPECT_FALSE(FileArrivals::isOutOfSpace(EACCES));
}

} // namespace
} // namespace corbelia::test
