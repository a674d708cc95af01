/*
 * Does the arithmetic for showing a long list in pages counted from 0, and finds the row to select
 * once others leave.
 */
#include "trash/TrashPaging.h"

#include <QLocale>
#include <algorithm>

namespace corbelia {

// The last page is (count - 1) / 50: 50 items give page 0, 51 give page 1, 230 give page 4.
int TrashPaging::currentPage(int page, int count)
{
    return std::min(page, std::max(0, (count - 1) / perPage));
}

// The last page comes out shorter, and a page past the end comes out empty, since mid() clips to
// the list.
QList<Node> TrashPaging::rows(const QList<Node>& shown, int page)
{
    return shown.mid(qsizetype(page) * perPage, perPage);
}

QString TrashPaging::countsText(int count, int page, int rowsOnPage, bool searching)
{
    const QLocale locale;
    QString number = locale.toString(count);
    if (count > perPage)
        number = locale.toString(page * perPage + 1) + QStringLiteral("–") +
                 locale.toString(page * perPage + rowsOnPage) + QStringLiteral(" of ") + number;
    const QString word = searching ? QStringLiteral("matching")
                                   : (count == 1 ? QStringLiteral("deleted item") : QStringLiteral("deleted items"));
    return number + u' ' + word;
}

// With rows a to e and ids b and d, the search starts after d and gives e. With d and e chosen
// nothing follows, so it walks back and gives c.
std::optional<QString> TrashPaging::neighbour(const QList<Node>& rows, const QSet<QString>& ids)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (ids.contains(rows[i].id)) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return std::nullopt;
    for (qsizetype i = last + 1; i < rows.size(); ++i)
        if (!ids.contains(rows[i].id)) return rows[i].id;
    for (qsizetype i = first - 1; i >= 0; --i)
        if (!ids.contains(rows[i].id)) return rows[i].id;
    return std::nullopt;
}

} // namespace corbelia
