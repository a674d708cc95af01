// The main of the benchmarks that draw or lay out widgets: an application
// on the offscreen platform unless another is asked for, so that they run
// without a display.
#include "PeerRatio.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// A benchmark that could not measure (its fixture failed to build, a view
// never appeared) must fail the run, not print an error line and exit 0.
class FailingOnErrors : public corbelia::bench::PeerRatios {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred) failed = true;
        PeerRatios::ReportRuns(runs);
    }
    bool failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FailingOnErrors reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const corbelia::bench::ClosingPair& pair : corbelia::bench::closingPairs())
        reporter.print(pair.ours, pair.theirs, pair.peer, pair.job, pair.aim);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
