#include "support/AppProcess.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QProcess>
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

// Each one-job mode under the same watch: its launch sets what it takes
// from the environment before its first thread, never once threads run.
// An import runs from the launch's steps with the application object made
// and the fonts' threads started, but no window: the capture gate's port
// is named in the web engine's flags before those threads too.
TEST(LaunchUnderLoadEndToEnd, NoOneJobModeChangesTheEnvironmentOnceThreadsRun)
{
    const QString busyLaunch = test::buildDir() + QStringLiteral("/tests/support/corbelia_busy_launch.so");
    ASSERT_TRUE(QFileInfo::exists(busyLaunch)) << busyLaunch.toStdString();
    QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty()) sanitizer += u':';
    sanitizer += QStringLiteral("verify_asan_link_order=0");
    const QString pdf = test::sourcePath(u"tests/viewers/fixtures/text.pdf");
    const QString docx = test::sourcePath(u"tests/coworker/engine/fixtures/survey.docx");
    const QString xlsx = test::sourcePath(u"tests/viewers/fixtures/exceljs-basic.xlsx");
    // Each row's files go in the child's home, written before it starts.
    struct Row {
        const char* name;
        QStringList arguments; // "HOME/" leads a path in the child's home
    };
    const Row rows[] = {
        {"import", {QStringLiteral("--import"), QStringLiteral("HOME/export.json")}},
        {"import with uploads",
         {QStringLiteral("--import"), QStringLiteral("HOME/export.json"), QStringLiteral("--uploads"),
          QStringLiteral("HOME")}},
        {"docx dump", {QStringLiteral("--docx-dump"), docx}},
        {"docx edit dump", {QStringLiteral("--docx-edit-dump"), docx}},
        {"export", {QStringLiteral("--export"), QStringLiteral("HOME/page.json"), QStringLiteral("html")}},
        {"document thumbnail", {QStringLiteral("--doc-thumb"), pdf, QStringLiteral("HOME/thumb.png")}},
        {"index text",
         {QStringLiteral("--index-text"), pdf, QStringLiteral("application/pdf"), QStringLiteral("new"),
          QStringLiteral("HOME/text.json")}},
        {"sheet text", {QStringLiteral("--sheet-text"), xlsx, QStringLiteral("HOME/sheets.json")}},
        {"icons", {QStringLiteral("--render-icon"), QStringLiteral("HOME/icons")}},
        {"docx write",
         {QStringLiteral("--docx-write"), QStringLiteral("HOME/page.json"), QStringLiteral("-"), QStringLiteral("Page"),
          QStringLiteral("HOME/page.docx")}},
        {"index text batch",
         {QStringLiteral("--index-text-batch"), QStringLiteral("HOME/page.json"), QStringLiteral("HOME/batch.json")}},
        {"layout benchmark", {QStringLiteral("--prewrap-bench"), QStringLiteral("--plain")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::AppProcess app;
        ASSERT_TRUE(test::writeFile(app.home() + QStringLiteral("/export.json"), R"({"spaces": [], "nodes": []})"));
        ASSERT_TRUE(test::writeFile(app.home() + QStringLiteral("/page.json"), R"({"blocks":[]})"));
        QStringList arguments;
        for (const QString& argument : row.arguments)
            arguments.append(argument.startsWith(u"HOME") ? app.home() + argument.mid(4) : argument);
        app.setArguments(arguments);
        app.setEnvironment(QStringLiteral("LD_PRELOAD"), busyLaunch);
        app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), sanitizer);
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(test::waitUntil([&] { return !app.running(); }, 60s));
        EXPECT_FALSE(app.output().contains(QStringLiteral("BusyLaunch:"))) << app.output().toStdString();
        app.stop();
    }
    // The tool server, to the end of its input.
    test::AppProcess app;
    QProcess server;
    QProcessEnvironment preloaded;
    preloaded.insert(QStringLiteral("LD_PRELOAD"), busyLaunch);
    preloaded.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer);
    ASSERT_TRUE(app.startToolServer(server, preloaded));
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(60000));
    const QString said = QString::fromUtf8(server.readAllStandardError());
    EXPECT_FALSE(said.contains(QStringLiteral("BusyLaunch:"))) << said.toStdString();
}

} // namespace
