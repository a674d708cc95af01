#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// A busy machine's launch: with fontconfig reading each face slowly (a
// library preloaded into the program, which also ends it at a lookup in
// Qt's font list beside its fill, or at a change of the environment while a
// second thread runs), the list is still being filled on its thread while
// the window is built and measures its first text. The window draws its
// first canvas frame and quits by itself, launch after launch.
TEST(LaunchUnderLoadEndToEnd, TheWindowDrawsWhileTheFontListIsStillRead)
{
    const QString busyLaunch = test::buildDir() + QStringLiteral("/tests/support/corbelia_busy_launch.so");
    ASSERT_TRUE(QFileInfo::exists(busyLaunch)) << busyLaunch.toStdString();
    // The sanitizers' runtime would have the preloaded library come after it.
    QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty()) sanitizer += u':';
    sanitizer += QStringLiteral("verify_asan_link_order=0");
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        test::AppProcess app;
        app.setEnvironment(QStringLiteral("LD_PRELOAD"), busyLaunch);
        app.setEnvironment(QStringLiteral("CORBELIA_SLOW_FONTCONFIG_US"), QStringLiteral("1000"));
        app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), sanitizer);
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(test::waitUntil(
            [&] { return app.output().contains(QStringLiteral("canvas: first frame drawn")) || !app.running(); }, 60s));
        EXPECT_TRUE(app.output().contains(QStringLiteral("canvas: first frame drawn"))) << app.output().toStdString();
        app.stop();
    }
}

// An import runs from the launch's steps with the application object made
// and the fonts' threads started, but no window: the capture gate's port
// is put in the web engine's flags before those threads too, not once they
// run.
TEST(LaunchUnderLoadEndToEnd, AnImportChangesNoEnvironmentOnceThreadsRun)
{
    const QString busyLaunch = test::buildDir() + QStringLiteral("/tests/support/corbelia_busy_launch.so");
    ASSERT_TRUE(QFileInfo::exists(busyLaunch)) << busyLaunch.toStdString();
    QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty()) sanitizer += u':';
    sanitizer += QStringLiteral("verify_asan_link_order=0");
    test::AppProcess app;
    const QString exported = app.home() + QStringLiteral("/not-an-export.zip");
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an export");
    file.close();
    app.setArguments({QStringLiteral("--import"), exported});
    app.setEnvironment(QStringLiteral("LD_PRELOAD"), busyLaunch);
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), sanitizer);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return !app.running(); }, 60s));
    EXPECT_FALSE(app.output().contains(QStringLiteral("BusyLaunch:"))) << app.output().toStdString();
}

} // namespace
