#pragma once

// The end of a benchmark that runs beside a peer: both runs are reported as
// usual, then one line compares their times.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace corbelia::bench {

class PeerRatio : public benchmark::ConsoleReporter {
public:
    PeerRatio(std::string ours, std::string theirs) : m_oursName(std::move(ours)), m_theirsName(std::move(theirs)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_name.function_name == m_oursName)
                ours = run.GetAdjustedRealTime();
            if (run.run_name.function_name == m_theirsName)
                theirs = run.GetAdjustedRealTime();
        }
    }
    double ours = 0, theirs = 0;

private:
    std::string m_oursName, m_theirsName;
};

// For a program with several pairs: every run's time by name, and one line
// a pair comparing them.
class PeerRatios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void print(const char* ours, const char* theirs, const char* peer)
    {
        const double a = times[ours], b = times[theirs];
        if (a > 0 && b > 0)
            std::printf("%s: Corbelia %.2f ms, %s %.2f ms; Corbelia takes %.2f times as long\n", ours, a, peer, b, a / b);
    }
    std::map<std::string, double> times;
};

// Runs the benchmarks and prints "TOPIC: Corbelia A ms, PEER B ms per read;
// PEER takes R times as long".
inline int runBesidePeer(int argc, char** argv, const char* topic, const char* ours, const char* peer, const char* theirs) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PeerRatio reporter(ours, theirs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ours > 0 && reporter.theirs > 0)
        std::printf("%s: Corbelia %.2f ms, %s %.2f ms per read; %s takes %.2f times as long\n", topic, reporter.ours, peer,
                    reporter.theirs, peer, reporter.theirs / reporter.ours);
    benchmark::Shutdown();
    return 0;
}

} // namespace corbelia::bench
