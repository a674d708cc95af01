#include "panes/Panes.h"

#include <algorithm>

namespace corbelia {

Panes& Panes::shared()
{
    static Panes* panes = new Panes;
    return *panes;
}

const Panes::Pane* Panes::pane(const QString& id) const
{
    for (const Pane& p : m_panes)
        if (p.id == id) return &p;
    return nullptr;
}

void Panes::open(const std::optional<QString>& nodeID, NodeKind kind, std::optional<int> page)
{
    m_panes.push_back({QStringLiteral("pane-") + QString::number(++m_made), nodeID, kind, page});
    Q_EMIT panesChanged();
}

void Panes::close(const QString& id)
{
    const auto it = std::find_if(m_panes.begin(), m_panes.end(), [&](const Pane& pane) { return pane.id == id; });
    if (it == m_panes.end()) return;
    m_panes.erase(it);
    Q_EMIT panesChanged();
    if (m_focusID == id) focusMain();
}

void Panes::returnToMain()
{
    setMainShown(true);
    focusMain();
}

void Panes::focusMain()
{
    setFocus(QStringLiteral("main"));
}

void Panes::setFocus(const QString& id)
{
    if (m_focusID == id) return;
    m_focusID = id;
    Q_EMIT focusChanged();
}

void Panes::setMainShown(bool shown)
{
    if (m_mainShown == shown) return;
    m_mainShown = shown;
    Q_EMIT mainShownChanged();
}

void Panes::installKeyMonitor()
{
    m_monitorInstalled = true;
}

} // namespace corbelia
