#include "coworker/engine/SearchText.h"

#include "library/Library.h"
#include "library/SQLite.h"

#include <QRegularExpression>

namespace corbelia {

namespace SearchText {

QString place(const Library& library, const Node& node)
{
    QList<Node> chain = library.ancestors(node.id);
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
        return {};
    }
    return out;
}

QString excerpt(const QString& text, qsizetype from, qsizetype to, const QString& query, qsizetype limit)
{
    const QStringView range = QStringView(text).mid(from, to - from);
    qsizetype at = range.indexOf(query, 0, Qt::CaseInsensitive);
    qsizetype length = query.size();
    if (at < 0) {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        for (const QString& word : query.split(space, Qt::SkipEmptyParts)) {
            if (word.size() <= 1) continue;
            at = range.indexOf(word, 0, Qt::CaseInsensitive);
            length = word.size();
            break;
        }
    }
    qsizetype start = from;
    if (at >= 0) start = std::max(from, std::min(from + at - std::max<qsizetype>(0, (limit - length) / 2), to - limit));
    qsizetype end = start + std::min(to - start, limit);
    // Never cut a character in two.
    if (start > from && start < text.size() && text.at(start).isLowSurrogate()) --start;
    if (end < to && end > 0 && text.at(end).isLowSurrogate()) ++end;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString piece = text.mid(start, end - start);
    piece.replace(spaces, QStringLiteral(" "));
    while (piece.startsWith(u' ') || piece.startsWith(u'\t')) piece.remove(0, 1);
    while (piece.endsWith(u' ') || piece.endsWith(u'\t')) piece.chop(1);
    if (start > from) piece.prepend(QStringLiteral("…"));
    if (end < to) piece.append(QStringLiteral("…"));
    return piece;
}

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
        if (!ok) continue;
        const qsizetype to = i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
        segments.push_back({page, matches[i].capturedEnd(), to});
    }
    std::vector<Segment> phrase;
    std::vector<Segment> allWords;
    for (const Segment& segment : segments) {
        if (phrase.size() >= 4) break;
        const QStringView body = QStringView(text).mid(segment.from, segment.to - segment.from);
        if (body.contains(query, Qt::CaseInsensitive)) {
            phrase.push_back(segment);
            continue;
        }
        if (allWords.size() >= 4) continue;
        bool every = true;
        for (const QString& word : words) every = every && body.contains(word, Qt::CaseInsensitive);
        if (every) allWords.push_back(segment);
    }
    std::vector<Passage> out;
    for (const Segment& segment : phrase.empty() ? allWords : phrase)
        out.push_back({segment.page, excerpt(text, segment.from, segment.to, query, 300)});
    return out;
}

QString pageList(const QList<int>& pages)
{
    QStringList numbers;
    for (int page : pages) numbers << QString::number(page);
    return QStringLiteral(" · on page") + (pages.size() > 1 ? QStringLiteral("s") : QString()) + u' ' +
           numbers.join(QStringLiteral(", "));
}

} // namespace SearchText

std::optional<QString> librarySearchText(const Library& library, const QString& query, std::optional<NodeKind> kind,
                                         const std::optional<QString>& within)
{
    using namespace SearchText;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // The words and titles together; the chunk index's hits by meaning join
    // these once the workspace index can be searched.
    const QList<Search::Hit> hits = Search::of(library).hits(trimmed, false, kind, within, 40);
    if (hits.isEmpty()) return std::nullopt;
    QStringList wanted;
    for (const Search::Hit& hit : hits) {
        const Node* node = library.nodePtr(hit.id);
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
            const std::vector<Passage> passages = pagePassages(*stored, trimmed);
            if (!passages.empty()) {
                QList<int> pages;
                for (const Passage& passage : passages) pages << passage.page;
                line += pageList(pages);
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
            line += stored != texts.constEnd() ? excerpt(*stored, 0, stored->size(), trimmed, 200) : *hit.snippet;
        }
        lines << line;
    }
    return lines.join(u'\n');
}

} // namespace corbelia
