// Adding a folder of 10,000 small files in 500 folders from inside the
// library (so every file is copied), beside `cp -r` of the same folder in the
// same run. Each side starts with the library at rest and nothing left to
// write to the disk (the source just made, the other side's copies): the
// library's commits wait for the disk, and on a file system that writes
// files' data before the commit that names them they would otherwise write
// out what the setup or cp left. At rest, because what an addition leaves to
// the background (indexing its 10,000 files, the folder watch's look at
// them) would otherwise run through the copy timed after it and the next
// addition, so that each side's time held a share of the one before it,
// larger as the machine is slower; that work is reported apart, as
// processor time.

#include "PeerRatio.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"
#include "search/Indexer.h"
#include "search/WorkspaceIndex.h"
#include "media/ImageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace corbelia;

namespace {

void makeSource(const QString& at, int folders, int filesEach)
{
    for (int f = 0; f < folders; ++f) {
        const QString folder = at + QStringLiteral("/folder %1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < filesEach; ++i) {
            QFile file(folder + QStringLiteral("/note %1.txt").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray("some words of a note ") + QByteArray::number(i));
        }
    }
}

// The processor time (user and system) this process, or the children it
// has waited for, has taken so far: on a loaded machine the wall times of
// both sides stretch with the others' work, their processor times do not.
double processorSeconds(int who)
{
    struct rusage usage {};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's temporary folder moved to `folder` while it lives, and
// given back after: the folder goes with the setting that holds it, and
// what is made after it (the counted children's scratch folders) belongs in
// the run's own temporary folder, not in a removed one's stead, `/`.
class TemporaryFolderMoved {
public:
    explicit TemporaryFolderMoved(const QString& folder)
        : m_had(qEnvironmentVariableIsSet("TMPDIR"))
        , m_before(qgetenv("TMPDIR"))
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderMoved()
    {
        if (m_had)
            qputenv("TMPDIR", m_before);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolderMoved(const TemporaryFolderMoved&) = delete;
    TemporaryFolderMoved& operator=(const TemporaryFolderMoved&) = delete;

private:
    bool m_had;
    QByteArray m_before;
};

// The library and the folder of files it adds, in a scratch folder of
// their own.
struct Setting {
    Setting()
    {
        library.open();
        makeSource(source, 500, 20);
    }
    QTemporaryDir scratch;
    // The library must not lie in the temporary folder, whose items are
    // staged first. Given back after the library has gone.
    TemporaryFolderMoved staged{scratch.path() + QStringLiteral("/tmp")};
    bool made = QDir().mkpath(scratch.path() + QStringLiteral("/library"));
    Library library{scratch.path() + QStringLiteral("/library")};
    QString source = scratch.path() + QStringLiteral("/library/Source");
};

// The text indexer of the library measured, as the application's own reads
// the files of the library it opens; none is read while no library is set.
class MeasuredTextIndexer final : public TextIndexer {
public:
    static MeasuredTextIndexer& shared()
    {
        static MeasuredTextIndexer indexer;
        return indexer;
    }
    void schedule() override
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this] {
            if (m_library) Indexer::of(*m_library).schedule();
        });
    }
    // The indexer that reads `library`; none while another, or none, is read.
    Indexer* indexerOf(Library& library) { return m_library == &library ? &Indexer::of(library) : nullptr; }
    // For as long as it lives, the files `library` holds are read.
    struct Reading {
        explicit Reading(Library& library) { shared().m_library = &library; }
        ~Reading() { shared().m_library = nullptr; }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
    };

private:
    Library* m_library = nullptr;
};

