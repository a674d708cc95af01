// The end of a turn, stopping one, and the conversations changed by id.
#include "coworker/Coworker.h"

#include "canvas/model/CanvasModel.h"
#include "coworker/CoworkerStore.h"
#include "coworker/RequestRouting.h"
#include "coworker/engine/ScreenGrab.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/runner/CoworkerRunner.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "library/UndoJournal.h"
#include "platform/Log.h"
#include "viewers/Viewer.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace corbelia {

// The open conversation is looked up first, since m_history can hold its own entry with the same
// id; a change made to that entry instead would be overwritten by the next save of m_thread. The
// pointer is good until m_history is changed or reordered.
CoworkerThread* Coworker::threadWithID(const QString& id)
{
    if (m_thread.id == id) return &m_thread;
    for (CoworkerThread& thread : m_history)
        if (thread.id == id) return &thread;
    return nullptr;
}

void Coworker::save()
{
    save(m_thread);
}

void Coworker::save(const CoworkerThread& thread)
{
    // A conversation without turns is neither stored nor listed, so an unused new one leaves no
    // trace in the history.
    if (thread.turns.isEmpty()) return;
    // Without a database the list in memory is still brought up to date below.
    if (SQLite* db = Library::shared().db()) CoworkerStore::save(*db, thread);
    const CoworkerThread copy = thread; // `thread` may be an entry of the list
    bool found = false;
    for (CoworkerThread& entry : m_history)
        if (entry.id == copy.id) {
            entry = copy;
            found = true;
        }
    if (!found) m_history.prepend(copy);
    // Newest first. The sort is stable, so entries with equal lastAt keep their order, and a newly
    // prepended one stays ahead of its equals.
    std::stable_sort(m_history.begin(), m_history.end(),
                     [](const CoworkerThread& a, const CoworkerThread& b) { return a.lastAt > b.lastAt; });
    Q_EMIT historyChanged();
}

// Applies a change to one turn, found by both ids. While a turn of that conversation is live, the
// change stays in memory and finishTurn or stop stores the result; otherwise it is saved at once.
// An unknown conversation is ignored.
void Coworker::updateTurn(const QString& threadID, const QString& turnID,
                          const std::function<void(CoworkerTurn&)>& change)
{
    const bool live = m_liveTurn && m_liveThread == threadID;
    CoworkerThread* thread = threadWithID(threadID);
    if (!thread) return;
    for (CoworkerTurn& turn : thread->turns)
        if (turn.id == turnID) {
            change(turn);
            break;
        }
    if (thread == &m_thread) Q_EMIT threadChanged();
    // Saving may insert into or sort m_history, which can leave this pointer on another entry, so
    // it has to be the last use.
    if (!live) save(*thread);
}

void Coworker::applySource(const QString& threadID, const QString& turnID, const CoworkerTurn::WebSource& source)
{
    updateTurn(threadID, turnID, [&](CoworkerTurn& turn) {
        // A source reported twice for the same turn is kept once, in the order of first arrival.
        if (!turn.sources.contains(source)) turn.sources.append(source);
    });
}

// Tells whether the undo log file exists and holds at least one byte. The answer is cached by
// path, whether true or false, so a log that grows later needs its entry removed before it is
// asked about again.
bool Coworker::undoLogHasRecords(const std::optional<QString>& log)
{
    if (!log) return false;
    if (auto it = m_undoLogChecks.constFind(*log); it != m_undoLogChecks.cend()) return *it;
    const QFileInfo info(*log);
    const bool has = info.exists() && info.size() >= 1;
    m_undoLogChecks.insert(*log, has);
    return has;
}

bool Coworker::turnCanUndo(const CoworkerTurn& turn)
{
    return turn.done && !turn.undone && undoLogHasRecords(turn.undoLog);
}

