/*
 * Holds the single palette object and signals only real changes of its open state.
 */
#include "search/Palette.h"

namespace corbelia {

std::function<void(const QString&)> Palette::track;

Palette& Palette::shared()
{
    static Palette* palette = new Palette;
    return *palette;
}

void Palette::open()
{
    // Comes before the open check, so reopening an open palette still clears the query and is
    // tracked.
    m_query.clear();
    if (track) track(QStringLiteral("search_opened"));
    if (m_isOpen) return;
    m_isOpen = true;
    Q_EMIT isOpenChanged();
}

void Palette::close()
{
    if (!m_isOpen) return;
    m_isOpen = false;
    Q_EMIT isOpenChanged();
}

void Palette::installKeyMonitor()
{
    m_monitorInstalled = true;
}

} // namespace corbelia
