// The frame every item edit follows, and the edits that are only the frame
// around one column: rename, colour and icon.

#include "library/ItemEdits.h"
#include "library/ItemEditWrite.h"

#include "library/EditRecord.h"
#include "library/FolderFailure.h"
#include "library/Library.h"
#include "library/MadeOrPlaced.h"

#include "library/PageTexts.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"
#include "library/UndoJournal.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace corbelia {

namespace {

// Line feeds become spaces; spaces, tabs and the other space separators are
// trimmed at both ends (other line breaks are kept).
QString cleanTitle(QString title)
{
    // Done before trimming, so that line feeds at the ends are trimmed as well: a line feed,
    // “Plan” and a tab become “Plan”.
    title.replace(u'\n', u' ');
    // The tab is named apart because Unicode counts it as a control character, not as a space
    // separator.
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = title.size();
    while (start < end && isBlank(title[start])) ++start;
    while (end > start && isBlank(title[end - 1])) --end;
    // A title of blanks alone comes out empty, which rename turns down.
    return title.mid(start, end - start);
}

// A write the database refused: as read-only, the library's folder can't be
// changed and a retry cannot help; otherwise the sentence as it is.
QString refusal(const QString& root, const SQLite::Failure& failure, const QString& sentence)
{
    return failure.readOnly() ? unchangeableIn(root, sentence) : sentence;
}

} // namespace

ItemEdits::ItemEdits(Library& library)
    : m_library(library)
{
}

// Works out the new place on disk first, then lets writeItemEdit move the file and write the row
// together, and changes the model last. An empty or unchanged title gives false without a report.
bool ItemEdits::rename(const QString& itemID, const QString& title)
{
    CORBELIA_ASSERT_MAIN();
    // Our own copy: moving the file tells the views, and a view that goes
    // then may own the text the caller passed.
    const QString id = itemID;
    m_library.refreshIfToolServer();
    const QString cleaned = cleanTitle(title);
    const Node* found = m_library.nodePtr(id);
    if (!m_library.db() || !found) return false;
    // Kept as it was before the write: the failure sentence and the undo record need the old
    // title.
    const Node node = *found;
    if (cleaned.isEmpty() || cleaned == node.title) return false;
    const Date now = Date::now();
    // Runs in the same transaction as the rewriting of stored paths, so title and path change
    // together or not at all.
    const auto body = [&] {
        m_library.db()->run(QStringLiteral("UPDATE nodes SET title = ?, updated_at = ? WHERE id = ?"),
                            {cleaned, now, id});
    };
    std::optional<QString> destination;
    // Items in the Trash, linked items and items whose file is missing change their title in the
    // database only.
    if (node.path && !node.deletedAt && m_library.itemPlaces().isOnDisk(node)) {
        // Renamed, the link would still lead where the library never follows.
        if (m_library.leadsOutside(node)) {
            m_library.reportFailure(QStringLiteral("“") + node.title +
                                    QStringLiteral("” is a link that leads outside the library, so it isn’t renamed here."));
            return false;
        }
        QString diskName = cleaned;
        // The file keeps its extension, while the title stays as typed. For a stored plan.pdf,
        // “Budget” becomes Budget.pdf on disk, “Budget v1.2” becomes Budget v1.2.pdf because its
        // suffix is 2, and “Budget.PDF” is taken as it is.
        if (node.kind == NodeKind::file) {
            const QString stored = QFileInfo(*node.path).suffix();
            if (!stored.isEmpty() && QFileInfo(cleaned).suffix().toLower() != stored.toLower())
                diskName = cleaned + u'.' + stored;
        }
        const QString current = QDir::cleanPath(m_library.url(node).value_or(QString()));
        const QString folder = QFileInfo(current).path();
        // The item's present place is passed along so that its own file doesn't count as a name
        // already taken.
        destination = folder + u'/' + m_library.itemPlaces().uniqueName(diskName, folder, current);
    }
    if (const EditWritten written = writeItemEdit(m_library, QStringLiteral("rename"), id, destination, body);
        written != EditWritten::done) {
        const QString sentence = QStringLiteral("Couldn’t rename “") + node.title + QStringLiteral("”. Try again.");
        // From the most telling reason to the least: the read-only library, then the folder the
        // file was to go in, then the plain sentence when no file was involved.
        m_library.reportFailure(written == EditWritten::readOnly ? unchangeableIn(m_library.root(), sentence)
                                : destination                    ? failureIn(QFileInfo(*destination).path(), sentence)
                                                                 : sentence);
        return false;
    }
    // Read again, because moving the file may have changed the path since `node` was copied.
    if (const Node* present = m_library.nodePtr(id)) {
        Node changed = *present;
        changed.title = cleaned;
        changed.updatedAt = now;
        m_library.setNode(changed);
    }
    m_library.bumpTreeRevision();
    m_library.bumpEditRevision();
    m_library.bumpRevision();
    if (SearchIndexing* index = SearchIndexing::current()) index->schedule();
    recordEdit(m_library, UndoJournal::Renamed{id, {node.title, cleaned}});
    UndoJournal::shared().setActionName(QStringLiteral("Rename"));
    return true;
}

