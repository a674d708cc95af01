#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "library/SearchIndexing.h"


namespace corbelia {

namespace {

const char* const indexScript =
    "CREATE TABLE IF NOT EXISTS chunks (id INTEGER PRIMARY KEY, node_id TEXT NOT NULL, page INTEGER, ord INTEGER NOT NULL,\n"
    "  title TEXT NOT NULL, body TEXT NOT NULL, prose INTEGER NOT NULL DEFAULT 0, vec BLOB);\n"
    "CREATE INDEX IF NOT EXISTS chunks_node ON chunks(node_id);\n"
    "CREATE INDEX IF NOT EXISTS chunks_unembedded ON chunks(id) WHERE prose = 1 AND vec IS NULL;\n"
    "CREATE VIRTUAL TABLE IF NOT EXISTS chunk_fts USING fts5(title, body, content='chunks', content_rowid='id',\n"
    "  tokenize='unicode61 remove_diacritics 2');\n"
    "CREATE TABLE IF NOT EXISTS chunk_queue (seq INTEGER PRIMARY KEY, node_id TEXT NOT NULL UNIQUE);\n"
    "CREATE TABLE IF NOT EXISTS chunk_state (node_id TEXT PRIMARY KEY, hash INTEGER NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS index_meta (key TEXT PRIMARY KEY, value TEXT);";

#define QUEUE(expr) "INSERT INTO chunk_queue (node_id) VALUES (" expr ") ON CONFLICT (node_id) DO UPDATE SET seq = excluded.seq;"

const char* const triggerScript =
    "DROP TRIGGER IF EXISTS chunk_text_in;\n"
    "DROP TRIGGER IF EXISTS chunk_text_up;\n"
    "DROP TRIGGER IF EXISTS chunk_text_out;\n"
    "DROP TRIGGER IF EXISTS chunk_node_in;\n"
    "DROP TRIGGER IF EXISTS chunk_node_up;\n"
    "DROP TRIGGER IF EXISTS chunk_node_out;\n"
    "CREATE TRIGGER chunk_text_in AFTER INSERT ON node_text BEGIN " QUEUE("new.node_id") " END;\n"
    "CREATE TRIGGER chunk_text_up AFTER UPDATE ON node_text BEGIN " QUEUE("new.node_id") " END;\n"
    "CREATE TRIGGER chunk_text_out AFTER DELETE ON node_text BEGIN " QUEUE("old.node_id") " END;\n"
    "CREATE TRIGGER chunk_node_in AFTER INSERT ON nodes BEGIN " QUEUE("new.id") " END;\n"
    "CREATE TRIGGER chunk_node_up AFTER UPDATE OF title, parent_id, deleted_at ON nodes BEGIN "
    QUEUE("new.id")
    " INSERT INTO chunk_queue (node_id) SELECT id FROM nodes WHERE new.kind = 'folder' AND old.title IS NOT new.title"
    " AND parent_id = new.id ORDER BY id ON CONFLICT (node_id) DO UPDATE SET seq = excluded.seq; END;\n"
    "CREATE TRIGGER chunk_node_out AFTER DELETE ON nodes BEGIN " QUEUE("old.id") " END;\n"
    "INSERT INTO index_meta (key, value) VALUES ('chunks.queue.v2', '1');";

#undef QUEUE

const char* const backfillScript =
    "INSERT OR IGNORE INTO chunk_queue (node_id) SELECT id FROM nodes WHERE deleted_at IS NULL\n"
    "  ORDER BY CASE kind WHEN 'page' THEN 0 WHEN 'link' THEN 1 WHEN 'file' THEN 2 ELSE 3 END,\n"
    "  CASE WHEN instr(ifnull(path, ''), 'site-packages/') > 0 OR instr(ifnull(path, ''), 'node_modules/') > 0\n"
    "       THEN 1 ELSE 0 END,\n"
    "  updated_at DESC;\n"
    "INSERT INTO index_meta (key, value) VALUES ('chunks.v1', '1');";

// FTS5 merges its segments incrementally, a little after every transaction,
// by default once four of one size exist. The index commits a small segment
// every batch, and merging fours rewrote every term about once for each
// quadrupling of the index: most of the time a batch took. Merging sixteen at
// a time rewrites each term half as often, still a bounded amount per batch.
// The all-at-once merge is left for 64 segments of one size rather than its
// default 16: at 16 it would come before the incremental one and merge a
// whole level inside one batch's transaction.
const char* const mergeScript = "INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('automerge', 16);\n"
                                "INSERT INTO chunk_fts (chunk_fts, rank) VALUES ('crisismerge', 64);\n"
                                "INSERT INTO index_meta (key, value) VALUES ('chunks.merge.v1', '1');";

bool hasKey(SQLite& db, const char* key)
{
    return !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = ?"), {QString::fromLatin1(key)},
                          [](SQLite::Statement&) { return 1; })
                .empty();
}

} // namespace

void WorkspaceIndex::createIndexSchema(SQLite& db)
{
    db.exec(QString::fromUtf8(indexScript));
    db.transaction([&] {
        if (!hasKey(db, "chunks.queue.v2")) db.exec(QString::fromUtf8(triggerScript));
    });
    db.transaction([&] {
        if (!hasKey(db, "chunks.v1")) db.exec(QString::fromUtf8(backfillScript));
    });
    db.transaction([&] {
        if (!hasKey(db, "chunks.merge.v1")) db.exec(QString::fromUtf8(mergeScript));
    });
}

namespace {

// The index as the library asks for it.
class LibraryIndexing final : public SearchIndexing {
public:
    void createSchema(SQLite& db) override { WorkspaceIndex::createIndexSchema(db); }
    void schedule() override { WorkspaceIndex::shared().schedule(); }
    void hold() override { WorkspaceIndex::hold(); }
    void release() override { WorkspaceIndex::release(); }
    void start(Library& library) override { WorkspaceIndex::shared().start(library); }
    bool isVendored(const QString& path) const override { return WorkspaceIndex::isIgnoredPath(path); }
};

} // namespace

void WorkspaceIndex::registerWithLibrary()
{
    static LibraryIndexing indexing;
    Provided<SearchIndexing>::set(&indexing);
}

} // namespace corbelia
