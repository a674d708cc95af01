// Reading a workbook of 1,000 rows by 40 columns (the preview's caps) with
// shared strings, numbers and dates: Workbook::open and one sheet read,
// side by side with SheetJS reading the same file's display texts in node.
#include "office/sheets/Workbook.h"
#include "support/SourcePlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "PeerRatio.h"

#include <cstdio>
#include <string>

using namespace corbelia;

namespace {

const QString peer = test::sourcePath(u"bench/xlsx-peer.js");

QString workbookPath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("bench.xlsx"));
        QProcess node;
        node.start(QStringLiteral("node"), {peer, QStringLiteral("make"), file});
        node.waitForFinished(120000);
        return QFileInfo::exists(file) ? file : QString();
    }();
    return path;
}

void BM_CorbeliaXlsx(benchmark::State& state) {
    const QString path = workbookPath();
    if (path.isEmpty()) {
        state.SkipWithError("node or tests/node_modules missing: run npm ci in tests/");
        return;
    }
    qint64 cells = 0;
    for (auto _ : state) {
        const Workbook::Opened opened = Workbook::open(path);
        const auto sheet = opened.read(opened.names.front());
        cells = qint64(sheet->rows.size()) * sheet->columnCount;
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = double(cells);
}
BENCHMARK(BM_CorbeliaXlsx)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One node process reads the file many times, so that its start-up is not
// counted; its mean time per read is reported as this benchmark's time.
void BM_SheetJS(benchmark::State& state) {
    const QString path = workbookPath();
    if (path.isEmpty()) {
        state.SkipWithError("node or tests/node_modules missing: run npm ci in tests/");
        return;
    }
    for (auto _ : state) {
        QProcess node;
        node.start(QStringLiteral("node"), {peer, QStringLiteral("read"), path, QStringLiteral("20")});
        node.waitForFinished(300000);
        const QStringList out = QString::fromUtf8(node.readAllStandardOutput()).split(u' ');
        const double ms = out.value(0).toDouble();
        state.SetIterationTime(ms / 1000.0);
        state.counters["cells"] = out.value(1).toDouble();
    }
}
BENCHMARK(BM_SheetJS)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// SheetJS's time is much that of node's own compiler, which differs between
// node's releases (node 18 reads this workbook about a seventh slower than
// node 20): the peer's name in the table says which node it ran on.
std::string peerName() {
    std::string name = "SheetJS";
    if (FILE* node = ::popen("node --version 2>/dev/null", "r")) {
        char version[64] = {};
        if (std::fgets(version, sizeof version, node)) {
            std::string v(version);
            while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
            if (!v.empty()) name += " on node " + v.substr(v.front() == 'v' ? 1 : 0);
        }
        ::pclose(node);
    }
    return name;
}

} // namespace

int main(int argc, char** argv) {
    const std::string peer = peerName();
    return bench::runBesidePeer(argc, argv, "xlsx", "BM_CorbeliaXlsx", peer.c_str(), "BM_SheetJS",
                                "reading a workbook", "under 0.8");
}
