#include "library/SQLite.h"
#include "support/AppQueries.h"
#include "support/ProcessTree.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// Whether the library has recorded the end of every background pass over
// each of its files: the text read (or found unreadable), the thumbnail or
// its no-thumbnail mark, and the chunks for search. Until then the
// workers may still be reading one of the documents.
// Every file's text read, no search chunk left to make, and the driver says
// the text reader is idle with no thumbnail still being drawn. Thumbnails
// are asked for by the cards in sight, so the test zooms out first.
bool settled(test::AppProcess& app)
{
    if (app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: ")) != u"text idle, thumbnails 0")
        return false;
    try {
        SQLite db(app.databasePath());
        const auto count = [&](const QString& sql) {
            const auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); });
            return rows.empty() ? -1 : rows.front();
        };
        const qint64 files = count(QStringLiteral("SELECT count(*) FROM nodes WHERE kind = 'file'"));
        return files > 0 && count(QStringLiteral("SELECT count(*) FROM chunk_queue")) == 0 &&
               count(QStringLiteral("SELECT count(*) FROM node_text t JOIN nodes n ON n.id = t.node_id "
                                    "WHERE n.kind = 'file'")) == files;
    } catch (const std::exception&) {
        return false; // being written
    }
}

} // namespace

// Every hostile document copied into a running library: the application
// reads, draws and opens each one and stays up, answering, and its
// resident memory grows by a bounded amount over what it held before any
// of them came; when it quits no process of its own or of the document
// converter is left.
TEST(HostileFilesEndToEnd, EveryHostileFileLeavesTheApplicationRunning)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    QDir().mkpath(space);
    // The sanitizer's quarantine of freed memory would count as resident.
    // Viewers that show a web page start the web engine, whose objects the
    // sanitizers cannot type.
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                           QStringLiteral(":quarantine_size_mb=16:new_delete_type_mismatch=0"));
    app.setEnvironment(QStringLiteral("UBSAN_OPTIONS"),
                       qEnvironmentVariable("UBSAN_OPTIONS") +
                           QStringLiteral(":suppressions=") + test::sourcePath(u"tests/ubsan-webengine.supp"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(60)));
    const qint64 pid = app.processId();
    ASSERT_GT(pid, 0);
    // What the running application held before any hostile file: the
    // sanitizer build's own bookkeeping is most of it (about 400 MB
    // there, 135 MB in a release build).
    const qint64 before = test::statusKB(pid, "VmHWM");
    ASSERT_GT(before, 0);

    // Made beside the library and moved in, as a download arrives.
    const QString stage = QDir::cleanPath(app.libraryRoot() + QStringLiteral("/../stage")) + u'/';
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {test::sourcePath(u"tests/hostile/make_fixtures.py"), stage}),
              0);
    const QStringList hostile = QDir(stage).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(hostile.isEmpty());
    // A sound document as well, whose conversion is under way at the quit.
    const QString sound = QStringLiteral("npm-docx-features.docx");
    ASSERT_TRUE(QFile::copy(test::sourcePath(u"tests/office/fixtures/") + sound, stage + sound));
    for (const QString& name : hostile + QStringList{sound}) ASSERT_TRUE(QFile::rename(stage + name, space + name));

    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // The viewer has its document or its failure panel once it has
        // read the file, and the window still answers.
        EXPECT_TRUE(test::openFullWindow(app, name));
        QString shows;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                shows = app.ask(QStringLiteral("viewer shows"), QStringLiteral("TestDriver viewer shows: "));
                return shows == u"failure" || shows == u"document";
            },
            std::chrono::seconds(60)))
            << shows.toStdString();
        ASSERT_TRUE(app.running());
        app.append(QStringLiteral("key 53"));
    }
    // Every card in sight, so that each asks for its thumbnail.
    app.append(QStringLiteral("zoomto 0.05"));
    EXPECT_TRUE(test::openFullWindow(app, sound));

    // The thumbnail workers, the text reader and the search chunks read each
    // document on their own time; the peak counts only once they all have.
    EXPECT_TRUE(test::waitUntil([&] { return settled(app); }, std::chrono::minutes(10)));
    ASSERT_TRUE(app.running());
    EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"));
    // Unbudgeted, the bombs alone grew the process past 6 GB. Budgeted, a
    // release build peaks near 360 MB and the sanitizer build grows by about
    // 360 MB over its start (its allocator's redzones and shadow included),
    // more where the workers happen to overlap on the same bomb.
    const qint64 peak = test::statusKB(pid, "VmHWM");
    RecordProperty("start_resident_kb", std::to_string(before));
    RecordProperty("peak_resident_kb", std::to_string(peak));
    constexpr qint64 gigabyte = 1024 * 1024;
    EXPECT_LT(peak - before, gigabyte) << "grew from " << before << " kB to " << peak << " kB";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak, gigabyte);
#endif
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
