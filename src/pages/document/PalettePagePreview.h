#pragma once

#include "pages/document/PagePrepared.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <utility>

namespace corbelia {

// The palette's preview of a page: a locked, cut-down copy of the page (at
// most 60 blocks around the first place the query occurs, long tables
// shortened) rendered ahead of display, and whether anything was left out.
// None for a page that cannot be read or holds only empty paragraphs.
std::optional<std::pair<PagePrepared, bool>> palettePagePreview(const QString& json, const QString& query);

// The blocks of the window, each through previewTable; `partial` is set
// when blocks or table rows were left out.
QJsonArray previewWindow(const QJsonArray& blocks, const QString& query, bool& partial);
// A table of 15 rows or more without merged rows, cut to its first row and
// at most 13 further rows near the query; `cut` is set when it was.
QJsonObject previewTable(const QJsonObject& block, const QString& query, bool& cut);
// Whether a cell of the row spans more than one row.
bool spansRows(const QJsonObject& row);
// Text for a search that ignores case and diacritics.
QString folded(const QString& text);
// The text a query is matched against: a node's text, then a space, then
// its content's texts; attributes are not searched.
QString searchableText(const QJsonValue& value);

} // namespace corbelia
