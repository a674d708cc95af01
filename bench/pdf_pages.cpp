// Time to the first shown page of a 300-page PDF and time to make 20 page
// pictures at 1600 pixels, each beside pdftoppm on the same pages in the
// same run, its pictures written to nothing. The pictures are timed against
// pdftoppm twice: writing the JPEGs at quality 72 that our cache keeps, the
// same output, and writing raw PPM, which is only its raster and the limit
// of what a render can cost.
#include "BenchFiles.h"
#include "PeerRatio.h"
#include "support/MiniPDF.h"

#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"
#include "viewers/pdf/PagePictures.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

using namespace corbelia;

namespace {

const QString& longPDF()
{
    static const QString path = bench::writtenFile(QStringLiteral("pages300.pdf"), test::MiniPDF::text(300, 48).bytes());
    return path;
}

// pdftoppm's pictures go to its standard output, which is thrown away, as
// ours are once counted: written into the temporary folder they took the
// time of that folder's disk too (twenty pages are 200 MB of PPM), which put
// the peer at about 0.2 s on one machine and 0.5 s on another.
bool runPdftoppm(int first, int last, bool jpeg = false)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-scale-to-x"), QStringLiteral("1600"), QStringLiteral("-scale-to-y"),
                          QStringLiteral("-1"), QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"),
                          QString::number(last)};
    if (jpeg) arguments << QStringLiteral("-jpeg") << QStringLiteral("-jpegopt") << QStringLiteral("quality=72");
    process.start(QStringLiteral("pdftoppm"), arguments << longPDF());
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

void BM_FirstShownPage(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget window;
        window.resize(1200, 900);
        PDFState pdf;
        PDFKitView::Inputs inputs;
        inputs.url = longPDF();
        inputs.state = &pdf;
        inputs.version = 1;
        auto* view = new PDFKitView(inputs, &window);
        view->setGeometry(window.rect());
        window.show();
        QElapsedTimer clock;
        clock.start();
        while (!view->pagesView()->pageDrawnLive(0) && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (pdf.loaded()) view->pagesView()->viewport()->repaint();
        }
        if (!view->pagesView()->pageDrawnLive(0)) state.SkipWithError("the first page never showed");
    }
}
BENCHMARK(BM_FirstShownPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPage_pdftoppm(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        state.SkipWithError("pdftoppm is not installed");
        return;
    }
    for (auto _ : state)
        if (!runPdftoppm(1, 1)) state.SkipWithError("pdftoppm failed");
}
BENCHMARK(BM_FirstPage_pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwentyPictures(benchmark::State& state)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(longPDF());
    for (auto _ : state) {
        qint64 bytes = 0;
        for (int page = 0; page < 20; ++page) {
            const QImage picture = PagePictures::render(*document, page, 1600);
            const std::optional<QImage> grey = PagePictures::greyCopy(picture);
            bytes += PagePictures::jpeg(grey ? *grey : picture).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_TwentyPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwentyPictures_pdftoppm(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        state.SkipWithError("pdftoppm is not installed");
        return;
    }
    for (auto _ : state)
        if (!runPdftoppm(1, 20)) state.SkipWithError("pdftoppm failed");
}
BENCHMARK(BM_TwentyPictures_pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwentyPictures_pdftoppmJPEG(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        state.SkipWithError("pdftoppm is not installed");
        return;
    }
    for (auto _ : state)
        if (!runPdftoppm(1, 20, true)) state.SkipWithError("pdftoppm failed");
}
BENCHMARK(BM_TwentyPictures_pdftoppmJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool closingJPEG =
    bench::closeWith({"BM_TwentyPictures", "BM_TwentyPictures_pdftoppmJPEG", "pdftoppm -jpeg, quality 72",
                      "twenty PDF page pictures", "at most 1"});
// The raster alone: no aim, the limit a render stands against.
[[maybe_unused]] const bool closing = bench::closeWith(
    {"BM_TwentyPictures", "BM_TwentyPictures_pdftoppm", "pdftoppm to PPM (its raster)", "twenty PDF page pictures", "-"});

} // namespace
