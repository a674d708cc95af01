#pragma once

#include "platform/Clock.h"

#include <QThreadPool>
#include <QTest>
#include <algorithm>
#include <mutex>
#include <vector>

namespace corbelia::test {

// A clock that moves only when the test moves it; work given a delay runs
// on the test's thread once the clock passes its time.
class ManualClock final : public Clock {
public:
    ManualClock() { Clock::use(this); }
    ~ManualClock() override { Clock::use(nullptr); }

    double now() override
    {
        std::lock_guard held(m_lock);
        return m_now;
    }
    void after(double seconds, std::function<void()> work) override
    {
        std::lock_guard held(m_lock);
        m_due.push_back({m_now + seconds, std::move(work)});
    }
    // Moves on by `seconds` in steps of `step`, running what falls due and
    // letting the work it starts on other threads finish at each step.
    void advance(double seconds, double step = 1)
    {
        const double until = now() + seconds;
        while (now() < until) {
            std::vector<std::function<void()>> ready;
            {
                std::lock_guard held(m_lock);
                m_now = std::min(until, m_now + step);
                for (auto it = m_due.begin(); it != m_due.end();) {
                    if (it->at <= m_now) {
                        ready.push_back(std::move(it->work));
                        it = m_due.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (auto& work : ready) work();
            QThreadPool::globalInstance()->waitForDone();
            QTest::qWait(1);
        }
    }

private:
    struct Due {
        double at;
        std::function<void()> work;
    };
    std::mutex m_lock;
    double m_now = 1000;
    std::vector<Due> m_due;
};

} // namespace corbelia::test
