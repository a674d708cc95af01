/*
 * Cuts tables that go over the cell budget and turns the rows past the cut into paragraphs placed
 * after the table. limitingLongTables walks a node's children and splitLongTable handles each one;
 * they call each other down the tree, so tables nested in other blocks are reached. The input
 * objects stay unchanged, and the cuts are reported through the Counts passed along.
 */
#include "pages/document/LongTables.h"

#include "pages/document/PageJSON.h"

#include <algorithm>

namespace corbelia::LongTables {

namespace {

QJsonObject textNode(const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
}

void appendAll(QJsonArray& to, const QJsonArray& from)
{
    // Appends value by value; appending the array itself would nest it as a single element.
    for (const QJsonValue& v : from) to.append(v);
}

} // namespace

QJsonObject limitingLongTables(const QJsonObject& node, Counts& counts)
{
    const QJsonValue content = node.value(QStringLiteral("content"));
    if (!PageJSON::isArrayOfObjects(content)) return node;
    QJsonArray limited;
    // One child can come back as a table and many paragraphs, so the results are spliced into the
    // parent's list in order.
    for (const QJsonValue& child : content.toArray()) appendAll(limited, splitLongTable(child.toObject(), counts));
    QJsonObject out = node;
    out.insert(QStringLiteral("content"), limited);
    return out;
}

QJsonArray splitLongTable(const QJsonObject& node, Counts& counts)
{
    const QJsonValue type = node.value(QStringLiteral("type"));
    // Only nodes that are not tables are walked further; a table is cut or kept as a whole,
    // without looking for tables in its cells.
    if (!type.isString() || type.toString() != u"table") return QJsonArray{limitingLongTables(node, counts)};
    const QJsonArray rows = PageJSON::content(node);
    qint64 widest = 0;
    for (const QJsonValue& row : rows) widest = std::max<qint64>(widest, PageJSON::content(row.toObject()).size());
    // Every row is reckoned as wide as the widest: with a budget of 1000, rows of up to 8 cells
    // keep 125. A single row wider than the budget is still kept, so the table never ends up
    // empty.
    qint64 keep = cellBudget;
    if (widest > cellBudget) keep = 1;
    else if (widest > 0) keep = cellBudget / widest;
    if (rows.size() <= keep) return QJsonArray{node};
    QJsonArray kept;
    for (qint64 i = 0; i < keep; ++i) kept.append(clampingRowspans(rows.at(i).toObject(), i, keep));
    QJsonObject table = node;
    table.insert(QStringLiteral("content"), kept);
    ++counts.tables;
    counts.rows = keep;
    QJsonArray out{table};
    for (qint64 i = keep; i < rows.size(); ++i)
        if (std::optional<QJsonObject> p = rowParagraph(rows.at(i).toObject())) out.append(*p);
    return out;
}

QJsonObject clampingRowspans(const QJsonObject& row, qint64 index, qint64 keeping)
{
    // Counts the kept rows from this one down, at least 1. With 125 kept, row 123 has room for 2,
    // so a rowspan of 5 becomes 2 and does not reach past the cut.
    const qint64 room = keeping - index;
    QJsonArray cells;
    bool changed = false;
    for (const QJsonValue& value : PageJSON::content(row)) {
        QJsonObject cell = value.toObject();
        QJsonObject attrs = PageJSON::attrs(cell);
        const std::optional<qint64> span = PageJSON::integer(attrs.value(QStringLiteral("rowspan")));
        if (span && *span > room) {
            attrs.insert(QStringLiteral("rowspan"), room);
            cell.insert(QStringLiteral("attrs"), attrs);
            changed = true;
        }
        cells.append(cell);
    }
    if (!changed) return row;
    QJsonObject out = row;
    out.insert(QStringLiteral("content"), cells);
    return out;
}

std::optional<QJsonObject> rowParagraph(const QJsonObject& row)
{
    QList<QJsonArray> cells;
    bool any = false;
    for (const QJsonValue& cell : PageJSON::content(row)) {
        cells << flattenedInline(cell.toObject());
        if (!cells.last().isEmpty()) any = true;
    }
    // A row with nothing in any cell leaves no paragraph behind.
    if (!any) return std::nullopt;
    QJsonArray content;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // Empty cells still get their tab, so the columns stay countable: "a", nothing, "b"
        // becomes a, two tabs, b.
        if (i > 0) content.append(textNode(QStringLiteral("\t")));
        appendAll(content, cells[i]);
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}, {QStringLiteral("content"), content}};
}

QJsonArray flattenedInline(const QJsonObject& node)
{
    const QString type = PageJSON::type(node);
    // These nodes are copied whole, so their marks and attributes survive.
    if (type == u"text" || type == u"mention" || type == u"hardBreak") return QJsonArray{node};
    QJsonArray out;
    for (const QJsonValue& child : PageJSON::content(node)) {
        const QJsonArray inlines = flattenedInline(child.toObject());
        if (inlines.isEmpty()) continue;
        // The space goes only between children that gave something; empty ones add none.
        if (!out.isEmpty()) out.append(textNode(QStringLiteral(" ")));
        appendAll(out, inlines);
    }
    return out;
}

} // namespace corbelia::LongTables
