// Checking one change of a step against the library as it is now, and
// applying it through the library's own operations with recording off.

#include "library/UndoJournal.h"

#include "platform/NodeColor.h"
#include "library/Library.h"
#include "library/CanvasHost.h"
#include "library/AppControl.h"
#include "platform/Notifications.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// Joins several lambdas into one visitor for std::visit. The using declaration puts their call
// operators into one overload set, where a lambda for an exact kind wins over the generic `const
// auto&` one, which therefore takes only the kinds left over.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The entries of a map whose item still exists, in a fixed order so that the
// first refusal is always the same one.
template <typename V, typename Exists>
QHash<QString, V> existing(const QHash<QString, V>& map, Exists exists)
{
    QHash<QString, V> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (exists(it.key())) out.insert(it.key(), it.value());
    return out;
}

// A QHash gives its keys in no fixed order, so loops that refuse, group or apply go through this
// to act the same way each time.
template <typename V>
QStringList sortedKeys(const QHash<QString, V>& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

// Ids in the order of their trash times, so that a folder and its contents
// come back as they went.
QStringList byMoment(const QHash<QString, Date>& moments)
{
    QStringList ids = sortedKeys(moments);
    // The ids are already sorted and the sort is stable, so equal times fall back to the order of
    // the ids: b at 5, a at 5 and c at 3 give c, a, b.
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const QString& a, const QString& b) { return moments.value(a) < moments.value(b); });
    return ids;
}

// What the library should hold before the step is applied. For a rename from "A" to "B", undo
// expects "B" and redo expects "A".
template <typename T>
const T& expected(const UndoJournal::Pair<T>& pair, bool undo)
{
    return undo ? pair.to : pair.from;
}

// The other side of the pair, the value to set: "A" when that rename is undone, "B" when it is
// redone.
template <typename T>
const T& target(const UndoJournal::Pair<T>& pair, bool undo)
{
    return undo ? pair.from : pair.to;
}

} // namespace

QString UndoJournal::quotedTitle(const QString& id) const
{
    // The name is for messages, so a missing or untitled item still gets a readable one.
    const Node* node = m_library ? m_library->nodePtr(id) : nullptr;
    const QString title = node && !node->title.isEmpty() ? node->title : QStringLiteral("Corbelia");
    return QStringLiteral("“") + title + QStringLiteral("”");
}

bool UndoJournal::itemExists(const QString& id) const
{
    return m_library && m_library->nodePtr(id);
}

QHash<QString, Date> UndoJournal::trashDates(const QHash<QString, Date>& moments)
{
    return moments; // the stored seconds are already the dates
}

// Groups by the colour to be set, not the present one, so that each colour needs one call. Undoing
// with a and c once red and b once blue gives blue: b, red: a, c.
std::map<QString, QStringList> UndoJournal::idsByColour(const Colored& change, bool undo)
{
    std::map<QString, QStringList> groups;
    for (const QString& id : sortedKeys(change.colors)) groups[target(change.colors.value(id), undo)].push_back(id);
    return groups;
}

std::vector<std::pair<std::optional<QString>, QHash<QString, UndoJournal::Place>>>
UndoJournal::placesByParent(const QHash<QString, Place>& places)
{
    // Each parent's items in their order keys, parents in the order first met.
    QStringList ids = sortedKeys(places);
    // Items with the same order key keep the order of their ids, as the sort is stable.
    std::stable_sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
        return places.value(a).position < places.value(b).position;
    });
    std::vector<std::pair<std::optional<QString>, QHash<QString, Place>>> groups;
    for (const QString& id : ids) {
        const Place& place = places.find(id).value();
        // No parent is a value like any other here, so top-level items form a group of their own.
        // With x in P at 1, y at the top at 2 and z in P at 3, the groups are P with x and z, then
        // the top with y.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == place.parent; });
        if (group == groups.end()) group = groups.insert(groups.end(), {place.parent, {}});
        group->second.insert(id, place);
    }
    return groups;
}

bool UndoJournal::isInParent(const QString& id, const std::optional<QString>& parent) const
{
    const Node* node = m_library ? m_library->nodePtr(id) : nullptr;
    // A missing item counts as having no parent, so it matches only when none is asked for.
    if (!node) return !parent;
    return node->parentID == parent;
}

void UndoJournal::forgetOrMarkLost(qint64 seq)
{
    // While a step is being applied its number is only noted, so that the step is not dropped in
    // the middle of the work.
    if (m_applying)
        m_lost.insert(seq);
    else
        forget(seq);
}

