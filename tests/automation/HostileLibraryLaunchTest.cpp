#include "library/SQLite.h"
#include "support/AppProcess.h"
#include "support/AppQueries.h"
#include "support/ProcessTree.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace corbelia;

namespace {

const QString hostileFolder = test::sourcePath(u"tests/hostile/");
// The bound on the application's peak resident memory, in kB. The
// sanitizer build's shadow memory, redzones and allocator bookkeeping
// about double what the same work holds (idle on this library it is near
// 550 MB there, 135 MB in a release build), so it has twice the bound, as
// the thumbnail mode's check does.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 residentBound = 2 * 1024 * 1024;
#else
constexpr qint64 residentBound = 1024 * 1024;
#endif

// What a folder holds, path by path: size and modification time of each
// file, or -1 for a folder.
using Listing = std::map<QString, std::pair<qint64, qint64>>;

Listing listing(const QString& root)
{
    Listing found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        found[info.filePath()] = info.isDir() && !info.isSymLink()
                                     ? std::pair<qint64, qint64>{-1, 0}
                                     : std::pair<qint64, qint64>{info.size(), info.lastModified().toMSecsSinceEpoch()};
    }
    return found;
}

// The paths made or changed between two listings, outside the places the
// application may write.
QStringList written(const Listing& before, const Listing& after, const QStringList& allowed)
{
    QStringList changed;
    for (const auto& [path, facts] : after) {
        const bool free = std::any_of(allowed.begin(), allowed.end(), [&](const QString& place) {
            return path == place || path.startsWith(place + u'/');
        });
        if (free) continue;
        const auto was = before.find(path);
        if (was == before.end() || (facts.first >= 0 && was->second != facts)) changed << path;
    }
    return changed;
}

// The process's environment holds `entry`, or its command line `word`.
bool belongs(qint64 pid, const QByteArray& entry, const QByteArray& word)
{
    const QByteArray environment = test::readFile(QStringLiteral("/proc/%1/environ").arg(pid));
    for (const QByteArray& line : environment.split('\0'))
        if (line == entry) return true;
    return test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(word);
}

// Every process but this test's own that belongs to the run: one of
// `known` (the application's descendants, seen before it quit), or one
// started with the run's library in its environment or the run's folder
// in its command line, wherever its parents went.
std::set<qint64> ofTheRun(const std::set<qint64>& known, const QString& library, const QString& folder)
{
    const QByteArray entry = "CORBELIA_LIBRARY=" + library.toUtf8();
    std::set<qint64> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || pid == QCoreApplication::applicationPid() || !test::alive(pid)) continue;
        if (known.count(pid) || belongs(pid, entry, folder.toUtf8())) found.insert(pid);
    }
    return found;
}

QString commandLine(qint64 pid)
{
    return QString::fromUtf8(test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' '));
}

qint64 countOf(SQLite& db, const QString& sql)
{
    const auto rows = db.query<qint64>(sql, {}, [](SQLite::Statement& s) { return s.int_(0); });
    return rows.empty() ? -1 : rows.front();
}

// The application's background work has settled: its text reader has read
// every file in the library and is idle, no thumbnail asked for is still
// being drawn, and the search index has no chunk left to make. Asked twice,
// a few seconds apart, since one pass may ask for the next.
bool quiet(test::AppProcess& app)
{
    static QElapsedTimer told;
    const QString said = app.ask(QStringLiteral("background"), QStringLiteral("TestDriver background: "));
    try {
        SQLite db(app.databasePath());
        const qint64 files = countOf(db, QStringLiteral("SELECT count(*) FROM nodes WHERE kind = 'file' AND deleted_at IS NULL"));
        const qint64 read = countOf(db, QStringLiteral("SELECT count(*) FROM node_text t JOIN nodes n ON n.id = t.node_id "
                                                       "WHERE n.kind = 'file' AND n.deleted_at IS NULL"));
        const qint64 chunks = countOf(db, QStringLiteral("SELECT count(*) FROM chunk_queue"));
        // Where a slow run spends its time, in its log.
        if (!told.isValid() || told.elapsed() > 15'000) {
            told.start();
            std::cout << "  " << said.toStdString() << "; " << read << " of " << files << " files read, " << chunks
                      << " chunks queued, resident " << test::statusKB(app.processId(), "VmRSS") / 1024 << " MB\n";
        }
        return said == u"text idle, thumbnails 0" && files > 0 && chunks == 0 && read == files;
    } catch (const std::exception&) {
        return false; // being written
    }
}

