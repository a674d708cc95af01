// A streamed answer of 20,000 characters revealed at 120 frames a second on
// the offscreen platform: each frame steps the reveal, trims the unfinished
// tail, hands the text to the answer's views and draws the part of them a
// thread shows. Beside it, the same growing text set on a bare QLabel and
// drawn the same way. Both report the median
// frame; the aim is a median under the bare label's.

#include "coworker/panel/AnswerView.h"
#include "coworker/panel/StreamedText.h"
#include "interface/Motion.h"

#include "PeerRatio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

using namespace corbelia;

namespace {

constexpr int answerLength = 20000;
constexpr double frame = 1.0 / 120;
constexpr int width = 630;

QString answer()
{
    QString text;
    int n = 0;
    while (text.size() < answerLength) {
        ++n;
        if (n % 7 == 0)
            text += QStringLiteral("- A point with **bold words** and a `code span` in it, number %1\n").arg(n);
        else if (n % 11 == 0)
            text += QStringLiteral("\n## Part %1\n\n").arg(n);
        else
            text += QStringLiteral("Sentence %1 of the answer explains one more step in plain words, as answers do. ")
                        .arg(n);
        if (n % 5 == 0) text += QStringLiteral("\n\n");
    }
    return text.left(answerLength);
}

// The texts the reveal shows, frame by frame, while chunks of 40 arrive
// every third frame.
std::vector<QString> revealedFrames(const QString& whole)
{
    StreamedText::setManualFrames(true);
    StreamedText text(QString(), true);
    std::vector<QString> frames;
    double now = 1;
    qsizetype received = 0;
    for (int i = 0; text.shown().size() < whole.size() || !text.caughtUp(); ++i) {
        if (i % 3 == 0 && received < whole.size()) {
            received = std::min<qsizetype>(whole.size(), received + 40);
            text.update(whole.left(received), received < whole.size());
        }
        text.step(now += frame);
        frames.push_back(StreamedText::settledMarkdown(text.shown(), !text.caughtUp()));
        if (i > 100000) break;
    }
    return frames;
}

const std::vector<QString>& frames()
{
    static const std::vector<QString> all = revealedFrames(answer());
    return all;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

// The median of one frame: `show` takes the frame's text and answers the
// view to draw and its height. What is drawn is what a thread as tall as a
// 900-point window allows shows of it: its bottom, which follows the end.
double medianFrame(const std::function<std::pair<QWidget*, int>(const QString&)>& show)
{
    constexpr int viewport = 468;
    QImage picture(width, viewport, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    QElapsedTimer clock;
    for (const QString& shown : frames()) {
        clock.start();
        const auto [view, h] = show(shown);
        view->resize(width, h);
        const int seen = std::min(h, viewport);
        QPainter painter(&picture);
        view->render(&painter, QPoint(0, viewport - seen), QRegion(0, h - seen, width, seen));
        painter.end();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

void Reveal(benchmark::State& state)
{
    for (auto _ : state) {
        AnswerView view;
        state.SetIterationTime(medianFrame([&](const QString& shown) {
                                   view.setMarkdown(shown);
                                   return std::pair<QWidget*, int>(&view, int(view.heightAt(width)));
                               }) /
                               1000);
        state.counters["frames"] = double(frames().size());
    }
}

void BareQLabel(benchmark::State& state)
{
    for (auto _ : state) {
        QLabel label;
        label.setWordWrap(true);
        label.setTextFormat(Qt::PlainText);
        state.SetIterationTime(medianFrame([&](const QString& shown) {
                                   label.setText(shown);
                                   return std::pair<QWidget*, int>(&label, label.heightForWidth(width));
                               }) /
                               1000);
    }
}

} // namespace

BENCHMARK(Reveal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareQLabel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setReduceMotionOverride(false);
    benchmark::Initialize(&argc, argv);
    bench::PeerRatio reporter("Reveal", "BareQLabel");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ours() > 0 && reporter.theirs() > 0) {
        std::printf(
            "coworker_reveal: median frame Corbelia %.3f ms, bare QLabel %.3f ms; Corbelia takes %.2f times as long\n",
            reporter.ours(), reporter.theirs(), reporter.ours() / reporter.theirs());
        bench::tableRow("the coworker's reply revealed, median frame", "a bare QLabel", reporter.ours(),
                        reporter.theirs(), "-");
    }
    benchmark::Shutdown();
    return 0;
}
