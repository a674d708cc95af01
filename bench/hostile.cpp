// Peak resident memory of the release program over the hostile documents
// the robustness checks write (tests/hostile/make_fixtures.py): each one alone
// through "--doc-thumb", as a thumbnail worker meets it; each one alone in a
// running library that reads, draws and opens it; and a library that holds
// them all. The huge but honest files of tests/hostile/make_huge.py (about
// 600 MB on disk, made only when their runs are asked for) go through the
// same three. A small video, a sound and a picture are each opened and closed
// in the viewer of a running library, over and over, for the resident growth
// each cycle leaves behind. The figures are counters in kB; the time is only
// how long each run took.
#include "library/SQLite.h"
#include "support/AppQueries.h"
#include "support/ProcessTree.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "viewers/MediaTestSupport.h"
#include "viewers/screen/MemoryRelief.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace corbelia;

QString program()
{
    return test::buildDir() + QStringLiteral("/src/app/corbelia");
}

QTemporaryDir& fixtures()
{
    static QTemporaryDir dir;
    return dir;
}

const QString hostileMaker = test::sourcePath(u"tests/hostile/make_fixtures.py");
const QString hugeMaker = test::sourcePath(u"tests/hostile/make_huge.py");

QStringList makeFixtures(const QString& folder, const QString& maker = hostileMaker)
{
    if (QProcess::execute(QStringLiteral("python3"), {maker, folder}) != 0)
        return {};
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The huge files, made once for every run that asks for them.
const QString& hugeFolder()
{
    static QTemporaryDir dir;
    static const bool made = !makeFixtures(dir.path(), hugeMaker).isEmpty();
    static const QString path = made ? dir.path() : QString();
    return path;
}

// The names make_huge.py writes, known without making them.
const QStringList hugeNames = {QStringLiteral("huge-long-report.docx"), QStringLiteral("huge-photo-deck.pptx"),
                               QStringLiteral("huge-photo-report.docx"), QStringLiteral("huge-strings-past.xlsx"),
                               QStringLiteral("huge-strings.xlsx")};

struct Ending {
    int status = -1;
    long peakKB = 0;
};

// Runs the program to its end and reads its peak from the kernel's own
// accounting of the child (ru_maxrss, what `time -v` prints).
Ending runToEnd(const QStringList& arguments)
{
    std::vector<QByteArray> bytes{QFile::encodeName(program())};
    for (const QString& argument : arguments) bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    // What the program says would run into the benchmark's table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return {};
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

// Each document alone through the thumbnail mode: status 0 (a thumbnail) or
// 1 ("no thumbnail"); anything else is a crash.
void DocThumb(benchmark::State& state, QString document)
{
    if (QFileInfo(document).isRelative()) {
        if (hugeFolder().isEmpty()) {
            state.SkipWithError("the huge files could not be made");
            return;
        }
        document = hugeFolder() + u'/' + document;
    }
    const QString out = fixtures().filePath(QStringLiteral("out.jpg"));
    Ending ending;
    for (auto _ : state) {
        QFile::remove(out);
        ending = runToEnd({QStringLiteral("--doc-thumb"), document, out});
    }
    state.counters["peak_kb"] = double(ending.peakKB);
    state.counters["status"] = ending.status;
    if (ending.status != 0 && ending.status != 1) state.SkipWithError("the thumbnail mode did not end by itself");
}

// CPU ticks the process has used so far.
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits until the process has used less than a tenth of a core for three
// seconds in a row, or two minutes have gone by.
void waitUntilQuiet(qint64 pid)
{
    const qint64 hertz = sysconf(_SC_CLK_TCK);
    qint64 last = cpuTicks(pid);
    int quiet = 0;
    for (int i = 0; i < 240 && quiet < 6; ++i) {
        test::waitUntil([] { return false; }, std::chrono::milliseconds(500));
        const qint64 now = cpuTicks(pid);
        quiet = (now - last) * 10 < hertz / 2 ? quiet + 1 : 0;
        last = now;
    }
}

// A running library holding `only` of the hostile documents (all of them
// when empty), each copied in, read, drawn, indexed and opened full-window,
// then left until the background settles: the end-to-end check's library.
void RunningLibrary(benchmark::State& state, const QString& only, bool huge = false)
{
    qint64 peak = 0, settled = 0, left = 0, answered = 0, total = 0;
    for (auto _ : state) {
        test::AppProcess app;
        const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
        QDir().mkpath(space);
        QStringList documents;
        if (huge) {
            // Hard links rather than copies, made once for all the runs; the
            // library follows no symbolic link.
            for (const QString& name : hugeNames)
                if (!hugeFolder().isEmpty() && ::link(QFile::encodeName(hugeFolder() + u'/' + name).constData(),
                                                      QFile::encodeName(space + name).constData()) == 0)
                    documents << name;
        } else {
            documents = makeFixtures(space);
        }
        if (!only.isEmpty()) {
            for (const QString& name : documents)
                if (name != only) QFile::remove(space + name);
            documents = {only};
        }
        total = documents.size();
        if (!QFile::exists(space + documents.value(0)) || !app.start()) {
            state.SkipWithError("the library could not be made");
            return;
        }
        answered = 0;
        for (const QString& name : documents) {
            answered += test::openFullWindow(app, name);
            app.append(QStringLiteral("key 53"));
        }
        const qint64 pid = app.processId();
        if (pid > 0) waitUntilQuiet(pid);
        peak = test::statusKB(pid, "VmHWM");
        settled = test::statusKB(pid, "VmRSS");
        const std::set<qint64> helpers = test::descendants(pid);
        app.stop();
        test::waitUntil([&] { return std::none_of(helpers.begin(), helpers.end(), test::alive); },
                        std::chrono::seconds(10));
        left = std::count_if(helpers.begin(), helpers.end(), test::alive);
    }
    state.counters["peak_kb"] = double(peak);
    state.counters["settled_kb"] = double(settled);
    state.counters["opened"] = double(answered);
    state.counters["documents"] = double(total);
    state.counters["helpers_left"] = double(left);
}

// A stored page document of `characters` characters: one run with no
// space, one paragraph of words, or paragraphs of a thousand characters.
enum class PageShape { oneWord, oneParagraph, paragraphs };

QString pageDocument(PageShape shape, qsizetype characters)
{
    const auto paragraph = [](const QString& text) {
        return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":")") + text +
               QStringLiteral(R"("}]})");
    };
    const QString words = QStringLiteral("lorem ipsum dolor sit amet ");
    QStringList paragraphs;
    if (shape == PageShape::oneWord)
        paragraphs << paragraph(QString(characters, u'w'));
    else if (shape == PageShape::oneParagraph)
        paragraphs << paragraph(words.repeated(characters / words.size() + 1).left(characters));
    else
        paragraphs = QStringList(characters / 1000, paragraph(words.repeated(38).left(1000)));
    return QStringLiteral(R"({"type":"doc","content":[)") + paragraphs.join(u',') + QStringLiteral("]}");
}