// Runs the event loop until the library has come to rest: its text
// indexer, when it reads the library, between passes with none asked for,
// and the process idle for a second (under 1 % of a core over the slice:
// the event loop's own wake-ups), so that the work nothing reports on is
// done too: the folder watch's look at the files, the chunking of what was
// read, which waits on a timer first. The indexer paces itself, and in a
// child under strace on a busy machine its pass over 10,000 files takes
// minutes: it gives up only when two minutes go by with no pass of the
// indexer ending, or ten in all. Gives the processor time that took, none
// if it never came to rest.
std::optional<double> processorUntilAtRest(Library& library)
{
    Indexer* indexer = MeasuredTextIndexer::shared().indexerOf(library);
    QElapsedTimer sinceWork;
    sinceWork.start();
    QObject context;
    if (indexer) QObject::connect(indexer, &Indexer::passEnded, &context, [&] { sinceWork.start(); });
    const double start = processorSeconds(RUSAGE_SELF);
    QElapsedTimer total;
    total.start();
    double before = start;
    double quietest = 1e9;
    while (sinceWork.elapsed() < 120000 && total.elapsed() < 600000) {
        QEventLoop slice;
        QTimer::singleShot(1000, &slice, &QEventLoop::quit);
        slice.exec();
        const double now = processorSeconds(RUSAGE_SELF);
        // The indexer's pause after each file can hold a slice under the
        // bound while files are left.
        if (now - before < 0.01 && !(indexer && indexer->running())) return now - start;
        quietest = std::min(quietest, now - before);
        before = now;
    }
    std::fprintf(stderr,
                 "not at rest after %.0f s, %.0f s after the indexer's last pass ended (it is %s): %.3f s of processor "
                 "time in the quietest second, %.1f s in all\n",
                 total.elapsed() / 1e3, sinceWork.elapsed() / 1e3,
                 indexer ? (indexer->running() ? "running" : "between passes") : "not reading", quietest,
                 before - start);
    return std::nullopt;
}

// Adds `source` to the folder `target` and waits for the addition's end:
// the ids of what it added.
QStringList addAndWait(Library& library, const QString& source, const QString& target)
{
    bool finished = false;
    QStringList added;
    // Waits in an event loop: processEvents with a time limit never
    // sleeps, and its spinning took a core from the addition it timed.
    QEventLoop waiting;
    library.addFiles({source}, target, false, [&](const QStringList& ids) {
        added = ids;
        finished = true;
        waiting.quit();
    });
    if (!finished) waiting.exec();
    return added;
}

double secondsOfCopy(const QString& from, const QString& to, double& processor)
{
    ::sync();
    const double before = processorSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from, to});
    const double seconds = timer.nsecsElapsed() / 1e9;
    processor += processorSeconds(RUSAGE_CHILDREN) - before;
    return seconds;
}

void BM_AddFolderOf10000Files(benchmark::State& state)
{
    Setting setting;
    Library& library = setting.library;
    const QTemporaryDir& scratch = setting.scratch;
    const QString& source = setting.source;
    double copying = 0, copyingProcessor = 0;
    double adding = 0, addingProcessor = 0, afterProcessor = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const QString target = QStringLiteral("Round %1").arg(round);
        const std::optional<Node> folder =
            library.newNode(NodeKind::folder, target, std::nullopt, {}, std::nullopt, false);
        if (!folder) {
            state.SkipWithError("no target folder");
            break;
        }
        // The open's upkeep, the source's and the target folder's arrival.
        if (!processorUntilAtRest(library)) {
            state.SkipWithError("the library did not come to rest");
            break;
        }
        ::sync();
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        const QStringList added = addAndWait(library, source, folder->id);
        const double seconds = timer.nsecsElapsed() / 1e9;
        addingProcessor += processorSeconds(RUSAGE_SELF) - processorBefore;
        const std::optional<double> after = processorUntilAtRest(library);
        if (!after) {
            state.SkipWithError("the library did not come to rest after the addition");
            break;
        }
        afterProcessor += *after;
        state.SetIterationTime(seconds);
        adding += seconds;
        if (added.size() != 1) state.SkipWithError("the folder was not added");
        // Beside the library on the same disk, not inside it: copies inside
        // would be found by the library's folder watch and brought in while
        // the next round is timed.
        copying += secondsOfCopy(source, scratch.path() + QStringLiteral("/cp %1").arg(round), copyingProcessor);
    }
    state.counters["items"] = 10500;
    state.counters["cp_r_s"] = copying / round;
    state.counters["add_s"] = adding / round;
    state.counters["cp_r_cpu_s"] = copyingProcessor / round;
    state.counters["add_cpu_s"] = addingProcessor / round;
    state.counters["after_cpu_s"] = afterProcessor / round;
    state.counters["ratio"] = copying > 0 ? adding / copying : 0;
    if (round > 0 && copying > 0 && !state.error_occurred())
        bench::tableRow("adding a folder of 10,000 files", "cp -r", adding / round * 1e3, copying / round * 1e3,
                        "at most 1.5");
}