bool Coworker::canUndo(const QString& turnID)
{
    // The turn may belong to a conversation that is not open, so the history has to be loaded
    // before the search.
    if (!m_historyLoaded) loadHistory();
    const auto find = [&](const CoworkerThread& thread) -> const CoworkerTurn* {
        for (const CoworkerTurn& turn : thread.turns)
            if (turn.id == turnID) return &turn;
        return nullptr;
    };
    if (const CoworkerTurn* turn = find(m_thread)) return turnCanUndo(*turn);
    for (const CoworkerThread& thread : std::as_const(m_history))
        if (const CoworkerTurn* turn = find(thread)) return turnCanUndo(*turn);
    return false;
}

// Ends a turn in a fixed order: live state is cleared, the turn is closed, the footer is added,
// the conversation is stored, and then undo, naming and the toast follow. A set failure takes the
// error path.
void Coworker::finishTurn(const QString& threadID, const QString& turnID, const std::optional<QString>& result,
                          const std::optional<QString>& failure)
{
    // A late end for a turn that stop() has already cleared, or that another turn has replaced,
    // must not mark the current one as finished.
    if (m_liveTurn == turnID) {
        m_liveTurn.reset();
        setRunning(false);
    }
    // Drafts are left alone while a different turn is live, as they may be that turn's.
    if (!m_liveTurn) discardDrafts();
    const bool opened = m_openedThisTurn;
    // Read before the page is cleared on the next line, because the toast decision further down
    // depends on it.
    const bool wasWriting = m_writingPage.has_value();
    setWritingPage(std::nullopt);
    ScreenGrab::shared().removeFile(turnID);
    m_screenFile.reset();
    std::optional<QString> liveAnswer;
    // The streamed text is taken just when it belongs to this turn; another turn's stream keeps
    // running.
    if (m_streaming && m_streaming->id() == turnID) {
        liveAnswer = m_streaming->answer();
        m_streaming.reset();
    }
    CoworkerThread* thread = threadWithID(threadID);
    if (!thread) return;
    std::optional<QString> log;
    for (const CoworkerTurn& turn : thread->turns)
        if (turn.id == turnID) log = turn.undoLog;
    // An answer cached while the turn was still writing could be out of date, so closeTurn, which
    // gets undoLogHasRecords as its check, must look at the file afresh.
    if (log) m_undoLogChecks.remove(*log);
    const TurnClosing::Closed closed = TurnClosing::closeTurn(
        *thread, turnID, liveAnswer, result, failure, opened,
        [this](const QString& path) { return undoLogHasRecords(path); }, now());
    Library& library = Library::shared();
    if (closed.now && !failure) {
        // The tool server's writes reach this window's model by a reload a
        // moment after them, which may come after the turn's end: the footer
        // names what the library holds now, whatever the model caught up with.
        const auto unknown = [&library](const std::optional<QStringList>& ids) {
            return ids && std::any_of(ids->begin(), ids->end(), [&](const QString& id) { return !library.node(id); });
        };
        // The reload is done when the turn reports changes or used an id the model doesn't know.
        // If it fails, that is logged and the turn still closes with the titles at hand.
        if ((closed.changed && !closed.changed->isEmpty()) || unknown(closed.used)) try {
                library.refresh();
            } catch (const SQLite::Failure& failed) {
                corbelia::log(QStringLiteral("coworker: the library could not be read again at the turn's end: ") + failed.message());
            }
    }
    // An item that is missing or in the trash gives no title.
    const auto titleOf = [&library](const QString& id) -> std::optional<QString> {
        const std::optional<Node> node = library.node(id);
        if (!node || library.isTrashed(id)) return std::nullopt;
        return node->title;
    };
    // The footer goes in before the turn is stored, so that no reader sees
    // the finished turn without it.
    if (closed.now && !failure)
        if (const std::optional<QString> footer = TurnClosing::changeSummary(closed.used, closed.changed, titleOf))
            for (CoworkerTurn& turn : thread->turns)
                if (turn.id == turnID) turn.answer = closed.answer + QStringLiteral("\n\n") + *footer;
    if (thread == &m_thread) Q_EMIT threadChanged();
    // The thread pointer is not used after this, since saving can reorder m_history; the later
    // steps look the conversation up again by id.
    save(*thread);
    if (!closed.now) return;

    if (closed.hasRecords) {
        library.reloadSoon();
        UndoJournal::shared().recordCoworkerChanges(turnID);
    }
    // The toast's buttons can be pressed after this object is gone; the QPointer is null by then
    // and the press does nothing.
    QPointer<Coworker> self(this);
    const std::optional<Toasts::Action> undoAction =
        closed.hasRecords ? std::optional<Toasts::Action>(Toasts::Action{QStringLiteral("Undo"), [self, turnID] {
            if (self) self->undo(turnID);
        }})
                          : std::nullopt;
    const Toasts::Action showAction{QStringLiteral("Show"), [self, threadID] {
                                        if (self) self->show(threadID);
                                    }};
    if (failure) {
        nameIfNeeded(threadID);
        restoreQuestion(closed.silentQuestion, threadID);
        // With the window open no error toast is shown. Otherwise the toast offers Undo if the
        // turn left records, and Show if not.
        if (m_isOpen) return;
        Toasts::shared().show(TurnClosing::errorToastTitle(*failure), std::nullopt,
                              QStringLiteral("exclamationmark.circle"), undoAction ? undoAction : showAction);
        return;
    }
    nameIfNeeded(threadID);
    const QString text = TurnClosing::cleaned(closed.answer);
    const bool isShort = text.size() <= 160 && !text.contains(u'\n');
    // An open window stays open unless nothing is being written or drafted, the memory view is
    // hidden, and a short answer opened something or made changes without using anything. For
    // example, a 40-character answer with records and nothing used closes into a toast, while the
    // same at 161 characters stays on screen. A closed window always gets the toast.
    if (m_isOpen && !(!wasWriting && m_draft.isEmpty() && !CoworkerMemory::shared().viewShown() &&
                      (opened || closed.hasRecords) && isShort &&
                      (opened || !closed.usedSomething)))
        return;
    // Undo goes before Show, and a short answer without records gets no button, as the toast is
    // enough.
    std::optional<Toasts::Action> action = undoAction;
    if (!action && !isShort) action = showAction;
    Toasts::shared().show(TurnClosing::answerToastTitle(closed.answer), std::nullopt,
                          closed.hasRecords ? std::optional<QString>(QStringLiteral("checkmark")) : std::nullopt, action);
    close();
}