// The seconds a driver mark's reply carries.
double markTime(test::AppProcess& app, const QString& name)
{
    return app.ask(QStringLiteral("mark ") + name, QStringLiteral("TestDriver mark ") + name + u' ').toDouble();
}

// A library with one huge page on its canvas, launched and then the page
// opened: the peak of the launch, and how long opening the page held the
// window (between a driver mark before it and one after).
void HugePage(benchmark::State& state, PageShape shape, qsizetype characters)
{
    qint64 launchPeak = 0;
    double held = -1;
    for (auto _ : state) {
        test::AppProcess app;
        if (!app.start()) break;
        const QString id = app.ask(QStringLiteral("lib page top Huge"), QStringLiteral("TestDriver lib page: "));
        app.stop();
        try {
            SQLite db(app.databasePath());
            db.run(QStringLiteral("UPDATE pages SET doc = ? WHERE node_id = ?"), {pageDocument(shape, characters), id});
        } catch (const std::exception&) {
            break;
        }
        if (!app.start()) break;
        test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                        std::chrono::seconds(120));
        waitUntilQuiet(app.processId());
        launchPeak = test::statusKB(app.processId(), "VmHWM");
        const double before = markTime(app, QStringLiteral("before"));
        app.append(QStringLiteral("openid ") + id);
        const double after = markTime(app, QStringLiteral("after"));
        held = after - before;
        app.append(QStringLiteral("key 53"));
    }
    state.counters["launch_peak_kb"] = double(launchPeak);
    state.counters["open_held_ms"] = held * 1000;
    if (held < 0) state.SkipWithError("the page did not open");
}

// A viewer kind for the open-and-close cycles: the file it opens, made by
// ffmpeg, and what the driver finds at a point of the window once the viewer
// has loaded it (for a player, its controls or its frames are up).
struct Cycled {
    const char* name;
    QStringList making;
    QPoint probe;
    const char* loaded;
};

