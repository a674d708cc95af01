// The live outline of a pen stroke as it is drawn, beside Qt's own stroker
// re-stroking the whole line after every sample; the outlines warmed after
// a change of a long drawing; and writing the drawings of a 50-page PDF,
// beside qpdf overlaying a one-page stamp PDF onto it.
#include "BenchFiles.h"
#include "PeerRatio.h"
#include "support/MiniPDF.h"

#include "sketch/Ink.h"
#include "sketch/SketchExport.h"
#include "sketch/StrokeRenderer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPdfWriter>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cmath>
#include <qpdf/QPDFJob.hh>

using namespace corbelia;

namespace {

constexpr int samples = 2000;

QList<Ink::Point> handwriting()
{
    QList<Ink::Point> points;
    for (int i = 0; i < samples; ++i)
        points.append({i * 0.8 + 6 * std::sin(i / 9.0), 200 + 60 * std::sin(i / 40.0) + 8 * std::cos(i / 5.0), -1});
    return points;
}

void LiveOutline(benchmark::State& state)
{
    const QList<Ink::Point> points = handwriting();
    for (auto _ : state) {
        Ink::Live live(Ink::PenID::pen, std::nullopt, 6);
        qsizetype pieces = 0;
        for (int n = 1; n <= samples; ++n) pieces += live.update(points.mid(0, n)).pieces.size();
        benchmark::DoNotOptimize(pieces);
        if (live.pieces().isEmpty()) state.SkipWithError("nothing was frozen");
    }
}
BENCHMARK(LiveOutline)->Unit(benchmark::kMillisecond)->UseRealTime();

void LiveOutlineStroker(benchmark::State& state)
{
    const QList<Ink::Point> points = handwriting();
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    for (auto _ : state) {
        QPainterPath line;
        double area = 0;
        for (int n = 0; n < samples; ++n) {
            n == 0 ? line.moveTo(points[n].x, points[n].y) : line.lineTo(points[n].x, points[n].y);
            area += stroker.createStroke(line).elementCount();
        }
        benchmark::DoNotOptimize(area);
    }
}
BENCHMARK(LiveOutlineStroker)->Unit(benchmark::kMillisecond)->UseRealTime();

// One more stroke on a drawing of a thousand, as each change of a long
// drawing warms the outlines: the strokes already outlined cost nothing.
// Before the loop, so that no other entry has filled the outline cache.
void WarmOneMoreStroke(benchmark::State& state)
{
    QList<SketchStroke> strokes;
    for (int k = 0; k < 1000; ++k) {
        SketchStroke stroke;
        for (int i = 0; i < 60; ++i) stroke.points.append({40.0 + i * 8, 20.0 + k * 2 + 10 * std::sin(i / 6.0)});
        strokes.append(stroke);
    }
    StrokeRenderer::warmPaths(strokes);
    QThreadPool::globalInstance()->waitForDone();
    for (auto _ : state) {
        strokes.last().id = QUuid::createUuid();
        StrokeRenderer::warmPaths(strokes);
        QThreadPool::globalInstance()->waitForDone();
    }
    if (!StrokeRenderer::outlinePath(strokes.last())) state.SkipWithError("the new stroke has no outline");
}
// Bounded, so that the new strokes' outlines never fill the cache.
BENCHMARK(WarmOneMoreStroke)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

const QString& fiftyPages()
{
    static const QString path = bench::writtenFile(QStringLiteral("sketch50.pdf"), test::MiniPDF::text(50, 30).bytes());
    return path;
}

// A few strokes and a note on every page.
std::pair<QList<SketchStroke>, QList<SketchNote>> drawings()
{
    QList<SketchStroke> strokes;
    QList<SketchNote> notes;
    for (int page = 0; page < 50; ++page) {
        for (int k = 0; k < 4; ++k) {
            SketchStroke stroke;
            stroke.pen = k == 0 ? QStringLiteral("highlighter") : QStringLiteral("pen");
            stroke.size = k == 0 ? 20 : 4;
            if (page) stroke.page = page;
            for (int i = 0; i < 60; ++i) stroke.points.append({40.0 + i * 8, 100.0 + k * 120 + 10 * std::sin(i / 6.0)});
            strokes.append(stroke);
        }
        SketchNote note;
        note.page = page;
        note.x = 40;
        note.y = 60;
        note.text = QStringLiteral("Read again");
        notes.append(note);
    }
    return {strokes, notes};
}

void PdfWrite(benchmark::State& state)
{
    QFile file(fiftyPages());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    auto [strokes, notes] = drawings();
    qsizetype written = 0;
    for (auto _ : state) {
        // Each save outlines its strokes afresh, as after a relaunch. The new
        // ids come from the system's random source, which a save never
        // draws on, so they are made outside the time.
        state.PauseTiming();
        for (SketchStroke& stroke : strokes) stroke.id = QUuid::createUuid();
        state.ResumeTiming();
        written = SketchExport::pdf(bytes, strokes, notes).size();
        benchmark::DoNotOptimize(written);
    }
    state.counters["bytes"] = double(written);
}
BENCHMARK(PdfWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

const QString& stampPDF()
{
    static const QString path = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setPen(QPen(Qt::blue, 4));
        for (int k = 0; k < 4; ++k) painter.drawLine(40, 100 + k * 120, 520, 100 + k * 120);
        painter.end();
        return bench::writtenFile(QStringLiteral("stamp.pdf"), bytes);
    }();
    return path;
}

void PdfWriteQpdf(benchmark::State& state)
{
    const std::string in = fiftyPages().toStdString(), stamp = stampPDF().toStdString();
    const std::string out = bench::folder().filePath(QStringLiteral("overlaid.pdf")).toStdString();
    for (auto _ : state) {
        QPDFJob job;
        const char* argv[] = {"qpdf", in.c_str(), "--overlay", stamp.c_str(), "--repeat=1", "--", out.c_str(), nullptr};
        job.initializeFromArgv(argv);
        job.run();
        if (job.getExitCode() != 0) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(PdfWriteQpdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::PeerRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print("LiveOutline", "LiveOutlineStroker", "QPainterPathStroker", "a pen stroke's live outline", "-");
    reporter.print("PdfWrite", "PdfWriteQpdf", "qpdf --overlay", "drawings written into a PDF", "under 0.8");
    benchmark::Shutdown();
    return 0;
}