// Decides whether a change can still be applied. The answer is gone when nothing is left to act
// on, changed with a message when the library no longer holds the expected value, or fine with the
// change narrowed to the items that still exist. Ids in `touched` skip the comparison with the
// expected value but not the test for existence. The file kinds are answered first, by lookAtFile.
UndoJournal::Look UndoJournal::look(const Change& change, bool undo, const QSet<QString>& touched) const
{
    if (std::optional<Look> file = lookAtFile(change, undo)) return *file;
    const auto exists = [this](const QString& id) { return itemExists(id); };
    // Uses m_library without a test, so it may be asked only about ids that passed `exists`, which
    // makes that test.
    const auto node = [this](const QString& id) { return m_library->nodePtr(id); };
    // Narrowed to the existing entries, then each entry not touched is asked
    // for its refusal.
    const auto entries = [&](auto narrowed, const auto& map, auto refusal) -> Look {
        // `map` must be the narrowed map, since each of its ids is dereferenced below. `narrowed`
        // is a copy, so `map` stays valid as a reference into the caller's own.
        if (map.isEmpty()) return Look::gone();
        for (const QString& id : sortedKeys(map)) {
            if (touched.contains(id)) continue;
            // The first item that differs refuses the whole change; the rest are not applied
            // without it.
            if (std::optional<QString> why = refusal(*node(id), map.value(id))) return Look::changed(*why);
        }
        return Look::fine(std::move(narrowed));
    };
    return std::visit(
        Overloaded{
            [&](const Made& c) {
                Made kept;
                for (const QString& id : c.ids)
                    if (exists(id)) kept.ids.push_back(id);
                return kept.ids.isEmpty() ? Look::gone() : Look::fine(kept);
            },
            [&](const Trashed& c) {
                // Only existence counts here, not whether the item is in the trash at present, so
                // an item put back by hand does not refuse the step.
                Trashed kept{existing(c.moments, exists)};
                return kept.moments.isEmpty() ? Look::gone() : Look::fine(kept);
            },
            [&](const Restored& c) {
                Restored kept{existing(c.moments, exists)};
                return kept.moments.isEmpty() ? Look::gone() : Look::fine(kept);
            },
            [&](const Renamed& c) {
                if (!exists(c.id)) return Look::gone();
                if (!touched.contains(c.id) && node(c.id)->title != expected(c.title, undo))
                    return Look::changed(quotedTitle(c.id) + QStringLiteral(" was renamed since."));
                return Look::fine(c);
            },
            [&](const Colored& c) {
                Colored kept{existing(c.colors, exists)};
                return entries(kept, kept.colors, [&](const Node& n, const Pair<QString>& p) -> std::optional<QString> {
                    if (toText(n.color) == expected(p, undo)) return std::nullopt;
                    return quotedTitle(n.id) + QStringLiteral(" was given another colour since.");
                });
            },
            [&](const Moved& c) {
                Moved kept{existing(c.places, exists)};
                return entries(kept, kept.places, [&](const Node& n, const Pair<Place>& p) -> std::optional<QString> {
                    // Asked before the parent, because a trashed item can still name the expected
                    // folder.
                    if (n.deletedAt) return quotedTitle(n.id) + QStringLiteral(" is in the Trash.");
                    // Only the folder is compared. Items reordered within it since do not refuse
                    // the step.
                    if (n.parentID != expected(p, undo).parent)
                        return quotedTitle(n.id) + QStringLiteral(" was moved to another folder since.");
                    return std::nullopt;
                });
            },
            [&](const Placed& c) {
                Placed kept{existing(c.points, exists)};
                return entries(kept, kept.points, [&](const Node& n, const Pair<QPointF>& p) -> std::optional<QString> {
                    const QPointF& point = expected(p, undo);
                    // Half a unit on each axis is let pass: a point recorded at x = 100 still
                    // matches at 100.4 but not at 100.6.
                    if (std::fabs(n.x - point.x()) <= 0.5 && std::fabs(n.y - point.y()) <= 0.5) return std::nullopt;
                    return quotedTitle(n.id) + QStringLiteral(" was moved since.");
                });
            },
            [&](const Fans& c) {
                FanRecords* records = FanRecords::current();
                for (const QString& id : sortedKeys(c.fans)) {
                    // The prefix keeps fans apart from library items in the one set of touched
                    // ids.
                    if (touched.contains(QStringLiteral("fan:") + id)) continue;
                    const Pair<std::optional<StoredFan>>& pair = c.fans.value(id);
                    const std::optional<StoredFan>& want = expected(pair, undo);
                    // None means there is no such fan, which can be the expected state: undoing
                    // the removal of a fan expects none and brings the old one back.
                    const std::optional<StoredFan> now = records ? records->stored(id) : std::nullopt;
                    // The whole fan is compared, so a different member, title or coordinate counts
                    // as a change, with no tolerance as for item positions.
                    if (now == want) continue;
                    // When no fan was expected, the title for the message comes from the other
                    // side of the pair.
                    const std::optional<StoredFan>& named = want ? want : target(pair, undo);
                    const QString title = named ? named->title : QString();
                    return Look::changed(title.isEmpty() ? QStringLiteral("The fan was changed since.")
                                                         : QStringLiteral("The fan “") + title +
                                                               QStringLiteral("” was changed since."));
                }
                return Look::fine(c);
            },
            [&](const Coworker& c) {
                // A coworker's turn can be undone through its own record but not redone, so redo
                // finds nothing to do.
                if (!undo) return Look::gone();
                CoworkerTurns* turns = CoworkerTurns::current();
                if (!turns || !turns->canUndo(c.turnID))
                    return Look::changed(QStringLiteral("Its changes were undone already."));
                return Look::fine(c);
            },
            [&](const Notes& c) {
                if (!exists(c.id)) return Look::gone();
                if (touched.contains(c.id)) return Look::fine(c);
                const Node& n = *node(c.id);
                const QString now =
                    (n.kind == NodeKind::file ? m_library->fileNotes(c.id) : m_library->linkNotes(c.id)).value_or(QString());
                // Missing notes count as empty, and white space at either end is ignored, so a
                // trailing line break added since is no change.
                if (now.trimmed() != expected(c.text, undo).trimmed())
                    return Look::changed(QStringLiteral("The notes of ") + quotedTitle(c.id) +
                                         QStringLiteral(" were changed since."));
                return Look::fine(c);
            },
            [&](const auto&) { return Look::gone(); }, // the file kinds are looked at above
        },
        change);
}

