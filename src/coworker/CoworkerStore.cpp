#include "coworker/CoworkerStore.h"

#include "library/SQLite.h"
#include "platform/Log.h"

namespace corbelia::CoworkerStore {

void createTable(SQLite& db)
{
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

QList<CoworkerThread> load(SQLite& db, int limit, std::optional<Date> before)
{
    QList<CoworkerThread> out;
    try {
        createTable(db);
        const std::function<CoworkerThread(SQLite::Statement&)> read = [](SQLite::Statement& s) {
            CoworkerThread thread;
            thread.id = s.string(0);
            thread.title = s.string(1);
            thread.sessionID = s.text(2);
            thread.turns = CoworkerRecords::turns(s.string(3).toUtf8()).value_or(QList<CoworkerTurn>());
            // A conversation without a time counts as active now.
            thread.lastAt = s.isNull(4) ? Date::now() : Date::fromSeconds(s.double_(4));
            for (CoworkerTurn& turn : thread.turns) {
                if (turn.done) continue;
                turn.done = true;
                turn.status.reset();
                if (turn.answer.isEmpty() && !turn.error) turn.error = QStringLiteral("Stopped.");
            }
            return thread;
        };
        const std::vector<CoworkerThread> rows =
            before ? db.query<CoworkerThread>(QStringLiteral("SELECT id, title, session_id, turns, last_at FROM "
                                                             "coworker_threads WHERE last_at < ? ORDER BY last_at DESC "
                                                             "LIMIT ?"),
                                              {*before, limit}, read)
                   : db.query<CoworkerThread>(QStringLiteral("SELECT id, title, session_id, turns, last_at FROM "
                                                             "coworker_threads ORDER BY last_at DESC LIMIT ?"),
                                              {limit}, read);
        for (const CoworkerThread& thread : rows) out.append(thread);
    } catch (const SQLite::Failure& failure) {
        log(QStringLiteral("coworker: couldn't read the conversations: %@"), QString::fromUtf8(failure.what()));
    }
    return out;
}

} // namespace corbelia::CoworkerStore