namespace {

// Still the title its first question gave: the person has not named it, and
// no name was made for it yet.
bool hasFirstTitle(const CoworkerThread& thread)
{
    return !thread.turns.isEmpty() && thread.title == conversationTitle(thread.turns.first().question);
}

} // namespace

// Asks for a generated name once the conversation has a substantial turn, using the first such
// turn. A title that no longer matches the first question is left alone.
void Coworker::nameIfNeeded(const QString& threadID)
{
    if (m_naming.contains(threadID)) return;
    const CoworkerThread* thread = threadWithID(threadID);
    if (!thread || !hasFirstTitle(*thread)) return;
    const CoworkerTurn* fit = nullptr;
    for (const CoworkerTurn& turn : thread->turns)
        if (RequestRouting::isSubstantialTurn(turn)) {
            fit = &turn;
            break;
        }
    if (!fit) return;
    // Marked before the request, so a second finished turn can't start another and even an
    // immediate reply finds the mark to remove.
    m_naming.insert(threadID);
    QPointer<Coworker> self(this);
    CoworkerRunner::nameConversation(fit->question, TurnClosing::answerBody(fit->answer),
                                     [self, threadID](const std::optional<QString>& name) {
                                         if (self) self->finishNaming(threadID, name);
                                     });
}

void Coworker::finishNaming(const QString& threadID, const std::optional<QString>& name)
{
    // Removed even when no name came back, so that a later turn can try again.
    m_naming.remove(threadID);
    log(QStringLiteral("coworker: naming of %@ came back"), threadID);
    if (!name) return;
    CoworkerThread* thread = threadWithID(threadID);
    // A title typed while the name was being made is the person's: it stays.
    if (!thread || !hasFirstTitle(*thread)) return;
    setTitle(*thread, *name);
}

