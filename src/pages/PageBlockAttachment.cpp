/*
 * Wraps a table, image or embed node as a text attachment and answers with the live table's
 * content instead of the node once the grid has been edited.
 */
#include "pages/PageBlockAttachment.h"

#include "pages/PageTable.h"

namespace corbelia {

std::shared_ptr<PageBlockAttachment> PageBlockAttachment::make(const QJsonObject& node)
{
    const QString type = node.value(QStringLiteral("type")).toString();
    Kind kind;
    if (type == u"table") kind = Kind::table;
    else if (type == u"image") kind = Kind::image;
    else if (type == u"embed") kind = Kind::embed;
    else return nullptr;
    return std::shared_ptr<PageBlockAttachment>(new PageBlockAttachment(node, kind));
}

std::optional<QString> PageBlockAttachment::editedTableJSON() const
{
    if (m_live && m_live->edited()) return m_live->json();
    return std::nullopt;
}

QJsonObject PageBlockAttachment::currentNode() const
{
    // The node as read isn't updated by grid edits, so code that writes the page must ask here.
    if (m_live && m_live->edited()) return m_live->node();
    return m_node;
}

} // namespace corbelia