// What a counted child does once its library and source are at rest.
enum class Counted { rest, add, pass, index };

// The child of the counts below: the library and its source as above, at
// rest; then the addition, unless it only rests; then, for `pass`, the
// stored-path check of the look-ahead over every added file once more, as
// the addition runs it, or, for `index`, the text indexer's reading of every
// file once more; and the rest after it. Its status says whether the
// addition was whole.
int countedChild(Counted counted)
{
    // Which step failed, on the error channel the parent passes on: its
    // status alone says only that the child could not be counted.
    const auto failed = [](const char* step) {
        std::fprintf(stderr, "counted child: %s\n", step);
        return 1;
    };
    Setting setting;
    const MeasuredTextIndexer::Reading reading(setting.library);
    const std::optional<Node> folder =
        setting.library.newNode(NodeKind::folder, QStringLiteral("Added"), std::nullopt, {}, std::nullopt, false);
    if (!folder) return failed("no target folder");
    if (!processorUntilAtRest(setting.library)) return failed("the library did not come to rest after its open");
    if (counted != Counted::rest) {
        const QStringList added = addAndWait(setting.library, setting.source, folder->id);
        if (added.size() != 1)
            return failed(qPrintable(QStringLiteral("the addition gave %1 items, not the folder").arg(added.size())));
    }
    if (counted == Counted::pass) {
        if (!processorUntilAtRest(setting.library))
            return failed("the library did not come to rest after the addition");
        QStringList files;
        for (const Node& node : setting.library.nodes())
            if (node.kind == NodeKind::file && node.path) files.push_back(*node.path);
        if (files.size() != 10000)
            return failed(qPrintable(QStringLiteral("%1 files added, not 10000").arg(files.size())));
        CloudFiles::shared().fetchAdded(files, setting.library.root());
    }
    if (counted == Counted::index) {
        if (!processorUntilAtRest(setting.library))
            return failed("the library did not come to rest after the addition");
        const auto readFiles = [&] {
            const std::vector<int> counts = setting.library.db()->query<int>(
                QStringLiteral("SELECT count(*) FROM node_text t JOIN nodes n ON n.id = t.node_id "
                               "WHERE n.kind = 'file' AND t.source = 'text'"),
                {}, [](SQLite::Statement& s) { return s.int_(0); });
            return counts.size() == 1 ? counts.front() : -1;
        };
        if (const int read = readFiles(); read != 10000)
            return failed(qPrintable(QStringLiteral("%1 files read after the addition, not 10000").arg(read)));
        setting.library.db()->run(QStringLiteral("DELETE FROM node_text"));
        Indexer::of(setting.library).schedule();
        if (!processorUntilAtRest(setting.library)) return failed("the library did not come to rest after the reading");
        if (const int read = readFiles(); read != 10000)
            return failed(qPrintable(QStringLiteral("%1 files read once more, not 10000").arg(read)));
    }
    return processorUntilAtRest(setting.library) ? 0 : failed("the library did not come to rest at the end");
}

