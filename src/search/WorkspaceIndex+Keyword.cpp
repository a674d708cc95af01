#include "search/Graphemes.h"
#include "search/HybridRanking.h"
#include "search/IndexReader.h"
#include "search/Search.h"
#include "search/WorkspaceIndex.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"
#include "platform/Unicode.h"
#include "platform/SerialQueue.h"

#include <QPointer>
#include <algorithm>
#include <sqlite3.h>

namespace corbelia {

namespace {

constexpr int snippetWidth = 300;
constexpr int rowsPerItem = 3;
constexpr int overFetch = 12;
constexpr int boundScope = 400;
constexpr int fetchRows = 200;
constexpr int wideFetchRows = 1500;
constexpr int substringRows = 80;

bool isReady(SQLite& db)
{
    try {
        return !db.query<int>(QStringLiteral("SELECT 1 FROM index_meta WHERE key = 'chunks.ready'"), {},
                              [](SQLite::Statement&) { return 1; })
                    .empty();
    } catch (const SQLite::Failure&) {
        return false;
    }
}

struct MatchRow {
    qint64 chunk;
    QString nodeID; // empty where the chunk's item is read later, for the rows shown
    std::optional<qint64> page;
    double rank;
};

// The number of words the full-text index holds for a column of the row it
// is ranking: column_tokens(chunk_fts, 1) is 0 for an empty body, read from
// the index's own column sizes instead of the chunk's row.
void columnTokens(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
                  sqlite3_value** values)
{
    if (count != 1) {
        sqlite3_result_error(context, "column_tokens takes one column", -1);
        return;
    }
    int tokens = 0;
    if (const int rc = api->xColumnSize(fts, sqlite3_value_int(values[0]), &tokens); rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    sqlite3_result_int(context, tokens);
}

bool addColumnTokens(SQLite& db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) return false;
    fts5_api* api = nullptr;
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api && api->iVersion >= 2 &&
           api->xCreateFunction(api, "column_tokens", nullptr, columnTokens, nullptr) == SQLITE_OK;
}

// A statement that uses column_tokens, which a connection is given the first
// time one of its statements asks for it.
std::unique_ptr<SQLite::Statement> prepareWithColumnTokens(SQLite& db, const QString& sql)
{
    try {
        return db.prepare(sql);
    } catch (const SQLite::Failure&) {
        if (!addColumnTokens(db)) throw;
    }
    return db.prepare(sql);
}

std::vector<MatchRow> matchRows(SQLite& db, const QString& expression, const std::optional<QSet<QString>>& scope)
{
    const bool bound = scope && scope->size() <= boundScope;
    // A row whose body is empty ranks as 0.6 of its bm25. Without a bound,
    // the rows are ranked in the full-text index alone, a body read only
    // where the index holds no word of it, and the chunks are read for the
    // rows kept: reading the chunk of every match to compare its body took
    // most of a query's time. Without a scope, not even those: the caller
    // reads the items of the few rows it shows.
    QString sql;
    SQLite::Values values{expression};
    const int fetch = scope && !bound ? wideFetchRows : fetchRows;
    if (bound) {
        sql = QStringLiteral("SELECT c.id, c.node_id, c.page, bm25(chunk_fts, 2.0, 1.0) * (CASE WHEN c.body = '' THEN "
                             "0.6 ELSE 1.0 END) AS rank\n"
                             "FROM chunk_fts JOIN chunks c ON c.id = chunk_fts.rowid WHERE chunk_fts MATCH ?");
        QStringList marks;
        for (const QString& id : *scope) {
            marks << QStringLiteral("?");
            values.emplace_back(id);
        }
        sql += QStringLiteral(" AND c.node_id IN (") + marks.join(u',') + u')';
        sql += QStringLiteral(" ORDER BY rank LIMIT ") + QString::number(fetch);
    } else {
        const QString ranked = QStringLiteral("SELECT chunk_fts.rowid AS id, bm25(chunk_fts, 2.0, 1.0) * (CASE WHEN "
                                              "column_tokens(chunk_fts, 1) = 0 AND (SELECT e.body FROM chunks e WHERE "
                                              "e.id = chunk_fts.rowid) = '' THEN 0.6 ELSE 1.0 END) AS rank\n"
                                              "FROM chunk_fts WHERE chunk_fts MATCH ? ORDER BY rank LIMIT ") +
                               QString::number(fetch);
        sql = scope ? QStringLiteral("SELECT c.id, c.node_id, c.page, f.rank FROM (") + ranked +
                          QStringLiteral(") f JOIN chunks c ON c.id = f.id")
                    : QStringLiteral("SELECT id, NULL, NULL, rank FROM (") + ranked + u')';
    }
    std::vector<MatchRow> out;
    try {
        const std::unique_ptr<SQLite::Statement> s = bound ? db.prepare(sql) : prepareWithColumnTokens(db, sql);
        s->bind(values);
        while (s->step()) {
            MatchRow row{s->int_(0), s->isNull(1) ? QString() : s->string(1), s->int64(2), s->double_(3)};
            if (scope && !bound && !scope->contains(row.nodeID)) continue;
            out.push_back(std::move(row));
        }
    } catch (const SQLite::Failure&) {
        return {};
    }
    return out;
}

// Adds a pass's rows to the candidates, its best scoring `weight`.
int addCandidates(HybridRanking::Candidates& candidates, const std::vector<MatchRow>& rows, double weight)
{
    double best = rows.empty() ? -1 : rows.front().rank;
    for (const MatchRow& row : rows) best = std::min(best, row.rank);
    for (const MatchRow& row : rows) {
        if (candidates.contains(row.chunk)) continue;
        candidates.insert(row.chunk, {row.nodeID, row.page, best < 0 ? weight * row.rank / best : 0});
    }
    return int(rows.size());
}

std::vector<WorkspaceIndex::Found> substringSearch(SQLite& db, const QStringList& terms, int limit,
                                                   const std::optional<QSet<QString>>& scope)
{
    QString longest;
    qsizetype longestLength = -1;
    for (const QString& term : terms)
        if (const qsizetype length = Graphemes::countOf(term); length > longestLength) {
            longest = term;
            longestLength = length;
        }
    const auto [condition, value] = WorkspaceIndex::substringCondition(longest);
    std::vector<std::pair<QString, QString>> rows;
    try {
        rows = db.query<std::pair<QString, QString>>(
            QStringLiteral("SELECT node_id, text FROM node_text WHERE ") + condition + QStringLiteral(" LIMIT ") +
                QString::number(substringRows),
            {value}, [](SQLite::Statement& s) { return std::pair(s.string(0), s.string(1)); });
    } catch (const SQLite::Failure&) {
        return {};
    }
    std::vector<WorkspaceIndex::Found> out;
    for (const auto& [id, text] : rows) {
        if (scope && !scope->contains(id)) continue;
        WorkspaceIndex::Found found{.nodeID = id, .page = std::nullopt, .snippet = QString(), .score = 0};
        const std::vector<Search::Passage> passages = Search::passages(text, longest, snippetWidth, 1, false);
        if (!passages.empty()) {
            found.snippet = passages.front().text;
            if (passages.front().page) found.page = *passages.front().page;
        } else {
            found.snippet = Search::snippet(text, QString(), snippetWidth, false).text;
        }
        found.snippet = Search::squeeze(found.snippet);
        // Composed and lower-cased as the statement's own test, so that a text
        // written with combining accents counts the words it was found by.
        const QString lower = ulower(text);
        int present = 0;
        for (const QString& term : terms)
            if (lower.contains(term)) ++present;
        found.score = double(present) / double(terms.size());
        out.push_back(std::move(found));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    if (out.size() > size_t(limit + overFetch)) out.resize(size_t(limit + overFetch));
    return out;
}

std::vector<WorkspaceIndex::Found> rankedSearch(SQLite& db, const QString& query, const QStringList& terms, int limit,
                                                const std::optional<QSet<QString>>& scope)
{
    QStringList expressions;
    for (const QString& term : terms) expressions << WorkspaceIndex::ftsTerm(term);
    HybridRanking::Candidates candidates;
    int allRows = 0;
    if (terms.size() >= 2) allRows = addCandidates(candidates, matchRows(db, expressions.join(QStringLiteral(" AND ")), scope), 1.0);
    if (allRows < 2 * limit)
        addCandidates(candidates, matchRows(db, expressions.join(QStringLiteral(" OR ")), scope),
                      terms.size() >= 2 ? 0.7 : 1.0);
    const std::vector<HybridRanking::Ranked> ranked = HybridRanking::rank(candidates, query, scope, db);
    std::unique_ptr<SQLite::Statement> bodies;
    try {
        bodies = db.prepare(QStringLiteral("SELECT body, title, node_id, page FROM chunks WHERE id = ?"));
    } catch (const SQLite::Failure&) {
    }
    // The chunk's row, read once for its item (when the match left it to
    // be read) and its text.
    const auto read = [&](qint64 chunk) {
        if (!bodies) return false;
        try {
            bodies->bind({chunk});
            return bodies->step();
        } catch (const SQLite::Failure&) {
            return false;
        }
    };
    QHash<QString, int> perItem;
    std::vector<WorkspaceIndex::Found> out;
    for (const HybridRanking::Ranked& entry : ranked) {
        QString nodeID = entry.nodeID;
        std::optional<qint64> page = entry.page;
        bool found = false;
        if (nodeID.isEmpty()) {
            // A chunk gone since the match has no item to show.
            if (!(found = read(entry.chunk))) continue;
            nodeID = bodies->string(2);
            page = bodies->int64(3);
        }
        int& rows = perItem[nodeID];
        if (rows >= rowsPerItem) continue;
        ++rows;
        QString snippet;
        if (found || read(entry.chunk)) {
            const QString body = bodies->string(0);
            snippet = body.isEmpty() ? bodies->string(1) : WorkspaceIndex::snippet(body, terms, snippetWidth);
        }
        out.push_back({nodeID, page, snippet, entry.score});
        if (out.size() >= size_t(limit + overFetch)) break;
    }
    return out;
}

// The phrases of a literal query, each once, in the order of their first
// appearance, with how often the query has each.
struct LiteralPhrases {
    QStringList texts;
    QList<int> counts;
    bool evenly = true; // every phrase as often as every other
};

LiteralPhrases distinctPhrases(const QStringList& phrases)
{
    LiteralPhrases out;
    QHash<QString, qsizetype> at;
    for (const QString& phrase : phrases) {
        const auto found = at.constFind(phrase);
        if (found != at.constEnd()) {
            ++out.counts[*found];
            continue;
        }
        at.insert(phrase, out.texts.size());
        out.texts << phrase;
        out.counts << 1;
    }
    for (int count : std::as_const(out.counts)) out.evenly = out.evenly && count == out.counts.front();
    return out;
}

struct ChunkRow {
    qint64 chunk;
    QString nodeID;
    std::optional<qint64> page;
};

// The most phrases one full-text lookup is given. Each phrase of an AND
// costs the lookup a pass over the rows it is in, so a long query is asked
// by its rarest phrases first, and the rows they give are checked for the
// others a bound's worth at a time.
constexpr qsizetype mostPhrases = 12;
// Phrases are told apart as rare while they are in fewer rows than this.
constexpr int rarityCap = 64;

// The chunks (and their items and pages) whose bodies hold every phrase, of
// the kind when one is given.
std::vector<ChunkRow> chunksWithAll(SQLite& db, const LiteralPhrases& phrases, const std::optional<QString>& kind)
{
    const auto chunkRows = [&](const QString& sql, SQLite::Values values) {
        if (kind) values.emplace_back(*kind);
        return db.query<ChunkRow>(sql, values, [](SQLite::Statement& s) { return ChunkRow{s.int_(0), s.string(1), s.int64(2)}; });
    };
    const QString join = kind ? QStringLiteral(" JOIN nodes n ON n.id = c.node_id") : QString();
    const QString ofKind = kind ? QStringLiteral(" AND n.kind = ?") : QString();
    if (phrases.texts.size() <= mostPhrases)
        return chunkRows(QStringLiteral("SELECT c.id, c.node_id, c.page FROM chunk_fts JOIN chunks c ON c.id = "
                                        "chunk_fts.rowid") + join + QStringLiteral(" WHERE chunk_fts MATCH ?") + ofKind,
                         {WorkspaceIndex::literalMatch(phrases.texts)});
    // Rarest first: by the rows each is in, counted up to the cap; the
    // longer word first among equals.
    std::vector<std::pair<qint64, qsizetype>> order;
    const std::unique_ptr<SQLite::Statement> rows = db.prepare(
        QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM chunk_fts WHERE chunk_fts MATCH ? LIMIT %1)").arg(rarityCap));
    for (qsizetype i = 0; i < phrases.texts.size(); ++i) {
        rows->bind({WorkspaceIndex::literalMatch({phrases.texts[i]})});
        order.emplace_back(rows->step() ? rows->int_(0) : rarityCap, i);
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return phrases.texts[a.second].size() > phrases.texts[b.second].size();
    });
    QStringList seed;
    for (qsizetype i = 0; i < mostPhrases; ++i) seed << phrases.texts[order[size_t(i)].second];
    std::vector<ChunkRow> kept = chunkRows(QStringLiteral("SELECT c.id, c.node_id, c.page FROM chunk_fts JOIN chunks c ON "
                                                          "c.id = chunk_fts.rowid") +
                                               join + QStringLiteral(" WHERE chunk_fts MATCH ?") + ofKind,
                                           {WorkspaceIndex::literalMatch(seed)});
    // The rest, a bound at a time beside the rarest, which keep each lookup
    // to the few rows they are in.
    const std::unique_ptr<SQLite::Statement> check =
        db.prepare(QStringLiteral("SELECT rowid FROM chunk_fts WHERE chunk_fts MATCH ?"));
    for (size_t from = size_t(mostPhrases); from < order.size() && !kept.empty(); from += size_t(mostPhrases)) {
        QStringList asked = seed;
        for (size_t i = from; i < std::min(order.size(), from + size_t(mostPhrases)); ++i)
            asked << phrases.texts[order[i].second];
        check->bind({WorkspaceIndex::literalMatch(asked)});
        QSet<qint64> holding;
        while (check->step()) holding.insert(check->int_(0));
        std::erase_if(kept, [&](const ChunkRow& row) { return !holding.contains(row.chunk); });
    }
    return kept;
}

// The chunks that hold every phrase, ranked by the bm25 of the query with
// its repeats: bm25 is a sum over the query's phrases, and a repeated phrase
// adds its own part once for each copy, so each distinct phrase is scored
// alone (over the rows found, its weight in the whole table as it is in the
// full query) and counted as often as the query repeats it.
std::vector<ChunkRow> weightedRows(SQLite& db, const std::vector<ChunkRow>& found, const LiteralPhrases& phrases)
{
    std::vector<ChunkRow> rows = found;
    if (rows.empty()) return {};
    QHash<qint64, double> scores;
    qint64 low = rows.front().chunk, high = low;
    for (const ChunkRow& row : rows) {
        scores.insert(row.chunk, 0);
        low = std::min(low, row.chunk);
        high = std::max(high, row.chunk);
    }
    try {
        const std::unique_ptr<SQLite::Statement> part = db.prepare(
            QStringLiteral("SELECT rowid, bm25(chunk_fts, 2.0, 1.0) FROM chunk_fts WHERE chunk_fts MATCH ? AND rowid "
                           ">= ? AND rowid <= ?"));
        for (qsizetype i = 0; i < phrases.texts.size(); ++i) {
            part->bind({WorkspaceIndex::literalMatch({phrases.texts[i]}), low, high});
            while (part->step())
                if (const auto score = scores.find(part->int_(0)); score != scores.end())
                    *score += phrases.counts[i] * part->double_(1);
        }
    } catch (const SQLite::Failure&) {
        return {};
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const ChunkRow& a, const ChunkRow& b) {
        const double x = scores.value(a.chunk), y = scores.value(b.chunk);
        return x != y ? x < y : a.chunk < b.chunk;
    });
    return rows;
}

} // namespace

