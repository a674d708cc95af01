// Drawing every slide of a 50-slide presentation (pptxgenjs: bullets,
// tables, shapes with a shadow, wrapped text, coloured backgrounds) 1600
// pixels wide, side by side with LibreOffice converting the same file to
// PDF and pdftoppm rendering its pages at the same width. LibreOffice's
// start-up (converting a one-slide deck) is printed apart.
#include "office/slides/Deck.h"
#include "support/SourcePlaces.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "PeerRatio.h"

#include <cstdio>

using namespace corbelia;

namespace {

// Holds the generated decks and LibreOffice's profile. As a function-local static it is created on
// first use and removed with its contents when the program ends.
QTemporaryDir& work()
{
    static QTemporaryDir dir;
    return dir;
}

// Has the node script write a deck of the given length once and hands out the same file
// afterwards, so deckPath(50) gives both benchmarks one deck-50.pptx. An empty string means that
// no file appeared, whatever the cause, and callers test for it before use.
QString deckPath(int slides)
{
    const QString file = work().filePath(QStringLiteral("deck-%1.pptx").arg(slides));
    if (!QFileInfo::exists(file)) {
        QProcess node;
        node.start(QStringLiteral("node"), {test::sourcePath(u"bench/slides-deck.js"), file, QString::number(slides)});
        node.waitForFinished(120000);
    }
    return QFileInfo::exists(file) ? file : QString();
}

// LibreOffice's conversion and pdftoppm's rendering of one deck, in ms.
double libreOffice(const QString& deck, const QString& outDir)
{
    QElapsedTimer timer;
    timer.start();
    QProcess convert;
    // A profile of its own keeps the conversion apart from the user's settings and from an office
    // already open on them.
    convert.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + work().filePath("profile"),
                                              QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                              QStringLiteral("--outdir"), outDir, deck});
    convert.waitForFinished(600000);
    // LibreOffice names its output after the input less the last suffix: deck-50.pptx becomes
    // deck-50.pdf in outDir.
    const QString pdf = outDir + QLatin1Char('/') + QFileInfo(deck).completeBaseName() + QStringLiteral(".pdf");
    QProcess render;
    // With -1 as the height, pdftoppm derives it from the page's proportions at 1600 pixels wide.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-scale-to-x"), QStringLiteral("1600"),
                                              QStringLiteral("-scale-to-y"), QStringLiteral("-1"), pdf, outDir + QStringLiteral("/page")});
    render.waitForFinished(600000);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The deck is generated and opened before the loop, so one iteration times the drawing of all its
// slides and not Deck::open.
void BM_CorbeliaSlides(benchmark::State& state)
{
    const QString path = deckPath(50);
    if (path.isEmpty()) {
        state.SkipWithError("node or tests/node_modules missing: run npm ci in tests/");
        return;
    }
    const auto deck = Deck::open(path);
    if (!deck) {
        state.SkipWithError("the deck did not open");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < deck->slides().size(); ++i) {
            QImage image = deck->image(i, 1600);
            benchmark::DoNotOptimize(image);
        }
    state.SetLabel(std::to_string(deck->slides().size()) + " slides");
}
BENCHMARK(BM_CorbeliaSlides)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LibreOffice(benchmark::State& state)
{
    const QString path = deckPath(50);
    if (path.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        state.SkipWithError("node, tests/node_modules or LibreOffice missing");
        return;
    }
    libreOffice(deckPath(1), work().filePath("warm")); // the profile is made once, outside the timing
    for (auto _ : state) {
        // Each round gets an empty folder. Making and removing it stays out of the result, because
        // only the time libreOffice measured is reported.
        QTemporaryDir out;
        // The benchmark library takes seconds here: 2500 ms is passed on as 2.5.
        state.SetIterationTime(libreOffice(path, out.path()) / 1000.0);
    }
}
BENCHMARK(BM_LibreOffice)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Slide text needs the font system, which a GUI application brings.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::PeerRatio reporter("BM_CorbeliaSlides", "BM_LibreOffice");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Requiring both times to be above zero also keeps the ratio from dividing by zero. With 500
    // ms against 2000 ms it prints 4.00.
    if (reporter.ours() > 0 && reporter.theirs() > 0)
        std::printf("slides: Corbelia %.0f ms, LibreOffice %.0f ms for 50 slides at 1600 px; LibreOffice takes %.2f times as long\n",
                    reporter.ours(), reporter.theirs(), reporter.theirs() / reporter.ours());
    benchmark::Shutdown();
    // Measured after the benchmarks, so that when BM_LibreOffice has run, the profile in work()
    // already exists and its creation is not counted as start-up.
    const QString one = deckPath(1);
    if (!one.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        QTemporaryDir out;
        std::printf("slides: LibreOffice start-up (a one-slide deck converted and rendered) %.0f ms\n",
                    libreOffice(one, out.path()));
    }
    return 0;
}
