/*
 * Keeps the stored fans in memory as a mirror of two tables, and changes both together. A command
 * loads, edits a copy of the whole map, dissolves fans it left too small, and hands the copy to
 * commit, which writes the difference, swaps the memory, raises the revision and records undo.
 * Undo comes back through apply, which records nothing. Stored membership may include deleted or
 * moved cards; readers that draw filter these out against the library's nodes. Commits by other
 * connections are picked up by load.
 */
#include "canvas/cards/Fans.h"

#include "library/EditRecord.h"
#include "platform/Log.h"
#include "library/CardGeometry.h"
#include "library/ItemEdits.h"
#include "library/Library.h"
#include "library/CanvasHost.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/DistributedNotifications.h"

#include <QTimer>

#include <QSet>
#include <algorithm>
#include <cmath>

namespace corbelia {

Fans& Fans::shared()
{
    static Fans* fans = new Fans; // lives for the process
    return *fans;
}

namespace {

// The store as the library's undo asks for it.
class LibraryFans final : public FanRecords {
public:
    std::optional<StoredFan> stored(const QString& fanID) override { return Fans::shared().stored(fanID); }
    void restore(const QHash<QString, std::optional<StoredFan>>& fans) override { Fans::shared().apply(fans); }
};

} // namespace

void Fans::registerWithLibrary()
{
    // Static because only its address is handed over, so the registered pointer has to outlive
    // this call.
    static LibraryFans fans;
    Provided<FanRecords>::set(&fans);
}

Library& Fans::library() const
{
    return m_library ? *m_library : Library::shared();
}

// Forgets the cached fans without reading the new library; the next load does that. The version is
// reset as well, because data_version values from two connections can't be compared. The old
// library is not deleted here.
void Fans::setLibrary(Library* library)
{
    if (m_library == library) return;
    m_library = library;
    m_loaded = false;
    m_dataVersion.reset();
    if (!m_all.isEmpty()) {
        m_all.clear();
        rebuildMemberOf();
        raise();
    }
}

void Fans::raise()
{
    // Counted up before the signal, so a slot that reads the revision sees the new number. Callers
    // update m_all and m_memberOf first, for the same reason.
    ++m_revision;
    Q_EMIT revisionChanged();
}

// The reverse index from card to fan, which must be rebuilt whenever m_all is replaced. It holds
// one fan per card, which is why commands take a card out of all fans before they put it into one.
void Fans::rebuildMemberOf()
{
    m_memberOf.clear();
    for (const Stored& fan : std::as_const(m_all))
        for (const QString& member : fan.members) m_memberOf.insert(member, fan.id);
}

void Fans::load()
{
    SQLite* db = library().db();
    if (!db) return;
    listen();
    // The tables are made by the library's schema step when it opens.
    std::optional<qint64> version;
    try {
        const auto rows = db->query<qint64>(QStringLiteral("PRAGMA data_version"), {},
                                            [](SQLite::Statement& s) { return s.int_(0); });
        if (!rows.empty()) version = rows.front();
    } catch (const SQLite::Failure&) {
    }
    // SQLite changes data_version when another connection committed; this
    // store's own writes update memory directly.
    if (m_loaded && version == m_dataVersion) return;
    // m_loaded is kept beside the version because an unset version alone can't tell a store that
    // was never read from one whose version is unknown.
    m_dataVersion = version;
    m_loaded = true;

    QHash<QString, Stored> all;
    try {
        for (Stored& row : db->query<Stored>(
                 QStringLiteral("SELECT id, space_id, parent_id, x, y, title, created_at FROM fans"), {},
                 [](SQLite::Statement& s) {
                     Stored fan;
                     fan.id = s.string(0);
                     fan.spaceID = s.string(1);
                     fan.parentID = s.text(2);
                     fan.x = s.double_(3);
                     fan.y = s.double_(4);
                     fan.title = s.string(5);
                     fan.createdAt = s.double_(6);
                     return fan;
                 }))
            all.insert(row.id, row);
    } catch (const SQLite::Failure&) {
        all.clear();
    }
    try {
        using Member = std::pair<QString, QString>;
        // Sorted by position, so that appending restores the stored order. A row whose fan wasn't
        // read is passed over.
        for (const Member& m : db->query<Member>(
                 QStringLiteral("SELECT node_id, fan_id FROM fan_members ORDER BY fan_id, position"), {},
                 [](SQLite::Statement& s) { return Member{s.string(0), s.string(1)}; })) {
            auto fan = all.find(m.second);
            if (fan != all.end()) fan->members.append(m.first);
        }
    } catch (const SQLite::Failure&) {
    }
    // A commit elsewhere may have touched other tables only; then the fans compare equal and
    // nobody is told to redraw.
    if (all == m_all) return;
    m_all = std::move(all);
    rebuildMemberOf();
    raise();
}

// The members that count now: present, not deleted, and still in the fan's own folder, in stored
// order. The stored list isn't altered, so a card whose deletion is undone takes its old position
// again.
QStringList Fans::liveMembers(const Stored& fan) const
{
    const Library& lib = library();
    QStringList live;
    for (const QString& id : fan.members) {
        const Node* node = lib.nodePtr(id);
        if (node && !node->deletedAt && node->parentID == fan.parentID) live.append(id);
    }
    return live;
}

std::optional<Fans::Fan> Fans::fan(const Stored& stored) const
{
    QStringList live = liveMembers(stored);
    // A fan with fewer than two live cards isn't drawn, yet its record stays, so it can reappear
    // when a card is restored.
    if (live.size() < 2) return std::nullopt;
    return Fan{stored.id, stored.parentID, stored.x, stored.y, stored.title, std::move(live)};
}

// Reads memory only, so it shows what the last load or commit left. An unset folderID matches fans
// with no parent, and when the library has no current space, fans of every space pass.
QList<Fans::Fan> Fans::fans(const std::optional<QString>& folderID) const
{
    const std::optional<Space> space = library().space();
    QList<const Stored*> chosen;
    for (const Stored& s : m_all)
        if (s.parentID == folderID && (!space || s.spaceID == space->id)) chosen.append(&s);
    // Equal times come in id order, so that the canvas never reorders them.
    std::sort(chosen.begin(), chosen.end(), [](const Stored* a, const Stored* b) {
        return a->createdAt != b->createdAt ? a->createdAt < b->createdAt : a->id < b->id;
    });
    QList<Fan> out;
    for (const Stored* s : chosen)
        if (std::optional<Fan> drawn = fan(*s)) out.append(std::move(*drawn));
    return out;
}

std::optional<Fans::Fan> Fans::fanContaining(const QString& nodeID) const
{
    auto id = m_memberOf.constFind(nodeID);
    if (id == m_memberOf.constEnd()) return std::nullopt;
    auto stored = m_all.constFind(*id);
    if (stored == m_all.constEnd()) return std::nullopt;
    std::optional<Fan> drawn = fan(*stored);
    // The index covers stored members, so a card that was deleted or moved away may still be found
    // there; it only counts as inside while it is live.
    if (!drawn || !drawn->memberIDs.contains(nodeID)) return std::nullopt;
    return drawn;
}

std::optional<Fans::Fan> Fans::fan(const QString& id)
{
    load();
    auto stored = m_all.constFind(id);
    if (stored == m_all.constEnd()) return std::nullopt;
    return fan(*stored);
}

// Unlike fan, this returns the raw record, whatever its number of live cards, since undo has to
// restore exactly what was stored.
std::optional<Fans::Stored> Fans::stored(const QString& id)
{
    load();
    auto found = m_all.constFind(id);
    if (found == m_all.constEnd()) return std::nullopt;
    return *found;
}

// ---- Writing ----

namespace {

// Ids that were added, removed or altered between two states. From {a, b} to {b, c} with b
// renamed, the first loop finds a and b and the second adds c.
QSet<QString> changedIDs(const QHash<QString, StoredFan>& from, const QHash<QString, StoredFan>& to)
{
    QSet<QString> ids;
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        if (!to.contains(it.key()) || to.value(it.key()) != it.value()) ids.insert(it.key());
    for (auto it = to.cbegin(); it != to.cend(); ++it)
        if (!from.contains(it.key())) ids.insert(it.key());
    return ids;
}

} // namespace

// Writes only the fans that differ, plus the places, and never touches m_all: callers replace the
// memory after this returns true. With nothing to write it succeeds without opening a transaction.
bool Fans::save(const QHash<QString, Stored>& from, const QHash<QString, Stored>& to,
               const QHash<QString, QPointF>& places)
{
    Library& lib = library();
    SQLite* db = lib.db();
    if (!db) return false;
    const QSet<QString> ids = changedIDs(from, to);
    if (ids.isEmpty() && places.isEmpty()) return true;
    try {
        // The fan and the places of its cards go in one transaction, so
        // that a stack is never stored apart from where its cards lie.
        db->transaction([&] {
            // All old member rows of the changed fans go before any new one is written. A
            // shortened fan thus leaves no stale rows behind, and a card passing between two fans
            // doesn't depend on the order in which the set yields them.
            for (const QString& id : ids) {
                db->run(QStringLiteral("DELETE FROM fan_members WHERE fan_id = ?"), {id});
                if (!to.contains(id)) db->run(QStringLiteral("DELETE FROM fans WHERE id = ?"), {id});
            }
            for (const QString& id : ids) {
                auto fan = to.constFind(id);
                if (fan == to.constEnd()) continue;
                db->run(QStringLiteral("INSERT OR REPLACE INTO fans (id, space_id, parent_id, x, y, title, "
                                       "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {fan->id, fan->spaceID, fan->parentID, fan->x, fan->y, fan->title, fan->createdAt});
                for (qsizetype i = 0; i < fan->members.size(); ++i)
                    db->run(QStringLiteral(
                                "INSERT OR REPLACE INTO fan_members (node_id, fan_id, position) VALUES (?, ?, ?)"),
                            {fan->members[i], fan->id, qint64(i)});
            }
            lib.itemEdits().writePositionRows(places);
        });
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("Couldn't save fans: ") + failure.description());
        lib.reportFailure(QStringLiteral("Couldn’t save the fan. Try again."));
        return false;
    }
    return true;
}

// Puts fans into the given states; an unset value means that the fan didn't exist, so it is
// removed. No undo step is recorded and no card places are written, as this is itself the undo
// path.
void Fans::apply(const QHash<QString, std::optional<Stored>>& fans)
{
    load();
    QHash<QString, Stored> next = m_all;
    for (auto it = fans.cbegin(); it != fans.cend(); ++it) {
        if (*it)
            next.insert(it.key(), **it);
        else
            next.remove(it.key());
    }
    if (next == m_all) return;
    if (!save(m_all, next, {})) return;
    m_all = std::move(next);
    rebuildMemberOf();
    raise();
}

// The shared end of every command. Without a name the change is stored but leaves no undo step,
// and recordPlaces only matters when there is a name. The fans must be complete, not a partial
// set: one missing from `all` is deleted.
bool Fans::commit(const QHash<QString, Stored>& all, const QHash<QString, QPointF>& places,
                  const std::optional<QString>& name, bool recordPlaces)
{
    if (all == m_all && places.isEmpty()) return true;
    // A write that fails leaves memory and the undo history as they were,
    // so that what is shown never differs from what is stored.
    if (!save(m_all, all, places)) return false;
    // Kept because the undo record below needs both states after m_all has been replaced.
    const QHash<QString, Stored> before = m_all;
    m_all = all;
    rebuildMemberOf();
    if (!places.isEmpty()) library().itemEdits().positionsWritten(places, name && recordPlaces);
    raise();
    if (!name) return true;
    UndoJournal::Fans change;
    for (const QString& id : changedIDs(before, all)) {
        // An unset `was` marks a fan just made, and an unset `now` one that is gone; apply reads
        // these the same way when the step is undone or redone.
        std::optional<Stored> was;
        std::optional<Stored> now;
        if (before.contains(id)) was = before.value(id);
        if (all.contains(id)) now = all.value(id);
        change.fans.insert(id, {was, now});
    }
    UndoJournal& journal = UndoJournal::shared();
    if (!change.fans.isEmpty()) recordEdit(library(), change);
    journal.setActionName(*name);
    return true;
}

void Fans::listen()
{
    // load calls this every time, so the flag keeps it to one subscription.
    if (m_listening || isToolServer()) return;
    m_listening = true;
    DistributedNotifications::shared().observe(QStringLiteral("app.corbelia.library-changed"), this,
                                               [this](const QString& object) {
                                                   // A notification that names no root is taken to
                                                   // concern this library too.
                                                   std::optional<QString> root;
                                                   if (!object.isEmpty()) root = object;
                                                   libraryChanged(root);
                                               });
}

void Fans::libraryChanged(const std::optional<QString>& root)
{
    if (root && *root != library().root()) return;
    // Waits 150 milliseconds before reading. Several notifications in a row each start a timer,
    // but the later loads end at the version check if nothing more was committed.
    QTimer::singleShot(150, this, [this] { load(); });
}

// ---- Commands ----

bool Fans::canJoin(const QString& id, const std::optional<QString>& parent) const
{
    const Node* node = library().nodePtr(id);
    // The same conditions as in liveMembers, so a card that passes counts as live in a fan of that
    // folder at once.
    return node && !node->deletedAt && node->parentID == parent;
}

// Takes the card out of every fan in the map, which can leave one with a single card or none;
// callers pass the result through pruned.
void Fans::remove(const QString& id, QHash<QString, Stored>& fromFans)
{
    for (Stored& fan : fromFans) fan.members.removeAll(id);
}

// Drops fans that the current command changed and left with fewer than two live cards. It tells
// changed from unchanged by comparing with m_all, so it has to run before commit replaces that.
// Fans the command didn't touch stay even when too small, so that a restored card can bring them
// back.
QHash<QString, Fans::Stored> Fans::pruned(QHash<QString, Stored> fans, QHash<QString, QPointF>& places) const
{
    for (auto it = fans.begin(); it != fans.end();) {
        const bool changed = !m_all.contains(it.key()) || m_all.value(it.key()) != it.value();
        const QStringList live = changed ? liveMembers(*it) : QStringList();
        if (!changed || live.size() >= 2) {
            ++it;
            continue;
        }
        // A fan left with one card dissolves; that card stays at the stack.
        if (live.size() == 1 && !places.contains(live.front())) places.insert(live.front(), QPointF(it->x, it->y));
        it = fans.erase(it);
    }
    return fans;
}

// All or nothing: one card that is missing, deleted or in another folder than the first makes it
// return empty with nothing changed. Repeated ids count once, so the same card listed twice is too
// few.
std::optional<QString> Fans::make(const QStringList& listed, const QString& title, QPointF at)
{
    load();
    QStringList ids;
    for (const QString& id : listed)
        if (!ids.contains(id)) ids.append(id);
    if (ids.isEmpty()) return std::nullopt;
    const Node* first = library().nodePtr(ids.front());
    const std::optional<Space> space = library().space();
    if (!first || !space) return std::nullopt;
    const std::optional<QString> parent = first->parentID;
    const bool allJoin = std::all_of(ids.cbegin(), ids.cend(), [&](const QString& id) { return canJoin(id, parent); });
    if (!allJoin || ids.size() < 2) return std::nullopt;

    QHash<QString, Stored> next = m_all;
    // Cards may come from other fans; they leave those first, and pruned then dissolves any that
    // became too small.
    for (const QString& id : ids) remove(id, next);
    Stored fan;
    fan.id = newNodeID();
    fan.spaceID = space->id;
    fan.parentID = parent;
    fan.x = at.x();
    fan.y = at.y();
    fan.title = title;
    fan.createdAt = Date::now().seconds;
    fan.members = ids;
    next.insert(fan.id, fan);
    QHash<QString, QPointF> places;
    for (const QString& id : ids) places.insert(id, at);
    // pruned may add places for leftover cards. commit takes the map by reference, so it sees them
    // whichever argument is evaluated first.
    commit(pruned(std::move(next), places), places, QStringLiteral("Make Fan"), true);
    // Tells a stored fan from a failed write, since commit changes m_all only on success.
    if (!m_all.contains(fan.id)) return std::nullopt;
    return fan.id;
}

std::optional<QString> Fans::make(const QStringList& ids, const std::optional<QString>& title)
{
    load();
    if (ids.isEmpty()) return std::nullopt;
    const Node* first = library().nodePtr(ids.front());
    if (!first) return std::nullopt;
    // The stack opens where the first card lies; the overload above makes the remaining checks.
    return make(ids, title.value_or(QString()), QPointF(first->x, first->y));
}

void Fans::add(const QStringList& ids, const QString& to)
{
    load();
    auto target = m_all.constFind(to);
    if (target == m_all.constEnd()) return;
    const Stored fan = *target;
    QStringList kept;
    // Unsuitable cards are left out here and the rest still join, unlike in make.
    for (const QString& id : ids)
        if (!kept.contains(id) && canJoin(id, fan.parentID)) kept.append(id);
    if (kept.isEmpty()) return;
    QHash<QString, Stored> next = m_all;
    for (const QString& id : kept) remove(id, next);
    // New cards go to the front: c and d added to [a, b] give [c, d, a, b]. The removal above
    // covers this fan too, so adding b to [a, b] gives [b, a] and not a duplicate.
    next[to].members = kept + next[to].members;
    QHash<QString, QPointF> places;
    for (const QString& id : kept) places.insert(id, QPointF(fan.x, fan.y));
    commit(pruned(std::move(next), places), places, QStringLiteral("Add to Fan"), true);
}

bool Fans::moveFans(const QHash<QString, QPointF>& points, bool recordUndo)
{
    load();
    const Library& lib = library();
    QHash<QString, Stored> next = m_all;
    QHash<QString, QPointF> places;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        auto fan = next.find(it.key());
        if (fan == next.end()) continue;
        fan->x = it.value().x();
        fan->y = it.value().y();
        // Deleted cards in the folder move along, so that one restored later lies at the stack;
        // members now in another folder keep their places.
        for (const QString& id : std::as_const(fan->members))
            if (const Node* node = lib.nodePtr(id); node && node->parentID == fan->parentID)
                places.insert(id, it.value());
    }
    if (next == m_all) return true;
    return commit(next, places, recordUndo ? std::optional<QString>(QStringLiteral("Move")) : std::nullopt,
                  recordUndo);
}

// Brings fans back in line after cards changed folder. If all present cards went to one folder,
// the fan goes with them; if they are split, one folder is chosen and the others' cards leave the
// fan. A fan with no present card is left as it is.
void Fans::followMovedItems()
{
    load();
    const Library& lib = library();
    QHash<QString, Stored> next = m_all;
    QHash<QString, QPointF> places;
    for (const Stored& stored : std::as_const(m_all)) {
        QList<const Node*> present;
        for (const QString& id : stored.members)
            if (const Node* node = lib.nodePtr(id); node && !node->deletedAt) present.append(node);
        if (present.isEmpty()) continue;
        const auto inFolder = [](const QList<const Node*>& nodes, const std::optional<QString>& folder) {
            return std::all_of(nodes.cbegin(), nodes.cend(), [&](const Node* n) { return n->parentID == folder; });
        };
        Stored& fan = next[stored.id];
        const std::optional<QString> firstFolder = present.front()->parentID;
        if (firstFolder != stored.parentID && inFolder(present, firstFolder)) {
            fan.parentID = firstFolder;
            fan.x = present.front()->x;
            fan.y = present.front()->y;
            for (const Node* n : present) places.insert(n->id, QPointF(fan.x, fan.y));
            continue;
        }
        if (inFolder(present, stored.parentID)) continue;
        // Split over folders: the fan stays where any card stayed, else it
        // goes where most of them went (the first such card's folder on a tie).
        std::optional<QString> target = stored.parentID;
        const bool anyStayed = std::any_of(present.cbegin(), present.cend(),
                                           [&](const Node* n) { return n->parentID == stored.parentID; });
        if (!anyStayed) {
            QHash<QString, int> counts;
            // The slash keeps every folder's key apart from the empty key used for cards without a
            // parent.
            const auto key = [](const std::optional<QString>& f) { return f ? u'/' + *f : QString(); };
            int best = 0;
            for (const Node* n : present) best = std::max(best, ++counts[key(n->parentID)]);
            for (const Node* n : present)
                if (counts.value(key(n->parentID)) == best) {
                    target = n->parentID;
                    break;
                }
        }
        // With two cards gone and one left in the fan's folder, the two are removed here and
        // pruned then dissolves the fan, leaving the third at the stack.
        for (const Node* n : present)
            if (n->parentID != target) remove(n->id, next);
        if (target != stored.parentID) {
            // Always finds a card, because a target other than the fan's own folder was copied
            // from one of these.
            const auto first = std::find_if(present.cbegin(), present.cend(),
                                            [&](const Node* n) { return n->parentID == target; });
            fan.parentID = target;
            fan.x = (*first)->x;
            fan.y = (*first)->y;
            for (const Node* n : present)
                if (n->parentID == target) places.insert(n->id, QPointF(fan.x, fan.y));
        }
    }
    if (next == m_all) return;
    commit(pruned(std::move(next), places), places, QStringLiteral("Move"), true);
}

void Fans::takeOut(const QString& nodeID)
{
    load();
    auto fanID = m_memberOf.constFind(nodeID);
    if (fanID == m_memberOf.constEnd()) return;
    auto stored = m_all.constFind(*fanID);
    if (stored == m_all.constEnd()) return;
    const QPointF stack(stored->x, stored->y);
    QHash<QString, Stored> next = m_all;
    remove(nodeID, next);
    // The card lands 210 to the right of the stack. For a pair at (100, 50) it goes to (310, 50),
    // while pruned dissolves the fan and leaves the other at (100, 50).
    QHash<QString, QPointF> places{{nodeID, stack + QPointF(210, 0)}};
    commit(pruned(std::move(next), places), places, QStringLiteral("Take Out of Fan"), true);
}

void Fans::unstack(const QString& fanID, const std::optional<QPointF>& centre, const std::optional<QRectF>& within)
{
    load();
    auto stored = m_all.constFind(fanID);
    if (stored == m_all.constEnd()) return;
    const Stored fan = *stored;
    // Only live cards are laid out; deleted or moved members keep their places when the record
    // goes.
    const QStringList cards = liveMembers(fan);
    QHash<QString, Stored> next = m_all;
    next.remove(fanID);
    const QHash<QString, QPointF> places =
        looseLayout(cards, fan.parentID, fanID, centre.value_or(QPointF(fan.x, fan.y)), within);
    commit(next, places, QStringLiteral("Unstack"), true);
}

void Fans::rename(const QString& fanID, const QString& text)
{
    load();
    auto stored = m_all.constFind(fanID);
    if (stored == m_all.constEnd()) return;
    const QString title = text.trimmed();
    // Compared after trimming, so a change of outer spaces alone makes no undo step.
    if (title == stored->title) return;
    QHash<QString, Stored> next = m_all;
    next[fanID].title = title;
    commit(next, {}, QStringLiteral("Rename Fan"), true);
}

QSizeF Fans::estimatedSize(const Node& node)
{
    return CardGeometry::size(node);
}

namespace {

// Lays a block of rows out around `q`: rows four cards wide, 28 apart,
// each card centred vertically in its row.
QList<QRectF> rowRects(const QList<QSizeF>& sizes, const QList<double>& rowHeights, QPointF q, double height)
{
    constexpr double gap = 28;
    QList<QRectF> rects;
    // Centres the block on `q`, which only holds if `height` is the sum of the row heights and the
    // gaps between them.
    double top = q.y() - height / 2;
    for (qsizetype row = 0; row < rowHeights.size(); ++row) {
        const qsizetype first = row * 4;
        const qsizetype last = std::min<qsizetype>(first + 4, sizes.size());
        // Each row is centred by its own width, so a short last row sits in the middle: three
        // cards of 100 make 356 and start 178 left of `q`.
        double width = gap * double(last - first - 1);
        for (qsizetype i = first; i < last; ++i) width += sizes[i].width();
        double left = q.x() - width / 2;
        for (qsizetype i = first; i < last; ++i) {
            const QSizeF size = sizes[i];
            const double y = top + (rowHeights[row] - size.height()) / 2;
            rects.append(QRectF(std::round(left), std::round(y), size.width(), size.height()));
            left += size.width() + gap;
        }
        top += rowHeights[row] + gap;
    }
    return rects;
}

// The covered area summed over every pair, so a spot under two obstacles counts twice. Cards that
// merely touch an obstacle add nothing.
double overlap(const QList<QRectF>& cards, const QList<QRectF>& obstacles)
{
    double area = 0;
    for (const QRectF& card : cards)
        for (const QRectF& obstacle : obstacles) {
            const QRectF both = card.intersected(obstacle);
            if (!both.isEmpty()) area += both.width() * both.height();
        }
    return area;
}

} // namespace

// Finds a centre for each card of a fan being opened out, as near `around` as it can without
// covering other things. It must run while the fan is still in m_all and m_memberOf, which is why
// fanID is excluded by hand.
QHash<QString, QPointF> Fans::looseLayout(const QStringList& cards, const std::optional<QString>& parent,
                                          const QString& fanID, QPointF around,
                                          const std::optional<QRectF>& within) const
{
    constexpr double gap = 28;
    const Library& lib = library();
    QList<QSizeF> sizes;
    QStringList ids;
    for (const QString& id : cards)
        if (const Node* node = lib.nodePtr(id)) {
            // Filled together, so that ids, sizes and later the rectangles share one index even
            // when an unknown card is skipped.
            ids.append(id);
            sizes.append(estimatedSize(*node));
        }
    QList<double> rowHeights;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // A new row starts at every fourth card, also at the first, so back() always has an entry.
        // Five cards give two heights.
        if (i % 4 == 0) rowHeights.append(0);
        rowHeights.back() = std::max(rowHeights.back(), sizes[i].height());
    }
    // The max stops an empty list from giving a height of -28.
    double height = gap * double(std::max<qsizetype>(rowHeights.size() - 1, 0));
    for (double h : rowHeights) height += h;

