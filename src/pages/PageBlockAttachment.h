#pragma once

#include "pages/AttributedText.h"

#include <QJsonObject>
#include <memory>
#include <optional>

namespace corbelia {

class PageTable;

// The attachment of a table, picture or embed block, alone on its paragraph
// in page text. It holds the block's node as read; a table being edited in
// its grid also holds its live table.
class PageBlockAttachment : public TextAttachment {
public:
    enum class Kind { table, image, embed };

    // None for a node of any other type.
    static std::shared_ptr<PageBlockAttachment> make(const QJsonObject& node);

    const QJsonObject& node() const { return m_node; }
    Kind kind() const { return m_kind; }
    const std::shared_ptr<PageTable>& live() const { return m_live; }
    void setLive(std::shared_ptr<PageTable> table) { m_live = std::move(table); }

    // The live table's JSON when it has unsaved grid edits; else none.
    std::optional<QString> editedTableJSON() const;
    // The live table's node when it has unsaved edits, else the node as read.
    QJsonObject currentNode() const;

private:
    PageBlockAttachment(QJsonObject node, Kind kind) : m_node(std::move(node)), m_kind(kind) {}

    QJsonObject m_node;
    Kind m_kind;
    std::shared_ptr<PageTable> m_live;
};

} // namespace corbelia
