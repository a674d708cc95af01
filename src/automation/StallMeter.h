#pragma once

#include "automation/RunLoopObserver.h"

#include <QString>
#include <optional>
#include <vector>

namespace corbelia {

// Counts the passes of the main event loop that last 40 ms or more of wall
// time over a stretch of an automated run, and logs a summary. Main thread only.
class StallMeter {
public:
    static StallMeter& shared();

    void start();
    void stop(const QString& label);
    bool running() const { return m_observer.has_value(); }
    const std::vector<double>& stalls() const { return m_stalls; }

    // One observed moment: `now` is monotonicSeconds() at that moment.
    void observe(RunLoopObserver::Activity activity, double now);

    // The summary line for a stretch of `wall` ms with these stalls.
    static QString reportLine(const QString& label, double wall, const std::vector<double>& stalls);

private:
    StallMeter() = default;

    std::optional<int> m_observer;
    double m_passStart = 0;
    bool m_inPass = false;
    std::vector<double> m_stalls;
    double m_started = 0;
};

} // namespace corbelia
