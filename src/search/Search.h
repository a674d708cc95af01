#pragma once

#include "library/Node.h"
#include "library/NodeKind.h"
#include "platform/SerialQueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corbelia {

class Library;
class SQLite;

// Keyword search over the library: titles ranked in memory at once, then the
// items whose file note or extracted text holds the query, from a background
// pass on the search's own connection that a newer query drops; and the items
// changed most recently. Only reads. Main thread, except the reader queue.
class Search : public QObject {
    Q_OBJECT
public:
    struct Hit {
        QString id;
        Node node;
        std::optional<QString> snippet;
        std::optional<int> page;
        bool operator==(const Hit&) const = default;
    };
    using Hits = QList<Hit>;
    using Deliver = std::function<void(const Hits&)>;
    // Accepts a node for the kind, the trash and the folder scope.
    using NodeFilter = std::function<bool(const Node&)>;
    // Accepts an id for the trash and the scope; none when nothing is refused.
    using IDFilter = std::function<bool(const QString&)>;
    struct Filters {
        NodeFilter node;
        std::optional<IDFilter> ids;
    };
    struct Passage {
        QString text;
        std::optional<int> page;
    };
    struct PageMarker {
        int page;
        qsizetype textStart;
    };

    static Search& shared(); // over Library::shared()
    // The search of a library, made on first use and owned by it.
    static Search& of(const Library& library);
    explicit Search(const Library& library, QObject* parent = nullptr);
    ~Search() override; // stops the reader queue

    void find(const QString& query, bool titleOnly, std::optional<NodeKind> kind, const std::optional<QString>& within,
              int limit, Deliver early, Deliver then);
    Hits hits(const QString& query, bool titleOnly, std::optional<NodeKind> kind,
              const std::optional<QString>& within, int limit);
    QList<Node> recent(std::optional<NodeKind> kind, const std::optional<QString>& within, int limit);
    QList<Node> computeRecent(std::optional<NodeKind> kind, const std::optional<QString>& within, int limit);

    // NFC, then lower case without a locale; the query form also trims
    // spaces and tabs (not line breaks) at both ends first.
    static QString normalized(const QString& text);
    static QString normalizedQuery(const QString& query);

    // Passages and snippets (Search+Passages.cpp).
    static Passage snippet(const QString& text, const QString& query, int width, bool trimLead);
    static std::vector<Passage> passages(const QString& text, const QString& query, int width, int limit,
                                         bool trimLead);
    static std::optional<PageMarker> pageMarker(const QString& text, qsizetype before);
    static QString trimLead(const QString& passage, const QString& query);
    static QString squeeze(const QString& text);

    // The text stage's SQL (Search+Text.cpp).
    struct Condition {
        QString sql;
        QString argument;
    };
    static Condition textCondition(const QString& query);
    static QString kindQuery(const QString& condition);
    struct NoteRow {
        QString id;
        QString snippet;
    };
    static std::vector<NoteRow> noteHits(SQLite& db, const QString& query, const Condition& condition, int width,
                                         bool trimLead);

    // The title stage (Search+Titles.cpp).
    Filters filters(std::optional<NodeKind> kind, const std::optional<QString>& within);
    QList<Node> titleRanked(const QString& query, const Filters& filters, int limit);
    // Whether the query stands at the start of a word of the title, looking
    // from `from` on (where the caller knows it first stands, if it does).
    static bool startsWord(const QString& query, const QString& title, qsizetype from = 0);

private:
    struct TitleEntry {
        QString id;
        QString title;
    };
    struct Ranked {
        int score;
        double updated;
        QString id;
        const Node* node;
    };
    // What a background text pass holds.
    struct Pass {
        int generation;
        QString query;
        Condition condition;
        QString kindSQL;
        std::vector<NodeKind> kinds;
        std::optional<NodeKind> kind;
        int limit;
        Filters filters;
        Hits titleHits;
        Deliver then;
    };

    // The titles that hold a query, by their place in the lowered titles,
    // each with where the query first stands in it.
    struct TitleMatches {
        QString query;
        std::vector<int> indexes;
        std::vector<qsizetype> firstAt;
    };

    const QSet<QString>& trashed();
    const QSet<QString>& contents(const QString& folder);
    const TitleMatches& titleMatches(const QString& query);
    // Asks memory ahead for the entry and `field` of the titles a loop over
    // `indexes` reads some steps after `at`.
    void askAhead(const std::vector<int>& indexes, size_t at, QString TitleEntry::*field) const;
    // The first `limit` items of those the filter lets through; only they
    // are copied.
    QList<Node> rankTitles(const TitleMatches& matches, const NodeFilter& filter, int limit);
    // 0 for the whole title (or its name without extension), 1 for its
    // start, 2 for a word's start, 3 elsewhere; `firstAt` is where the
    // query first stands in the title.
    static int titleScore(const QString& title, const QString& query, qsizetype firstAt);
    bool isBuried(int index, const Node& node);
    static Hits titleHitsOf(const QList<Node>& nodes);
    bool isCurrent(int generation) const;
    void startTextStage(Pass pass);
    // The reader's passes take their hold on the pass over and hand it on
    // to the main thread, which lets go of it there.
    void textPass(std::shared_ptr<Pass> pass);
    void addNotes(Hits& list, const std::vector<NoteRow>& notes, const Pass& pass) const;
    bool addTextRow(Hits& list, const QString& id, const Pass& pass) const;
    void mergeKindHits(const std::shared_ptr<Pass>& pass, const std::vector<NoteRow>& notes,
                       const std::vector<std::vector<QString>>& ids);
    void readSnippets(std::shared_ptr<Pass> pass, Hits list, const QStringList& added);

    const Library& m_library;
    SerialQueue m_reader{QStringLiteral("app.corbelia.search")};
    std::unique_ptr<SQLite> m_readDB;
    int m_generation = 0;
    mutable std::mutex m_latestLock;
    int m_latest = 0;
    QHash<QString, QStringList> m_recentsCache;
    qint64 m_titleRevision = -1;
    std::vector<TitleEntry> m_lowerTitles;
    std::vector<signed char> m_buried; // by title index: 1 buried, 0 not, -1 not yet known
    std::optional<TitleMatches> m_lastNamed;
    qint64 m_trashRevision = -1;
    QSet<QString> m_trashedIDs;
    QHash<QString, QSet<QString>> m_folderContents;
};

} // namespace corbelia