std::vector<WorkspaceIndex::Found> WorkspaceIndex::searchRows(SQLite& db, const QString& query, int limit,
                                                             const std::optional<QSet<QString>>& scope)
{
    const QStringList terms = queryTerms(query);
    if (terms.isEmpty() || limit < 1) return {};
    return isReady(db) ? rankedSearch(db, query, terms, limit, scope) : substringSearch(db, terms, limit, scope);
}

QSet<QString> WorkspaceIndex::expandScope(const QSet<QString>& scope, const Library& library)
{
    QSet<QString> out = scope;
    QStringList work(scope.begin(), scope.end());
    while (!work.isEmpty()) {
        const QString id = work.takeLast();
        for (const QString& child : library.children().value(id)) {
            if (out.contains(child)) continue;
            out.insert(child);
            work << child;
        }
    }
    return out;
}

void WorkspaceIndex::search(const QString& query, int limit, const std::optional<QSet<QString>>& within,
                            std::function<void(const Hits&)> then)
{
    CORBELIA_ASSERT_MAIN();
    const QStringList terms = queryTerms(query);
    if (terms.isEmpty() || limit < 1) {
        then({});
        return;
    }
    Library& library = Library::shared();
    std::optional<QSet<QString>> scope;
    if (within) scope = expandScope(*within, library);
    const QString path = library.databasePath();
    IndexReader::queue().async([query, limit, scope, path, then = std::move(then)]() mutable {
        std::vector<Found> rows;
        if (SQLite* db = IndexReader::connection(path)) {
            rows = searchRows(*db, query, limit, scope);
            IndexReader::searched();
        }
        onMain([rows = std::move(rows), limit, then = std::move(then)] {
            const Library& library = Library::shared();
            Hits hits;
            QHash<QString, int> perItem;
            for (const Found& row : rows) {
                if (!library.nodePtr(row.nodeID) || library.isTrashed(row.nodeID)) continue;
                int& accepted = perItem[row.nodeID];
                if (accepted >= rowsPerItem) continue;
                ++accepted;
                hits << row;
                if (hits.size() >= limit) break;
            }
            then(hits);
        });
    });
}

