#include "support/AppQueries.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <set>

using namespace corbelia;

namespace {

// A field of /proc/PID/status in kB ("VmHWM" is the peak resident size).
qint64 statusKB(qint64 pid, const char* field)
{
    const QByteArray status = test::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(QByteArray(field) + ':')) return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Every process below `root`, read from /proc: the children of children too.
std::set<qint64> descendants(qint64 root)
{
    std::multimap<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z") children.insert({fields[1].toLongLong(), pid});
    }
    std::set<qint64> found;
    std::vector<qint64> pending{root};
    while (!pending.empty()) {
        const qint64 next = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(next); it != end; ++it)
            if (found.insert(it->second).second) pending.push_back(it->second);
    }
    return found;
}

bool alive(qint64 pid)
{
    const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.mid(close + 2, 1) != "Z";
}

} // namespace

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

    // Opens an item full-window once it is in the library, and tells
    // whether the window still answers with it open.
    auto open = [&](const QString& name) {
        std::optional<QString> id;
        if (!test::waitUntil([&] { return (id = test::idOf(app, name)).has_value(); }, std::chrono::seconds(60)) ||
            !test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                             std::chrono::seconds(30)))
            return false;
        app.append(QStringLiteral("openid ") + *id);
        return test::waitUntil([&] { return test::hitAt(app, 720, 500) != u"corbelia::CanvasScreen"; },
                               std::chrono::seconds(30)) &&
               app.ask(QStringLiteral("status"), QStringLiteral("TestDriver status: ")).startsWith("active");
    };
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // The viewer has its document or its failure panel, and the window
        // still answers.
        EXPECT_TRUE(open(name));
        ASSERT_TRUE(app.running());
        app.append(QStringLiteral("key 53"));
    }
    EXPECT_TRUE(open(sound));

    const qint64 pid = app.processId();
    ASSERT_GT(pid, 0);
    // At its peak, with every file read, drawn and opened. Unbudgeted, the
    // bombs alone grew the process past 6 GB. Budgeted, the peak depends on
    // how the thumbnail workers, the indexer and the viewer overlap on the
    // same bomb, each within its own budget, and on the sanitizer's allocator,
    // which keeps what they free: about 600 MB before any file is read and
    // 1.2 to 1.7 GB at the peak here, more on a busier machine. The bound
    // tells bounded reading from unbounded, not how lean the reading is.
    const qint64 peak = statusKB(pid, "VmHWM");
    RecordProperty("peak_resident_kb", std::to_string(peak));
    EXPECT_LT(peak, 3 * 1024 * 1024);
    const std::set<qint64> helpers = descendants(pid);
    app.stop();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (qint64 helper : helpers)
                if (alive(helper)) return false;
            return true;
        },
        std::chrono::seconds(10)));
}
