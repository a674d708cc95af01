/*
 * Keeps an in-memory copy of the library's fans and answers folder queries from it without
 * touching the database. Loading reads the members first, then the fan rows, joins the two by fan
 * id and swaps the result in only if something differs. A swap raises the revision and emits the
 * signal. Queries filter by the space recorded at the last load, so a change of space shows only
 * after another load.
 */
#include "canvas/Fans.h"

#include "library/Library.h"
#include "library/SQLite.h"

#include <QHash>
#include <algorithm>

namespace corbelia {

Fans& Fans::shared()
{
    // Never deleted, so no destructor of this object runs during static destruction.
    static Fans* fans = new Fans;
    return *fans;
}

void Fans::load(Library* library)
{
    if (!library) library = &Library::shared();
    QList<Stored> stored;
    QString spaceID;
    if (SQLite* db = library->db()) {
        if (const std::optional<Space> space = library->space()) spaceID = space->id;
        try {
            // Filled in the query's position order, so appending keeps each fan's order; members
            // that are deleted or unknown to the library are dropped here.
            QHash<QString, QStringList> members;
            struct Member {
                QString node;
                QString fan;
            };
            for (const Member& m : db->query<Member>(
                     QStringLiteral("SELECT node_id, fan_id FROM fan_members ORDER BY fan_id, position"), {},
                     [](SQLite::Statement& s) { return Member{s.string(0), s.string(1)}; }))
                if (const Node* node = library->nodePtr(m.node); node && !node->deletedAt)
                    members[m.fan].append(m.node);
            const std::vector<Stored> rows = db->query<Stored>(
                QStringLiteral("SELECT id, space_id, parent_id, x, y, title, created_at FROM fans"), {},
                [&](SQLite::Statement& s) {
                    Stored row;
                    row.fan.id = s.string(0);
                    row.spaceID = s.string(1);
                    row.fan.parentID = s.text(2);
                    row.fan.x = s.double_(3);
                    row.fan.y = s.double_(4);
                    row.fan.title = s.string(5);
                    row.createdAt = s.double_(6);
                    // A fan with no live members still gets its row, with an empty list.
                    row.fan.memberIDs = members.value(row.fan.id);
                    return row;
                });
            stored = QList<Stored>(rows.begin(), rows.end());
        } catch (const SQLite::Failure&) {
            // A library without readable fans shows none.
            stored.clear();
        }
    }
    const auto same = [](const QList<Stored>& a, const QList<Stored>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Stored& x, const Stored& y) {
            return x.fan == y.fan && x.spaceID == y.spaceID && x.createdAt == y.createdAt;
        });
    };
    // An unchanged reload stops here, so listeners are not woken for nothing.
    if (spaceID == m_spaceID && same(stored, m_stored)) return;
    m_stored = std::move(stored);
    m_spaceID = spaceID;
    ++m_revision;
    Q_EMIT revisionChanged();
}

QList<Fans::Fan> Fans::fans(const std::optional<QString>& folderID) const
{
    QList<const Stored*> chosen;
    for (const Stored& s : m_stored)
        if (s.spaceID == m_spaceID && s.fan.parentID == folderID) chosen.append(&s);
    // Fans with equal creation times keep their stored order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Stored* a, const Stored* b) { return a->createdAt < b->createdAt; });
    QList<Fan> out;
    for (const Stored* s : chosen) out.append(s->fan);
    return out;
}

} // namespace corbelia
