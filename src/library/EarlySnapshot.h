#pragma once

#include "library/LibrarySnapshot.h"

#include <QString>
#include <memory>
#include <optional>
#include <thread>

class QThreadPool;

namespace corbelia {

class SQLite;

// The launch's load of a library, read on a thread of its own while the
// window builds, before the library opens. The open takes it only when
// nothing has been committed to the database since the read began: a write
// of any other connection in between (the open's own schema upgrade or new
// space, a tool server's edit) changes the database's data version, and the
// open reads again as it would have, as it does when another file has taken
// the read one's place. Only a database that exists is read:
// the open makes a new one, and judges a missing one.
//
// Threads and lifetimes: made, taken and destroyed on one thread. The
// reading thread has the connection and the snapshot to itself until
// take() or the destructor joins it; `helpers` outlives the object.
class EarlySnapshot {
public:
    EarlySnapshot(const QString& databasePath, QThreadPool* helpers);
    ~EarlySnapshot();
    EarlySnapshot(const EarlySnapshot&) = delete;
    EarlySnapshot& operator=(const EarlySnapshot&) = delete;

    // The rows read, when `databasePath` is the file read and it has not
    // changed since; none otherwise, and after the first call.
    std::optional<LibrarySnapshot> take(const QString& databasePath);

private:
    QString m_path;
    std::unique_ptr<SQLite> m_db;
    std::optional<qint64> m_version; // the data version the read began on
    std::optional<LibrarySnapshot> m_snapshot;
    std::thread m_reader;
};

} // namespace corbelia
