#pragma once

#include "library/DiskSync.h"
#include "library/Library.h"

namespace corbelia {

// What a test seeds into the library's file facts; nothing else writes them
// from outside the library.
class LibraryProbe {
public:
    static QHash<QString, quint64>& fileIDs(Library& library) { return library.m_fileIDs; }
    static QHash<QString, double>& fileTimes(Library& library) { return library.m_fileTimes; }
    // Counts the reloads asked for (each reloadSoon).
    static quint64 reloadsAsked(const Library& library) { return library.m_reloadGeneration; }
};

// Holds and releases the folder sync's passes and moves its waits, so that a
// test sees what a pass would be asked for.
class DiskSyncProbe {
public:
    explicit DiskSyncProbe(DiskSync& sync)
        : m_sync(sync)
    {
    }
    void setRunning(bool on) { m_sync.m_running = on; }
    std::optional<DiskSync::Request>& next() { return m_sync.m_next; }
    std::optional<Date>& settleSince() { return m_sync.m_settleSince; }
    QTimer& settleWork() { return m_sync.m_settleWork; }
    bool redrawScheduled() const { return m_sync.m_redrawScheduled; }
    const QTimer& deletedInFinderWork() const { return m_sync.m_deletedInFinderWork; }

private:
    DiskSync& m_sync;
};

} // namespace corbelia
