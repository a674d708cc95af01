/*
 * Renames, moves, colours, lays out, trashes and puts back items. The methods share a path: the
 * ids become nodes, the library makes the change, its report or a fresh read tells what held, and
 * then come logChange and postLibraryChanged. Nodes copied before the change supply the former
 * values for the log. Moving, trashing and restoring can succeed in part: what did change is
 * logged first and a Failure then tells how far it got, so a thrown Failure doesn't mean that
 * nothing happened.
 */
#include "coworker/tools/CoworkerMCP.h"

#include "library/CardGeometry.h"
#include "library/Library.h"

#include <QSet>
#include <cmath>

namespace corbelia {

namespace {

QStringList idsOf(const QList<Node>& nodes)
{
    QStringList ids;
    for (const Node& node : nodes) ids << node.id;
    return ids;
}

QString labels(const QList<Node>& nodes)
{
    QStringList out;
    for (const Node& node : nodes) out << CoworkerMCP::label(node);
    return out.join(QStringLiteral(", "));
}

QJsonArray idArray(const QStringList& ids)
{
    return QJsonArray::fromStringList(ids);
}

// One folder for all of them: the top level counts as one.
bool shareParent(const QList<Node>& nodes)
{
    // The # keeps a parent's id apart from the top level's null string: QSet takes null and empty
    // strings as equal, so an empty id would otherwise pass for the top level. A list without
    // nodes has no parents and passes.
    QSet<QString> parents;
    for (const Node& node : nodes) parents.insert(node.parentID ? u'#' + *node.parentID : QString());
    return parents.size() <= 1;
}

} // namespace

QString CoworkerMCP::rename(const QJsonObject& arguments)
{
    const Node node = liveNode(stringArgument(arguments, QStringLiteral("id")));
    // Without a title argument the present one is used, so the library isn't called, but the call
    // is still logged and answered.
    const QString title = stringArgument(arguments, QStringLiteral("title")).value_or(node.title);
    // A title it already has is no change to make; the library declines it.
    if (title != node.title && !m_library.rename(node.id, title))
        throw Failure(failureText(QStringLiteral("Couldn't rename ") + label(node) + u'.'));
    // Read again so that the log holds the title the library kept. node is a copy from before the
    // change and still has the old title, which the log and the answer use.
    const std::optional<Node> after = m_library.node(node.id);
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("rename")},
                          {QStringLiteral("id"), node.id},
                          {QStringLiteral("title"), node.title},
                          {QStringLiteral("after"), after ? after->title : title}});
    postLibraryChanged();
    return QStringLiteral("Renamed ") + label(node) + QStringLiteral(" to “") + title + QStringLiteral("”.");
}

// Moves what isn't in the destination yet, and tells moved items from the rest by the ids the
// library reports. If 2 of 5 items are already there, toMove has 3; if the library reports 2 of
// those, the 2 are logged and the Failure says “Moved 2 of 3 items.” If all 5 are there, the
// library isn't called and the answer is a success with a count of 0.
QString CoworkerMCP::move(const QJsonObject& arguments)
{
    const QList<Node> items = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    std::optional<Node> destination;
    if (const std::optional<QString> to = stringArgument(arguments, QStringLiteral("toFolderId"))) {
        destination = liveNode(to);
        if (destination->kind != NodeKind::folder) throw Failure(QStringLiteral("That's not a folder."));
    }
    // No value stands for the top level, here as in an item's parentID, so the comparison below
    // also holds for items outside any folder.
    const std::optional<QString> to = destination ? std::optional<QString>(destination->id) : std::nullopt;
    QList<Node> toMove;
    for (const Node& item : items)
        if (std::optional<QString>(item.parentID) != to) toMove << item;
    const QStringList reported = toMove.isEmpty() ? QStringList() : m_library.move(idsOf(toMove), to);
    QList<Node> moved;
    for (const Node& item : toMove)
        if (reported.contains(item.id)) moved << item;
    if (!moved.isEmpty()) {
        // Comes before the throws below, so that a partial move is on record too. The copies in
        // moved still hold the folder each item came from.
        logChange(moveRecord(moved));
        postLibraryChanged();
    }
    if (moved.size() >= toMove.size())
        return QStringLiteral("Moved ") + countPhrase(moved.size()) +
               (destination ? QStringLiteral(" into ") + destination->title : QStringLiteral(" to the top level")) + u'.';
    if (moved.isEmpty())
        throw Failure(failureText(QStringLiteral("Couldn't move ") +
                                  (toMove.size() == 1 ? label(toMove.constFirst()) : QStringLiteral("those items")) + u'.'));
    throw Failure(failureText(QStringLiteral("Moved ") + QString::number(moved.size()) + QStringLiteral(" of ") +
                              QString::number(toMove.size()) + QStringLiteral(" items.")));
}

