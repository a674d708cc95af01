/*
 * Turns a table node into JSON text and builds the node of a new table, nested as table, rows,
 * cells and an empty paragraph in each cell.
 */
#include "pages/PageTable.h"

#include <QJsonArray>
#include <QJsonValue>

#include "platform/JSONWriter.h"

namespace corbelia {

QString PageTable::json() const
{
    // Yields the text of an empty object if the writer returns nothing.
    return JSONWriter::string(m_node).value_or(QStringLiteral("{}"));
}

QJsonObject PageTable::emptyNode(int rows, int columns) {
    // With 3 rows and 2 columns, row 0 gets two header cells and rows 1 and 2 get two plain cells
    // each; zero rows leave the content empty.
    QJsonArray content;
    for (int r = 0; r < rows; ++r) {
        QJsonArray cells;
        for (int c = 0; c < columns; ++c) {
            const QJsonObject attrs{{QStringLiteral("colspan"), 1},
                                    {QStringLiteral("rowspan"), 1},
                                    {QStringLiteral("colwidth"), QJsonValue(QJsonValue::Null)}};
            cells.append(QJsonObject{{QStringLiteral("type"), r == 0 ? QStringLiteral("tableHeader") : QStringLiteral("tableCell")},
                                     {QStringLiteral("attrs"), attrs},
                                     {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}}}}});
        }
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), cells}});
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("content"), content}};
}

} // namespace corbelia
