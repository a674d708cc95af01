#pragma once

#include "coworker/CoworkerThread.h"

#include <QList>
#include <optional>

namespace corbelia {

class SQLite;

// The coworker's conversations in the library database, one row of
// coworker_threads each, the turns as their JSON array.
namespace CoworkerStore {
// Creates the conversations' table and the notes' table when missing;
// throws SQLite::Failure.
void createTable(SQLite& db);
// Deletes the conversation's row; a failure is logged.
void remove(SQLite& db, const QString& id);
// Writes the conversation; false when the database refused it.
bool save(SQLite& db, const CoworkerThread& thread);
// A row as stored, its turns still JSON, so that reading them can happen
// away from the database's thread.
struct StoredThread {
    QString id;
    QString title;
    std::optional<QString> sessionID;
    QByteArray turns;
    Date lastAt = Date::now();
};
// Newest first; older than `before` when given.
QList<StoredThread> rows(SQLite& db, int limit, std::optional<Date> before = std::nullopt);
// A row whose turns do not read has none; a turn stored while running reads
// back as stopped.
QList<CoworkerThread> decode(const QList<StoredThread>& rows);
// rows, then decode.
QList<CoworkerThread> load(SQLite& db, int limit, std::optional<Date> before = std::nullopt);
} // namespace CoworkerStore

} // namespace corbelia
