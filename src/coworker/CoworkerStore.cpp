/*
 * Keeps conversations in the coworker_threads table and reads them back in two stages. save writes
 * the turns as one JSON text; rows fetches rows with that text untouched, and decode, which needs
 * no database, turns it into CoworkerThread values and closes turns that were stored while
 * running. load does both in one call. Database failures end in the log, except in createTable,
 * which passes them to its caller.
 */
#include "coworker/CoworkerStore.h"

#include "library/SQLite.h"
#include "platform/Log.h"

namespace corbelia::CoworkerStore {

void createTable(SQLite& db)
{
    // Both statements do nothing when the table exists, so save and rows call this first each time
    // and need no separate setup step.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS coworker_threads (id TEXT PRIMARY KEY, title TEXT, session_id "
                           "TEXT, turns TEXT, last_at REAL)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS coworker_notes (id TEXT PRIMARY KEY, text TEXT NOT NULL, "
                           "created_at REAL NOT NULL)"));
}

void remove(SQLite& db, const QString& id)
{
    try {
        db.run(QStringLiteral("DELETE FROM coworker_threads WHERE id = ?"), {id});
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("coworker: couldn't delete a conversation: %@"), QString::fromUtf8(failure.what()));
    }
}

bool save(SQLite& db, const CoworkerThread& thread)
{
    try {
        createTable(db);
        // The id is the primary key, so saving a conversation again replaces its whole row.
        // aboutID has no column and is not stored here.
        db.run(QStringLiteral("INSERT OR REPLACE INTO coworker_threads (id, title, session_id, turns, last_at) VALUES "
                              "(?, ?, ?, ?, ?)"),
               {thread.id, thread.title, thread.sessionID, QString::fromUtf8(CoworkerRecords::turnsJSON(thread.turns)),
                thread.lastAt});
        return true;
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("coworker: couldn't store a conversation: %@"), QString::fromUtf8(failure.what()));
        return false;
    }
}

QList<StoredThread> rows(SQLite& db, int limit, std::optional<Date> before)
{
    QList<StoredThread> out;
    try {
        createTable(db);
        const std::function<StoredThread(SQLite::Statement&)> read = [](SQLite::Statement& s) {
            StoredThread row;
            row.id = s.string(0);
            row.title = s.string(1);
            row.sessionID = s.text(2);
            row.turns = s.string(3).toUtf8();
            // A conversation without a time counts as active now.
            row.lastAt = s.isNull(4) ? Date::now() : Date::fromSeconds(s.double_(4));
            return row;
        };
        // The comparison is strict: given the lastAt of the oldest row already read, the next call
        // starts with the rows older than that.
        const std::vector<StoredThread> found =
            before ? db.query<StoredThread>(QStringLiteral("SELECT id, title, session_id, turns, last_at FROM "
                                                           "coworker_threads WHERE last_at < ? ORDER BY last_at DESC "
                                                           "LIMIT ?"),
                                            {*before, limit}, read)
                   : db.query<StoredThread>(QStringLiteral("SELECT id, title, session_id, turns, last_at FROM "
                                                           "coworker_threads ORDER BY last_at DESC LIMIT ?"),
                                            {limit}, read);
        for (const StoredThread& row : found) out.append(row);
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("coworker: couldn't read the conversations: %@"), QString::fromUtf8(failure.what()));
    }
    // After a failure the list is empty, the same as for a table without rows.
    return out;
}

QList<CoworkerThread> decode(const QList<StoredThread>& rows)
{
    QList<CoworkerThread> out;
    for (const StoredThread& row : rows) {
        CoworkerThread thread;
        thread.id = row.id;
        thread.title = row.title;
        thread.sessionID = row.sessionID;
        thread.turns = CoworkerRecords::turns(row.turns).value_or(QList<CoworkerTurn>());
        thread.lastAt = row.lastAt;
        for (CoworkerTurn& turn : thread.turns) {
            if (turn.done) continue;
            turn.done = true;
            turn.status.reset();
            // Text that had already arrived is kept without an error: a turn stored with the
            // answer "Par" comes back done with "Par", and one with an empty answer gets
            // "Stopped."
            if (turn.answer.isEmpty() && !turn.error) turn.error = QStringLiteral("Stopped.");
        }
        out.append(thread);
    }
    return out;
}

QList<CoworkerThread> load(SQLite& db, int limit, std::optional<Date> before)
{
    return decode(rows(db, limit, before));
}

} // namespace corbelia::CoworkerStore
