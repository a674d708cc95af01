#include "search/Graphemes.h"
#include "search/WorkspaceIndex.h"

#include "library/SQLite.h"

#include <QHash>

namespace corbelia {

namespace {

constexpr qsizetype shortestEmbedded = 40;

QString reuseKey(const QString& title, const QString& body)
{
    return title + QChar(0x0001) + body;
}

} // namespace

qint64 WorkspaceIndex::stableHash(const QString& text)
{
    quint64 value = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        value ^= quint64(quint8(byte));
        value *= 0x100000001b3ULL;
    }
    return qint64(value);
}

void WorkspaceIndex::storeChunks(SQLite& db, const std::vector<Work>& batch)
{
    const std::unique_ptr<SQLite::Statement> insert = db.prepare(QStringLiteral(
        "INSERT INTO chunks (node_id, page, ord, title, body, prose, vec) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    const std::unique_ptr<SQLite::Statement> insertText =
        db.prepare(QStringLiteral("INSERT INTO chunk_fts (rowid, title, body) VALUES (?, ?, ?)"));
    for (const Work& work : batch) {
        const std::vector<qint64> stored = db.query<qint64>(QStringLiteral("SELECT hash FROM chunk_state WHERE node_id = ?"),
                                                           {work.nodeID}, [](SQLite::Statement& s) { return s.int_(0); });
        const bool unchanged = work.pieces && !stored.empty() && stored.front() == work.hash;
        if (!unchanged) {
            QHash<QString, QByteArray> reuse;
            if (work.pieces) {
                const std::unique_ptr<SQLite::Statement> old =
                    db.prepare(QStringLiteral("SELECT title, body, vec FROM chunks WHERE node_id = ? AND vec IS NOT NULL"));
                old->bind({work.nodeID});
                while (old->step())
                    reuse.insert(reuseKey(old->string(0), old->string(1)), old->data(2).value_or(QByteArray("")));
            }
            db.run(QStringLiteral("INSERT INTO chunk_fts (chunk_fts, rowid, title, body) SELECT 'delete', id, title, body "
                                  "FROM chunks WHERE node_id = ?"),
                   {work.nodeID});
            db.run(QStringLiteral("DELETE FROM chunks WHERE node_id = ?"), {work.nodeID});
            if (!work.pieces) {
                db.run(QStringLiteral("DELETE FROM chunk_state WHERE node_id = ?"), {work.nodeID});
            } else {
                qint64 ord = 0;
                for (const Piece& piece : *work.pieces) {
                    const bool embeddable = work.prose && Graphemes::countOf(piece.body) > shortestEmbedded;
                    SQLite::Value vec;
                    if (embeddable)
                        if (const auto it = reuse.constFind(reuseKey(work.title, piece.body)); it != reuse.constEnd())
                            vec = *it;
                    insert->bind({work.nodeID, piece.page, ord++, work.title, piece.body, embeddable ? 1 : 0, vec});
                    if (insert->step()) {
                        const qint64 id = insert->int_(0);
                        while (insert->step()) {
                        }
                        insertText->bind({id, work.title, piece.body});
                        insertText->run();
                    }
                }
                db.run(QStringLiteral("INSERT OR REPLACE INTO chunk_state (node_id, hash) VALUES (?, ?)"),
                       {work.nodeID, work.hash});
            }
        }
        db.run(QStringLiteral("DELETE FROM chunk_queue WHERE seq = ?"), {work.seq});
    }
}

} // namespace corbelia
