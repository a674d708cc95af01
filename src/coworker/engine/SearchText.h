#pragma once

#include "search/Search.h"
#include "search/WorkspaceIndex.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class Library;
struct Node;

// The coworker's search as text: one line per item found, with its kind,
// title, id and place, and for files whose words are divided into pages, the
// pages the words are on with short passages from them. Titles and the
// workspace index's chunks first, else titles and contents by keyword.
// `done` gets the lines joined by line feeds, or none for an empty query or
// when nothing matches; the chunk search has 8 seconds. Main thread.
using SearchTextDone = std::function<void(const std::optional<QString>&)>;
void librarySearchText(const Library& library, const QString& query, std::optional<NodeKind> kind,
                       const std::optional<QString>& within, SearchTextDone done);

namespace SearchText {
// "- [kind] title (id: id) · in place".
QString head(const Library& library, const Node& node);
// The titles of the item's folders from the top down, joined by " › ", or
// "the top level".
QString place(const Library& library, const Node& node);
// The stored words of the items (node_text), leaving out empty ones and
// zip containers stored as text.
QHash<QString, QString> storedTexts(const Library& library, const QStringList& ids);
struct Passage {
    int page = 0;
    QString excerpt;
};
// Pages of a page-marked text that hold the query (as a phrase, else all of
// its words), at most four, each with an excerpt of at most 300 units.
std::vector<Passage> pagePassages(const QString& text, const QString& query);
// The piece of text[from, to) around the query, at most `limit` units,
// spaces closed up, "…" where it was cut.
QString excerpt(const QString& text, qsizetype from, qsizetype to, const QString& query, qsizetype limit);
// " · on page 3" or " · on pages 3, 7".
QString pageList(const QList<int>& pages);
// A title hit: the head and, for a file, the pages that hold the query.
QString titleLine(const Library& library, const Node& node, const QHash<QString, QString>& texts, const QString& query);
// An item's chunk hits (in the index's order): the head, its pages and
// their passages, or the first passage of an item without pages.
QString chunkLine(const Library& library, const Node& node, const QList<WorkspaceIndex::Hit>& hits);
// The chunk hits as item lines, leaving out excluded, missing, trashed
// items and those of another kind; at most 40 items.
QStringList chunkLines(const Library& library, const WorkspaceIndex::Hits& hits, const QSet<QString>& excluded,
                       std::optional<NodeKind> kind);
} // namespace SearchText

} // namespace corbelia
