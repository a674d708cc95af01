// The stall meter over a pan of the canvas in the release program: a
// library of 240 files and folders of several kinds on its top canvas, then
// "stalls begin", "pan 120 0 40 x y" (one second of trackpad steps at 120 Hz,
// 40 points a step) and "stalls end". Aim: no pass of the main run loop of 40 ms
// or more, the meter's own line. How many there were and the longest are
// the counters, beside the main thread's time on a processor over the pan
// (what it costs, whatever else the machine runs); the time is the pan's
// wall time as the meter measured it.
// There is no peer: nothing else draws this canvas.
#include "support/AppProcess.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace corbelia;

// The time the program's main thread has run, in milliseconds, from the
// kernel's count in nanoseconds; none where it cannot be read.
std::optional<double> mainThreadMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    bool ok = false;
    const double ns = QString::fromLatin1(file.readAll()).section(u' ', 0, 0).toDouble(&ok);
    return ok ? std::optional<double>(ns / 1e6) : std::nullopt;
}
using namespace std::chrono_literals;

// The space's top canvas is the folder of its name under the root.
void seed(const QString& root)
{
    const QString space = root + QStringLiteral("/My Space");
    QDir().mkpath(space);
    for (int i = 0; i < 240; ++i) {
        const QString name = space + QStringLiteral("/Item %1").arg(i, 3, 10, QLatin1Char('0'));
        switch (i % 4) {
        case 0: test::writeFile(name + QStringLiteral(".txt"), QByteArray("A few lines of notes.\n").repeated(20)); break;
        case 1: test::writeFile(name + QStringLiteral(".md"), "# Heading\n\nSome words, a list:\n\n- one\n- two\n"); break;
        case 2: {
            QImage picture(320, 200, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i % 360, 120, 220));
            picture.save(name + QStringLiteral(".png"));
            break;
        }
        default: QDir().mkpath(name); break;
        }
    }
}

// The running program, kept for every run of the pan; main ends it, and
// its library and home go with it, before the application object.
std::unique_ptr<test::AppProcess>& started()
{
    static std::unique_ptr<test::AppProcess> app;
    return app;
}

// One running program over one library for every run of the pan.
test::AppProcess& program()
{
    std::unique_ptr<test::AppProcess>& app = started();
    if (app) return *app;
    app = std::make_unique<test::AppProcess>();
    seed(app->libraryRoot());
    if (!app->start({QStringLiteral("size 1440 900")})) return *app;
    // Until every card is drawn once, a pass may be the first drawing.
    app->append(QStringLiteral("wait 3"));
    app->append(QStringLiteral("mark seeded"));
    app->waitForReply(QStringLiteral("^TestDriver mark seeded"), 60s);
    return *app;
}

void PanUnderStallMeter(benchmark::State& state)
{
    test::AppProcess& app = program();
    if (!app.running()) {
        state.SkipWithError("the program did not start");
        return;
    }
    static const QRegularExpression line(
        QStringLiteral("^TestDriver stalls pan: (\\d+) passes of 40 ms or more over (\\d+) ms; longest (\\d+) ms"));
    double stalls = 0;
    double longest = 0;
    double mainMs = 0;
    for (auto _ : state) {
        // All that came before has run: the main thread's count starts here.
        app.append(QStringLiteral("mark pan"));
        app.waitForReply(QStringLiteral("^TestDriver mark pan"), 30s);
        const std::optional<double> before = mainThreadMs(app.processId());
        app.append(QStringLiteral("stalls begin"));
        app.append(QStringLiteral("pan 120 0 40 720 450"));
        app.append(QStringLiteral("stalls end pan"));
        const std::optional<QString> reply = app.waitForReply(line, 30s);
        const QRegularExpressionMatch m = reply ? line.match(*reply) : QRegularExpressionMatch();
        if (!m.hasMatch()) {
            state.SkipWithError("no stall report");
            return;
        }
        // The first pan draws most cards for the first time; each run's
        // line is kept for the figures.
        const std::optional<double> after = mainThreadMs(app.processId());
        if (before && after) mainMs += *after - *before;
        std::printf("%s; main thread %.0f ms\n", qPrintable(*reply), before && after ? *after - *before : -1.0);
        stalls += m.captured(1).toInt();
        longest = std::max(longest, m.captured(3).toDouble());
        state.SetIterationTime(m.captured(2).toDouble() / 1000);
        // Back up again, outside the meter, so each run pans the same cards.
        app.append(QStringLiteral("pan 120 0 -40 720 450"));
        app.append(QStringLiteral("mark back"));
        app.waitForReply(QStringLiteral("^TestDriver mark back"), 30s);
    }
    // An average over the runs; each run's own count is in its printed line.
    state.counters["stalls"] = benchmark::Counter(stalls, benchmark::Counter::kAvgIterations);
    state.counters["longest_ms"] = longest;
    state.counters["main_thread_ms"] = benchmark::Counter(mainMs, benchmark::Counter::kAvgIterations);
}

BENCHMARK(PanUnderStallMeter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("pan_stalls: aim no pass of 40 ms or more (stalls 0)\n");
    if (started()) started()->stop();
    started().reset();
    benchmark::Shutdown();
    return 0;
}
