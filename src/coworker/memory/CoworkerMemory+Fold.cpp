/*
 * Folds finished conversation turns into memory in the background. Finished turns and other events
 * set a timer through scheduleFold; when it fires, fold picks one conversation with turns not yet
 * folded, sends a prompt about them to a one-shot run and applies the reply to the store.
 * m_folding keeps a second fold from starting meanwhile. After a success fold runs again a second
 * later, until no conversation is due.
 */
#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/MemoryFolding.h"
#include "coworker/memory/MemoryMatching.h"
#include "coworker/runner/CoworkerRunner.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

namespace corbelia {

namespace {

constexpr double foldWindow = 172800.0; // conversations of the last 48 hours
constexpr int foldTimeoutMs = 90000;

} // namespace

// Each call replaces the timer before it, so the latest delay counts even when it is the longer
// one.
void CoworkerMemory::scheduleFold(double seconds)
{
    if (m_pending) m_pending->deleteLater();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        fold();
    });
    m_pending = timer;
    timer->start(int(seconds * 1000.0));
    if (driverRun()) log(QStringLiteral("memory: next fold in %.0f s"), seconds);
}

// The first and second turn wait a minute, and each new turn restarts the wait, so quick turns
// share one fold. From the third on the wait is two seconds.
void CoworkerMemory::noteTurnFinished()
{
    ++m_turnsSinceFold;
    if (driverRun()) log(QStringLiteral("memory: turn counted (%d since the last fold)"), m_turnsSinceFold);
    scheduleFold(m_turnsSinceFold > 2 ? 2.0 : 60.0);
}

void CoworkerMemory::fold()
{
    // A call during a fold is dropped, not queued.
    if (m_folding) return;
    Coworker& coworker = Coworker::shared();
    if (coworker.running()) {
        scheduleFold(20.0);
        return;
    }
    const MemoryStore memory = store();
    QList<CoworkerThread> candidates{coworker.thread()};
    // The current conversation goes first, and its id is marked as seen because the history may
    // hold it too.
    QSet<QString> seen{coworker.thread().id};
    for (const CoworkerThread& earlier : coworker.history())
        if (!seen.contains(earlier.id)) {
            seen.insert(earlier.id);
            candidates.append(earlier);
        }
    const double now = Date::now().seconds;
    std::optional<CoworkerThread> thread;
    int folded = 0;
    int done = 0;
    for (const CoworkerThread& candidate : std::as_const(candidates)) {
        done = MemoryFolding::doneTurns(candidate);
        // Passed over: conversations without a finished turn, those last active 48 hours ago or
        // more, and those whose fold failed twice.
        if (done == 0 || now - candidate.lastAt.seconds >= foldWindow || m_failures.value(candidate.id) >= 2) continue;
        folded = memory.foldedTurns(candidate.id);
        if (folded >= done) continue;
        thread = candidate;
        break;
    }
    if (!thread) return;
    const QList<CoworkerTurn> turns = MemoryFolding::newTurns(*thread, folded);
    if (turns.isEmpty()) {
        // Recorded before looking again, or the next pass would pick the same conversation and
        // never end.
        memory.recordFold(thread->id, done);
        fold();
        return;
    }
    // Reset at the start, so turns that finish during the run count towards the next fold.
    m_turnsSinceFold = 0;
    setFolding(true);
    QElapsedTimer started;
    started.start();
    const MemoryEntries entries = memory.load();
    QStringList questions;
    for (const CoworkerTurn& turn : turns) questions.append(turn.question);
    const MemoryEntries shown = MemoryMatching::matching(questions.join(u' '), entries, 5);
    QSet<QString> shownIDs;
    for (const MemoryEntry& entry : shown) shownIDs.insert(entry.id);
    const QString prompt = MemoryFolding::foldPrompt(*thread, turns, entries, shown, memory.forgottenTitles());
    // The callbacks come later, when this object may be gone; they then do nothing.
    const QPointer<CoworkerMemory> self(this);
    // Kept with the count of done turns from before the run: a turn finished meanwhile isn't
    // recorded as folded and gets its own fold.
    const CoworkerThread folding = *thread;
    const auto count = int(turns.size());
    CoworkerRunner::runOneShot(
        MemoryFolding::arguments(), prompt, foldTimeoutMs,
        [self] {
            // This way out records neither a fold nor a failure, and tries again in a minute.
            if (!self) return;
            self->setFolding(false);
            self->scheduleFold(60.0);
        },
        [self, shownIDs, folding, done, count, started](const std::optional<QString>& output) {
            if (!self) return;
            const MemoryStore memory = store();
            // No output counts as -1, a failure. Zero entries is a success: the turns are marked
            // as folded though they gave nothing to keep.
            const int saved = output ? MemoryFolding::applyFoldReply(*output, shownIDs, memory) : -1;
            if (saved >= 0)
                memory.recordFold(folding.id, done);
            else
                self->m_failures[folding.id] += 1;
            log(QStringLiteral("memory: folded %d turns of \"%@\" into %d entries in %.0f ms"), count, folding.title,
                std::max(saved, 0), double(started.nsecsElapsed()) / 1e6);
            if (self->m_viewShown) self->setEntries(memory.load());
            // After the entries, so that the panel's header fades straight
            // from the folding line to the new count.
            self->setFolding(false);
            // After a failure no new try is set here; it waits for the next event that schedules
            // one.
            if (saved >= 0)
                QTimer::singleShot(1000, self.data(), [self] {
                    if (self) self->fold();
                });
        });
}

} // namespace corbelia
