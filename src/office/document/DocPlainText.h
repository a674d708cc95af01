#pragma once

#include "office/document/DocBlock.h"

#include <QString>
#include <vector>

namespace corbelia {

// The plain text of document blocks in reading order, as the document
// thumbnail lays it out and the indexer stores it: each paragraph followed by
// an empty line, table cells in row order, quotes flattened. Pure.
QString docPlainText(const std::vector<DocBlock>& blocks);
QString docInlineText(const std::vector<DocInline>& inlines);

} // namespace corbelia
