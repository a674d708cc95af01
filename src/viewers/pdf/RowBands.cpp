#include "viewers/pdf/RowBands.h"

#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

namespace corbelia::RowBands {

int count(int rows, int leastRows)
{
    const int most = std::clamp(QThread::idealThreadCount(), 1, 4);
    return std::clamp(rows / std::max(leastRows, 1), 1, most);
}

void run(int count, const std::function<void(int)>& band)
{
    std::vector<std::thread> helpers;
    for (int i = 1; i < count; ++i) helpers.emplace_back([&band, i] { band(i); });
    if (count > 0) band(0);
    for (std::thread& helper : helpers) helper.join();
}

} // namespace corbelia::RowBands
