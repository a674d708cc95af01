/*
 * Keeps the selection as a set of ids plus one anchor id, and turns clicks and key moves into
 * changes of the two. The set has no order and stores no positions, so methods that need either
 * take the current rows and look ids up in them. Plain picks, right-clicks on unselected rows and
 * key moves all end in `only`, which sets both together.
 */
#include "trash/TrashSelection.h"

#include <algorithm>

namespace corbelia {

namespace {

qsizetype indexOf(const QList<Node>& rows, const QString& id)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    return -1;
}

} // namespace

void TrashSelection::pick(const QString& id, Click click, const QList<Node>& rows)
{
    if (click == Click::command) {
        // The anchor moves here even when the click deselects the row, so an anchor need not be
        // selected.
        if (!selected.remove(id)) selected.insert(id);
        anchor = id;
        return;
    }
    const qsizetype from = click == Click::shift && anchor ? indexOf(rows, *anchor) : -1;
    const qsizetype to = indexOf(rows, id);
    if (from >= 0 && to >= 0) {
        // The anchor stays put, so the next Shift-click pivots on the same row: anchored at 3,
        // clicking 1 selects 1 to 3, then clicking 5 selects 3 to 5.
        selected.clear();
        for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) selected.insert(rows[i].id);
        return;
    }
    only(id);
}

void TrashSelection::menuPick(const QString& id)
{
    if (!selected.contains(id)) only(id);
}

QList<Node> TrashSelection::picked(const QList<Node>& rows) const
{
    QList<Node> out;
    for (const Node& row : rows)
        if (selected.contains(row.id)) out.push_back(row);
    return out;
}

std::optional<qsizetype> TrashSelection::current(const QList<Node>& rows) const
{
    if (anchor && selected.contains(*anchor))
        if (const qsizetype at = indexOf(rows, *anchor); at >= 0) return at;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (selected.contains(rows[i].id)) return i;
    return std::nullopt;
}

QString TrashSelection::moveTo(qsizetype index, const QList<Node>& rows)
{
    // `rows` must not be empty: the clamp needs an upper bound of at least 0.
    const QString id = rows[std::clamp<qsizetype>(index, 0, rows.size() - 1)].id;
    only(id);
    return id;
}

void TrashSelection::selectAll(const QList<Node>& rows)
{
    for (const Node& row : rows) selected.insert(row.id);
    // An existing anchor is kept, so `current` does not jump to the first row.
    if (!anchor && !rows.isEmpty()) anchor = rows.first().id;
}

void TrashSelection::trim(const QList<Node>& rows)
{
    QSet<QString> onPage;
    for (const Node& row : rows) onPage.insert(row.id);
    selected.intersect(onPage);
    if (anchor && !onPage.contains(*anchor)) anchor.reset();
}

void TrashSelection::remove(const QStringList& ids)
{
    for (const QString& id : ids) selected.remove(id);
    if (anchor && ids.contains(*anchor)) anchor.reset();
}

void TrashSelection::only(const std::optional<QString>& id)
{
    selected.clear();
    if (id) selected.insert(*id);
    anchor = id;
}

} // namespace corbelia
