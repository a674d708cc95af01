#pragma once

// The end of a benchmark that runs beside a peer: both runs are reported as
// usual, then one line compares their times, and one row of scripts/bench's
// closing table gives the job, the peer, both times, the ratio's aim.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace corbelia::bench {

// A run's real time in milliseconds, whatever unit it reports in.
inline double milliseconds(const benchmark::BenchmarkReporter::Run& run)
{
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
}

// Whether a run stands for its benchmark: a run of its own, or, when the
// benchmark was repeated, the repetitions' median, which comes after them
// (the mean, the deviation and the coefficient of variation are no times).
inline bool standsForItsBenchmark(const benchmark::BenchmarkReporter::Run& run)
{
    if (run.error_occurred) return false;
    return run.run_type != benchmark::BenchmarkReporter::Run::RT_Aggregate || run.aggregate_name == "median";
}

// One row of the closing table, on a line of its own that scripts/bench
// gathers: times in milliseconds, and the aim for ours over theirs as
// "under R" or "at most R".
inline void tableRow(const char* job, const char* peer, double ours, double theirs, const char* aim)
{
    std::printf("corbelia-bench-row|%s|%s|%.3f|%.3f|%s\n", job, peer, ours, theirs, aim);
    std::fflush(stdout);
}

// Every run's time by name, in milliseconds; one line a pair comparing
// them, and the pair's row of the closing table.
class PeerRatios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (standsForItsBenchmark(run)) times[run.run_name.function_name] = milliseconds(run);
    }
    double time(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? 0 : it->second;
    }
    void print(const char* ours, const char* theirs, const char* peer)
    {
        const double a = time(ours), b = time(theirs);
        if (a > 0 && b > 0)
            std::printf("%s: Corbelia %.2f ms, %s %.2f ms; Corbelia takes %.2f times as long\n", ours, a, peer, b, a / b);
    }
    void print(const char* ours, const char* theirs, const char* peer, const char* job, const char* aim)
    {
        print(ours, theirs, peer);
        const double a = time(ours), b = time(theirs);
        if (a > 0 && b > 0) tableRow(job, peer, a, b, aim);
    }
    std::map<std::string, double> times;
};

// The one pair of a program with a single peer.
class PeerRatio : public PeerRatios {
public:
    PeerRatio(std::string ours, std::string theirs)
        : m_oursName(std::move(ours))
        , m_theirsName(std::move(theirs))
    {
    }
    double ours() const { return time(m_oursName); }
    double theirs() const { return time(m_theirsName); }

private:
    std::string m_oursName, m_theirsName;
};

// The pairs a program whose main is shared (WidgetsMain.cpp) compares at
// its end, registered by its benchmark file.
struct ClosingPair {
    const char *ours, *theirs, *peer, *job, *aim;
};

inline std::vector<ClosingPair>& closingPairs()
{
    static std::vector<ClosingPair> pairs;
    return pairs;
}

inline bool closeWith(ClosingPair pair)
{
    closingPairs().push_back(pair);
    return true;
}

// Runs the benchmarks and prints "TOPIC: Corbelia A ms, PEER B ms per read;
// Corbelia takes R times as long" (R as in the table, ours over theirs),
// and the closing table's row of the pair.
inline int runBesidePeer(int argc, char** argv, const char* topic, const char* ours, const char* peer,
                         const char* theirs, const char* job = nullptr, const char* aim = nullptr)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PeerRatio reporter(ours, theirs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ours() > 0 && reporter.theirs() > 0) {
        std::printf("%s: Corbelia %.2f ms, %s %.2f ms per read; Corbelia takes %.2f times as long\n", topic,
                    reporter.ours(), peer, reporter.theirs(), reporter.ours() / reporter.theirs());
        if (job) tableRow(job, peer, reporter.ours(), reporter.theirs(), aim);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace corbelia::bench
