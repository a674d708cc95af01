#pragma once

#include "library/SQLite.h"

#include <QString>
#include <memory>

namespace corbelia {

// One background worker's own connection to a library database: opened by
// its first use and kept; asked for another database (a second library in
// the same process), it opens that one instead, so rows never land in the
// first library's file. Used by one worker (queue or lock) only; a worker
// that is one thread at a time can say so, and its columns then take no
// lock (and its reads can share one transaction).
class KeptConnection {
public:
    explicit KeptConnection(SQLite::Sharing sharing = SQLite::Sharing::threads);
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    // The connection on `path`, or none when it cannot be opened (the next
    // call tries again).
    SQLite* get(const QString& path);
    void reset();

private:
    SQLite::Sharing m_sharing;
    QString m_path;
    std::unique_ptr<SQLite> m_db;
};

} // namespace corbelia
