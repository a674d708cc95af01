// Launch on a large library: the wall time from starting the release
// program (offscreen, steered by its command file) to its first painted
// frame of the canvas, on libraries of 10,000 and 100,000 items whose shown
// folder (the space's top, where the program opens) holds 1,000 cards and
// the rest in 100 folders below it; beside the bare limit in the same run,
// launch_bare, which opens the same database, reads every row into memory
// and keeps it, and paints one frame of a window of the same size. Both
// start cold of their own memory and warm of the disk cache (each library
// was just written and read). The peak resident memory of both at the
// first frame is reported at 100,000 items.
// Then memory over a session, on the smaller library: the program opens
// and closes 20 PDF, picture and text viewers and 20 pages and runs 20
// palette searches, rests 10 s, runs the same round again and rests again;
// its resident memory after the second rest against the first.
#include "PeerRatio.h"
#include "support/AppProcess.h"
#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

constexpr int windowWidth = 1440, windowHeight = 900;
constexpr int topFolders = 100, topCards = 1000;
const QString spaceName = QStringLiteral("My Space");

// One value of the /proc status of a process, in kibibytes.
long statusKiB(qint64 pid, const QByteArray& key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

qint64 countRows(const QString& database, const char* sql)
{
    sqlite3* db = nullptr;
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The session's files, in a folder of their own at the top: 20 each of
// PDFs, pictures and text files.
void writeSessionFiles(const QString& folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < 20; ++i) {
        test::MiniPDF pdf;
        for (int p = 0; p < 12; ++p) pdf.pages.push_back({612, 792, 0, {QStringLiteral("Page %1 of report %2").arg(p).arg(i)}});
        test::writeFile(folder + QStringLiteral("/report %1.pdf").arg(i), pdf.bytes());
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 17 % 360, 140, 210));
        picture.save(folder + QStringLiteral("/photo %1.png").arg(i));
        test::writeFile(folder + QStringLiteral("/notes %1.txt").arg(i), QByteArray("A line of notes.\n").repeated(400));
    }
}

// A library of `items` items, made once and imported by the program's own
// first launch, then at rest: the top holds 1,000 cards, 100 of them
// folders that hold the rest. With `session`, one of the top folders holds
// the session's files and 20 pages are added beside them.
struct Fixture {
    std::unique_ptr<test::AppProcess> app; // its library, home and command file
    qint64 items = 0;
    QStringList sessionFiles, sessionPages;
};

std::map<std::pair<int, bool>, Fixture>& fixtures()
{
    static std::map<std::pair<int, bool>, Fixture> made;
    return made;
}

Fixture& fixture(int items, bool session = false)
{
    Fixture& f = fixtures()[{items, session}];
    if (f.app) return f;
    f.app = std::make_unique<test::AppProcess>();
    f.app->setArguments({QStringLiteral("--size"), QStringLiteral("%1x%2").arg(windowWidth).arg(windowHeight)});
    const QString top = f.app->libraryRoot() + u'/' + spaceName;
    int files = 0;
    const int topFiles = topCards - topFolders;
    const int below = items - topCards;
    for (int d = 0; d < topFolders; ++d) {
        const QString folder = top + QStringLiteral("/Folder %1").arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        if (session && d == 0) {
            writeSessionFiles(folder);
            files += 60;
            continue;
        }
        const int here = below / topFolders + (d < below % topFolders ? 1 : 0);
        for (int i = 0; i < here; ++i, ++files)
            test::writeFile(folder + QStringLiteral("/record %1.dat").arg(i), QByteArray::number(i));
    }
    for (int i = 0; i < topFiles; ++i, ++files)
        test::writeFile(top + QStringLiteral("/record %1.dat").arg(i), QByteArray::number(i));
    f.items = files + topFolders;
    // The first launch finds every file and folder; at rest once its rows
    // have stopped growing for a while.
    f.app->start();
    const QString database = f.app->databasePath();
    qint64 last = -1;
    QElapsedTimer still;
    still.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600'000 && still.elapsed() < 5000) {
        f.app->waitForReply(QStringLiteral("^never$"), 500ms);
        const qint64 now = countRows(database, "SELECT count(*) FROM nodes WHERE deleted_at IS NULL");
        if (now != last || now < f.items) {
            last = now;
            still.restart();
        }
    }
    f.app->stop();
    if (session) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(database).constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 20; ++i) {
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            const QByteArray insert =
                "INSERT INTO nodes (id, space_id, parent_id, kind, title, position, created_at, updated_at) "
                "SELECT '" + id + "', space_id, id, 'page', 'Session page " + QByteArray::number(i) + "', 'zz" +
                QByteArray::number(i) + "', 0, 0 FROM nodes WHERE kind = 'folder' AND title = 'Folder 000'";
            sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr);
            const QByteArray doc = "INSERT INTO pages VALUES ('" + id +
                                   "', '{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\",\"content\":[{\"type\":"
                                   "\"text\",\"text\":\"Words of a page kept for the session.\"}]}]}', 0)";
            sqlite3_exec(db, doc.constData(), nullptr, nullptr, nullptr);
            f.sessionPages << QString::fromUtf8(id);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM nodes WHERE kind = 'file' AND (title LIKE 'report %' OR title LIKE "
                               "'photo %' OR title LIKE 'notes %') ORDER BY title", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            f.sessionFiles << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    return f;
}