// Writes all rows in one transaction, so either every known item changes colour or none does. Ids
// the model doesn't know are dropped while the old colours are collected.
void ItemEdits::setColor(const QStringList& ids, NodeColor color)
{
    CORBELIA_ASSERT_MAIN();
    if (!m_library.db()) return;
    QList<std::pair<QString, NodeColor>> before;
    for (const QString& id : ids)
        if (const Node* n = m_library.nodePtr(id)) before.push_back({id, n->color});
    try {
        m_library.db()->transaction([&] {
            // Prepared once and bound again for each row.
            auto statement = m_library.db()->prepare(QStringLiteral("UPDATE nodes SET color = ? WHERE id = ?"));
            for (const auto& entry : before) {
                statement->bind({toText(color), entry.first});
                statement->run();
            }
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("color: ") + failure.description());
        m_library.reportFailure(refusal(m_library.root(), failure, QStringLiteral("Couldn’t change the colour. Try again.")));
        return;
    }
    // Reached only after the commit, so a failed write leaves the model showing the old colours.
    for (const auto& entry : before) {
        Node changed = m_library.nodes().value(entry.first);
        changed.color = color;
        m_library.setNode(changed);
    }
    m_library.bumpRevision();
    UndoJournal::Colored colored;
    // Only real changes are recorded. Turning a red and a blue item blue records the red one; if
    // all were blue already, no undo step is made.
    for (const auto& [id, old] : before)
        if (old != color) colored.colors.insert(id, {toText(old), toText(color)});
    if (colored.colors.isEmpty()) return;
    recordEdit(m_library, colored);
    UndoJournal::shared().setActionName(QStringLiteral("Change Colour"));
}

// Undo goes to the history of the item's own page instead of the journal the other edits here use.
void ItemEdits::setIcon(const QString& id, const std::optional<QString>& icon)
{
    CORBELIA_ASSERT_MAIN();
    const Node* found = m_library.nodePtr(id);
    if (!m_library.db() || !found) return;
    const std::optional<QString> old = found->icon;
    // Nothing is written and no empty step lands in the history when the icon is already the one
    // asked for.
    if (old == icon) return;
    try {
        m_library.db()->run(QStringLiteral("UPDATE nodes SET icon = ? WHERE id = ?"), {icon, id});
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("icon: ") + failure.description());
        m_library.reportFailure(refusal(m_library.root(), failure, QStringLiteral("Couldn’t change the icon. Try again.")));
        return;
    }
    Node changed = *found;
    changed.icon = icon;
    m_library.setNode(changed);
    m_library.bumpRevision();
    // Without a history for this page the icon still changes, but the change can't be undone from
    // there.
    PageHistories* pages = PageHistories::current();
    if (UndoManager* history = pages ? pages->history(id) : nullptr) {
        // The handler registers its own inverse when it runs, so undo and redo alternate.
        QPointer<Library> self(&m_library);
        // The step can outlive the library, so it holds it weakly and does nothing once it is
        // gone. The id and the old icon are captured by value for the same reason.
        history->registerUndo([self, id, old] {
            if (self) self->setIcon(id, old);
        });
        history->setActionName(icon ? QStringLiteral("Change Icon") : QStringLiteral("Remove Icon"));
    }
    if (pages) pages->noteIconChange(id, old, icon);
}

