// The window on a library whose disk turned read-only: typing into a page
// says that the library's folder cannot be changed, not that it will keep
// trying, since no try can help.
#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/ReadOnlyDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// Opens the page in the window and waits until its text takes the keys.
bool openForTyping(test::AppProcess& app, const QString& page)
{
    app.append(QStringLiteral("openid ") + page);
    return test::waitUntil([&] {
        return app.ask(QStringLiteral("focus-page"), QStringLiteral("TestDriver focus-page: first responder "))
            .endsWith(u"PageTextView");
    }, 40s);
}

// The first toast the window shows, or "none" when none came.
QString firstToast(test::AppProcess& app)
{
    QString toast;
    EXPECT_TRUE(test::waitUntil([&] {
        toast = app.ask(QStringLiteral("toast-latest"), QStringLiteral("TestDriver toast-latest: "));
        return toast != u"none";
    }, 30s)) << app.output().toStdString();
    return toast;
}

TEST(ReadOnlyDiskEndToEnd, TypingIntoAPageSaysTheLibrarysFolderCannotBeChanged)
{
    if (!test::readOnlyDisksCanBeMade()) GTEST_SKIP() << "no mount namespace here";
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString page = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(page, QStringLiteral("-"));
    app.stop();

    // Another process keeps the library open, as a window on another mount
    // of the disk would, so that its write-ahead log stays there to read by.
    SQLite other(app.databasePath());
    other.run(QStringLiteral("UPDATE nodes SET updated_at = updated_at WHERE id = ?"), {page});
    app.setLauncher(test::onReadOnlyDisk(app.libraryRoot()));
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(openForTyping(app, page)) << app.output().toStdString();
    app.append(QStringLiteral("type Lost"));
    const QString toast = firstToast(app);
    EXPECT_EQ(toast, QStringLiteral("Couldn’t save this page. The folder “") + QDir(app.libraryRoot()).dirName() +
                         QStringLiteral("” can’t be changed."))
        << app.output().right(3000).toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("readonly database"))) << app.output().right(3000).toStdString();
    app.kill();
}

// The issue's own disk: the library was open and writable when the system
// remounted its disk read-only after an error, so the open connection's
// writes fail as input and output errors (EROFS), not as a read-only
// database.
TEST(ReadOnlyDiskEndToEnd, TypingAfterTheDiskTurnedReadOnlyUnderTheOpenLibrarySaysItsFolderCannotBeChanged)
{
    test::ErrorProneDisk disk;
    if (!disk.made()) GTEST_SKIP() << "no loop devices or not root here";
    test::AppProcess app;
    ASSERT_TRUE(app.start());
    const QString page = app.ask(QStringLiteral("lib page top Notes"), QStringLiteral("TestDriver lib page: "));
    ASSERT_NE(page, QStringLiteral("-"));
    app.stop();

    app.setLauncher(disk.holding(app.libraryRoot()));
    QFile::remove(app.commandFile());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(openForTyping(app, page)) << app.output().toStdString();
    ASSERT_TRUE(disk.fail());
    app.append(QStringLiteral("type Lost"));
    const QString toast = firstToast(app);
    EXPECT_EQ(toast, QStringLiteral("Couldn’t save this page. The folder “") + QDir(app.libraryRoot()).dirName() +
                         QStringLiteral("” can’t be changed."))
        << app.output().right(3000).toStdString();
    app.kill();
}

} // namespace
