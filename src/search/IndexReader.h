#pragma once

#include "search/VectorMatrix.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class SQLite;
class SerialQueue;

// The serial queue "corbelia.workspace-index.search" on which the keyword
// search, the meaning search and the idle release run one at a time, with
// the one read connection and the vector matrix cache they share. Everything
// but queue() is for that queue alone, so nothing here takes a lock.
class IndexReader {
public:
    static SerialQueue& queue();
    // The connection for `path`, opened anew when the path changed; none
    // when it cannot be opened.
    static SQLite* connection(const QString& path);
    // The cached matrix, or a fresh load when there is none, the model
    // changed, or the stamp changed more than `tolerance` seconds after the
    // cached one was loaded.
    static std::shared_ptr<const Matrix> matrix(SQLite& db, const QString& stamp, const QString& model, double tolerance);
    // The stored vectors' model tag, or none when the key is missing.
    static std::optional<QString> storedModel(SQLite& db);
    // Notes a search; 180 s without another, the cache and the connection's
    // memory are let go.
    static void searched();
};

} // namespace corbelia