void Coworker::restoreQuestion(const QString& question, const QString& threadID)
{
    // The question returns to the input only if its conversation is still the open one and nothing
    // has been typed since.
    if (m_isOpen && !question.isEmpty() && m_thread.id == threadID && m_draft.isEmpty()) setDraft(question);
}

void Coworker::stop()
{
    const bool child = m_runner->running();
    m_runner->stop();
    (void)child;
    // A fake turn stopped midway keeps what it had: nothing was shown yet.
    if (!m_liveTurn) {
        setRunning(false);
        return;
    }
    const QString turnID = *m_liveTurn;
    // With no live conversation recorded, the turn is taken to be in the open one.
    const QString threadID = m_liveThread.isEmpty() ? m_thread.id : m_liveThread;
    // Cleared before updateTurn below, which would otherwise treat the conversation as live and
    // not store the stopped turn.
    m_liveTurn.reset();
    setRunning(false);
    discardDrafts();
    ScreenGrab::shared().removeFile(turnID);
    m_screenFile.reset();
    std::optional<QString> liveAnswer;
    if (m_streaming && m_streaming->id() == turnID) liveAnswer = m_streaming->answer();
    m_streaming.reset();
    std::optional<QString> question;
    updateTurn(threadID, turnID, [&](CoworkerTurn& turn) { question = TurnClosing::closeStoppedTurn(turn, liveAnswer); });
    if (question) restoreQuestion(*question, threadID);
}

void Coworker::retry(const CoworkerTurn& turn)
{
    if (m_running) return;
    setDraft(turn.question);
    send();
}

void Coworker::show(const QString& threadID)
{
    open();
    if (const CoworkerThread* thread = threadWithID(threadID)) choose(*thread);
}

void Coworker::choose(const CoworkerThread& thread)
{
    // Switching is refused during a turn, so show() then opens the window but leaves the
    // conversation as it is.
    if (m_running) return;
    m_chosenByHand = now();
    chooseConversation(thread);
}

void Coworker::chooseConversation(const CoworkerThread& thread)
{
    // Choosing the conversation already open keeps m_thread as it is. The copy is made before
    // m_resumable is reset, so the argument may refer to m_resumable itself.
    if (thread.id != m_thread.id) {
        m_thread = thread;
        setShowEarlier(false);
        Q_EMIT threadChanged();
    }
    setShowHistory(false);
    if (m_resumable) {
        m_resumable.reset();
        Q_EMIT resumableChanged();
    }
}

void Coworker::newConversation()
{
    if (m_running) return;
    const bool keep = !m_thread.turns.isEmpty();
    m_chosenByHand = now();
    // What was mentioned went with the conversation left.
    m_mentioned.clear();
    // Leaving an empty conversation keeps the earlier resumable one instead of replacing it with
    // nothing.
    if (keep) m_resumable = m_thread;
    m_thread = CoworkerThread::fresh();
    setShowHistory(false);
    setShowEarlier(false);
    Q_EMIT threadChanged();
    Q_EMIT resumableChanged();
}

// Finds the one item that a plain request to open something names. It applies just to a
// conversation without turns, with no caret, no selection and no context beyond the item on
// screen.
std::optional<Node> Coworker::openTarget(const QString& text) const
{
    if (!m_thread.turns.isEmpty() || caret()) return std::nullopt;
    if (m_screen && m_screen->selection) return std::nullopt;
    for (const QString& id : m_context)
        if (!m_screen || id != m_screen->itemID) return std::nullopt;
    const std::optional<QString> name = RequestRouting::openName(text);
    if (!name) return std::nullopt;
    const Library& library = Library::shared();
    // Trashed items drop out first; then exactly one must remain.
    QList<const Node*> live;
    // Titles are lowered before comparing, so the name has to be in lower case already. Two live
    // items called "Notes" give no target, while one live and one trashed give the live one.
    for (const Node& node : library.nodes())
        if (node.title.toLower() == *name && !library.isTrashed(node.id)) live.append(&node);
    if (live.size() != 1) return std::nullopt;
    return *live.first();
}

} // namespace corbelia
