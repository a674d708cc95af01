#pragma once

#include "office/document/DocBlock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>
#include <vector>

namespace corbelia {

// Page JSON block nodes as the read-only document model that static table
// cells draw. Pure and lenient: a value of the wrong type counts as
// missing, block types it does not know are flattened into their content,
// inline types other than text and hard breaks are dropped. Any thread.
namespace PageDocBlocks {
std::vector<DocBlock> docBlocks(const QJsonArray& nodes, qint64 depth);
std::vector<DocRow> docRows(const QJsonObject& table);
DocRow docRow(const QJsonObject& row, qsizetype index);
DocCell docCell(const QJsonObject& cell);
std::vector<DocInline> docInlines(const QJsonArray& nodes);
std::optional<DocInline> docInline(const QJsonObject& node);
// One text of a single zero-width space: what gives an empty paragraph its line.
DocInline emptyInline();
} // namespace PageDocBlocks

} // namespace corbelia
