// From a keystroke to the title results in the palette's list, on a library
// of 100,000 items with the 0.09 s pause left out, beside the sqlite3
// shell's LIKE query over the same titles in the same run. The keystroke
// types the last letter of a query whose other letters were typed before,
// into the sheet's field, and the time ends when the list has painted the
// rows it brought.

#include "PeerRatio.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "palette/Palette.h"
#include "palette/PaletteResults.h"
#include "palette/PaletteSheet.h"
#include "search/Search.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <iterator>
#include <memory>

// Under callgrind with --instr-atstart=no only the timed part of each turn
// is counted, not the typing and painting of the letters before it; the
// requests are no-ops outside valgrind.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define COUNT_FROM_HERE CALLGRIND_START_INSTRUMENTATION
#define COUNT_TO_HERE CALLGRIND_STOP_INSTRUMENTATION
#else
#define COUNT_FROM_HERE
#define COUNT_TO_HERE
#endif

using namespace corbelia;

namespace {

constexpr int itemCount = 100000;
const char* const words[] = {"Quarterly", "report", "budget", "draft", "Notes", "meeting", "design",
                             "Invoice", "photo", "holiday", "research", "summary", "plan", "Letter",
                             "contract", "review", "ideas", "project", "final", "v2"};
constexpr size_t wordCount = std::size(words);

// Each timed letter ends a query no earlier turn of the run typed, as a
// person's letters do: the palette keeps the lines it shaped for a query,
// and the same few queries over and over would find them all kept. A word
// and the start of another, 380 of them before one comes again.
QString queryAt(size_t turn)
{
    const size_t first = turn % wordCount;
    const size_t second = (first + 1 + (turn / wordCount) % (wordCount - 1)) % wordCount;
    const QString next = QString::fromLatin1(words[second]).toLower();
    return QString::fromLatin1(words[first]).toLower() + u' ' + next.left(std::max<qsizetype>(2, next.size() - 2));
}

// Runs delayed work at once: the debounce is left out of the measure.
class NoPause : public PaletteClock {
public:
    Cancel after(double, std::function<void()> work) override
    {
        work();
        return [] {};
    }
    Date now() const override { return Date::now(); }
};

struct Made {
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<Library> library;
};

// Made on first use and ended by main while the application still runs, so
// that the library closes as in the program and its folder goes with it.
std::unique_ptr<Made> madeOnce;

Made& made()
{
    if (!madeOnce) madeOnce = [] {
        auto made = std::make_unique<Made>();
        made->root = made->dir.path() + QStringLiteral("/Library");
        QDir().mkpath(made->root + QStringLiteral("/.corbelia"));
        {
            SQLite db(made->root + QStringLiteral("/.corbelia/library.sqlite"));
            Library::makeSchema(db);
            db.run(QStringLiteral("INSERT INTO spaces VALUES ('space', 'personal', 'My Space', 'local', 'My Space', 0)"));
            QRandomGenerator rng(7);
            db.transaction([&] {
                auto insert = db.prepare(QStringLiteral(
                    "INSERT INTO nodes (id, space_id, parent_id, kind, title, position, created_at, updated_at) "
                    "VALUES (?, 'space', NULL, ?, ?, ?, ?, ?)"));
                for (int i = 0; i < itemCount; ++i) {
                    QString title;
                    const int n = 2 + rng.bounded(4);
                    for (int w = 0; w < n; ++w)
                        title += (w ? QStringLiteral(" ") : QString()) + QString::fromLatin1(words[rng.bounded(quint32(wordCount))]);
                    const double t = 1.7e9 + i;
                    insert->bind({QUuid::createUuid().toString(QUuid::WithoutBraces), i % 10 ? "page" : "folder",
                                  title + u' ' + QString::number(i), QStringLiteral("a") + QString::number(i, 36), t, t});
                    insert->run();
                }
            });
        }
        made->library = std::make_unique<Library>(made->root);
        made->library->open();
        return made;
    }();
    return *madeOnce;
}

// Counts the paints of the list of results.
class Paints : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

void TitleResults(benchmark::State& state)
{
    Made& m = made();
    Search search(*m.library);
    Palette palette(*m.library, PaletteSources::of(search), std::make_shared<NoPause>());
    palette.open();
    PaletteSheet sheet(palette);
    sheet.resize(760, 560);
    sheet.show();
    QLineEdit* field = sheet.field();
    QWidget* list = sheet.results()->widget();
    Paints paints;
    list->installEventFilter(&paints);
    QApplication::processEvents();
    // Counted across the library's calls as it sizes its runs, so that no
    // run types again the queries of the one before.
    static size_t turn = 0;
    for (auto _ : state) {
        // The letters before the last were typed first, as a person types.
        const QString query = queryAt(turn++);
        state.PauseTiming();
        palette.setQuery(QString());
        palette.setQuery(query.chopped(1));
        if (field->text() != query.chopped(1)) field->setText(query.chopped(1));
        QApplication::processEvents();
        const int before = paints.count;
        state.ResumeTiming();
        COUNT_FROM_HERE;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, query.right(1));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, query.right(1));
        QApplication::sendEvent(field, &release);
        for (int spins = 0; paints.count == before && spins < 100000; ++spins) QApplication::processEvents();
        COUNT_TO_HERE;
        if (paints.count == before || palette.rows().isEmpty()) state.SkipWithError("no title results in the list");
        benchmark::DoNotOptimize(palette.rows().size());
    }
    palette.close();
}

void TitleResultsSqlite3(benchmark::State& state)
{
    Made& m = made();
    const QString database = m.root + QStringLiteral("/.corbelia/library.sqlite");
    static size_t turn = 0;
    for (auto _ : state) {
        const QString like = queryAt(turn++);
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-readonly"), database,
                     QStringLiteral("SELECT id, title FROM nodes WHERE deleted_at IS NULL AND title LIKE '%") + like +
                         QStringLiteral("%' LIMIT 30;")});
        shell.waitForFinished(-1);
        if (shell.readAllStandardOutput().isEmpty()) state.SkipWithError("no rows from sqlite3");
    }
}

} // namespace

BENCHMARK(TitleResults)->Unit(benchmark::kMillisecond);
BENCHMARK(TitleResultsSqlite3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The palette model lives with widgets: an offscreen application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::PeerRatio reporter("TitleResults", "TitleResultsSqlite3");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ours() > 0 && reporter.theirs() > 0) {
        std::printf(
            "palette title results: Corbelia %.2f ms, sqlite3 %.2f ms; Corbelia takes %.2fx of sqlite3's time\n",
            reporter.ours(), reporter.theirs(), reporter.ours() / reporter.theirs());
        bench::tableRow("palette, a typed letter to painted rows", "sqlite3 LIKE", reporter.ours(), reporter.theirs(),
                        "under 0.4");
    }
    madeOnce.reset();
    benchmark::Shutdown();
    return 0;
}
