#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The time stamp of a "TestDriver mark" reply.
double markTime(const std::optional<QString>& reply)
{
    return reply ? reply->section(u' ', -1).toDouble() : -1;
}

TEST(DriverEndToEnd, TheFrameRunsTheFileInOrderWithItsWaits)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"mark one", "wait 1", "mark two", "mark three", "wait half", "mark four", "zz not a verb",
                           "wait", "lib undo", "lib bogus x", "lib move card7", "lib fan a", "   ", "status", "mark five"}));
    const auto one = app.waitForReply(QStringLiteral("^TestDriver mark one \\d+\\.\\d{3}$"));
    const auto two = app.waitForReply(QStringLiteral("^TestDriver mark two "));
    const auto three = app.waitForReply(QStringLiteral("^TestDriver mark three "));
    const auto four = app.waitForReply(QStringLiteral("^TestDriver mark four "));
    ASSERT_TRUE(one && two && three && four) << app.output().toStdString();
    EXPECT_GE(markTime(two) - markTime(one), 0.95);
    EXPECT_GE(markTime(four) - markTime(three), 0.45);

    // Unknown verbs, and "wait" and "lib" lines with too few words, get no reply.
    EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: no lib verb bogus$")),
              QStringLiteral("TestDriver: no lib verb bogus"));
    EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: no lib verb move$")),
              QStringLiteral("TestDriver: no lib verb move"));
    EXPECT_EQ(app.waitForReply(QStringLiteral("^TestDriver: no lib verb fan$")),
              QStringLiteral("TestDriver: no lib verb fan"));
    const auto status = app.waitForReply(QStringLiteral("^TestDriver status: "));
    ASSERT_TRUE(status);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TestDriver status: active (true|false), key (true|false), "
                                                  "updates off, build .+$"))
                    .match(*status)
                    .hasMatch())
        << status->toStdString();
    ASSERT_TRUE(app.waitForReply(QStringLiteral("^TestDriver mark five ")));
    for (const QString& reply : app.replies()) {
        EXPECT_FALSE(reply.contains(u"zz")) << reply.toStdString();
        EXPECT_FALSE(reply.contains(u"undo")) << reply.toStdString();
    }

    // A line appended later runs with nothing else to nudge it.
    app.append(QStringLiteral("mark appended"));
    const double appendedAt = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    const auto appended = app.waitForReply(QStringLiteral("^TestDriver mark appended "));
    ASSERT_TRUE(appended);
    EXPECT_LT(markTime(appended) - appendedAt, 3.0);
}

TEST(DriverEndToEnd, TheMetersReportBesideTheCommandFileAndInTheLog)
{
    test::AppProcess app;
    ASSERT_TRUE(app.start({"perf begin", "stalls begin", "wait 0.2", "perf end", "perf end second extra",
                           "stalls end run"}));
    const auto stalls = app.waitForReply(
        QStringLiteral("^TestDriver stalls run: \\d+ passes of 40 ms or more over \\d+ ms; longest \\d+ ms; all \\[.*\\]$"));
    ASSERT_TRUE(stalls) << app.output().toStdString();
    const QList<QByteArray> lines = test::readFile(app.commandFile() + QStringLiteral(".perf")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression line(QStringLiteral(
        "^%1 main CPU \\d+ ms over \\d+ ms wall \\(\\S+%\\); busy passes \\d+: p50 \\d+\\.\\d p90 \\d+\\.\\d max \\d+\\.\\d ms$"));
    EXPECT_TRUE(QRegularExpression(line.pattern().arg(QString())).match(QString::fromUtf8(lines[0])).hasMatch())
        << lines[0].constData();
    EXPECT_TRUE(QRegularExpression(line.pattern().arg(QStringLiteral("second")))
                    .match(QString::fromUtf8(lines[1]))
                    .hasMatch())
        << lines[1].constData();
}

TEST(DriverEndToEnd, ACommandFileOthersCanWriteNeverDrivesTheApplication)
{
    test::AppProcess app;
    ASSERT_TRUE(test::writeFile(app.commandFile(), "mark early\n"));
    ASSERT_EQ(chmod(QFile::encodeName(app.commandFile()).constData(), 0666), 0);
    ASSERT_TRUE(app.start());
    const auto refused = app.waitForReply(QStringLiteral("^TestDriver: not started: "));
    ASSERT_TRUE(refused) << app.output().toStdString();
    EXPECT_EQ(*refused, QStringLiteral("TestDriver: not started: the command file ") + app.commandFile() +
                            QStringLiteral(" can be written by other users"));
    // The refusal comes at launch; had the driver started, its first tick would follow within 30 ms.
    EXPECT_FALSE(app.waitForReply(QStringLiteral("^TestDriver mark"), 500ms));
}

} // namespace
