/*
 * Finds items by their notes and extracted text and adds them after the title hits. The palette's
 * search does this in stages: a delayed timer hands a pass to the reader queue, which reads the
 * database, and the results are posted back to this object, where they are merged with the
 * library's nodes. Where the keyword index gives no answer, ids are queried kind by kind and the
 * passages are read in a further trip to the reader. The generation is checked along the way, so a
 * superseded pass ends without delivering. The synchronous search follows the same order in a
 * single call.
 */
#include "search/Search.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "search/WorkspaceIndex.h"

#include <QTimer>

namespace corbelia {

namespace {

// Widths of the passages cut for the palette's search and for the
// synchronous one.
constexpr int findNoteWidth = 120;
constexpr int findIndexWidth = 120;
constexpr int findTextWidth = 200;
constexpr int hitsWidth = 300;
constexpr int textPassDelayMs = 90;

bool hasNonASCII(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 128) return true;
    return false;
}

// A failed query counts as no matches, so the other kinds can still contribute theirs.
std::vector<QString> idsOf(SQLite& db, const QString& sql, const SQLite::Values& values)
{
    try {
        return db.query<QString>(sql, values, [](SQLite::Statement& s) { return s.string(0); });
    } catch (const SQLite::Failure&) {
        return {};
    }
}

// Null both when the item has no row and when its stored text is NULL, so callers need a single
// test.
std::optional<QString> storedText(SQLite& db, const QString& id)
{
    try {
        const auto rows = db.query<std::optional<QString>>(QStringLiteral("SELECT text FROM node_text WHERE node_id = ?"),
                                                           {id}, [](SQLite::Statement& s) { return s.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const SQLite::Failure&) {
        return std::nullopt;
    }
}

// Items the index has not chunked yet come without a passage: it is cut
// from their extracted text, as without the index.
void fillQueuedSnippets(SQLite& db, std::vector<WorkspaceIndex::KeywordRow>& rows, const QString& query, int width,
                        bool trimLead)
{
    for (WorkspaceIndex::KeywordRow& row : rows) {
        if (!row.snippet.isEmpty()) continue;
        const std::optional<QString> text = storedText(db, row.id);
        if (!text) continue;
        // If the query does not stand in the text, this yields the head of the text rather than
        // nothing.
        const Search::Passage cut = Search::snippet(*text, query, width, trimLead);
        row.snippet = cut.text;
        row.page = cut.page;
    }
}

} // namespace

Search::Condition Search::textCondition(const QString& query)
{
    // Past ASCII, LIKE would not fold case; ulower folds the text the way
    // the query was folded.
    if (hasNonASCII(query)) return {QStringLiteral("instr(ulower(t.text), ?) > 0"), query};
    QString escaped = query;
    // The backslash is doubled first; done later, it would also double the ones put before % and
    // _. The query 50%_a becomes the pattern %50\%\_a%, which matches those characters literally.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return {QStringLiteral("t.text LIKE ? ESCAPE '\\'"), u'%' + escaped + u'%'};
}

// Its first placeholder takes the kind and the second the condition's argument, so values must be
// bound in that order.
QString Search::kindQuery(const QString& condition)
{
    return QStringLiteral("SELECT t.node_id FROM node_text t JOIN nodes n ON n.id = t.node_id\n"
                          "WHERE n.kind = ? AND n.deleted_at IS NULL AND ") +
           condition + QStringLiteral("\nORDER BY n.updated_at DESC, n.id");
}

std::vector<Search::NoteRow> Search::noteHits(SQLite& db, const QString& query, const Condition& condition, int width,
                                              bool trimLeadOn)
{
    QString noteCondition = condition.sql;
    noteCondition.replace(QStringLiteral("t.text"), QStringLiteral("f.notes"));
    const QString sql = QStringLiteral("SELECT f.node_id, f.notes FROM file_notes f JOIN nodes n ON n.id = f.node_id\n"
                                       "WHERE n.deleted_at IS NULL AND ") +
                        noteCondition + QStringLiteral("\nORDER BY f.updated_at DESC LIMIT 30");
    std::vector<NoteRow> rows;
    try {
        db.query<int>(sql, {condition.argument}, [&](SQLite::Statement& s) {
            rows.push_back({s.string(0), snippet(s.string(1), query, width, trimLeadOn).text});
            return 0;
        });
    } catch (const SQLite::Failure&) {
        return {};
    }
    return rows;
}

// Reads the library's nodes, so the passes call it after returning from the reader. An item
// already listed, for example by its title, keeps its existing hit.
void Search::addNotes(Hits& list, const std::vector<NoteRow>& notes, const Pass& pass) const
{
    for (const NoteRow& row : notes) {
        if (list.size() >= pass.limit) break;
        const Node* node = m_library.nodePtr(row.id);
        if (!node || !pass.filters.node(*node)) continue;
        if (std::any_of(list.begin(), list.end(), [&](const Hit& h) { return h.id == row.id; })) continue;
        list << Hit{node->id, *node, row.snippet, std::nullopt};
    }
}

// Returns true only when a hit was appended. Callers rely on that to fill in the passage through
// list.back(); after a refusal, the last hit belongs to another item.
bool Search::addTextRow(Hits& list, const QString& id, const Pass& pass) const
{
    if (list.size() >= pass.limit) return false;
    const Node* node = m_library.nodePtr(id);
    if (!node || !pass.filters.node(*node)) return false;
    // The title stage ranked those; one that missed the best titles is not
    // brought back through its text.
    if (normalized(node->title).contains(pass.query)) return false;
    if (std::any_of(list.begin(), list.end(), [&](const Hit& h) { return h.id == id; })) return false;
    list << Hit{node->id, *node, std::nullopt, std::nullopt};
    return true;
}

void Search::startTextStage(Pass pass)
{
    auto held = std::make_shared<Pass>(std::move(pass));
    QTimer::singleShot(textPassDelayMs, this, [this, held] {
        // A query typed within the delay makes this pass stale, and it then costs no database
        // work.
        if (!isCurrent(held->generation)) return;
        m_reader.async([this, held]() mutable { textPass(std::move(held)); });
    });
}

// Runs on the reader queue with its own connection. It leaves the library's nodes alone;
// everything that needs them is in the closures posted back to this object.
void Search::textPass(std::shared_ptr<Pass> pass)
{
    if (!isCurrent(pass->generation)) return;
    SQLite& db = *m_readDB;
    std::vector<NoteRow> notes;
    if (!pass->kind || *pass->kind == NodeKind::file)
        notes = noteHits(db, pass->query, pass->condition, findNoteWidth, true);
    const std::optional<QString> kindWord = pass->kind ? std::optional(toText(*pass->kind)) : std::nullopt;
    // Three times the limit is asked for because addTextRow refuses rows, such as those whose
    // title already contains the query. With a limit of 20, up to 60 are requested.
    if (auto rows = WorkspaceIndex::keywordRows(db, pass->query, pass->limit * 3, findIndexWidth, kindWord,
                                                pass->filters.ids)) {
        if (!isCurrent(pass->generation)) return;
        fillQueuedSnippets(db, *rows, pass->query, findTextWidth, true);
        QMetaObject::invokeMethod(
            this,
            [this, pass = std::move(pass), notes, rows = std::move(*rows)] {
                // The query may have changed while the closure waited in the event queue, so the
                // generation is compared once more before anything is delivered.
                if (m_generation != pass->generation) return;
                Hits list = pass->titleHits;
                addNotes(list, notes, *pass);
                for (const WorkspaceIndex::KeywordRow& row : rows)
                    if (addTextRow(list, row.id, *pass)) {
                        if (!row.snippet.isEmpty()) list.back().snippet = row.snippet;
                        list.back().page = row.page;
                    }
                pass->then(list);
            },
            Qt::QueuedConnection);
        return;
    }
    // Without an index answer, one list of ids per kind is read here. The texts wait until the
    // merge has settled which items are shown.
    std::vector<std::vector<QString>> ids;
    for (NodeKind kind : pass->kinds) {
        if (!isCurrent(pass->generation)) return;
        ids.push_back(idsOf(db, pass->kindSQL, {toText(kind), pass->condition.argument}));
    }
    if (!isCurrent(pass->generation)) return;
    QMetaObject::invokeMethod(
        this, [this, pass = std::move(pass), notes, ids = std::move(ids)] { mergeKindHits(pass, notes, ids); },
        Qt::QueuedConnection);
}

void Search::mergeKindHits(const std::shared_ptr<Pass>& pass, const std::vector<NoteRow>& notes,
                           const std::vector<std::vector<QString>>& ids)
{
    if (m_generation != pass->generation) return;
    Hits list = pass->titleHits;
    addNotes(list, notes, *pass);
    // Only items added through their text need a passage read; title hits and notes stay as they
    // are.
    QStringList added;
    // Kinds are taken in the order of the pass, so an earlier kind can fill the list before a
    // later one gets a place.
    for (const std::vector<QString>& kindIDs : ids)
        for (const QString& id : kindIDs)
            if (addTextRow(list, id, *pass)) added << id;
    if (list.size() > pass->limit) list.resize(pass->limit);
    m_reader.async([this, pass, list, added]() mutable { readSnippets(std::move(pass), list, added); });
}

void Search::readSnippets(std::shared_ptr<Pass> pass, Hits list, const QStringList& added)
{
    // Passages are gathered by id on the reader and matched to the hits afterwards. An item whose
    // text is missing stays listed without a passage.
    QHash<QString, Passage> kept;
    for (const QString& id : added) {
        if (!isCurrent(pass->generation)) return;
        const std::optional<QString> text = storedText(*m_readDB, id);
        if (!text) continue;
        kept.insert(id, snippet(*text, pass->query, findTextWidth, true));
    }
    QMetaObject::invokeMethod(
        this,
        [this, pass = std::move(pass), list = std::move(list), kept = std::move(kept)]() mutable {
            if (m_generation != pass->generation) return;
            for (Hit& hit : list)
                if (const auto it = kept.constFind(hit.id); it != kept.constEnd()) {
                    hit.snippet = it->text;
                    hit.page = it->page;
                }
            pass->then(list);
        },
        Qt::QueuedConnection);
}

Search::Hits Search::hits(const QString& query, bool titleOnly, std::optional<NodeKind> kind,
                          const std::optional<QString>& within, int limit)
{
    const QString q = normalizedQuery(query);
    if (q.isEmpty()) return {};
    Pass pass;
    pass.query = q;
    pass.limit = limit;
    pass.filters = filters(kind, within);
    Hits list = titleHitsOf(titleRanked(q, pass.filters, limit));
    // Text is only searched for the places that titles leave open: with a limit of 10 and 10 title
    // hits, the database is not touched.
    if (titleOnly || list.size() >= limit) return list;
    SQLite* db = m_library.db();
    if (!db) return list;
    // Only the fields that addNotes and addTextRow read are set on this pass; it has no generation
    // or callback, as it never leaves this call.
    pass.condition = textCondition(q);
    // Notes of every kind are read; the filter refuses those of other kinds.
    addNotes(list, noteHits(*db, q, pass.condition, hitsWidth, false), pass);
    const std::optional<QString> kindWord = kind ? std::optional(toText(*kind)) : std::nullopt;
    if (auto rows = WorkspaceIndex::keywordRows(*db, q, limit * 3, hitsWidth, kindWord, pass.filters.ids)) {
        fillQueuedSnippets(*db, *rows, q, hitsWidth, false);
        for (const WorkspaceIndex::KeywordRow& row : *rows)
            if (addTextRow(list, row.id, pass)) {
                if (!row.snippet.isEmpty()) list.back().snippet = row.snippet;
                list.back().page = row.page;
            }
        return list;
    }
    const QString sql = kindQuery(pass.condition.sql);
    for (NodeKind k : {NodeKind::page, NodeKind::link, NodeKind::file}) {
        if (kind && *kind != k) continue;
        if (list.size() >= limit) break;
        for (const QString& id : idsOf(*db, sql, {toText(k), pass.condition.argument})) {
            // Refusal comes before the text is read, so once the list is full the remaining ids
            // cost no further query.
            if (!addTextRow(list, id, pass)) continue;
            if (const std::optional<QString> text = storedText(*db, id)) {
                const Passage cut = snippet(*text, q, hitsWidth, false);
                list.back().snippet = cut.text;
                list.back().page = cut.page;
            }
        }
    }
    if (list.size() > limit) list.resize(limit);
    return list;
}

} // namespace corbelia
