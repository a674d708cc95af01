// A page holding a table of 200 rows and 10 columns, shown in the page text
// view: the first layout of the live grid (cells read, measured and laid
// out for the page width) and keystrokes typed into a cell halfway down,
// each written back into the table and the page (median and 99th
// percentile), beside the same keystrokes into a bare QTextEdit holding the
// same table as a QTextTable, whose median and 99th percentile are the aims
// (at most 1x). The aim for a keystroke is also under 5 ms. Then a page of 100
// cells that each claim a span of 999,999 columns, as a damaged or hostile
// page may: the peak memory of opening it, whose aim is under 600 MB.

#include "PeerRatio.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <algorithm>
#include <functional>
#include <optional>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace corbelia;

namespace {

constexpr int rows = 200;
constexpr int columns = 10;

// A page of one table: `words` gives each cell's text, the first row is a
// header row when `header` is set, and every cell claims `colspan` columns.
QString tableJSON(int rowCount, int columnCount, const std::function<QString(int, int)>& words, bool header,
                  int colspan)
{
    QJsonArray table;
    for (int r = 0; r < rowCount; ++r) {
        QJsonArray cells;
        for (int c = 0; c < columnCount; ++c) {
            const QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), words(r, c)}};
            cells.append(QJsonObject{
                {QStringLiteral("type"), header && r == 0 ? QStringLiteral("tableHeader") : QStringLiteral("tableCell")},
                {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("colspan"), colspan}, {QStringLiteral("rowspan"), 1}}},
                {QStringLiteral("content"),
                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                        {QStringLiteral("content"), QJsonArray{text}}}}}});
        }
        table.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), cells}});
    }
    const QJsonObject doc{{QStringLiteral("type"), QStringLiteral("doc")},
                          {QStringLiteral("content"),
                           QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("table")},
                                                  {QStringLiteral("content"), table}}}}};
    return QString::fromUtf8(QJsonDocument(doc).toJson(QJsonDocument::Compact));
}

QString pageJSON()
{
    return tableJSON(
        rows, columns,
        [](int r, int c) {
            return r == 0 ? QStringLiteral("Column %1").arg(c + 1) : QStringLiteral("Row %1 value %2").arg(r).arg(c * 13 + r);
        },
        true, 1);
}

LiveTableView* gridOf(PageTextView& view)
{
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        if (auto a = view.blockAttachment(b.position()); a && a->live() && a->live()->madeView())
            return qobject_cast<LiveTableView*>(a->live()->madeView()->widget());
    return nullptr;
}

// The median and 99th percentile, in milliseconds, of 200 keystrokes typed
// into `editor`, each with the events it brings.
std::pair<double, double> keystrokes(QWidget* editor)
{
    std::vector<double> times;
    const QString letters = QStringLiteral("the quick brown fox ");
    for (int i = 0; i < 200; ++i) {
        const QString ch(letters.at(i % letters.size()));
        QKeyEvent press(QEvent::KeyPress, ch == u" " ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, ch);
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(editor, &press);
        QApplication::processEvents();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[size_t(double(times.size()) * 0.99)]};
}

// The page's keystrokes, for the peer's rows of the closing table.
std::optional<std::pair<double, double>> ours;

void pageTables(benchmark::State& state)
{
    const QString json = pageJSON();
    for (auto _ : state) {
        PageTextView page;
        page.resize(900, 700);
        page.setPageText(PageDocument::attributedText(json, page.look()));
        QElapsedTimer first;
        first.start();
        page.show();
        page.blockViews()->place();
        QApplication::processEvents();
        const double firstLayout = double(first.nsecsElapsed()) / 1e6;
        LiveTableView* grid = gridOf(page);
        if (!grid) {
            state.SkipWithError("no live grid");
            return;
        }
        grid->focusCell(rows / 2, columns / 2);
        const auto [median, p99] = keystrokes(grid->editor());
        ours = {median, p99};
        state.counters["first_layout_ms"] = firstLayout;
        state.counters["keystroke_median_ms"] = median;
        state.counters["keystroke_p99_ms"] = p99;
        std::printf("200x10 table: first layout %.1f ms; keystroke median %.3f ms, p99 %.3f ms (aim: under 5 ms)\n",
                    firstLayout, median, p99);
    }
}
BENCHMARK(pageTables)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: a bare QTextEdit of the same size holding the same table as a
// QTextTable, with the same keystrokes typed into the same cell.
void bareTextEditTable(benchmark::State& state)
{
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(900, 700);
        QTextCursor cursor(edit.document());
        QTextTableFormat format;
        format.setHeaderRowCount(1);
        QTextTable* table = cursor.insertTable(rows, columns, format);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                table->cellAt(r, c).firstCursorPosition().insertText(
                    r == 0 ? QStringLiteral("Column %1").arg(c + 1)
                           : QStringLiteral("Row %1 value %2").arg(r).arg(c * 13 + r));
        edit.show();
        QApplication::processEvents();
        QTextCursor inCell = table->cellAt(rows / 2, columns / 2).lastCursorPosition();
        edit.setTextCursor(inCell);
        edit.setFocus();
        const auto [median, p99] = keystrokes(&edit);
        state.counters["keystroke_median_ms"] = median;
        state.counters["keystroke_p99_ms"] = p99;
        if (ours) {
            bench::tableRow("typing in a table cell, median", "a bare QTextEdit table", ours->first, median,
                            "at most 1");
            bench::tableRow("typing in a table cell, 99th percentile", "a bare QTextEdit table", ours->second, p99,
                            "at most 1");
        }
    }
}
BENCHMARK(bareTextEditTable)->Iterations(1)->Unit(benchmark::kMillisecond);

// The process's peak resident size so far, in megabytes (Linux).
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void hugeSpans(benchmark::State& state)
{
    const QString json = tableJSON(10, 10, [](int, int) { return QStringLiteral("wide"); }, false, 999999);
    for (auto _ : state) {
        const double before = peakMegabytes();
        QElapsedTimer opened;
        opened.start();
        PageTextView page;
        page.resize(900, 700);
        page.setPageText(PageDocument::attributedText(json, page.look()));
        page.show();
        page.blockViews()->place();
        QApplication::processEvents();
        const double ms = double(opened.nsecsElapsed()) / 1e6;
        const double peak = peakMegabytes();
        state.counters["open_ms"] = ms;
        state.counters["peak_mb"] = peak;
        std::printf("100 cells spanning 999,999 columns: opened in %.1f ms, peak %.0f MB (%.0f MB before; aim: under 600 MB)\n",
                    ms, peak, before);
    }
}
BENCHMARK(hugeSpans)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
