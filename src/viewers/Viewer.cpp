#include "viewers/Viewer.h"

#include "canvas/FileOpening.h"
#include "viewers/FileEdit.h"

#include <QTimer>

namespace corbelia {

namespace {

// The viewer as the canvas model's way of opening files.
class ViewerOpening final : public FileOpening {
public:
    explicit ViewerOpening(Viewer& viewer) : m_viewer(viewer) {}
    void openFile(const Node& node, std::optional<int> page, const std::optional<QString>& find,
                  const std::optional<QPointF>& origin, bool routed, bool ringsPage) override
    {
        m_viewer.open(node, page, find, origin, routed, ringsPage);
    }
    void closeFile() override { m_viewer.close(); }
    std::optional<Node> shownFile() const override { return m_viewer.node(); }
    bool justClosed() const override { return m_viewer.justClosed(); }

private:
    Viewer& m_viewer;
};

} // namespace

Viewer& Viewer::shared()
{
    static Viewer* viewer = [] {
        auto* made = new Viewer;
        static ViewerOpening opening(*made);
        Provided<FileOpening>::set(&opening);
        return made;
    }();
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
