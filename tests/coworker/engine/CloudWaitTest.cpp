/*
 * Runs the waiting and starting of cloud downloads against an ArrivingCloud, which the fixture
 * installs as the provider. The tests read the outcome from the returned list of files still
 * missing and from what the cloud noted.
 */
#include "ArrivingCloud.h"

#include "coworker/engine/CloudWait.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

class CloudWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The files really exist on disk; only the cloud's answer makes one a placeholder.
        for (const char* name : {"here.pdf", "soon.pdf", "never.pdf", "refused.pdf"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(writeFile(path, "x"));
        }
        CloudProvider::install(cloud);
    }
    // Takes the cloud out again so that later tests do not meet it.
    void TearDown() override { CloudProvider::install(nullptr); }
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder;
    std::shared_ptr<ArrivingCloud> cloud = std::make_shared<ArrivingCloud>();
};

TEST_F(CloudWait, WaitsInShortPausesUntilTheFilesArriveOrTheLimit)
{
    // Files on disk: nothing is started and no time passes.
    EXPECT_EQ(waitForCloudDownload({path("here.pdf")}, 2), QStringList());
    EXPECT_TRUE(cloud->started.isEmpty());
    EXPECT_EQ(cloud->now(), 0);

    cloud->add(path("soon.pdf"), 0.4);
    EXPECT_EQ(waitForCloudDownload({path("here.pdf"), path("soon.pdf")}, 2), QStringList());
    EXPECT_EQ(cloud->started, QStringList{path("soon.pdf")});
    // The clock reads 0.15, 0.30 and 0.45, and 0.45 is the first check past 0.4.
    EXPECT_NEAR(cloud->now(), 0.45, 1e-9); // three pauses of 0.15 s

    cloud->add(path("never.pdf"), 1e9);
    const double before = cloud->now();
    EXPECT_EQ(waitForCloudDownload({path("never.pdf")}, 1), QStringList{path("never.pdf")});
    EXPECT_GE(cloud->now() - before, 1.0);
    // The wait may overrun its limit by at most one pause.
    EXPECT_LE(cloud->now() - before, 1.15 + 1e-9);

    // With no time left the download is still asked for, and nothing waits.
    const double spent = cloud->now();
    EXPECT_EQ(waitForCloudDownload({path("never.pdf")}, -3), QStringList{path("never.pdf")});
    EXPECT_EQ(cloud->now(), spent);
    // Once for each of the two waits, not once for each pause.
    EXPECT_EQ(cloud->started.count(path("never.pdf")), 2);
}

TEST_F(CloudWait, ARefusedDownloadIsFetchedByReadingTheFile)
{
    cloud->add(path("refused.pdf"), 1e9, true);
    // The file is reported missing even though reading it was set off.
    EXPECT_EQ(waitForCloudDownload({path("refused.pdf")}, 0), QStringList{path("refused.pdf")});
    // The read may come after the call has returned, so the test waits for it.
    EXPECT_TRUE(waitUntil([this] { return cloud->touched == 1; }));

    // Starting alone leaves a file on disk be.
    startCloudDownload(path("here.pdf"));
    startCloudDownload(path("refused.pdf"));
    // The outer brackets keep the macro from splitting the list at its comma.
    EXPECT_EQ(cloud->started, (QStringList{path("refused.pdf"), path("refused.pdf")}));
}

} // namespace
} // namespace corbelia::test