QString CoworkerMCP::setColor(const QJsonObject& arguments)
{
    const QList<Node> items = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    std::optional<NodeColor> color;
    if (const std::optional<QString> text = stringArgument(arguments, QStringLiteral("color"))) color = nodeColorFromText(*text);
    // A missing colour and an unknown word both end here, before the library is touched.
    if (!color) throw Failure(QStringLiteral("Unknown colour."));
    m_library.setColor(idsOf(items), *color);
    // What the items read back as tells whether the change held.
    bool held = !failureOfThisCall();
    // An item that can no longer be found counts as not coloured.
    for (const Node& item : items)
        if (const std::optional<Node> now = m_library.node(item.id); !now || now->color != *color) held = false;
    if (!held) throw Failure(failureText(QStringLiteral("Couldn't change the colour. Try again.")));
    // items was read before the change, so item.color is still the former colour.
    QJsonArray records;
    for (const Node& item : items)
        records.append(QJsonObject{{QStringLiteral("id"), item.id},
                                   {QStringLiteral("color"), toText(item.color)},
                                   {QStringLiteral("after"), toText(*color)}});
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("color")}, {QStringLiteral("items"), records}});
    postLibraryChanged();
    return QStringLiteral("Coloured ") + countPhrase(items.size()) + u' ' + toText(*color) + u'.';
}

// Lays the items out as a grid in the order of their ids, left to right and then down, from the
// top left corner of the area they cover now. All columns are as wide as the widest card plus 28;
// a row is as high as its own tallest card plus 28. An item's x and y are the centre of its card,
// not a corner.
QString CoworkerMCP::arrange(const QJsonObject& arguments)
{
    const QList<Node> items = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    if (!shareParent(items))
        throw Failure(QStringLiteral("Those items are in different folders; arrange one folder at a time."));
    const qsizetype n = items.size();
    // The default stays between 2 and 6: 10 items give sqrt(16) = 4 columns, 1 item gives 2, and
    // 30 give ceil(6.93) = 7, cut to 6.
    qint64 columns = 0;
    if (const std::optional<qint64> given = integerArgument(arguments, QStringLiteral("columns")))
        columns = *given;
    else
        columns = std::min<qint64>(6, std::max<qint64>(2, qint64(std::ceil(std::sqrt(1.6 * double(n))))));
    // columns is a divisor below, so a given 0 or negative number becomes 1.
    columns = std::max<qint64>(columns, 1);
    std::vector<QSizeF> sizes;
    double widest = 0;
    for (const Node& item : items) {
        sizes.push_back(CardGeometry::size(item));
        widest = std::max(widest, sizes.back().width());
    }
    const double pitch = n == 0 ? 204 : widest + 28;
    // Rounded up: 10 items in 4 columns make (10 + 3) / 4 = 3 rows, the last with 2 cards.
    const qsizetype rows = qsizetype((n + columns - 1) / columns);
    std::vector<double> rowHeight(size_t(rows), 0);
    for (qsizetype i = 0; i < n; ++i)
        rowHeight[size_t(i / columns)] = std::max(rowHeight[size_t(i / columns)], sizes[size_t(i)].height() + 28);
    // These become the least left and top edges of the cards. The first card sets both, or the
    // starting 0 could pass for an edge.
    double left = 0;
    double top = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double itemLeft = items[i].x - sizes[size_t(i)].width() / 2;
        const double itemTop = items[i].y - sizes[size_t(i)].height() / 2;
        left = i == 0 ? itemLeft : std::min(left, itemLeft);
        top = i == 0 ? itemTop : std::min(top, itemTop);
    }
    QHash<QString, QPointF> centres;
    QJsonArray records;
    double rowTop = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype row = qsizetype(i / columns);
        // A new row starts below the one just filled; i > 0 keeps row - 1 from falling below 0 at
        // the first card.
        if (i > 0 && i % columns == 0) rowTop += rowHeight[size_t(row - 1)];
        // The middle of the cell without its gap of 28. With left = 100 and a widest card of 176,
        // pitch is 204 and the first centres are 100 + 88 = 188 and 100 + 204 + 88 = 392; narrower
        // cards are centred on the same lines.
        const double x = std::round(left + double(i % columns) * pitch + (pitch - 28) / 2);
        const double y = std::round(top + rowTop + (rowHeight[size_t(row)] - 28) / 2);
        centres.insert(items[i].id, QPointF(x, y));
        records.append(QJsonObject{{QStringLiteral("id"), items[i].id},
                                   {QStringLiteral("x"), items[i].x},
                                   {QStringLiteral("y"), items[i].y},
                                   {QStringLiteral("afterX"), x},
                                   {QStringLiteral("afterY"), y}});
    }
    if ((!centres.isEmpty() && !m_library.savePositions(centres)) || failureOfThisCall())
        throw Failure(failureText(QStringLiteral("Couldn't move the cards. Try again.")));
    logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("position")}, {QStringLiteral("items"), records}});
    postLibraryChanged();
    return QStringLiteral("Arranged ") + QString::number(n) + QStringLiteral(" items in ") + QString::number(columns) +
           QStringLiteral(" columns.");
}

