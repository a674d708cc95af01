#include "search/Search.h"

#include "library/Library.h"
#include "library/SQLite.h"
#include "platform/Unicode.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace corbelia {

namespace {

SerialQueue& searchQueue() {
    static SerialQueue* queue = new SerialQueue(QStringLiteral("app.corbelia.search")); // lives for the process
    return *queue;
}

bool matchesKind(const Node& n, Search::Kind kind) {
    switch (kind) {
    case Search::Kind::any:
        return true;
    case Search::Kind::folder:
        return n.kind == NodeKind::folder;
    case Search::Kind::file:
        return n.kind == NodeKind::file;
    case Search::Kind::page:
        return n.kind == NodeKind::page;
    case Search::Kind::link:
        return n.kind == NodeKind::link;
    }
    return true;
}

bool isUnder(const Node& n, const QString& folder, const QHash<QString, Node>& nodes) {
    std::optional<QString> parent = n.parentID;
    for (int hops = 0; parent && hops < 512; ++hops) {
        if (*parent == folder) return true;
        const auto it = nodes.constFind(*parent);
        if (it == nodes.constEnd()) return false;
        parent = it->parentID;
    }
    return false;
}

QList<Node> candidates(const Library& library, Search::Kind kind, const std::optional<QString>& within) {
    QList<Node> out;
    const QHash<QString, Node>& nodes = library.nodes();
    for (const Node& n : nodes) {
        if (!matchesKind(n, kind) || Library::isTrashed(n.id, nodes)) continue;
        if (within && !isUnder(n, *within, nodes)) continue;
        out << n;
    }
    return out;
}

} // namespace

QList<Search::Hit> Search::rank(const QList<Node>& items, const QString& query, int limit) {
    const QStringList words = query.toLower().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    struct Scored {
        int score;
        double updated;
        QString id;
    };
    std::vector<Scored> scored;
    for (const Node& n : items) {
        const QString title = n.title.toLower();
        int score = 0;
        bool all = true;
        for (const QString& w : words) {
            const qsizetype at = title.indexOf(w);
            if (at < 0) {
                all = false;
                break;
            }
            // A word at the title's start, then at a word's start, counts most.
            score += at == 0 ? 0 : (title.at(at - 1).isLetterOrNumber() ? 2 : 1);
        }
        if (all) scored.push_back({score, n.updatedAt.seconds, n.id});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score < b.score : a.updated > b.updated;
    });
    QList<Hit> hits;
    for (const Scored& s : scored) {
        if (hits.size() >= limit) break;
        hits << Hit{s.id};
    }
    return hits;
}

void Search::find(Library& library, const QString& query, Kind kind, const std::optional<QString>& within, int limit,
                  std::function<void(const QList<Hit>&)> then) {
    const QList<Node> items = candidates(library, kind, within);
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    searchQueue().async([items, query, limit, then = std::move(then), app] {
        const QList<Hit> hits = rank(items, query, limit);
        if (!app) return;
        QMetaObject::invokeMethod(app, [then, hits] { then(hits); }, Qt::QueuedConnection);
    });
}

QList<Search::Hit> Search::findNow(const Library& library, const QString& query, bool titlesOnly, Kind kind,
                                   const std::optional<QString>& within, int limit) {
    const QString needle = query.simplified().toLower();
    if (needle.isEmpty() || limit <= 0) return {};
    const QList<Node> items = candidates(library, kind, within);
    QList<Hit> hits = rank(items, needle, limit);
    if (titlesOnly || hits.size() >= limit || !library.db()) return hits;
    QSet<QString> wanted;
    for (const Node& n : items) wanted.insert(n.id);
    for (const Hit& hit : hits) wanted.remove(hit.id);
    try {
        auto rows = library.db()->query<std::pair<QString, QString>>(
            QStringLiteral("SELECT node_id, text FROM node_text WHERE instr(ulower(text), ?) > 0"), {needle},
            [](SQLite::Statement& s) { return std::make_pair(s.string(0), s.string(1)); });
        for (const auto& [id, text] : rows) {
            if (hits.size() >= limit) break;
            if (!wanted.contains(id) || text.startsWith(QLatin1String("PK"))) continue;
            wanted.remove(id);
            const qsizetype at = std::max<qsizetype>(0, ulower(text).indexOf(needle));
            Hit hit{id};
            const qsizetype from = std::max<qsizetype>(0, at - 60);
            hit.snippet = text.mid(from, needle.size() + 120).simplified();
            const qsizetype marker = text.lastIndexOf(QLatin1String("[page "), at);
            if (marker >= 0) {
                const qsizetype close = text.indexOf(u']', marker);
                bool ok = false;
                const int page = text.mid(marker + 6, close - marker - 6).toInt(&ok);
                if (ok) hit.page = page;
            }
            hits << hit;
        }
    } catch (const SQLite::Failure&) {
        // Without the words the title hits stand alone.
    }
    return hits;
}

QList<Node> Search::recentItems(const Library& library, Kind kind, const std::optional<QString>& within, int limit) {
    QList<Node> items = candidates(library, kind, within);
    std::stable_sort(items.begin(), items.end(),
                     [](const Node& a, const Node& b) { return a.updatedAt.seconds > b.updatedAt.seconds; });
    if (items.size() > limit) items.resize(limit);
    return items;
}

} // namespace corbelia
