/*
 * Runs the shared ScreenGrab against real widgets and real files: a widget is grabbed, the picture
 * is queued for writing under a request's name, and files are removed by name or by age.
 * writeFile() answers with a path before the file need exist, so a test that reads the file first
 * drains ScreenGrab::queue(). The grab object is shared by the whole process, so its token is
 * compared with an earlier reading, not with a fixed number. The quit test runs this same binary
 * again as a child, because what it checks happens while the application object is being
 * destroyed.
 */
#include "coworker/engine/ScreenGrab.h"
#include "coworker/runner/CoworkerRunner.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdio>
#include <sys/stat.h>
#include <utime.h>

using namespace corbelia;

namespace {

// Backdates a file by setting its modification time to whole seconds before now. An ASSERT that
// fails in here leaves only this helper: the failure is recorded, but the calling test goes on.
void touch(const QString& path, double secondsAgo, double now)
{
    ASSERT_TRUE(test::writeFile(path, "x"));
    const time_t when = static_cast<time_t>(now - secondsAgo);
    const utimbuf times{when, when};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST(ScreenGrab, TheWindowIsPicturedAndWrittenPrivatelyForTheRequest)
{
    ScreenGrab& grab = ScreenGrab::shared();
    QWidget hidden;
    hidden.resize(300, 200);
    grab.grab(&hidden);
    EXPECT_FALSE(grab.image()) << "a window that is not shown has no picture";
    EXPECT_EQ(grab.writeFile(QStringLiteral("none")), std::nullopt);

    QWidget window;
    window.resize(320, 200);
    window.setStyleSheet(QStringLiteral("background: #3366cc"));
    window.show();
    // Read after the grab of the hidden widget, so the test says nothing on whether a grab without
    // a picture raises the token.
    const int before = grab.token();
    grab.grab(&window);
    EXPECT_EQ(grab.token(), before + 1);
    ASSERT_TRUE(grab.image());
    // The picture is in device pixels: at a ratio of 2 this window gives 640 by 400.
    EXPECT_EQ(grab.image()->size(), QSize(320, 200) * window.devicePixelRatio());
    EXPECT_TRUE(grab.describe(*grab.image()).endsWith(QStringLiteral(" ms by window server")));

    const std::optional<QString> file = grab.writeFile(QStringLiteral("T1"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, CoworkerRunner::coworkerFolder() + QStringLiteral("/screen-T1.jpg"));
    // The queue is serial, so once this empty job has run, the write queued before it has
    // finished.
    ScreenGrab::queue().sync([] {});
    QImageReader reader(*file);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), grab.image()->size());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(*file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Removing right after asking for the write leaves nothing behind.
    const std::optional<QString> quick = grab.writeFile(QStringLiteral("T2"));
    // No sync() stands between the removal and the check, so the file has to be gone by the time
    // removeFile() returns.
    grab.removeFile(QStringLiteral("T2"));
    EXPECT_FALSE(QFile::exists(*quick));
    grab.removeFile(QStringLiteral("T1"));
    EXPECT_FALSE(QFile::exists(*file));
}

TEST(ScreenGrab, TheSweepTakesOnlyOldScreenFiles)
{
    QTemporaryDir folder;
    // The same instant dates the files and is handed to sweep(), so a slow run cannot push the
    // 599-second file over the limit.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    touch(folder.filePath(QStringLiteral("screen-young.jpg")), 599, now);
    touch(folder.filePath(QStringLiteral("screen-old.jpg")), 601, now);
    touch(folder.filePath(QStringLiteral("screen-old.png")), 5000, now);
    touch(folder.filePath(QStringLiteral("notes.jpg")), 5000, now);
    ScreenGrab::sweep(folder.path(), now);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("screen-young.jpg"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("screen-old.jpg"))));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("screen-old.png"))));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("notes.jpg"))));
}

// Pictures still queued as the application quits (the coworker called up
// just before the quit) are not left to a worker that runs on while the
// process tears down the image plugins it writes with. The child run
// queues many writes of a large picture as its test ends and, as the
// application goes, counts the whole pictures in the coworker's folder
// twice, a moment apart: nothing may be written after the application has
// gone.
TEST(ScreenGrabAtQuit, NoPictureIsWrittenAfterTheApplicationHasGone)
{
    constexpr int queued = 60;
    // The variable tells the child from the parent. Without it the child would take the parent's
    // path and start a child of its own.
    if (qEnvironmentVariableIsSet("CORBELIA_SCREEN_QUIT_CHILD")) {
        QWidget window;
        window.resize(1800, 1200);
        window.setStyleSheet(QStringLiteral(
            "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #3366cc, stop:1 #cc6633)"));
        window.show();
        ScreenGrab& grab = ScreenGrab::shared();
        grab.grab(&window);
        ASSERT_TRUE(grab.image());
        for (int i = 0; i < queued; ++i) ASSERT_TRUE(grab.writeFile(QStringLiteral("Q%1").arg(i)));
        const QString folder = CoworkerRunner::coworkerFolder();
        // destroyed is emitted from QObject's destructor, after QCoreApplication's own has run.
        // The folder is therefore worked out beforehand and captured by value.
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [folder] {
            const auto count = [&folder] { return QDir(folder).entryList(QDir::Files | QDir::Hidden).size(); };
            const qsizetype first = count();
            QThread::msleep(400);
            std::printf("pictures as the application went: %lld, a moment later: %lld\n",
                        static_cast<long long>(first), static_cast<long long>(count()));
            // Standard output is a pipe here and so buffered; the flush gets the line to the
            // parent even if the rest of the teardown crashes.
            std::fflush(stdout);
        });
        return;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORBELIA_SCREEN_QUIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ASSERT_TRUE(child.waitForFinished(100'000)) << "the run did not end";
    const QString said = QString::fromUtf8(child.readAll());
    EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << said.toStdString();
    // A crash during teardown comes after gtest has printed its PASSED line, so the exit status is
    // checked as well.
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << said.toStdString();
    const QRegularExpressionMatch seen =
        QRegularExpression(QStringLiteral("pictures as the application went: (\\d+), a moment later: (\\d+)")).match(said);
    ASSERT_TRUE(seen.hasMatch()) << said.toStdString();
    // With 60 queued, counts of 12 and 12 pass, 60 and 60 fail here, and 12 and 13 fail on the
    // next check.
    EXPECT_LT(seen.captured(1).toInt(), queued) << "the writes not begun are dropped";
    EXPECT_EQ(seen.captured(2), seen.captured(1)) << "a picture was written after the application had gone";
}
