// The earlier conversations: reading them in pages, deleting one with an
// Undo, renaming, the highlight that moves through their list, and the keys
// the open panel answers itself.
#include "coworker/Coworker.h"

#include "coworker/CoworkerStore.h"
#include "coworker/memory/CoworkerMention.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "library/NodeText.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace corbelia {

namespace {

// A page of the list; one more row tells whether more remain.
constexpr int pageSize = 60;

} // namespace

void Coworker::loadHistory(bool sync)
{
    if (m_historyLoaded) return;
    SQLite* db = Library::shared().db();
    // Without a library a later call tries again.
    if (!db) return;
    m_historyLoaded = true;
    // The query stays on the database's thread; only reading the turns'
    // JSON, the slow part, may move off the main thread.
    QList<CoworkerStore::StoredThread> rows = CoworkerStore::rows(*db, pageSize + 1);
    m_moreHistory = rows.size() > pageSize;
    if (m_moreHistory) rows.resize(pageSize);
    if (sync) {
        // Read on the spot, before anything of this run could be saved: the
        // table's page is the list, in its own order.
        m_history = CoworkerStore::decode(rows);
        log(QStringLiteral("coworker: read %d conversations at once"), int(m_history.size()));
        Q_EMIT historyChanged();
        return;
    }
    QPointer<Coworker> self(this);
    QThreadPool::globalInstance()->start([self, rows = std::move(rows)] {
        QList<CoworkerThread> loaded = CoworkerStore::decode(rows);
        const bool away = QThread::currentThread() != qApp->thread();
        QMetaObject::invokeMethod(
            qApp, [self, loaded = std::move(loaded), away] {
                if (!self) return;
                self->mergeHistory(loaded);
                log(QStringLiteral("coworker: read %d conversations in the background%@"), int(loaded.size()),
                    away ? QStringLiteral(", decoded off the main thread") : QString());
            },
            Qt::QueuedConnection);
    });
}

void Coworker::mergeHistory(const QList<CoworkerThread>& loaded)
{
    // While the turns were decoded the panel may have opened and saved a
    // conversation, or paged in older ones: what is listed stays as it is.
    for (const CoworkerThread& thread : std::as_const(loaded)) {
        bool listed = false;
        for (const CoworkerThread& entry : std::as_const(m_history)) listed = listed || entry.id == thread.id;
        if (!listed) m_history.append(thread);
    }
    std::stable_sort(m_history.begin(), m_history.end(),
                     [](const CoworkerThread& a, const CoworkerThread& b) { return a.lastAt > b.lastAt; });
    Q_EMIT historyChanged();
}

void Coworker::loadMoreHistory()
{
    SQLite* db = Library::shared().db();
    if (!m_moreHistory || !m_historyLoaded || !db || m_history.isEmpty()) return;
    Date oldest = m_history.first().lastAt;
    for (const CoworkerThread& thread : std::as_const(m_history)) oldest = std::min(oldest, thread.lastAt);
    QList<CoworkerThread> page = CoworkerStore::load(*db, pageSize + 1, oldest);
    m_moreHistory = page.size() > pageSize;
    if (m_moreHistory) page.resize(pageSize);
    for (const CoworkerThread& thread : std::as_const(page)) {
        bool known = false;
        for (const CoworkerThread& entry : std::as_const(m_history)) known = known || entry.id == thread.id;
        if (!known) m_history.append(thread);
    }
    Q_EMIT historyChanged();
}

QList<CoworkerThread> Coworker::listed() const
{
    QList<CoworkerThread> out;
    for (const CoworkerThread& thread : m_history)
        if (!thread.turns.isEmpty()) out.append(thread);
    return out;
}

void Coworker::setHistoryHighlight(int row)
{
    if (m_historyHighlight == row) return;
    m_historyHighlight = row;
    Q_EMIT historyHighlightChanged();
}

void Coworker::setShowHistory(bool show, bool highlightFirst)
{
    if (m_showHistory == show || (show && m_running)) return;
    m_showHistory = show;
    Q_EMIT showHistoryChanged();
    setHistoryHighlight(show && highlightFirst ? 0 : -1);
}

void Coworker::moveHighlight(int delta)
{
    const int count = int(listed().size());
    setHistoryHighlight(std::clamp(m_historyHighlight + delta, 0, count));
    // Older conversations come in when the last one is reached.
    if (m_historyHighlight >= count) loadMoreHistory();
}

void Coworker::openHighlighted()
{
    if (m_historyHighlight == 0) {
        newConversation();
        return;
    }
    const QList<CoworkerThread> rows = listed();
    if (m_historyHighlight >= 1 && m_historyHighlight <= rows.size()) choose(rows.at(m_historyHighlight - 1));
}

