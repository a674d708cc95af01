/*
 * Spreads row work over the calling thread and short-lived helper threads, keeping on the caller
 * any band whose thread fails to start.
 */
#include "viewers/pdf/RowBands.h"

#include <QThread>
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace corbelia::RowBands {

int count(int rows, int leastRows)
{
    const int most = std::clamp(QThread::idealThreadCount(), 1, 4);
    // With four cores and leastRows 300, 1000 rows give 3 bands; 100 rows give 0, raised to 1.
    return std::clamp(rows / std::max(leastRows, 1), 1, most);
}

void run(int count, const std::function<void(int)>& band)
{
    std::vector<std::thread> helpers;
    std::vector<int> left; // bands no thread could be started for
    for (int i = 1; i < count; ++i) {
        try {
            helpers.emplace_back([&band, i] { band(i); });
        } catch (const std::system_error&) {
            left.push_back(i);
        }
    }
    if (count > 0) band(0);
    for (int i : left) band(i);
    for (std::thread& helper : helpers) helper.join();
}

} // namespace corbelia::RowBands
