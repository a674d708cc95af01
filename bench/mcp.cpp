// The coworker's tool server over stdio: 1,000 pings and 1,000 tools/list
// round trips driven by the official MCP client from npm, against
// `corbelia --mcp` and, in the same run, against a minimal server written
// with the same SDK that lists the same 26 tools. Then the search tool on a
// library of 100,000 items, called in this process, with its median time.
#include "coworker/tools/CoworkerMCP.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/ToolServer.h"
#include "support/SourcePlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "PeerRatio.h"

#include <algorithm>
#include <vector>

using namespace corbelia;

namespace {

// One script plays both parts: started with `drive` it is the client, started with `serve` it is
// the server measured beside ours.
const QString peer = test::sourcePath(u"bench/mcp-peer.mjs");
// Used twice: as the count handed to the driver and as the divisor of its totals. The figures per
// trip hold only while both are the same number.
constexpr int roundTrips = 1000;

// The file is written once, when `path` is first initialised, and later calls return the same
// path. `dir` is static and declared first because that initialiser uses it, and because the file
// has to outlive this call for another process to read it.
QString toolsFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("tools.json"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) out.write(QJsonDocument(CoworkerMCP::toolCatalogue()).toJson());
        return file;
    }();
    return path;
}

// Runs the driver against a server command: (ping ms, list ms), or none.
std::optional<std::pair<double, double>> drive(const QStringList& server)
{
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Static, so each run is given the same temporary directory, which goes when the process ends.
    static QTemporaryDir library;
    environment.insert(QStringLiteral("CORBELIA_LIBRARY"), library.path());
    node.setProcessEnvironment(environment);
    // The server's command comes last, with its own arguments after it: `node <peer> drive 1000
    // <corbelia> --mcp`.
    node.start(QStringLiteral("node"), QStringList{peer, QStringLiteral("drive"), QString::number(roundTrips)} + server);
    // Waits at most five minutes. A node that cannot be started also makes the wait return false,
    // so a missing program, a timeout and a failing exit code all come back as none.
    if (!node.waitForFinished(300000) || node.exitCode() != 0) return std::nullopt;
    const QStringList times = QString::fromUtf8(node.readAllStandardOutput()).trimmed().split(u' ');
    // The driver has to print just two numbers with one space between them: "120.5 340.2" becomes
    // (120.5, 340.2). Empty output splits into a single empty string and is turned away here.
    if (times.size() != 2) return std::nullopt;
    return std::make_pair(times[0].toDouble(), times[1].toDouble());
}

// Each iteration starts a new driver and reports the times it printed, so starting node is not
// counted by this function.
void roundTripsAgainst(benchmark::State& state, const QStringList& server)
{
    for (auto _ : state) {
        const std::optional<std::pair<double, double>> times = drive(server);
        if (!times) {
            state.SkipWithError("node or tests/node_modules missing: run npm ci in tests/");
            return;
        }
        // The driver's milliseconds become the seconds the framework expects: 120 and 380 give
        // 0.5. The counters below are assigned, not added up, so they show the last iteration.
        state.SetIterationTime((times->first + times->second) / 1000.0);
        state.counters["ping_us"] = times->first * 1000.0 / roundTrips;
        state.counters["list_us"] = times->second * 1000.0 / roundTrips;
    }
}

void BM_CorbeliaRoundTrips(benchmark::State& state)
{
    roundTripsAgainst(state, {test::buildPath(u"src/app/corbelia"), QStringLiteral("--mcp")});
}
BENCHMARK(BM_CorbeliaRoundTrips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_SdkServerRoundTrips(benchmark::State& state)
{
    // The catalogue is written while this argument list is built, before the driver starts.
    roundTripsAgainst(state, {QStringLiteral("node"), peer, QStringLiteral("serve"), toolsFile()});
}
BENCHMARK(BM_SdkServerRoundTrips)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 100,000 items: 1,000 folders of 99 pages, a tenth of them with words.
void BM_SearchTool(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Library"));
    QDir().mkpath(root);
    setToolServer(true);
    Library library(root);
    library.open();
    SQLite& db = *library.db();
    // Goes in first, since every node below names 'space' as its space.
    db.run(QStringLiteral("INSERT INTO spaces (id, slug, name, mode, folder, created_at) "
                          "VALUES ('space', 'personal', 'My Space', 'local', 'My Space', 0)"));
    // One transaction for 100,000 nodes and 10,000 texts. Outside it SQLite would commit each
    // insert by itself, and the setup would be far slower.
    db.transaction([&] {
        auto node = db.prepare(QStringLiteral("INSERT INTO nodes (id, space_id, parent_id, kind, title, position, "
                                              "created_at, updated_at) VALUES (?, 'space', ?, ?, ?, ?, 0, ?)"));
        auto text = db.prepare(QStringLiteral("INSERT INTO node_text (node_id, text) VALUES (?, ?)"));
        for (int f = 0; f < 1000; ++f) {
            const QString folder = QStringLiteral("f%1").arg(f);
            node->bind({folder, nullptr, "folder", QStringLiteral("Folder %1").arg(f), QStringLiteral("a%1").arg(f), double(f)});
            node->run();
            for (int p = 0; p < 99; ++p) {
                const QString id = QStringLiteral("p%1-%2").arg(f).arg(p);
                // The last value gives each page its own update time: page 12 of folder 5 gets
                // 512. Pages stop at 98, so one folder's times never run into the next's.
                node->bind({id, folder, "page", QStringLiteral("Notes %1 on topic %2").arg(p).arg(f % 37),
                            QStringLiteral("a%1").arg(p), double(f * 100 + p)});
                node->run();
                if (p % 10 == 0) {
                    text->bind({id, QStringLiteral("Minutes of meeting %1 about the quarterly budget of team %2").arg(p).arg(f)});
                    text->run();
                }
            }
        }
    });
    library.refresh();
    CoworkerMCP server(library);
    std::vector<double> times;
    // The phrase stands in each of the 10,000 texts and in no title.
    const QJsonObject arguments{{QStringLiteral("query"), QStringLiteral("quarterly budget")}};
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const CoworkerMCP::Reply reply = server.runTool(QStringLiteral("search"), arguments);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(reply);
    }
    std::sort(times.begin(), times.end());
    // With 20 sorted times this takes index 10, the upper of the two in the middle.
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    // Counted from the library and not from the loops above, so a load that fell short would show
    // in the label.
    state.SetLabel(std::to_string(library.nodes().size()) + " items");
}
BENCHMARK(BM_SearchTool)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // The benchmarks are named here by strings, so the compiler will not notice if one of the
    // functions above is renamed.
    return bench::runBesidePeer(argc, argv, "mcp", "BM_CorbeliaRoundTrips", "the SDK server", "BM_SdkServerRoundTrips",
                                "tool calls round trip", "-");
}
