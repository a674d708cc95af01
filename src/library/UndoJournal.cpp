#include "library/UndoJournal.h"

#include "interface/Log.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/UndoManager.h"

#include <algorithm>
#include <map>

namespace corbelia {

namespace {
constexpr double keepingPeriod = 30 * 24 * 3600.0;

template <typename Map, typename Key>
QStringList idsByKey(const Map& map, const Key& key)
{
    QStringList ids = map.keys();
    std::sort(ids.begin(), ids.end(), [&](const QString& a, const QString& b) {
        const auto ka = key(map.value(a));
        const auto kb = key(map.value(b));
        return ka != kb ? ka < kb : a < b;
    });
    return ids;
}
} // namespace

UndoJournal& UndoJournal::shared()
{
    static UndoJournal instance;
    return instance;
}

void UndoJournal::start(Library& library)
{
    if (isToolServer()) return;
    if (m_library) QObject::disconnect(m_groupClosed);
    m_library = &library;
    m_open.reset();
    // A step gathers the changes of one undo group; the group's close ends it.
    m_groupClosed = QObject::connect(&library.undo(), &UndoManager::didCloseUndoGroup, &library, [this] {
        if (m_library && m_library->undo().groupingLevel() == 0) m_open.reset();
    });
    SQLite* db = library.db();
    if (!db) return;
    try {
        const double cutoff = Date::now().seconds - keepingPeriod;
        db->run(QStringLiteral("DELETE FROM undo_journal WHERE at < ?"), {cutoff});
        db->run(QStringLiteral("DELETE FROM page_history WHERE at < ?"), {cutoff});
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("undo journal: ") + failure.description());
    }
    log(QStringLiteral("undo journal: %d to undo, %d to redo"), library.undo().undoCount(), library.undo().redoCount());
}

void UndoJournal::record(const Change& change)
{
    if (!m_library || m_applying) return;
    UndoManager& undo = m_library->undo();
    if (!undo.isUndoRegistrationEnabled() || undo.isUndoing() || undo.isRedoing()) return;
    if (m_open && undo.groupingLevel() != 0) {
        m_open->changes.push_back(change);
        return;
    }
    auto step = std::make_shared<Step>();
    step->seq = m_nextSeq++;
    step->at = Date::now();
    step->changes.push_back(change);
    registerStep(step, true);
    m_open = step;
}

void UndoJournal::registerStep(const std::shared_ptr<Step>& step, bool undoing)
{
    // Each run registers its own inverse, so undo and redo alternate on the
    // manager's two stacks.
    m_library->undo().registerUndo([this, step, undoing] {
        apply(*step, undoing);
        if (m_library) registerStep(step, !undoing);
    });
}

void UndoJournal::setActionName(const QString& name)
{
    if (!m_library || m_applying || !m_open) return;
    m_open->name = name;
    m_library->undo().setActionName(name);
}

void UndoJournal::apply(const Step& step, bool undoing)
{
    if (!m_library) return;
    m_applying = true;
    if (undoing)
        for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) apply(*it, true);
    else
        for (const Change& change : step.changes) apply(change, false);
    m_applying = false;
}

void UndoJournal::apply(const Change& change, bool undoing)
{
    Library& library = *m_library;
    if (const auto* made = std::get_if<Made>(&change)) {
        if (undoing)
            library.moveToTrash(made->ids, false, {});
        else
            library.putBack(made->ids, false);
    } else if (const auto* trashed = std::get_if<Trashed>(&change)) {
        const QStringList ids = idsByKey(trashed->moments, [](const Date& d) { return d.seconds; });
        if (undoing)
            library.putBack(ids, false);
        else
            library.moveToTrash(ids, false, trashed->moments);
    } else if (const auto* restored = std::get_if<Restored>(&change)) {
        const QStringList ids = idsByKey(restored->moments, [](const Date& d) { return d.seconds; });
        if (undoing)
            library.moveToTrash(ids, false, restored->moments);
        else
            library.putBack(ids, false);
    } else if (const auto* renamed = std::get_if<Renamed>(&change)) {
        library.rename(renamed->id, undoing ? renamed->title.from : renamed->title.to);
    } else if (const auto* colored = std::get_if<Colored>(&change)) {
        std::map<QString, QStringList> byColor;
        for (auto it = colored->colors.cbegin(); it != colored->colors.cend(); ++it)
            byColor[undoing ? it->from : it->to].push_back(it.key());
        for (auto& [text, ids] : byColor) {
            ids.sort();
            if (std::optional<NodeColor> color = nodeColorFromText(text)) library.setColor(ids, *color);
        }
    } else if (const auto* moved = std::get_if<Moved>(&change)) {
        QHash<QString, Place> places;
        for (auto it = moved->places.cbegin(); it != moved->places.cend(); ++it)
            places.insert(it.key(), undoing ? it->from : it->to);
        // Parents in a fixed order, and each parent's cards in their order.
        const QStringList ids = idsByKey(places, [](const Place& p) { return std::pair(p.parent, p.position); });
        std::vector<std::pair<std::optional<QString>, QStringList>> groups;
        for (const QString& id : ids) {
            const std::optional<QString>& parent = places.value(id).parent;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == parent; });
            if (group == groups.end())
                groups.push_back({parent, {id}});
            else
                group->second.push_back(id);
        }
        for (const auto& [parent, members] : groups) library.move(members, parent);
        library.moveBack(places);
    } else if (const auto* placed = std::get_if<Placed>(&change)) {
        QHash<QString, QPointF> points;
        for (auto it = placed->points.cbegin(); it != placed->points.cend(); ++it)
            points.insert(it.key(), undoing ? it.value().from : it.value().to);
        library.savePositions(points, false);
    }
}

} // namespace corbelia
