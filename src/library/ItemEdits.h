#pragma once

#include "library/Node.h"
#include "library/UndoJournal.h"
#include "platform/Date.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

class Library;

// The user's edits of items: renaming, colours and icons, card positions,
// moving, the Trash (moving there, putting back, deleting for good) and new
// items. Each edit writes the database (and the item's file on disk) first,
// then the model, reports a failure in words, and records its undo step
// unless told otherwise. One belongs to each library; main thread only.
class ItemEdits {
public:
    explicit ItemEdits(Library& library);
    ItemEdits(const ItemEdits&) = delete;
    ItemEdits& operator=(const ItemEdits&) = delete;

    bool rename(const QString& id, const QString& title);
    void setColor(const QStringList& ids, NodeColor color);
    void setIcon(const QString& id, const std::optional<QString>& icon);

    // False when the write failed (reported already).
    bool savePositions(const QHash<QString, QPointF>& points, bool undoable = true);
    // The two halves of savePositions, for a caller that stores positions in
    // its own transaction: the rows (throws SQLite::Failure), then, once the
    // transaction committed, memory and the undo record.
    void writePositionRows(const QHash<QString, QPointF>& points);
    void positionsWritten(const QHash<QString, QPointF>& points, bool undoable);

    QStringList move(const QStringList& ids, const std::optional<QString>& to);
    void restorePlaces(const QHash<QString, UndoJournal::Place>& places);

    QStringList moveToTrash(const QStringList& ids, bool undoable = true, const QHash<QString, Date>& moments = {});
    QStringList putBack(const QStringList& ids, bool undoable = true, bool rescanLinked = true);
    // Not undoable: the rows, side files and everything kept for the items go.
    void deleteForGood(const QStringList& ids);

    // True for the top level and a folder that exists outside the Trash;
    // otherwise reports why not.
    bool canAddItems(const std::optional<QString>& parent);
    std::optional<Node> newNode(NodeKind kind, const std::optional<QString>& title,
                                const std::optional<QString>& parentID, QPointF at,
                                std::optional<NodeColor> color = std::nullopt, bool undoable = true);

private:
    bool canMove(const QString& id, const std::optional<QString>& into) const;
    // Where a trashed item goes back: its parent while that is still there
    // and not trashed, else the top level.
    std::optional<QString> putBackParent(const Node& node) const;
    void putBackContents(const QString& folder, Date trashedAt);

    Library& m_library;
};

} // namespace corbelia