// Opens no transaction and catches nothing. The caller has to wrap it in one, or a failure halfway
// would leave the first rows moved and the rest not.
void ItemEdits::writePositionRows(const QHash<QString, QPointF>& points)
{
    if (!m_library.db() || points.isEmpty()) return;
    auto statement = m_library.db()->prepare(QStringLiteral("UPDATE nodes SET x = ?, y = ? WHERE id = ?"));
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        statement->bind({it.value().x(), it.value().y(), it.key()});
        statement->run();
    }
}

// Call it only after the commit: it takes the points as stored, and `before` is read from the
// model while that still holds the old places.
void ItemEdits::positionsWritten(const QHash<QString, QPointF>& points, bool undoable)
{
    QHash<QString, QPointF> before;
    bool changed = false;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        // The nodes are changed in place and nodesChanged is emitted once after the loop, so
        // moving many cards sends one signal from here.
        auto n = m_library.m_nodes.find(it.key());
        if (n == m_library.m_nodes.end()) continue;
        before.insert(it.key(), QPointF(n->x, n->y));
        // Points equal to the present ones leave the signal unsent.
        if (n->x != it.value().x() || n->y != it.value().y()) {
            n->x = it.value().x();
            n->y = it.value().y();
            changed = true;
        }
    }
    if (changed) Q_EMIT m_library.nodesChanged();
    m_library.bumpRevision();
    if (undoable && !before.isEmpty()) {
        UndoJournal::Placed placed;
        // Each known id is recorded with its old and new point; ids the model lacks have no old
        // point and are left out.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            placed.points.insert(it.key(), {it.value(), points.value(it.key())});
        recordEdit(m_library, placed);
        UndoJournal::shared().setActionName(QStringLiteral("Move"));
    }
}

// No points at all counts as saved, while a library without an open database gives false without a
// report.
bool ItemEdits::savePositions(const QHash<QString, QPointF>& points, bool undoable)
{
    if (!m_library.db()) return false;
    if (points.isEmpty()) return true;
    try {
        // A failure inside rolls back all rows, and positionsWritten isn't reached, so model and
        // database keep the same places.
        m_library.db()->transaction([&] { writePositionRows(points); });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("Couldn't save positions: ") + failure.description());
        m_library.reportFailure(refusal(m_library.root(), failure, QStringLiteral("Couldn’t save where the cards are. Try again.")));
        return false;
    }
    positionsWritten(points, undoable);
    return true;
}

// The edits other subsystems call on the library.
bool Library::rename(const QString& id, const QString& title)
{
    return m_edits->rename(id, title);
}

void Library::setColor(const QStringList& ids, NodeColor color)
{
    m_edits->setColor(ids, color);
}

void Library::setIcon(const QString& id, const std::optional<QString>& icon)
{
    m_edits->setIcon(id, icon);
}

bool Library::savePositions(const QHash<QString, QPointF>& points, bool undoable)
{
    const bool saved = m_edits->savePositions(points, undoable);
    // Posted only once the points are stored. An empty set counts as stored and is announced too.
    if (saved) Notifications::shared().post(madeOrPlacedNotification);
    return saved;
}

QStringList Library::move(const QStringList& ids, const std::optional<QString>& to)
{
    return m_edits->move(ids, to);
}

void Library::restorePlaces(const QHash<QString, UndoJournal::Place>& places)
{
    m_edits->restorePlaces(places);
}

QStringList Library::moveToTrash(const QStringList& ids, bool undoable, const QHash<QString, Date>& moments)
{
    return m_edits->moveToTrash(ids, undoable, moments);
}

QStringList Library::putBack(const QStringList& ids, bool undoable, bool rescanLinked)
{
    return m_edits->putBack(ids, undoable, rescanLinked);
}

void Library::deleteForGood(const QStringList& ids)
{
    m_edits->deleteForGood(ids);
}

bool Library::canAddItems(const std::optional<QString>& parent)
{
    return m_edits->canAddItems(parent);
}

std::optional<Node> Library::newNode(NodeKind kind, const std::optional<QString>& title,
                                     const std::optional<QString>& parentID, QPointF at, std::optional<NodeColor> color,
                                     bool undoable)
{
    std::optional<Node> made = m_edits->newNode(kind, title, parentID, at, color, undoable);
    // Nothing is announced when no item was made.
    if (made) Notifications::shared().post(madeOrPlacedNotification);
    return made;
}

} // namespace corbelia
