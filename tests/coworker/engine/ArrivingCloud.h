/*
 * Plays a cloud provider in memory, so that waiting for downloads can be tested without real time
 * passing. A test adds paths with arrival times, the code under test asks about them and pauses,
 * and each pause moves the clock towards those times. The mutex guards the clock and the path
 * tables.
 */
#pragma once

#include "platform/CloudProvider.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <mutex>

namespace corbelia::test {

// A cloud whose placeholders arrive at set times of its own clock, which
// moves only when the wait pauses.
class ArrivingCloud : public CloudProvider {
public:
    void add(const QString& path, double arrives, bool refuses = false)
    {
        std::lock_guard guard(m_lock);
        m_arrives.insert(path, arrives);
        if (refuses) m_refuses.insert(path);
    }
    bool isPlaceholder(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        const auto it = m_arrives.constFind(path);
        // A path that was not added counts as present, and one is present from its exact arrival
        // time on.
        return it != m_arrives.constEnd() && m_clock < *it;
    }
    bool startDownloading(const QString& path) override
    {
        std::lock_guard guard(m_lock);
        // Noted before the answer, so refused and repeated requests are listed too.
        started << path;
        return !m_refuses.contains(path);
    }
    void readThrough(const QString&) override { ++touched; }
    double now() override
    {
        std::lock_guard guard(m_lock);
        return m_clock;
    }
    void pause(double seconds) override
    {
        std::lock_guard guard(m_lock);
        m_clock += seconds;
    }

    QStringList started;
    std::atomic<int> touched = 0;

private:
    std::mutex m_lock;
    double m_clock = 0;
    QHash<QString, double> m_arrives;
    QSet<QString> m_refuses;
};

} // namespace corbelia::test
