/*
 * Holds callbacks until a task ends, then runs them in the order they were added.
 */
#include "library/FileTask.h"

#include "platform/MainThread.h"

namespace corbelia {

void FileTask::then(std::function<void(bool)> next)
{
    CORBELIA_ASSERT_MAIN();
    if (m_finished)
        next(m_value);
    else
        m_waiting.push_back(std::move(next));
}

void FileTask::finish(bool value)
{
    CORBELIA_ASSERT_MAIN();
    if (m_finished) return;
    m_finished = true;
    m_value = value;
    // The loop below touches no member, so a callback may release the task.
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(m_waiting);
    for (auto& next : waiting) next(value);
}

} // namespace corbelia