// Sets the target side of each pair without comparing anything, so look() has to come first and
// its narrowed change be passed here. m_library must be set. The file kinds go to applyToFile,
// which may return a different change to keep.
UndoJournal::Change UndoJournal::apply(const Change& change, bool undo, qint64 seq)
{
    if (std::optional<Change> file = applyToFile(change, undo, seq)) return *file;
    Library& library = *m_library;
    std::visit(Overloaded{
                   [&](const Made& c) {
                       // Making is undone by trashing and redone by putting back, so the items
                       // keep their ids and other changes that name them still fit.
                       if (undo)
                           library.moveToTrash(c.ids, false, {});
                       else
                           library.putBack(c.ids, false);
                   },
                   [&](const Trashed& c) {
                       // Both directions go in the order of the recorded times, and redo hands
                       // those times on instead of leaving the library to choose new ones.
                       if (undo)
                           library.putBack(byMoment(c.moments), false);
                       else
                           library.moveToTrash(byMoment(c.moments), false, trashDates(c.moments));
                   },
                   [&](const Restored& c) {
                       if (undo)
                           library.moveToTrash(byMoment(c.moments), false, trashDates(c.moments));
                       else
                           library.putBack(byMoment(c.moments), false);
                   },
                   [&](const Renamed& c) { library.rename(c.id, target(c.title, undo)); },
                   [&](const Colored& c) {
                       for (const auto& [name, members] : idsByColour(c, undo))
                           if (std::optional<NodeColor> color = nodeColorFromText(name)) library.setColor(members, *color);
                   },
                   [&](const Moved& c) {
                       QHash<QString, Place> places;
                       for (auto it = c.places.cbegin(); it != c.places.cend(); ++it)
                           places.insert(it.key(), target(it.value(), undo));
                       // Moving comes first, one folder at a time; the order keys are restored
                       // only after all items have reached their folders.
                       for (const auto& [parent, group] : placesByParent(places)) {
                           QStringList members = group.keys();
                           // Each group is a hash and has lost the order placesByParent went by,
                           // so its members are sorted again before the move.
                           std::sort(members.begin(), members.end(), [&](const QString& a, const QString& b) {
                               return group.value(a).position < group.value(b).position;
                           });
                           library.move(members, parent);
                       }
                       QHash<QString, Place> settled;
                       // An item that the move did not bring into its folder is left out, as its
                       // old order key belongs among the items of that folder.
                       for (auto it = places.cbegin(); it != places.cend(); ++it)
                           if (isInParent(it.key(), it->parent)) settled.insert(it.key(), it.value());
                       library.restorePlaces(settled);
                   },
                   [&](const Placed& c) {
                       QHash<QString, QPointF> points;
                       for (auto it = c.points.cbegin(); it != c.points.cend(); ++it)
                           points.insert(it.key(), target(it.value(), undo));
                       library.savePositions(points, false);
                   },
                   [&](const Fans& c) {
                       QHash<QString, std::optional<StoredFan>> fans;
                       // A fan whose target is none stays in the map as none, which is how the
                       // records learn that it should not exist.
                       for (auto it = c.fans.cbegin(); it != c.fans.cend(); ++it)
                           fans.insert(it.key(), target(it.value(), undo));
                       if (FanRecords* records = FanRecords::current()) records->restore(fans);
                   },
                   [&](const Coworker& c) {
                       if (!undo) return;
                       CoworkerTurns* turns = CoworkerTurns::current();
                       if (!turns) return;
                       turns->undo(c.turnID);
                       // A turn that can still be undone after its undo was not undone in full, so
                       // the step is marked as having skipped something.
                       if (turns->canUndo(c.turnID)) m_skipped = true;
                   },
                   [&](const Notes& c) {
                       const QString& text = target(c.text, undo);
                       const Node* n = library.nodePtr(c.id);
                       if (n && n->kind == NodeKind::file) {
                           library.saveFileNotes(c.id, text);
                       } else {
                           library.saveLinkNotes(c.id, text);
                           // Posted after the save, so that whoever answers it by reading the
                           // notes finds the new text.
                           Notifications::shared().post(QStringLiteral("app.corbelia.link-notes-changed"), c.id);
                       }
                   },
                   [&](const auto&) {},
               },
               change);
    // Each pair holds both sides, so the same change serves the opposite direction next time.
    return change;
}

} // namespace corbelia
