#pragma once

#include "automation/RunLoopObserver.h"

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// Measures the main thread's CPU time over a stretch of an automated run, in
// total and per pass of the event loop, and appends a summary line with
// pass-time percentiles to a report file. Main thread only.
class PerfMeter {
public:
    static PerfMeter& shared();

    // The calling thread's CPU time in milliseconds.
    static double threadCPU();

    void start();
    void stop(const QString& label, const QString& appendingTo);
    bool running() const { return m_observer.has_value(); }
    const std::vector<double>& passes() const { return m_passes; }

    // One observed moment: `cpu` is threadCPU() at that moment.
    void observe(RunLoopObserver::Activity activity, double cpu);

    // The report line (ending with a line feed) for a stretch of `cpu` ms of
    // CPU over `wall` ms with the given pass times.
    static QString reportLine(const QString& label, double cpu, double wall, std::vector<double> passes);

private:
    PerfMeter() = default;

    std::optional<int> m_observer;
    double m_passStart = 0;
    bool m_inPass = false;
    std::vector<double> m_passes;
    double m_startCPU = 0;
    double m_startWall = 0;
};

// The element of an ascending list at `fraction` (index fraction × n,
// truncated, at most the last); 0 for an empty list.
double percentile(const std::vector<double>& sorted, double fraction);

// Seconds on the monotonic clock the meters and the driver measure wall time with.
double monotonicSeconds();

} // namespace corbelia