// Opens `file` in the viewer and closes it `cycles` times in one running
// library; the resident size is read after each close, and the growth per
// cycle is the slope of a straight line fitted through those after the
// first `warm` cycles (caches and pools filled once are not growth). The
// viewer hands freed memory back to the system a while after the last
// close: the size is also read after that relief, past the warm cycles and
// at the end, for what stays.
void OpenAndClose(benchmark::State& state, const Cycled& kind)
{
    const int cycles = static_cast<int>(state.range(0)), warm = 20;
    double slope = 0;
    qint64 first = 0, last = 0, relievedWarm = 0, relieved = 0;
    const auto relief = [](test::AppProcess& app) {
        test::waitUntil([] { return false; }, std::chrono::milliseconds(memoryReliefDelayMs + 2000));
        return test::statusKB(app.processId(), "VmRSS");
    };
    int done = 0;
    for (auto _ : state) {
        test::AppProcess app;
        const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
        QDir().mkpath(space);
        if (!makeMedia(kind.making, space + QString::fromLatin1(kind.name)) || !app.start() ||
            !test::openFullWindow(app, QString::fromLatin1(kind.name))) {
            state.SkipWithError("the library could not be made");
            return;
        }
        const QString id = test::idOf(app, QString::fromLatin1(kind.name)).value_or(QString());
        app.append(QStringLiteral("key 53"));
        const auto at = [&](const QPoint& point) { return test::hitAt(app, point.x(), point.y()); };
        std::vector<double> sizes;
        for (done = 0; done < cycles; ++done) {
            app.append(QStringLiteral("openid ") + id);
            if (!test::waitUntil([&] { return at(kind.probe) == QLatin1String(kind.loaded); }, std::chrono::seconds(30)))
                break;
            app.append(QStringLiteral("key 53"));
            if (!test::waitUntil([&] { return at({720, 500}) == u"corbelia::CanvasScreen"; }, std::chrono::seconds(30)))
                break;
            sizes.push_back(double(test::statusKB(app.processId(), "VmRSS")));
            if (done + 1 == warm) relievedWarm = relief(app);
        }
        relieved = relief(app);
        app.stop();
        if (done < cycles) {
            state.SkipWithError("the viewer did not open or close");
            return;
        }
        // Least squares over the cycles past the warm ones.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int i = warm; i < cycles; ++i) {
            n += 1;
            sx += i;
            sy += sizes[i];
            sxx += double(i) * i;
            sxy += i * sizes[i];
        }
        slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
        first = qint64(sizes[std::min(warm, cycles - 1)]);
        last = qint64(sizes.back());
    }
    state.counters["cycles"] = done;
    state.counters["rss_after_warm_kb"] = double(first);
    state.counters["rss_end_kb"] = double(last);
    state.counters["growth_kb_per_cycle"] = slope;
    state.counters["relieved_after_warm_kb"] = double(relievedWarm);
    state.counters["relieved_end_kb"] = double(relieved);
    state.counters["kept_kb_per_cycle"] = double(relieved - relievedWarm) / std::max(1, cycles - warm);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QStringList documents = makeFixtures(fixtures().path());
    for (const QString& name : documents) {
        const QString document = fixtures().filePath(name);
        benchmark::RegisterBenchmark(("DocThumb/" + name).toStdString().c_str(),
                                     [document](benchmark::State& state) { DocThumb(state, document); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const QString& name : documents)
        benchmark::RegisterBenchmark(("OpenInLibrary/" + name).toStdString().c_str(),
                                     [name](benchmark::State& state) { RunningLibrary(state, name); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("HostileLibrary", [](benchmark::State& state) { RunningLibrary(state, {}); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    for (const QString& name : hugeNames) {
        benchmark::RegisterBenchmark(("HugeDocThumb/" + name).toStdString().c_str(),
                                     [name](benchmark::State& state) { DocThumb(state, name); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("OpenHugeInLibrary/" + name).toStdString().c_str(),
                                     [name](benchmark::State& state) { RunningLibrary(state, name, true); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("HugeLibrary", [](benchmark::State& state) { RunningLibrary(state, {}, true); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    const struct {
        const char* name;
        PageShape shape;
        qsizetype characters;
    } pages[] = {
        {"one-word-950k", PageShape::oneWord, 950'000},
        {"one-paragraph-950k", PageShape::oneParagraph, 950'000},
        {"paragraphs-3.9m", PageShape::paragraphs, 3'900'000},
        {"paragraphs-15m", PageShape::paragraphs, 15'000'000},
        {"one-paragraph-50m", PageShape::oneParagraph, 50'000'000},
    };
    for (const auto& page : pages)
        benchmark::RegisterBenchmark((std::string("HugePage/") + page.name).c_str(),
                                     [page](benchmark::State& state) { HugePage(state, page.shape, page.characters); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    // Side by side: the two players, and a picture, whose viewer stays flat.
    // CYCLES sets another count than 100, for a slope told apart from the
    // allocator's noise.
    const int asked = qEnvironmentVariableIntValue("CYCLES");
    const int cycles = asked > 20 ? asked : 100;
    static const Cycled kinds[] = {
        {"clip.mp4",
         {"-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=25", "-f", "lavfi", "-i",
          "sine=frequency=330:duration=3", "-pix_fmt", "yuv420p", "-shortest"},
         {720, 500}, "corbelia::VideoSurface"},
        // The sound card's control bar, below the middle once the sound is in.
        {"tone.m4a", toneOf(3), {720, 537}, "QWidget"},
        // The picture's scrolling view.
        {"picture.png", {"-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1"}, {720, 500}, "QWidget"},
    };
    for (const Cycled& kind : kinds)
        benchmark::RegisterBenchmark((std::string("OpenAndClose/") + kind.name).c_str(),
                                     [&kind](benchmark::State& state) { OpenAndClose(state, kind); })
            ->Arg(cycles)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
