// Capturing a page 20000 points tall (stitched to 16000 rows) offscreen,
// beside headless Chromium's own full-size screenshot of the same page at
// the same size, in the same run. The capture's fixed waits (the pauses
// between stillness samples and the frames script's shortest wait) are
// reported apart; own_ratio is the capture's time less those waits over
// Chromium's.
#include "support/CapturePages.h"
#include "websites/WebShot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace corbelia;

namespace {

// The tall page on 127.0.0.1, for both.
test::CapturePages& site()
{
    static auto* made = new test::CapturePages();
    return *made;
}

QUrl tallPage()
{
    return site().url(QStringLiteral("/tall"));
}

double& chromiumSeconds()
{
    static double seconds = 0;
    return seconds;
}

void Capture(benchmark::State& state)
{
    double fixed = 0, total = 0;
    for (auto _ : state) {
        std::optional<WebShot::Result> result;
        QElapsedTimer clock;
        clock.start();
        // Waits in an event loop that sleeps until the capture answers:
        // processEvents with a time limit returns at once when nothing is
        // pending, and its spinning took a core from the capture it timed.
        QEventLoop loop;
        WebShot::capture(tallPage(), 120, true, [&](const WebShot::Result& r) {
            result = r;
            loop.quit();
        });
        // The capture's own time limit is 120 s: one that never answers fails the run.
        QTimer::singleShot(180000, &loop, &QEventLoop::quit);
        if (!result) loop.exec();
        total += clock.nsecsElapsed() / 1e9;
        if (!result) {
            state.SkipWithError("the capture never answered");
            return;
        }
        if (!std::holds_alternative<WebShot::Page>(*result)) {
            state.SkipWithError("the capture failed");
            return;
        }
        if (std::get<WebShot::Page>(*result).image.height() != WebShot::tallest) {
            state.SkipWithError("the picture is not 16000 rows");
            return;
        }
        fixed += WebShot::lastFixedWaits();
    }
    const double runs = double(state.iterations());
    state.counters["fixed_waits_s"] = fixed / runs;
    state.counters["own_s"] = (total - fixed) / runs;
    if (chromiumSeconds() > 0) state.counters["own_ratio"] = (total - fixed) / runs / chromiumSeconds();
}

void CaptureChromium(benchmark::State& state)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        state.SkipWithError("Debian's chromium is not installed");
        return;
    }
    QTemporaryDir dir;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        // The page served here from another thread of this process.
        process.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                 QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=1440,16000"),
                                 QStringLiteral("--screenshot=") + dir.filePath(QStringLiteral("page.png")),
                                 tallPage().toString()});
        if (!process.waitForStarted(30'000)) {
            state.SkipWithError("chromium did not start");
            return;
        }
        // Until it has ended, however it ends: a wait that finds it ended
        // already, by the events run beside it, says false as a timeout does.
        while (process.state() != QProcess::NotRunning)
            if (!process.waitForFinished(20)) QCoreApplication::processEvents();
        total += clock.nsecsElapsed() / 1e9;
        if (process.exitCode() != 0) {
            state.SkipWithError("chromium failed");
            return;
        }
    }
    chromiumSeconds() = total / double(state.iterations());
}

} // namespace

// Chromium first, so that the capture's ratio is known when it reports.
BENCHMARK(CaptureChromium)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Capture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox cannot start as root, and the offscreen platform has no GPU.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // As the program does, for the engine its module loads later.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
