#pragma once

#include "library/Node.h"

#include <QObject>
#include <QPointF>
#include <optional>

namespace corbelia {

// The process-wide model of the file viewer: which item it shows, how it
// was opened, and the "just closed" mark that lasts until the next turn of
// the main queue. Main thread only.
class Viewer : public QObject {
    Q_OBJECT
public:
    static Viewer& shared();

    const std::optional<Node>& node() const { return m_node; }
    bool isOpen() const { return m_node.has_value(); }
    bool routed() const { return m_routed; }
    bool ringsPage() const { return m_ringsPage; }
    const std::optional<int>& page() const { return m_page; }
    const std::optional<QString>& find() const { return m_find; }
    bool justClosed() const { return m_justClosed; }

    void open(const Node& node, std::optional<int> page, const std::optional<QString>& find,
              const std::optional<QPointF>& origin, bool routed, bool ringsPage);
    void close();

Q_SIGNALS:
    void nodeChanged();

private:
    Viewer() = default;
    std::optional<Node> m_node;
    bool m_routed = false;
    bool m_ringsPage = false;
    std::optional<int> m_page;
    std::optional<QString> m_find;
    std::optional<QPointF> m_origin;
    bool m_justClosed = false;
};

} // namespace corbelia
