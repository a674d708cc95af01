// Recording: the changes of one undo group of the library's undo manager
// gather into one step with one undo action; the step is named and stored
// when the group closes.

#include "library/UndoJournal.h"

#include "library/EditRecord.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QTimer>

namespace corbelia {

// Turns library edits into undo steps. recordEdit() starts the journal if need be and passes the
// change to record(), which opens a step with one undo action or adds to the step that m_gathering
// names. closeStep() ends the gathering when the undo group closes, takes the name from the undo
// manager and saves the row. m_steps holds the contents, m_done and m_undone the order with the
// next step at the back, and m_targets what the manager needs to remove a step's actions; forget()
// clears a step from all of these and from the database.
UndoJournal& UndoJournal::shared()
{
    // Its writer finishes when the application object goes, rather than
    // while the process tears down.
    static UndoJournal instance;
    static const bool finishing = [] {
        qAddPostRoutine([] { shared().m_queue.finish(); });
        return true;
    }();
    (void)finishing;
    return instance;
}

bool UndoJournal::started() const
{
    // The flag alone is not enough, because the QPointer turns null once the library is deleted.
    return m_started && m_library;
}

Library* UndoJournal::library() const
{
    return m_library.data();
}

void recordEdit(Library& library, const UndoJournal::Change& change)
{
    UndoJournal& journal = UndoJournal::shared();
    if (journal.library() != &library) journal.start(library);
    // start() may decline, for a tool server or a library without a database, so the library is
    // compared again before recording.
    if (journal.library() == &library) journal.record(change);
}

void UndoJournal::record(const Change& change)
{
    CORBELIA_ASSERT_MAIN();
    if (!started() || m_applying || m_rebuilding) return;
    UndoManager& undo = m_library->undo();
    // Edits made while the manager undoes or redoes are the effect of a step, not a new one.
    if (!undo.isUndoRegistrationEnabled() || undo.isUndoing() || undo.isRedoing()) return;
    if (m_gathering) {
        // At level 0 the group of the gathering step has already ended. Closing the step here
        // keeps this change from joining it.
        if (undo.groupingLevel() == 0) closeStep();
        if (m_gathering) {
            auto step = m_steps.find(*m_gathering);
            if (step != m_steps.end()) {
                // The step already has its undo action, so a further change needs no registration.
                step->second.changes.push_back(change);
                return;
            }
        }
    }
    const qint64 seq = m_nextSeq++;
    m_steps[seq] = Step{QString(), Date::now().seconds, {change}, std::nullopt};
    // The target has to exist before registerUndo(), which does nothing for a step without one.
    m_targets[seq] = std::make_shared<Target>();
    registerUndo(seq, true);
    if (!m_undone.isEmpty()) dropRedoSteps();
    m_done.push_back(seq);
    m_gathering = seq;
    while (m_done.size() > stepLimit) forget(m_done.front());
    // Ends the event group once control is back in the event loop. The library is the timer's
    // context, so the call is dropped if the library goes first.
    QTimer::singleShot(0, m_library, [this, seq] { endEventGroup(seq); });
}

void UndoJournal::setActionName(const QString& name)
{
    // Without a gathering step the name would land on an action that is not this journal's.
    if (!started() || !m_gathering || m_applying) return;
    m_library->undo().setActionName(name);
}

void UndoJournal::markGlide()
{
    if (!m_gathering) return;
    auto step = m_steps.find(*m_gathering);
    if (step != m_steps.end()) step->second.glide = true;
}

void UndoJournal::recordNotesEdit(const QString& id, const QString& from, const QString& to)
{
    // A difference in outer whitespace alone, such as "milk" against "milk" with a line break,
    // makes no step; otherwise the texts are kept untrimmed.
    if (from.trimmed() == to.trimmed()) return;
    record(Notes{id, {from, to}});
    setActionName(QStringLiteral("Edit Notes"));
}

void UndoJournal::recordCoworkerChanges(const QString& turnID)
{
    record(Coworker{turnID});
    setActionName(QStringLiteral("Coworker Changes"));
}

void UndoJournal::forgetCoworkerTurn(const QString& turnID)
{
    if (m_applying) return;
    // The numbers are collected first because forget() erases from m_steps, which would break the
    // loop over it.
    QList<qint64> seqs;
    for (const auto& [seq, step] : m_steps)
        for (const Change& change : step.changes)
            if (const auto* coworker = std::get_if<Coworker>(&change); coworker && coworker->turnID == turnID) {
                seqs.push_back(seq);
                break;
            }
    for (qint64 seq : seqs) forget(seq);
}

void UndoJournal::closeStep()
{
    if (!started() || m_rebuilding) return;
    UndoManager& undo = m_library->undo();
    if (undo.isUndoing() || undo.isRedoing()) return;
    if (!m_gathering) {
        // A group without journal changes closed. If the manager can no longer redo, the journal's
        // redo steps have no action left to reach them and go too.
        if (!m_undone.isEmpty() && !undo.canRedo()) dropRedoSteps();
        return;
    }
    const qint64 seq = *m_gathering;
    m_gathering.reset();
    auto step = m_steps.find(seq);
    if (step == m_steps.end()) return;
    // The name is read at the close, so the last one set within the group counts.
    step->second.name = undo.undoActionName();
    save(seq, false);
}

void UndoJournal::registerUndo(qint64 seq, bool undo)
{
    if (!m_library) return;
    auto target = m_targets.find(seq);
    if (target == m_targets.end()) return;
    UndoManager& manager = m_library->undo();
    // An action left on a library object that is no longer the journal's does nothing.
    manager.registerUndo(target->second.get(), [this, library = m_library.data(), seq, undo] {
        CORBELIA_ASSERT_MAIN();
        // The captured pointer is only compared, not followed, so it may outlive its library.
        if (m_library == library) perform(seq, undo);
    });
    auto step = m_steps.find(seq);
    // A new step has no name yet; one registered again, after an undo or at launch, brings its
    // stored name along.
    if (step != m_steps.end() && !step->second.name.isEmpty()) manager.setActionName(step->second.name);
}

void UndoJournal::forget(qint64 seq)
{
    m_done.removeAll(seq);
    m_undone.removeAll(seq);
    m_steps.erase(seq);
    if (m_gathering == seq) m_gathering.reset();
    auto target = m_targets.find(seq);
    if (target != m_targets.end()) {
        // Holds the target past the erase, as the manager still needs its address to remove the
        // actions.
        std::shared_ptr<Target> kept = std::move(target->second);
        m_targets.erase(target);
        if (m_library) {
            m_library->undo().removeAllActions(kept.get());
            // The action being run may belong to this target; it goes after this turn.
            QTimer::singleShot(0, m_library, [kept] {});
        }
    }
    write([seq](SQLite& db) { deleteRow(db, seq); });
}

void UndoJournal::dropRedoSteps()
{
    const QList<qint64> dropped = std::exchange(m_undone, {});
    for (qint64 seq : dropped) {
        m_steps.erase(seq);
        m_targets.erase(seq);
    }
    // One statement clears the whole redo side. Steps undone later are saved behind it on the
    // queue and so are not caught by it.
    write([](SQLite& db) { db.run(QStringLiteral("DELETE FROM undo_journal WHERE undone = 1")); });
}

void UndoJournal::endEventGroup(qint64 seq)
{
    // If another step has begun gathering since the timer was set, its group is left alone.
    if (!started() || m_gathering != seq) return;
    UndoManager& undo = m_library->undo();
    // A level above 1 means a nested group is still open, and then the event group must not be
    // closed under it.
    if (undo.groupsByEvent() && undo.groupingLevel() == 1) undo.closeEventGroup();
}

std::optional<QSet<QString>> UndoJournal::nextStepItems(bool redo) const
{
    const QList<qint64>& side = redo ? m_undone : m_done;
    if (side.isEmpty() || !m_library) return std::nullopt;
    auto step = m_steps.find(side.back());
    if (step == m_steps.end()) return std::nullopt;
    const UndoManager& undo = m_library->undo();
    // Differing names show that the manager's next action is not this step, for instance because
    // something outside the journal registered one later.
    if ((redo ? undo.redoActionName() : undo.undoActionName()) != step->second.name) return std::nullopt;
    QSet<QString> touched;
    for (const Change& change : step->second.changes) {
        // A single change of another kind, such as a move, rules out the whole step.
        if (!std::holds_alternative<Renamed>(change) && !std::holds_alternative<Colored>(change) &&
            !std::holds_alternative<FileEdit>(change) && !std::holds_alternative<FinderVersion>(change) &&
            !std::holds_alternative<Notes>(change))
            return std::nullopt;
        for (const QString& touchedID : ids(change)) touched.insert(touchedID);
    }
    return touched;
}

bool UndoJournal::nextStepTouches(bool redo, const QString& node) const
{
    const std::optional<QSet<QString>> touched = nextStepItems(redo);
    return touched && touched->contains(node);
}

// Looks at the newest undoable step, and lists an item twice if the step edited its file twice.
QStringList UndoJournal::lastStepFileEdits() const
{
    if (m_done.isEmpty()) return {};
    auto step = m_steps.find(m_done.back());
    if (step == m_steps.end()) return {};
    QStringList out;
    for (const Change& change : step->second.changes)
        if (const auto* edit = std::get_if<FileEdit>(&change)) out.push_back(edit->id);
    return out;
}

} // namespace corbelia
