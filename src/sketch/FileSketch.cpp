#include "sketch/FileSketch.h"

#include "platform/PreviewKind.h"

namespace corbelia {

FileSketch& FileSketch::shared()
{
    static FileSketch* sketch = new FileSketch;
    return *sketch;
}

bool FileSketch::canSketch(const Node& node)
{
    const int kind = previewKind(node.title, node.mime);
    return kind == PreviewKind::pdf || kind == PreviewKind::picture;
}

void FileSketch::load(const Node& node)
{
    m_nodeID = node.id;
}

void FileSketch::close()
{
    setActive(false);
    m_nodeID.reset();
}

void FileSketch::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
}

} // namespace corbelia
