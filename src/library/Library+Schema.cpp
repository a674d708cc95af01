// The library database's tables, indexes and column additions.

#include "library/Library.h"

#include "platform/Log.h"
#include "library/SearchIndexing.h"
#include "library/SQLite.h"

namespace corbelia {

namespace {

// Each statement is IF NOT EXISTS, so makeSchema can run the script on a new or an existing
// database alike. For the same reason an edit to a CREATE TABLE here leaves a table that already
// exists as it was: a later column needs a check and an ALTER in makeSchema. No foreign keys are
// declared; rows of the other tables belong to a node by node_id alone.
const char* const schemaScript =
    "CREATE TABLE IF NOT EXISTS spaces (\n"
    "  id TEXT PRIMARY KEY, slug TEXT NOT NULL, name TEXT NOT NULL, mode TEXT NOT NULL DEFAULT 'local', folder TEXT NOT NULL,\n"
    "  created_at REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS nodes (\n"
    "  id TEXT PRIMARY KEY, space_id TEXT NOT NULL, parent_id TEXT, kind TEXT NOT NULL, title TEXT NOT NULL, icon TEXT,\n"
    "  color TEXT NOT NULL DEFAULT 'gray', x REAL NOT NULL DEFAULT 0, y REAL NOT NULL DEFAULT 0, position TEXT NOT NULL,\n"
    "  path TEXT, created_at REAL NOT NULL, updated_at REAL NOT NULL, deleted_at REAL,\n"
    "  mime TEXT, byte_size INTEGER, width INTEGER, height INTEGER, url TEXT);\n"
    "CREATE INDEX IF NOT EXISTS nodes_parent ON nodes(space_id, parent_id);\n"
    "CREATE INDEX IF NOT EXISTS nodes_path ON nodes(path);\n"
    "CREATE TABLE IF NOT EXISTS pages (node_id TEXT PRIMARY KEY, doc TEXT NOT NULL, updated_at REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS links (node_id TEXT PRIMARY KEY, url TEXT NOT NULL, final_url TEXT, excerpt TEXT, readable TEXT);\n"
    "CREATE TABLE IF NOT EXISTS node_text (node_id TEXT PRIMARY KEY, source TEXT, text TEXT);\n"
    "CREATE TABLE IF NOT EXISTS link_bookmarks (node_id TEXT PRIMARY KEY, bookmark BLOB NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS forgotten_links (path TEXT PRIMARY KEY);\n"
    "CREATE TABLE IF NOT EXISTS went_away (node_id TEXT PRIMARY KEY, at REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS edit_originals (node_id TEXT PRIMARY KEY, path TEXT NOT NULL, bookmark BLOB, file_id INTEGER);\n"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);\n"
    "CREATE TABLE IF NOT EXISTS undo_journal (seq INTEGER PRIMARY KEY, name TEXT NOT NULL, at REAL NOT NULL, undone INTEGER NOT NULL DEFAULT 0,\n"
    "  step TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS page_history (node_id TEXT NOT NULL, seq INTEGER NOT NULL, doc TEXT NOT NULL, icon TEXT,\n"
    "  bytes INTEGER NOT NULL, at REAL NOT NULL, PRIMARY KEY (node_id, seq));";

// Kept apart from schemaScript because makeSchema runs it through tryRun, where a failure does not
// stop the rest. With node_id as the primary key of fan_members, an item can be in one fan at a
// time.
const char* const fansScript =
    "CREATE TABLE IF NOT EXISTS fans (id TEXT PRIMARY KEY, space_id TEXT NOT NULL, parent_id TEXT NULL, x REAL NOT NULL, y REAL NOT NULL,\n"
    "  title TEXT NOT NULL DEFAULT '', created_at REAL NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS fan_members (node_id TEXT PRIMARY KEY, fan_id TEXT NOT NULL, position INTEGER NOT NULL);";

QStringList columnNames(SQLite& db, const QString& table)
{
    const auto names = db.query<QString>(QStringLiteral("PRAGMA table_info(") + table + u')', {},
                                         [](SQLite::Statement& s) { return s.string(1); });
    return QStringList(names.begin(), names.end());
}

// The caller gets no result, so use it only for a statement the caller can go on without.
void tryRun(SQLite& db, const QString& sql)
{
    try {
        db.exec(sql);
    } catch (const SQLite::Failure&) {
        // Another process may have added the column in between.
    }
}

} // namespace

// The order matters: the tables must exist before their columns can be read or added. The first
// script runs outside tryRun, so its failure reaches the caller.
void Library::makeSchema(SQLite& db)
{
    db.exec(QString::fromUtf8(schemaScript));
    tryRun(db, QString::fromUtf8(fansScript));
    // SQLite has no ADD COLUMN IF NOT EXISTS, hence the look at the present columns first.
    const QStringList linkColumns = columnNames(db, QStringLiteral("links"));
    if (!linkColumns.contains(QStringLiteral("notes")))
        tryRun(db, QStringLiteral("ALTER TABLE links ADD COLUMN notes TEXT"));
    // The address the person typed, pasted or dropped here, as against one a
    // tool or an import saved: only that one may lead to their own network.
    if (!linkColumns.contains(QStringLiteral("typed_url")))
        tryRun(db, QStringLiteral("ALTER TABLE links ADD COLUMN typed_url TEXT"));
    // A database fresh from schemaScript has neither column and gets both here; on the next run
    // both are found and nothing is altered. Rows from before the change read NULL in them.
    const QStringList nodeColumns = columnNames(db, QStringLiteral("nodes"));
    if (!nodeColumns.contains(QStringLiteral("file_id")))
        tryRun(db, QStringLiteral("ALTER TABLE nodes ADD COLUMN file_id INTEGER"));
    if (!nodeColumns.contains(QStringLiteral("file_modified")))
        tryRun(db, QStringLiteral("ALTER TABLE nodes ADD COLUMN file_modified REAL"));
    // A failure of the search index is logged and goes no further, so the library's own tables
    // stay usable.
    if (SearchIndexing* index = SearchIndexing::current()) {
        try {
            index->createSchema(db);
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("workspace index schema: ") + failure.description());
        }
    }
}

} // namespace corbelia