QString CoworkerMCP::trash(const QJsonObject& arguments)
{
    const QList<Node> items = liveNodes(idsArgument(arguments, QStringLiteral("ids")));
    const QStringList reported = items.isEmpty() ? QStringList() : m_library.moveToTrash(idsOf(items));
    QList<Node> trashed;
    for (const Node& item : items)
        if (reported.contains(item.id)) trashed << item;
    if (!trashed.isEmpty()) {
        // The op is the opposite of what was done, and its ids are those the library reported, not
        // all that were asked for.
        logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("restore")}, {QStringLiteral("ids"), idArray(idsOf(trashed))}});
        postLibraryChanged();
    }
    // An empty list has equal sizes too, so it is kept out here and ends in the Failure below.
    if (trashed.size() == items.size() && !items.isEmpty()) return QStringLiteral("Trashed ") + labels(trashed) + u'.';
    if (trashed.isEmpty()) throw Failure(failureText(QStringLiteral("Couldn't move that to the Trash.")));
    throw Failure(failureText(QStringLiteral("Trashed ") + labels(trashed) +
                              QStringLiteral("; the rest couldn't be moved to the Trash.")));
}

QString CoworkerMCP::restore(const QJsonObject& arguments)
{
    QStringList kept;
    for (const QString& id : idsArgument(arguments, QStringLiteral("ids"))) {
        // The pointer is used up before putBack changes the library, and isn't kept.
        const Node* node = m_library.nodePtr(id);
        // An id is kept once, as the sizes compared below must not count a repeated one twice. Ids
        // that aren't in the trash are passed over as long as another one is.
        if (node && node->deletedAt && !kept.contains(id)) kept << id;
    }
    if (kept.isEmpty()) throw Failure(QStringLiteral("None of those is in the Trash (find_in_trash gives the ids of what is)."));
    const QStringList reported = m_library.putBack(kept);
    QStringList putBack;
    for (const QString& id : kept)
        if (reported.contains(id)) putBack << id;
    if (!putBack.isEmpty()) {
        logChange(QJsonObject{{QStringLiteral("op"), QStringLiteral("trash")}, {QStringLiteral("ids"), idArray(putBack)}});
        postLibraryChanged();
    }
    // Read after the change, so the labels name the items as they stand now.
    QList<Node> back;
    for (const QString& id : putBack)
        if (const std::optional<Node> node = m_library.node(id)) back << *node;
    if (putBack.size() == kept.size()) return QStringLiteral("Restored ") + labels(back) + u'.';
    if (putBack.isEmpty()) throw Failure(failureText(QStringLiteral("Couldn't restore that.")));
    throw Failure(failureText(QStringLiteral("Restored ") + labels(back) + QStringLiteral("; the rest couldn't be restored.")));
}

} // namespace corbelia
