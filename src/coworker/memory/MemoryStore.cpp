/*
 * Keeps the memory entries, and the records around them, in SQLite tables of the library's
 * database. Methods that read or write go through database(), which makes missing tables and
 * brings the older notes into step before it hands over the connection. Lookups of an entry go
 * through load() and its newest-first order, and save() picks its target with existing(). Writes
 * announce nothing by themselves: a caller that wants another process to hear of them calls
 * postChanged() afterwards.
 */
#include "coworker/memory/MemoryStore.h"

#include "library/Library.h"
#include "library/NodeText.h"
#include "library/SQLite.h"
#include "platform/DistributedNotifications.h"

#include <QUuid>

namespace corbelia {

namespace {

// database() runs this list only when coworker_memory_forgotten is missing, so a table added here
// reaches an existing database only if that check changes too. NOCASE on the forgotten title makes
// "Physics" and "physics" one row, for the replace in forget() as well as the delete in
// unforget().
const char* const tables[] = {
    "CREATE TABLE IF NOT EXISTS coworker_memory (id TEXT PRIMARY KEY, kind TEXT NOT NULL, title TEXT NOT NULL, "
    "summary TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', updated_at REAL NOT NULL, created_at REAL NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS coworker_memory_folds (thread_id TEXT PRIMARY KEY, turns INTEGER NOT NULL, at REAL "
    "NOT NULL)",
    "CREATE TABLE IF NOT EXISTS coworker_notes (id TEXT PRIMARY KEY, text TEXT NOT NULL, created_at REAL NOT NULL)",
    "CREATE TABLE IF NOT EXISTS coworker_memory_notes (id TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS coworker_memory_forgotten (title TEXT PRIMARY KEY COLLATE NOCASE, kind TEXT NOT "
    "NULL, at REAL NOT NULL)",
};

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Columns are read by position, so the SELECT in load() must keep the order id, kind, title,
// summary, body, updated_at. A kind that isn't recognised is read as a topic, which keeps the
// entry visible rather than dropping it.
MemoryEntry readEntry(SQLite::Statement& row)
{
    MemoryEntry entry;
    entry.id = row.string(0);
    entry.kind = MemoryKinds::fromRaw(row.string(1)).value_or(MemoryKind::topic);
    entry.title = row.string(2);
    entry.summary = row.string(3);
    entry.body = row.string(4);
    entry.updatedAt = row.isNull(5) ? Date::now() : Date::fromSeconds(row.double_(5));
    return entry;
}

// The first failing statement ends the body, so statements grouped in one call depend on those
// before them; steps that should go on regardless need calls of their own. Exceptions other than
// SQLite::Failure pass through.
void ignoringErrors(const std::function<void()>& body)
{
    try {
        body();
    } catch (const SQLite::Failure&) {
    }
}

// A note the tool server's undo deleted takes its entry with it; a note
// mirrored once is never mirrored again, so edits to its entry stay.
void mirrorNotes(SQLite& db)
{
    ignoringErrors([&] {
        // This runs at every database() call, so a read comes first and the writes happen only
        // when there is something to mirror.
        if (MemoryStore::exists(
                QStringLiteral("SELECT 1 FROM coworker_notes WHERE id NOT IN (SELECT id FROM coworker_memory_notes)"),
                db)) {
            // The note's id becomes the entry's id, which is how the two are matched later. A note
            // of 90 characters gives a title of its first 60 and a summary of all 90; one of 60 or
            // fewer is all title, with an empty summary.
            db.run(QStringLiteral(
                "INSERT OR IGNORE INTO coworker_memory (id, kind, title, summary, body, updated_at, created_at)\n"
                "SELECT id, 'profile', substr(text, 1, 60), CASE WHEN length(text) > 60 THEN text ELSE '' END, '', "
                "created_at, created_at FROM coworker_notes\nWHERE id NOT IN (SELECT id FROM coworker_memory_notes)"));
            // Marked after the entries are in: if that insert fails, this line is skipped and the
            // notes are tried again at the next call.
            db.run(QStringLiteral("INSERT OR IGNORE INTO coworker_memory_notes (id) SELECT id FROM coworker_notes"));
        }
    });
    ignoringErrors([&] {
        if (MemoryStore::exists(
                QStringLiteral("SELECT 1 FROM coworker_memory_notes WHERE id NOT IN (SELECT id FROM coworker_notes)"),
                db)) {
            // Entries go before the marks, because the marks are what tells which entries came
            // from a note that is now gone.
            db.run(QStringLiteral("DELETE FROM coworker_memory WHERE id IN (SELECT id FROM coworker_memory_notes WHERE "
                                  "id NOT IN (SELECT id FROM coworker_notes))"));
            db.run(QStringLiteral("DELETE FROM coworker_memory_notes WHERE id NOT IN (SELECT id FROM coworker_notes)"));
        }
    });
}

} // namespace

SQLite* MemoryStore::database() const
{
    // Null while the library has no open connection; the methods here then return an empty result
    // or do nothing.
    SQLite* db = m_library.db();
    if (!db) return nullptr;
    // Asked of the database itself, not kept per connection: a process may
    // open more than one library, one after another, and a new connection
    // can take the address of one closed before it.
    const bool made = exists(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                            "'coworker_memory_forgotten'"),
                             *db);
    // Made one by one, so a failure on one table doesn't keep the others from being made. IF NOT
    // EXISTS makes it harmless when the other process got there first.
    if (!made)
        for (const char* table : tables) ignoringErrors([&] { db->exec(QString::fromUtf8(table)); });
    mirrorNotes(*db);
    return db;
}

