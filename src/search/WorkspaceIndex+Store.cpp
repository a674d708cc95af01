#include "search/Graphemes.h"
#include "search/WorkspaceIndex.h"

#include "library/SQLite.h"

#include <QHash>
#include <sqlite3.h>
#include <utility>

namespace corbelia {

namespace {

constexpr qsizetype shortestEmbedded = 40;

QString reuseKey(const QString& title, const QString& body)
{
    return title + QChar(0x0001) + body;
}

// Binds text the caller keeps unchanged until the statement is bound again,
// without the copy SQLite otherwise makes of it.
void bindKept(SQLite::Statement& statement, int index, const QByteArray& utf8)
{
    sqlite3_bind_text(statement.raw(), index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

} // namespace

qint64 WorkspaceIndex::stableHash(const QString& text)
{
    quint64 value = 0xcbf29ce484222325ULL;
    const auto feed = [&value](quint8 byte) {
        value ^= quint64(byte);
        value *= 0x100000001b3ULL;
    };
    // ASCII is its own UTF-8: only what follows the first other character
    // is converted, which for most text is nothing.
    qsizetype ascii = 0;
    for (; ascii < text.size() && text[ascii].unicode() < 0x80; ++ascii) feed(quint8(text[ascii].unicode()));
    if (ascii < text.size())
        for (const char byte : QStringView(text).mid(ascii).toUtf8()) feed(quint8(byte));
    return qint64(value);
}

void WorkspaceIndex::storeChunks(SQLite& db, const std::vector<Work>& batch)
{
    // The full-text rows go in after the batch's chunks. FTS5 writes the
    // terms it holds in memory out as a new segment whenever a statement
    // opens a savepoint, as the removal of an item's old entries does;
    // interleaved, each chunk could become a segment of its own, and merging
    // those cost more than the rest of the store. Ids stay new, and an item's
    // old entries are deleted before its new ones arrive, so the index ends
    // the same. A chunk's title and body are turned into UTF-8 once for both
    // tables and kept here, declared before the statements bound to them.
    struct FullText {
        qint64 id;
        QByteArray title;
        QByteArray body;
    };
    std::vector<FullText> fullText;
    // Every statement is prepared once for the batch and bound again for each
    // item and chunk: preparing costs about as much as the writes themselves.
    const auto prepare = [&db](const char* sql) { return db.prepare(QString::fromLatin1(sql)); };
    // The new id is read from the connection rather than through RETURNING,
    // whose rows SQLite gathers in a table of their own for every chunk: that
    // cost several times as much as the insert itself.
    const std::unique_ptr<SQLite::Statement> insert =
        prepare("INSERT INTO chunks (node_id, page, ord, title, body, prose, vec) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const std::unique_ptr<SQLite::Statement> insertText =
        prepare("INSERT INTO chunk_fts (rowid, title, body) VALUES (?, ?, ?)");
    const std::unique_ptr<SQLite::Statement> storedHash = prepare("SELECT hash FROM chunk_state WHERE node_id = ?");
    const std::unique_ptr<SQLite::Statement> hasChunks = prepare("SELECT 1 FROM chunks WHERE node_id = ? LIMIT 1");
    const std::unique_ptr<SQLite::Statement> oldVectors =
        prepare("SELECT title, body, vec FROM chunks WHERE node_id = ? AND vec IS NOT NULL");
    const std::unique_ptr<SQLite::Statement> forgetText = prepare(
        "INSERT INTO chunk_fts (chunk_fts, rowid, title, body) SELECT 'delete', id, title, body FROM chunks WHERE node_id = ?");
    const std::unique_ptr<SQLite::Statement> forgetChunks = prepare("DELETE FROM chunks WHERE node_id = ?");
    const std::unique_ptr<SQLite::Statement> forgetState = prepare("DELETE FROM chunk_state WHERE node_id = ?");
    const std::unique_ptr<SQLite::Statement> keepState =
        prepare("INSERT OR REPLACE INTO chunk_state (node_id, hash) VALUES (?, ?)");
    const std::unique_ptr<SQLite::Statement> dequeue = prepare("DELETE FROM chunk_queue WHERE seq = ?");
    const auto runWith = [](SQLite::Statement& statement, const SQLite::Values& values) {
        statement.bind(values);
        statement.run();
    };
    for (const Work& work : batch) {
        storedHash->bind({work.nodeID});
        const std::optional<qint64> stored = storedHash->step() ? std::optional(storedHash->int_(0)) : std::nullopt;
        const bool unchanged = work.pieces && stored == work.hash;
        if (!unchanged) {
            QHash<QString, QByteArray> reuse;
            if (work.pieces) {
                oldVectors->bind({work.nodeID});
                while (oldVectors->step())
                    reuse.insert(reuseKey(oldVectors->string(0), oldVectors->string(1)),
                                 oldVectors->data(2).value_or(QByteArray("")));
            }
            // An item seen for the first time has nothing to take out; the
            // 'delete' command's INSERT ... SELECT would also push the text
            // gathered so far into a segment of its own.
            hasChunks->bind({work.nodeID});
            if (hasChunks->step()) {
                runWith(*forgetText, {work.nodeID});
                runWith(*forgetChunks, {work.nodeID});
            }
            if (!work.pieces) {
                runWith(*forgetState, {work.nodeID});
            } else {
                qint64 ord = 0;
                const QByteArray title = work.title.toUtf8();
                for (const Piece& piece : *work.pieces) {
                    const bool embeddable = work.prose && Graphemes::moreThan(piece.body, shortestEmbedded);
                    SQLite::Value vec;
                    if (embeddable)
                        if (const auto it = reuse.constFind(reuseKey(work.title, piece.body)); it != reuse.constEnd())
                            vec = *it;
                    FullText row{0, title, piece.body.toUtf8()};
                    insert->bind({work.nodeID, piece.page, ord++, {}, {}, embeddable ? 1 : 0, vec});
                    bindKept(*insert, 4, row.title);
                    bindKept(*insert, 5, row.body);
                    insert->run();
                    row.id = sqlite3_last_insert_rowid(db.handle());
                    fullText.push_back(std::move(row));
                }
                runWith(*keepState, {work.nodeID, work.hash});
            }
        }
        runWith(*dequeue, {work.seq});
    }
    for (const FullText& row : fullText) {
        insertText->bind({row.id, {}, {}});
        bindKept(*insertText, 2, row.title);
        bindKept(*insertText, 3, row.body);
        insertText->run();
    }
}

} // namespace corbelia