const QString firstFrameLine = QStringLiteral("canvas: first frame drawn");

// Waits for the log line of the first canvas frame of the launch that
// started when `before` such lines had been written (the output holds every
// launch of the fixture's program). Blocked on the program's output, as the
// bare side is on its own, so that neither side's time holds a poll's turn.
bool firstFrame(test::AppProcess& app, qsizetype before)
{
    return app.waitForOutput([&] { return app.output().count(firstFrameLine) > before; }, 120s);
}

struct Launched {
    double ms = 0;
    long peakKiB = 0;
};

// Starts the program on the fixture's library and ends it once it has
// painted the canvas's first frame.
std::optional<Launched> launchProgram(Fixture& f)
{
    const qsizetype before = f.app->output().count(firstFrameLine);
    QElapsedTimer clock;
    clock.start();
    if (!f.app->start()) return std::nullopt;
    const bool drawn = firstFrame(*f.app, before);
    Launched run{double(clock.nsecsElapsed()) / 1e6, statusKiB(f.app->processId(), "VmHWM")};
    f.app->stop();
    if (!drawn) return std::nullopt;
    // A frame timed must hold the shown folder's cards, not a canvas still
    // empty of them.
    static const QRegularExpression cards(QStringLiteral("canvas: first frame drawn with (\\d+) cards"));
    QRegularExpressionMatch last;
    for (auto it = cards.globalMatch(f.app->output()); it.hasNext();) last = it.next();
    if (!last.hasMatch() || last.captured(1).toInt() == 0) return std::nullopt;
    return run;
}

