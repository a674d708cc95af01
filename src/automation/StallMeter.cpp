#include "automation/StallMeter.h"

#include "automation/PerfMeter.h"
#include "platform/Log.h"

#include <QStringList>
#include <algorithm>

namespace corbelia {

StallMeter& StallMeter::shared()
{
    static StallMeter meter;
    return meter;
}

void StallMeter::observe(RunLoopObserver::Activity activity, double now)
{
    // Qt's loop may wake again without going to sleep in between (work was
    // already pending); the pass that was running then ends at that wake.
    const bool waking = activity == RunLoopObserver::Activity::afterWaiting;
    if (!waking || m_inPass) {
        const double length = now - m_passStart;
        // A nanosecond of slack: a pass of exactly 40 ms must count even when
        // the subtraction of two clock readings rounds just below it.
        if (length >= 0.04 - 1e-9) m_stalls.push_back(length * 1000);
    }
    m_inPass = waking;
    if (waking) m_passStart = now;
}

void StallMeter::start()
{
    m_stalls.clear();
    m_started = m_passStart = monotonicSeconds();
    m_inPass = true;
    if (m_observer) RunLoopObserver::remove(*m_observer);
    m_observer = RunLoopObserver::add([](RunLoopObserver::Activity activity) {
        StallMeter::shared().observe(activity, monotonicSeconds());
    });
}

QString StallMeter::reportLine(const QString& label, double wall, const std::vector<double>& stalls)
{
    QStringList all;
    for (double stall : stalls) all << QString::number(static_cast<qint64>(stall));
    const double longest = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end());
    return QStringLiteral("TestDriver stalls ") + label + QStringLiteral(": ") + QString::number(stalls.size()) +
           QStringLiteral(" passes of 40 ms or more over ") + QString::number(static_cast<qint64>(wall)) +
           QStringLiteral(" ms; longest ") + QString::number(static_cast<qint64>(longest)) + QStringLiteral(" ms; all [") +
           all.join(QStringLiteral(", ")) + u']';
}

void StallMeter::stop(const QString& label)
{
    if (m_observer) RunLoopObserver::remove(*m_observer);
    m_observer.reset();
    log(reportLine(label, (monotonicSeconds() - m_started) * 1000, m_stalls));
}

} // namespace corbelia
