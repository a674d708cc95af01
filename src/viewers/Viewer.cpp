#include "viewers/Viewer.h"

#include "viewers/FileEdit.h"

#include <QTimer>

namespace corbelia {

Viewer& Viewer::shared()
{
    static Viewer* viewer = new Viewer;
    return *viewer;
}

void Viewer::open(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                  const std::optional<QPointF>& origin, bool routed, bool ringsPage)
{
    if (!m_node || m_node->id != node.id) FileEdit::shared().end();
    const bool changed = m_node != node || m_routed != routed;
    m_page = page;
    m_find = find;
    m_origin = origin;
    m_ringsPage = ringsPage;
    m_routed = routed;
    m_node = node;
    if (changed) Q_EMIT nodeChanged();
}

void Viewer::close()
{
    FileEdit::shared().end();
    m_justClosed = true;
    QTimer::singleShot(0, this, [this] { m_justClosed = false; });
    if (!m_node) return;
    m_node.reset();
    Q_EMIT nodeChanged();
}

} // namespace corbelia