    // What the block keeps clear of: the folder's other cards and its other
    // fans, each enlarged by 14 on every side.
    const QSet<QString> laidOut(ids.cbegin(), ids.cend());
    QList<QRectF> obstacles;
    for (const Node& node : lib.children(parent)) {
        if (laidOut.contains(node.id) || node.deletedAt) continue;
        const QString holder = m_memberOf.value(node.id);
        // Cards stacked in another fan of this folder are represented by that fan's single
        // rectangle below.
        if (!holder.isEmpty() && holder != fanID && m_all.value(holder).parentID == parent) continue;
        const QSizeF size = estimatedSize(node);
        obstacles.append(QRectF(node.x - size.width() / 2, node.y - size.height() / 2, size.width(), size.height()));
    }
    for (const Stored& other : m_all)
        if (other.id != fanID && other.parentID == parent)
            obstacles.append(QRectF(other.x - 88, other.y - 112, 176, 224));
    for (QRectF& r : obstacles) r.adjust(-14, -14, 14, 14);

    const auto centres = [&](const QList<QRectF>& rects) {
        QHash<QString, QPointF> out;
        for (qsizetype i = 0; i < rects.size(); ++i) out.insert(ids[i], rects[i].center());
        return out;
    };
    if (!within) {
        // Without bounds, whole blocks are tried at the spot, then alternately below and above. A
        // block 200 high moves by 256 each time; if all eight collide, it goes to the spot
        // regardless.
        for (int k : {0, 1, -1, 2, -2, 3, -3, 4}) {
            const QList<QRectF> rects = rowRects(sizes, rowHeights, around + QPointF(0, k * (height + 56)), height);
            if (overlap(rects, obstacles) == 0) return centres(rects);
        }
        return centres(rowRects(sizes, rowHeights, around, height));
    }
    double widest = 0;
    for (const QSizeF& size : sizes) widest = std::max(widest, size.width());
    double tallest = 0;
    for (double h : rowHeights) tallest = std::max(tallest, h);
    const QSizeF cell = sizes.isEmpty() ? QSizeF(204, 252) : QSizeF(widest + gap, tallest + gap);
    QList<QPointF> offsets;
    // With bounds, a grid of 63 spots in half-cell steps is tried, nearest first. Cards at most
    // 176 wide give a cell of 204 and steps of 102 across.
    for (int j = -3; j <= 3; ++j)
        for (int i = -4; i <= 4; ++i) offsets.append(QPointF(i * cell.width() / 2, j * cell.height() / 2));
    std::stable_sort(offsets.begin(), offsets.end(), [](QPointF a, QPointF b) {
        return std::hypot(a.x(), a.y()) < std::hypot(b.x(), b.y());
    });
    std::optional<QList<QRectF>> best;
    double bestOverlap = 0;
    for (QPointF offset : offsets) {
        const QList<QRectF> rects = rowRects(sizes, rowHeights, around + offset, height);
        // A spot where any card would stick out is rejected outright, however little it overlaps.
        if (!std::all_of(rects.cbegin(), rects.cend(), [&](const QRectF& r) { return within->contains(r); }))
            continue;
        const double area = overlap(rects, obstacles);
        if (area == 0) return centres(rects);
        // Strictly less, so that of equally crowded spots the nearer one is kept.
        if (!best || area < bestOverlap) {
            best = rects;
            bestOverlap = area;
        }
    }
    // When no spot fits inside the bounds, for instance because the block is larger than they are,
    // it is centred at `around` and may reach beyond them.
    return centres(best ? *best : rowRects(sizes, rowHeights, around, height));
}

} // namespace corbelia
