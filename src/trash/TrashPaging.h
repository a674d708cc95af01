#pragma once

#include "library/Node.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace corbelia {

// The trash's pages of fifty: which page is shown for a stored one, its
// rows, the counts line over the list and the row the selection falls to
// once rows leave. Pure functions of their arguments.
struct TrashPaging {
    static constexpr int perPage = 50;

    // The stored page, but never past the last page; an empty list is page 0.
    static int currentPage(int page, int count);
    static QList<Node> rows(const QList<Node>& shown, int page);
    // "37 deleted items", "51–100 of 230 deleted items", "3 matching".
    static QString countsText(int count, int page, int rowsOnPage, bool searching);
    // The first row after the last of `ids` that is not one of them, else the
    // nearest such row before the first of them; none when every row is.
    static std::optional<QString> neighbour(const QList<Node>& rows, const QSet<QString>& ids);
    static bool hasPrevious(int page) { return page >= 1; }
    static bool hasNext(int page, int count) { return (page + 1) * perPage < count; }
};

} // namespace corbelia
