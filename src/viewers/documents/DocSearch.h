#pragma once

#include "viewers/documents/DocFlow.h"

#include <optional>
#include <vector>

namespace corbelia {

// Finding in a laid-out document: the rows that hold a phrase, and the
// heading an anchor link inside the document names. Pure; any thread.
namespace DocSearch {

// The texts of the runs as the renderer draws them.
QString inlineText(const std::vector<DocInline>& inlines);
// The rows whose text holds the phrase (case and runs of white space
// ignored; failing that, its first four words when they make six
// characters or more), each row once.
std::vector<qint64> matchingRows(const QString& query, const std::vector<DocFlow::Row>& rows);
// The rows whose text holds the phrase itself, case and runs of white
// space ignored, in reading order: what find in the document counts.
std::vector<qint64> rowsWith(const QString& phrase, const std::vector<DocFlow::Row>& rows);
// The row an anchor's target names: the first heading with its key, else
// the first body paragraph with it that is no link itself.
std::optional<qint64> rowForAnchor(const QString& target, const std::vector<DocFlow::Row>& rows);

} // namespace DocSearch

} // namespace corbelia