std::optional<Launched> launchBare(Fixture& f)
{
    QProcess bare;
    bare.setProcessChannelMode(QProcess::SeparateChannels);
    bare.setStandardOutputFile(QProcess::nullDevice());
    bare.setReadChannel(QProcess::StandardError);
    // The run folder ours is given, so that Qt makes none in the temporary folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), f.app->runtimeDir());
    // Offscreen, as ours is started, whatever platform the run was given.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bare.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    bare.start(QCoreApplication::applicationDirPath() + QStringLiteral("/launch_bare"),
               {f.app->databasePath(), QString::number(windowWidth), QString::number(windowHeight)});
    QByteArray said;
    while (!said.contains("bare first frame\n") && bare.waitForReadyRead(120'000)) said += bare.readAllStandardError();
    Launched run{double(clock.nsecsElapsed()) / 1e6, statusKiB(bare.processId(), "VmHWM")};
    bare.kill();
    bare.waitForFinished(10'000);
    if (!said.contains("bare first frame\n")) return std::nullopt;
    return run;
}

std::map<std::pair<std::string, int>, Launched>& results()
{
    static std::map<std::pair<std::string, int>, Launched> kept;
    return kept;
}

template <typename Launch> void timeLaunches(benchmark::State& state, const char* name, Launch launch)
{
    Fixture& f = fixture(int(state.range(0)));
    std::vector<Launched> runs;
    for (auto _ : state) {
        const std::optional<Launched> run = launch(f);
        if (!run) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(run->ms / 1e3);
        runs.push_back(*run);
    }
    std::sort(runs.begin(), runs.end(), [](const Launched& a, const Launched& b) { return a.ms < b.ms; });
    Launched median = runs[runs.size() / 2];
    median.peakKiB = std::max_element(runs.begin(), runs.end(), [](const Launched& a, const Launched& b) {
                         return a.peakKiB < b.peakKiB;
                     })->peakKiB;
    results()[{name, int(state.range(0))}] = median;
    state.counters["items"] = double(f.items);
    state.counters["peak_MiB"] = double(median.peakKiB) / 1024;
}

// The two sides take turns, size by size, so that neither has the quieter
// minutes of the machine. A launch swings by a tenth from run to run on a
// quiet machine, so each side's figure is the median of eleven.
void Launch(benchmark::State& state)
{
    timeLaunches(state, "ours", launchProgram);
}
void Launch_bare(benchmark::State& state)
{
    timeLaunches(state, "bare", launchBare);
}
BENCHMARK(Launch)->Arg(10'000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Launch_bare)->Arg(10'000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Launch)->Arg(100'000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Launch_bare)->Arg(100'000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

long restedKiB(test::AppProcess& app, const char* mark)
{
    app.append(QStringLiteral("wait 10"));
    app.append(QStringLiteral("mark ") + QString::fromLatin1(mark));
    app.waitForReply(QStringLiteral("^TestDriver mark ") + QString::fromLatin1(mark), 300s);
    return statusKiB(app.processId(), "VmRSS");
}

// Asks the program `question`, whose reply begins with `prefix` or which
// has none (a viewer's question with no viewer up): the reply less the
// prefix, or none when there was none before the mark after it.
std::optional<QString> answer(test::AppProcess& app, const QString& question, const QString& prefix, const QString& tag)
{
    app.append(question);
    app.append(QStringLiteral("mark ") + tag);
    const QString markLine = QStringLiteral("TestDriver mark ") + tag + u' ';
    const QRegularExpression either(u'^' + QRegularExpression::escape(prefix) + u'|' + u'^' +
                                    QRegularExpression::escape(markLine));
    const std::optional<QString> reply = app.waitForReply(either, 120s);
    if (!reply || reply->startsWith(markLine)) return std::nullopt;
    app.waitForReply(u'^' + QRegularExpression::escape(markLine), 120s);
    return reply->mid(prefix.size());
}

// Asks `question` until `holds` of its reply, a little while apart, for up
// to 20 s: none when it came to hold, else what the last look was told.
std::optional<QString> cameTo(test::AppProcess& app, const QString& question, const QString& prefix,
                              const QString& tag, const std::function<bool(const std::optional<QString>&)>& holds)
{
    std::optional<QString> last;
    for (int look = 0; look < 80; ++look) {
        last = answer(app, question, prefix, tag + QStringLiteral("l%1").arg(look));
        if (holds(last)) return std::nullopt;
        app.append(QStringLiteral("wait 0.25"));
    }
    return QStringLiteral(" (last told: ") + last.value_or(QStringLiteral("nothing")) + u')';
}

// One round of use: every session file opened and closed, every session
// page, and 20 searches in the palette, each step waited for. A file's
// viewer must show that file and be gone after Escape, a page must show its
// words, a search must have answered its query: a round where one did not
// opened nothing to weigh, and says which.
std::optional<QString> useRound(test::AppProcess& app, const Fixture& f, int round)
{
    int step = 0;
    const auto settle = [&] {
        const QString mark = QStringLiteral("r%1s%2").arg(round).arg(step++);
        app.append(QStringLiteral("mark ") + mark);
        return app.waitForReply(QStringLiteral("^TestDriver mark ") + mark, 120s).has_value();
    };
    const QString viewerShows = QStringLiteral("TestDriver viewer shows: ");
    for (const QString& id : f.sessionFiles) {
        const QString tag = QStringLiteral("r%1s%2").arg(round).arg(step++);
        app.append(QStringLiteral("openid ") + id);
        if (const auto told = cameTo(app, QStringLiteral("viewer shows"), viewerShows, tag + u'o',
                                     [](const std::optional<QString>& shows) { return shows == u"document"; }))
            return QStringLiteral("the viewer of file ") + id + QStringLiteral(" did not show it") + *told;
        if (const auto item = answer(app, QStringLiteral("viewer item"), QStringLiteral("TestDriver viewer item: "),
                                     tag + u'i');
            item != id)
            return QStringLiteral("the viewer showed ") + item.value_or(QStringLiteral("nothing")) +
                   QStringLiteral(" for file ") + id;
        app.append(QStringLiteral("key 53")); // Escape closes the screen
        if (const auto told = cameTo(app, QStringLiteral("viewer shows"), viewerShows, tag + u'c',
                                     [](const std::optional<QString>& shows) { return !shows; }))
            return QStringLiteral("the viewer of file ") + id + QStringLiteral(" stayed after Escape") + *told;
        if (!settle()) return QStringLiteral("no reply after file ") + id;
    }
    for (const QString& id : f.sessionPages) {
        const QString tag = QStringLiteral("r%1s%2").arg(round).arg(step++);
        const QString views = QStringLiteral("TestDriver pageviews ") + id + QStringLiteral(": ");
        app.append(QStringLiteral("openid ") + id);
        if (const auto told = cameTo(app, QStringLiteral("pageviews ") + id, views, tag + u'o',
                                     [](const std::optional<QString>& shown) {
                                         return shown && shown->contains(QStringLiteral("window true")) &&
                                                shown->contains(QStringLiteral("Words of a page kept"));
                                     }))
            return QStringLiteral("page ") + id + QStringLiteral(" did not show") + *told;
        app.append(QStringLiteral("key 53"));
        app.append(QStringLiteral("wait 0.3"));
        if (!settle()) return QStringLiteral("no reply after page ") + id;
    }
    static const char* words[] = {"record", "notes", "report", "photo", "folder", "page", "session", "words",
                                  "line", "kept", "12", "record 4", "Folder 01", "notes 1", "of", "a", "report 7",
                                  "photo 1", "nothing here", "page kept"};
    for (const char* word : words) {
        const QString query = QString::fromLatin1(word);
        const QString tag = QStringLiteral("r%1s%2").arg(round).arg(step++);
        app.append(QStringLiteral("palette ") + query);
        // A search weighs only once it has answered the query typed.
        if (const auto told = cameTo(app, QStringLiteral("palette-rows"), QStringLiteral("TestDriver palette-rows: "),
                                     tag, [&](const std::optional<QString>& rows) {
                                         return rows && rows->startsWith(QStringLiteral("open=1 searching=0 ")) &&
                                                rows->endsWith(QStringLiteral(" query=") + query);
                                     }))
            return QStringLiteral("the search ") + query + QStringLiteral(" did not finish") + *told;
        app.append(QStringLiteral("palette-close"));
        if (!settle()) return QStringLiteral("no reply after the search ") + query;
    }
    return std::nullopt;
}

void SessionMemory(benchmark::State& state)
{
    Fixture& f = fixture(10'000, true);
    if (f.sessionFiles.size() != 60 || f.sessionPages.size() != 20) {
        state.SkipWithError("the session's items were not made");
        return;
    }
    for (auto _ : state) {
        const qsizetype before = f.app->output().count(firstFrameLine);
        if (!f.app->start() || !firstFrame(*f.app, before)) {
            state.SkipWithError("no first frame");
            return;
        }
        const std::optional<QString> firstFault = useRound(*f.app, f, 1);
        const long first = restedKiB(*f.app, "rest1");
        const std::optional<QString> secondFault = firstFault ? firstFault : useRound(*f.app, f, 2);
        const long second = restedKiB(*f.app, "rest2");
        f.app->stop();
        if (secondFault) {
            state.SkipWithError(qPrintable(*secondFault));
            return;
        }
        if (first <= 0 || second <= 0) {
            state.SkipWithError("the resident memory could not be read");
            return;
        }
        state.counters["first_rest_MiB"] = double(first) / 1024;
        state.counters["second_rest_MiB"] = double(second) / 1024;
        results()[{"rest1", 0}] = {double(first) / 1024, 0};
        results()[{"rest2", 0}] = {double(second) / 1024, 0};
    }
}
BENCHMARK(SessionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto got = [](const char* name, int size) {
        const auto it = results().find({name, size});
        return it == results().end() ? Launched{} : it->second;
    };
    for (const auto& [size, job] : {std::pair{10'000, "launch to the first canvas frame, 10,000 items"},
                                    std::pair{100'000, "launch to the first canvas frame, 100,000 items"}}) {
        const Launched ours = got("ours", size), bare = got("bare", size);
        if (ours.ms > 0 && bare.ms > 0) bench::tableRow(job, "the bare Qt program", ours.ms, bare.ms, "at most 1.5");
    }
    const Launched o1 = got("ours", 10'000), o2 = got("ours", 100'000), b1 = got("bare", 10'000),
                   b2 = got("bare", 100'000);
    if (o1.ms > 0 && o2.ms > 0 && b1.ms > 0 && b2.ms > 0)
        bench::tableRow("launch, growth from 10,000 to 100,000 items", "the bare Qt program's growth", o2.ms - o1.ms,
                        std::max(b2.ms - b1.ms, 1e-3), "at most 1.2");
    if (o2.peakKiB > 0 && b2.peakKiB > 0)
        bench::tableRow("launch, peak resident MiB at 100,000 items", "the bare Qt program", o2.peakKiB / 1024.0,
                        b2.peakKiB / 1024.0, "at most 2");
    const Launched r1 = got("rest1", 0), r2 = got("rest2", 0);
    if (r1.ms > 0 && r2.ms > 0)
        bench::tableRow("resident MiB after a second round of use", "after the first round", r2.ms, r1.ms,
                        "at most 1.1");
    benchmark::Shutdown();
    fixtures().clear(); // their libraries and homes go before the application object
    return 0;
}
