// The plain text of pages and links in node_text, which literal search and
// the workspace index read.

#include "library/NodeText.h"

#include "library/PageSaving.h"
#include "library/SQLite.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace corbelia {

namespace {

constexpr qsizetype linkTextLimit = 200000;
constexpr size_t textBatch = 200;

// A member that is an array of objects only; anything else counts as empty.
QJsonArray objectList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray()) return {};
    const QJsonArray list = value.toArray();
    for (const QJsonValue& item : list)
        if (!item.isObject()) return {};
    return list;
}

// Whitespace and line breaks at both ends.
QString trimmedLines(const QString& text)
{
    const auto blank = [](QChar c) { return c.isSpace(); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

} // namespace

QString linkText(const QString& notes, const QString& excerpt, const QString& readable)
{
    // The order matters once the limit cuts the end off: notes come first and the long readable
    // text is last. Empty parts are left out, so notes "a" and readable "b" give "a\nb" without a
    // blank line.
    QStringList parts;
    for (const QString& part : {notes, excerpt, readable})
        if (!part.isEmpty()) parts.push_back(part);
    return firstCharacters(parts.join(u'\n'), linkTextLimit);
}

QString blockLineText(const QJsonObject& block)
{
    QString line;
    // Reads the block's direct children and does not descend into their own content. The pieces
    // are joined without a separator, so "Hel" and "lo" read as "Hello".
    for (const QJsonValue& child : objectList(block, QStringLiteral("content"))) {
        const QJsonObject object = child.toObject();
        const QJsonValue text = object.value(QStringLiteral("text"));
        if (!object.isEmpty() && text.isString()) line += text.toString();
    }
    return line;
}

QString plainLines(const QString& pageJSON)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(pageJSON.toUtf8());
    // Text that does not parse gives a null document, which is not an object, so broken JSON
    // yields an empty text as well.
    if (!parsed.isObject()) return QString();
    QStringList lines;
    // A block without text still adds an empty line: "a", an empty block and "b" give "a\n\nb".
    // Such lines at either end are trimmed off below.
    for (const QJsonValue& block : objectList(parsed.object(), QStringLiteral("content")))
        lines.push_back(blockLineText(block.toObject()));
    return trimmedLines(lines.join(u'\n'));
}

void storeNodeTexts(const std::vector<NodeTextRow>& rows, const QString& source, SQLite& db, bool upsert)
{
    if (rows.empty()) return;
    // The upsert skips rows that already hold the same source and text, so they are not written
    // again. IS NOT also compares NULL, which clearNodeText leaves in text; with <> such a row
    // would not be updated. Without upsert a row already there wins.
    const QString sql =
        upsert ? QStringLiteral("INSERT INTO node_text (node_id, source, text) VALUES (?, ?, ?) ON CONFLICT(node_id) "
                                "DO UPDATE\nSET source = excluded.source, text = excluded.text WHERE source IS NOT "
                                "excluded.source OR text IS NOT excluded.text")
               : QStringLiteral("INSERT OR IGNORE INTO node_text (node_id, source, text) VALUES (?, ?, ?)");
    // Each batch has its own transaction and its own catch, so a failure is logged and the later
    // batches still run: 450 rows go as 200, 200 and 50.
    for (size_t start = 0; start < rows.size(); start += textBatch) {
        const size_t end = std::min(rows.size(), start + textBatch);
        try {
            db.transaction([&] {
                auto statement = db.prepare(sql);
                for (size_t i = start; i < end; ++i) {
                    statement->bind({rows[i].first, source, rows[i].second});
                    statement->run();
                }
            });
        } catch (const SQLite::Failure& failure) {
            log(QStringLiteral("index ") + source + QStringLiteral("s: ") + failure.description());
        }
    }
}

void clearNodeText(const QStringList& ids, SQLite& db)
{
    // The row stays, with source 'none', instead of being deleted: backfillPageTexts picks pages
    // that have no row here, so a cleared page is not filled again by it.
    auto clearText = db.prepare(QStringLiteral("UPDATE node_text SET source = 'none', text = NULL WHERE node_id = ?"));
    auto dropIndexed = db.prepare(QStringLiteral(
        "INSERT INTO chunk_fts (chunk_fts, rowid, title, body) SELECT 'delete', id, title, body FROM chunks WHERE "
        "node_id = ?"));
    auto dropChunks = db.prepare(QStringLiteral("DELETE FROM chunks WHERE node_id = ?"));
    auto dropState = db.prepare(QStringLiteral("DELETE FROM chunk_state WHERE node_id = ?"));
    for (const QString& id : ids) {
        // The order is binding: the full-text 'delete' command needs the title and body that were
        // indexed and reads them from chunks, so it must run before those rows are deleted. No
        // transaction is opened here, so whether the steps stand or fall together is up to the
        // caller.
        for (SQLite::Statement* statement : {clearText.get(), dropIndexed.get(), dropChunks.get(), dropState.get()}) {
            statement->bind({id});
            statement->run();
        }
    }
}

namespace {

// A failing read counts as no rows.
std::vector<NodeTextRow> readTextRows(SQLite& db, const QString& sql,
                                      const std::function<NodeTextRow(SQLite::Statement&)>& row)
{
    try {
        return db.query<NodeTextRow>(sql, {}, row);
    } catch (const SQLite::Failure&) {
        // storeNodeTexts returns at once on an empty list, so a backfill whose read failed writes
        // nothing.
        return {};
    }
}

} // namespace

void backfillPageTexts(SQLite& db)
{
    // The left join keeps pages that have no node_text row, so a repeated run takes up just those
    // still lacking one. All rows are read before the first is written; one added in between is
    // left alone, as upsert is false.
    const auto rows = readTextRows(
        db,
        QStringLiteral("SELECT p.node_id, ") + PageSaving::docWithinLimit(QStringLiteral("p.doc")) +
            QStringLiteral(" FROM pages p JOIN nodes n ON n.id = p.node_id LEFT JOIN node_text t ON "
                           "t.node_id = p.node_id\nWHERE n.kind = 'page' AND t.node_id IS NULL"),
        [](SQLite::Statement& s) { return NodeTextRow(s.string(0), PageSaving::indexText(s.string(1))); });
    storeNodeTexts(rows, QStringLiteral("page"), db, false);
}

void backfillLinkTexts(SQLite& db)
{
    // Unlike pages, links are read whether or not they have a row, and the upsert then writes
    // those whose text differs. The coalesce calls turn NULL columns into empty parts, which
    // linkText leaves out.
    const auto rows = readTextRows(
        db,
        QStringLiteral("SELECT l.node_id, coalesce(l.notes, ''), coalesce(l.excerpt, ''), coalesce(l.readable, '') "
                       "FROM links l JOIN nodes n ON n.id = l.node_id\nWHERE n.kind = 'link'"),
        [](SQLite::Statement& s) { return NodeTextRow(s.string(0), linkText(s.string(1), s.string(2), s.string(3))); });
    storeNodeTexts(rows, QStringLiteral("link"), db, true);
}

} // namespace corbelia