// The query is set into the SQL text as it stands and has no bound values. An error reads as "no",
// which makes database() try its creation statements again and mirrorNotes leave its step out.
bool MemoryStore::exists(const QString& query, SQLite& db)
{
    try {
        const std::vector<bool> rows = db.query<bool>(QStringLiteral("SELECT EXISTS (") + query + u')', {},
                                                      [](SQLite::Statement& row) { return row.int_(0) != 0; });
        return !rows.empty() && rows.front();
    } catch (const SQLite::Failure&) {
        return false;
    }
}

MemoryEntries MemoryStore::load() const
{
    SQLite* db = database();
    if (!db) return {};
    try {
        const std::vector<MemoryEntry> rows = db->query<MemoryEntry>(
            QStringLiteral("SELECT id, kind, title, summary, body, updated_at FROM coworker_memory ORDER BY "
                           "updated_at DESC"),
            {}, readEntry);
        return MemoryEntries(rows.cbegin(), rows.cend());
    } catch (const SQLite::Failure&) {
        return {};
    }
}

// Goes through load() and scans, so a read error looks the same as an id that isn't there.
std::optional<MemoryEntry> MemoryStore::entry(const QString& id) const
{
    for (const MemoryEntry& entry : load())
        if (entry.id == id) return entry;
    return std::nullopt;
}

std::optional<MemoryEntry> MemoryStore::existing(const std::optional<QString>& id, MemoryKind kind,
                                                 const QString& title) const
{
    const QString trimmed = title.trimmed();
    const MemoryEntries entries = load();
    // An id that matches nothing isn't an error: the search falls through to kind and title. If
    // that fails too, save() makes a new entry under a fresh id, not the one given.
    if (id)
        for (const MemoryEntry& entry : entries)
            if (entry.id == *id) return entry;
    for (const MemoryEntry& entry : entries)
        if (entry.kind == kind && entry.title.compare(trimmed, Qt::CaseInsensitive) == 0) return entry;
    return std::nullopt;
}