bool settled(test::AppProcess& app)
{
    return test::waitUntil(
        [&] {
            if (!app.running() || !quiet(app)) return false;
            test::waitUntil([&] { return !app.running(); }, std::chrono::seconds(3));
            return app.running() && quiet(app);
        },
        std::chrono::minutes(4));
}

// The command lines of the document converter's processes below the
// application, gathered on a thread of its own every few milliseconds from
// its start to its end, so that even a short run is seen.
class ConverterWatch {
public:
    explicit ConverterWatch(qint64 app)
        : m_thread([this, app] {
            while (!m_stop) {
                for (qint64 child : test::descendants(app)) {
                    const QString command = commandLine(child);
                    if (!command.contains(QStringLiteral("soffice"))) continue;
                    const std::lock_guard lock(m_lock);
                    m_seen.insert(command);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    {
    }
    ~ConverterWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    // Whether a converter was seen at work on a file of that name.
    bool saw(const QString& name)
    {
        const std::lock_guard lock(m_lock);
        // The document is the last argument, named by its absolute path.
        return std::any_of(m_seen.begin(), m_seen.end(),
                           [&](const QString& command) { return command.endsWith(u'/' + name + u' '); });
    }

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::set<QString> m_seen;
    std::thread m_thread;
};

// What the viewer shows of the file once it has stopped loading: its
// document or its failure panel.
QString shownIn(test::AppProcess& app)
{
    QString shows;
    test::waitUntil(
        [&] {
            shows = app.ask(QStringLiteral("viewer shows"), QStringLiteral("TestDriver viewer shows: "));
            return shows != u"loading" || !app.running();
        },
        std::chrono::seconds(90));
    return shows;
}

// Opens in the viewer, one after the other, files whose preview goes through
// the document converter, and waits for what each shows: a sound one is
// converted and shows, the hostile ones our readers refuse show their failure
// panel and never reach the converter. The last, a sound Word file, is left
// converting: the quit that follows ends that conversion.
void viewConversions(test::AppProcess& app)
{
    ConverterWatch watch(app.processId());
    struct Case {
        QString name;
        QString shows;
    };
    const std::vector<Case> cases{{QStringLiteral("bomb-paragraphs.docx"), QStringLiteral("failure")},
                                  {QStringLiteral("deep-groups.pptx"), QStringLiteral("failure")},
                                  {QStringLiteral("letter.rtf"), QStringLiteral("document")}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name.toStdString());
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(test::openFullWindow(app, item.name));
        EXPECT_EQ(shownIn(app), item.shows);
        std::cout << "  " << item.name.toStdString() << " shown in " << clock.elapsed() / 1000.0 << " s, peak resident "
                  << test::statusKB(app.processId(), "VmHWM") / 1024 << " MB\n";
        EXPECT_EQ(watch.saw(item.name), item.shows == u"document") << "a file refused as hostile reached the converter";
        app.append(QStringLiteral("key 53"));
    }
    const QString sound = QStringLiteral("npm-docx-features.docx");
    ASSERT_TRUE(test::openFullWindow(app, sound));
    EXPECT_TRUE(test::waitUntil([&] { return watch.saw(sound); }, std::chrono::seconds(60)))
        << "no conversion of " << sound.toStdString() << " under way";
}

} // namespace

// A library that holds every hostile file: documents nested and inflated
// past any reader's bound, huge but honest Office files, a PDF of endless
// drawing, and pages whose stored documents are damaged, nested or huge.
// Launched on it, the application reads, indexes and draws what its
// canvas shows by itself, and must stay up and answering within 1 GB of
// resident memory (2 GB in the sanitizer build); launched again on the same library, which now holds
// what the first launch made of it, it must do so again. After each quit
// no process of the run is left (the document converter's included) and
// nothing was written outside the library, the user's cache and the
// run's temporary folder. At the second launch, once the work has settled,
// files whose preview goes through the document converter are opened in the
// viewer, and the quit comes while the last is being converted.
TEST(HostileLibraryLaunch, EveryHostileFileInTheLibraryAtLaunch)
{
    // The progress lines show as they come, in a run that hangs too.
    std::cout << std::unitbuf;
    test::AppProcess app;
    const QString folder = QFileInfo(app.home()).path();
    const QString library = app.libraryRoot();
    const QString cache = app.home() + QStringLiteral("/.cache");
    const QString temporary = folder + QStringLiteral("/tmp");
    const QString runtime = folder + QStringLiteral("/runtime");
    const QString slashTmp = folder + QStringLiteral("/slash-tmp");
    for (const QString& made : {temporary, runtime, slashTmp}) ASSERT_TRUE(QDir().mkpath(made));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    app.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    app.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    app.setEnvironment(QStringLiteral("XDG_STATE_HOME"), app.home() + QStringLiteral("/.local/state"));
    // The sanitizer's quarantine of freed memory would count as resident.
    app.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=16"));

    // The application sees a /tmp of its own, so that what it writes there
    // is told apart from what other programs write; its run folder and the
    // session bus's socket still show in it.
    QStringList keep;
    if (folder.startsWith(QStringLiteral("/tmp/"))) keep << folder;
    // A checkout in /tmp (a clean clone made there) keeps its program and
    // its libraries in sight.
    for (const QString& tree : {QDir::cleanPath(test::buildDir()), QDir::cleanPath(test::sourceDir())})
        if (tree.startsWith(QStringLiteral("/tmp/")) && !keep.contains(tree)) keep << tree;
    // So does the file that gives the offscreen platform its screen.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (const qsizetype at = platform.indexOf(QStringLiteral("configfile=")); at >= 0) {
        const QString screens = platform.mid(at + 11).section(u':', 0, 0);
        if (screens.startsWith(QStringLiteral("/tmp/"))) keep << screens;
    }
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").section(u',', 0, 0);
    if (bus.startsWith(QStringLiteral("unix:path=/tmp/"))) keep << bus.mid(10);
    const bool privateTmp = QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-current-user"),
                                                                          QStringLiteral("--mount"), QStringLiteral("true")}) == 0;
    if (privateTmp)
        app.setLauncher(QStringList{QStringLiteral("sh"), hostileFolder + QStringLiteral("private_tmp.sh"), slashTmp} + keep +
                        QStringList{QStringLiteral("--")});
    else
        std::cout << "no user namespaces here: the system's /tmp is compared as it is, with whatever else writes there\n";

    // The fixtures are made while a first launch makes the library and the
    // pages that will hold the damaged documents.
    // The huge files each have a maker of their own, side by side.
    const QString stage = folder + QStringLiteral("/stage");
    QProcess names;
    names.start(QStringLiteral("python3"), {hostileFolder + QStringLiteral("make_huge.py"), QStringLiteral("--names")});
    ASSERT_TRUE(names.waitForFinished(60'000));
    std::vector<QStringList> jobs{{hostileFolder + QStringLiteral("make_fixtures.py"), stage + QStringLiteral("/0")},
                                  {hostileFolder + QStringLiteral("make_pages.py"), stage + QStringLiteral("/2")}};
    for (const QString& name : QString::fromUtf8(names.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        jobs.push_back({hostileFolder + QStringLiteral("make_huge.py"), stage + QStringLiteral("/1"), name});
    std::vector<std::unique_ptr<QProcess>> makers;
    for (const QStringList& job : jobs) {
        makers.push_back(std::make_unique<QProcess>());
        makers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        makers.back()->start(QStringLiteral("python3"), job);
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                std::chrono::seconds(90)));
    ASSERT_GE(makers.size(), 3u);
    for (const auto& maker : makers) {
        if (maker->state() != QProcess::NotRunning) {
            ASSERT_TRUE(maker->waitForFinished(300'000));
        }
        ASSERT_EQ(maker->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(maker->exitCode(), 0);
    }
    std::map<QString, QString> pages; // id, stored document file
    for (const QString& name : QDir(stage + QStringLiteral("/2")).entryList(QDir::Files, QDir::Name)) {
        const QString id = app.ask(QStringLiteral("lib page top Page ") + name, QStringLiteral("TestDriver lib page: "));
        ASSERT_NE(id, u"-");
        pages[id] = stage + QStringLiteral("/2/") + name;
    }
    app.stop();
    ASSERT_FALSE(HasFailure());
    {
        SQLite db(app.databasePath());
        for (const auto& [id, file] : pages)
            db.run(QStringLiteral("UPDATE pages SET doc = ? WHERE node_id = ?"), {QString::fromUtf8(test::readFile(file)), id});
        ASSERT_EQ(countOf(db, QStringLiteral("SELECT count(*) FROM pages")), qint64(pages.size()));
    }
    // The documents and a sound one, whose conversion may be under way at
    // the quit, as a person's downloads land in the library.
    const QString space = library + QStringLiteral("/My Space/");
    ASSERT_TRUE(QDir().mkpath(space));
    QStringList files;
    for (const QString& kind : {QStringLiteral("/0/"), QStringLiteral("/1/")})
        for (const QString& name : QDir(stage + kind).entryList(QDir::Files, QDir::Name)) {
            ASSERT_TRUE(QFile::rename(stage + kind + name, space + name));
            files << name;
        }
    ASSERT_TRUE(QFile::copy(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx"),
                            space + QStringLiteral("npm-docx-features.docx")));
    // A sound document of an old kind the converter lays out for the viewer.
    ASSERT_TRUE(test::writeFile(space + QStringLiteral("letter.rtf"),
                                "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard "
                                "A letter the viewer shows through the converter.\\par}\n"));
    ASSERT_TRUE(QDir(stage).removeRecursively());
    std::cout << files.size() << " hostile files and " << pages.size() << " hostile pages\n";

    // Besides the library, the cache and the temporary folders (the
    // session's runtime folder is one), the application's own settings,
    // the driver's command file and the stand-in for /tmp, which is
    // compared on its own.
    const QStringList allowed{library,
                              cache,
                              temporary,
                              runtime,
                              app.home() + QStringLiteral("/.config/Corbelia/Corbelia.ini"),
                              app.commandFile(),
                              slashTmp};
    QStringList placeholders;
    for (const QString& path : keep) placeholders << slashTmp + path.mid(4);
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        const Listing before = listing(folder), tmpBefore = listing(privateTmp ? slashTmp : QStringLiteral("/tmp"));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                    std::chrono::seconds(90)))
            << "no canvas: " << app.output().right(4000).toStdString();
        const qint64 pid = app.processId();
        // Every card on screen, so that each asks for its thumbnail.
        app.append(QStringLiteral("zoomto 0.05"));
        EXPECT_TRUE(settled(app)) << "the background work did not settle";
        std::cout << "launch " << launch << " settled in " << clock.elapsed() / 1000.0 << " s\n";
        ASSERT_TRUE(app.running()) << app.output().right(4000).toStdString();
        EXPECT_TRUE(app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active"));
        // The peak, which the sanitizer build's own bookkeeping (its shadow
        // memory, redzones and a small quarantine) is counted in too.
        const qint64 peak = test::statusKB(pid, "VmHWM");
        RecordProperty("peak_resident_kb_launch_" + std::to_string(launch), std::to_string(peak));
        std::cout << "launch " << launch << " peak resident " << peak / 1024 << " MB\n";
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, residentBound) << "peak resident " << peak << " kB";

        if (launch == 2) {
            if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
                std::cout << "no document converter here: no file is opened in the viewer\n";
            } else {
                viewConversions(app);
                ASSERT_TRUE(app.running()) << app.output().right(4000).toStdString();
                const qint64 viewed = test::statusKB(pid, "VmHWM");
                RecordProperty("peak_resident_kb_viewer", std::to_string(viewed));
                std::cout << "peak resident with the viewer " << viewed / 1024 << " MB\n";
                EXPECT_LT(viewed, residentBound) << "peak resident " << viewed << " kB";
            }
        }

        const std::set<qint64> helpers = test::descendants(pid);
        app.stop();
        std::set<qint64> left;
        test::waitUntil([&] { return (left = ofTheRun(helpers, library, folder)).empty(); }, std::chrono::seconds(10));
        for (qint64 stray : left) {
            ADD_FAILURE() << "left running after the quit: " << stray << " " << commandLine(stray).toStdString();
            ::kill(pid_t(stray), SIGKILL);
        }
        for (const QString& path : written(before, listing(folder), allowed))
            ADD_FAILURE() << "written outside the library, the cache and the temporary folder: " << path.toStdString();
        for (const QString& path : written(tmpBefore, listing(privateTmp ? slashTmp : QStringLiteral("/tmp")), placeholders))
            ADD_FAILURE() << "written in the system's temporary folder: " << path.toStdString();
    }
}
