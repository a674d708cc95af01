#pragma once

#include "search/Search.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class Library;
struct Node;

// The coworker's search as text: one line per item found, with its kind,
// title, id and place, and for files whose words are divided into pages, the
// pages the words are on with short passages from them. The lines joined by
// line feeds, or none for an empty query or when nothing matches. Main thread.
std::optional<QString> librarySearchText(const Library& library, const QString& query, std::optional<NodeKind> kind,
                                         const std::optional<QString>& within);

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
} // namespace SearchText

} // namespace corbelia