std::optional<MemoryEntry> MemoryStore::save(const std::optional<QString>& id, MemoryKind kind, const QString& title,
                                             const QString& summary, const QString& body) const
{
    SQLite* db = database();
    if (!db) return std::nullopt;
    const QString trimmed = title.trimmed();
    const std::optional<MemoryEntry> found = existing(id, kind, trimmed);
    MemoryEntry entry;
    if (found) {
        entry = *found;
    } else {
        entry.id = newID();
        entry.title = trimmed;
    }
    // A blank title keeps the title of a found entry; for a new one it stays empty, and the next
    // line gives up before anything is written.
    if (!trimmed.isEmpty()) entry.title = firstCharacters(trimmed, titleLimit);
    if (entry.title.isEmpty()) return std::nullopt;
    // The given kind wins even over an entry found by id, so a save can move an entry from topic
    // to project.
    entry.kind = kind;
    const QString newSummary = summary.trimmed();
    const QString newBody = body.trimmed();
    if (!newSummary.isEmpty()) entry.summary = firstCharacters(newSummary, summaryLimit);
    if (!newBody.isEmpty()) entry.body = firstCharacters(newBody, bodyLimit);
    entry.updatedAt = Date::now();
    // One statement serves both cases: a new id inserts, a known one updates. created_at is left
    // out of the update list, so the first creation time stays. Nothing catches a failure here, so
    // it reaches the caller.
    db->run(
        QStringLiteral("INSERT INTO coworker_memory (id, kind, title, summary, body, updated_at, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)\nON CONFLICT(id) DO UPDATE SET kind = excluded.kind, title = "
                       "excluded.title, summary = excluded.summary, body = excluded.body, updated_at = "
                       "excluded.updated_at"),
        {entry.id, MemoryKinds::raw(entry.kind), entry.title, entry.summary, entry.body, entry.updatedAt, Date::now()});
    return entry;
}

// The title is stored as given, without the trimming and cutting that save() does.
std::optional<MemoryEntry> MemoryStore::insertBlank(MemoryKind kind, const QString& title) const
{
    SQLite* db = database();
    if (!db) return std::nullopt;
    MemoryEntry entry;
    entry.id = newID();
    entry.kind = kind;
    entry.title = title;
    entry.updatedAt = Date::now();
    try {
        db->run(QStringLiteral("INSERT INTO coworker_memory (id, kind, title, summary, body, updated_at, created_at) "
                               "VALUES (?, ?, ?, '', '', ?, ?)"),
                {entry.id, MemoryKinds::raw(kind), title, entry.updatedAt, entry.updatedAt});
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
    return entry;
}

// The entry's own updatedAt is ignored in favour of the present time. When the id no longer exists
// the UPDATE matches no row, so a late edit can't bring a deleted entry back.
void MemoryStore::update(const MemoryEntry& entry) const
{
    SQLite* db = database();
    if (!db) return;
    ignoringErrors([&] {
        db->run(
            QStringLiteral(
                "UPDATE coworker_memory SET kind = ?, title = ?, summary = ?, body = ?, updated_at = ? WHERE id = ?"),
            {MemoryKinds::raw(entry.kind), entry.title, entry.summary, entry.body, Date::now(), entry.id});
    });
    unforget(entry.title);
}

void MemoryStore::unforget(const QString& title) const
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return;
    SQLite* db = database();
    if (!db) return;
    ignoringErrors(
        [&] { db->run(QStringLiteral("DELETE FROM coworker_memory_forgotten WHERE title = ?"), {trimmed}); });
}

// Unlike forget(), this leaves no trace on the forgotten list.
void MemoryStore::remove(const QString& id) const
{
    SQLite* db = database();
    if (!db) return;
    ignoringErrors([&] {
        db->run(QStringLiteral("DELETE FROM coworker_memory WHERE id = ?"), {id});
        db->run(QStringLiteral("DELETE FROM coworker_notes WHERE id = ?"), {id});
    });
}

