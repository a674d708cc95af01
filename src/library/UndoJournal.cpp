#include "library/UndoJournal.h"

#include "interface/Log.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/UndoManager.h"

namespace corbelia {

namespace {
constexpr double keepingPeriod = 30 * 24 * 3600.0;
}

UndoJournal& UndoJournal::shared()
{
    static UndoJournal instance;
    return instance;
}

void UndoJournal::start(Library& library)
{
    if (isToolServer()) return;
    m_library = &library;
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
    registerStep(change, true);
}

void UndoJournal::registerStep(const Change& change, bool undoing)
{
    // Each run registers its own inverse, so undo and redo alternate on the
    // manager's two stacks.
    m_library->undo().registerUndo([this, change, undoing] {
        apply(change, undoing);
        registerStep(change, !undoing);
    });
}

void UndoJournal::setActionName(const QString& name)
{
    if (!m_library || m_applying) return;
    m_library->undo().setActionName(name);
}

void UndoJournal::apply(const Change& change, bool undoing)
{
    if (!m_library) return;
    m_applying = true;
    if (const auto* placed = std::get_if<Placed>(&change)) {
        QHash<QString, QPointF> points;
        for (auto it = placed->points.cbegin(); it != placed->points.cend(); ++it)
            points.insert(it.key(), undoing ? it.value().from : it.value().to);
        m_library->savePositions(points, false);
    }
    m_applying = false;
}

} // namespace corbelia
