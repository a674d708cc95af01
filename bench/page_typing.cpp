// Typing 1,000 characters into the middle of a 5,000-block page in the page
// text view, its lines ending at the breaks chosen ahead, side by side with
// a bare QTextEdit holding the same text: the median and the 99th
// percentile of one keystroke for both. The aims: a median at most 1.5
// times the bare view's, and a 99th percentile under 5 ms.

#include "pages/document/PageDocument.h"
#include "pages/editor/PageTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace corbelia;

namespace {

constexpr int blocks = 5000;
constexpr int keystrokes = 1000;

QString pageJSON() {
    QJsonArray content;
    for (int i = 0; i < blocks; ++i) {
        const QString words =
            QStringLiteral("Paragraph %1 holds a sentence of ordinary words to wrap.").arg(i);
        QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), words}};
        QJsonObject para{{QStringLiteral("type"), QStringLiteral("paragraph")},
                         {QStringLiteral("content"), QJsonArray{text}}};
        if (i % 10 == 3) {
            QJsonObject item{{QStringLiteral("type"), QStringLiteral("listItem")},
                             {QStringLiteral("content"), QJsonArray{para}}};
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bulletList")},
                                       {QStringLiteral("content"), QJsonArray{item}}});
        } else if (i % 10 == 7) {
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("heading")},
                                       {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("level"), 2}}},
                                       {QStringLiteral("content"), QJsonArray{text}}});
        } else {
            content.append(para);
        }
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")},
                                                       {QStringLiteral("content"), content}})
                                 .toJson(QJsonDocument::Compact));
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

// Types into the middle of the text, one key press and release at a time,
// and times each keystroke.
Figures type(QTextEdit& view) {
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    QTextCursor c(view.document());
    c.setPosition(view.document()->findBlockByNumber(blocks / 2).position() + 10);
    view.setTextCursor(c);
    view.setFocus();
    std::vector<double> times;
    times.reserve(keystrokes);
    const QString letters = QStringLiteral("the quick brown fox jumps over a lazy dog ");
    for (int i = 0; i < keystrokes; ++i) {
        const QString ch(letters.at(i % letters.size()));
        const int key = ch == u" " ? Qt::Key_Space : Qt::Key_A + (ch.at(0).unicode() - u'a');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch);
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(&view, &press);
        QApplication::sendEvent(&view, &release);
        QApplication::processEvents();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[size_t(double(times.size()) * 0.99)]};
}

void pageTyping(benchmark::State& state) {
    const QString json = pageJSON();
    for (auto _ : state) {
        state.PauseTiming();
        PageTextView page;
        page.setPageText(PageDocument::attributedText(json, page.look()));
        QTextEdit bare;
        bare.setPlainText(page.document()->toPlainText());
        state.ResumeTiming();
        const Figures ours = type(page);
        const Figures theirs = type(bare);
        state.counters["page_median_ms"] = ours.median;
        state.counters["page_p99_ms"] = ours.p99;
        state.counters["bare_median_ms"] = theirs.median;
        state.counters["bare_p99_ms"] = theirs.p99;
        state.counters["median_ratio"] = ours.median / theirs.median;
        std::printf(
            "page text view: median %.3f ms, p99 %.3f ms; bare QTextEdit: median %.3f ms, p99 %.3f ms; "
            "ratio %.2fx (aims: at most 1.5x, p99 under 5 ms)\n",
            ours.median, ours.p99, theirs.median, theirs.p99, ours.median / theirs.median);
    }
}
BENCHMARK(pageTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
