#include "support/AppQueries.h"
#include "support/ProcessTree.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace corbelia;

// A library holding every hostile document: the application reads, draws
// and opens each one and stays up, answering, within a bounded memory, and
// when it quits no process of its own or of the document converter is left.
TEST(HostileFilesEndToEnd, EveryHostileFileLeavesTheApplicationRunning)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    QDir().mkpath(space);
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral(CORBELIA_SOURCE_DIR "/tests/hostile/make_fixtures.py"), space}),
              0);
    const QStringList hostile = QDir(space).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(hostile.isEmpty());
    // A sound document as well, whose conversion is under way at the quit.
    const QString sound = QStringLiteral("npm-docx-features.docx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORBELIA_SOURCE_DIR "/tests/office/fixtures/") + sound, space + sound));
    // The sanitizer's quarantine of freed memory would count as resident.
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=16"));
    ASSERT_TRUE(app.start());

    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // The viewer has its document or its failure panel, and the window
        // still answers.
        EXPECT_TRUE(test::openFullWindow(app, name));
        ASSERT_TRUE(app.running());
        app.append(QStringLiteral("key 53"));
    }
    EXPECT_TRUE(test::openFullWindow(app, sound));

    const qint64 pid = app.processId();
    ASSERT_GT(pid, 0);
    // At its peak, with every file read, drawn and opened. Unbudgeted, the
    // bombs alone grew the process past 6 GB. Budgeted, the peak depends on
    // how the thumbnail workers, the indexer and the viewer overlap on the
    // same bomb, each within its own budget, and on the sanitizer's allocator,
    // which keeps what they free: about 600 MB before any file is read and
    // 1.2 to 1.7 GB at the peak here, more on a busier machine. The bound
    // tells bounded reading from unbounded, not how lean the reading is.
    const qint64 peak = test::statusKB(pid, "VmHWM");
    RecordProperty("peak_resident_kb", std::to_string(peak));
    EXPECT_LT(peak, 3 * 1024 * 1024);
    const std::set<qint64> helpers = test::descendants(pid);
    app.stop();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (qint64 helper : helpers)
                if (test::alive(helper)) return false;
            return true;
        },
        std::chrono::seconds(10)));
}
