#pragma once

#include "library/SQLite.h"

#include <sqlite3.h>

namespace corbelia {

// A load reads some twenty columns of each of 100,000 rows, and each column
// call of SQLite takes the connection's lock. So the read holds the lock for
// its whole length and asks once per column for the column's value, whose
// type, text and number are then read without the lock: a value is safe to
// read while its connection's lock is held. (A connection that one thread at
// a time uses has no lock, and this does nothing.)
class HeldConnection {
public:
    explicit HeldConnection(SQLite& db) : m_mutex(sqlite3_db_mutex(db.handle())) { sqlite3_mutex_enter(m_mutex); }
    ~HeldConnection() { sqlite3_mutex_leave(m_mutex); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

} // namespace corbelia
