#include "search/Search.h"

#include "library/Library.h"
#include "search/WorkspaceIndex.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>

namespace corbelia {

const QSet<QString>& Search::trashed()
{
    if (m_trashRevision == m_library.treeRevision()) return m_trashedIDs;
    m_trashRevision = m_library.treeRevision();
    m_folderContents.clear();
    QSet<QString> set;
    QStringList work;
    for (const Node& node : m_library.nodes())
        if (node.deletedAt) work << node.id;
    const QHash<QString, QStringList>& children = m_library.children();
    while (!work.isEmpty()) {
        const QString id = work.takeLast();
        if (set.contains(id)) continue;
        set.insert(id);
        work << children.value(id);
    }
    m_trashedIDs = std::move(set);
    return m_trashedIDs;
}

const QSet<QString>& Search::contents(const QString& folder)
{
    trashed();
    if (const auto it = m_folderContents.constFind(folder); it != m_folderContents.constEnd()) return *it;
    QSet<QString> set;
    const QHash<QString, QStringList>& children = m_library.children();
    QStringList work = children.value(folder);
    while (!work.isEmpty()) {
        const QString id = work.takeLast();
        if (set.contains(id)) continue;
        set.insert(id);
        work << children.value(id);
    }
    return *m_folderContents.insert(folder, std::move(set));
}

Search::Filters Search::filters(std::optional<NodeKind> kind, const std::optional<QString>& within)
{
    // Copies, so that the filters stay valid on the reader queue.
    const QSet<QString> gone = trashed();
    std::optional<QSet<QString>> scope;
    if (within) scope = contents(*within);
    Filters out;
    out.node = [gone, scope, kind](const Node& node) {
        return !node.deletedAt && !gone.contains(node.id) && (!kind || *kind == node.kind) &&
               (!scope || scope->contains(node.id));
    };
    if (!gone.isEmpty() || scope)
        out.ids = [gone, scope](const QString& id) { return !gone.contains(id) && (!scope || scope->contains(id)); };
    return out;
}

void Search::askAhead(const std::vector<int>& indexes, size_t at, QString TitleEntry::*field) const
{
    // The titles a loop reads lie scattered over the table: each is asked
    // of memory some steps before it is read, its entry first, then its
    // characters, so that the reads wait on memory side by side.
    if (at + 16 < indexes.size()) __builtin_prefetch(&m_lowerTitles[size_t(indexes[at + 16])]);
    if (at + 8 < indexes.size()) __builtin_prefetch((m_lowerTitles[size_t(indexes[at + 8])].*field).constData());
}

const Search::TitleMatches& Search::titleMatches(const QString& query)
{
    if (m_titleRevision != m_library.treeRevision()) {
        m_titleRevision = m_library.treeRevision();
        m_lowerTitles.clear();
        m_lowerTitles.reserve(size_t(m_library.nodes().size()));
        for (const Node& node : m_library.nodes()) m_lowerTitles.push_back({node.id, normalized(node.title)});
        m_buried.assign(m_lowerTitles.size(), -1);
        m_lastNamed.reset();
    }
    TitleMatches matched{query, {}, {}};
    // Where the query stands is kept for the ranking, which would otherwise
    // look for it again in every title.
    const auto test = [&](int index, qsizetype from) {
        const qsizetype at = m_lowerTitles[size_t(index)].title.indexOf(query, from);
        if (at < 0) return;
        matched.indexes.push_back(index);
        matched.firstAt.push_back(at);
    };
    // A longer query only re-tests what the shorter one matched, whatever
    // the filter refused then, and can first stand no earlier than it did.
    if (m_lastNamed && query.startsWith(m_lastNamed->query)) {
        const TitleMatches& before = *m_lastNamed;
        for (size_t k = 0; k < before.indexes.size(); ++k) {
            askAhead(before.indexes, k, &TitleEntry::title);
            test(before.indexes[k], before.firstAt[k]);
        }
    } else {
        for (int index = 0; index < int(m_lowerTitles.size()); ++index) test(index, 0);
    }
    m_lastNamed = std::move(matched);
    return *m_lastNamed;
}

namespace {

// Whether the occurrence at `at` begins a word: the title's start, or after
// a character that is no letter or digit.
bool beginsWordAt(const QString& title, qsizetype at)
{
    if (at == 0) return true;
    const char16_t before = title.at(at - 1).unicode();
    if (before < 128) {
        const bool alnum = (before >= u'0' && before <= u'9') || (before >= u'a' && before <= u'z') ||
                           (before >= u'A' && before <= u'Z');
        return !alnum;
    }
    // The last character of the composed sequence that ends just before.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    finder.setPosition(at - 1);
    qsizetype start = finder.isAtBoundary() ? at - 1 : finder.toPreviousBoundary();
    if (start < 0) start = 0;
    finder.setPosition(start);
    qsizetype end = finder.toNextBoundary();
    if (end < 0) end = title.size();
    const QStringView cluster = QStringView(title).mid(start, end - start);
    const QList<uint> scalars = cluster.toUcs4();
    const char32_t last = scalars.isEmpty() ? U' ' : char32_t(scalars.last());
    return !QChar::isLetterOrNumber(last);
}

} // namespace

bool Search::startsWord(const QString& query, const QString& title, qsizetype from)
{
    while (true) {
        const qsizetype at = title.indexOf(query, from);
        if (at < 0) return false;
        if (beginsWordAt(title, at)) return true;
        from = at + 1;
    }
}

bool Search::isBuried(int index, const Node& node)
{
    if (size_t(index) >= m_buried.size()) m_buried.resize(size_t(index) + 1, -1);
    if (m_buried[size_t(index)] >= 0) return m_buried[size_t(index)] != 0;
    static const QStringList compiled = {QStringLiteral("pyc"), QStringLiteral("pyo"), QStringLiteral("so"),
                                         QStringLiteral("dylib"), QStringLiteral("o")};
    const qsizetype dot = node.title.lastIndexOf(u'.');
    const QString extension = dot > 0 ? node.title.mid(dot + 1).toLower() : QString();
    const bool buried = (!extension.isEmpty() && compiled.contains(extension)) ||
                        (node.path && WorkspaceIndex::isIgnoredPath(*node.path));
    m_buried[size_t(index)] = buried ? 1 : 0;
    return buried;
}

int Search::titleScore(const QString& title, const QString& query, qsizetype firstAt)
{
    // The first occurrence is known: only a later one is looked for.
    if (firstAt != 0) return beginsWordAt(title, firstAt) || startsWord(query, title, firstAt + 1) ? 2 : 3;
    if (title.size() == query.size()) return 0;
    const QChar next = title.at(query.size());
    if (next == u'.' || next == u'/') {
        const qsizetype dot = title.lastIndexOf(u'.');
        const qsizetype slash = title.lastIndexOf(u'/');
        const QString bare = dot > slash + 1 ? title.left(dot) : title;
        if (bare == query) return 0;
    }
    return 1;
}

QList<Node> Search::rankTitles(const TitleMatches& matched, const NodeFilter& filter, int limit)
{
    const std::vector<int>& matches = matched.indexes;
    const QString& query = matched.query;
    std::vector<Ranked> best;
    if (limit <= 0) return {};
    const auto before = [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score < b.score;
        if (a.updated != b.updated) return a.updated > b.updated;
        return a.id < b.id;
    };
    // The score a title earns by itself comes first, so that the items are
    // looked up a score at a time: once the list is full of hits that rank
    // above every later score, the rest cannot reach it. Being buried only
    // adds to a score.
    std::array<std::vector<int>, 4> byScore;
    for (size_t k = 0; k < matches.size(); ++k) {
        askAhead(matches, k, &TitleEntry::title);
        const int index = matches[k];
        byScore[size_t(titleScore(m_lowerTitles[size_t(index)].title, query, matched.firstAt[k]))].push_back(index);
    }
    std::vector<const Node*> nodes;
    for (int base = 0; base < 4; ++base) {
        if (int(best.size()) >= limit && best.back().score < base) break;
        const std::vector<int>& bucket = byScore[size_t(base)];
        // Every item of a score is looked up: first all of them, one lookup
        // after another with nothing between to wait on, then each read.
        nodes.resize(bucket.size());
        for (size_t k = 0; k < bucket.size(); ++k) {
            askAhead(bucket, k, &TitleEntry::id);
            nodes[k] = m_library.nodePtr(m_lowerTitles[size_t(bucket[k])].id);
        }
        for (size_t k = 0; k < bucket.size(); ++k) {
            if (k + 4 < nodes.size() && nodes[k + 4]) __builtin_prefetch(&nodes[k + 4]->updatedAt);
            const int index = bucket[k];
            const Node* node = nodes[k];
            if (!node || !filter(*node)) continue;
            const int score = base + (isBuried(index, *node) ? 10 : 0);
            if (int(best.size()) >= limit) {
                const Ranked& last = best.back();
                // Cheaper than making the entry: most matches rank below the last kept.
                if (score > last.score || (score == last.score && node->updatedAt.seconds < last.updated)) continue;
            }
            Ranked entry{score, node->updatedAt.seconds, node->id, node};
            if (int(best.size()) >= limit && !before(entry, best.back())) continue;
            best.insert(std::upper_bound(best.begin(), best.end(), entry, before), std::move(entry));
            if (int(best.size()) > limit) best.pop_back();
        }
    }
    QList<Node> out;
    out.reserve(qsizetype(best.size()));
    for (const Ranked& entry : best) out << *entry.node;
    return out;
}

QList<Node> Search::titleRanked(const QString& query, const Filters& filters, int limit)
{
    return rankTitles(titleMatches(query), filters.node, limit);
}

} // namespace corbelia
