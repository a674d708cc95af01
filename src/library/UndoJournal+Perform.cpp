// Performing a step on Undo or Redo: every change is checked against the
// library as it is now before any is applied; a step that cannot be performed
// whole is refused in one sentence and leaves the journal.

#include "library/UndoJournal.h"

#include "platform/Log.h"
#include "library/LibraryNotices.h"
#include "library/CanvasHost.h"
#include "platform/MainThread.h"

#include <numeric>

namespace corbelia {

// Takes a step off the undo or redo list, checks its changes one by one, applies those that still
// have something to act on, and files the step on the other side. One changed item refuses the
// whole step through skip(), before anything is applied. During the launch rebuild it merely
// registers the opposite action, which moves the step across in the undo manager without touching
// the library.
void UndoJournal::perform(qint64 seq, bool undo)
{
    CORBELIA_ASSERT_MAIN();
    if (m_rebuilding) {
        registerUndo(seq, !undo);
        return;
    }
    auto found = m_steps.find(seq);
    if (found == m_steps.end()) return;
    Step step = found->second;
    (undo ? m_done : m_undone).removeAll(seq);
    std::vector<int> order(step.changes.size());
    std::iota(order.begin(), order.end(), 0);
    // Undo walks backwards: with three changes the order is 2, 1, 0, so a later change is reversed
    // before the one it built on.
    if (undo) std::reverse(order.begin(), order.end());

    QSet<QString> touched;
    std::map<int, Change> accepted;
    for (int index : order) {
        Look result = look(step.changes[index], undo, touched);
        switch (result.kind) {
        case Look::Kind::fine:
            // Later checks see which ids the accepted changes will already have touched.
            for (const QString& id : ids(*result.change)) touched.insert(id);
            accepted.emplace(index, std::move(*result.change));
            break;
        case Look::Kind::changed: skip(seq, step, undo, result.reason); return;
        // A change whose item is gone is left out, and the rest of the step still goes ahead.
        case Look::Kind::gone: break;
        }
    }
    if (accepted.empty()) {
        skip(seq, step, undo, QStringLiteral("What it changed was deleted for good."));
        return;
    }

    // While this is set, record() ignores the edits that applying makes, so they do not become new
    // steps.
    m_applying = true;
    CanvasHost* canvas = CanvasHost::current();
    const LibraryMotion* motion = LibraryMotion::current();
    if (step.glide == true && motion && !motion->reduceMotion() && canvas)
        canvas->animateCards(0.45 * motion->slowMotion(), [&] { applyChanges(order, accepted, undo, seq, step); });
    else
        applyChanges(order, accepted, undo, seq, step);
    m_applying = false;

    step.changes.clear();
    // The map is sorted by index, so the changes return to recording order even after an undo.
    for (auto& [index, change] : accepted) step.changes.push_back(std::move(change));
    m_steps[seq] = step;
    // A step marked lost while it was applied cannot be reversed, so it is not registered for the
    // other direction.
    if (m_lost.remove(seq)) {
        forget(seq);
        return;
    }
    if (!undo) {
        registerUndo(seq, true);
        m_done.push_back(seq);
        save(seq, false);
        return;
    }
    if (std::any_of(step.changes.begin(), step.changes.end(),
                    [](const Change& c) { return std::holds_alternative<Coworker>(c); })) {
        forget(seq); // an undone coworker turn cannot be redone
        return;
    }
    registerUndo(seq, false);
    m_undone.push_back(seq);
    save(seq, true);
}

void UndoJournal::applyChanges(const std::vector<int>& order, std::map<int, Change>& changes, bool undo, qint64 seq,
                               const Step& step)
{
    for (int index : order) {
        auto change = changes.find(index);
        // What apply() returns replaces the change and is what the opposite action will work from.
        if (change != changes.end()) change->second = apply(change->second, undo, seq);
    }
    if (step.glide == true)
        if (CanvasHost* canvas = CanvasHost::current()) canvas->refreshCards();
}

void UndoJournal::skip(qint64 seq, const Step& step, bool undo, const QString& reason)
{
    m_skipped = true;
    forget(seq);
    const QString word = undo ? QStringLiteral("undo") : QStringLiteral("redo");
    // The space belongs to the label, so an unnamed step gives "Couldn’t undo" with nothing
    // trailing.
    const QString label = step.name.isEmpty() ? QString() : u' ' + step.name;
    log(QStringLiteral("undo journal: ") + word + QStringLiteral(" of step ") + QString::number(seq) + label +
        QStringLiteral(" skipped: ") + reason);
    if (LibraryNotices* notices = LibraryNotices::current())
        notices->show(QStringLiteral("Couldn’t ") + word + label, reason, QStringLiteral("exclamationmark.circle"),
                      std::nullopt, QStringLiteral("library-step"));
}

} // namespace corbelia
