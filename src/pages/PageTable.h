#pragma once

#include <QJsonObject>
#include <QString>

namespace corbelia {

// The live model of one table block: the node its grid edits, and whether it
// holds edits not yet saved. The grid view of the page blocks drives it.
class PageTable {
public:
    explicit PageTable(QJsonObject node) : m_node(std::move(node)) {}

    // The node of a new empty table: a header row, then plain rows.
    static QJsonObject emptyNode(int rows, int columns);

    bool edited() const { return m_edited; }
    void setEdited(bool edited) { m_edited = edited; }

    // The table node as the grid holds it now.
    const QJsonObject& node() const { return m_node; }
    void setNode(QJsonObject node)
    {
        m_node = std::move(node);
        m_edited = true;
    }
    // The same node as JSON text.
    QString json() const;

private:
    QJsonObject m_node;
    bool m_edited = false;
};

} // namespace corbelia
