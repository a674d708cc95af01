// The main of the benchmarks that draw or lay out widgets: an application
// on the offscreen platform unless another is asked for, so that they run
// without a display.
#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// A benchmark that could not measure (its fixture failed to build, a view
// never appeared) must fail the run, not print an error line and exit 0.
class FailingOnErrors : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred) failed = true;
        ConsoleReporter::ReportRuns(runs);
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
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