void Coworker::deleteConversation(const QString& id)
{
    if (m_liveTurn && m_liveThread == id) return;
    const CoworkerThread* found = threadWithID(id);
    if (!found) return;
    const CoworkerThread kept = *found;
    if (SQLite* db = Library::shared().db()) CoworkerStore::remove(*db, id);
    m_history.removeIf([&](const CoworkerThread& thread) { return thread.id == id; });
    Q_EMIT historyChanged();
    if (m_resumable && m_resumable->id == id) {
        m_resumable.reset();
        Q_EMIT resumableChanged();
    }
    if (m_thread.id == id) {
        m_thread = CoworkerThread::fresh();
        Q_EMIT threadChanged();
    }
    const int count = int(listed().size());
    if (m_showHistory && m_historyHighlight > count) setHistoryHighlight(count);
    QPointer<Coworker> self(this);
    Toasts::shared().show((kept.title.isEmpty() ? QStringLiteral("Conversation") : QStringLiteral("“") + kept.title + QStringLiteral("”")) +
                              QStringLiteral(" deleted"),
                          std::nullopt, QStringLiteral("trash"), Toasts::Action{QStringLiteral("Undo"), [self, kept] {
                              if (!self) return;
                              for (const CoworkerThread& thread : std::as_const(self->m_history))
                                  if (thread.id == kept.id) return;
                              self->save(kept);
                          }});
}

void Coworker::commitRename(const QString& id, const QString& text)
{
    setRenamingThread(std::nullopt);
    const QString title = firstCharacters(text.trimmed(), 80);
    if (title.isEmpty()) return;
    if (CoworkerThread* thread = threadWithID(id)) setTitle(*thread, title);
}

void Coworker::setTitle(CoworkerThread& thread, const QString& title)
{
    thread.title = title;
    if (&thread == &m_thread) Q_EMIT threadChanged();
    Q_EMIT historyChanged();
    if (!(m_liveTurn && m_liveThread == thread.id)) save(thread);
}

void Coworker::setRenamingThread(const std::optional<QString>& id)
{
    if (m_renamingThread == id) return;
    m_renamingThread = id;
    Q_EMIT renamingThreadChanged();
}

bool Coworker::removeLastChip()
{
    if (m_screen && m_screen->selection) {
        m_screen->selection.reset();
        Q_EMIT contextChanged();
        return true;
    }
    if (m_context.isEmpty()) return false;
    if (m_grouped >= m_context.size()) {
        m_context.clear();
        m_grouped = 0;
    } else {
        const QString last = m_context.takeLast();
        m_mentioned.removeAll(last);
    }
    Q_EMIT contextChanged();
    return true;
}

void Coworker::leaveOut(const QString& id)
{
    if (!m_context.contains(id)) return;
    m_context.removeAll(id);
    m_mentioned.removeAll(id);
    Q_EMIT contextChanged();
}

void Coworker::leaveOutSelection()
{
    if (!m_screen || !m_screen->selection) return;
    m_screen->selection.reset();
    Q_EMIT contextChanged();
}

void Coworker::leaveOutGroup()
{
    const qsizetype n = std::min<qsizetype>(m_grouped, m_context.size());
    m_context.remove(0, n);
    m_grouped = 0;
    Q_EMIT contextChanged();
}

bool Coworker::handleKeyDown(const QKeyEvent& key)
{
    // An open menu of our own has the arrows, Return and Escape (the memory
    // editor's kind menu over the panel among them); a key for another
    // window is not the panel's.
    if (!m_isOpen || MenuCenter::shared().current() || !WindowServices::isMainWindowKey(&key)) return false;
    const bool modified = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (m_renamingThread) {
        if (key.key() != Qt::Key_Escape) return false;
        setRenamingThread(std::nullopt);
        return true;
    }
    const QList<CoworkerThread> rows = listed();
    // While an @-mention is typed, its list has the arrows and Return, and
    // Escape dismisses it.
    CoworkerMention& mention = CoworkerMention::shared();
    if (mention.start()) {
        if (key.key() != Qt::Key_Escape) return false;
        mention.dismiss();
        return true;
    }
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_showHistory || m_historyHighlight < 0) return false;
        // A button of the panel holding the keyboard (Memory, Older
        // conversations, a chip's cross) is pressed by Return as by Space;
        // only from the field or the list does it open the lit row.
        if (qobject_cast<QAbstractButton*>(QApplication::focusWidget())) return false;
        openHighlighted();
        return true;
    case Qt::Key_Up:
        if (modified) return false;
        if (m_showHistory) {
            moveHighlight(-1);
            return true;
        }
        if (m_draft.isEmpty() && !m_running && m_thread.turns.isEmpty() && m_resumable) {
            choose(*m_resumable);
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (modified) return false;
        if (m_showHistory) {
            moveHighlight(1);
            return true;
        }
        if (m_draft.isEmpty() && !m_running) {
            setShowHistory(true, true);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (m_showHistory)
            setShowHistory(false, false);
        else if (m_running)
            stop();
        else
            close();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (modified) return false;
        if (m_showHistory && m_historyHighlight >= 1 && m_draft.isEmpty()) {
            if (m_historyHighlight <= rows.size()) deleteConversation(rows.at(m_historyHighlight - 1).id);
            return true;
        }
        if (key.key() == Qt::Key_Backspace && !m_showHistory && m_draft.isEmpty()) return removeLastChip();
        return false;
    default:
        return false;
    }
}

} // namespace corbelia
