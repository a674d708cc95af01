#pragma once

#include "library/Node.h"
#include "library/Space.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QThreadPool;

namespace corbelia {

class SQLite;

// Everything a load reads of the database, in the form the model keeps it,
// with what the load learned of the rows while each was at hand: a later
// pass over 100,000 items would wait for memory at every one of them.
struct LibrarySnapshot {
    std::vector<Space> spaces;
    QHash<QString, Node> nodes; // by id
    QHash<QString, double> pageStamps;
    // The child lists of `nodes`, ordered as Library::rebuildChildren orders
    // them; none when the rows held one id twice, so that only the model
    // can tell which row stayed.
    std::optional<QHash<QString, QStringList>> children;
    // Files outside the Trash named as office lock files ("~$" names).
    QStringList lockFiles;
    // Items whose stored file is their own copy in the edits folder.
    QSet<QString> editCopies;

    // Reads the spaces, the rows and the page stamps in one state of the
    // database, on the calling thread; `db` is this thread's for the time.
    // With `helpers`, one of its threads reads the rows while this one
    // builds the model. Throws SQLite::Failure.
    static LibrarySnapshot read(SQLite& db, QThreadPool* helpers = nullptr);
};

} // namespace corbelia
