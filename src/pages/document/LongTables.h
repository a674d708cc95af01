#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace corbelia {

// The long-table limit of pastes: a pasted table keeps at most 1000 cells'
// worth of rows, and the rows after those become tab-separated paragraphs.
namespace LongTables {

constexpr qint64 cellBudget = 1000;

// The tables cut so far, and the rows the last cut one kept.
struct Counts {
    qint64 tables = 0;
    qint64 rows = 0;
};

// The node (a document or any container) with every table in its content,
// at any depth, limited.
QJsonObject limitingLongTables(const QJsonObject& node, Counts& counts);
// One block: a cut table followed by its cut rows as paragraphs, or the
// block with its content limited.
QJsonArray splitLongTable(const QJsonObject& node, Counts& counts);
// The row with no row span reaching past the `keeping` rows kept.
QJsonObject clampingRowspans(const QJsonObject& row, qint64 index, qint64 keeping);
// A cut row as one paragraph of its cells' texts between tabs; none for a
// row of empty cells.
std::optional<QJsonObject> rowParagraph(const QJsonObject& row);
// The inline nodes of a node, its blocks' inlines joined by spaces.
QJsonArray flattenedInline(const QJsonObject& node);

} // namespace LongTables

} // namespace corbelia