void MemoryStore::forget(const QString& id) const
{
    SQLite* db = database();
    if (!db) return;
    // One write: no reader (the other process, a panel reloading) sees the
    // title forgotten while its entry still stands, or the reverse. The
    // entry's delete failing undoes the whole write and is thrown, so that
    // an entry still there is never reported forgotten.
    db->transaction([&] {
        // Read inside the transaction, so the title recorded is that of the row deleted below. An
        // unknown id records nothing, and the deletes then match no rows.
        if (const std::optional<MemoryEntry> found = entry(id))
            ignoringErrors([&] {
                // A failure here is passed over, as the deletion matters more than the record of
                // it. Forgetting a title again replaces its row with a new time, which moves it to
                // the front of forgottenTitles().
                db->run(QStringLiteral(
                            "INSERT OR REPLACE INTO coworker_memory_forgotten (title, kind, at) VALUES (?, ?, ?)"),
                        {found->title, MemoryKinds::raw(found->kind), Date::now()});
            });
        db->run(QStringLiteral("DELETE FROM coworker_memory WHERE id = ?"), {id});
        db->run(QStringLiteral("DELETE FROM coworker_notes WHERE id = ?"), {id});
    });
}

void MemoryStore::restore(const MemoryEntry& entry) const
{
    SQLite* db = database();
    if (!db) return;
    // The entry comes back and leaves the forgotten list in one write.
    ignoringErrors([&] {
        db->transaction([&] {
            ignoringErrors([&] {
                // Uses the entry's old id, so references to it hold again. load() doesn't read the
                // creation time, so the update time is written in its place.
                db->run(QStringLiteral("INSERT OR REPLACE INTO coworker_memory (id, kind, title, summary, body, "
                                       "updated_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {entry.id, MemoryKinds::raw(entry.kind), entry.title, entry.summary, entry.body,
                         entry.updatedAt, entry.updatedAt});
                // A mark left behind without its note would make the next mirrorNotes delete the
                // entry just put back.
                db->run(QStringLiteral("DELETE FROM coworker_memory_notes WHERE id = ?"), {entry.id});
            });
            unforget(entry.title);
        });
    });
}

QStringList MemoryStore::forgottenTitles() const
{
    SQLite* db = database();
    if (!db) return {};
    try {
        const std::vector<QString> rows =
            db->query<QString>(QStringLiteral("SELECT title FROM coworker_memory_forgotten ORDER BY at DESC"), {},
                               [](SQLite::Statement& row) { return row.string(0); });
        return QStringList(rows.cbegin(), rows.cend());
    } catch (const SQLite::Failure&) {
        return {};
    }
}

// An unknown conversation and a failed read both give 0, as if nothing had been folded yet.
int MemoryStore::foldedTurns(const QString& threadID) const
{
    SQLite* db = database();
    if (!db) return 0;
    try {
        const std::vector<int> rows =
            db->query<int>(QStringLiteral("SELECT turns FROM coworker_memory_folds WHERE thread_id = ?"), {threadID},
                           [](SQLite::Statement& row) { return int(row.int_(0)); });
        return rows.empty() ? 0 : rows.front();
    } catch (const SQLite::Failure&) {
        return 0;
    }
}

// Stores the total reached, not an addition: recording 6 and then 10 for one conversation leaves a
// single row, and foldedTurns() gives 10.
void MemoryStore::recordFold(const QString& threadID, int turns) const
{
    SQLite* db = database();
    if (!db) return;
    ignoringErrors([&] {
        db->run(QStringLiteral("INSERT OR REPLACE INTO coworker_memory_folds (thread_id, turns, at) VALUES (?, ?, ?)"),
                {threadID, turns, Date::now()});
    });
}

void MemoryStore::postChanged() const
{
    // The library's root goes with the notification, so a listener can tell which library it
    // concerns.
    DistributedNotifications::shared().post(QString::fromUtf8(changedNotification), m_library.root());
}

} // namespace corbelia
