// Reading a Word document of about 300 pages (100 chapters of headings,
// paragraphs with bold and italic runs, bulleted lists and tables) into the
// preview blocks, side by side with mammoth converting the same file to HTML
// in node.
#include "office/word/DocxReader.h"
#include "support/SourcePlaces.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "PeerRatio.h"

#include <string>

using namespace corbelia;

namespace {

const QString peer = test::sourcePath(u"bench/docx-peer.js");

QString documentPath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("bench.docx"));
        QProcess node;
        node.start(QStringLiteral("node"), {peer, QStringLiteral("make"), file});
        node.waitForFinished(120000);
        return QFileInfo::exists(file) ? file : QString();
    }();
    return path;
}

void BM_CorbeliaDocx(benchmark::State& state) {
    const QString path = documentPath();
    if (path.isEmpty()) {
        state.SkipWithError("node or tests/node_modules missing: run npm ci in tests/");
        return;
    }
    std::optional<std::vector<DocBlock>> read;
    for (auto _ : state) {
        read = DocxReader::blocks(path);
        benchmark::DoNotOptimize(read);
    }
    const size_t blocks = read ? read->size() : 0;
    state.SetLabel(std::to_string(blocks) + " blocks");
}
BENCHMARK(BM_CorbeliaDocx)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One node process converts the file several times, so that its start-up
// is not counted; its mean time per conversion is this benchmark's time.
void BM_Mammoth(benchmark::State& state) {
    const QString path = documentPath();
    if (path.isEmpty()) {
        state.SkipWithError("node or tests/node_modules missing: run npm ci in tests/");
        return;
    }
    for (auto _ : state) {
        QProcess node;
        node.start(QStringLiteral("node"), {peer, QStringLiteral("read"), path, QStringLiteral("5")});
        node.waitForFinished(300000);
        const QStringList out = QString::fromUtf8(node.readAllStandardOutput()).split(u' ');
        state.SetIterationTime(out.value(0).toDouble() / 1000.0);
        state.counters["html"] = out.value(1).toDouble();
    }
}
BENCHMARK(BM_Mammoth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return bench::runBesidePeer(argc, argv, "docx", "BM_CorbeliaDocx", "mammoth", "BM_Mammoth",
                                "reading a Word document", "-");
}