std::optional<std::vector<WorkspaceIndex::KeywordRow>>
WorkspaceIndex::keywordRows(SQLite& db, const QString& query, int limit, int width, const std::optional<QString>& kind,
                            const std::optional<std::function<bool(const QString&)>>& accept)
{
    const QStringList all = words(ulower(query));
    if (all.isEmpty()) return std::nullopt;
    for (const QString& word : all)
        if (hasUnspacedScript(word)) return std::nullopt;
    if (!isReady(db)) return std::nullopt;
    // Every word of the query must be in a chunk, but a repeated word asks
    // nothing new, and each copy of it costs the full-text index a pass over
    // every row that holds it for every other copy: a pasted passage of
    // common words took minutes. Each phrase is asked once; where the query
    // repeats some phrases more than others, bm25 counts each copy, so the
    // rows are ranked by that same weighted sum.
    const LiteralPhrases phrases = distinctPhrases(literalPhrases(query));
    QStringList terms = all;
    terms.removeDuplicates(); // the snippet's anchor is the same with or without repeats
    QString sql = QStringLiteral("SELECT c.id, c.node_id, c.page FROM chunk_fts JOIN chunks c ON c.id = chunk_fts.rowid");
    if (kind) sql += QStringLiteral(" JOIN nodes n ON n.id = c.node_id");
    sql += QStringLiteral("\nWHERE chunk_fts MATCH ?");
    if (kind) sql += QStringLiteral(" AND n.kind = ?");
    const qint64 firstLimit = std::max<qint64>(8 * qint64(limit), 400);
    SQLite::Values values{literalMatch(phrases.texts)};
    if (kind) values.emplace_back(*kind);
    std::unique_ptr<SQLite::Statement> bodies;
    try {
        bodies = db.prepare(QStringLiteral("SELECT body FROM chunks WHERE id = ?"));
    } catch (const SQLite::Failure&) {
    }
    std::vector<KeywordRow> out;
    QSet<QString> seen;
    bool rejected = false;
    // Steps through ranked chunk rows while fewer than `limit` are kept; the
    // number of rows stepped.
    const auto pass = [&](const std::function<std::optional<ChunkRow>()>& next) -> qint64 {
        qint64 delivered = 0;
        while (out.size() < size_t(limit)) {
            const std::optional<ChunkRow> row = next();
            if (!row) break;
            ++delivered;
            if (seen.contains(row->nodeID)) continue;
            seen.insert(row->nodeID);
            if (accept && !(*accept)(row->nodeID)) {
                rejected = true;
                continue;
            }
            QString body;
            if (bodies) try {
                    bodies->bind({row->chunk});
                    if (bodies->step()) body = bodies->string(0);
                } catch (const SQLite::Failure&) {
                }
            out.push_back({row->nodeID, row->page ? std::optional<int>(int(*row->page)) : std::nullopt,
                           snippet(body, terms, width)});
        }
        return delivered;
    };
    if (phrases.evenly && phrases.texts.size() <= mostPhrases) {
        sql += QStringLiteral(" ORDER BY bm25(chunk_fts, 2.0, 1.0)");
        const auto statementPass = [&](const QString& statement) -> qint64 {
            std::unique_ptr<SQLite::Statement> s;
            try {
                s = db.prepare(statement);
                s->bind(values);
            } catch (const SQLite::Failure&) {
                return 0;
            }
            return pass([&]() -> std::optional<ChunkRow> {
                try {
                    if (!s->step()) return std::nullopt;
                } catch (const SQLite::Failure&) {
                    return std::nullopt;
                }
                return ChunkRow{s->int_(0), s->string(1), s->int64(2)};
            });
        };
        const qint64 delivered = statementPass(sql + QStringLiteral(" LIMIT ") + QString::number(firstLimit));
        if (delivered == firstLimit && out.size() < size_t(limit) && rejected) statementPass(sql);
    } else {
        std::vector<ChunkRow> found;
        try {
            found = chunksWithAll(db, phrases, kind);
        } catch (const SQLite::Failure&) {
        }
        const std::vector<ChunkRow> ranked = weightedRows(db, found, phrases);
        const auto listPass = [&](size_t count) {
            size_t at = 0;
            return pass([&]() -> std::optional<ChunkRow> {
                if (at >= std::min(count, ranked.size())) return std::nullopt;
                return ranked[at++];
            });
        };
        const qint64 delivered = listPass(size_t(firstLimit));
        if (delivered == firstLimit && out.size() < size_t(limit) && rejected) listPass(ranked.size());
    }
    bool queued = false;
    try {
        queued = !db.query<int>(QStringLiteral("SELECT 1 FROM chunk_queue LIMIT 1"), {}, [](SQLite::Statement&) { return 1; })
                      .empty();
    } catch (const SQLite::Failure&) {
    }
    if (queued) {
        const auto [condition, value] = substringCondition(ulower(query));
        try {
            const std::vector<QString> ids = db.query<QString>(
                QStringLiteral("SELECT node_id FROM node_text WHERE node_id IN (SELECT node_id FROM chunk_queue LIMIT 500) "
                               "AND ") +
                    condition + QStringLiteral(" LIMIT 50"),
                {value}, [](SQLite::Statement& s) { return s.string(0); });
            for (const QString& id : ids) {
                if (seen.contains(id)) continue;
                seen.insert(id);
                if (!accept || (*accept)(id)) out.push_back({id, std::nullopt, QString()});
            }
        } catch (const SQLite::Failure&) {
        }
    }
    return out;
}

} // namespace corbelia
