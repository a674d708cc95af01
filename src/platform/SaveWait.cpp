/*
 * Shortens the pause before a save as the cap nears.
 */
#include "platform/SaveWait.h"

#include <algorithm>

namespace corbelia {

SaveWait::SaveWait(int quietMs, int capMs)
    : m_quiet(quietMs)
    , m_cap(capMs)
{
}

int SaveWait::afterChange()
{
    if (!m_since.isValid()) m_since.start();
    const qint64 left = m_cap - m_since.elapsed();
    // With quiet 500 and cap 3000, a change at 2800 ms gets 200; past 3000, 0.
    return int(std::clamp<qint64>(left, 0, m_quiet));
}

void SaveWait::saved()
{
    m_since.invalidate();
}

} // namespace corbelia