// The calls that look a path up (readlink, newfstatat, statx) the whole
// process makes, as `strace -c -f` counts them, in a child that runs
// countedChild; none when it could not be counted.
std::optional<qint64> lookUps(const char* counted)
{
    QTemporaryDir scratch;
    const QString summary = scratch.filePath(QStringLiteral("summary"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Stopped only at the calls counted: stopped at each of its calls, the
    // child took five times the processor time, and on a busy machine its
    // indexer's pass over the files took minutes.
    child.start(QStringLiteral("strace"), {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"),
                                           QStringLiteral("-e"), QStringLiteral("trace=readlink,newfstatat,statx"),
                                           QStringLiteral("-o"), summary, QCoreApplication::applicationFilePath(),
                                           QStringLiteral("--counted-child"), QString::fromLatin1(counted)});
    if (!child.waitForFinished(600000)) {
        std::fprintf(stderr, "the %s child did not end within 10 minutes\n", counted);
        return std::nullopt;
    }
    if (child.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "the %s child crashed\n", counted);
        return std::nullopt;
    }
    if (child.exitCode() != 0) {
        std::fprintf(stderr, "the %s child ended with status %d\n", counted, child.exitCode());
        return std::nullopt;
    }
    QFile file(summary);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // "% time  seconds  usecs/call  calls  errors  syscall": the calls are
    // the fourth column; a call that never failed has no errors column.
    qint64 calls = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 5 || words.last() == "total") continue;
        if (words.last() == "readlink" || words.last() == "newfstatat" || words.last() == "statx")
            calls += words.at(3).toLongLong();
    }
    return calls;
}

// The path look-ups for each added file: of the stored-path check of the
// pass that looks ahead at the added files (a child that adds and runs the
// pass once more, less one that only adds), of the text indexer's passes
// over them (the same, with the indexer's reading once more), and of the
// whole addition with what it leaves to the background (a child that adds,
// less one that does all else the same).
void BM_LookUpsPerAddedFile(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) {
        state.SkipWithError("no strace");
        return;
    }
    std::optional<qint64> passing, indexing, adding, resting;
    for (auto _ : state) {
        passing = lookUps("pass");
        indexing = lookUps("index");
        adding = lookUps("add");
        resting = lookUps("rest");
    }
    if (!passing || !indexing || !adding || !resting) {
        state.SkipWithError("the children could not be counted");
        return;
    }
    const double pass = double(*passing - *adding) / 10000, whole = double(*adding - *resting) / 10000;
    const double index = double(*indexing - *adding) / 10000;
    state.counters["pass_per_file"] = pass;
    state.counters["index_per_file"] = index;
    state.counters["addition_per_file"] = whole;
    bench::tableRow("readlink, newfstatat and statx per added file, the stored-path pass", "one call a file", pass, 1,
                    "at most 2");
    // Reported without an aim: besides the check of each file's path, the
    // indexer looks at a file again after reading it, to catch one changed
    // while it was read, and stats the database at each file's commit.
    bench::tableRow("readlink, newfstatat and statx per added file, the text indexer's passes", "one call a file",
                    index, 1, "-");
    bench::tableRow("readlink, newfstatat and statx per added file, the whole addition", "one call a file", whole, 1,
                    "-");
}

} // namespace

BENCHMARK(BM_AddFolderOf10000Files)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUpsPerAddedFile)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WorkspaceIndex::registerWithLibrary();
    ImageStore::registerServices(); // pictures measured as in the application
    Provided<TextIndexer>::set(&MeasuredTextIndexer::shared());
    if (argc == 3 && qstrcmp(argv[1], "--counted-child") == 0)
        return countedChild(qstrcmp(argv[2], "pass") == 0    ? Counted::pass
                            : qstrcmp(argv[2], "index") == 0 ? Counted::index
                            : qstrcmp(argv[2], "add") == 0   ? Counted::add
                                                             : Counted::rest);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
