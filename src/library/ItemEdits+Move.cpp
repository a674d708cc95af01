// Moving items into another folder card or to the top level, and putting
// cards back at recorded places.

#include "library/ItemEdits.h"
#include "library/ItemEditWrite.h"

#include "library/EditRecord.h"
#include "library/FolderFailure.h"
#include "library/Library.h"
#include "library/OrderKeys.h"

#include "library/CardGeometry.h"
#include "library/SQLite.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <limits>

namespace corbelia {

namespace {

// Places items in a folder or at the top level and keeps the database, the disk, the memory and
// the undo record in step. A move lays the items out in a grid below the cards already in the
// target and writes them one by one, so some can succeed while others fail. Those that succeed
// become one undo entry, and those that fail are reported in one sentence. Putting cards back at
// recorded places is a single transaction instead, and makes no undo entry.
constexpr int gridColumns = 4;
constexpr double stepX = 256;
constexpr double stepY = 264;
constexpr double gapBelow = 28;
// Half of `stepY`: card places are centres, so the first new row's centre lies this far below the
// gap.
constexpr double halfRow = 132;

// The card height the layout counts for a child already in the target.
double cardHeight(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder: return 180;
    case NodeKind::page: return 224;
    case NodeKind::link: return 150;
    case NodeKind::file: break;
    }
    if (!node.mime || !node.mime->startsWith(QStringLiteral("image/"))) return 224;
    // Sizes below 1 are passed over, which also keeps the division from meeting a zero.
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return CardGeometry::size(static_cast<double>(*node.width) / *node.height).height();
    auto measured = CardGeometry::measuredSizes().constFind(node.id);
    if (measured != CardGeometry::measuredSizes().constEnd()) return measured->height();
    CardGeometry::size(node); // queues the file for measuring
    return 224;
}

} // namespace

// Refuses an unknown item, a move to where the item already is, and a folder going into itself or
// anything inside it. The last is found by climbing from the target: with C in B and B in A,
// moving A into C meets C, B, then A. Whether the target is a folder, or is in the Trash, is
// checked in `move`.
bool ItemEdits::canMove(const QString& id, const std::optional<QString>& into) const
{
    const Node* node = m_library.nodePtr(id);
    if (!node) return false;
    if (node->parentID == into) return false;
    if (!into) return true;
    if (*into == id) return false;
    QSet<QString> seen; // a circular chain counts as reaching the top
    std::optional<QString> current = into;
    while (current && !seen.contains(*current)) {
        if (*current == id) return false;
        seen.insert(*current);
        const Node* up = m_library.nodePtr(*current);
        // A parent that is not in memory ends the climb without having met the item.
        if (!up) return true;
        current = up->parentID;
    }
    return true;
}

