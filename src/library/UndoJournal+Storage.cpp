// Storage: each step is one row of undo_journal, written on the journal
// queue on the journal's own connection; at launch the rows are read back and
// the undo manager is refilled so that Undo and Redo offer what they offered
// before.

#include "library/UndoJournal.h"

#include "platform/Log.h"
#include "library/Library.h"
#include "library/PageHistory.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/UndoManager.h"

#include <algorithm>

namespace corbelia {

namespace {

// Used on the journal queue only, and closed when its worker ends.
PageHistory::Connection& journalConnection()
{
    // One connection exists per thread, so reset() has to close it from a job on the queue; a call
    // on the main thread would reach a different one.
    thread_local PageHistory::Connection connection;
    return connection;
}

// The step stays as raw JSON here and is decoded after the query has finished, so one unreadable
// row does not stop the others from loading.
struct Row {
    qint64 seq = 0;
    bool undone = false;
    QByteArray step;
};

} // namespace

SerialQueue& UndoJournal::queue()
{
    return shared().m_queue;
}

// The database path is read now, on the caller's side, so a job still queued when the library is
// switched writes to the library it was made for. Without a started journal or an open database
// the body is dropped.
void UndoJournal::write(Body body)
{
    if (!started() || !m_library->db()) return;
    const QString path = m_library->databasePath();
    queue().async([path, body = std::move(body)] {
        PageHistory::inTransaction(path, body, journalConnection(), QStringLiteral("undo journal: "));
    });
}

void UndoJournal::save(qint64 seq, bool undone)
{
    auto step = m_steps.find(seq);
    if (step == m_steps.end()) return;
    // The job gets its own copy of the step, because m_steps belongs to the main thread and may
    // change before the job runs.
    write([copy = step->second, seq, undone](SQLite& db) { storeRow(db, copy, seq, undone, stepLimit); });
}

// A step that cannot be encoded, such as one with a number that is not finite, writes nothing and
// also skips the trimming below.
void UndoJournal::storeRow(SQLite& db, const Step& step, qint64 seq, bool undone, int keep)
{
    const std::optional<QByteArray> json = encode(step);
    if (!json) return;
    db.run(QStringLiteral("INSERT OR REPLACE INTO undo_journal (seq, name, at, undone, step) VALUES (?, ?, ?, ?, ?)"),
           {seq, step.name, step.at, undone ? 1 : 0, QString::fromUtf8(*json)});
    // Only undoable rows are counted and trimmed. With a limit of 200 and 201 such rows, the one
    // with the smallest seq goes; undone rows stay whatever their number.
    db.run(QStringLiteral("DELETE FROM undo_journal WHERE undone = 0 AND seq NOT IN (SELECT seq FROM undo_journal "
                          "WHERE undone = 0 ORDER BY seq DESC LIMIT ?)"),
           {keep});
}

void UndoJournal::deleteRow(SQLite& db, qint64 seq)
{
    db.run(QStringLiteral("DELETE FROM undo_journal WHERE seq = ?"), {seq});
}

void UndoJournal::deleteRows(SQLite& db, const QList<qint64>& seqs)
{
    db.transaction([&] {
        for (qint64 seq : seqs) deleteRow(db, seq);
    });
}

void UndoJournal::flush()
{
    // A step still gathering is named and saved early, without waiting for its group to close.
    // Clearing m_gathering means that a change recorded afterwards begins a new step.
    if (m_gathering && m_steps.count(*m_gathering) && m_library) {
        const qint64 seq = *m_gathering;
        m_gathering.reset();
        m_steps[seq].name = m_library->undo().undoActionName();
        save(seq, false);
    }
    waitForWrites();
}

void UndoJournal::waitForWrites()
{
    // The empty job has its turn after the writes queued before it, so returning from it means
    // they have run.
    queue().sync([] {});
}

void UndoJournal::reset()
{
    // This runs both on a switch and when the library is destroyed. In the second case Qt has
    // already cleared the QPointer, so the undo manager of the dying library is not touched. On a
    // switch the actions must go before m_targets is cleared, since the manager was given bare
    // pointers to those targets.
    for (const QMetaObject::Connection& connection : m_connections) QObject::disconnect(connection);
    m_connections.clear();
    // A library that stays open keeps no actions of a journal that left it:
    // taking it up again registers its steps afresh.
    if (m_library)
        for (const auto& [seq, target] : m_targets) m_library->undo().removeAllActions(target.get());
    // Rows of the old library are written before its state goes, and its
    // database file is let go.
    queue().sync([] { journalConnection().reset(); });
    m_library.clear();
    m_steps.clear();
    m_targets.clear();
    m_done.clear();
    m_undone.clear();
    m_gathering.reset();
    // Sequence numbers belong to one database; start() raises this again from the rows it reads.
    m_nextSeq = 1;
    m_started = false;
    m_applying = false;
    m_rebuilding = false;
    m_lost.clear();
    m_skipped = false;
}

void UndoJournal::start(Library& library)
{
    CORBELIA_ASSERT_MAIN();
    // Starting again for the same library does nothing, so recordEdit() and others may call this
    // freely.
    if (m_started && m_library == &library) return;
    if (isToolServer() || !library.db()) return;
    if (m_started || !m_connections.empty()) reset();
    m_library = &library;
    m_started = true;
    m_connections.push_back(QObject::connect(&library, &QObject::destroyed, [this] { reset(); }));
    UndoManager& undo = library.undo();
    undo.setLevelsOfUndo(stepLimit);

    waitForWrites(); // rows an earlier library object of this process left on the queue
    SQLite& db = *library.db();
    // With the time at 1800000000 the cutoff is 1797408000, and rows stamped before it are
    // deleted. Each statement has its own try, so a failure in one does not keep the other from
    // running.
    const double cutoff = Date::now().seconds - keepingPeriod;
    for (const char* sql : {"DELETE FROM undo_journal WHERE at < ?", "DELETE FROM page_history WHERE at < ?"}) {
        try {
            db.run(QString::fromLatin1(sql), {cutoff});
        } catch (const SQLite::Failure&) {
        }
    }
    std::vector<Row> rows;
    try {
        rows = db.query<Row>(QStringLiteral("SELECT seq, undone, step FROM undo_journal ORDER BY seq"), {},
                             [](SQLite::Statement& s) {
                                 return Row{s.int_(0), s.int_(1) != 0, s.string(2).toUtf8()};
                             });
    } catch (const SQLite::Failure&) {
        // A failed read leaves the history empty rather than half filled.
        rows.clear();
    }

    QList<qint64> deleting;
    for (const Row& row : rows) {
        // Unreadable rows count too: after rows 3 and 7 the next step is 8, even if 7 cannot be
        // decoded.
        m_nextSeq = std::max(m_nextSeq, row.seq + 1);
        QString why;
        std::optional<Step> step = decode(row.step, &why);
        if (!step) {
            log(QStringLiteral("undo journal: step %@ unreadable: %@"), row.seq, why);
            deleting.push_back(row.seq);
            continue;
        }
        m_steps[row.seq] = std::move(*step);
        // The next step to perform is at the back of either list. Rows come in rising order, so
        // done rows 1, 2, 3 give [1, 2, 3], while undone rows 4, 5 go in at the front and give [5,
        // 4], with 4 next to redo.
        if (row.undone)
            m_undone.push_front(row.seq);
        else
            m_done.push_back(row.seq);
    }
    // Redo steps older than the newest undoable step were dropped by a later
    // edit the journal did not see the end of.
    if (!m_done.isEmpty() &&
        std::any_of(m_undone.begin(), m_undone.end(), [&](qint64 seq) { return seq < m_done.back(); })) {
        // One such step is enough to drop the whole redo side: with 1, 2, 6 done and 4, 5 undone,
        // both 4 and 5 go.
        for (qint64 seq : std::as_const(m_undone)) {
            deleting.push_back(seq);
            m_steps.erase(seq);
        }
        m_undone.clear();
    }
    while (m_done.size() > stepLimit) {
        const qint64 oldest = m_done.takeFirst();
        m_steps.erase(oldest);
        deleting.push_back(oldest);
    }
    // This comes before registerAll(), so that steps forgotten for lack of room never get an
    // action. It takes them out of the lists itself; the returned numbers are for deleting their
    // rows.
    deleting.append(trimKeptFiles());
    if (!deleting.isEmpty()) {
        try {
            deleteRows(db, deleting);
        } catch (const SQLite::Failure&) {
        }
    }
    // The group signal is connected after the refill, so the groups closed during it do not reach
    // closeStep().
    registerAll();
    m_connections.push_back(
        QObject::connect(&undo, &UndoManager::didCloseUndoGroup, &library, [this] { closeStep(); }));
    if (!m_steps.empty())
        log(QStringLiteral("undo journal: %@ steps to undo, %@ to redo"), m_done.size(), m_undone.size());
}

// Every step is first registered as undoable, oldest first, and then the manager undoes as many as
// were undone before. With [1, 2, 3] done and [5, 4] undone it registers 1 to 5 and undoes 5, then
// 4, which leaves 3 next to undo and 4 next to redo.
void UndoJournal::registerAll()
{
    UndoManager& undo = m_library->undo();
    const bool byEvent = undo.groupsByEvent();
    // This makes perform() register the opposite action and return, so the undo() calls below
    // change nothing in the library.
    m_rebuilding = true;
    // With grouping by event left on, the steps could end up inside one event group and be undone
    // together.
    undo.setGroupsByEvent(false);
    QList<qint64> order = m_done;
    for (auto it = m_undone.crbegin(); it != m_undone.crend(); ++it) order.push_back(*it);
    for (qint64 seq : std::as_const(order)) {
        m_targets[seq] = std::make_shared<Target>();
        undo.beginUndoGrouping();
        registerUndo(seq, true);
        undo.endUndoGrouping();
    }
    for (qsizetype i = 0; i < m_undone.size(); ++i) undo.undo();
    undo.setGroupsByEvent(byEvent);
    m_rebuilding = false;
}

QString UndoJournal::describeStep(qint64 seq) const
{
    auto step = m_steps.find(seq);
    if (step == m_steps.end()) return QString::number(seq) + QStringLiteral(" ?");
    QStringList summaries;
    for (const Change& change : step->second.changes) summaries.push_back(summary(change));
    QString text = QString::number(seq) + QStringLiteral(" “") + step->second.name + QStringLiteral("” [") +
                   summaries.join(QStringLiteral(", ")) + u']';
    if (step->second.glide == true) text += QStringLiteral(" glides");
    return text;
}

QString UndoJournal::historyText() const
{
    // Steps are listed from the back, so the next one to perform comes first on both sides.
    const auto described = [this](const QList<qint64>& seqs) {
        QStringList out;
        for (auto it = seqs.crbegin(); it != seqs.crend(); ++it) out.push_back(describeStep(*it));
        return out.join(QStringLiteral(" | "));
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    QString undoName, redoName;
    bool canUndo = false, canRedo = false;
    if (m_library) {
        const UndoManager& undo = m_library->undo();
        undoName = undo.undoActionName();
        redoName = undo.redoActionName();
        canUndo = undo.canUndo();
        canRedo = undo.canRedo();
    }
    return QStringLiteral("undo: ") + described(m_done) + QStringLiteral(" || redo: ") + described(m_undone) +
           QStringLiteral(" || history next undo “") + undoName + QStringLiteral("” (") + flag(canUndo) +
           QStringLiteral(") redo “") + redoName + QStringLiteral("” (") + flag(canRedo) + u')';
}

} // namespace corbelia
