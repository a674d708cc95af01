#include "coworker/memory/CoworkerMention.h"

namespace corbelia {

CoworkerMention& CoworkerMention::shared()
{
    static CoworkerMention* mention = new CoworkerMention;
    return *mention;
}

void CoworkerMention::setStart(const std::optional<int>& start)
{
    if (m_start == start) return;
    m_start = start;
    Q_EMIT startChanged();
}

void CoworkerMention::setDismissed(const std::optional<int>& start)
{
    m_dismissed = start;
}

void CoworkerMention::clear(bool keepDismissed)
{
    setStart(std::nullopt);
    if (!keepDismissed) m_dismissed.reset();
}

} // namespace corbelia
