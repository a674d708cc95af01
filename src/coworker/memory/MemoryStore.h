#pragma once

#include "coworker/memory/MemoryEntry.h"

#include <QStringList>
#include <optional>

namespace corbelia {

class Library;
class SQLite;

// The coworker's memory in the library database: its entries, the titles
// the person had it forget, how far each conversation has been folded in,
// and the mirror of the tool server's older notes. The application and the
// tool server both run it on their own connection to the same file; the
// journal and the busy timeout are all the coordination. Best effort: reads
// come back empty on any error and writes are given up, except `save` and
// `forget`, which throw SQLite::Failure so that a failed save or forget is
// never reported as one that happened. Main thread (the tool server's request loop there).
class MemoryStore {
public:
    explicit MemoryStore(Library& library)
        : m_library(library)
    {
    }

    // The library's connection with the memory tables made (once per
    // connection) and the older notes mirrored; none while it is not open.
    SQLite* database() const;
    // SELECT EXISTS (query): false on any error.
    static bool exists(const QString& query, SQLite& db);

    // Newest update first.
    MemoryEntries load() const;
    std::optional<MemoryEntry> entry(const QString& id) const;
    // The entry a save updates: the one with the id, else the newest of the
    // kind whose title matches the trimmed title ignoring case.
    std::optional<MemoryEntry> existing(const std::optional<QString>& id, MemoryKind kind, const QString& title) const;
    // Adds or updates an entry; empty summary or body keep the old ones;
    // title, summary and body are cut to 80, 240 and 4000 characters. None
    // without a database or a title; throws SQLite::Failure when the write
    // fails.
    std::optional<MemoryEntry> save(const std::optional<QString>& id, MemoryKind kind, const QString& title,
                                    const QString& summary, const QString& body) const;
    // A new empty entry, or none when it could not be written.
    std::optional<MemoryEntry> insertBlank(MemoryKind kind, const QString& title) const;
    // Writes kind, title, summary and body stamped now; the title leaves
    // the forgotten list.
    void update(const MemoryEntry& entry) const;
    void unforget(const QString& title) const;
    // Deletes the entry and any older note it mirrors.
    void remove(const QString& id) const;
    // Puts the entry's title on the forgotten list, then deletes it, in one
    // write; throws SQLite::Failure, with nothing changed, when the entry
    // could not be deleted.
    void forget(const QString& id) const;
    // Puts an entry back whole, with its own update time.
    void restore(const MemoryEntry& entry) const;
    // Most recently forgotten first.
    QStringList forgottenTitles() const;
    int foldedTurns(const QString& threadID) const;
    void recordFold(const QString& threadID, int turns) const;
    // Tells the application that another process changed memory.
    void postChanged() const;

    static constexpr const char* changedNotification = "app.corbelia.coworker-memory-changed";
    static constexpr int titleLimit = 80, summaryLimit = 240, bodyLimit = 4000;

private:
    Library& m_library;
};

} // namespace corbelia
