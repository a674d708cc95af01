/*
 * Turns a query into lines of text for the model, in two stages. Title hits are collected at once,
 * then the workspace index is asked for passages under a time limit, and a continuation puts the
 * answer together. When the index yields no usable lines, a keyword search over contents supplies
 * the whole answer instead. Stored page-marked text feeds both routes with page numbers and
 * excerpts. The answer may come after the call has returned, so the continuation checks that the
 * library still exists before using it.
 */
#include "coworker/engine/SearchText.h"

#include "search/Embedder.h"

#include "coworker/engine/Within.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/FoldedText.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace corbelia {

namespace SearchText {

QString place(const Library& library, const Node& node)
{
    QList<Node> chain = library.ancestors(node.id);
    // The chain may end with the item itself, which is not one of its own folders.
    if (!chain.isEmpty() && chain.constLast().id == node.id) chain.removeLast();
    if (chain.isEmpty()) return QStringLiteral("the top level");
    QStringList titles;
    for (const Node& folder : chain) titles << folder.title;
    return titles.join(QStringLiteral(" › "));
}

QString head(const Library& library, const Node& node)
{
    return QStringLiteral("- [") + toText(node.kind) + QStringLiteral("] ") + node.title + QStringLiteral(" (id: ") +
           node.id + QStringLiteral(") · in ") + place(library, node);
}

QHash<QString, QString> storedTexts(const Library& library, const QStringList& ids)
{
    QHash<QString, QString> out;
    if (ids.isEmpty() || !library.db()) return out;
    QStringList marks;
    SQLite::Values values;
    // Placeholders and values grow in step, so each id is bound rather than written into the SQL:
    // three ids give "IN (?, ?, ?)".
    for (const QString& id : ids) {
        marks << QStringLiteral("?");
        values.push_back(id);
    }
    try {
        const auto rows = library.db()->query<std::pair<QString, std::optional<QString>>>(
            QStringLiteral("SELECT node_id, text FROM node_text WHERE node_id IN (") + marks.join(QStringLiteral(", ")) +
                u')',
            values, [](SQLite::Statement& s) { return std::make_pair(s.string(0), s.text(1)); });
        for (const auto& [id, text] : rows)
            if (text && !text->isEmpty() && !text->startsWith(QLatin1String("PK"))) out.insert(id, *text);
    } catch (const SQLite::Failure&) {
        // A failed query looks the same as no stored text, so callers still produce their lines,
        // only without what the text would have added.
        return {};
    }
    return out;
}

// Looks for the whole query first, then for its first word longer than one unit. Without a match
// the piece starts at the beginning of the range.
QString excerpt(const QString& text, qsizetype from, qsizetype to, const QString& query, qsizetype limit)
{
    const QStringView range = QStringView(text).mid(from, to - from);
    std::optional<std::pair<qsizetype, qsizetype>> match = findFolded(range, query);
    if (!match) {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        for (const QString& word : query.split(space, Qt::SkipEmptyParts)) {
            if (word.size() <= 1) continue;
            match = findFolded(range, word);
            break;
        }
    }
    qsizetype start = from;
    if (match) {
        const auto [at, length] = *match;
        // Centres the match in the window, then holds the window inside the range. With a range of
        // 0 to 1000, a limit of 200 and a match of 10 units at 500, the start is 500 - 95 = 405;
        // for a match at 950 it would be 855, but is held to 800. The outer max matters when the
        // range is shorter than the limit, since to - limit then lies before from.
        start = std::max(from, std::min(from + at - std::max<qsizetype>(0, (limit - length) / 2), to - limit));
    }
    qsizetype end = start + std::min(to - start, limit);
    // Never cut a character in two.
    while (start > from && start < text.size() && (text.at(start).isLowSurrogate() || text.at(start).isMark())) --start;
    while (end < to && end > 0 && (text.at(end).isLowSurrogate() || text.at(end).isMark())) ++end;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString piece = text.mid(start, end - start);
    // Closing up spaces comes after the cut, so start and end still refer to the original text
    // when the ellipses are decided.
    piece.replace(spaces, QStringLiteral(" "));
    while (piece.startsWith(u' ') || piece.startsWith(u'\t')) piece.remove(0, 1);
    while (piece.endsWith(u' ') || piece.endsWith(u'\t')) piece.chop(1);
    if (start > from) piece.prepend(QStringLiteral("…"));
    if (end < to) piece.append(QStringLiteral("…"));
    return piece;
}

// Splits the text at its page markers and sorts the pages into those holding the phrase and those
// holding all the words. Words of one unit are dropped, and a query made only of such words gives
// nothing.
std::vector<Passage> pagePassages(const QString& text, const QString& query)
{
    if (!text.contains(QLatin1String("[page "))) return {};
    static const QRegularExpression marker(QStringLiteral("\\[page (\\d+)\\]\\n?"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString& word : query.toLower().split(space, Qt::SkipEmptyParts))
        if (word.size() > 1) words << word;
    if (words.isEmpty()) return {};
    struct Segment {
        int page;
        qsizetype from;
        qsizetype to;
    };
    std::vector<Segment> segments;
    std::vector<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator it = marker.globalMatch(text);
    while (it.hasNext()) matches.push_back(it.next());
    for (size_t i = 0; i < matches.size(); ++i) {
        bool ok = false;
        const int page = matches[i].captured(1).toInt(&ok);
        // A number too large for an int fails to convert, and that page is skipped.
        if (!ok) continue;
        // A page runs from the end of its marker to the start of the next, or to the end of the
        // text. In "[page 1]\nab[page 2]\ncd" the segments are 9 to 11 and 20 to 22. Words before
        // the first marker belong to no page.
        const qsizetype to = i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
        segments.push_back({page, matches[i].capturedEnd(), to});
    }
    // Case and diacritics are folded away on both sides.
    const QString phraseProbe = foldForSearch(query).text;
    QStringList wordProbes;
    for (const QString& word : words) wordProbes << foldForSearch(word).text;
    std::vector<Segment> phrase;
    std::vector<Segment> allWords;
    for (const Segment& segment : segments) {
        if (phrase.size() >= 4) break;
        // The folded copy only answers whether the page matches. The excerpt is located afresh in
        // the original text, because folding may shift positions.
        const QString body = foldForSearch(QStringView(text).mid(segment.from, segment.to - segment.from)).text;
        if (!phraseProbe.isEmpty() && body.contains(phraseProbe)) {
            phrase.push_back(segment);
            continue;
        }
        // A full list of word matches doesn't end the loop, since a later page may still hold the
        // phrase, and phrase pages take precedence.
        if (allWords.size() >= 4) continue;
        bool every = true;
        for (const QString& word : std::as_const(wordProbes)) every = every && body.contains(word);
        if (every) allWords.push_back(segment);
    }
    std::vector<Passage> out;
    // Word matches are used only when no page holds the phrase; the two kinds are never mixed.
    for (const Segment& segment : phrase.empty() ? allWords : phrase)
        out.push_back({segment.page, excerpt(text, segment.from, segment.to, query, 300)});
    return out;
}

// Expects at least one page, which the callers check; an empty list would leave the words "on
// page" with no number.
QString pageList(const QList<int>& pages)
{
    QStringList numbers;
    for (int page : pages) numbers << QString::number(page);
    return QStringLiteral(" · on page") + (pages.size() > 1 ? QStringLiteral("s") : QString()) + u' ' +
           numbers.join(QStringLiteral(", "));
}

QString titleLine(const Library& library, const Node& node, const QHash<QString, QString>& texts, const QString& query)
{
    QString line = head(library, node);
    if (const auto stored = texts.constFind(node.id); stored != texts.constEnd()) {
        QList<int> pages;
        for (const Passage& passage : pagePassages(*stored, query)) pages << passage.page;
        if (!pages.isEmpty()) line += pageList(pages);
    }
    return line;
}

QString chunkLine(const Library& library, const Node& node, const QList<WorkspaceIndex::Hit>& hits)
{
    QString line = head(library, node);
    QList<WorkspaceIndex::Hit> paged;
    for (const WorkspaceIndex::Hit& hit : hits)
        if (hit.page) paged << hit;
    // Sorting puts hits of the same page side by side, which the duplicate check below relies on,
    // and being stable it keeps the index's order within a page. Hits on pages 7, 3, 7 give "on
    // pages 3, 7" followed by up to three passages.
    std::stable_sort(paged.begin(), paged.end(),
                     [](const WorkspaceIndex::Hit& a, const WorkspaceIndex::Hit& b) { return *a.page < *b.page; });
    if (!paged.isEmpty()) {
        QList<int> pages;
        for (const WorkspaceIndex::Hit& hit : std::as_const(paged))
            if (pages.isEmpty() || pages.constLast() != int(*hit.page)) pages << int(*hit.page);
        line += pageList(pages);
        for (const WorkspaceIndex::Hit& hit : std::as_const(paged))
            if (!hit.snippet.isEmpty())
                line += QStringLiteral("\n    p. ") + QString::number(*hit.page) + QStringLiteral(" — ") + hit.snippet;
    } else if (!hits.isEmpty() && !hits.first().snippet.isEmpty() && hits.first().snippet != node.title) {
        // Only an item with no paged hits gets here. A snippet equal to the title is left out, as
        // the head already shows it.
        line += QStringLiteral(" — ") + hits.first().snippet;
    }
    return line;
}

QStringList chunkLines(const Library& library, const WorkspaceIndex::Hits& hits, const QSet<QString>& excluded,
                       std::optional<NodeKind> kind)
{
    // The hash has no order of its own, so this list remembers when each item first appeared, and
    // items come out in the order of their first hit.
    QStringList order;
    QHash<QString, QList<WorkspaceIndex::Hit>> groups;
    for (const WorkspaceIndex::Hit& hit : hits) {
        if (excluded.contains(hit.nodeID)) continue;
        const Node* node = library.nodePtr(hit.nodeID);
        if (!node || library.isTrashed(hit.nodeID) || (kind && node->kind != *kind)) continue;
        // Must come before the next line, whose operator[] creates the missing entry.
        if (!groups.contains(hit.nodeID)) order << hit.nodeID;
        groups[hit.nodeID] << hit;
    }
    QStringList lines;
    // The limit counts items, not hits, so an item within it keeps all its passages.
    for (qsizetype i = 0; i < order.size() && i < 40; ++i)
        if (const Node* node = library.nodePtr(order.at(i))) lines << chunkLine(library, *node, groups.value(order.at(i)));
    return lines;
}

} // namespace SearchText

namespace {

// The content search's lines, when the chunks found nothing.
std::optional<QString> contentLines(const Library& library, const QString& query, std::optional<NodeKind> kind,
                                    const std::optional<QString>& within)
{
    using namespace SearchText;
    const QList<Search::Hit> hits = Search::of(library).hits(query, false, kind, within, 40);
    if (hits.isEmpty()) return std::nullopt;
    QStringList wanted;
    for (const Search::Hit& hit : hits) {
        const Node* node = library.nodePtr(hit.id);
        // Files are wanted even without a snippet, because their text may yield page numbers;
        // other items need text only to cut a longer excerpt in place of their snippet.
        if (node && (node->kind == NodeKind::file || hit.snippet)) wanted << hit.id;
    }
    const QHash<QString, QString> texts = storedTexts(library, wanted);
    int filesWithPassages = 0;
    QStringList lines;
    for (const Search::Hit& hit : hits) {
        const Node* node = library.nodePtr(hit.id);
        if (!node) continue;
        QString line = head(library, *node);
        const auto stored = texts.constFind(hit.id);
        bool complete = false;
        if (node->kind == NodeKind::file && stored != texts.constEnd()) {
            const std::vector<Passage> passages = pagePassages(*stored, query);
            if (!passages.empty()) {
                QList<int> pages;
                for (const Passage& passage : passages) pages << passage.page;
                line += pageList(pages);
                // The first ten files with matching pages show up to three passages each. Later
                // ones still list their pages, but fall through to the single excerpt below if the
                // hit has a snippet.
                if (filesWithPassages < 10) {
                    ++filesWithPassages;
                    for (size_t i = 0; i < passages.size() && i < 3; ++i)
                        line += QStringLiteral("\n    p. ") + QString::number(passages[i].page) + QStringLiteral(" — ") +
                                passages[i].excerpt;
                    complete = true;
                }
            }
        }
        if (!complete && hit.snippet) {
            line += QStringLiteral(" — ");
            // Stored text gives an excerpt of about 200 units around the query; the search's own
            // snippet serves when there is none.
            line += stored != texts.constEnd() ? excerpt(*stored, 0, stored->size(), query, 200) : *hit.snippet;
        }
        lines << line;
    }
    return lines.join(u'\n');
}

} // namespace

void librarySearchText(const Library& library, const QString& query, std::optional<NodeKind> kind,
                       const std::optional<QString>& within, SearchTextDone done)
{
    using namespace SearchText;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        done(std::nullopt);
        return;
    }
    const QList<Search::Hit> titles = Search::of(library).hits(trimmed, true, kind, within, 12);
    QSet<QString> excluded;
    // Items found by title are kept out of the chunk lines, so that none is listed twice.
    for (const Search::Hit& hit : titles) excluded.insert(hit.id);
    // The index may answer after the library is gone; the guard then turns the answer into none.
    const QPointer<const Library> guard(&library);
    const auto finish = [guard, trimmed, kind, within, titles, excluded,
                         done = std::move(done)](std::optional<WorkspaceIndex::Hits> hits) {
        if (!guard) return done(std::nullopt);
        const Library& library = *guard;
        const QStringList chunks = hits ? chunkLines(library, *hits, excluded, kind) : QStringList();
        // Also reached when every chunk belonged to a title hit or was filtered out. The title
        // lines are not added here, as this search runs afresh without the exclusions.
        if (chunks.isEmpty()) return done(contentLines(library, trimmed, kind, within));
        QStringList files;
        for (const Search::Hit& hit : titles)
            if (const Node* node = library.nodePtr(hit.id); node && node->kind == NodeKind::file) files << hit.id;
        // Only files have their text read, so titleLine gives other items their head alone.
        const QHash<QString, QString> texts = storedTexts(library, files);
        QStringList lines;
        for (const Search::Hit& hit : titles)
            if (const Node* node = library.nodePtr(hit.id)) lines << titleLine(library, *node, texts, trimmed);
        lines += chunks;
        // The passages were ranked by their words alone: the model is told,
        // since the search tool says it ranks by meaning as well.
        if (!Embedder::meaningRunsHere())
            lines << QStringLiteral("(Search by meaning isn't available on this computer, so these passages were matched "
                                    "by their words alone.)");
        done(lines.join(u'\n'));
    };
    // The workspace index serves the library of the window's process alone.
    if (&library != &Library::shared()) return finish(std::nullopt);
    std::optional<QSet<QString>> scope;
    // The scope carries the folder restriction but not the kind, which chunkLines applies to the
    // hits afterwards.
    if (within) scope = QSet<QString>{*within};
    // The namespace must be spelled out, because the parameter named within hides the function.
    corbelia::within<WorkspaceIndex::Hits>(
        8,
        [trimmed, scope](std::function<void(WorkspaceIndex::Hits)> answer) {
            WorkspaceIndex::shared().search(trimmed, 36, scope, std::move(answer));
        },
        finish);
}

} // namespace corbelia
