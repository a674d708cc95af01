#include "coworker/engine/ScreenGrab.h"
#include "coworker/runner/CoworkerRunner.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace corbelia;

namespace {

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
    const int before = grab.token();
    grab.grab(&window);
    EXPECT_EQ(grab.token(), before + 1);
    ASSERT_TRUE(grab.image());
    EXPECT_EQ(grab.image()->size(), QSize(320, 200) * window.devicePixelRatio());
    EXPECT_TRUE(grab.describe(*grab.image()).endsWith(QStringLiteral(" ms by window server")));

    const std::optional<QString> file = grab.writeFile(QStringLiteral("T1"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, CoworkerRunner::coworkerFolder() + QStringLiteral("/screen-T1.jpg"));
    ScreenGrab::queue().sync([] {});
    QImageReader reader(*file);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), grab.image()->size());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(*file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Removing right after asking for the write leaves nothing behind.
    const std::optional<QString> quick = grab.writeFile(QStringLiteral("T2"));
    grab.removeFile(QStringLiteral("T2"));
    EXPECT_FALSE(QFile::exists(*quick));
    grab.removeFile(QStringLiteral("T1"));
    EXPECT_FALSE(QFile::exists(*file));
}

TEST(ScreenGrab, TheSweepTakesOnlyOldScreenFiles)
{
    QTemporaryDir folder;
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
