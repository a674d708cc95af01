#include "search/Search.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/Unicode.h"

#include <QCoreApplication>
#include <sqlite3.h>

namespace corbelia {

Search& Search::shared()
{
    static Search* instance = [] {
        Search* made = &of(Library::shared());
        // The shared library outlives the application object; its search's
        // reader stops with the application.
        qAddPostRoutine([] { shared().m_reader.stop(); });
        return made;
    }();
    return *instance;
}

Search& Search::of(const Library& library)
{
    if (auto* found = library.findChild<Search*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
    // The library owns its search, which only reads it.
    return *new Search(library, const_cast<Library*>(&library));
}

Search::Search(const Library& library, QObject* parent) : QObject(parent), m_library(library) {}

Search::~Search()
{
    // The reader may still step a statement on the reader connection.
    if (m_readDB) sqlite3_interrupt(m_readDB->handle());
    m_reader.stop();
}

QString Search::normalized(const QString& text)
{
    return ulower(text);
}

QString Search::normalizedQuery(const QString& query)
{
    // Spaces and tabs go, line breaks stay: they are part of what was typed.
    const auto isSpace = [](QChar c) {
        return c == u'\t' || (c.category() == QChar::Separator_Space);
    };
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isSpace(query.at(start))) ++start;
    while (end > start && isSpace(query.at(end - 1))) --end;
    return normalized(query.mid(start, end - start));
}

Search::Hits Search::titleHitsOf(const QList<Node>& nodes)
{
    Hits hits;
    hits.reserve(nodes.size());
    for (const Node& node : nodes) hits << Hit{node.id, node, std::nullopt, std::nullopt};
    return hits;
}

bool Search::isCurrent(int generation) const
{
    std::lock_guard lock(m_latestLock);
    return m_latest == generation;
}

void Search::find(const QString& query, bool titleOnly, std::optional<NodeKind> kind,
                  const std::optional<QString>& within, int limit, Deliver early, Deliver then)
{
    const int generation = ++m_generation;
    {
        std::lock_guard lock(m_latestLock);
        m_latest = generation;
    }
    // The overtaken pass's statement fails and the pass stops at its next check.
    if (m_readDB) sqlite3_interrupt(m_readDB->handle());
    const QString q = normalizedQuery(query);
    if (q.isEmpty()) {
        if (then) then({});
        return;
    }
    Filters chosen = filters(kind, within);
    Hits titles = titleHitsOf(titleRanked(q, chosen, limit));
    if (titleOnly || titles.size() >= limit) {
        if (then) then(titles);
        return;
    }
    if (early) early(titles);
    if (!m_readDB) {
        try {
            m_readDB = std::make_unique<SQLite>(m_library.databasePath(), SQLite::Sharing::threads, SQLite::Opening::existingOnly);
        } catch (const SQLite::Failure&) {
            // The next call tries again.
            if (then) then(titles);
            return;
        }
    }
    Pass pass;
    pass.generation = generation;
    pass.query = q;
    pass.condition = textCondition(q);
    pass.kindSQL = kindQuery(pass.condition.sql);
    for (NodeKind k : {NodeKind::page, NodeKind::link, NodeKind::file})
        if (!kind || *kind == k) pass.kinds.push_back(k);
    pass.kind = kind;
    pass.limit = limit;
    pass.filters = std::move(chosen);
    pass.titleHits = std::move(titles);
    pass.then = std::move(then);
    startTextStage(std::move(pass));
}

} // namespace corbelia