// Returns the ids that really moved, in the order given, which may be fewer than were asked for.
QStringList ItemEdits::move(const QStringList& ids, const std::optional<QString>& to)
{
    CORBELIA_ASSERT_MAIN();
    m_library.refreshIfToolServer();
    if (!m_library.db()) return {};
    if (to) {
        const Node* target = m_library.nodePtr(*to);
        if (!target) {
            m_library.reportFailure(QStringLiteral("That folder no longer exists. Choose another folder."));
            return {};
        }
        if (target->kind != NodeKind::folder || m_library.isTrashed(*to)) {
            m_library.reportFailure(
                QStringLiteral("That folder is in the Trash. Put it back first, or choose another folder."));
            return {};
        }
    }
    QStringList kept;
    for (const QString& id : ids)
        if (canMove(id, to)) kept.push_back(id);
    // Nothing to move is no failure, so nothing is reported.
    if (kept.isEmpty()) return {};

    // An empty target starts the grid at 0, 0. Otherwise the grid starts at the leftmost centre
    // and below the lowest card edge: a link at y 300 is 150 high and ends at 375, so the first
    // row's centre is 375 + 28 + 132 = 535.
    double baseX = 0;
    double baseY = 0;
    const QList<Node> present = m_library.children(to);
    if (!present.isEmpty()) {
        baseX = std::numeric_limits<double>::infinity();
        double bottom = -std::numeric_limits<double>::infinity();
        for (const Node& child : present) {
            baseX = std::min(baseX, child.x);
            bottom = std::max(bottom, child.y + cardHeight(child) / 2);
        }
        baseY = bottom + gapBelow + halfRow;
    }
    const QString folder = m_library.itemPlaces().folderURL(to);
    const bool anyOnDisk = std::any_of(kept.begin(), kept.end(), [this](const QString& id) {
        const Node* n = m_library.nodePtr(id);
        return n && m_library.itemPlaces().isOnDisk(*n);
    });
    // The target's folder on disk matters only if some item has a file to go there.
    if (anyOnDisk && !m_library.itemPlaces().checkSpaceFolder(folder)) return {};

    QString key = m_library.nextOrderKey(to);
    QStringList moved;
    QStringList failed;
    bool refusedAsReadOnly = false;
    UndoJournal::Moved record;
    int k = 0;
    for (const QString& id : kept) {
        const Node* found = m_library.nodePtr(id);
        if (!found) continue;
        // A copy, because the stored node is replaced below while the old place is still needed
        // for undo.
        const Node node = *found;
        // Fills rows of four from the left: the sixth item moved (k = 5) lands one column and one
        // row in, at `baseX` + 256 and `baseY` + 264.
        const UndoJournal::Place place{to, baseX + (k % gridColumns) * stepX, baseY + (k / gridColumns) * stepY, key};
        const auto body = [&] {
            m_library.db()->run(
                QStringLiteral("UPDATE nodes SET parent_id = ?, x = ?, y = ?, position = ? WHERE id = ?"),
                {place.parent, place.x, place.y, place.position, id});
        };
        // Left empty for an item with nothing on disk, whose move is then a change of its row
        // alone.
        const std::optional<QString> destination =
            node.path && m_library.itemPlaces().isOnDisk(node)
                ? std::optional(m_library.itemPlaces().freePlace(folder, *node.path))
                : std::nullopt;
        if (const EditWritten written = writeItemEdit(m_library, QStringLiteral("move"), id, destination, body);
            written != EditWritten::done) {
            failed.push_back(node.title);
            refusedAsReadOnly = refusedAsReadOnly || written == EditWritten::readOnly;
            // `k` and `key` have not advanced, so the next item takes this place and the grid gets
            // no hole.
            continue;
        }
        // Read from the library again, so that anything the write changed in the stored node is
        // kept and only the place is set over it.
        Node changed = m_library.nodes().value(id, node);
        changed.parentID = place.parent;
        changed.x = place.x;
        changed.y = place.y;
        changed.position = place.position;
        m_library.setNode(changed);
        record.places.insert(id, {UndoJournal::Place{node.parentID, node.x, node.y, node.position}, place});
        moved.push_back(id);
        key = orderKeyAfter(key);
        ++k;
    }
    if (!moved.isEmpty()) {
        // The folders the items left must drop them, just as the target must gain them.
        QSet<std::optional<QString>> parents{to};
        for (const QString& id : moved) parents.insert(record.places.value(id).from.parent);
        m_library.rebuildChildren(parents);
    }
    if (!failed.isEmpty()) {
        const QString sentence = failureSentence(failed, QStringLiteral("Couldn’t move “%1”. Try again."),
                                                 QStringLiteral("Couldn’t move %1 items. Try again."));
        m_library.reportFailure(refusedAsReadOnly ? unchangeableIn(m_library.root(), sentence) : sentence);
    }
    // Items that failed are not in the record, so an undo leaves them alone.
    if (!moved.isEmpty()) {
        recordEdit(m_library, record);
        UndoJournal::shared().setActionName(QStringLiteral("Move"));
    }
    return moved;
}

// Sets coordinates and order but not the parent: a place's `parent` serves only to choose which
// lists of children are rebuilt.
void ItemEdits::restorePlaces(const QHash<QString, UndoJournal::Place>& places)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db() || places.isEmpty()) return;
    try {
        m_library.db()->transaction([&] {
            auto statement =
                m_library.db()->prepare(QStringLiteral("UPDATE nodes SET x = ?, y = ?, position = ? WHERE id = ?"));
            for (auto it = places.cbegin(); it != places.cend(); ++it) {
                statement->bind({it->x, it->y, it->position, it.key()});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("move back: ") + failure.description());
        // Memory is still untouched here, so it goes on matching the rolled-back rows.
        return;
    }
    QSet<std::optional<QString>> parents;
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        parents.insert(it->parent);
        const Node* n = m_library.nodePtr(it.key());
        // An id whose node is gone changed no place in memory and is passed over; the rest are
        // still put back.
        if (!n) continue;
        Node changed = *n;
        changed.x = it->x;
        changed.y = it->y;
        changed.position = it->position;
        m_library.setNode(changed);
    }
    m_library.rebuildChildren(parents);
}

} // namespace corbelia
