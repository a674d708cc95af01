/*
 * Turns the query and filters into the rows on show. A change goes to refresh, which lists recent
 * items for an empty query and otherwise schedules runSearch after a short wait. The literal
 * search and the search by meaning answer separately, and merge joins them into groups for apply
 * to install. The key from searchKey travels with each request, so an answer to an older query can
 * be told apart and dropped. A Return pressed too early waits in m_deferredPick until apply has
 * rows for the current key.
 */
#include "library/Library.h"
#include "palette/Palette.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <cmath>

namespace corbelia {

namespace {

constexpr int literalLimit = 30;
constexpr int meaningLimit = 5;
// In seconds: the system clock turns 0.09 into a 90 ms timer.
constexpr double debounce = 0.09;

} // namespace

// With the query "a|b" and no filters the key is "a|b|||false"; an empty query gives a key that
// starts with "|", which runSearch uses to recognise recent items.
QString Palette::searchKey() const
{
    const QString kindWord = m_kind ? toText(*m_kind) : QString();
    return trimmedQuery() + u'|' + kindWord + u'|' + m_within.value_or(QString()) + u'|' +
           (m_titleOnly ? QStringLiteral("true") : QStringLiteral("false"));
}

QString Palette::queryOfKey(const QString& key)
{
    // The last three parts never hold a "|", so the query keeps its own.
    qsizetype end = key.size();
    // Steps back over three separators: in "a|b|||false" end goes 11, 5, 4, 3, and the first 3
    // characters are "a|b".
    for (int i = 0; i < 3 && end > 0; ++i) end = key.lastIndexOf(u'|', end - 1);
    return end <= 0 ? QString() : key.left(end);
}

void Palette::refresh()
{
    // open resets the query and three filters under this flag and then refreshes once itself.
    if (m_quiet) return;
    if (m_pending) {
        m_pending();
        m_pending = nullptr;
        m_pendingWork = nullptr;
    }
    // A waiting Return was meant for the earlier state; pruneVanished, which must keep it, saves
    // it around this call.
    m_deferredPick.reset();
    const QString q = trimmedQuery();
    const QString key = searchKey();
    if (q.isEmpty()) {
        setSearching(false);
        auto [groups, rows] = recentRows(m_clock->now());
        apply(std::move(groups), std::move(rows), key);
        return;
    }
    // Set before the wait, not when the search starts, so that nothingFound stays false in
    // between.
    setSearching(true);
    QPointer<Palette> self(this);
    m_pendingWork = [self, q, key] {
        if (self) self->runSearch(q, key);
    };
    // The timer holds its own copy because runSearch clears m_pendingWork; running the member
    // directly would destroy the closure, and the q and key it passes by reference, in mid-call.
    auto work = m_pendingWork;
    m_pending = m_clock->after(debounce, [work] { work(); });
}

void Palette::runSearch(const QString& q, const QString& key)
{
    m_pending = nullptr;
    m_pendingWork = nullptr;
    QPointer<Palette> self(this);
    // The request by meaning carries no title, folder or kind filter. The first two rule it out
    // here; the kind is applied in merge.
    if (!m_titleOnly && !m_within && m_sources.closest) {
        const int turn = ++m_meaningTurn;
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_sources.closest(q, meaningLimit, [self, q, key, turn, started](const QList<MeaningHit>& hits) {
            // The key alone is not enough: typing a query, changing it and typing it again gives
            // two requests with one key, and the turn keeps the newer.
            if (!self || !self->isCurrent(key) || turn != self->m_meaningTurn) return;
            if (!hits.isEmpty())
                log(QStringLiteral("palette by meaning: ") + q + QStringLiteral(" -> ") + QString::number(hits.size()) +
                    QStringLiteral(" in ") + QString::number(started->elapsed()) + QStringLiteral(" ms"));
            // Rows for this key are already on show, so merge puts these hits below them instead
            // of pushing them down.
            const bool late = self->m_shownKey == key && !self->m_rows.isEmpty();
            self->m_near = {key, hits, late};
            // If the literal search is still running, its final merge picks up m_near instead.
            if (self->m_lastHits.key == key && self->m_lastHits.whole) self->merge(self->m_lastHits.hits, key, true);
        });
    }
    if (!m_sources.find) {
        setSearching(false);
        merge({}, key, true);
        return;
    }
    m_sources.find(
        q, m_titleOnly, m_kind, m_within, literalLimit,
        [self, key](const Search::Hits& hits) {
            if (!self || !self->isCurrent(key)) return;
            // Another query's rows stay until this one's are complete, so
            // that the list does not flicker while typing.
            if (self->m_shownKey != key && !self->m_rows.isEmpty() && !self->m_shownKey.startsWith(u'|') &&
                !self->m_deferredPick)
                return;
            // Early hits get here when the list is empty, shows recent items, already answers this
            // key, or when a Return is waiting for a first row.
            self->merge(hits, key, false);
        },
        [self, key](const Search::Hits& hits) {
            if (!self || !self->isCurrent(key)) return;
            // Must come before merge: finishPick, reached through apply, keeps waiting on an empty
            // list while m_searching is true.
            self->setSearching(false);
            self->merge(hits, key, true);
        });
}

void Palette::merge(const Search::Hits& hits, const QString& key, bool whole)
{
    // Kept for a later answer by meaning and for pruneVanished. hits may be m_lastHits.hits
    // itself, which still reads the same after this.
    m_lastHits = {key, hits, whole};
    const QString lq = trimmedQuery().toLower();
    QSet<QString> ids;
    for (const Search::Hit& hit : hits) ids.insert(hit.node.id);

    QList<std::pair<Node, MeaningHit>> candidates;
    // Waits for the complete literal hits, since a node missing from a partial list could not be
    // recognised as a duplicate.
    if (whole && m_near.key == key)
        for (const MeaningHit& hit : m_near.hits) {
            const std::optional<Node> node = m_library.node(hit.nodeID);
            if (!node || (m_kind && node->kind != *m_kind) || ids.contains(node->id) ||
                Library::isTrashed(node->id, m_library.nodes()))
                continue;
            candidates.append({*node, hit});
        }

    bool titleHolds = false;
    for (const Search::Hit& hit : hits)
        if (hit.node.title.toLower().contains(lq)) {
            titleHolds = true;
            break;
        }
    // Hits by meaning lead only if no literal title contains the query and they came before the
    // rows; "budget" matching the title "Budget plan" puts them last.
    const bool meaningLast = titleHolds || m_near.late;

    QList<Group> groups;
    QList<Row> rows;
    if (!meaningLast) addMeaningGroup(candidates, rows, groups);
    // Kinds stand in the order of their first hit: page, file, page gives pages at indexes 0 and
    // 1, then the file at 2.
    QList<NodeKind> kinds;
    for (const Search::Hit& hit : hits)
        if (!kinds.contains(hit.node.kind)) kinds.append(hit.node.kind);
    for (NodeKind kind : kinds) {
        Group group{toText(kind), kindGroupLabel(kind), {}};
        for (const Search::Hit& hit : hits) {
            if (hit.node.kind != kind) continue;
            // The index counts through the flat list, across groups, and is what m_selected refers
            // to. Without a snippet the page is dropped, so the file opens without a target page.
            Row row{hit.id, hit.node, hit.snippet, std::nullopt, static_cast<int>(rows.size()),
                    hit.snippet ? hit.page : std::nullopt, false};
            rows.append(row);
            group.rows.append(row);
        }
        groups.append(group);
    }
    if (meaningLast) addMeaningGroup(candidates, rows, groups);
    apply(std::move(groups), std::move(rows), key);
}

// Indexes continue from the rows already there, so the place of this call in merge decides where
// the group stands.
void Palette::addMeaningGroup(const QList<std::pair<Node, MeaningHit>>& candidates, QList<Row>& rows,
                              QList<Group>& groups) const
{
    if (candidates.isEmpty()) return;
    Group group{QStringLiteral("meaning"), QStringLiteral("By meaning"), {}};
    for (const auto& [node, hit] : candidates) {
        Row row;
        row.id = QStringLiteral("meaning:") + node.id;
        row.node = node;
        // An image gets neither snippet nor page.
        if (!(node.kind == NodeKind::file && node.isImage())) {
            if (!hit.snippet.isEmpty()) row.snippet = hit.snippet;
            if (node.kind == NodeKind::file) row.page = hit.page;
        }
        row.index = static_cast<int>(rows.size());
        row.meaning = true;
        rows.append(row);
        group.rows.append(row);
    }
    groups.append(group);
}

void Palette::apply(QList<Group> groups, QList<Row> rows, const QString& key)
{
    const bool sameKey = key == m_shownKey;
    std::optional<QString> keep;
    // The selection follows its row by id while the key is the same; a new key starts at the first
    // row.
    if (sameKey && m_selected >= 0 && m_selected < m_rows.size()) keep = m_rows[m_selected].id;
    bool changed = false;
    if (groups != m_groups) {
        m_groups = std::move(groups);
        changed = true;
    }
    if (rows != m_rows) {
        m_rows = std::move(rows);
        QSet<QString> ids;
        for (const Row& row : m_rows) ids.insert(row.id);
        for (auto it = m_lights.begin(); it != m_lights.end();) {
            if (ids.contains(it.key())) {
                ++it;
            } else {
                // At once, not later: each deferred delete is a posted event
                // that every other one's deletion scans the queue for.
                delete it.value();
                // Erased along with the object, so that syncLight finds no entry for the old id
                // rather than a deleted light.
                it = m_lights.erase(it);
            }
        }
        changed = true;
    }
    int next = 0;
    if (keep)
        for (const Row& row : m_rows)
            if (row.id == *keep) {
                next = row.index;
                break;
            }
    const bool moved = next != m_selected;
    m_selected = next;
    syncLight();
    m_shownKey = key;
    const QString shown = queryOfKey(key);
    const bool requeried = shown != m_shownQuery;
    m_shownQuery = shown;
    if (!sameKey) {
        m_movedByKey = true;
        ++m_listTurn;
    }
    // Told only once the whole state is installed: a view that redraws on
    // the first of these reads the selection, its light and the query that
    // the new rows answer, not those of the rows before.
    if (changed) Q_EMIT resultsChanged();
    if (moved) Q_EMIT selectedChanged();
    if (requeried) Q_EMIT shownQueryChanged();
    if (!sameKey) Q_EMIT listTurnChanged();
    // Comes last because finishPick may close the palette or replace the rows.
    if (m_deferredPick && key == searchKey()) finishPick(key);
}

void Palette::finishPick(const QString&)
{
    const bool beside = *m_deferredPick;
    if (m_rows.isEmpty()) {
        if (m_searching) return;
        m_deferredPick.reset();
        if (const auto url = websiteURL()) saveWebsite(*url);
        else if (nothingFound()) askCoworker();
        return;
    }
    m_deferredPick.reset();
    // A copy, since choosing a vanished node rebuilds m_rows while the node is still in use.
    const Row first = m_rows.first();
    if (beside) openBeside(first.node, first.page);
    else choose(first.node, first.page);
}

// Takes vanished nodes off the list at once from the last hits, then searches afresh. For recent
// items the refresh alone does it.
void Palette::pruneVanished()
{
    const std::optional<bool> waiting = m_deferredPick;
    if (!trimmedQuery().isEmpty() && m_lastHits.key == m_shownKey) {
        bool gone = false;
        for (const Row& row : m_rows)
            if (!isAvailable(row.node)) {
                gone = true;
                break;
            }
        if (gone) {
            Search::Hits kept;
            for (const Search::Hit& hit : m_lastHits.hits)
                if (isAvailable(hit.node)) kept.append(hit);
            merge(kept, m_shownKey, m_lastHits.whole);
        }
    }
    refresh();
    m_deferredPick = waiting;
}

std::optional<QString> Palette::statusLine() const
{
    const IndexProgress progress = m_sources.progress ? m_sources.progress() : IndexProgress{};
    if (progress.reading >= 1)
        return QStringLiteral("Reading ") + QLocale().toString(progress.reading) +
               (progress.reading == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) + QStringLiteral("…");
    const bool ready = m_sources.smartReady && m_sources.smartReady();
    if (ready && progress.backlog >= 2000 && progress.unembedded >= 1) {
        // Truncated, not rounded: 1 left of 2000 is 99.95 and shows 99% rather than 100%.
        const auto percent = static_cast<qint64>(std::trunc(
            double(progress.backlog - progress.unembedded) / double(progress.backlog) * 100));
        return QStringLiteral("By meaning: ") + QString::number(percent) + QStringLiteral("% ready");
    }
    return m_sources.smartStatusLine ? m_sources.smartStatusLine() : std::nullopt;
}

} // namespace corbelia
